/*
 * Implements the paper arithmetic declared in the header as stateless functions that feed each
 * other. View time and paper units give a view span. geometry turns a pixel width and that span
 * into square sizes. gridPlan and gridPositions decide the grid from those sizes, and the band,
 * baseline and sample-scale functions place each channel's trace. Nothing is shared between calls,
 * so the caller passes geometry's bigSquare and pixelsPer10mm on to gridPlan, baseline and
 * sampleScale.
 */
#include "displays/PaperScale.h"

#include "signal/SampleMath.h"

#include <algorithm>
#include <cmath>

namespace paper {

using samplemath::truncateToInt;

double clampViewTime(double seconds)
{
    // NaN is tested first because every comparison with NaN is false, so it would otherwise fall
    // through and be returned unchanged.
    if (std::isnan(seconds) || seconds < minViewTime)
        return minViewTime;
    if (seconds > maxViewTime)
        return maxViewTime;
    return seconds;
}

double viewSpanOf(double viewTime, double widthUnit)
{
    return viewTime * widthUnit;
}

double widthUnitOf(double mmPerSecond)
{
    // A zero or negative speed falls back to unit 1, the default 25 mm/s; 50 mm/s gives 0.5, which
    // halves the seconds across the window.
    return mmPerSecond > 0 ? 25.0 / mmPerSecond : 1.0;
}

double heightUnitOf(double mmPerMillivolt)
{
    return mmPerMillivolt > 0 ? 10.0 / mmPerMillivolt : 1.0;
}

double viewTimeForResolution(int width, double pixelsPerMm)
{
    if (!(pixelsPerMm > 0) || width <= 0)
        return defaultViewTime;
    // Example: 1000 pixels at 4 pixels per mm give 1000 / 100 = 10 s of view time.
    return clampViewTime(width / (25.0 * pixelsPerMm));
}

TGeometry geometry(int width, double viewSpan, double widthUnit, double heightUnit)
{
    TGeometry g;
    // The negated comparisons also send NaN inputs to the all-zero geometry.
    if (!(viewSpan > 0) || !(widthUnit > 0) || width <= 0)
        return g;
    // Example: width 1000, span 10, unit 1 give P 100, B 20, S 4, h 40, 4.0 pixels per mm and 100
    // pixels per second.
    g.pixelsPer25mm = width / viewSpan * widthUnit;
    g.bigSquare = 0.2 * g.pixelsPer25mm;
    g.smallSquare = 0.2 * g.bigSquare;
    // h is truncated to whole pixels, and pixelsPerMm and pixelsPerMv derive from that truncated
    // value rather than from B.
    g.pixelsPer10mm = truncateToInt(2.0 * g.bigSquare);
    g.pixelsPerMm = 0.1 * g.pixelsPer10mm;
    g.pixelsPerMv = heightUnit > 0 ? g.pixelsPer10mm / heightUnit : 0.0;
    g.pixelsPerSecond = width / viewSpan;
    return g;
}

TGridPlan gridPlan(double bigSquare)
{
    TGridPlan plan;
    plan.smallLines = bigSquare >= 50;
    // Dots are chosen only when small lines are off, so the two small-square styles never draw
    // together.
    plan.smallDots = !plan.smallLines && bigSquare >= 20;
    plan.bigLines = bigSquare >= 10;
    return plan;
}

std::vector<int> gridPositions(double step, int extent)
{
    std::vector<int> out;
    // The negated test also rejects a NaN step; k <= extent caps the output at extent + 1
    // positions.
    if (!(step >= 1.0) || extent <= 0)
        return out;
    // Each position is computed from k, not accumulated, so rounding does
    // not drift across a wide window.
    for (int k = 0; k * step < extent && k <= extent; ++k)
        out.push_back(truncateToInt(k * step + 0.5));
    return out;
}

int bandHeight(int height, int visibleCount)
{
    return visibleCount > 0 && height > 0 ? height / visibleCount : 0;
}

int baseline(int visibleIndex, int band, int pixelsPer10mm, double verticalOffset)
{
    // band / 2 is integer division. Example: h 40, offset 0, band 101, index 2 give 50 + 202 =
    // 252.
    const std::int64_t y = truncateToInt(0.1 * pixelsPer10mm * verticalOffset + band / 2) +
                           static_cast<std::int64_t>(visibleIndex) * band;
    return clampCoordinate(y);
}

int nameLabelY(int visibleIndex, int band, int width, double viewSpan, double verticalOffset)
{
    // With width unit 1, 0.4 x width / viewSpan equals twice the big square, the 10 mm height.
    const int h = viewSpan > 0 ? truncateToInt(2.0 * 0.2 * width / viewSpan) : 0;
    const std::int64_t y = static_cast<std::int64_t>(truncateToInt(0.1 * h * verticalOffset)) + 10 +
                           static_cast<std::int64_t>(visibleIndex) * band;
    return clampCoordinate(y);
}

TSampleScale sampleScale(double gainMin, double gainMax, int resolution, int pixelsPer10mm,
                         double heightUnit)
{
    TSampleScale s;
    // The factors stay far below 2^31, so the products below fit in 64 bits
    // even for the widest counts.
    const double m = heightUnit > 0 ? (gainMax - gainMin) * 256.0 / heightUnit : 0.0;
    s.m = std::clamp<std::int64_t>(truncateToInt(m), -(1LL << 24), 1LL << 24);
    s.h = std::clamp(pixelsPer10mm, 0, 1 << 16);
    // Capping r at 31 keeps the right shift of a 64-bit value defined.
    s.r = std::clamp(resolution, 0, 31);
    return s;
}

int clampCoordinate(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, -double(coordinateLimit), double(coordinateLimit)));
}

int valueToY(const TSampleScale& scale, int y0, double s, double c)
{
    // Example: h 40, m 256, s - c = 3 and r 0 give 120 pixels above y0.
    const double scaled = scale.h * (scale.m * (s - c) / 256.0);
    const std::int64_t v =
        std::isnan(scaled)
            ? 0
            : static_cast<std::int64_t>(std::clamp(std::trunc(scaled), -0x1p52, 0x1p52));
    return clampCoordinate(static_cast<std::int64_t>(y0) - (v >> scale.r));
}

int secondsToSample(int samplingRate, double seconds)
{
    // Example: 500 Hz and 0.003 s give truncate(1.5 + 0.5) = 2, so halves round up.
    return truncateToInt(samplingRate * seconds + 0.5);
}

} // namespace paper
