// Running per-lead average of the regular beats of the last seconds.
#include <gtest/gtest.h>

#include "signal/TBeat.h"
#include "signal/TBeatAverager.h"
#include "signal/TBufferedSignal.h"
#include "support/SyntheticEcg.h"

namespace {

// Samples per second of every synthetic lead. With this rate, 60 * rate frames is one minute,
// 15000 frames per lead.
constexpr int rate = 250;

// Two leads of a regular ECG (RR 0.8 s from 1 s), the second inverted.
class BeatAveragerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // R waves from 1 s, every 0.8 s, so rTimes[k] lies at 1 + 0.8k s. For example, rTimes[3]
        // is at 3.4 s.
        rTimes = synthetic::regularBeats(1.0, 58.0, 0.8);
        auto data = synthetic::leads(rTimes, {1.0, -0.5}, 60 * rate);
        short* channels[2] = {data[0].data(), data[1].data()};
        // This appendData overload takes one pointer per lead and a count of frames.
        signal.appendData(channels, 60 * rate);
    }

    // A beat at R time r whose R wave is upright in the leads of `upright`.
    TBeat beat(double r, double rr, double meanRR, std::initializer_list<int> upright = {0}) {
        // The beat starts 0.2 s before R and lasts 0.6 s. Only the leads listed in `upright` get
        // an R time and a positive QRS polarity. The other leads get neither, which is how the
        // cases below make a lead unusable as the reference.
        TBeat b(0, &signal);
        b.time = r - 0.2;
        b.duration = 0.6;
        // RR and mean RR are the two values the averager's qualification compares.
        b.setValue(TBeat::bvRR, rr);
        b.setValue(TBeat::bvMeanRR, meanRR);
        for (int lead : upright) {
            b.setLeadValue(lead, TBeat::lvR, r);
            b.setLeadValue(lead, TBeat::lvQRSPolarity, 1.0);
        }
        return b;
    }

    // Two leads at `rate`. Every averager in these cases cuts its windows from this signal.
    TBufferedSignal<short> signal{1024, 20480, 2, rate};
    std::vector<double> rTimes;
};

// A mean RR of 0 fails the qualification. getAverage still returns a full 200-sample vector of
// zeros, and 200 samples at 250 Hz are 0.8 s.
TEST_F(BeatAveragerTest, noQualifyingBeat_keepsZeroAverages) {
    // The 20.0 is the window length in seconds: the window case keeps beats 19.999 s apart and
    // drops beats 20 s apart.
    TBeatAverager averager(&signal, nullptr, 20.0);
    EXPECT_FALSE(averager.addBeat(beat(rTimes[3], 0.8, 0.0)));
    EXPECT_EQ(averager.getBeatCount(), 0);
    const Vector a = averager.getAverage(0);
    ASSERT_EQ(a.size, 200);
    for (int k = 0; k < a.size; ++k) EXPECT_EQ(a.data[k], 0.0);
}

TEST_F(BeatAveragerTest, regularBeats_averageOnTheReferenceRWave) {
    TBeatAverager averager(&signal, nullptr, 20.0);
    // rTimes[2] to rTimes[9] give eight beats, and every one of them is accepted.
    for (int i = 2; i < 10; ++i) EXPECT_TRUE(averager.addBeat(beat(rTimes[i], 0.8, 0.8)));
    EXPECT_EQ(averager.getBeatCount(), 8);
    // 75 samples are 0.3 s at 250 Hz. The R wave sits at that index, leaving 125 samples (0.5 s)
    // from R to the end of each average.
    EXPECT_EQ(averager.getTriggerIndex(), 75);
    const Vector upright = averager.getAverage(0);
    const Vector inverted = averager.getAverage(1);
    int peak = 0, trough = 0;
    // Both searches start with index 0 as the running extreme and use strict comparisons, so on a
    // tie the earlier sample wins.
    for (int k = 1; k < upright.size; ++k) {
        if (upright.data[k] > upright.data[peak]) peak = k;
        if (inverted.data[k] < inverted.data[trough]) trough = k;
    }
    // Only lead 0 has an upright R, so lead 1 is cut at lead 0's R time, and its inverted extreme
    // still lands on 75.
    EXPECT_EQ(peak, 75) << "every lead is cut at the reference lead's R wave";
    EXPECT_EQ(trough, 75);
    EXPECT_NEAR(upright.mean(), 0.0, 1e-9) << "each window has its mean removed";
}

