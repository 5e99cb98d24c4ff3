#include "reports/objects/ChartAxes.h"

#include "displays/TrendScale.h"
#include "platform/base/FloatFormat.h"
#include "platform/qt/QtNumbers.h"
#include "reports/objects/GraphicPaint.h"

#include <algorithm>
#include <cmath>

namespace chart {

TLayout layout(const QPainter& p, int x0, int y0, int dx, int dy, int dot)
{
    TLayout l;
    l.dot = std::max(1, dot);
    l.th = paint::textHeight(p);
    l.tw5 = paint::textWidth(p, QStringLiteral("000.0"));
    l.h1 = paint::clampInt(1.5 * l.th);
    l.w1 = paint::clampInt(1.5 * l.tw5);
    l.left = x0 + l.w1;
    l.right = x0 + dx;
    l.top = y0;
    l.bottom = y0 + dy - l.h1;
    return l;
}

int row(double value, double valueMin, double ky, int bottom)
{
    return paint::pinCoord(static_cast<std::int64_t>(paint::clampInt((value - valueMin) * ky + 0.5)) + bottom);
}

int column(double t, double timeMin, double kx, int left)
{
    return paint::pinCoord(static_cast<std::int64_t>(paint::clampInt((t - timeMin) * kx + 0.5)) + left);
}

double autoValueStep(int textHeight, double ky) { return trendscale::valueBaseStep(1.5 * textHeight, -ky); }

QString label(const std::string& format, double value)
{
    if (floatformat::isDateTimeFormat(format)) return paint::formatTime(format, value);
    return formatUserPicture(format, value);
}

void valueGrid(QPainter& p, const TLayout& l, double valueMin, double ky, double step, const std::string& format,
               int labelX)
{
    if (!(step > 0) || !std::isfinite(step) || !(ky < 0)) return;
    const double inc = trendscale::gridStep(1.5 * l.th, -ky, step);
    if (!(inc > 0)) return;
    double v = trendscale::firstGridValue(valueMin, inc);
    p.setBrush(Qt::NoBrush);
    // Each line is at least 1.5 text heights above the last; a value window
    // so far from zero that adding the step no longer moves it stops here.
    const int maxLines = l.bottom - l.top + 2;
    for (int n = 0; n < maxLines; ++n) {
        const int y = row(v, valueMin, ky, l.bottom);
        if (y <= l.top) break;
        p.setPen(paint::pen(Qt::black, l.dot, Qt::DotLine));
        paint::line(p, l.left - 10 * l.dot, y, l.right, y);
        p.setPen(Qt::black);
        // A line just under the top would put half its label above the
        // chart, where nothing is drawn: that label sits on the top edge
        // instead. The label below is at least a text height lower, so the
        // two never meet.
        paint::text(p, labelX, std::max(y - l.th / 2, l.top), label(format, v));
        const double next = v + inc;
        if (next == v) break;
        v = next;
    }
}

double timeStepSeconds(int labelWidth, double kx)
{
    // The chart control leaves a label and 10 pixels per step; the printed
    // chart leaves 1.3 labels, so the same table is asked with that width.
    return trendscale::timeBaseStepSeconds(labelWidth * 1.3 - 10, kx);
}

double timeGrid(QPainter& p, const TLayout& l, int y0, int dy, double timeMin, double kx)
{
    const int tw8 = paint::textWidth(p, QStringLiteral("00:00:00"));
    const double step = timeStepSeconds(tw8, kx) / 86400.0;
    const double inc = trendscale::gridStep(tw8 * 1.3, kx, step);
    if (!(inc > 0)) return step;
    double t = trendscale::firstGridValue(timeMin, inc);
    p.setBrush(Qt::NoBrush);
    const int maxLines = l.right - l.left + 2;
    for (int n = 0; n < maxLines; ++n) {
        const int x = column(t, timeMin, kx, l.left);
        if (x >= l.right) break;
        p.setPen(paint::pen(Qt::black, l.dot, Qt::DotLine));
        paint::line(p, x, l.top, x, l.bottom + 10 * l.dot);
        p.setPen(Qt::black);
        paint::text(p, x - tw8 / 2, y0 + dy - l.th, paint::formatTime("hh:nn:ss", t));
        const double next = t + inc;
        if (next == t) break;
        t = next;
    }
    return step;
}

void axes(QPainter& p, const TLayout& l, int axisX)
{
    p.setPen(paint::pen(Qt::black, 2 * l.dot));
    paint::line(p, axisX, l.top, axisX, l.bottom);
    paint::line(p, l.left, l.bottom, l.right, l.bottom);
}

void series(QPainter& p, const std::vector<double>& times, const std::vector<double>& values, double timeMin,
            double timeMax, double valueMin, double kx, double ky, int left, int bottom, int style,
            const QColor& color, int penWidth, int dot)
{
    const int n = static_cast<int>(std::min(times.size(), values.size()));
    if (n < 2 || !(kx > 0)) return;
    const double d = 1 / kx;
    int i = 0;
    while (i < n - 1 && times[i + 1] < timeMin) ++i;
    if (i >= n - 1) return;
    auto X = [&](int k) { return column(times[k], timeMin, kx, left); };
    auto Y = [&](double v) { return row(v, valueMin, ky, bottom); };
    if (style == 0) {
        p.setPen(paint::pen(color, penWidth * dot));
        p.setBrush(Qt::NoBrush);
    } else {
        p.setPen(paint::pen(color, dot));
        p.setBrush(color);
    }
    const int zero = Y(0);
    while (i < n - 1 && times[i] < timeMax) {
        int j = i + 1;
        if (times[j] - times[i] >= d) {
            if (style == 0) {
                const int x1 = X(i), y1 = Y(values[i]), x2 = X(j), y2 = Y(values[j]);
                if (x1 == x2 && y1 == y2)
                    paint::dot(p, x1, y1, dot, color);
                else
                    paint::line(p, x1, y1, x2, y2);
            } else {
                const int x1 = X(i), x2 = X(j), y1 = Y(values[i]);
                paint::fillBox(p, std::min(x1, x2), std::min(zero, y1), std::max(x1, x2), std::max(zero, y1),
                               color);
            }
            i = j;
            continue;
        }
        double lo = values[i];
        double hi = values[i];
        while (j < n && times[j] - times[i] < d) {
            if (values[j] > hi)
                hi = values[j];
            else if (values[j] < lo)
                lo = values[j];
            ++j;
        }
        const int x = X(i);
        if (style == 0) {
            const int a = Y(lo), b = Y(hi);
            if (a == b)
                paint::dot(p, x, a, dot, color);
            else
                paint::line(p, x, a, x, b);
        } else {
            if (lo > 0) lo = 0;
            if (hi < 0) hi = 0;
            paint::line(p, x, zero, x, Y(lo));
            paint::line(p, x, zero, x, Y(hi));
        }
        // The group's last point starts the next step (never behind i + 1,
        // so times that do not compare cannot stall the walk).
        i = std::max(j - 1, i + 1);
    }
}

}  // namespace chart
