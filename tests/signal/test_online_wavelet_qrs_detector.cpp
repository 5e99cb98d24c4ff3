// The wavelet lead detector on a synthetic ECG handed over as a running test
// hands it over: blocks of 52 ms, the detector run whenever 0.2 s beyond its
// latency have arrived.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "signal/IOnlineQRSDetectorObserver.h"
#include "signal/TBeat.h"
#include "signal/TBufferedBeatList.h"
#include "signal/TBufferedSignal.h"
#include "engine/SampleConversion.h"
#include "signal/TOnlineWaveletQRSDetector.h"
#include "support/Built.h"
#include "support/SyntheticEcg.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int rate = 250;

class TCollector : public IOnlineQRSDetectorObserver {
public:
    void onBeat(TOnlineQRSDetector*, TBeat* beat) override { beats.push_back(*beat); }
    std::vector<TBeat> beats;
};

struct TDetection {
    std::vector<double> rTimes;
    std::vector<TBeat> beats;
    // The beats read their lead count from the signal they were detected
    // on, so it lives as long as they do.
    std::unique_ptr<TBufferedSignal<short>> signal;
};

TDetection detect(const std::vector<double>& gains, double rr, double seconds) {
    TDetection run;
    run.rTimes = synthetic::regularBeats(0.6, seconds - 0.5, rr);
    auto data = synthetic::leads(run.rTimes, gains, static_cast<int>(seconds * rate));
    const int channels = static_cast<int>(gains.size());
    run.signal = std::make_unique<TBufferedSignal<short>>(1024, 20480, channels, rate);
    TBufferedSignal<short>& signal = *run.signal;
    signal.setResolution(10);
    signal.setGain(-2.0, 2.0);
    TBufferedBeatList list(&signal, 200);
    TOnlineWaveletQRSDetector<short> detector;
    TCollector collector;
    detector.beatList = &list;
    detector.addObserver(&collector);
    detector.start(&signal, 0.0, 0.0);
    const int total = static_cast<int>(data[0].size());
    for (int at = 0; at < total; at += 13) {
        const int n = std::min(13, total - at);
        std::vector<short*> blocks;
        for (auto& c : data) blocks.push_back(c.data() + at);
        signal.appendData(blocks.data(), n);
        if (signal.getDuration() >= detector.getProcessedTime() + detector.getLatency() + 0.2) detector.process();
    }
    detector.stop();
    run.beats = collector.beats;
    return run;
}

// Every true beat between the first and the ones still pending at the end
// (a beat comes out after the second-next complex, one second of latency
// and the settling of the lead's marks) is found once, valid, within 40 ms.
void expectEveryBeat(const TDetection& run, double seconds) {
    std::size_t matched = 0;
    for (double r : run.rTimes) {
        if (r > seconds - 4.0) break;
        int hits = 0;
        for (const TBeat& b : run.beats) {
            const double f = b.getLeadValue(0, TBeat::lvFiducial);
            if (std::abs(f - r) <= 0.04) {
                ++hits;
                EXPECT_TRUE(b.valid) << "beat at " << r;
            }
        }
        EXPECT_EQ(hits, 1) << "beat at " << r << " s";
        if (hits == 1) ++matched;
    }
    EXPECT_GT(matched, 0u);
    for (const TBeat& b : run.beats) EXPECT_TRUE(b.valid) << "no false beat at " << b.getLeadValue(0, TBeat::lvFiducial);
}

// Counts of beats of one shape (waves around each R wave) at rTimes.
std::vector<short> shapedBeats(const std::vector<double>& rTimes, const std::vector<synthetic::TWave>& shape,
                               int samples) {
    std::vector<short> out(samples);
    for (int k = 0; k < samples; ++k) {
        const double t = static_cast<double>(k) / rate;
        double v = 0.0;
        for (double r : rTimes) {
            if (t < r - 0.5 || t > r + 0.7) continue;
            for (const synthetic::TWave& w : shape) {
                const double d = (t - r - w.offset) / w.width;
                v += w.amplitude * std::exp(-0.5 * d * d);
            }
        }
        out[k] = synthetic::toCounts(v);
    }
    return out;
}

std::vector<short> scaled(const std::vector<short>& counts, double gain) {
    std::vector<short> out(counts.size());
    for (std::size_t k = 0; k < counts.size(); ++k) out[k] = static_cast<short>(std::trunc(counts[k] * gain));
    return out;
}

