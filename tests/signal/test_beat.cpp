// The beat value: defaults, bounded accessors and the time shift.
#include "signal/TBeat.h"

#include "signal/TBufferedSignal.h"

#include <gtest/gtest.h>

namespace {

TEST(Beat, constructionClearsEveryValue)
{
    // The third argument, 13, acts as the lead count: lead 12 is inside and lead 13 outside in the
    // next test.
    TBufferedSignal<short> signal(16, 32, 13, 250);
    TBeat beat(7, &signal);
    EXPECT_EQ(beat.id, 7);
    EXPECT_EQ(beat.signal, &signal);
    EXPECT_EQ(beat.time, 0.0);
    EXPECT_EQ(beat.classId, 0);
    EXPECT_TRUE(beat.valid);
    // An unset value reads -1 with its flag false, while out-of-range reads give 0, so the two
    // cases stay apart.
    EXPECT_EQ(beat.getValue(TBeat::bvRR), -1.0);
    EXPECT_FALSE(beat.valueFlags[TBeat::bvRR]);
    EXPECT_EQ(beat.getLeadValue(12, TBeat::lvQTInterval), -1.0);
    EXPECT_FALSE(beat.hasLeadValue(12, TBeat::lvQTInterval));

    beat.setValue(TBeat::bvHeartRate, 80.0);
    beat.setLeadValue(3, TBeat::lvR, 1.5);
    beat.time = 2.0;
    beat.classId = 4;
    // The copy taken before clear() keeps its values and class, so clear() empties only the beat
    // it is called on and drops its signal.
    TBeat copy = beat;
    beat.clear();
    EXPECT_EQ(copy.getValue(TBeat::bvHeartRate), 80.0);
    EXPECT_TRUE(copy.hasLeadValue(3, TBeat::lvR));
    EXPECT_EQ(copy.classId, 4);
    EXPECT_EQ(beat.signal, nullptr);
    EXPECT_FALSE(beat.valueFlags[TBeat::bvHeartRate]);
}

TEST(Beat, accessorsAreBoundedByTheSignalsLeads)
{
    TBufferedSignal<short> signal(16, 32, 13, 250);
    TBeat beat(0, &signal);
    struct Case { int lead; int k; bool inside; };
    // Leads 0 to 12 and value indices 0 to 16 are inside; -1, 13 and 17 fall outside, where writes
    // are dropped and reads give 0.
    for (const Case& c : {Case{0, 0, true}, Case{12, 16, true}, Case{13, 0, false},
                          Case{-1, 0, false}, Case{0, 17, false}, Case{0, -1, false}}) {
        beat.setLeadValue(c.lead, c.k, 0.25);
        EXPECT_EQ(beat.hasLeadValue(c.lead, c.k), c.inside) << c.lead << "/" << c.k;
        EXPECT_EQ(beat.getLeadValue(c.lead, c.k), c.inside ? 0.25 : 0.0) << c.lead << "/" << c.k;
    }
    EXPECT_EQ(beat.getValue(3), 0.0);
    beat.setValue(-1, 5.0); // ignored
    EXPECT_EQ(beat.getValue(-1), 0.0);

    // A beat built without a signal has no leads, so even lead 0 is outside.
    TBeat detached;
    detached.setLeadValue(0, TBeat::lvR, 1.0);
    EXPECT_FALSE(detached.hasLeadValue(0, TBeat::lvR));
    EXPECT_EQ(detached.getLeadValue(0, TBeat::lvR), 0.0);
}

TEST(Beat, shiftTimeMovesOnlyFlaggedWaveTimes)
{
    TBufferedSignal<short> signal(16, 32, 2, 250);
    TBeat beat(0, &signal);
    beat.time = 1.0;
    beat.setLeadValue(0, TBeat::lvFiducial, 1.1);
    beat.setLeadValue(0, TBeat::lvT, 1.4);
    beat.setLeadValue(0, TBeat::lvQRSWidth, 0.08);
    beat.setLeadValue(1, TBeat::lvR, 1.12);
    // Only set wave times gain 10: 1.1 becomes 11.1 and 1.12 on lead 1 becomes 11.12, while the
    // width 0.08 and the unset P at -1 keep their values.
    beat.shiftTime(10.0);
    EXPECT_DOUBLE_EQ(beat.time, 11.0);
    EXPECT_DOUBLE_EQ(beat.getLeadValue(0, TBeat::lvFiducial), 11.1);
    EXPECT_DOUBLE_EQ(beat.getLeadValue(0, TBeat::lvT), 11.4);
    EXPECT_DOUBLE_EQ(beat.getLeadValue(0, TBeat::lvQRSWidth), 0.08); // an interval, not a time
    EXPECT_DOUBLE_EQ(beat.getLeadValue(1, TBeat::lvR), 11.12);
    EXPECT_EQ(beat.getLeadValue(0, TBeat::lvP), -1.0); // unset stays unset
}

} // namespace
