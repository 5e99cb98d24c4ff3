#pragma once
// Drawing primitives of the report objects, in the conventions their
// arithmetic is written in: integer device pixels, texts placed by their
// top-left corner, rectangles that exclude their right and bottom edges.
// Every conversion to int saturates, so a stream with absurd values draws
// something wrong-looking but never overflows.
#include <QColor>
#include <QPainter>
#include <QString>

#include <cstdint>
#include <limits>

namespace paint {

// trunc toward zero, saturated to the int range (NaN -> 0).
inline int clampInt(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// 64-bit intermediate saturated to int.
inline int clampInt64(std::int64_t v)
{
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Pixel coordinates far outside any page are pinned, so QPainter never sees
// values that overflow its own fixed-point arithmetic.
inline int pinCoord(std::int64_t v)
{
    constexpr std::int64_t limit = 1 << 24;
    return static_cast<int>(v < -limit ? -limit : (v > limit ? limit : v));
}

// Fill [x1, x2) x [y1, y2).
inline void fillBox(QPainter& p, int x1, int y1, int x2, int y2, const QColor& color)
{
    if (x2 > x1 && y2 > y1) p.fillRect(x1, y1, x2 - x1, y2 - y1, color);
}

// The finest line and the smallest point the objects draw, in device
// pixels: a 300th of an inch, the pixel of the saved PDF's pictures, and
// never less than one pixel of the device. Pen widths and points are
// multiples of it, so a chart weighs the same on the screen, in the PDF and
// on a 1200 dpi sheet, where one device pixel is a hairline.
int dotPixels(double pixelsPerMm);

// A point `size` pixels square centred on (x, y): (x, y) itself for one.
inline void dot(QPainter& p, int x, int y, int size, const QColor& color)
{
    p.fillRect(x - size / 2, y - size / 2, size, size, color);
}

// A dotted pen alternates single dots and gaps of its own width, as paper
// grids are printed, so a dotted grey line reads as a light line.
inline QPen pen(const QColor& color, int width, Qt::PenStyle style = Qt::SolidLine)
{
    QPen result(color, width < 1 ? 1 : width, style == Qt::DotLine ? Qt::SolidLine : style, Qt::FlatCap,
                Qt::MiterJoin);
    if (style == Qt::DotLine) result.setDashPattern({1.0, 1.0});
    return result;
}

inline void line(QPainter& p, int x1, int y1, int x2, int y2)
{
    p.drawLine(pinCoord(x1), pinCoord(y1), pinCoord(x2), pinCoord(y2));
}

int textWidth(const QPainter& p, const QString& text);
int textHeight(const QPainter& p);
// Text with its top-left corner at (x, y).
void text(QPainter& p, int x, int y, const QString& text);
// The same over an opaque background of `background`.
void textOpaque(QPainter& p, int x, int y, const QString& text, const QColor& background);

// The labelled clock of a printed recording: the time of day, in seconds,
// of `seconds` after a recording that started at the TDateTime signalStart,
// or plain seconds from the recording's start when signalStart is 0.
double clockSeconds(double signalStart, double seconds);
// The first labelled second: floor(t0) rounded up to a multiple of step
// (integer arithmetic, so a negative t0 rounds toward zero). t0 must be
// finite and below 1e15 in magnitude.
long long firstLabelSecond(double t0, int step);

// "%2.2i:%2.2i:%2.2i" of a second count (hours wrap at 24).
QString clockText(long long second);
// The date of a TDateTime in the user's short date form.
QString shortDate(double dateTime);
// FormatDateTime.
QString formatTime(const std::string& format, double dateTime);

}  // namespace paint

namespace paint {

// ECG paper of the strip objects: squares of `dotSize` pixels at every
// small-square corner (0.2 big squares apart) when a big square is at least
// 20 pixels, dotted lines every big square when it is at least 10.
void ecgPaper(QPainter& p, int x, int y, int dx, int dy, double bigSquare, int dotSize, int lineWidth,
              const QColor& lineColor);

// The calibration pulse the strips draw after each trace, a sample step at
// a time: low for a quarter of its width, high for the next half, low again,
// with vertical edges. Its levels are lines a dot thick that run unbroken
// from step to step, however many pixels a step spans.
struct TCalibrationPulse {
    int half;      // pixels above and below the baseline
    double steps;  // sample steps drawn, at most the room there is
    int rise;      // the steps at which it goes up and comes down
    int fall;
};
// `width` is the pulse's width in pixels of paper (its height is the same
// in microvolts, through the gain `g` and the sample resolution), `room`
// the pixels it may take at the most.
TCalibrationPulse calibrationPulse(int g, double width, int resolution, double pps, double room);
// Draws it from `position` on, at `x` pixels plus the position, its levels
// `dot` pixels thick (dotPixels) and its edges in the painter's pen;
// `position` is left past its end.
void drawCalibrationPulse(QPainter& p, const TCalibrationPulse& pulse, int x, int baseline, double& position,
                          double pps, int dot);

// A drawing step failed: the operator is told with a fixed sentence and the
// rest of the object is still drawn.
void drawingFailed();

}  // namespace paint
