// Arithmetic of the trend charts: scientific split, value and time steps,
// grid lines, item walk, selection search, zoom and drag.
#include "displays/ScientificNotation.h"
#include "displays/TrendScale.h"
#include "support/qt/UserNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace trendscale;

namespace {

struct SciCase {
    double x;
    double mantissa;
    int exponent;
};

TEST(TrendScale, toScientific_splitsIntoMantissaAndPowerOfTen)
{
    // Covers zero, the edge at 10, negatives that keep their sign in the mantissa, small and huge
    // magnitudes.
    const SciCase cases[] = {
        {0.0, 0.0, 0},    {1.0, 1.0, 0},      {9.99, 9.99, 0},   {10.0, 1.0, 1},
        {28.8, 2.88, 1},  {0.0042, 4.2, -3},  {-350.0, -3.5, 2}, {-0.5, -5.0, -1},
        {1e300, 1.0, 300}, {2.0, 2.0, 0},
    };
    for (const auto& c : cases) {
        // Starting at 99 shows up any case that leaves an output unset.
        double m = 99.0;
        int e = 99;
        toScientific(c.x, &m, &e);
        EXPECT_EQ(e, c.exponent) << c.x;
        // Repeated scaling by 0.1 or 10 rounds a little each time.
        EXPECT_NEAR(m, c.mantissa, 1e-9 * std::fabs(c.mantissa) + 1e-12) << c.x;
    }
}

TEST(TrendScale, toScientific_notFiniteValueReturnsInsteadOfLooping)
{
    double m = 0.0;
    int e = 7;
    // Infinity comes back as the mantissa with exponent 0.
    toScientific(std::numeric_limits<double>::infinity(), &m, &e);
    EXPECT_TRUE(std::isinf(m));
    EXPECT_EQ(e, 0);
    toScientific(std::numeric_limits<double>::quiet_NaN(), &m, &e);
    EXPECT_TRUE(std::isnan(m));
    // The smallest subnormal still comes back in [1, 10).
    toScientific(std::numeric_limits<double>::denorm_min(), &m, &e);
    EXPECT_GE(m, 1.0);
    EXPECT_LT(m, 10.0);
}

TEST(TrendScale, valueBaseStep_picksTwoFiveOrTenTimesPowerOfTen)
{
    // labelHeight / pxPerValue is the raw value span of one label. The base is the smallest value
    // of 2, 5 or 10 times a power of ten that is at least that span; an exact 2 stays 2.
    struct Case {
        double labelHeight, pxPerValue, base;
    };
    const Case cases[] = {
        {16, 111.0 / 200.0, 50},  // raw 28.8 -> 5 x 10
        {16, 8.0, 2},             // raw exactly 2 -> 2
        {16, 16.0 / 2.5, 5},      // raw 2.5 -> 5
        {16, 16.0 / 6.0, 10},     // raw 6 -> 10
        {16, 16.0 / 0.03, 0.05},  // raw 0.03 -> 5 x 0.01
        {16, 0.0, 0},             // no height to spread over
    };
    for (const auto& c : cases)
        EXPECT_NEAR(valueBaseStep(c.labelHeight, c.pxPerValue), c.base, 1e-9 * c.base)
            << c.pxPerValue;
}

TEST(TrendScale, valueGrid_followsTheLabelHeight)
{
    struct Case {
        double min, max;
        int plotHeight;
        std::vector<double> values;
        std::vector<int> rows;
    };
    // For 0..200 over 111 px, one 16 px label spans 28.8 values, giving a base of 50. A step of 50
    // takes 27.75 px, which is more than a label, so the step stays 50.
    const Case cases[] = {
        {0, 200, 111, {0, 50, 100, 150, 200}, {111, 84, 56, 29, 1}},
        // One base step spans exactly one label: the step doubles.
        {0, 10, 80, {0, 4, 8}, {80, 49, 17}},
    };
    for (const auto& c : cases) {
        // The plot runs from column 30 to 202 and from row 0 down to the given height; times are
        // 0..1 day and values cover the case's range.
        TTrendMapping map{{30, 0, 202, c.plotHeight}, 0, 1, c.min, c.max};
        const double base = valueBaseStep(16, std::fabs(map.pxPerValue()));
        const double step = gridStep(16, std::fabs(map.pxPerValue()), base);
        const auto lines = valueGridLines(map, step);
        ASSERT_EQ(lines.size(), c.values.size()) << c.max;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_DOUBLE_EQ(lines[i].value, c.values[i]);
            EXPECT_EQ(lines[i].pixel, c.rows[i]);
        }
    }
}

