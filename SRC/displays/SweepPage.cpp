/*
 * Finds the live sweep's current page from the sample count, places the sweep cursor on it, and
 * resamples a short page onto more columns with a cubic. page's first and count feed both cursor
 * functions, and its expanded flag tells which of the two applies.
 */
#include "displays/SweepPage.h"

#include "displays/PaperScale.h"
#include "signal/SampleMath.h"

#include <cmath>
#include <cstdint>

namespace sweep {

TPage page(int sampleCount, int rate, double viewSpan, int width)
{
    TPage p;
    // last is set before the guards, so an invalid rate or span still reports the newest sample.
    p.last = sampleCount - 1;
    if (!(viewSpan > 0) || rate <= 0)
        return p;
    const double duration = static_cast<double>(sampleCount) / rate;
    // Example: 2600 samples at 250 Hz are 10.4 s, so a 5 s span gives page 2, first 2500 and count
    // 1250.
    const double pageIndex = std::floor(duration / viewSpan);
    p.first = paper::secondsToSample(rate, pageIndex * viewSpan);
    p.count = paper::secondsToSample(rate, viewSpan);
    p.expanded = p.count < width;
    return p;
}

int expandedCursorX(const TPage& page, int width)
{
    if (page.count <= 0)
        return 0;
    // The product is taken in 64 bits so that long recordings times a wide width cannot overflow.
    const std::int64_t x = static_cast<std::int64_t>(page.last - page.first) * width / page.count;
    return paper::clampCoordinate(x);
}

int compressedCursorX(const TPage& page, int sampleCount, int width)
{
    if (page.count <= 0)
        return 0;
    const std::int64_t x =
        static_cast<std::int64_t>(width) * (sampleCount - page.first - 1) / page.count;
    return paper::clampCoordinate(x);
}

void cubicResample(const double* samples, int count, int columns, double* out)
{
    // More samples than columns is the min/max column case, so nothing is resampled here.
    if (count <= 0 || columns <= 0 || count > columns)
        return;
    // samples[k + 1] is sample k of the window (k from -1 to count + 1).
    for (int i = 0; i < columns; ++i) {
        const double t = static_cast<double>(i) * count / columns;
        int k = static_cast<int>(std::floor(t));
        // Guards against t rounding up to count, which would read past the last segment.
        if (k >= count)
            k = count - 1;
        const double u = t - k;
        const double p0 = samples[k];     // sample k - 1
        const double p1 = samples[k + 1]; // sample k
        const double p2 = samples[k + 2]; // sample k + 1
        const double p3 = samples[k + 3]; // sample k + 2
        // Lagrange cubic through positions -1, 0, 1, 2 evaluated at u.
        out[i] = p0 * (-u * (u - 1) * (u - 2) / 6) + p1 * ((u + 1) * (u - 1) * (u - 2) / 2) +
                 p2 * (-(u + 1) * u * (u - 2) / 2) + p3 * ((u + 1) * u * (u - 1) / 6);
    }
}

} // namespace sweep
