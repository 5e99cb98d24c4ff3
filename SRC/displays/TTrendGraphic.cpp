/*
 * Draws one value per item from the host's ITrendValues source onto the chart's off-screen
 * picture, either as a polyline or as bars against the zero row, then marks the selected item.
 * Each draw clears the picture, derives valueStep from the label height and the current pixels per
 * value before the shared grids are drawn, paints the data clipped to the plot, and finishes with
 * the selection mark. walkItems groups the items per pixel column, so a dense series costs one
 * vertical stroke per column. Segments whose ends map far off the plot are cut by clipSegment
 * before they reach the painter.
 */
#include "displays/TTrendGraphic.h"

#include "platform/qt/Colors.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace trendscale;

namespace {

// Ends of a segment between two items in pixels: rounded as the chart rounds
// them while they lie within reach, cut to the plot first when a heavy
// stretch put them far away.
bool segmentPixels(const TTrendMapping& map, double t0, double v0, double t1, double v1,
                   QLine* out)
{
    // Exact positions come first, because only these can show distances too large for the int
    // mapping.
    const double x0 = map.itemColumnExact(t0), y0 = map.valueRowExact(v0);
    const double x1 = map.itemColumnExact(t1), y1 = map.valueRowExact(v1);
    const auto near = [](double v) { return std::fabs(v) < kPixelLimit; };
    // Within reach, the ends take the same rounding that itemColumn and valueRow give the bars
    // (item columns half-even, rows truncated).
    if (near(x0) && near(y0) && near(x1) && near(y1)) {
        *out = QLine(map.itemColumn(t0), map.valueRow(v0), map.itemColumn(t1), map.valueRow(v1));
        return true;
    }
    // Far off, the exact segment is cut to the plot grown by a few pixels, so the visible part
    // keeps its true slope; a segment that misses the plot draws nothing.
    TSegment s{x0, y0, x1, y1};
    if (!clipSegment(s, map.plot))
        return false;
    *out = QLine(static_cast<int>(s.x0), static_cast<int>(s.y0), static_cast<int>(s.x1),
                 static_cast<int>(s.y1));
    return true;
}

} // namespace

TTrendGraphic::TTrendGraphic(QWidget* owner) : TTrendChart(owner) {}

void TTrendGraphic::setValues(ITrendValues* source)
{
    values = source;
    updateGraphic();
}

void TTrendGraphic::setStyle(TGraphStyle value)
{
    style = value;
    updateGraphic();
}

void TTrendGraphic::normalize()
{
    // The window is reset first, so an empty or unbound source leaves it at -valueStep to
    // valueStep.
    valueMin = -valueStep;
    valueMax = valueStep;
    const int n = itemCount();
    if (n <= 0)
        return;
    // Example: values 3 to 7 with valueStep 1 give the window 2 to 8; valueStep is whatever
    // setScaleInterval or the last draw left there.
    double lo = values->value(0);
    double hi = lo;
    for (int i = 1; i < n; ++i) {
        lo = std::min(lo, values->value(i));
        hi = std::max(hi, values->value(i));
    }
    valueMin = lo - valueStep;
    valueMax = hi + valueStep;
}

int TTrendGraphic::itemCount() const
{
    // An unbound source counts as no items.
    return values ? values->count() : 0;
}

TTrendChart::TDateTime TTrendGraphic::itemTime(int i) const
{
    return values->time(i);
}

void TTrendGraphic::takeSelection(int i)
{
    selectedTime = values->time(i);
    selectedValue = values->value(i);
}

void TTrendGraphic::draw()
{
    QPainter painter(&bitmap);
    // Order matters: the picture is cleared, grids go under the data and the selection mark goes
    // on top.
    clearGraphic(painter);
    drawScales(painter);
    if (style == gsBar)
        drawBarStyle(painter);
    else
        drawLineStyle(painter);
    drawSelection(painter);
}