TEST(TrendScale, valueGrid_hostStepGrowsToWholeMultiplesAboveALabel)
{
    // Blood pressure: a fixed step of 50 over 0..300.
    TTrendMapping tall{{30, 0, 202, 111}, 0, 1, 0, 300};
    auto lines = valueGridLines(tall, gridStep(16, std::fabs(tall.pxPerValue()), 50));
    std::vector<int> rows;
    for (const auto& l : lines)
        rows.push_back(l.pixel);
    EXPECT_EQ(rows, (std::vector<int>{111, 93, 75, 56, 38, 19, 1}));
    // Over 60 px a step of 50 takes only 10 px, so it grows to 100, which takes 20 px.
    TTrendMapping low{{30, 0, 202, 60}, 0, 1, 0, 300};
    EXPECT_DOUBLE_EQ(gridStep(16, std::fabs(low.pxPerValue()), 50), 100.0);
}

TEST(TrendScale, timeGrid_stepsFromSecondsToWholeHours)
{
    const double labelWidth = 54;
    // Ten minutes over 172 pixels: 300 s, lines at columns 30 and 116 only.
    TTrendMapping tenMinutes{{30, 0, 202, 100}, 0, 600.0 / 86400, 0, 1};
    // 64 px, the label width plus 10, cover about 223 s of the ten minutes on 172 px, and 300 s is
    // the first base at least that long.
    const double base = timeBaseStepSeconds(labelWidth, tenMinutes.pxPerDay());
    EXPECT_DOUBLE_EQ(base, 300);
    const auto lines = timeGridLines(
        tenMinutes, gridStep(labelWidth, tenMinutes.pxPerDay(), base / 86400), 202);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].pixel, 30);
    EXPECT_EQ(lines[1].pixel, 116);
    EXPECT_EQ(formatDayTime(lines[1].value), "00:05:00");

    // Ten hours: one line every four hours.
    TTrendMapping tenHours{{30, 0, 202, 100}, 0, 10.0 / 24, 0, 1};
    const double hourBase = timeBaseStepSeconds(labelWidth, tenHours.pxPerDay());
    EXPECT_DOUBLE_EQ(hourBase, 3600);
    // An hour base takes only 17.2 px across ten hours; the step grows to 4 h, which takes 68.8 px
    // and is wider than the 54 px label.
    EXPECT_NEAR(gridStep(labelWidth, tenHours.pxPerDay(), hourBase / 86400) * 24, 4.0, 1e-12);

    struct Case {
        double needSeconds, base;
    };
    for (const Case& c : std::vector<Case>{{0.5, 1}, {1, 1}, {4, 5}, {29, 30}, {61, 300},
                                           {1799, 1800}, {1801, 3600}}) {
        // A scale on which the label width plus 10 px covers exactly needSeconds; the cases show,
        // for example, that 61 s already needs 300.
        const double pxPerDay = (labelWidth + 10) * 86400 / c.needSeconds;
        EXPECT_DOUBLE_EQ(timeBaseStepSeconds(labelWidth, pxPerDay), c.base) << c.needSeconds;
    }
}

