/*
 * Implements the trend charts' pixel geometry and stepping rules as free functions over plain
 * structs. layoutAreas and paintBoxPlace size the surface and its strips. TTrendMapping turns
 * times and values into columns and rows, clamping huge offsets, and clipSegment cuts far
 * segments. valueBaseStep, gridStep and timeBaseStepSeconds choose the label spacing, and the
 * grid-line builders walk up from firstGridValue until they reach the plot edge or kMaxGridLines.
 * zoomTimeWindow, dragWindows, startsDrag and clickTime turn keys and pointer positions into new
 * windows or a selected time, and formatDayTime and formatPattern render the labels.
 */
#include "displays/TrendScale.h"

#include "displays/ScientificNotation.h"
#include "platform/qt/QtNumbers.h"


#include <algorithm>
#include <cmath>

namespace trendscale {

namespace {

// A design measure at a scale, never below the design's own.
int scaled(int measure, double scale)
{
    // Example: 30 at scale 1.25 gives lround(37.5) = 38; at scale 0.8 the 24 is raised back to 30.
    return std::max(measure, static_cast<int>(std::lround(measure * scale)));
}

}  // namespace

TChartAreas layoutAreas(int width, int height, double scale)
{
    const int valueWidth = scaled(30, scale);
    const int timeHeight = scaled(20, scale);
    TChartAreas a;
    // For a 400 x 300 surface at scale 1, the plot takes columns 30 to 400 and rows 0 to 280, with
    // the value strip to its left and the time strip below it.
    a.plot = {valueWidth, 0, width, height - timeHeight};
    a.valueAxis = {0, 0, valueWidth, height - timeHeight};
    a.timeAxis = {valueWidth, height - timeHeight, width, height};
    return a;
}

TPaintBoxPlace paintBoxPlace(int panelWidth, int panelHeight, int bevelWidth, int borderWidth, double scale)
{
    // The inset is two bevels, the border and two more pixels per side: bevel 1 and border 0 give
    // an inset of 4, so a 200-pixel panel gives a 192-pixel surface.
    const int inset = 2 * bevelWidth + borderWidth + 2;
    const int title = scaled(20, scale);
    TPaintBoxPlace p;
    p.left = inset;
    p.top = title;
    p.width = std::max(panelWidth, 50) - 2 * inset;
    // Below the title, 5 more pixels are left: a 150-pixel panel with a 20-pixel title leaves 125.
    p.height = std::max(panelHeight, 50) - title - 5;
    return p;
}

int clampToPixel(double v)
{
    // Casting NaN to int is undefined, so NaN maps to 0; clamped values fit an int, and the cast
    // truncates toward zero.
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

int roundHalfEvenToPixel(double v)
{
    if (std::isnan(v))
        return 0;
    // nearbyint rounds in the default mode, to nearest with ties to even.
    return static_cast<int>(std::nearbyint(std::clamp(v, -kPixelLimit, kPixelLimit)));
}

bool clipSegment(TSegment& s, const TArea& area)
{
    // Liang-Barsky against the area grown by a margin.
    const double margin = 4.0;
    const double xmin = area.left - margin, xmax = area.right + margin;
    const double ymin = area.top - margin, ymax = area.bottom + margin;
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    double t0 = 0.0, t1 = 1.0;
    // Each p and q pair stands for one edge: p is the segment's movement across that edge, and q
    // is the start's distance inside it, negative when the start lies outside.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {s.x0 - xmin, xmax - s.x0, s.y0 - ymin, ymax - s.y0};
    for (int i = 0; i < 4; ++i) {
        // A p of 0 means the segment runs parallel to this edge, so it lies either wholly outside
        // it or wholly on the inner side.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        // Entering edges raise the start parameter and leaving edges lower the end; once the two
        // cross, nothing remains.
        if (p[i] < 0.0) {
            if (r > t1)
                return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0)
                return false;
            t1 = std::min(t1, r);
        }
    }
    // This check and the final one drop segments whose parameters or ends are not finite.
    if (!std::isfinite(t0) || !std::isfinite(t1))
        return false;
    // The ends are computed from a copy because s.x0 and s.y0 change before the far end is
    // derived. Example: row 50 from x -1e7 to 1e7 against columns 0 to 100 becomes -4 to 104.
    const TSegment in = s;
    s.x0 = in.x0 + t0 * dx;
    s.y0 = in.y0 + t0 * dy;
    s.x1 = in.x0 + t1 * dx;
    s.y1 = in.y0 + t1 * dy;
    return std::isfinite(s.x0) && std::isfinite(s.y0) && std::isfinite(s.x1) && std::isfinite(s.y1);
}

double TTrendMapping::valueRowExact(double v) const
{
    // pxPerValue is negative, so larger values give smaller rows; 0.5 is added before valueRow
    // truncates.
    return plot.bottom + ((v - valueMin) * pxPerValue() + 0.5);
}

int TTrendMapping::valueRow(double v) const
{
    // Example: plot rows 0 to 280 and values -1 to 1 give -140 pixels per unit, so value 0 lands
    // on 280 + trunc(-139.5) = 141 and valueMin lands on 280.
    return plot.bottom + clampToPixel((v - valueMin) * pxPerValue() + 0.5);
}

int TTrendMapping::gridColumn(double t) const
{
    // Grid columns truncate, so an offset of 3.0 becomes trunc(3.5) = 3.
    return plot.left + clampToPixel((t - timeFrom) * pxPerDay() + 0.5);
}

double TTrendMapping::itemColumnExact(double t) const
{
    return plot.left + ((t - timeFrom) * pxPerDay() + 0.5);
}

int TTrendMapping::itemColumn(double t) const
{
    // Item columns round the shifted offset half-even: offset 3.0 gives 3.5 and so 4, and offset
    // 2.0 gives 2.5 and so 2, while the grid puts these on 3 and 2.
    return plot.left + roundHalfEvenToPixel((t - timeFrom) * pxPerDay() + 0.5);
}

double valueBaseStep(double labelHeight, double pxPerValueMagnitude)
{
    // This is the value span of one label's height; a pixel scale of 0 gives infinity and a NaN
    // scale gives NaN, and both yield 0.
    const double raw = labelHeight / pxPerValueMagnitude;
    if (!std::isfinite(raw) || raw <= 0.0)
        return 0.0;
    double mantissa = 0.0;
    int exponent = 0;
    toScientific(raw, &mantissa, &exponent);
    // Example: raw 0.3 splits into 3 and -1 and becomes 5 x 0.1 = 0.5, while raw 2 stays 2.
    const double factor = mantissa <= 2.0 ? 2.0 : (mantissa <= 5.0 ? 5.0 : 10.0);
    return factor * std::pow(10.0, exponent);
}

double gridStep(double labelSize, double pxPerUnit, double base)
{
    // A base of 0 makes the quotient infinite and the product NaN, and a pixel scale of 0 makes
    // the step infinite; both return 0.
    const double step = (std::floor(labelSize / (pxPerUnit * base)) + 1.0) * base;
    return std::isfinite(step) && step > 0.0 ? step : 0.0;
}

double timeBaseStepSeconds(double labelWidth, double pxPerDay)
{
    // This is the number of seconds that one label plus 10 pixels of gap span: a 50-pixel label at
    // 9600 pixels per day (an hour across 400 pixels) needs 540 s, so labels go every 600 s.
    const double need = (labelWidth + 10.0) * 86400.0 / pxPerDay;
    static const double bases[] = {1, 5, 10, 30, 60, 300, 600, 1800};
    for (double b : bases) {
        if (b >= need)
            return b;
    }
    // Any need beyond 1800 s gets an hour.
    return 3600.0;
}

double firstGridValue(double from, double step)
{
    // Example: from -1.3 with step 0.5 gives -1.5 after the floor, which is below from, so the
    // first line is at -1.0.
    double v = std::floor(from / step) * step;
    if (v < from)
        v += step;
    return v;
}

std::vector<TGridLine> valueGridLines(const TTrendMapping& map, double step)
{
    std::vector<TGridLine> lines;
    if (!map.drawable() || !(step > 0.0) || !std::isfinite(step))
        return lines;
    double v = firstGridValue(map.valueMin, step);
    if (!std::isfinite(v))
        return lines;
    // Rows shrink as values rise; the loop ends at the plot's top, when adding the step no longer
    // changes v (a step too small for v's magnitude, or NaN), or at kMaxGridLines.
    while (static_cast<int>(lines.size()) < kMaxGridLines) {
        const int y = map.valueRow(v);
        if (y <= map.plot.top)
            break;
        lines.push_back({v, y});
        const double next = v + step;
        if (!(next > v))
            break;
        v = next;
    }
    return lines;
}

std::vector<TGridLine> timeGridLines(const TTrendMapping& map, double step, int axisRight)
{
    std::vector<TGridLine> lines;
    if (!map.drawable() || !(step > 0.0) || !std::isfinite(step))
        return lines;
    double t = firstGridValue(map.timeFrom, step);
    if (!std::isfinite(t))
        return lines;
    // These are the same guards as for the value lines, bounded by axisRight instead of the plot's
    // top.
    while (static_cast<int>(lines.size()) < kMaxGridLines) {
        const int x = map.gridColumn(t);
        if (x >= axisRight)
            break;
        lines.push_back({t, x});
        const double next = t + step;
        if (!(next > t))
            break;
        t = next;
    }
    return lines;
}

bool zoomTimeWindow(TWindows& w, double selectedTime, bool narrower)
{
    double span = w.timeTo - w.timeFrom;
    // Example: the window 0 to 0.01 with selection 0.004 narrows to a span of 0.0075, giving
    // 0.00025 to 0.00775.
    const double centre = selectedTime > 0.0 ? selectedTime : w.timeFrom + span / 2.0;
    if (narrower) {
        // The negated comparisons also refuse a NaN span.
        if (!(span > 1.0 / 86400.0))
            return false;
        span *= 0.75;
    } else {
        if (!(span < 10.0))
            return false;
        span *= 1.5;
    }
    w.timeFrom = centre - span / 2.0;
    w.timeTo = centre + span / 2.0;
    return true;
}

void dragWindows(TWindows& w, int dx, int dy, int boxWidth, int boxHeight, bool stretch)
{
    if (boxWidth <= 0 || boxHeight <= 0)
        return;
    // dt and dv are the window's share of the pixel drag, and dv is negated because rows grow
    // downward; a span of 0.01 days, a 200-pixel box and dx 20 give dt 0.001.
    const double dt = (w.timeTo - w.timeFrom) * dx / boxWidth;
    const double dv = -(w.valueMax - w.valueMin) * dy / boxHeight;
    if (stretch) {
        // Stretching moves both ends inward by dt and dv, so a drag right or up narrows the
        // windows.
        w.timeFrom += dt;
        w.timeTo -= dt;
        w.valueMin += dv;
        w.valueMax -= dv;
    } else {
        // Panning subtracts, so the data follows the pointer: dragging right shows earlier times,
        // and dragging up shows lower values.
        w.timeFrom -= dt;
        w.timeTo -= dt;
        w.valueMin -= dv;
        w.valueMax -= dv;
    }
}

bool startsDrag(const TArea& plot, int x, int y)
{
    // Edges count as inside, so a press on the plot's right or bottom edge does not start a drag.
    return x < plot.left || x > plot.right || y < plot.top || y > plot.bottom;
}

bool clickTime(const TTrendMapping& map, int x, int y, double* t)
{
    const TArea& p = map.plot;
    // Only points strictly inside count; with plot columns 30 to 400, x 215 selects the window's
    // middle time.
    if (!(p.left < x && x < p.right && p.top < y && y < p.bottom))
        return false;
    if (t)
        *t = map.timeFrom + (x - p.left) * (map.timeTo - map.timeFrom) / (p.right - p.left);
    return true;
}

QString formatDayTime(double days)
{
    if (!std::isfinite(days))
        return QStringLiteral("00:00:00");
    // The clock shows the time of day of the fraction, as a date-time would;
    // milliseconds round to the nearest second's part as the platform did.
    const double fraction = std::fabs(days - std::trunc(days));
    // Example: 0.5 shows 12:00:00, and -0.25 shows 06:00:00; a fraction within half a millisecond
    // of 1 rounds to 86400000 ms, which the modulo turns into 00:00:00.
    long long ms = std::llround(fraction * 86400000.0);
    long long seconds = (ms / 1000) % 86400;
    return QString::asprintf("%02lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60,
                             seconds % 60);
}

QString formatPattern(const QString& pattern, double value)
{
    // Decimals count the 0 or # places right after the first point and stop at any other
    // character, so "#0.00" gives 2 and "0" gives none.
    const int point = pattern.indexOf(QLatin1Char('.'));
    int decimals = 0;
    if (point >= 0) {
        for (int i = point + 1; i < pattern.size(); ++i) {
            const QChar c = pattern.at(i);
            if (c == QLatin1Char('0') || c == QLatin1Char('#'))
                ++decimals;
            else
                break;
        }
    }
    return formatUserFixed(value, decimals);
}

} // namespace trendscale
