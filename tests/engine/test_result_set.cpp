/*
 * Checks the result containers: group trends that sort entries into fixed-width time bins by
 * counting or by summing, the result set that holds 82 named results of three kinds, and event
 * copies. Bins are laid out by setBins(width, count) and filled by add(time, value). The set hands
 * out each result by its exact name, and its first/next name calls share one cursor. The ST trends
 * of all leads are filled point by point as they would be beat by beat, so their times can be held
 * in common.
 */
#include "engine/TCountGroupTrend.h"
#include "engine/TErgoResultSet.h"
#include "engine/TEventList.h"
#include "engine/TSumGroupTrend.h"
#include "engine/TValue.h"
#include "engine/TValueArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Reads every point by index from 0 to getCount() - 1; for a group trend that is one value per
// bin, empty bins included.
std::vector<double> binsOf(const TTrend& trend)
{
    std::vector<double> out;
    for (int i = 0; i < trend.getCount(); ++i) out.push_back(trend.getValue(i));
    return out;
}

TEST(GroupTrend, entriesFallIntoTheBinOfTheirTruncatedTime)
{
    TCountGroupTrend trend;
    trend.setBins(3600.0, 24);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The time is cut toward zero before dividing by the width: -0.5 falls in bin 0, while -3600,
    // 86400 (24 bins of 3600), NaN, infinity and 1e300 fall in no bin and add nothing.
    struct Case { double t; int bin; };  // bin -1: ignored
    for (const Case& c : {Case{0.0, 0}, Case{3599.9, 0}, Case{3600.0, 1}, Case{86400.0, -1}, Case{-0.5, 0},
                          Case{-3600.0, -1}, Case{82800.0, 23}, Case{nan, -1}, Case{inf, -1}, Case{1e300, -1}}) {
        // clear() empties the bins but keeps their layout, as the count of 24 checked after the
        // loop shows.
        trend.clear();
        trend.add(c.t, 7.0);
        std::vector<double> expected(24, 0.0);
        if (c.bin >= 0) expected[static_cast<size_t>(c.bin)] = 1.0;
        EXPECT_EQ(binsOf(trend), expected) << c.t;
    }
    EXPECT_EQ(trend.getCount(), 24);
    // A bin's time is its start: bin 2 of 3600 s bins starts at 7200.
    EXPECT_DOUBLE_EQ(trend.getTime(2), 7200.0);
}

TEST(GroupTrend, countAndSumKindsAccumulateDifferently)
{
    TCountGroupTrend count;
    TSumGroupTrend sum;
    for (TGroupTrend* g : {static_cast<TGroupTrend*>(&count), static_cast<TGroupTrend*>(&sum)}) {
        g->setBins(60.0, 3);
        g->add(10.0, 4.0);
        g->add(20.0, 5.0);
        // 10 and 20 fall in bin 0 and 130 / 60 cuts to bin 2, so the count trend reads 2, 0, 1 and
        // the sum trend 4 + 5 = 9, 0, 2.5.
        g->add(130.0, 2.5);
    }
    EXPECT_EQ(binsOf(count), (std::vector<double>{2.0, 0.0, 1.0}));
    EXPECT_EQ(binsOf(sum), (std::vector<double>{9.0, 0.0, 2.5}));
    // Laying the bins out again starts from zero; a zero width drops everything.
    sum.setBins(60.0, 2);
    EXPECT_EQ(binsOf(sum), (std::vector<double>{0.0, 0.0}));
    sum.setBins(0.0, 2);
    sum.add(0.0, 1.0);
    sum.add(5.0, 1.0);
    EXPECT_EQ(binsOf(sum), (std::vector<double>{0.0, 0.0}));
}

TEST(ErgoResultSet, holdsTheEightyTwoResultsByKind)
{
    TErgoResultSet set;
    EXPECT_EQ(set.getResultCount(), 82);
    struct Case { const char* name; TResultType type; };
    for (const Case& c : {Case{"PREDICTED_MAX_BPM", rtValue}, Case{"MAX_VO2", rtValue},
                          Case{"BPM_PER_STAGE", rtValueArray}, Case{"DP_PER_STAGE", rtValueArray},
                          Case{"BPM_TREND", rtTrend}, Case{"DP_TREND", rtTrend}, Case{"STLEVEL_TREND(0)", rtTrend},
                          Case{"STLEVEL_PER_STAGE(15)", rtValueArray}, Case{"STSLOPE_TREND(9)", rtTrend},
                          Case{"STSLOPE_PER_STAGE(12)", rtValueArray}}) {
        const TResult* r = set.getResult(c.name);
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(r->getType(), c.type) << c.name;
        EXPECT_STREQ(r->getDescription(), "") << c.name;
    }
    // Names match exactly: lead 16 is past the last one, lower case does not match, and an empty
    // or null name finds nothing.
    for (const char* absent : std::initializer_list<const char*>{"STLEVEL_TREND(16)", "bpm_trend", "", nullptr}) EXPECT_EQ(set.getResult(absent), nullptr);
}