// Runs the detector over per-channel counts appended `blockFrames` at a
// time, the detector called after every append, and returns every beat it
// emits (with the signal they read their leads from). ended: the end of the
// data ends the recording, and the detector is finished there.
TDetection detectInBlocks(const std::vector<std::vector<short>>& data, int blockFrames, bool ended = false) {
    const int channels = static_cast<int>(data.size());
    TDetection run;
    run.signal = std::make_unique<TBufferedSignal<short>>(1024, 20480, channels, rate);
    TBufferedSignal<short>& signal = *run.signal;
    signal.setResolution(10);
    signal.setGain(-2.0, 2.0);
    TBufferedBeatList list(&signal, 200);
    TOnlineWaveletQRSDetector<short> detector;
    TCollector collector;
    detector.beatList = &list;
    detector.addObserver(&collector);
    detector.start(&signal, 0.0, 0.0);
    const int total = static_cast<int>(data[0].size());
    std::vector<short*> blocks(channels);
    for (int at = 0; at < total; at += blockFrames) {
        for (int c = 0; c < channels; ++c) blocks[c] = const_cast<short*>(data[c].data()) + at;
        signal.appendData(blocks.data(), std::min(blockFrames, total - at));
        detector.process();
    }
    if (ended) {
        detector.finish();
        // Nothing is processed after the end, however much is appended.
        const std::size_t emitted = collector.beats.size();
        for (int c = 0; c < channels; ++c) blocks[c] = const_cast<short*>(data[c].data());
        signal.appendData(blocks.data(), std::min(3 * rate, total));
        detector.process();
        EXPECT_EQ(collector.beats.size(), emitted);
    }
    detector.stop();
    run.beats = collector.beats;
    return run;
}

// Everything the detector tells of a beat, exactly, one line per beat.
std::string describe(const TBeat& b, int channels) {
    std::ostringstream out;
    out << std::hexfloat << "id " << b.id << " valid " << b.valid << " class " << b.classId << " time " << b.time
        << " duration " << b.duration;
    for (int k = 0; k < TBeat::valueCount; ++k) out << ' ' << b.valueFlags[k] << ':' << b.values[k];
    for (int lead = 0; lead < channels; ++lead) {
        out << " |";
        for (int k = 0; k < TBeat::leadValueCount; ++k) {
            if (b.leadValueFlags[lead][k]) out << ' ' << k << '=' << b.leadValues[lead][k];
        }
    }
    return out.str();
}

// The first `seconds` of a recording in the demo format (13 interleaved
// little-endian doubles in mV per frame; packed with gzip or not), in counts
// at +-gain as the demo source converts them. Empty when the file is missing.
std::vector<std::vector<short>> loadDemoFormat(const std::string& path, double gain, int seconds) {
    constexpr int channels = 13;
    std::vector<std::vector<short>> out;
    if (!std::filesystem::exists(path)) return out;
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr) return out;
    const int frames = seconds * rate;
    std::vector<unsigned char> raw(static_cast<std::size_t>(frames) * channels * 8);
    const int got = gzread(in, raw.data(), static_cast<unsigned>(raw.size()));
    gzclose(in);
    if (got != static_cast<int>(raw.size())) return out;
    out.assign(channels, std::vector<short>(frames));
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            std::uint64_t bits = 0;
            for (int i = 7; i >= 0; --i) bits = (bits << 8) | raw[(static_cast<std::size_t>(f) * channels + c) * 8 + i];
            double mv;
            std::memcpy(&mv, &bits, sizeof mv);
            out[c][f] = static_cast<short>(sampleconv::toCounts(mv, gain, 10));
        }
    }
    return out;
}

TEST(OnlineWaveletQRSDetector, thirteenLeadsEightMuted_200bpm_losesNoBeat) {
    std::vector<double> gains(13, 0.0);
    gains[0] = 1.0;
    gains[1] = 0.8;
    gains[2] = -0.6;
    gains[6] = 1.2;
    gains[10] = 0.7;
    const TDetection run = detect(gains, 0.3, 40.0);
    expectEveryBeat(run, 40.0);
    const TBeat& last = run.beats.back();
    EXPECT_NEAR(last.getValue(TBeat::bvHeartRate), 200.0, 4.0);
}

