/*
 * Implements the paint helpers that are not inline: it measures and places text with the painter's
 * own font and device metrics, turns TDateTime values into clock and date labels, and draws the
 * ECG paper and the calibration pulse. The pulse is built in two calls. calibrationPulse fixes its
 * geometry once, and drawCalibrationPulse walks that geometry one sample step at a time.
 * drawCalibrationPulse also advances the caller's position, so the trace can go on from the
 * pulse's end.
 */
#include "reports/objects/GraphicPaint.h"

#include "platform/base/FloatFormat.h"
#include "platform/qt/QtDates.h"
#include "platform/qt/TMessageService.h"

#include <QDate>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace paint {

int dotPixels(double pixelsPerMm)
{
    // 300 dots per inch expressed per millimetre. At 23.6 pixels per mm, dots is about 2.0, so the
    // result is 2. At 11.8 pixels per mm, dots is 1.0, which is below 1.5, so the result is 1. A
    // NaN scale fails the test and also gives 1.
    constexpr double dotsPerMm = 300 / 25.4;
    const double dots = pixelsPerMm / dotsPerMm;
    // Absurd scales still give a pen Qt can draw.
    if (!(dots >= 1.5)) return 1;
    return std::min(1024, static_cast<int>(std::lround(dots)));
}

int textWidth(const QPainter& p, const QString& text)
{
    return QFontMetrics(p.font(), p.device()).horizontalAdvance(text);
}

int textHeight(const QPainter& p) { return QFontMetrics(p.font(), p.device()).height(); }

void text(QPainter& p, int x, int y, const QString& text)
{
    const QFontMetrics metrics(p.font(), p.device());
    // QPainter places text by its baseline, so the ascent is added to make y the top edge. The sum
    // is taken in 64 bits before it is pinned.
    p.drawText(pinCoord(x), pinCoord(static_cast<std::int64_t>(y) + metrics.ascent()), text);
}

void textOpaque(QPainter& p, int x, int y, const QString& text, const QColor& background)
{
    const QFontMetrics metrics(p.font(), p.device());
    p.fillRect(x, y, metrics.horizontalAdvance(text), metrics.height(), background);
    paint::text(p, x, y, text);
}

double clockSeconds(double signalStart, double seconds)
{
    // The fraction of the day times 86400 is the number of seconds since midnight. With
    // signalStart 45000.5, the result is 43200 plus seconds, so labels start at 12:00:00.
    return (signalStart - std::floor(signalStart)) * 86400 + seconds;
}

long long firstLabelSecond(double t0, int step)
{
    if (step < 1) step = 1;
    const long long whole = static_cast<long long>(std::floor(t0));
    // With t0 7.3 and step 5, whole is 7 and (7 + 4) / 5 * 5 gives 10. With t0 -7.3, whole is -8
    // and (-8 + 4) / 5 truncates to 0.
    return (whole + step - 1) / step * step;
}

QString clockText(long long second)
{
    // For 90061 seconds, 25 hours wrap to 1, giving 01:01:01.
    const long long h = (second / 3600) % 24;
    const long long m = (second / 60) % 60;
    const long long s = second % 60;
    return QString::asprintf("%2.2lli:%2.2lli:%2.2lli", h, m, s);
}

QString shortDate(double dateTime)
{
    // The bound keeps addDays within QDate's range. Day 0 of a TDateTime is 1899-12-30, and floor
    // picks the right day for negative fractions too.
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3e6) return QString();
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(dateTime)));
    return formatShortDate(date);
}

QString formatTime(const std::string& format, double dateTime)
{
    return QString::fromStdString(floatformat::formatDateTime(format, dateTime));
}

}  // namespace paint

namespace paint {

void ecgPaper(QPainter& p, int x, int y, int dx, int dy, double big, int dotSize, int lineWidth,
              const QColor& lineColor)
{
    // Below 10 pixels per big square nothing is drawn. Each position is rounded from i * step
    // rather than accumulated, so rounding errors do not build up along the strip.
    if (!(big >= 10) || dx <= 0 || dy <= 0) return;
    if (big >= 20) {
        const double step = 0.2 * big;
        p.setPen(Qt::NoPen);
        for (int i = 0;; ++i) {
            const double u = i * step;
            if (u >= dx) break;
            const int px = x + static_cast<int>(u + 0.5);
            for (int j = 0;; ++j) {
                const double v = j * step;
                if (v >= dy) break;
                p.fillRect(px, y + static_cast<int>(v + 0.5), dotSize, dotSize, Qt::black);
            }
        }
    }
    p.setPen(pen(lineColor, lineWidth, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    for (int i = 0;; ++i) {
        const double u = i * big;
        if (u >= dx) break;
        const int px = x + static_cast<int>(u + 0.5);
        p.drawLine(px, y, px, y + dy);
    }
    for (int j = 0;; ++j) {
        const double v = j * big;
        if (v >= dy) break;
        const int py = y + static_cast<int>(v + 0.5);
        p.drawLine(x, py, x + dx, py);
    }
}

void drawingFailed()
{
    // Untranslated on purpose: the sentence is the product's fixed text for a
    // fault in its own drawing, not a message to the operator's workflow.
    messages::inform(QStringLiteral("An exception was thrown while drawing the report object."));
}

TCalibrationPulse calibrationPulse(int g, double width, int resolution, double pps, double room)
{
    TCalibrationPulse pulse;
    // The shift is clamped to 0..62 so that it stays defined for any resolution. For example, g 4,
    // width 64 and resolution 2 give 256 >> 2, which is 64 pixels.
    pulse.half = clampInt64(static_cast<std::int64_t>(clampInt(g * width)) >> std::clamp(resolution, 0, 62));
    // With width 40 and pps 2, there are 20 steps, the rise comes at step 5 and the fall at step
    // 15, unless room cuts the pulse shorter.
    pulse.steps = std::min(width / pps, room);
    pulse.rise = clampInt(width * 0.25 / pps);
    pulse.fall = clampInt(width * 3 * 0.25 / pps);
    return pulse;
}

void drawCalibrationPulse(QPainter& p, const TCalibrationPulse& pulse, int x, int baseline, double& position,
                          double pps, int dot)
{
    int level = baseline + pulse.half;
    int last = x + clampInt(position);
    for (int k = 0; k < pulse.steps; ++k) {
        position += pps;
        const int px = x + clampInt(position);
        // A step wider than a pixel (a fine sheet, a slow paper speed) is
        // bridged from the step before: set pixel by pixel, a level would
        // print as a row of separate dots.
        const int from = px > last ? last + 1 : px;
        // The level is a box dot pixels tall, centred on level, running from the pixel after the
        // last one drawn up to px.
        fillBox(p, from - dot / 2, level - dot / 2, px - dot / 2 + dot, level - dot / 2 + dot, Qt::black);
        last = px;
        if (k == pulse.rise) {
            line(p, px, level, px, baseline - pulse.half);
            level = baseline - pulse.half;
        }
        if (k == pulse.fall) {
            line(p, px, level, px, baseline + pulse.half);
            level = baseline + pulse.half;
        }
    }
}

}  // namespace paint
