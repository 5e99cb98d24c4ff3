/*
 * Checks what TAbnormalBeatAnalysis reports for short beat tables: beat, pair and run counts, the
 * pair and run episodes, the longest run, and the minute and hour bins. Each case builds a fresh
 * TBeatTable, runs one analysis instance for one basic beat type through the offline analyzer,
 * then reads results by name. The helpers below cast a named result to its concrete type, so each
 * name must be one the analysis publishes with that type. The last test checks the captions and
 * that a second run reuses the same result objects but starts from zero.
 */
#include "AnalysisFixture.h"
#include "engine/TAbnormalBeatAnalysis.h"
#include "engine/TCountGroupTrend.h"
#include "engine/TEventList.h"
#include "engine/TValue.h"

#include <gtest/gtest.h>

namespace {

using namespace analysisfixture;

// The cast is not checked, so the name must be one whose result is a TValue.
double value(const TErgoAnalysis& a, const char* name)
{
    return static_cast<const TValue*>(a.getResult(name))->value;
}

const std::vector<TEvent>& events(const TErgoAnalysis& a, const char* name)
{
    return static_cast<const TEventList*>(a.getResult(name))->events;
}

double bin(const TErgoAnalysis& a, const char* name, int i)
{
    return static_cast<const TTrend*>(a.getResult(name))->getValue(i);
}

// One scenario. pairEvents and runEvents are listed in start order, and maxRun is all zeros when
// the table has no run.
struct TCase {
    const char* what;
    int beatType;
    const char* beats;  // letters with optional @start, each 0.8 s long
    double total, pairs, runs;
    std::vector<TEp> pairEvents, runEvents;
    TEp maxRun;
    double episodesPerMinute;  // summed over the minute bins
};

TEST(AbnormalBeatAnalysis, beatSequences)
{
    // Worked example for "pair": the V beats at 10 and 11 open a pair that the N at 12 closes,
    // giving start 10, duration 2 and value 2 beats. For "deleted beat does not split a pair", the
    // V beats at 0 and 2 still form a pair, which the N at 3 closes with duration 3. Single beats
    // also count as episodes per minute: "V Q V N" gives 2.
    const std::vector<TCase> cases = {
        {"isolated beat", btV, "N V N", 1, 0, 0, {}, {}, {0, 0, 0}, 1},
        {"pair", btV, "N@0 V@10 V@11 N@12", 2, 1, 0, {{10, 2, 2}}, {}, {0, 0, 0}, 1},
        {"run", btV, "N@99 V@100 V V V N@104", 4, 0, 1, {}, {{100, 4, 4}}, {100, 4, 4}, 1},
        {"equal runs keep the earlier", btV, "N V@100 V V V N V@200 V V V N", 8, 0, 2, {},
         {{100, 4, 4}, {200, 4, 4}}, {100, 4, 4}, 2},
        {"longer run wins", btV, "V@100 V V N V@200 V V V N", 7, 0, 2, {}, {{100, 3, 3}, {200, 4, 4}}, {200, 4, 4}, 2},
        // Closed at the end of its last beat (3.8 s) as a normal beat there would have.
        {"run open at the last beat", btV, "N V V V", 3, 0, 1, {}, {{1, 2.8, 3}}, {1, 2.8, 3}, 1},
        {"pair open at the last beat", btV, "N V V", 2, 1, 0, {{1, 1.8, 2}}, {}, {0, 0, 0}, 1},
        {"supraventricular run ended by a ventricular beat", btS, "S S V S N", 3, 1, 0, {{0, 2, 2}}, {}, {0, 0, 0}, 2},
        {"ventricular instance ignores supraventricular beats", btV, "S S S N", 0, 0, 0, {}, {}, {0, 0, 0}, 0},
        {"unclassified beat splits a pair", btV, "V Q V N", 2, 0, 0, {}, {}, {0, 0, 0}, 2},
        {"unlabelled, fusion and undetermined classes split a pair", btV, "V L V F V U V N", 4, 0, 0, {}, {}, {0, 0, 0}, 4},
        {"deleted beat does not split a pair", btV, "V X V N", 2, 1, 0, {{0, 3, 2}}, {}, {0, 0, 0}, 1},
    };
    // A fresh table and analysis per case, so no result can carry over from an earlier case.
    for (const TCase& c : cases) {
        TBeatTable table;
        table.add(rows(c.beats));
        TAbnormalBeatAnalysis analysis(c.beatType);
        table.run({&analysis});
        // Placed after the run, so it tags only the checks below with the case name.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(value(analysis, "TOTAL_COUNT"), c.total);
        EXPECT_EQ(value(analysis, "PAIR_COUNT"), c.pairs);
        EXPECT_EQ(value(analysis, "RUN_COUNT"), c.runs);
        expectEvents(events(analysis, "PAIR_EVENTS"), c.pairEvents, "pairs");
        expectEvents(events(analysis, "RUN_EVENTS"), c.runEvents, "runs");
        const auto* maxRun = static_cast<const TEvent*>(analysis.getResult("MAX_RUN"));
        // MAX_RUN is a single TEvent, wrapped in one-element vectors to reuse expectEvents.
        expectEvents({*maxRun}, {c.maxRun}, "longest run");
        double perMinute = 0;
        // Summing all 1440 minute bins checks the episode count without depending on which minute
        // each episode falls in.
        for (int i = 0; i < 1440; ++i) perMinute += bin(analysis, "EVENTS_PER_MINUTE", i);
        EXPECT_EQ(perMinute, c.episodesPerMinute);
    }
}

TEST(AbnormalBeatAnalysis, binsFollowEpisodeStartsAndBeatTimes)
{
    TBeatTable table;
    table.add(rows("N@3598 V@3599 V@3600.5 N@3601.5 V@86400 V@86401 N@86402"));
    TAbnormalBeatAnalysis analysis(btV);
    table.run({&analysis});
    // The pair counts in the hour of its start; its beats in their own hours.
    EXPECT_EQ(bin(analysis, "PAIR_COUNT_PER_HOUR", 0), 1);
    EXPECT_EQ(bin(analysis, "PAIR_COUNT_PER_HOUR", 1), 0);
    EXPECT_EQ(bin(analysis, "TOTAL_COUNT_PER_HOUR", 0), 1);
    EXPECT_EQ(bin(analysis, "TOTAL_COUNT_PER_HOUR", 1), 1);
    EXPECT_EQ(bin(analysis, "EVENTS_PER_MINUTE", 59), 1);
    // Past the 24th hour: counted and listed, but in no bin.
    EXPECT_EQ(value(analysis, "TOTAL_COUNT"), 4);
    expectEvents(events(analysis, "PAIR_EVENTS"), {{3599, 2.5, 2}, {86400, 2, 2}}, "pairs");
    double binned = 0;
    for (int i = 0; i < 24; ++i) binned += bin(analysis, "PAIR_COUNT_PER_HOUR", i);
    EXPECT_EQ(binned, 1);
    // The minute trend keeps all 1440 bins even though most of them are zero.
    EXPECT_EQ(static_cast<const TTrend*>(analysis.getResult("EVENTS_PER_MINUTE"))->getCount(), 1440);
}

TEST(AbnormalBeatAnalysis, resultsAreCaptionedAndKeptAcrossRuns)
{
    TAbnormalBeatAnalysis analysis(btV);
    // Results exist from construction, before any run, and can be looked up immediately.
    const TResult* total = analysis.getResult("TOTAL_COUNT");
    EXPECT_STREQ(total->getDescription(), "Cantidad total de latidos");
    EXPECT_STREQ(analysis.getResult("MAX_RUN")->getDescription(), "Taquicardia más larga");
    EXPECT_EQ(analysis.getResults().size(), 10u);
    // Lookup is case-sensitive: an unknown spelling gives nullptr rather than a fallback.
    EXPECT_EQ(analysis.getResult("total_count"), nullptr);

    // The same analysis runs twice. A total of 2 rather than 4 in the second run shows that each
    // run resets the counts.
    for (int run = 0; run < 2; ++run) {
        TBeatTable table;
        table.add(rows("N V V N"));
        table.run({&analysis});
        // Each run starts afresh, into the same result objects.
        EXPECT_EQ(analysis.getResult("TOTAL_COUNT"), total);
        EXPECT_EQ(value(analysis, "TOTAL_COUNT"), 2);
        ASSERT_EQ(events(analysis, "PAIR_EVENTS").size(), 1u);
        EXPECT_STREQ(events(analysis, "PAIR_EVENTS")[0].getDescription(), "Eventos de par");
    }
}

}  // namespace