TEST(OnlineWaveletQRSDetector, thirteenActiveLeads_wavesAndPolarities) {
    std::vector<double> gains = {1.0, 0.9, -0.4, -0.9, 0.6, 0.5, -0.7, 0.4, 0.8, 1.1, 1.0, 0.9, 1.0};
    const TDetection run = detect(gains, 0.8, 30.0);
    expectEveryBeat(run, 30.0);
    ASSERT_GT(run.beats.size(), 10u);
    const TBeat& b = run.beats[10];
    EXPECT_EQ(b.getLeadValue(0, TBeat::lvQRSPolarity), 1.0);
    EXPECT_EQ(b.getLeadValue(3, TBeat::lvQRSPolarity), -1.0);
    ASSERT_TRUE(b.hasLeadValue(0, TBeat::lvR));
    ASSERT_TRUE(b.hasLeadValue(0, TBeat::lvP));
    ASSERT_TRUE(b.hasLeadValue(0, TBeat::lvT));
    const double r = b.getLeadValue(0, TBeat::lvR);
    EXPECT_NEAR(b.getLeadValue(0, TBeat::lvP), r - 0.16, 0.02);
    EXPECT_NEAR(b.getLeadValue(0, TBeat::lvT), r + 0.26, 0.02);
    EXPECT_NEAR(b.getValue(TBeat::bvRR), 0.8, 0.01);
    EXPECT_NEAR(b.getValue(TBeat::bvHeartRate), 75.0, 1.0);
    EXPECT_EQ(b.getLeadValue(0, TBeat::lvDetected), 1.0);
    EXPECT_LT(b.time, r - 0.16);
    EXPECT_GT(b.time + b.duration, r + 0.26);
}

// Where the acquisition cuts the signal into blocks must not change a beat:
// the shipped demo recording and a real two-lead arrhythmia record (all 13
// channels, as a running test feeds them), handed over from one frame at a
// time to 20 s at a time.
TEST(OnlineWaveletQRSDetector, blockSize_beatsAreTheSameForEveryBlockSize) {
    // The demo recording is the build's own; the arrhythmia record is
    // installed apart, on the machines that have the shared recordings.
    struct Recording {
        std::string path;
        double gain;
        bool built;
    } recordings[] = {{std::string(ORVANTA_BIN_DIR) + "/demo.ecg", 2.0, true},
                      {std::string(ORVANTA_SHARED_ECG_DIR) + "/119.ecg13.gz", 5.0, false}};
    const int blockSizes[] = {1, 13, 52, 250, 5000};
    for (const Recording& r : recordings) {
        if (r.built) ASSERT_BUILT(r.path);
        if (!std::filesystem::exists(r.path)) continue;
        const auto data = loadDemoFormat(r.path, r.gain, 150);
        ASSERT_FALSE(data.empty()) << r.path << " could not be read";
        const TDetection referenceRun = detectInBlocks(data, blockSizes[0]);
        const std::vector<TBeat>& reference = referenceRun.beats;
        ASSERT_GT(reference.size(), 100u) << r.path;
        for (int size : blockSizes) {
            const TDetection run = size == blockSizes[0] ? TDetection{} : detectInBlocks(data, size);
            const std::vector<TBeat>& beats = size == blockSizes[0] ? reference : run.beats;
            ASSERT_EQ(beats.size(), reference.size()) << r.path << " in blocks of " << size;
            for (std::size_t i = 0; i < beats.size(); ++i) {
                ASSERT_EQ(describe(beats[i], 13), describe(reference[i], 13))
                    << r.path << " in blocks of " << size << ", beat " << i;
            }
        }
    }
}

