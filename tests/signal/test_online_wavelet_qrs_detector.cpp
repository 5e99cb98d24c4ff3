// The wavelet lead detector on a synthetic ECG handed over as a running test
// hands it over: blocks of 52 ms, the detector run whenever 0.2 s beyond its
// latency have arrived.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "signal/IOnlineQRSDetectorObserver.h"
#include "signal/TBeat.h"
#include "signal/TBufferedBeatList.h"
#include "signal/TBufferedSignal.h"
#include "signal/TOnlineWaveletQRSDetector.h"
#include "support/SyntheticEcg.h"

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
};

TDetection detect(const std::vector<double>& gains, double rr, double seconds) {
    TDetection run;
    run.rTimes = synthetic::regularBeats(0.6, seconds - 0.5, rr);
    auto data = synthetic::leads(run.rTimes, gains, static_cast<int>(seconds * rate));
    const int channels = static_cast<int>(gains.size());
    TBufferedSignal<short> signal(1024, 20480, channels, rate);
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
// (the detector reports a beat one beat and one second late) is found once,
// valid, within 40 ms.
void expectEveryBeat(const TDetection& run, double seconds) {
    std::size_t matched = 0;
    for (double r : run.rTimes) {
        if (r > seconds - 3.0) break;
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
            // A complex whose upstroke is marked just before the end of a
            // pass loses that mark as isolated, and pairs its downstroke with
            // the S wave instead: its reference point then lies up to 10
            // samples late.
            EXPECT_NEAR(r.fiducial, truth, 10) << "lead " << lead << " complex " << i;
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
    EXPECT_EQ(marker.get(-2500), 1);
    EXPECT_EQ(marker.get(2499), -1);
    EXPECT_EQ(marker.get(2500), 0) << "beyond the window: not stored";
    marker.advance(100);
    EXPECT_EQ(marker.getOrigin(), 100);
    EXPECT_EQ(marker.get(-2500), 0) << "slid out of the window";
    EXPECT_EQ(marker.get(2499), -1) << "marks keep their sample";
    marker.set(2599, 1);
    EXPECT_EQ(marker.get(2599), 1);
    marker.advance(10000);
    EXPECT_EQ(marker.get(2599), 0);
}

// Four seconds of rail-to-rail noise square 2046 counts on the finest scale:
// the sum of squares is far beyond 32 bits.
TEST(OnlineWaveletQRSDetector, scaleThreshold_sumsSquaresIn64Bits) {
    std::vector<int> values(4 * rate, 2046);
    EXPECT_DOUBLE_EQ(TOnlineWaveletQRSDetector<short>::scaleThreshold(values.data(), 4 * rate, 4.0 * rate, 1.25),
                     2046 * 1.25);
}

}  // namespace