TEST_F(BeatAveragerTest, qualification_needsAnRegularRRAndAnUprightReferenceR) {
    struct Case {
        double rr, meanRR;
        bool qualifies;
    } cases[] = {
        {0.8, 0.8, true},  {0.2, 0.2, false},  {2.0, 2.0, false},  {0.85, 1.0, false},
        {1.2, 1.0, false}, {0.86, 1.0, true},  {1.19, 1.0, true},  {0.8, 0.0, false},
    };
    // Accepted ratios of RR to mean RR are 1.0, 0.86 and 1.19. The bounds 0.85 and 1.2 are
    // rejected, as are RR of 0.2 s and 2.0 s even when the mean matches, and a mean of 0.
    for (const Case& c : cases) {
        // A fresh averager for each case, so no earlier beat sways the choice of reference lead.
        TBeatAverager averager(&signal, nullptr, 20.0);
        EXPECT_EQ(averager.addBeat(beat(rTimes[4], c.rr, c.meanRR)), c.qualifies) << c.rr << " / " << c.meanRR;
    }
    TBeatAverager averager(&signal, nullptr, 20.0);
    averager.addBeat(beat(rTimes[4], 0.8, 0.8, {0}));
    EXPECT_EQ(averager.getBeatCount(), 1);
    // Now each lead has one upright beat. The tie keeps lead 0, and this beat has no R there, so
    // nothing is added.
    averager.addBeat(beat(rTimes[5], 0.8, 0.8, {1}));
    EXPECT_EQ(averager.getReferenceLead(), 0) << "equal counts: the lower lead";
    EXPECT_EQ(averager.getBeatCount(), 1) << "a beat without an upright R in the reference lead adds nothing";
}

TEST_F(BeatAveragerTest, window_dropsBeatsOlderThanItsLength) {
    TBeatAverager averager(&signal, nullptr, 20.0);
    // 10.0 and 29.999 are 19.999 s apart and both stay. At 30.0 the first beat is exactly 20 s old
    // and goes, leaving the last two.
    averager.addBeat(beat(10.0, 0.8, 0.8));
    averager.addBeat(beat(29.999, 0.8, 0.8));
    EXPECT_EQ(averager.getBeatCount(), 2) << "0.001 s younger than the window: kept";
    averager.addBeat(beat(30.0, 0.8, 0.8));
    EXPECT_EQ(averager.getBeatCount(), 2) << "exactly the window older: dropped";
}

TEST_F(BeatAveragerTest, reset_startsAgainFromTheNextBeat) {
    TBeatAverager averager(&signal, nullptr, 20.0);
    for (int i = 2; i < 6; ++i) averager.addBeat(beat(rTimes[i], 0.8, 0.8));
    // After reset the count restarts, and the next qualifying beat counts as the first.
    averager.reset();
    EXPECT_EQ(averager.getBeatCount(), 0);
    EXPECT_TRUE(averager.addBeat(beat(rTimes[7], 0.8, 0.8)));
    EXPECT_EQ(averager.getBeatCount(), 1);
}

}  // namespace

namespace {

// The averages of beats whose samples may arrive after the beat: the
// averager must not keep windows it cut from samples that were not there.
TEST(BeatAverager, windowCutBeforeItsSamplesArrived_isCutAgain) {
    const std::vector<double> rTimes = synthetic::regularBeats(1.0, 18.0, 0.8);
    auto data = synthetic::leads(rTimes, {1.0, -0.5}, 20 * rate);
    auto beatAt = [](TSignal* s, double r) {
        TBeat b(0, s);
        b.time = r - 0.2;
        b.duration = 0.6;
        b.setValue(TBeat::bvRR, 0.8);
        b.setValue(TBeat::bvMeanRR, 0.8);
        b.setLeadValue(0, TBeat::lvR, r);
        b.setLeadValue(0, TBeat::lvQRSPolarity, 1.0);
        return b;
    };
    // The growing signal gets the samples up to 0.2 s after the fifth R
    // wave before its beat is added, the rest afterwards.
    TBufferedSignal<short> growing(1024, 20480, 2, rate);
    TBufferedSignal<short> whole(1024, 20480, 2, rate);
    short* all[2] = {data[0].data(), data[1].data()};
    whole.appendData(all, 20 * rate);
    // Frames up to 0.2 s past the fifth R, which is at 4.2 s: about 4.4 × 250 = 1100 frames after
    // truncation.
    const int early = static_cast<int>((rTimes[4] + 0.2) * rate);
    growing.appendData(all, early);
    TBeatAverager live(&growing, nullptr, 20.0);
    TBeatAverager reference(&whole, nullptr, 20.0);
    // Beat 4's 125 samples after R reach past the frames present, so its window is cut partly from
    // samples not yet there.
    for (int i = 0; i <= 4; ++i) live.addBeat(beatAt(&growing, rTimes[i]));
    // The rest starts at frame `early` in both leads, so `growing` ends with the same 5000 frames
    // as `whole`.
    short* rest[2] = {data[0].data() + early, data[1].data() + early};
    growing.appendData(rest, 20 * rate - early);
    for (int i = 5; i <= 8; ++i) live.addBeat(beatAt(&growing, rTimes[i]));
    for (int i = 0; i <= 8; ++i) reference.addBeat(beatAt(&whole, rTimes[i]));
    for (int lead = 0; lead < 2; ++lead) {
        // Exact equality: the live averager must end with the same averages as one that had the
        // whole recording from the start.
        const Vector a = live.getAverage(lead), b = reference.getAverage(lead);
        for (int k = 0; k < a.size; ++k) ASSERT_EQ(a.data[k], b.data[k]) << "lead " << lead << " sample " << k;
    }
}

}  // namespace