// A recording that ends a little after its last QRS: finished there, the
// detector reports every complex recorded, the last one included, and the
// beats it had reported before are the ones it reports without the end.
TEST(OnlineWaveletQRSDetector, finish_everyRecordedQrsHasItsBeatAndTheEarlierBeatsStay) {
    const std::vector<double> gains = {1.0, 0.8, -0.6, 1.2, 0.9, 1.1, -0.7, 1.0, 0.5, 1.3, 0.9, 0.6, 1.0};
    const std::vector<double> rTimes = synthetic::regularBeats(0.6, 20.2, 0.8);
    for (double after : {1.0, 0.6, 0.3}) {
        const int samples = static_cast<int>((rTimes.back() + after) * rate);
        const auto data = synthetic::leads(rTimes, gains, samples);
        const TDetection open = detectInBlocks(data, 13);
        const TDetection ended = detectInBlocks(data, 13, true);
        ASSERT_GE(ended.beats.size(), open.beats.size()) << after;
        for (std::size_t i = 0; i < open.beats.size(); ++i)
            ASSERT_EQ(describe(ended.beats[i], 13), describe(open.beats[i], 13)) << after << " s, beat " << i;
        for (double r : rTimes) {
            int hits = 0;
            for (const TBeat& b : ended.beats) {
                if (std::abs(b.getLeadValue(0, TBeat::lvFiducial) - r) > 0.04) continue;
                ++hits;
                EXPECT_TRUE(b.valid) << "beat at " << r << " s, " << after << " s before the end";
            }
            EXPECT_EQ(hits, 1) << "beat at " << r << " s, " << after << " s before the end";
        }
        EXPECT_EQ(ended.beats.size(), rTimes.size()) << after;
        // The last complex is delineated with what was recorded after it.
        const TBeat& last = ended.beats.back();
        EXPECT_TRUE(last.hasLeadValue(0, TBeat::lvR)) << after;
        EXPECT_TRUE(last.hasLeadValue(0, TBeat::lvS)) << after;
        if (after >= 0.6) {
            EXPECT_TRUE(last.hasLeadValue(0, TBeat::lvT)) << after;
        }
    }
}

// A premature beat that few leads show is held until the next beat tells a
// real one from a false one. When the recording ends first, it is still
// emitted: as the false beat that a next beat without an RR would make of it.
TEST(OnlineWaveletQRSDetector, finish_aPrematureBeatLeftUndecidedIsEmittedAsFalse) {
    std::vector<double> regular = synthetic::regularBeats(0.6, 16.6, 0.8);
    std::vector<double> withPremature = regular;
    withPremature.push_back(regular.back() + 0.5);
    const int samples = static_cast<int>((withPremature.back() + 1.0) * rate);
    // Six leads of thirteen show it.
    std::vector<std::vector<short>> data = synthetic::leads(withPremature, std::vector<double>(6, 1.0), samples);
    for (auto& lead : synthetic::leads(regular, std::vector<double>(7, 0.9), samples)) data.push_back(lead);

    const TDetection open = detectInBlocks(data, 13);
    const TDetection ended = detectInBlocks(data, 13, true);
    auto near = [](const std::vector<TBeat>& beats, double t) {
        return std::find_if(beats.begin(), beats.end(), [t](const TBeat& b) {
            return std::abs(b.getLeadValue(0, TBeat::lvFiducial) - t) <= 0.04;
        });
    };
    ASSERT_EQ(near(open.beats, withPremature.back()), open.beats.end());
    const auto premature = near(ended.beats, withPremature.back());
    ASSERT_NE(premature, ended.beats.end());
    EXPECT_FALSE(premature->valid);
    EXPECT_EQ(premature->classId, -1);
    EXPECT_EQ(premature->id, static_cast<int>(ended.beats.size()) - 1);
    const auto lastRegular = near(ended.beats, regular.back());
    ASSERT_NE(lastRegular, ended.beats.end());
    EXPECT_TRUE(lastRegular->valid);
}

