/*
 * Tests the pause and arrhythmia analyses. Each test builds beat rows with chosen times, RR
 * intervals or heart rates, runs the analysis through the fixture table and reads its named event
 * lists and hourly trends. Pause cases check which RR values pass the limit and where each pause
 * is placed in time. Arrhythmia cases walk rate sequences through bradycardia and tachycardia
 * episodes, covering their minimum length, their end points and the hour bin they count in.
 */
#include "AnalysisFixture.h"
#include "engine/TArrhythmiaAnalysis.h"
#include "engine/TCountGroupTrend.h"
#include "engine/TEventList.h"
#include "engine/TPauseAnalysis.h"
#include "engine/TSumGroupTrend.h"
#include "engine/TValue.h"

#include <gtest/gtest.h>

namespace {

using namespace analysisfixture;

// Both helpers look a result up by name and cast it to the type that name holds: an event list or
// a per-hour trend.
const std::vector<TEvent>& events(const TErgoAnalysis& a, const char* name)
{
    return static_cast<const TEventList*>(a.getResult(name))->events;
}

double bin(const TErgoAnalysis& a, const char* name, int i)
{
    return static_cast<const TTrend*>(a.getResult(name))->getValue(i);
}

TEST(PauseAnalysis, rrAboveTheLimitIsAPause)
{
    struct TBeatRR { double time; double rr; double fiducial; };
    TBeatTable table;
    for (const TBeatRR& b : {TBeatRR{10.0, -1.0, 10.1},   // first beat: no RR yet
                             TBeatRR{12.0, 2.0, 12.1},    // exactly the limit: no pause
                             TBeatRR{14.001, 2.001, 14.101},
                             TBeatRR{15.0, 0.899, 15.0},
                             TBeatRR{3605.0, 4.5, 3605.1}}) {
        TRow row;
        row.time = b.time;
        row.rr = b.rr;
        table.add(row, b.fiducial);
    }
    // A pause needs an RR strictly above 2.0 s, so 2.0 gives none and 2.001 gives one. An RR of -1
    // on the first beat gives none either.
    TPauseAnalysis analysis(2.0);
    table.run({&analysis});
    EXPECT_EQ(static_cast<const TValue*>(analysis.getResult("PAUSE_COUNT"))->value, 2.0);
    // Each pause spans from the previous fiducial point to this one.
    expectEvents(events(analysis, "PAUSE_EVENTS"), {{12.1, 2.001, 2.001}, {3600.6, 4.5, 4.5}}, "pauses");
    // Hour bins follow the pause start, which is this fiducial minus RR. 14.101 − 2.001 = 12.1
    // falls in hour 0, and 3605.1 − 4.5 = 3600.6 falls in hour 1.
    EXPECT_EQ(bin(analysis, "PAUSE_COUNT_PER_HOUR", 0), 1.0);
    EXPECT_EQ(bin(analysis, "PAUSE_COUNT_PER_HOUR", 1), 1.0);
    EXPECT_STREQ(events(analysis, "PAUSE_EVENTS")[0].getDescription(), "Pausas");
    EXPECT_DOUBLE_EQ(analysis.interval, 2.0);
}

// Episodes are written as {start, duration, beats}. endHour is the one bin expected to hold every
// episode of the case.
struct TRateCase {
    const char* what;
    std::vector<std::pair<double, double>> beats;  // (start s, heart rate bpm), each 0.8 s long
    std::vector<TEp> brady, tachy;
    int endHour;  // hour bin of the episode counts
};

// Makes count beats at from, from + step, from + 2·step and so on, all at rate hr.
std::vector<std::pair<double, double>> evenly(double from, double step, int count, double hr)
{
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < count; ++i) out.emplace_back(from + i * step, hr);
    return out;
}

