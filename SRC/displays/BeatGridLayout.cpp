/*
 * Turns a grid's pixel size and cell count into columns and rows, then answers what the grids ask
 * of that geometry: where a cell is drawn, whether it shows, which cell a click hits and how a key
 * moves the cursor and top row. The geometry depends only on width, height, cell size and cell
 * count, so it changes whenever one of them does. TGridMarks holds one 0/1 flag per cell, and its
 * range follows the last resize.
 */
#include "displays/BeatGridLayout.h"

#include "platform/base/FloatFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace beatgrid {

// Example: 500 by 400 pixels, cellSize 100 and 23 cells give 5 columns, 2 visible rows (a row is
// 200 pixels high) and (23 + 4) / 5 = 5 total rows; a non-positive cellSize falls back to
// kMinCellSize so no division is by zero.
TGridGeometry gridGeometry(int width, int height, int cellSize, int cellCount)
{
    TGridGeometry g;
    if (cellSize <= 0)
        cellSize = kMinCellSize;
    g.columns = std::max(width / cellSize, 1);
    g.visibleRows = std::max(height / (2 * cellSize), 1);
    g.totalRows = (std::max(cellCount, 0) + g.columns - 1) / g.columns;
    return g;
}

int scrollMaximum(const TGridGeometry& g)
{
    return g.visibleRows < g.totalRows ? g.totalRows - g.visibleRows : 0;
}

TCellOrigin cellOrigin(int k, const TGridGeometry& g, int topRow, int cellSize)
{
    return {(k % g.columns) * cellSize, (k / g.columns - topRow) * 2 * cellSize};
}

bool cellVisible(int k, const TGridGeometry& g, int topRow, int cellCount)
{
    if (k < 0 || k >= cellCount)
        return false;
    const int row = k / g.columns;
    return row >= topRow && row < topRow + g.visibleRows;
}

int hitCell(int x, int y, const TGridGeometry& g, int topRow, int cellSize, int cellCount)
{
    if (cellCount <= 0 || x < 0 || y < 0 || cellSize <= 0)
        return -1;
    const int column = x / cellSize;
    const int row = y / (2 * cellSize);
    if (column >= g.columns || row >= g.visibleRows)
        return -1;
    // long long keeps a far scrolled topRow times the column count from overflowing before the
    // comparison with cellCount.
    const long long index = (static_cast<long long>(topRow) + row) * g.columns + column;
    return index >= cellCount ? cellCount - 1 : static_cast<int>(index);
}

// Each key first checks whether the cursor can move at all: forward keys fail on the last cell,
// backward keys on the first. The arrow and page keys change the top row only when the new cell
// leaves the visible rows; Home and End set it outright.
bool moveCursor(TGridCursor& c, TGridKey key, int count, const TGridGeometry& g)
{
    const int C = g.columns;
    const int V = g.visibleRows;
    int current = c.current;
    int top = c.topRow;
    switch (key) {
    case TGridKey::Down:
        if (current >= count - 1)
            return false;
        current = std::min(current + C, count - 1);
        if (current >= (top + V) * C)
            top += 1;
        break;
    case TGridKey::Up:
        if (current <= 0)
            return false;
        current = std::max(current - C, 0);
        if (current < top * C)
            top -= 1;
        break;
    case TGridKey::Right:
        if (current >= count - 1)
            return false;
        current += 1;
        if (current >= (top + V) * C)
            top += 1;
        break;
    case TGridKey::Left:
        if (current <= 0)
            return false;
        current -= 1;
        if (current < top * C)
            top -= 1;
        break;
    case TGridKey::PageDown:
        if (current >= count - 1)
            return false;
        current = std::min(current + C * V, count - 1);
        // Puts the new cell's row at the bottom of the view: with C 5, V 2, top 0 and current 3,
        // current becomes 13 on row 2, so top becomes 1.
        if (current >= (top + V) * C)
            top = current / C - V + 1;
        break;
    case TGridKey::PageUp:
        if (current <= 0)
            return false;
        current = std::max(current - C * V, 0);
        if (current < top * C)
            top = current / C;
        break;
    case TGridKey::Home:
        if (current <= 0)
            return false;
        current = 0;
        top = 0;
        break;
    case TGridKey::End:
        if (current >= count - 1)
            return false;
        current = count - 1;
        top = std::max(g.totalRows - V, 0);
        break;
    }
    c.current = current;
    c.topRow = top;
    return true;
}

int showSelectionTopRow(int current, int topRow, const TGridGeometry& g)
{
    const int row = current / g.columns;
    if (row >= topRow && row < topRow + g.visibleRows)
        return topRow;
    // A row off screen becomes the top row, but no higher than the last page allows: 10 rows, 4
    // visible and row 8 give top 6.
    return std::max(std::min(g.totalRows - g.visibleRows, row), 0);
}

int clampCurrent(int current, int cellCount)
{
    return std::clamp(current, 0, std::max(cellCount - 1, 0));
}

void TGridMarks::resize(int cellCount)
{
    flags.resize(std::size_t(std::max(cellCount, 0)), 0);
}

void TGridMarks::clear()
{
    std::fill(flags.begin(), flags.end(), 0);
}

void TGridMarks::toggle(int k)
{
    if (k >= 0 && k < size())
        flags[k] = flags[k] ? 0 : 1;
}

void TGridMarks::markRun(int from, int to)
{
    clear();
    if (from == to)
        return;
    const int lo = std::max(std::min(from, to), 0);
    // Both ends are clipped to the flags there are, so a run past the cell count marks up to the
    // last cell only.
    const int hi = std::min(std::max(from, to), size() - 1);
    for (int k = lo; k <= hi; ++k)
        flags[k] = 1;
}

int TGridMarks::count() const
{
    return static_cast<int>(std::count(flags.begin(), flags.end(), 1));
}

std::vector<int> TGridMarks::markedCells() const
{
    std::vector<int> cells;
    for (int k = 0; k < size(); ++k) {
        if (flags[k])
            cells.push_back(k);
    }
    return cells;
}

std::string rrLabelText(double rr, char decimalSeparator)
{
    // The negated comparison also sends NaN here, so a missing RR shows as dashes.
    if (!(rr >= 0.0))
        return "RR=---";
    return "RR=" + floatformat::formatDecimals(rr, 2, decimalSeparator);
}

int rrLabelColour(double rr, double meanRR)
{
    double d = rr - meanRR;
    // Written as a negation so NaN, like a positive difference, becomes 0; the difference is then
    // held to at most 0.5 s early.
    if (!(d <= 0.0))
        d = 0.0;
    if (d < -0.5)
        d = -0.5;
    // Example: rr 0.6 and mean 0.9 give d -0.3 and j 76, so red 152 and green 51; at d -0.5, j is
    // 127, giving red 254 and green 0.
    const int j = static_cast<int>(-2.0 * d * 127.0);
    const int red = 2 * j;
    const int green = 127 - j;
    return red | (green << 8);
}

int traceBandHeight(int cellSize, int visibleLeads)
{
    // The 10 pixels are the 5-pixel margins above and below the traces that tracePoint leaves;
    // cellSize 100 and 3 leads give 190 / 3 = 63.
    return visibleLeads > 0 ? (2 * cellSize - 10) / visibleLeads : 0;
}

} // namespace beatgrid