// A narrow QRS whose upstroke and downstroke fall on either side of a block
// end, with a tall T wave: each QRS is one beat, and neither the T wave nor
// the P wave ever is. The blocks end at every offset around the R wave.
TEST(OnlineWaveletQRSDetector, blockEndInsideTheQRS_oneBeatAndNoTWaveBeat) {
    const std::vector<synthetic::TWave> shape = {
        {-0.16, 0.02, 0.1}, {0.0, 0.008, 0.5}, {0.3, 0.06, 0.35}};
    for (int offset = -6; offset <= 6; offset += 2) {
        // R waves 200 samples apart, each `offset` samples from a multiple
        // of 50 where a block ends.
        std::vector<double> rTimes;
        for (int k = 1; k < 150; ++k) rTimes.push_back((k * 200 + offset) / static_cast<double>(rate));
        const int samples = 150 * 200;
        const auto ecg = shapedBeats(rTimes, shape, samples);
        const std::vector<std::vector<short>> data = {ecg, scaled(ecg, 0.8)};
        const TDetection run = detectInBlocks(data, 50);
        const std::vector<TBeat>& beats = run.beats;
        std::size_t found = 0;
        for (double r : rTimes) {
            if (r > samples / static_cast<double>(rate) - 4.0) break;
            int hits = 0;
            for (const TBeat& b : beats) {
                if (std::abs(b.getLeadValue(0, TBeat::lvFiducial) - r) <= 0.04) ++hits;
            }
            EXPECT_EQ(hits, 1) << "QRS at " << r << " s, block end " << offset << " samples from R";
            found += hits == 1;
        }
        EXPECT_GT(found, 100u);
        for (const TBeat& b : beats) {
            const double f = b.getLeadValue(0, TBeat::lvFiducial);
            // The thresholds look back 4 s; before that they are still low.
            if (f < 4.0) continue;
            bool onQRS = false;
            for (double r : rTimes) onQRS = onQRS || std::abs(f - r) <= 0.04;
            EXPECT_TRUE(onQRS) << "beat at " << f << " s is no QRS, block end " << offset << " samples from R";
        }
    }
}

// A tall upright P wave shortly before a low biphasic QRS: the P wave's own
// slopes, and its downslope with the QRS upslope, are opposite pairs that
// the method's pairing rule takes as complexes once the P wave is tall and
// far enough from the QRS to escape its refractory period. What the detector
// does here is the method's behaviour, kept as measured so that a change to
// it is seen: the tallest, earliest P wave is a beat of its own, 216 ms
// before each R wave.
TEST(OnlineWaveletQRSDetector, tallPWaveBeforeBiphasicQRS_behaviourAsMeasured) {
    struct Case {
        double pAmplitude;  // mV
        double gap;         // s from the end of P to the start of the QRS
        int qrsBeats;
        int pBeats;
    } cases[] = {{0.2, 0.12, 69, 0}, {0.2, 0.14, 69, 1}, {0.3, 0.12, 69, 0}, {0.3, 0.14, 69, 69}};
    const std::vector<double> rTimes = synthetic::regularBeats(0.6, 59.5, 0.8);
    for (const Case& c : cases) {
        // P: sigma 20 ms, ending 50 ms after its peak; QRS: R and S of
        // 0.5 mV, 30 ms apart, starting 25 ms before R; a low T wave.
        const double pOffset = -(0.025 + c.gap + 0.05);
        const std::vector<synthetic::TWave> shape = {
            {pOffset, 0.02, c.pAmplitude}, {0.0, 0.01, 0.5}, {0.03, 0.01, -0.5}, {0.28, 0.06, 0.2}};
        const auto ecg = shapedBeats(rTimes, shape, 60 * rate);
        const TDetection run = detectInBlocks({ecg, scaled(ecg, 0.7)}, 13);
        const std::vector<TBeat>& beats = run.beats;
        int qrsBeats = 0, pBeats = 0;
        for (const TBeat& b : beats) {
            EXPECT_TRUE(b.valid);
            const double f = b.getLeadValue(0, TBeat::lvFiducial);
            // Clear of the beats still pending when the recording ends.
            if (f > 55.0) continue;
            double nearest = 1e9;
            for (double r : rTimes) {
                if (std::abs(f - r) < std::abs(nearest)) nearest = f - r;
            }
            if (std::abs(nearest) <= 0.04) {
                ++qrsBeats;
            } else {
                ++pBeats;
                EXPECT_NEAR(nearest, -0.216, 0.005) << "P " << c.pAmplitude << " mV, gap " << c.gap << " s";
            }
        }
        EXPECT_EQ(qrsBeats, c.qrsBeats) << "P " << c.pAmplitude << " mV, gap " << c.gap << " s";
        EXPECT_EQ(pBeats, c.pBeats) << "P " << c.pAmplitude << " mV, gap " << c.gap << " s";
    }
}

TEST(OnlineWaveletQRSDetector, singleLead_yieldsBeats) {
    const TDetection run = detect({1.0}, 0.8, 20.0);
    expectEveryBeat(run, 20.0);
}

