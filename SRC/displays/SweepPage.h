#pragma once
// Where the live monitor's sweep stands: the page of `viewSpan` seconds that
// holds the newest sample, whether the page is drawn sample by sample or by
// min/max columns, and the column of the sweep cursor. Also the cubic
// resampler that the paper controls use to draw fewer samples than columns.
namespace sweep {

struct TPage {
    int first = 0;  // first sample of the current page
    int count = 0;  // samples per page
    int last = -1;  // newest sample
    bool expanded = false; // fewer samples than columns: sample by sample
};

// The page holding the newest of `sampleCount` samples at `rate` per second.
TPage page(int sampleCount, int rate, double viewSpan, int width);
// Cursor column while drawing sample by sample: (last - first) x W div count.
int expandedCursorX(const TPage& page, int width);
// Cursor column while drawing by columns: W x (sampleCount - first - 1) div count.
int compressedCursorX(const TPage& page, int sampleCount, int width);

// Resamples `count` samples onto `columns` values with the cubic through the
// four samples around each step. `samples` holds count + 3 values: the
// sample before the first, the count samples, and two after. Column i takes
// the cubic of segment k = floor(t) at t = i x count / columns. Does nothing
// when count or columns is 0 or when there are more samples than columns.
void cubicResample(const double* samples, int count, int columns, double* out);

} // namespace sweep
