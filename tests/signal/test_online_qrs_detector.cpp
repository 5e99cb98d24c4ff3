// The detector framework: fusion of per-lead detections into beats, the
// agreement and prematurity rules, RR averaging and lead saturation. A
// scripted lead detector hands over exactly the detections each case needs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "signal/IOnlineQRSDetectorObserver.h"
#include "signal/TBeat.h"
#include "signal/TBufferedBeatList.h"
#include "signal/TBufferedSignal.h"
#include "signal/TOnlineQRSDetector.h"
#include "signal/Vector.h"
#include "support/SyntheticEcg.h"

namespace {

constexpr int rate = 250;
using BeatData = TOnlineQRSDetector::BeatData;

class TScriptedDetector : public TOnlineQRSDetector {
public:
    std::vector<BeatData> nextPass[16];
    int detectLead(int lead, int, int, BeatData* out) override {
        int n = 0;
        for (const BeatData& d : nextPass[lead]) out[n++] = d;
        nextPass[lead].clear();
        return n;
    }
    int getWaitCount() const { return waitCount; }
};

BeatData detection(int fiducial, int polarity = 1) {
    BeatData d;
    d.clear();
    d.fiducial = fiducial;
    d.rPeak = fiducial;
    d.qrsPolarity = static_cast<int16_t>(polarity);
    return d;
}

class TCollector : public IOnlineQRSDetectorObserver {
public:
    void onBeat(TOnlineQRSDetector*, TBeat* beat) override { beats.push_back(*beat); }
    std::vector<TBeat> beats;
};

// A live signal of `gains.size()` leads carrying a regular ECG (gain 0: a
// muted lead), handed over one detector step (0.2 s) per pass.
class Harness {
public:
    explicit Harness(const std::vector<double>& gains, bool withList = true)
        : signal(1024, 20480, static_cast<int>(gains.size()), rate), list(&signal, 200) {
        signal.setResolution(10);
        signal.setGain(-2.0, 2.0);
        data = synthetic::leads(synthetic::regularBeats(0.5, 59.5, 0.8), gains, 60 * rate);
        if (withList) detector.beatList = &list;
        detector.addObserver(&collector);
        detector.start(&signal, 0.0, 0.0);
        append(10 * rate);
    }
    void append(int samples) {
        std::vector<short*> channels;
        for (auto& c : data) channels.push_back(c.data() + signal.getSampleCount());
        signal.appendData(channels.data(), samples);
    }
    void pass() {
        append(rate / 5);
        detector.process();
    }
    void deliver(int lead, std::initializer_list<int> fiducials, int polarity = 1) {
        for (int f : fiducials) detector.nextPass[lead].push_back(detection(f, polarity));
    }