TEST(OnlineWaveletQRSDetector, flatSignal_reportsNothing) {
    const TDetection run = detect({0.0, 0.0, 0.0}, 0.8, 10.0);
    EXPECT_TRUE(run.beats.empty());
}

// The lead detector's own records, before fusion.
class TRecordingDetector : public TOnlineWaveletQRSDetector<short> {
public:
    int detectLead(int lead, int from, int to, BeatData* out) override {
        const int n = TOnlineWaveletQRSDetector<short>::detectLead(lead, from, to, out);
        for (int i = 0; i < n; ++i) records[lead].push_back(out[i]);
        return n;
    }
    std::vector<BeatData> records[2];
};

TEST(OnlineWaveletQRSDetector, leadRecords_delineateEachComplexWhenTheNextIsFound) {
    const std::vector<double> rTimes = synthetic::regularBeats(0.6, 19.5, 0.8);
    auto data = synthetic::leads(rTimes, {1.0, -1.0}, 20 * rate);
    TBufferedSignal<short> signal(1024, 20480, 2, rate);
    signal.setResolution(10);
    TRecordingDetector detector;
    detector.start(&signal, 0.0, 0.0);
    // Handed over a second at a time: the marker window reaches 10 s ahead of
    // the processed position, so a longer block would lose its far end.
    for (int second = 0; second < 20; ++second) {
        short* channels[2] = {data[0].data() + second * rate, data[1].data() + second * rate};
        signal.appendData(channels, rate);
        detector.process();
    }
    for (int lead = 0; lead < 2; ++lead) {
        const auto& records = detector.records[lead];
        // The last complex waits for its successor, and the last second is
        // held back as latency.
        ASSERT_GE(records.size(), rTimes.size() - 3);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto& r = records[i];
            const int truth = static_cast<int>(rTimes[i] * rate + 0.5);
            // The reference point is the R wave's zero crossing, wherever
            // a pass ended.
            EXPECT_NEAR(r.fiducial, truth, 1) << "lead " << lead << " complex " << i;
            EXPECT_EQ(r.qrsPolarity, lead == 0 ? 1 : -1);
            ASSERT_TRUE(TOnlineQRSDetector::isPresent(r.qrsOnsetBound));
            ASSERT_TRUE(TOnlineQRSDetector::isPresent(r.qrsEndBound));
            EXPECT_LT(r.qrsOnsetBound, truth);
            EXPECT_GT(r.qrsEndBound, truth);
            ASSERT_TRUE(TOnlineQRSDetector::isPresent(r.tPeak));
            EXPECT_NEAR(r.tPeak, truth + 65, 5);
            EXPECT_EQ(r.tPolarity, lead == 0 ? 1 : -1);
            if (lead == 0) {
                ASSERT_TRUE(TOnlineQRSDetector::isPresent(r.rPeak));
                EXPECT_NEAR(r.rPeak, truth, 1);
                ASSERT_TRUE(TOnlineQRSDetector::isPresent(r.pPeak));
                EXPECT_NEAR(r.pPeak, truth - 40, 5);
            }
        }
    }
    EXPECT_NEAR(detector.getLeadState(0).meanRR, 0.8, 0.01);
    detector.stop();
}

TEST(OnlineWaveletQRSDetector, marker_windowOfTenSecondsFollowsTheProcessedPosition) {
    TOnlineWaveletQRSDetector<short>::TMarker marker(2500);
    marker.set(-2500, 1);
    marker.set(2499, -1);
    marker.set(2500, 1);
    marker.set(-2450, -1);
    EXPECT_EQ(marker.get(-2500), 1);
    EXPECT_EQ(marker.get(2499), -1);
    EXPECT_EQ(marker.get(2500), 0) << "beyond the window: not stored";
    marker.advance(100);
    EXPECT_EQ(marker.getOrigin(), 100);
    EXPECT_EQ(marker.get(-2500), 0) << "slid out of the window";
    EXPECT_EQ(marker.get(2499), -1) << "marks keep their sample";
    EXPECT_EQ(marker.get(2550), 0) << "a sample entering the window starts without a mark";
    marker.set(2599, 1);
    EXPECT_EQ(marker.get(2599), 1);
    marker.advance(10000);
    EXPECT_EQ(marker.get(2599), 0);
}

