// The beat ring and the time searches every beat list shares.
#include "signal/TBufferedBeatList.h"

#include "signal/TBufferedSignal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fixture holding one signal with blocks of 16 samples, a 32-sample buffer and 13 channels. Every
// beat built here and every ring under test points at this signal.
class BeatRing : public ::testing::Test {
protected:
    // Builds a beat with id 0 on the fixture's signal and sets only its start and length. The id
    // it ends up with comes from the ring, as the first test shows.
    TBeat beatAt(double time, double duration)
    {
        TBeat b(0, &signal);
        b.time = time;
        b.duration = duration;
        return b;
    }

    TBufferedSignal<short> signal{16, 32, 13, 250};
};

TEST_F(BeatRing, keepsTheLastCapacityBeats)
{
    // With room for three beats, the fourth add pushes out the beat at time 1. addBeat then
    // answers 2 again, so ids 0..2 number the beats still held from the oldest, and here they map
    // to times 2, 3 and 4.
    TBufferedBeatList ring(&signal, 3);
    std::vector<int> answers;
    for (double t : {1.0, 2.0, 3.0, 4.0}) {
        answers.push_back(ring.addBeat(beatAt(t, 0.5)));
    }
    EXPECT_EQ(answers, (std::vector<int>{0, 1, 2, 2}));
    EXPECT_EQ(ring.getCount(), 3);
    TBeat out;
    for (int id = 0; id < 3; ++id) {
        ASSERT_TRUE(ring.getBeat(id, out));
        EXPECT_EQ(out.id, id);
        EXPECT_EQ(out.signal, &signal);
        EXPECT_DOUBLE_EQ(out.time, 2.0 + id);
    }
    // Ids outside 0..getCount()-1 fail and do not wrap around the ring.
    EXPECT_FALSE(ring.getBeat(3, out));
    EXPECT_FALSE(ring.getBeat(-1, out));
    ASSERT_TRUE(ring.getLastBeat(out));
    EXPECT_DOUBLE_EQ(out.time, 4.0);
    ASSERT_TRUE(ring.getFirstBeat(out));
    EXPECT_DOUBLE_EQ(out.time, 2.0);
    ASSERT_TRUE(ring.getNextBeat(0, out));
    EXPECT_DOUBLE_EQ(out.time, 3.0);
    // Id 0 is the oldest held beat, so nothing comes before it.
    EXPECT_FALSE(ring.getPreviousBeat(0, out));
}

TEST_F(BeatRing, recordsAreImmutable)
{
    // Once stored, a record keeps the values it was added with. Neither updateBeat with classId 5
    // nor markDeleted changes the classId 2 read back.
    TBufferedBeatList ring(&signal, 4);
    TBeat b = beatAt(1.0, 0.5);
    b.classId = 2;
    ring.addBeat(b);
    b.id = 0;
    b.classId = 5;
    ring.updateBeat(b);
    ring.markDeleted(0);
    TBeat out;
    ASSERT_TRUE(ring.getBeat(0, out));
    EXPECT_EQ(out.classId, 2);
}

TEST_F(BeatRing, beatsReadBackWithTheirFlags)
{
    TBufferedBeatList ring(&signal, 4);
    TBeat b = beatAt(12.3456, 0.6);
    b.setLeadValue(0, TBeat::lvR, 1.5);
    b.setLeadValue(2, TBeat::lvSTSlope, -1500.0);
    b.setLeadValue(2, TBeat::lvSTLevel, -30.0);
    ring.addBeat(b);
    TBeat out(0, nullptr);
    ASSERT_TRUE(ring.getBeat(0, out));
    EXPECT_DOUBLE_EQ(out.getLeadValue(0, TBeat::lvR), 1.5);
    EXPECT_TRUE(out.hasLeadValue(0, TBeat::lvR));
    EXPECT_FALSE(out.hasLeadValue(0, TBeat::lvP));
    // The ring's slope field cannot tell -1500 from absent.
    EXPECT_FALSE(out.hasLeadValue(2, TBeat::lvSTSlope));
    EXPECT_FALSE(out.hasLeadValue(1, TBeat::lvSTSlope));
    // EXPECT_EQ rather than EXPECT_DOUBLE_EQ: a whole-number ST level comes back exactly.
    EXPECT_EQ(out.getLeadValue(2, TBeat::lvSTLevel), -30.0);
    EXPECT_DOUBLE_EQ(out.time, 12.346); // nearest millisecond
}

TEST_F(BeatRing, timeSearches)
{
    // On an empty ring all three searches fail.
    TBufferedBeatList ring(&signal, 10);
    TBeat out;
    EXPECT_FALSE(ring.getBeatAfter(1.0, out));
    EXPECT_FALSE(ring.getBeatBefore(1.0, out));
    EXPECT_FALSE(ring.getBeatAt(1.0, out));
    for (double t : {1.0, 2.0, 3.0, 4.0, 5.0}) {
        ring.addBeat(beatAt(t, 0.5));
    }
    // Five beats start at 1..5 and each lasts 0.5. getBeatAt finds the beat whose span covers t,
    // so 2.2 gives 2 and 2.7 falls in a gap. getBeatAfter and getBeatBefore look for starts
    // strictly after or before t: at 3.0 they give 4 and 2, not 3.
    struct Case { double t; bool at; double atTime; bool after; double afterTime; bool before;
                  double beforeTime; };
    for (const Case& c : {Case{2.7, false, 0, true, 3.0, true, 2.0},  // between two beats
                          Case{2.2, true, 2.0, true, 3.0, true, 2.0},
                          Case{3.0, true, 3.0, true, 4.0, true, 2.0}, // on a start
                          Case{0.5, false, 0, true, 1.0, false, 0},
                          Case{5.2, true, 5.0, false, 0, true, 5.0},
                          Case{9.0, false, 0, false, 0, true, 5.0}}) {
        // Each expectation is tagged with the query time so a failing case can be told apart.
        EXPECT_EQ(ring.getBeatAt(c.t, out), c.at) << c.t;
        if (c.at) {
            EXPECT_DOUBLE_EQ(out.time, c.atTime) << c.t;
        }
        EXPECT_EQ(ring.getBeatAfter(c.t, out), c.after) << c.t;
        if (c.after) {
            EXPECT_DOUBLE_EQ(out.time, c.afterTime) << c.t;
        }
        EXPECT_EQ(ring.getBeatBefore(c.t, out), c.before) << c.t;
        if (c.before) {
            EXPECT_DOUBLE_EQ(out.time, c.beforeTime) << c.t;
        }
    }
}

} // namespace
