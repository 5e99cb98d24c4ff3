/*
 * Draws one vertical bar per item of a time-stamped source of value pairs, from the item's first
 * value to its second, with a small circle at each end, on the trend chart's frame, strips and
 * grids. setValues and setStyle store their argument and redraw at once through updateGraphic. The
 * items are read only through the IMinMaxTrendValues interface, and itemCount reports zero while
 * no source is set. normalize fits the value range to the data. takeSelection copies one item's
 * time and both values, and these copies label the selection mark. Only the point style draws
 * anything; the line style leaves the bitmap untouched.
 */
#include "displays/TMinMaxTrendGraphic.h"

#include "platform/qt/Colors.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace trendscale;

TMinMaxTrendGraphic::TMinMaxTrendGraphic(QWidget* owner) : TTrendChart(owner) {}

void TMinMaxTrendGraphic::setValues(IMinMaxTrendValues* source)
{
    values = source;
    updateGraphic();
}

void TMinMaxTrendGraphic::setStyle(TGraphStyle value)
{
    style = value;
    updateGraphic();
}

void TMinMaxTrendGraphic::normalize()
{
    // With no items the range stays at minus one step to plus one step around zero.
    valueMin = -valueStep;
    valueMax = valueStep;
    const int n = itemCount();
    if (n <= 0)
        return;
    // The lower bound is taken only from first values and the upper only from second values: first
    // values 70 and 80, second values 120 and 140, step 10 give a range of 60 to 150.
    double lo = values->firstValue(0);
    double hi = values->secondValue(0);
    for (int i = 1; i < n; ++i) {
        lo = std::min(lo, values->firstValue(i));
        hi = std::max(hi, values->secondValue(i));
    }
    valueMin = lo - valueStep;
    valueMax = hi + valueStep;
}

int TMinMaxTrendGraphic::itemCount() const
{
    return values ? values->count() : 0;
}

TTrendChart::TDateTime TMinMaxTrendGraphic::itemTime(int i) const
{
    return values->time(i);
}

void TMinMaxTrendGraphic::takeSelection(int i)
{
    selectedTime = values->time(i);
    selectedFirstValue = values->firstValue(i);
    selectedSecondValue = values->secondValue(i);
}

void TMinMaxTrendGraphic::draw()
{
    QPainter painter(&bitmap);
    if (style == gsPoint)
        drawPointStyle(painter);
    else
        drawLineStyle(painter);
}

void TMinMaxTrendGraphic::drawPointStyle(QPainter& painter)
{
    clearGraphic(painter);
    const TTrendMapping map = mapping();
    if (!values || !map.drawable())
        return;
    drawStrips();
    // A step of zero or below cannot space a grid: the axes go without one.
    const double step =
        valueStep > 0 ? gridStep(getLabelHeight(), std::fabs(map.pxPerValue()), valueStep) : 0.0;
    drawGrids(painter, step);

    const int n = values->count();
    int i = 0;
    // Items are taken to be in time order: leading items before timeFrom are skipped, and drawing
    // stops at the first item at or past timeTo.
    while (i < n && values->time(i) < timeFrom)
        ++i;
    if (i >= n)
        return;
    painter.setPen(QPen(toQColor(Color), 2));
    painter.setBrush(Qt::NoBrush);
    for (; i < n && values->time(i) < timeTo; ++i) {
        const int x = map.itemColumn(values->time(i));
        const int y1 = map.valueRow(values->firstValue(i));
        const int y2 = map.valueRow(values->secondValue(i));
        painter.drawLine(x, y1, x, y2);
        painter.drawEllipse(QRect(x - 2, y1 - 2, 4, 4));
        painter.drawEllipse(QRect(x - 2, y2 - 2, 4, 4));
    }

    // The range test is inclusive at both ends, so a selection exactly at timeTo is marked even
    // though an item at that time is not drawn.
    if (selectedTime < timeFrom || selectedTime > timeTo)
        return;
    // The label reads as the selected time, an arrow, then the first and second values separated
    // by a slash, each formatted with numberFormat.
    drawSelectionMark(painter, map.itemColumn(selectedTime),
                      formatDayTime(selectedTime) + QStringLiteral(" -> ") +
                          formatPattern(numberFormat, selectedFirstValue) + QStringLiteral(" / ") +
                          formatPattern(numberFormat, selectedSecondValue));
}