// Four seconds of rail-to-rail noise square 2046 counts on the finest scale:
// the sum of squares is far beyond 32 bits. The lead's history sums them as
// its window moves on, and must end where a sum over the whole window ends.
TEST(OnlineWaveletQRSDetector, scaleHistory_sumsSquaresIn64BitsAsTheWindowMoves) {
    TBufferedSignal<double> scale(1024, 10240, 1, rate);
    TSignal* scales[4] = {&scale, &scale, &scale, &scale};
    TOnlineWaveletQRSDetector<short>::TScaleHistory history;
    history.reset();
    std::vector<double> values(12 * rate);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = (k % 3 == 0 ? -2046.7 : 2046.2) - (k % 7);
    int64_t sums[4];
    for (int end = 0; end + 50 <= 12 * rate; end += 50) {
        double* block = values.data() + end;
        scale.appendData(&block, 50);
        history.update(scales, 0);
        history.squareSums(end + 50 - 4 * rate, end + 50, sums);
    }
    int64_t whole = 0;
    for (int k = 8 * rate; k < 12 * rate; ++k) {
        const int64_t v = static_cast<int64_t>(values[k]);  // read truncated, as the lead algorithm does
        whole += v * v;
    }
    EXPECT_EQ(sums[0], whole);
    EXPECT_GT(sums[0], int64_t(INT32_MAX));
    EXPECT_DOUBLE_EQ(TOnlineWaveletQRSDetector<short>::scaleThreshold(int64_t(4 * rate) * 2046 * 2046, 4.0 * rate, 1.25),
                     2046 * 1.25);
}

}  // namespace

// A sinus pause of 6 s on a flat baseline that carries only a little noise
// (a quantised amplifier's): no beat inside it, with one lead, two, or 13
// of which 11 are muted, and the beats on either side still found. Longer
// than the 4 s the thresholds look back, the pause took them down to the
// noise, which the finest scale alone kept above the flat-lead floor. One
// beat in the pause is the method's: with one lead and the most noise, the
// search back after the pause, at 0.7 times thresholds that the pause has
// lowered, takes the T wave of the last beat before it for a complex.
TEST(OnlineWaveletQRSDetector, sixSecondPauseOnAFlatBaseline_noBeatInside) {
    std::vector<double> rTimes = synthetic::regularBeats(0.6, 20.0, 0.8);
    const double lastBefore = rTimes.back();
    const double firstAfter = lastBefore + 6.0;
    for (double t : synthetic::regularBeats(firstAfter, 40.0, 0.8)) rTimes.push_back(t);
    const int samples = 42 * rate;
    struct Case {
        double noise;  // mV, peak (about 1, 3 and 5 counts)
        int leads;
        int inPause;
    } cases[] = {{0.005, 1, 0}, {0.005, 2, 0}, {0.005, 13, 0}, {0.01, 1, 0}, {0.01, 2, 0},
                 {0.01, 13, 0},  {0.02, 1, 1},  {0.02, 2, 0},  {0.02, 13, 0}};
    for (const Case& c : cases) {
        unsigned seed = 12345;
        std::vector<std::vector<short>> data(c.leads, std::vector<short>(samples, 0));
        for (int k = 0; k < samples; ++k) {
            const double v = synthetic::ecgAt(static_cast<double>(k) / rate, rTimes);
            for (int lead = 0; lead < std::min(c.leads, 2); ++lead) {
                seed = seed * 1103515245u + 12345u;
                const double u = ((seed >> 8) & 0xffff) / 65535.0 - 0.5;
                data[lead][k] = synthetic::toCounts((lead == 0 ? 1.0 : 0.7) * v + 2.0 * c.noise * u);
            }
        }
        const TDetection run = detectInBlocks(data, 13);
        int inPause = 0, around = 0;
        for (const TBeat& b : run.beats) {
            const double f = b.getLeadValue(0, TBeat::lvFiducial);
            if (f > lastBefore + 0.1 && f < firstAfter - 0.1) ++inPause;
            if (std::abs(f - lastBefore) <= 0.04 || std::abs(f - firstAfter) <= 0.04) around += b.valid;
        }
        EXPECT_EQ(inPause, c.inPause) << c.noise << " mV of noise, " << c.leads << " leads";
        EXPECT_EQ(around, 2) << c.noise << " mV of noise, " << c.leads << " leads";
    }
}