void TTrendGraphic::drawScales(QPainter& painter)
{
    const TTrendMapping map = mapping();
    if (!map.drawable())
        return;
    drawStrips();
    const double pxPerValue = std::fabs(map.pxPerValue());
    const double labelHeight = getLabelHeight();
    // The value step is rewritten on each draw: a 12-pixel label at 40 pixels per unit gives the
    // raw span 0.3, which becomes 0.5, and gridStep(12, 40, 0.5) gives (floor(12/20)+1)*0.5 = 0.5.
    valueStep = valueBaseStep(labelHeight, pxPerValue);
    drawGrids(painter, gridStep(labelHeight, pxPerValue, valueStep));
}

void TTrendGraphic::drawLineStyle(QPainter& painter)
{
    const TTrendMapping map = mapping();
    if (!values || !map.drawable())
        return;
    painter.save();
    // Clipping to the plot keeps strokes out of the axis strips.
    painter.setClipRect(QRect(plotArea.left, plotArea.top, plotArea.right - plotArea.left,
                              plotArea.bottom - plotArea.top));
    const QColor colour = toQColor(Color);
    painter.setPen(QPen(colour, 1));
    // One pixel column spans 1/pxPerDay days; items closer than that to a run's first item
    // collapse into one vertical stroke from their least to their greatest value.
    const auto steps = walkItems(
        values->count(), [this](int i) { return values->time(i); },
        [this](int i) { return values->value(i); }, timeFrom, timeTo, 1.0 / map.pxPerDay());
    for (const TTrendStep& s : steps) {
        const double t0 = values->time(s.first);
        QLine line;
        if (s.run) {
            if (!segmentPixels(map, t0, s.lo, t0, s.hi, &line))
                continue;
        } else if (!segmentPixels(map, t0, values->value(s.first), values->time(s.last),
                                  values->value(s.last), &line)) {
            continue;
        }
        // Ends that round to the same pixel are drawn as a single point.
        if (line.p1() == line.p2())
            painter.drawPoint(line.p1());
        else
            painter.drawLine(line);
    }
    painter.restore();
}

void TTrendGraphic::drawBarStyle(QPainter& painter)
{
    const TTrendMapping map = mapping();
    if (!values || !map.drawable())
        return;
    painter.save();
    painter.setClipRect(QRect(plotArea.left, plotArea.top, plotArea.right - plotArea.left,
                              plotArea.bottom - plotArea.top));
    const QColor colour = toQColor(Color);
    painter.setPen(QPen(colour, 1));
    // Bars grow from the row of value 0, upward for positive values and downward for negative
    // ones.
    const int zero = map.valueRow(0.0);
    const auto steps = walkItems(
        values->count(), [this](int i) { return values->time(i); },
        [this](int i) { return values->value(i); }, timeFrom, timeTo, 1.0 / map.pxPerDay());
    for (const TTrendStep& s : steps) {
        const int x0 = map.itemColumn(values->time(s.first));
        if (s.run) {
            // A run paints its column from the zero row to its lowest value below zero and to its
            // highest above, so a run with mixed signs spans both sides.
            painter.drawLine(x0, zero, x0, map.valueRow(std::min(s.lo, 0.0)));
            painter.drawLine(x0, zero, x0, map.valueRow(std::max(s.hi, 0.0)));
            continue;
        }
        // A step fills from item first's column up to, but not including, item last's, at first's
        // value: x0 10, x1 14, zero row 100 and y 60 fill columns 10 to 13 and rows 60 to 99.
        const int x1 = map.itemColumn(values->time(s.last));
        const int y = map.valueRow(values->value(s.first));
        painter.fillRect(QRect(QPoint(std::min(x0, x1), std::min(zero, y)),
                               QPoint(std::max(x0, x1) - 1, std::max(zero, y) - 1)),
                         colour);
    }
    painter.restore();
}

void TTrendGraphic::drawSelection(QPainter& painter)
{
    // The negated test also skips a NaN window; a selection outside the window draws no mark.
    if (!(timeTo - timeFrom > 0) || selectedTime < timeFrom || selectedTime > timeTo)
        return;
    // The mark uses the grid's truncating column, which can lie one pixel left of the item's
    // half-even column.
    const int x = mapping().gridColumn(selectedTime);
    drawSelectionMark(painter, x,
                      formatDayTime(selectedTime) + QStringLiteral(" -> ") +
                          formatPattern(numberFormat, selectedValue));
}
