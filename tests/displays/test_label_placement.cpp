// Where labels go so each reads whole: axis labels kept inside the picture,
// caliper labels kept off each other and off the other calipers' lines.
#include "displays/LabelPlacement.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace labelplace;

namespace {

// Each label is {anchor, start, width} checked against lo..hi with at least gap pixels between
// neighbours; expected holds one {start, shown} per label, in input order.
struct TAxisCase {
    const char* what;
    std::vector<TAxisLabel> labels;
    int lo, hi, gap;
    std::vector<TPlacedLabel> expected;
};

// placeAlongAxis() moves a label cut by an edge inward by exactly what sticks out (968 + 44 = 1012
// goes back 12 to 956), and hides it when its anchor is outside lo..hi or it is wider than the
// range. A moved label then within gap of its neighbour is hidden: pushed to 0..50, it needs the
// next to start at 55, so 54 hides it.
TEST(LabelPlacement, axisLabelsStayWholeInsideTheRange)
{
    // Labels 50 wide centred on their anchors, in a range 0..1000.
    const TAxisCase cases[] = {
        {"inside: left where they are", {{100, 75, 50}, {200, 175, 50}}, 0, 1000, 5, {{75, true}, {175, true}}},
        {"first and last move inward", {{0, -25, 50}, {100, 75, 50}, {900, 875, 50}, {1000, 975, 50}}, 0, 1000, 5,
         {{0, true}, {75, true}, {875, true}, {950, true}}},
        {"a moved label too close to its neighbour is left out", {{0, -25, 50}, {60, 35, 50}}, 0, 1000, 5,
         {{0, false}, {35, true}}},
        {"the gap counts", {{0, -25, 50}, {80, 55, 50}}, 0, 1000, 5, {{0, true}, {55, true}}},
        {"one pixel short of the gap", {{0, -25, 50}, {79, 54, 50}}, 0, 1000, 5, {{0, false}, {54, true}}},
        {"an anchor outside the range is left out", {{-50, -75, 50}, {50, 25, 50}}, 0, 1000, 5,
         {{0, false}, {25, true}}},
        {"beyond the far edge too", {{1001, 976, 50}}, 0, 1000, 5, {{0, false}}},
        {"a label wider than the range is left out", {{20, 0, 60}}, 0, 50, 0, {{0, false}}},
        {"an offset label (a chart's time label) moves by what sticks out", {{995, 968, 44}}, 0, 1000, 5,
         {{956, true}}},
        // The value strip: rows from the top, labels 17 high centred on the
        // lines, the top line 3 rows below the first row.
        {"top value label moves down when the next leaves room", {{3, -5, 17}, {40, 32, 17}}, 0, 200, 0,
         {{0, true}, {32, true}}},
        {"and is left out when it does not", {{3, -5, 17}, {20, 12, 17}}, 0, 200, 0, {{0, false}, {12, true}}},
        {"labels may come in any order along the axis", {{200, 192, 17}, {100, 92, 17}, {3, -5, 17}}, 0, 200, 0,
         {{183, true}, {92, true}, {0, true}}},
        {"no labels", {}, 0, 100, 5, {}},
    };
    // Neighbours are found by position, not by index, and results keep input order: the label
    // listed first, ending at 209, moves to 183 while the one listed last moves to 0.
    for (const TAxisCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TPlacedLabel> placed = placeAlongAxis(c.labels, c.lo, c.hi, c.gap);
        ASSERT_EQ(placed.size(), c.expected.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(placed[i].shown, c.expected[i].shown);
            if (c.expected[i].shown) {
                EXPECT_EQ(placed[i].start, c.expected[i].start);
            }
        }
    }
}

// placeAtAnchors() never moves a label; it shows only when start ≥ lo and start + width ≤ hi, so
// 0..50 and 950..1000 show, -1 and 951 do not, and with hi 980 a label ending at 985 is hidden.
TEST(LabelPlacement, labelsMarkingAPlaceStandThereWholeOrAreLeftOut)
{
    // Labels 50 wide centred on their seconds, in a range 0..1000: a label
    // moved off its second would mark another one.
    const TAxisCase cases[] = {
        {"inside: where they are", {{100, 75, 50}, {200, 175, 50}}, 0, 1000, 0, {{75, true}, {175, true}}},
        {"cut at either end: left out, not moved",
         {{0, -25, 50}, {100, 75, 50}, {900, 875, 50}, {1000, 975, 50}}, 0, 1000, 0,
         {{0, false}, {75, true}, {875, true}, {0, false}}},
        {"one pixel past the start", {{24, -1, 50}}, 0, 1000, 0, {{0, false}}},
        {"touching the start", {{25, 0, 50}}, 0, 1000, 0, {{0, true}}},
        {"touching the end", {{975, 950, 50}}, 0, 1000, 0, {{950, true}}},
        {"one pixel past the end", {{976, 951, 50}}, 0, 1000, 0, {{0, false}}},
        {"an end short of the picture's (a pulse beyond it)", {{960, 935, 50}}, 0, 980, 0, {{0, false}}},
        {"wider than the range", {{20, 0, 60}}, 0, 50, 0, {{0, false}}},
        {"no labels", {}, 0, 100, 0, {}},
    };
    for (const TAxisCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TPlacedLabel> placed = placeAtAnchors(c.labels, c.lo, c.hi);
        ASSERT_EQ(placed.size(), c.expected.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(placed[i].shown, c.expected[i].shown);
            if (c.expected[i].shown) {
                EXPECT_EQ(placed[i].start, c.expected[i].start);
            }
        }
    }
}

// Calipers are {x, label width}; expected holds each label's {left, row} in input order.
struct TCaliperCase {
    const char* what;
    std::vector<TCaliper> calipers;
    int lo, hi, maxRows;
    std::vector<TCaliperLabel> expected;
};

// A label first goes right of its line (100 → 102) and switches left to x − 2 − width when another
// line crosses the right side or it would pass hi (120 nearby gives 68; 990 gives 958). Crossed on
// both sides it stays right; fitting nowhere it is clamped inside (35 − 30 = 5). A clash within
// its row lifts it a row, and past maxRows the top row takes the rest.
TEST(LabelPlacement, caliperLabelsKeepClearOfEachOtherAndOfLines)
{
    // Gap of 4 pixels between labels of one row.
    const TCaliperCase cases[] = {
        {"far apart: right of the line, bottom row", {{100, 20}, {300, 30}}, 0, 1000, 5, {{102, 0}, {302, 0}}},
        {"another line through the right side: the label goes left", {{100, 30}, {120, 10}}, 0, 1000, 5,
         {{68, 0}, {122, 0}}},
        {"crossed on both sides: stays right, whole", {{100, 30}, {80, 10}, {120, 10}}, 0, 1000, 5,
         {{102, 0}, {82, 0}, {122, 1}}},
        {"too close for one row: stacks upwards", {{100, 40}, {150, 40}, {160, 40}}, 0, 1000, 5,
         {{102, 0}, {108, 1}, {162, 0}}},
        {"the right edge sends a label left", {{990, 30}}, 0, 1000, 5, {{958, 0}}},
        {"at the left edge it stays right", {{0, 30}}, 0, 1000, 5, {{2, 0}}},
        {"no room on either side: kept inside", {{10, 30}}, 0, 35, 5, {{5, 0}}},
        {"rows run out: the top row takes the rest", {{100, 40}, {100, 40}, {100, 40}}, 0, 1000, 2,
         {{102, 0}, {102, 1}, {102, 1}}},
        {"labels apart by exactly the gap share a row", {{100, 20}, {126, 20}}, 0, 1000, 5, {{102, 0}, {128, 0}}},
        {"no calipers", {}, 0, 1000, 5, {}},
    };
    // Stacking case: the line at 160 crosses 152..192, so 150's label goes left to 108..148,
    // clashes with 102..142 in row 0 and rises to row 1, while 160 fits at 162 in row 0.
    for (const TCaliperCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TCaliperLabel> placed = placeCaliperLabels(c.calipers, c.lo, c.hi, 4, c.maxRows);
        ASSERT_EQ(placed.size(), c.expected.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(placed[i].left, c.expected[i].left);
            EXPECT_EQ(placed[i].row, c.expected[i].row);
        }
    }
}

// The averaged-beat view's calipers as they start, 640 pixels for the
// 0.8 s window (0.01 s is 8 pixels): whatever the labels' widths, no two
// labels of one row meet and, where one side of its line is clear, no other
// line runs through a label.
TEST(LabelPlacement, startingCalipersOfTheAveragedBeat)
{
    // At 640 px for 0.8 s, 0.10 s lands on column 80 and 0.22 s on 176.
    const double positions[] = {0.10, 0.20, 0.15, 0.25, 0.35, 0.30, 0.40, 0.50, 0.45, 0.22, 0.36, 0.44};
    for (int width : {10, 25, 40, 70}) {
        SCOPED_TRACE(width);
        std::vector<TCaliper> calipers;
        for (double p : positions)
            calipers.push_back({static_cast<int>(640 * p / 0.8), width});
        // maxRows equals the caliper count, so each label could have a row of its own.
        const std::vector<TCaliperLabel> placed = placeCaliperLabels(calipers, 0, 640, 4, 12);
        for (std::size_t i = 0; i < placed.size(); ++i) {
            EXPECT_GE(placed[i].left, 0);
            EXPECT_LE(placed[i].left + width, 640);
            for (std::size_t j = i + 1; j < placed.size(); ++j) {
                if (placed[i].row != placed[j].row)
                    continue;
                // Two labels of one row clash when their spans, each widened by the 4 px gap,
                // overlap.
                EXPECT_FALSE(placed[i].left < placed[j].left + width + 4 &&
                             placed[j].left < placed[i].left + width + 4)
                    << i << " and " << j;
            }
            const int right = calipers[i].x + kCaliperLabelOffset;
            const int left = calipers[i].x - kCaliperLabelOffset - width;
            bool rightClear = true;
            bool leftClear = true;
            for (std::size_t j = 0; j < calipers.size(); ++j) {
                if (j == i)
                    continue;
                rightClear = rightClear && !crosses(calipers[j].x, right, width);
                leftClear = leftClear && !crosses(calipers[j].x, left, width);
            }
            // A crossing line counts as a failure only where some side was free of other lines
            // and, for the left side, started at or past 0; with both sides crossed the label may
            // sit over a line.
            if (rightClear || (leftClear && left >= 0)) {
                for (std::size_t j = 0; j < calipers.size(); ++j)
                    EXPECT_TRUE(j == i || !crosses(calipers[j].x, placed[i].left, width)) << i << " crossed by " << j;
            }
        }
    }
}

} // namespace

