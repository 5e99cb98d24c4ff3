// Cell geometry, clicks, keys, marks and RR labels of the beat grids.
#include "displays/BeatGridLayout.h"
#include "platform/base/FloatFormat.h"
#include "support/ShownRounding.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace beatgrid;

namespace {

TEST(BeatGridLayout, geometry_wholeCellsOnly)
{
    // gridGeometry counts whole cells only. 780 / 50 gives 15 columns, and rows twice the cell
    // size tall fit 600 / 100 = 6 times. 500 cells need 34 rows, which leaves a scroll maximum of
    // 34 - 6 = 28. A control narrower than one cell still keeps one column and one row.
    EXPECT_EQ(gridGeometry(780, 600, 50, 45), (TGridGeometry{15, 6, 3}));
    EXPECT_EQ(scrollMaximum(gridGeometry(780, 600, 50, 45)), 0);
    EXPECT_EQ(gridGeometry(30, 50, 50, 3), (TGridGeometry{1, 1, 3}));
    EXPECT_EQ(gridGeometry(780, 600, 50, 500), (TGridGeometry{15, 6, 34}));
    EXPECT_EQ(scrollMaximum(gridGeometry(780, 600, 50, 500)), 28);
    // Cell 17 is in row 1, column 2. With top row 1 its origin is x = 2 * 50 and y = 0.
    const TCellOrigin o = cellOrigin(17, TGridGeometry{15, 6, 34}, 1, 50);
    EXPECT_EQ(o.x, 100);
    EXPECT_EQ(o.y, 0);
}

TEST(BeatGridLayout, hitCell_emptyPlacesHitTheLastCellOutsideHitsNothing)
{
    const TGridGeometry g = gridGeometry(780, 600, 50, 20); // 15 columns, 2 rows used
    // x 120 falls in column 2 and y 130 in row 1, so the second hit is 15 + 2 = 17. A point past
    // the last of the 20 cells falls back to cell 19.
    EXPECT_EQ(hitCell(120, 30, g, 0, 50, 20), 2);
    EXPECT_EQ(hitCell(120, 130, g, 0, 50, 20), 17);
    EXPECT_EQ(hitCell(600, 130, g, 0, 50, 20), 19);  // after the last cell of its row
    EXPECT_EQ(hitCell(10, 450, g, 0, 50, 20), 19);   // in a row below the last
    EXPECT_EQ(hitCell(760, 30, g, 0, 50, 20), -1);   // leftover strip at the right
    EXPECT_EQ(hitCell(10, 30, g, 0, 50, 0), -1);     // empty grid: no cell at all
}

TEST(BeatGridLayout, moveCursor_keyTableWithinTheCells)
{
    const int count = 100;
    const TGridGeometry g = gridGeometry(500, 400, 50, count); // C 10, V 4, R 10
    struct Case {
        const char* name;
        TGridCursor from;
        TGridKey key;
        bool moved;
        TGridCursor to;
    };
    // The cursor pairs the current cell with the top row: 10 columns, 4 visible rows, 10 rows in
    // all. Reaching row 4 (cell 45) scrolls the top row to 1, and the top row never passes 10 - 4
    // = 6. Page keys move by 4 rows, which is 40 cells, and stop at the last cell.
    const Case cases[] = {
        {"down scrolls below the visible rows", {35, 0}, TGridKey::Down, true, {45, 1}},
        {"down on the last row goes to the last cell", {95, 6}, TGridKey::Down, true, {99, 6}},
        {"down on the last cell", {99, 6}, TGridKey::Down, false, {99, 6}},
        {"up above the top row", {12, 1}, TGridKey::Up, true, {2, 0}},
        {"up on the first cell", {0, 0}, TGridKey::Up, false, {0, 0}},
        {"right at the end of the visible rows", {39, 0}, TGridKey::Right, true, {40, 1}},
        {"left before the top row", {10, 1}, TGridKey::Left, true, {9, 0}},
        {"page down", {5, 0}, TGridKey::PageDown, true, {45, 1}},
        {"page down stops at the last cell", {80, 5}, TGridKey::PageDown, true, {99, 6}},
        {"page up", {45, 1}, TGridKey::PageUp, true, {5, 0}},
        {"home", {45, 3}, TGridKey::Home, true, {0, 0}},
        {"end shows the last rows", {5, 0}, TGridKey::End, true, {99, 6}},
    };
    for (const auto& c : cases) {
        TGridCursor cursor = c.from;
        EXPECT_EQ(moveCursor(cursor, c.key, count, g), c.moved) << c.name;
        EXPECT_EQ(cursor, c.to) << c.name;
    }
    TGridCursor empty{0, 0};
    // With no cells, every key reports no move.
    EXPECT_FALSE(moveCursor(empty, TGridKey::End, 0, g));
    EXPECT_FALSE(moveCursor(empty, TGridKey::Down, 0, g));
}

TEST(BeatGridLayout, showSelection_bringsTheCurrentRowIntoView)
{
    // The current row becomes the top row unless that would scroll past 20 - 6 = 14, as happens
    // for 18. Row 3 is already in view, so the top row stays at 0.
    const TGridGeometry g{1, 6, 20};
    EXPECT_EQ(showSelectionTopRow(12, 0, g), 12);
    EXPECT_EQ(showSelectionTopRow(18, 0, g), 14);
    EXPECT_EQ(showSelectionTopRow(3, 0, g), 0);
    // clampCurrent keeps a cell within 0 .. count - 1 and gives 0 for an empty list.
    EXPECT_EQ(clampCurrent(7, 3), 2);
    EXPECT_EQ(clampCurrent(7, 0), 0);
    EXPECT_EQ(clampCurrent(-4, 5), 0);
}

TEST(BeatGridLayout, marks_toggleRunAndResizeStayInside)
{
    TGridMarks marks;
    marks.resize(8);
    // A run covers both of its ends in either order and replaces the earlier marks. A run from a
    // cell to itself leaves no marks.
    marks.markRun(2, 5);
    EXPECT_EQ(marks.markedCells(), (std::vector<int>{2, 3, 4, 5}));
    marks.markRun(5, 2);
    EXPECT_EQ(marks.count(), 4);
    marks.markRun(5, 5);
    EXPECT_EQ(marks.count(), 0);
    marks.toggle(3);
    marks.toggle(3);
    marks.toggle(6);
    EXPECT_EQ(marks.markedCells(), (std::vector<int>{6}));
    // Cells beyond the marks (or the clicked index -1 of an empty grid) are
    // never written.
    marks.toggle(-1);
    marks.toggle(8);
    // The run to 40 is cut at the last cell, 7.
    marks.markRun(6, 40);
    EXPECT_EQ(marks.size(), 8);
    EXPECT_EQ(marks.markedCells(), (std::vector<int>{6, 7}));
    // Shrinking drops the marks beyond the new length; growing adds clear ones.
    marks.resize(7);
    EXPECT_EQ(marks.markedCells(), (std::vector<int>{6}));
    marks.resize(10);
    EXPECT_FALSE(marks.marked(9));
    EXPECT_EQ(marks.count(), 1);
}

TEST(BeatGridLayout, rrLabel_greenToRedWithPrematurity)
{
    struct Case {
        double rr, mean;
        int colour;
        const char* text;
    };
    // At or above the mean the label is 0x007F00, at 0.2 s against 0.8 s it is 0x0000FE, and 0.55
    // s lies between. An RR of -1 reads RR=--- in green.
    const Case cases[] = {
        {0.8, 0.8, 0x007F00, "RR=0.80"},
        {1.0, 0.8, 0x007F00, "RR=1.00"},
        {0.55, 0.8, 126 | (64 << 8), "RR=0.55"},
        {0.2, 0.8, 0x0000FE, "RR=0.20"},
        {-1, -1, 0x007F00, "RR=---"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rrLabelColour(c.rr, c.mean), c.colour) << c.rr;
        EXPECT_EQ(rrLabelText(c.rr, '.'), c.text);
        // The text uses the decimal separator it is given, so every case is checked again with a
        // comma.
        std::string comma = c.text;
        std::replace(comma.begin(), comma.end(), '.', ',');
        EXPECT_EQ(rrLabelText(c.rr, ','), comma);
    }
    // An RR reads as a page prints it.
    for (const TShownRounding& c : kShownRounding) {
        // Only the two-decimal, non-negative entries of the shared rounding table apply to an RR
        // label.
        if (c.decimals != 2 || c.value < 0) continue;
        EXPECT_EQ(rrLabelText(c.value, '.'), std::string("RR=") + c.printed);
        EXPECT_EQ(rrLabelText(c.value, ','), "RR=" + floatformat::formatFloat("0.00", c.value, ','));
    }
}

TEST(BeatGridLayout, tracePoint_halfAtTopMinusHalfAtBottom)
{
    const int band = traceBandHeight(50, 2); // (100 - 10) / 2 = 45
    EXPECT_EQ(band, 45);
    // Value 0 is the middle of the first 45-pixel band below the 5-pixel margin: 5 + 22 = 27.
    // Value 0.5 reaches the band's top. Value -0.5 in lead 1 reaches the second band's last pixel,
    // 5 + 45 + 44.
    EXPECT_EQ(tracePoint(0, 0, 50, band, 0, 0, 10, 0.0).y, 5 + 22);
    EXPECT_EQ(tracePoint(0, 0, 50, band, 0, 0, 10, 0.5).y, 5);
    EXPECT_EQ(tracePoint(0, 0, 50, band, 1, 0, 10, -0.5).y, 5 + 45 + 44);
    // Sample 5 of 10 lies halfway across the 40 pixels inside the margins, at 100 + 5 + 20.
    EXPECT_EQ(tracePoint(100, 0, 50, band, 0, 5, 10, 0).x, 100 + 5 + 20);
    EXPECT_EQ(traceBandHeight(50, 0), 0);
}

} // namespace
