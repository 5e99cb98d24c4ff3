#pragma once
// The arithmetic of ECG paper shared by the live monitor and the ECG strip:
// paper units, the size of the squares, the grid lines, the channel bands and
// the conversion of sample counts to pixel rows. Plain functions, so every
// rule is tested as a table without a widget; the controls call them once per
// drawing.
//
// Paper: 25 mm/s and 10 mm/mV at the default units. The window is `viewTime`
// seconds of 25 mm/s paper wide whatever its pixel width; a host that wants
// the paper exact on a given screen or printer picks the view time from the
// device's pixels per millimetre (viewTimeForResolution).
#include <cstdint>
#include <vector>

namespace paper {

constexpr double minViewTime = 1.0;
constexpr double maxViewTime = 60.0;
constexpr double defaultViewTime = 10.0;
// Smallest graphic the paper controls draw into, in pixels.
constexpr int minGraphicSize = 40;
// Drawing coordinates are kept inside this range so that nothing the
// rasteriser receives can overflow, whatever gain or offset a host sets.
constexpr int coordinateLimit = 1 << 20;

// `seconds` clamped to the view time range 1..60.
double clampViewTime(double seconds);
// Seconds of signal across the window: view time x width unit.
double viewSpanOf(double viewTime, double widthUnit);
// Width unit of a paper speed in mm/s (25 / speed) and height unit of a gain
// in mm/mV (10 / gain).
double widthUnitOf(double mmPerSecond);
double heightUnitOf(double mmPerMillivolt);
// The view time that makes a window `width` pixels wide exact paper on a
// device of `pixelsPerMm` (25 mm of paper per second of view time), clamped
// to 1..60; the default view time when the resolution is unknown (<= 0).
double viewTimeForResolution(int width, double pixelsPerMm);

// Sizes of the paper on a graphic `width` pixels wide.
struct TGeometry {
    double pixelsPer25mm = 0; // P
    double bigSquare = 0;     // B: 5 mm (0.2 s at 25 mm/s)
    double smallSquare = 0;   // S: 1 mm
    int pixelsPer10mm = 0;    // h
    double pixelsPerMm = 0;   // 0.1 x h
    double pixelsPerMv = 0;   // h / heightUnit
    double pixelsPerSecond = 0; // of signal: width / viewSpan
};
// All zeros for a zero or negative view span or width unit.
TGeometry geometry(int width, double viewSpan, double widthUnit, double heightUnit);

// What the grid shows at a big square of B pixels: dotted lines at every
// small square from B >= 50, a dot at every small-square corner from B >= 20,
// solid lines at every big square from B >= 10; nothing below.
struct TGridPlan {
    bool smallLines = false;
    bool smallDots = false;
    bool bigLines = false;
};
TGridPlan gridPlan(double bigSquare);
// Pixel positions truncate(k x step + 0.5) for k = 0, 1, ... while
// k x step < extent. Empty for a step below one pixel (no endless loop, no
// solid grey paper) and never more than extent + 1 positions.
std::vector<int> gridPositions(double step, int extent);

// Channel bands: every visible channel gets height div visibleCount pixels.
int bandHeight(int height, int visibleCount);
// Baseline of the k-th visible channel: truncate(0.1 h offset + b div 2) + k b.
int baseline(int visibleIndex, int band, int pixelsPer10mm, double verticalOffset);
// Row of the k-th visible channel's lead name: truncate(0.1 h' offset) + 10 + k b,
// with h' = truncate(0.4 x width / viewSpan) (10 mm without the width unit).
int nameLabelY(int visibleIndex, int band, int width, double viewSpan, double verticalOffset);

// Conversion of counts to rows. A count is worth (gainMax - gainMin) / 2^r mV;
// m is 256 x that span / heightUnit, so a millivolt is h / heightUnit pixels
// whatever the signal's resolution.
struct TSampleScale {
    std::int64_t m = 0; // truncate((gainMax - gainMin) x 256 / heightUnit)
    int h = 0;          // pixels per 10 mm
    int r = 0;          // resolution in bits (0..31)
};
TSampleScale sampleScale(double gainMin, double gainMax, int resolution, int pixelsPer10mm,
                         double heightUnit);
// Pixels above the baseline of an integer count s around the reference c:
// (h x ((m x (s - c)) >> 8)) >> r, with floor shifts, clamped.
inline int countToPixels(const TSampleScale& scale, std::int64_t s, std::int64_t c);
// Row of an integer count: y0 - countToPixels, clamped.
inline int countToY(const TSampleScale& scale, int y0, std::int64_t s, std::int64_t c);
// Row of a real value (a resampled or averaged sample):
// y0 - (truncate(h x (m x (s - c) / 256)) >> r), clamped.
int valueToY(const TSampleScale& scale, int y0, double s, double c);

// A coordinate clamped to +-coordinateLimit.
inline int clampCoordinate(std::int64_t v);
int clampCoordinate(double v);

// Seconds to a sample index as the signals round it: truncate(rate x s + 0.5).
int secondsToSample(int samplingRate, double seconds);

// Called for every sample and column of a drawing, so kept inline.
inline int clampCoordinate(std::int64_t v)
{
    return static_cast<int>(v < -coordinateLimit ? -coordinateLimit
                                                 : (v > coordinateLimit ? coordinateLimit : v));
}

inline int countToPixels(const TSampleScale& scale, std::int64_t s, std::int64_t c)
{
    // >> of a negative value is a floor division in C++20, as the paper rule
    // asks; 64 bits keep a hostile gain from wrapping.
    const std::int64_t v = (scale.m * (s - c)) >> 8;
    return clampCoordinate((scale.h * v) >> scale.r);
}

inline int countToY(const TSampleScale& scale, int y0, std::int64_t s, std::int64_t c)
{
    return clampCoordinate(static_cast<std::int64_t>(y0) - countToPixels(scale, s, c));
}

} // namespace paper