// besideMark() starts the label halfArrow + 1 right of the mark (100 → 105) and, when that would
// end past hi, takes markX − halfArrow − 1 − width (366 → 331). The left side must not start
// before lo or clearFrom, so 355 is refused after text ending at 360 but kept at 355; with no side
// fitting the result is empty.
TEST(LabelPlacement, besideMark_rightOfTheArrowElseLeftElseLeftOut)
{
    struct TCase {
        const char* what;
        int markX, halfArrow, width, lo, hi, clearFrom;
        std::optional<int> left;
    };
    const TCase cases[] = {
        {"room on the right", 100, 4, 30, 0, 400, -1000, 105},
        {"last mark near the edge: left of the arrow", 390, 4, 30, 0, 400, -1000, 355},
        {"ends exactly at the edge", 365, 4, 30, 0, 400, -1000, 370},
        {"one pixel past it", 366, 4, 30, 0, 400, -1000, 331},
        {"left side would cover the previous text", 390, 4, 30, 0, 400, 360, std::nullopt},
        {"previous text ends where the left side starts", 390, 4, 30, 0, 400, 355, 355},
        {"first mark at the start", 2, 4, 30, 0, 400, -1000, 7},
        {"no room on either side", 20, 4, 30, 0, 40, -1000, std::nullopt},
        {"second column starts after the separator", 410, 4, 30, 404, 800, -1000, 415},
        {"mark of the first column near the separator", 380, 4, 30, 0, 397, -1000, 345},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(labelplace::besideMark(c.markX, c.halfArrow, c.width, c.lo, c.hi, c.clearFrom), c.left) << c.what;
}

// underMark() centres the label (500 − 15 = 485), then keeps it within lo..hi − width and at or
// after clearFrom; if clearFrom pushes its end past hi (780 + 30 > 800), or the column is narrower
// than the text, there is no place.
TEST(LabelPlacement, underMark_centredAndPushedInside)
{
    struct TCase {
        const char* what;
        int markX, width, lo, hi, clearFrom;
        std::optional<int> left;
    };
    const TCase cases[] = {
        {"centred", 500, 30, 404, 800, -1000, 485},
        {"pushed off the right edge", 795, 30, 404, 800, -1000, 770},
        {"pushed off the separator", 405, 30, 404, 800, -1000, 404},
        {"pushed right of the previous text", 500, 30, 404, 800, 490, 490},
        {"pushed past the edge by the previous text", 790, 30, 404, 800, 780, std::nullopt},
        {"narrower column than the text", 500, 30, 404, 420, -1000, std::nullopt},
    };
    for (const TCase& c : cases) EXPECT_EQ(labelplace::underMark(c.markX, c.width, c.lo, c.hi, c.clearFrom), c.left) << c.what;
}

// clearOf() pulls the preferred left inside hi (950 → 900), then while it overlaps a blocked span
// moves left to end where that span starts: 850 hits 930..1000 and goes to 830, then 880..900 and
// goes to 780. Touching ends and empty spans do not block; passing lo gives no place.
TEST(LabelPlacement, clearOf_movesLeftPastEveryBlockedSpan)
{
    struct TCase {
        const char* what;
        int preferred, width;
        std::vector<TSpan> blocked;
        std::optional<int> left;
    };
    const int lo = 0, hi = 1000;
    const TCase cases[] = {
        {"nothing in the way", 800, 100, {}, 800},
        {"past the right edge", 950, 100, {}, 900},
        {"a QRS under it", 800, 100, {{850, 870}}, 750},
        {"the pulse and then a QRS", 850, 100, {{930, 1000}, {880, 900}}, 780},
        {"overlapping spans", 800, 100, {{850, 870}, {740, 860}}, 640},
        {"a span that only touches its right end", 800, 100, {{900, 920}}, 800},
        {"a span that only touches its left end", 800, 100, {{780, 800}}, 800},
        {"no room left of the spans", 150, 100, {{60, 300}}, std::nullopt},
        {"an empty span blocks nothing", 800, 100, {{850, 850}}, 800},
    };
    for (const TCase& c : cases) EXPECT_EQ(labelplace::clearOf(c.preferred, c.width, lo, hi, c.blocked), c.left) << c.what;
}

// The mirror of clearOf(): the label starts where an overlapping span ends, so 10 goes to 25, then
// past 30..40 to 40; a result ending past hi (190 + 20 > 200) gives no place.
TEST(LabelPlacement, clearAfter_movesRightPastEveryBlockedSpan)
{
    struct TCase {
        const char* what;
        int preferred, width;
        std::vector<TSpan> blocked;
        std::optional<int> left;
    };
    const int lo = 0, hi = 200;
    const TCase cases[] = {
        {"nothing in the way", 10, 20, {}, 10},
        {"the first QRS under it", 10, 20, {{15, 25}}, 25},
        {"two QRS close together", 10, 20, {{15, 25}, {30, 40}}, 40},
        {"overlapping spans", 10, 20, {{5, 40}, {12, 30}}, 40},
        {"touching spans block nothing", 10, 20, {{0, 10}, {30, 40}}, 10},
        {"no room right of the spans", 10, 20, {{15, 190}}, std::nullopt},
        {"an empty span blocks nothing", 10, 20, {{15, 15}}, 10},
    };
    for (const TCase& c : cases) EXPECT_EQ(labelplace::clearAfter(c.preferred, c.width, lo, hi, c.blocked), c.left) << c.what;
}

// inside() clamps to lo..hi − size, lo winning when the size exceeds the range: 90 + 20 returns to
// 80, -8 rises to 0, and a 200 wide item in 0..100 sits at 0.
TEST(LabelPlacement, inside_movesAsLittleAsPossible)
{
    struct TCase {
        int at, size, lo, hi, expected;
    };
    const TCase cases[] = {
        {50, 20, 0, 100, 50}, {-8, 20, 0, 100, 0}, {90, 20, 0, 100, 80}, {10, 200, 0, 100, 0}, {95, 20, 30, 100, 80},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(labelplace::inside(c.at, c.size, c.lo, c.hi), c.expected) << c.at << " " << c.size << " in " << c.lo << ".." << c.hi;
}