// Concatenates two beat lists. The left list is taken by value so the result is built on that
// copy.
std::vector<std::pair<double, double>> operator+(std::vector<std::pair<double, double>> a,
                                                 const std::vector<std::pair<double, double>>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ArrhythmiaAnalysis, heartRateSequences)
{
    // With limits of 60 and 120 bpm, rates equal to a limit count as neither. An episode ends at
    // the start of the first beat outside its range. For example, nine 50 bpm beats from 10 s at
    // 1.2 s steps, ended by the 70 bpm beat at 21 s, give {10, 11, 9}. Tachycardia must last at
    // least 5 s: ten beats at 0.49 s steps end at 4.9 s and are dropped, while 0.5 s steps reach
    // 5.0 s and are kept.
    const std::vector<TRateCase> cases = {
        {"bradycardia ended by a normal rate", evenly(10.0, 1.2, 9, 50) + evenly(21.0, 1, 1, 70), {{10, 11, 9}}, {}, 0},
        {"rates at the limits are neither", evenly(0, 1, 10, 60) + evenly(10, 1, 10, 120) + evenly(20, 1, 1, 90), {}, {}, 0},
        {"tachycardia of 4.9 s dropped", evenly(0, 0.49, 10, 130) + evenly(4.9, 1, 1, 80), {}, {}, 0},
        {"tachycardia of exactly 5 s kept", evenly(0, 0.5, 10, 130) + evenly(5, 1, 1, 80), {}, {{0, 5, 10}}, 0},
        {"bradycardia ended by tachycardia", evenly(0, 1, 6, 50) + evenly(6, 0.5, 12, 130) + evenly(12, 1, 1, 80),
         {{0, 6, 6}}, {{6, 6, 12}}, 0},
        {"a beat without rate ends an episode and starts none", evenly(0, 1, 6, 40) + evenly(6, 1, 1, 0) +
         evenly(7, 1, 6, 40) + evenly(13, 1, 1, 70), {{0, 6, 6}, {7, 6, 6}}, {}, 0},
        {"counted in the hour it ended", evenly(3595, 1, 8, 45) + evenly(3603, 1, 1, 75), {{3595, 8, 8}}, {}, 1},
        // Still under way at the last beat: closed where that beat ends.
        {"bradycardia open at the last beat", evenly(0, 1, 6, 50), {{0, 5.8, 6}}, {}, 0},
        {"short tachycardia open at the last beat", evenly(0, 1, 4, 150), {}, {}, 0},
    };
    // A rate of 0 closes a run without opening one. The episode from 3595 s to 3603 s is counted
    // in hour 1, where it ended, and the open 150 bpm run of 3.8 s is too short to keep.
    for (const TRateCase& c : cases) {
        SCOPED_TRACE(c.what);
        TBeatTable table;
        for (const auto& [t, hr] : c.beats) {
            TRow row;
            row.time = t;
            row.hr = hr;
            table.add(row);
        }
        // The bradycardia limit comes first and the tachycardia limit second.
        TArrhythmiaAnalysis analysis(60, 120);
        table.run({&analysis});
        expectEvents(events(analysis, "BRADY_EVENTS"), c.brady, "bradycardia");
        expectEvents(events(analysis, "TACHY_EVENTS"), c.tachy, "tachycardia");
        // Beat-count trends add up the episodes' beat values, so the expected bin is the sum of
        // their third fields.
        double bradyBeats = 0, tachyBeats = 0;
        for (const TEp& e : c.brady) bradyBeats += e.value;
        for (const TEp& e : c.tachy) tachyBeats += e.value;
        EXPECT_EQ(bin(analysis, "BRADY_COUNT_PER_HOUR", c.endHour), static_cast<double>(c.brady.size()));
        EXPECT_EQ(bin(analysis, "TACHY_COUNT_PER_HOUR", c.endHour), static_cast<double>(c.tachy.size()));
        EXPECT_EQ(bin(analysis, "BRADY_BEAT_COUNT_PER_HOUR", c.endHour), bradyBeats);
        EXPECT_EQ(bin(analysis, "TACHY_BEAT_COUNT_PER_HOUR", c.endHour), tachyBeats);
    }
}

TEST(ArrhythmiaAnalysis, resultsAndLimits)
{
    TArrhythmiaAnalysis analysis(55, 140);
    EXPECT_EQ(analysis.bradycardiaLimit, 55);
    EXPECT_EQ(analysis.tachycardiaLimit, 140);
    // The six results are the events, the episode count per hour and the beat count per hour, each
    // for both bradycardia and tachycardia.
    EXPECT_EQ(analysis.getResults().size(), 6u);
    EXPECT_STREQ(analysis.getResult("TACHY_BEAT_COUNT_PER_HOUR")->getDescription(),
                 "Cantidad de latidos de taquicardia por hora");
    // Beat counts per hour are sum trends and episode counts per hour are count trends, as the
    // dynamic_casts confirm.
    EXPECT_NE(dynamic_cast<TSumGroupTrend*>(analysis.getResult("BRADY_BEAT_COUNT_PER_HOUR")), nullptr);
    EXPECT_NE(dynamic_cast<TCountGroupTrend*>(analysis.getResult("BRADY_COUNT_PER_HOUR")), nullptr);
}

}  // namespace