    TBufferedSignal<short> signal;
    TBufferedBeatList list;
    TScriptedDetector detector;
    TCollector collector;
    std::vector<std::vector<short>> data;
};

TEST(OnlineQRSDetector, fusionWindow_is75Milliseconds) {
    struct Case {
        int apart;
        bool together;
    } cases[] = {{18, true}, {19, false}};
    for (const Case& c : cases) {
        Harness h({1.0, 1.0});
        h.deliver(0, {250, 450, 650});
        h.deliver(1, {250 + c.apart, 450, 650});
        h.pass();
        ASSERT_EQ(h.collector.beats.size(), 2u) << c.apart << " samples apart";
        EXPECT_EQ(h.collector.beats[0].getLeadValue(1, TBeat::lvDetected), c.together ? 1.0 : 0.0)
            << c.apart << " samples apart";
    }
}

TEST(OnlineQRSDetector, fusedFiducial_isTheUpperMedian) {
    Harness h({1.0, 1.0, 1.0, 1.0});
    const int fiducials[4] = {100 + 250, 102 + 250, 104 + 250, 110 + 250};
    for (int lead = 0; lead < 4; ++lead) h.deliver(lead, {fiducials[lead], fiducials[lead] + 250});
    h.pass();
    ASSERT_EQ(h.collector.beats.size(), 1u);
    const TBeat& b = h.collector.beats[0];
    for (int lead = 0; lead < 4; ++lead) EXPECT_DOUBLE_EQ(b.getLeadValue(lead, TBeat::lvFiducial), 354.0 / rate);
    EXPECT_EQ(b.id, 0);
    EXPECT_EQ(b.getValue(TBeat::bvRR), 0.0) << "the first beat has no RR";
    EXPECT_EQ(b.getValue(TBeat::bvHeartRate), 0.0);
}

// Thirteen leads that all carry an ECG: a group that only six of them have
// reported yet waits two passes for the others, then is fused anyway.
TEST(OnlineQRSDetector, fewLeadsReported_groupWaitsTwoPassesForActiveLeads) {
    Harness h(std::vector<double>(13, 1.0));
    for (int lead = 0; lead < 13; ++lead) h.deliver(lead, {250, 450});
    h.pass();
    ASSERT_EQ(h.collector.beats.size(), 1u);
    for (int lead = 0; lead < 6; ++lead) h.deliver(lead, {650, 850});
    h.pass();
    EXPECT_EQ(h.collector.beats.size(), 2u) << "the group at 450 was complete";
    EXPECT_EQ(h.detector.getWaitCount(), 1);
    h.pass();
    EXPECT_EQ(h.detector.getWaitCount(), 2);
    EXPECT_EQ(h.collector.beats.size(), 2u);
    h.pass();
    EXPECT_EQ(h.detector.getWaitCount(), 0);
    EXPECT_EQ(h.collector.beats.size(), 3u);
}

// Muted leads (all zeros) never deliver: nobody waits for them.
TEST(OnlineQRSDetector, mutedLeads_groupIsNotHeldBack) {
    std::vector<double> gains(13, 0.0);
    for (int lead = 0; lead < 5; ++lead) gains[lead] = 1.0;
    Harness h(gains);
    for (int lead = 0; lead < 5; ++lead) h.deliver(lead, {250, 450});
    h.pass();
    for (int lead = 0; lead < 5; ++lead) h.deliver(lead, {650});
    h.pass();
    EXPECT_EQ(h.detector.getWaitCount(), 0);
    EXPECT_EQ(h.collector.beats.size(), 2u);
    const TBeat& b = h.collector.beats[1];
    EXPECT_EQ(b.getLeadValue(12, TBeat::lvQRSPolarity), 0.0);
    EXPECT_DOUBLE_EQ(b.getLeadValue(12, TBeat::lvFiducial), 450.0 / rate) << "inactive leads keep the fused fiducial";
}

TEST(OnlineQRSDetector, agreement_needsAFifthOfTheActiveLeads) {
    struct Case {
        int polarized;
        std::size_t beats;
    } cases[] = {{2, 0}, {3, 1}};
    for (const Case& c : cases) {
        Harness h(std::vector<double>(13, 1.0));
        for (int lead = 0; lead < 13; ++lead) h.deliver(lead, {250, 450}, lead < c.polarized ? 1 : 0);
        h.pass();
        EXPECT_EQ(h.collector.beats.size(), c.beats) << c.polarized << " of 13 leads with a QRS polarity";
    }
}

TEST(OnlineQRSDetector, singleLead_yieldsBeatsOnceItsQRSIsDelineated) {
    Harness h({1.0});
    h.deliver(0, {250, 450, 650});
    h.pass();
    EXPECT_EQ(h.collector.beats.size(), 2u);
    h.deliver(0, {850, 1050}, 0);
    h.pass();
    EXPECT_EQ(h.collector.beats.size(), 3u) << "the beat at 650 is emitted, the one at 850 has no polarity";
}

TEST(OnlineQRSDetector, withoutBeatList_detectionsAreConsumed) {
    Harness h({1.0, 1.0}, false);
    h.deliver(0, {250, 450, 650});
    h.deliver(1, {250, 450, 650});
    h.pass();
    EXPECT_TRUE(h.collector.beats.empty());
}

TEST(OnlineQRSDetector, refractory_dropsAGroupWithin200Milliseconds) {
    Harness h({1.0, 1.0});
    h.deliver(0, {250, 290, 450, 650});
    h.deliver(1, {250, 290, 450, 650});
    h.pass();
    ASSERT_EQ(h.collector.beats.size(), 2u);
    EXPECT_DOUBLE_EQ(h.collector.beats[1].getLeadValue(0, TBeat::lvFiducial), 450.0 / rate);
}

// Two active leads; regular beats every 0.8 s, then a beat seen by one lead
// only (agreement 0.5) after `premature` s, then a beat `next` s after the
// last regular one.
struct PrematureRun {
    std::vector<TBeat> beats;
};

PrematureRun runPremature(double premature, double next) {
    Harness h({1.0, 1.0});
    int f = 250;
    for (int i = 0; i < 5; ++i, f += 200) {
        h.deliver(0, {f});
        h.deliver(1, {f});
    }
    const int last = f - 200;
    const int early = last + static_cast<int>(premature * rate);
    h.deliver(0, {early});
    h.deliver(1, {early}, 0);
    const int late = last + static_cast<int>(next * rate);
    h.deliver(0, {late, late + 200});
    h.deliver(1, {late, late + 200});
    h.pass();
    return {h.collector.beats};
}

TEST(OnlineQRSDetector, prematureBeat_discardedHeldOrResolvedByTheNextBeat) {
    // 0.35 s < 0.5 x 0.8: discarded; the next beat is the 5th emitted.
    auto run = runPremature(0.35, 1.5);
    ASSERT_EQ(run.beats.size(), 6u);
    EXPECT_NEAR(run.beats[5].getValue(TBeat::bvRR), 1.5, 1e-9);

    // 0.55 s: held; a next beat 1.3 s after the last (1.625 x the mean RR)
    // shows the held one was false.
    run = runPremature(0.55, 1.3);
    ASSERT_EQ(run.beats.size(), 7u);
    EXPECT_FALSE(run.beats[5].valid);
    EXPECT_EQ(run.beats[5].classId, -1);
    EXPECT_EQ(run.beats[5].id, 5);
    EXPECT_TRUE(run.beats[6].valid);
    EXPECT_NEAR(run.beats[6].getValue(TBeat::bvRR), 1.3, 1e-9);

    // 1.5 s (1.875 x the mean RR): a compensatory pause, the held beat was
    // real and the next beat's RR is counted from it.
    run = runPremature(0.55, 1.5);
    ASSERT_EQ(run.beats.size(), 7u);
    EXPECT_TRUE(run.beats[5].valid);
    EXPECT_EQ(run.beats[5].classId, 0);
    EXPECT_NEAR(run.beats[6].getValue(TBeat::bvRR), 1.5 - 137.0 / rate, 1e-9) << "0.55 s is sample 137";
}

TEST(OnlineQRSDetector, rrAverager_meanExcludesTheValueJustAdded) {
    TOnlineQRSDetector::TAverager a(8);
    EXPECT_EQ(a.add(0.8), 0.0);
    EXPECT_EQ(a.add(1.0), 0.8);
    EXPECT_DOUBLE_EQ(a.add(0.0), 0.9);
    EXPECT_EQ(a.getCount(), 2) << "non-positive entries are empty slots";
    a.reset();
    EXPECT_EQ(a.getCount(), 0);
    EXPECT_EQ(a.add(0.7), 0.0);
}

TEST(OnlineQRSDetector, leadSaturation_runsAtTheRails) {
    struct Case {
        const char* what;
        int runs, runLength;
        int peak;
        bool saturated;
    } cases[] = {
        {"within +-258 counts", 50, 2, 257, false},
        {"one run of 88 samples at the rail", 1, 88, 511, true},
        {"one run of 87 samples", 1, 87, 511, false},
        {"four runs of two samples", 4, 2, 511, true},
        {"three runs of two samples", 3, 2, 511, false},
        {"single samples do not count", 40, 1, 511, false},
        {"a run at the low rail", 1, 88, -512, true},
    };
    for (const Case& c : cases) {
        Vector w(rate);
        for (int k = 0; k < rate; ++k) w.data[k] = (k % 7) * 10.0 - 30.0;
        for (int r = 0; r < c.runs; ++r) {
            for (int k = 0; k < c.runLength; ++k) w.data[2 + r * (c.runLength + 3) + k] = c.peak;
        }
        EXPECT_EQ(TOnlineQRSDetector::isLeadSaturated(w.data, w.size, rate, 10), c.saturated) << c.what;
    }
    // A clean lead with a tall R wave (1.4 mV, 360 counts) over a quiet
    // baseline: the baseline sits at the window's minimum for most of the
    // second, but nowhere near a rail.
    Vector clean(rate);
    for (int k = 0; k < rate; ++k) clean.data[k] = (k % 2) ? 1.0 : 0.0;
    for (int k = 120; k < 126; ++k) clean.data[k] = 360.0 - 40.0 * std::abs(k - 123);
    EXPECT_FALSE(TOnlineQRSDetector::isLeadSaturated(clean.data, clean.size, rate, 10));
}

}  // namespace