TEST(TrendScale, grids_endAndStayInIntRangeAfterUnboundedStretching)
{
    // A value window so narrow around a large value that adding the step no
    // longer changes the value: the loop must end.
    TTrendMapping narrow{{30, 0, 202, 100}, 0, 1, 1e17, 1e17 + 16};
    EXPECT_LE(valueGridLines(narrow, 1.0).size(), 1u);
    // A step far too small for the window is capped in lines.
    TTrendMapping wide{{30, 0, 202, 100}, 0, 1, 0, 1e6};
    // A thousandth step over a million values would give a billion lines; the count is capped at
    // kMaxGridLines.
    EXPECT_LE(static_cast<int>(valueGridLines(wide, 1e-3).size()), kMaxGridLines);
    TTrendMapping longTime{{30, 0, 202, 100}, 0, 1e9, 0, 1};
    EXPECT_LE(static_cast<int>(timeGridLines(longTime, 1e-6, 202).size()), kMaxGridLines);
    // Pixel offsets far beyond an int are clamped, not wrapped.
    TTrendMapping huge{{30, 0, 202, 100}, 0, 1e-12, -1e-12, 1e-12};
    // Offsets are clamped to kPixelLimit from the plot's left edge or bottom.
    EXPECT_EQ(huge.gridColumn(1.0), 30 + static_cast<int>(kPixelLimit));
    EXPECT_EQ(huge.itemColumn(-1.0), 30 - static_cast<int>(kPixelLimit));
    EXPECT_EQ(huge.valueRow(1e6), 100 - static_cast<int>(kPixelLimit));
    // A NaN step gives no lines.
    EXPECT_TRUE(timeGridLines(TTrendMapping{{30, 0, 202, 100}, 0, 1, 0, 1},
                              std::numeric_limits<double>::quiet_NaN(), 202)
                    .empty());
}

TEST(TrendScale, itemColumn_roundsHalvesToEvenUnlikeGridColumn)
{
    // 100 pixels per day from column 30.
    TTrendMapping map{{30, 0, 130, 100}, 0, 1, 0, 1};
    EXPECT_EQ(map.gridColumn(0.005), 30 + 1);   // 0.5 + 0.5 truncates to 1
    EXPECT_EQ(map.itemColumn(0.005), 30 + 1);   // 1.0 exactly
    EXPECT_EQ(map.gridColumn(0.01), 30 + 1);    // 1.5 truncates to 1
    EXPECT_EQ(map.itemColumn(0.01), 30 + 2);    // 1.5 goes to the even 2
    EXPECT_EQ(map.itemColumn(0.02), 30 + 2);    // 2.5 goes to the even 2
}

TEST(TrendScale, walkItems_foldsItemsOfOnePixelColumn)
{
    // Each expected step holds two item indices, a flag for a folded run, and that run's lowest
    // and highest values. In the run case, items 0..3 share one 0.1 column, with values 5, 9, 1
    // and 4, so the run reports 1 and 9.
    struct Case {
        const char* name;
        std::vector<double> times;
        std::vector<double> values;
        double from, to, column;
        std::vector<TTrendStep> steps;
    };
    const Case cases[] = {
        {"single item draws nothing", {0}, {5}, -1, 1, 0.1, {}},
        {"all but the first before the window", {0, 1, 2}, {1, 2, 3}, 5, 9, 0.1, {}},
        {"segments between distant items",
         {0, 1, 2},
         {5, 7, 6},
         0,
         3,
         0.1,
         {{0, 1, false, 0, 0}, {1, 2, false, 0, 0}}},
        {"starts at the last item before the window",
         {0, 1, 2, 3},
         {1, 2, 3, 4},
         1.5,
         3,
         0.1,
         {{1, 2, false, 0, 0}, {2, 3, false, 0, 0}}},
        {"a run in one column, next segment from its last item",
         {0, 0.01, 0.02, 0.03, 1},
         {5, 9, 1, 4, 6},
         0,
         2,
         0.1,
         {{0, 3, true, 1, 9}, {3, 4, false, 0, 0}}},
        {"stops at the first item at the window's end",
         {0, 1, 2, 3, 4},
         {1, 1, 1, 1, 1},
         0,
         2,
         0.1,
         {{0, 1, false, 0, 0}, {1, 2, false, 0, 0}}},
    };
    for (const auto& c : cases) {
        // The arguments are the item count, time and value accessors, the window, and the time
        // width of one column.
        const auto steps = walkItems(
            static_cast<int>(c.times.size()), [&](int i) { return c.times[i]; },
            [&](int i) { return c.values[i]; }, c.from, c.to, c.column);
        EXPECT_EQ(steps, c.steps) << c.name;
    }
}

