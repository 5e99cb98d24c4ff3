#pragma once
// The arithmetic shared by the two beat grids (classes, and the beats of one
// class): cell geometry, which cell a click hits, how the keys move the
// current cell and the top row, the marks of the multiple selection, and the
// RR label of a beat cell. The grids paint and react by calling these.
#include <cstdint>
#include <string>
#include <vector>

namespace beatgrid {

constexpr int kMinCellSize = 40;
constexpr int kMaxCellSize = 100;

struct TGridGeometry {
    int columns = 1;      // C
    int visibleRows = 1;  // V
    int totalRows = 0;    // R
    bool operator==(const TGridGeometry&) const = default;
};
// A cell is cellSize wide and twice as high; only whole cells count.
TGridGeometry gridGeometry(int width, int height, int cellSize, int cellCount);
int scrollMaximum(const TGridGeometry& g);

struct TCellOrigin {
    int x = 0;
    int y = 0;
};
// Top left pixel of cell k while its row is visible.
TCellOrigin cellOrigin(int k, const TGridGeometry& g, int topRow, int cellSize);
bool cellVisible(int k, const TGridGeometry& g, int topRow, int cellCount);

// The cell a click at (x, y) hits: -1 outside the whole cells or on an empty
// grid; a click on an empty place after the last cell hits the last cell.
int hitCell(int x, int y, const TGridGeometry& g, int topRow, int cellSize, int cellCount);

// The current cell and the first visible row, as the keys move them.
struct TGridCursor {
    int current = 0;
    int topRow = 0;
    bool operator==(const TGridCursor&) const = default;
};
enum class TGridKey { Down, Up, Right, Left, PageDown, PageUp, Home, End };
// False (and the cursor untouched) when the key's condition fails.
bool moveCursor(TGridCursor& c, TGridKey key, int cellCount, const TGridGeometry& g);
// The top row that brings the current cell's row into view; unchanged while
// it is visible.
int showSelectionTopRow(int current, int topRow, const TGridGeometry& g);
// The current cell held within the cells there are (0 for an empty grid).
int clampCurrent(int current, int cellCount);

// Marks of the multiple selection, one per cell, kept by cell index.
class TGridMarks {
public:
    // New cells are unmarked, cells beyond the new length lose their mark.
    void resize(int cellCount);
    void clear();
    int size() const { return static_cast<int>(flags.size()); }
    bool marked(int k) const { return k >= 0 && k < size() && flags[k] != 0; }
    // Cells outside the marks are ignored.
    void toggle(int k);
    // Marks from..to in either direction after clearing all; a range of one
    // cell (a Shift+click on the current cell) leaves no mark.
    void markRun(int from, int to);
    int count() const;
    std::vector<int> markedCells() const;

private:
    std::vector<char> flags;
};

// RR label of a beat cell: "RR=0.84" (with the user's decimal separator),
// or "RR=---" without an RR, coloured from dark green (at or above its mean
// RR) to red (0.5 s or more premature).
std::string rrLabelText(double rr, char decimalSeparator);
// A TColor (red in the low byte).
int rrLabelColour(double rr, double meanRR);

// Vertical layout of the traces in a cell: n visible leads in bands of
// (2 x cellSize - 10) div n pixels; a value of +0.5 at the band's top and
// -0.5 at its bottom.
struct TTracePoint {
    int x = 0;
    int y = 0;
};
int traceBandHeight(int cellSize, int visibleLeads);
inline TTracePoint tracePoint(int cellX, int cellY, int cellSize, int band, int k, int i, int m,
                              double value)
{
    const int half = band / 2;
    const int bandTop = cellY + 5 + k * band;
    const double y = bandTop + half * (1.0 - 2.0 * value);
    // A template never leaves the unit range by much; the clamp only keeps a
    // broken one from overflowing the row.
    return {cellX + 5 + (m > 0 ? (i * (cellSize - 10)) / m : 0),
            static_cast<int>(y < -1e6 ? -1e6 : (y > 1e6 ? 1e6 : y))};
}

} // namespace beatgrid