// The ST trends of all leads hold one copy of their times while they gain
// points together; a lead that sits a beat out, a trend cleared, or a time
// that differs only in its bits must still read back exactly its own points.
TEST(ErgoResultSet, trendsGainingPointsTogetherStillReadTheirOwnTimes)
{
    TErgoResultSet set;
    auto trend = [&](const char* name) { return static_cast<TTrend*>(set.getResult(name)); };
    TTrend* level0 = trend("STLEVEL_TREND(0)");
    TTrend* slope0 = trend("STSLOPE_TREND(0)");
    TTrend* level1 = trend("STLEVEL_TREND(1)");
    TTrend* bpm = trend("BPM_TREND");
    TTrend* mets = trend("METS_TREND");
    for (int k = 0; k < 4; ++k) bpm->add(k, 120 + k);
    for (int k = 0; k < 4; ++k) {
        level0->add(k, 10 + k);
        slope0->add(k, 20 + k);
        // Lead 1 misses beat 2, so it is one point short of the trends it shares times with.
        if (k != 2) level1->add(k, 30 + k);  // sits beat 2 out
        // The first time is -0.0, which compares equal to the heart rate's 0.0 but differs in its
        // sign bit.
        mets->add(k == 0 ? -0.0 : k, 40 + k);
    }
    level0->add(4.0, 14);
    slope0->add(4.5, 24);
    trend("STSLOPE_TREND(1)")->add(0.0, 50);
    trend("STLEVEL_TREND(2)")->add(7.0, 60);
    trend("STLEVEL_TREND(3)")->add(0.0, 70);
    // A trend emptied and refilled must show only its new point, not the times it once shared.
    trend("STLEVEL_TREND(3)")->clear();
    trend("STLEVEL_TREND(3)")->add(9.0, 71);

    auto points = [](const TTrend* t) {
        std::vector<std::pair<double, double>> out;
        for (int i = 0; i < t->getCount(); ++i) out.emplace_back(t->getTime(i), t->getValue(i));
        return out;
    };
    using P = std::vector<std::pair<double, double>>;
    EXPECT_EQ(points(level0), (P{{0, 10}, {1, 11}, {2, 12}, {3, 13}, {4, 14}}));
    EXPECT_EQ(points(slope0), (P{{0, 20}, {1, 21}, {2, 22}, {3, 23}, {4.5, 24}}));
    EXPECT_EQ(points(level1), (P{{0, 30}, {1, 31}, {3, 33}}));
    EXPECT_EQ(points(trend("STSLOPE_TREND(1)")), (P{{0, 50}}));
    EXPECT_EQ(points(trend("STLEVEL_TREND(2)")), (P{{7, 60}}));
    EXPECT_EQ(points(trend("STLEVEL_TREND(3)")), (P{{9, 71}}));
    ASSERT_EQ(mets->getCount(), 4);
    EXPECT_TRUE(std::signbit(mets->getTime(0))) << "-0 is kept, not taken for the 0 of the heart rate";
    EXPECT_FALSE(std::signbit(bpm->getTime(0)));
    EXPECT_EQ(points(mets).back(), std::make_pair(3.0, 43.0));
}

TEST(ErgoResultSet, namesIterateInByteOrder)
{
    TErgoResultSet set;
    std::vector<std::string> names;
    // getFirstResultName resets the shared cursor and getNextResultName moves it on, answering
    // null past the last name.
    for (const char* n = set.getFirstResultName(); n; n = set.getNextResultName()) names.push_back(n);
    ASSERT_EQ(names.size(), 82u);
    EXPECT_EQ(names[0], "BPM_PER_STAGE");
    EXPECT_EQ(names[1], "BPM_TREND");
    EXPECT_EQ(names[2], "DIA_BP_PER_STAGE");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    auto at = std::find(names.begin(), names.end(), "STLEVEL_PER_STAGE(1)");
    ASSERT_NE(at, names.end());
    // Names sort byte by byte, so "(10)" to "(15)" come right after "(1)" and before "(2)".
    EXPECT_EQ(at[1], "STLEVEL_PER_STAGE(10)");
    EXPECT_EQ(at[6], "STLEVEL_PER_STAGE(15)");
    EXPECT_EQ(at[7], "STLEVEL_PER_STAGE(2)");
    EXPECT_EQ(set.getNextResultName(), nullptr);
    // A new first restarts the iteration.
    EXPECT_STREQ(set.getFirstResultName(), "BPM_PER_STAGE");
}

TEST(ResultKinds, eventsCopyTheirCaption)
{
    TEventList list("Pausas");
    list.events.emplace_back(list.getDescription(), 1.0, 2.0, 2.0);
    // The copy must keep reading "Pausas" after the element it came from has been erased.
    TEvent copy = list.events.front();
    list.events.clear();
    EXPECT_STREQ(copy.getDescription(), "Pausas");
    EXPECT_EQ(copy.getType(), rtEvent);
    EXPECT_EQ(list.getType(), rtEventList);
}

}  // namespace