TEST(TrendScale, findItemAtOrBefore_bisectsToTheLastItemNotAfter)
{
    const std::vector<double> t{0, 10, 20, 30};
    auto at = [&](double x) {
        return findItemAtOrBefore(4, [&](int i) { return t[i]; }, x);
    };
    EXPECT_EQ(at(25), 2);
    EXPECT_EQ(at(30), 3);
    EXPECT_EQ(at(1000), 3);
    // A time before the first item still gives item 0; only an empty source gives -1.
    EXPECT_EQ(at(-5), 0);
    EXPECT_EQ(at(10), 1);
    EXPECT_EQ(findItemAtOrBefore(0, [&](int) { return 0.0; }, 3.0), -1);
}

TEST(TrendScale, zoomTimeWindow_keepsWithinOneSecondAndTenDays)
{
    const double second = 1.0 / 86400;
    // The fields are timeFrom, timeTo, valueMin and valueMax. Zooming into a one-second window and
    // zooming out of a ten-day window are both refused with false, and the window is left as it
    // was.
    TWindows w{0, second, 0, 1};
    EXPECT_FALSE(zoomTimeWindow(w, 0, true));
    EXPECT_EQ(w, (TWindows{0, second, 0, 1}));
    w = {0, 10, 0, 1};
    EXPECT_FALSE(zoomTimeWindow(w, 0, false));
    // Centred on the window's middle before any selection...
    w = {0, 4, -1, 1};
    // Zooming in keeps three quarters of the width: 0..4 becomes 0.5..3.5 about the middle, 2, and
    // the values stay as they were.
    EXPECT_TRUE(zoomTimeWindow(w, 0, true));
    EXPECT_DOUBLE_EQ(w.timeFrom, 0.5);
    EXPECT_DOUBLE_EQ(w.timeTo, 3.5);
    EXPECT_DOUBLE_EQ(w.valueMin, -1);
    // ...and on a selection outside the window after one.
    w = {0, 4, 0, 1};
    // Zooming out widens the width by half, so a width of 4 becomes 6, centred on the selection at
    // 8.
    EXPECT_TRUE(zoomTimeWindow(w, 8, false));
    EXPECT_DOUBLE_EQ(w.timeFrom, 5);
    EXPECT_DOUBLE_EQ(w.timeTo, 11);
}

TEST(TrendScale, dragWindows_panFollowsPointerStretchNarrowsAboutMiddle)
{
    TWindows w{0, 1, 0, 100};
    // The arguments are dx, dy, the width, the height and the stretch flag. Panning 50 of 100 px
    // moves the window half its span earlier.
    dragWindows(w, 50, 0, 100, 100, false);
    EXPECT_DOUBLE_EQ(w.timeFrom, -0.5);
    EXPECT_DOUBLE_EQ(w.timeTo, 0.5);
    w = {0, 1, 0, 100};
    dragWindows(w, 0, -10, 100, 100, false); // up 10 px: values follow down
    EXPECT_DOUBLE_EQ(w.valueMin, -10);
    w = {0, 1, 0, 100};
    // Stretching moves each end inward by dx/width of the span, so 0.5 from each side closes the
    // window.
    dragWindows(w, 50, 0, 100, 100, true); // half the width closes the window
    EXPECT_DOUBLE_EQ(w.timeFrom, 0.5);
    EXPECT_DOUBLE_EQ(w.timeTo, 0.5);
    w = {0, 1, 0, 100};
    dragWindows(w, 0, 10, 100, 100, true); // down widens the values
    EXPECT_DOUBLE_EQ(w.valueMin, -10);
    EXPECT_DOUBLE_EQ(w.valueMax, 110);
}

