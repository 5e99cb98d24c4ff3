/*
 * Tests the bigeminy and trigeminy pattern analyses. Each case is a string of beat labels that
 * goes through the shared fixture table. The test then compares the reported episode list, the
 * episode count and the hourly count trend. Expected episodes are written as {start, duration,
 * value}, with beat k starting at k s. The last two tests drive the state machine one beat at a
 * time and check which hour an episode is counted in and the description texts.
 */
#include "AnalysisFixture.h"
#include "engine/TBigeminyAnalysis.h"
#include "engine/TCountGroupTrend.h"
#include "engine/TEventList.h"
#include "engine/TTrigeminyAnalysis.h"
#include "engine/TValue.h"

#include <gtest/gtest.h>

namespace {

using namespace analysisfixture;

struct TCase {
    const char* beats;  // beat k starts at k s and lasts 0.8 s
    std::vector<TEp> episodes;
};

// Runs one analysis over the case's beats and reads three results by name: the prefix plus
// _EVENTS, _COUNT and _COUNT_PER_HOUR. Each result is cast to the type that name holds. Every case
// lies within the first hour, so the whole episode count is expected in bin 0 of the 24-bin trend.
void check(TBeatPatternAnalysis& analysis, const char* prefix, const TCase& c)
{
    TBeatTable table;
    table.add(rows(c.beats));
    table.run({&analysis});
    SCOPED_TRACE(std::string(prefix) + ": " + c.beats);
    const std::string p = prefix;
    expectEvents(static_cast<const TEventList*>(analysis.getResult((p + "_EVENTS").c_str()))->events, c.episodes,
                 "episodes");
    EXPECT_EQ(static_cast<const TValue*>(analysis.getResult((p + "_COUNT").c_str()))->value,
              static_cast<double>(c.episodes.size()));
    const auto* perHour = static_cast<const TTrend*>(analysis.getResult((p + "_COUNT_PER_HOUR").c_str()));
    ASSERT_EQ(perHour->getCount(), 24);
    EXPECT_EQ(perHour->getValue(0), static_cast<double>(c.episodes.size()));
}

TEST(BigeminyAnalysis, beatSequences)
{
    // Ends follow the beat timing. {0.2, 4.8} ends at 5.0 s, the start of beat 5. An X after the
    // last N stretches the end to 6.0 s, the start of the next beat, while Q or S in that place
    // closes it at 5.0 s. In the long case, the leading V V V and the V V at beats 8 and 9 split
    // the string into two episodes, starting at 3.2 s and 10.2 s.
    const std::vector<TCase> cases = {
        {"N V N V N N", {{0.2, 4.8, 0}}},
        // The second V in a row ends it; the end is the start of the sixth beat.
        {"N V N V N V V", {{0.2, 4.8, 0}}},
        {"N V N N", {}},
        {"N V N V N V N V N N", {{0.2, 8.8, 0}}},
        {"N V N V N Q N", {{0.2, 4.8, 0}}},
        {"N V N V N S", {{0.2, 4.8, 0}}},
        {"N V N V N X N", {{0.2, 5.8, 0}}},
        // Under way at the last beat: closed where that beat ends (4.8 s), or
        // at the end already noted when the last beat is the V that follows.
        {"N V N V N", {{0.2, 4.6, 0}}},
        {"N V N V N V", {{0.2, 4.8, 0}}},
        {"N V N V", {}},
        {"V V V N V N V N V V N V N V N N", {{3.2, 4.8, 0}, {10.2, 4.8, 0}}},
    };
    for (const TCase& c : cases) {
        TBigeminyAnalysis analysis;
        check(analysis, "BIGEMINY", c);
    }
}

TEST(TrigeminyAnalysis, beatSequences)
{
    // {0.4, 6.6} ends at 7.0 s, the start of beat 7. An episode still open at a last N of index 6
    // ends at 0.4 + 6.4 = 6.8 s, where that beat's 0.8 s run out.
    const std::vector<TCase> cases = {
        {"N N V N N V N N N", {{0.4, 6.6, 0}}},
        {"N N V N N V V", {}},
        {"N N V N N V N N V N N V N N N", {{0.4, 12.6, 0}}},
        // The third normal beat that ends one episode begins the next pattern.
        {"N N V N N V N N N V N N V N Q", {{0.4, 6.6, 0}, {7.4, 6.6, 0}}},
        {"N N V N N V N V", {{0.4, 6.6, 0}}},
        // Under way at the last beat (states 7, 8 and 9).
        {"N N V N N V N", {{0.4, 6.4, 0}}},
        {"N N V N N V N N", {{0.4, 6.6, 0}}},
        {"N N V N N V N N V", {{0.4, 6.6, 0}}},
        {"N N V N N N", {}},
    };
    for (const TCase& c : cases) {
        TTrigeminyAnalysis analysis;
        check(analysis, "TRIGEMINY", c);
    }
}

TEST(PatternAnalyses, machineStateAfterTheBreakingBeat)
{
    TBeatTable table;
    table.add(rows("N N V N N V N N N"));
    TTrigeminyAnalysis analysis;
    // begin takes the table's classification and must come before any processBeat call.
    analysis.begin(&table.classification);
    TBeat beat;
    // getBeat returns false past the last id, which ends the loop.
    for (int id = 0; table.list.getBeat(id, beat); ++id) analysis.processBeat(&beat);
    // After the ninth beat breaks the pattern, the episode is already counted and the machine sits
    // in state 2, not 0. finish then resets the state without counting the episode a second time.
    EXPECT_EQ(analysis.getState(), 2);
    EXPECT_EQ(static_cast<const TValue*>(analysis.getResult("TRIGEMINY_COUNT"))->value, 1.0);
    analysis.finish();
    EXPECT_EQ(analysis.getState(), 0);
    EXPECT_EQ(static_cast<const TValue*>(analysis.getResult("TRIGEMINY_COUNT"))->value, 1.0);
}

TEST(PatternAnalyses, episodesCountInTheHourOfTheirStart)
{
    TBeatTable table;
    // The first beat starts at 3597 s, so the episode begins in hour 0 and runs past 3600 s. It is
    // counted in hour 0, the hour it started in, and bin 1 stays at 0.
    table.add(rows("N@3597 V N V N N"));
    TBigeminyAnalysis analysis;
    table.run({&analysis});
    const auto* perHour = static_cast<const TTrend*>(analysis.getResult("BIGEMINY_COUNT_PER_HOUR"));
    EXPECT_EQ(perHour->getValue(0), 1.0);
    EXPECT_EQ(perHour->getValue(1), 0.0);
    const auto& list = *static_cast<const TEventList*>(analysis.getResult("BIGEMINY_EVENTS"));
    ASSERT_EQ(list.events.size(), 1u);
    EXPECT_STREQ(list.events[0].getDescription(), "Bigeminismos");
    EXPECT_STREQ(list.getDescription(), "Bigeminismos");
    // A freshly constructed analysis already exposes its results and their descriptions without
    // being run.
    EXPECT_STREQ(TTrigeminyAnalysis().getResult("TRIGEMINY_COUNT_PER_HOUR")->getDescription(),
                 "Cantidad total de trigeminismos por hora");
}

}  // namespace