TEST(TrendScale, pressAndClick_edgesOfThePlot)
{
    // The plot takes columns 30..202 and rows 0..155, with the time strip below it on rows
    // 155..175.
    const TChartAreas a = layoutAreas(202, 175);
    EXPECT_EQ(a.plot, (TArea{30, 0, 202, 155}));
    EXPECT_EQ(a.timeAxis, (TArea{30, 155, 202, 175}));
    // The plot's own edges start no drag; beyond them a drag starts.
    EXPECT_FALSE(startsDrag(a.plot, 30, 50));
    EXPECT_FALSE(startsDrag(a.plot, 100, 155));
    EXPECT_TRUE(startsDrag(a.plot, 29, 50));
    EXPECT_TRUE(startsDrag(a.plot, 100, 156));
    TTrendMapping map{a.plot, 0, 1, 0, 1};
    double t = -1;
    EXPECT_FALSE(clickTime(map, 30, 50, &t));
    EXPECT_FALSE(clickTime(map, 100, 0, &t));
    EXPECT_FALSE(clickTime(map, 100, 155, &t));
    // A click at column 116 is 86 of 172 px into the plot, half of the one-day window.
    EXPECT_TRUE(clickTime(map, 116, 50, &t));
    EXPECT_DOUBLE_EQ(t, 0.5);
}

TEST(TrendScale, paintBoxPlace_smallPanelKeepsMinimumBox)
{
    // Places the box inside a 300 × 200 panel; a 20 × 30 panel still gets the minimum box of 42 ×
    // 25.
    const TPaintBoxPlace p = paintBoxPlace(300, 200, 1, 0);
    EXPECT_EQ(p.left, 4);
    EXPECT_EQ(p.top, 20);
    EXPECT_EQ(p.width, 292);
    EXPECT_EQ(p.height, 175);
    const TPaintBoxPlace small = paintBoxPlace(20, 30, 1, 0);
    EXPECT_EQ(small.width, 42);
    EXPECT_EQ(small.height, 25);
}

TEST(TrendScale, labels_timeOfDayAndPatternDecimals)
{
    EXPECT_EQ(formatDayTime(0), "00:00:00");
    EXPECT_EQ(formatDayTime(720.0 / 86400), "00:12:00");
    // Whole days are dropped, so one day plus 3661 s reads as one hour, one minute and one second.
    EXPECT_EQ(formatDayTime(1.0 + 3661.0 / 86400), "01:01:01");
    EXPECT_EQ(formatPattern("0.0", 120), userNumber("120.0"));
    // Values are rounded to the pattern's decimals: 80.6 gives 81 and -0.126 gives -0.13.
    EXPECT_EQ(formatPattern("0", 80.6), "81");
    EXPECT_EQ(formatPattern("0.00", -0.126), userNumber("-0.13"));
}

} // namespace

namespace {

TEST(TrendScale, clipSegment_keepsTheSlopeOfFarEnds)
{
    const TArea plot{30, 0, 130, 100};
    // From inside the plot to a point a billion pixels below: the visible part
    // keeps its direction.
    TSegment s{50, 50, 50 + 1e9, 50 + 1e9};
    ASSERT_TRUE(clipSegment(s, plot));
    EXPECT_NEAR(s.x0, 50, 1e-6);
    EXPECT_NEAR(s.x1 - s.x0, s.y1 - s.y0, 1e-6);
    // The clipped end stays within a few rows of the plot's bottom.
    EXPECT_LE(s.y1, 104.0 + 1e-6);
    // Both ends lie far up and to the left, and so does every point between them, so nothing is
    // left to draw.
    TSegment outside{-1e12, -5e11, -1e11, -6e11};
    EXPECT_FALSE(clipSegment(outside, plot));
}

} // namespace
