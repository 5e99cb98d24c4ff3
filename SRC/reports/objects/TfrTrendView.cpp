/*
 * Prints one trend as a chart. setTrend turns the trend's points, timed in seconds, into day
 * fractions after a base time. CustomDraw asks the base class for a chart area, picks a value
 * step, draws the grid and axes, then draws the series clipped to the plot. The points are
 * streamed as a count, the times and the values, followed by the window.
 */
#include "reports/objects/TfrTrendView.h"

#include "engine/TTrend.h"
#include "platform/qt/Colors.h"
#include "reports/objects/ChartAxes.h"
#include "reports/objects/GraphicPaint.h"
#include "reports/objects/ObjectFields.h"

#include <limits>

void TfrTrendView::setTrend(double base, TTrend* trend)
{
    times.clear();
    values.clear();
    if (!trend) return;
    const int n = trend->getCount();
    times.reserve(static_cast<std::size_t>(n));
    values.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // For example, 3600 s after the base adds 1/24, about 0.0417 day.
        times.push_back(base + trend->getTime(i) / 86400);
        values.push_back(trend->getValue(i));
    }
}

void TfrTrendView::CustomDraw(QPainter& painter)
{
    const std::optional<TChartArea> area = beginChart(painter);
    if (!area) return;
    const chart::TLayout& l = area->layout;
    const double kx = area->kx;
    const double ky = area->ky;

    // The step is recomputed on each draw from the plot's height and the value scale.
    valueStep = chart::autoValueStep(l.th, ky);
    drawGridAndAxes(painter, *area);

    painter.save();
    // The +1 keeps the right and bottom pixel rows inside the clip; points outside the window are
    // cut at the plot's edges.
    painter.setClipRect(QRect(l.left, l.top, l.right + 1 - l.left, l.bottom + 1 - l.top), Qt::IntersectClip);
    chart::series(painter, times, values, timeMin, timeMax, valueMin, kx, ky, l.left, l.bottom, style,
                  toQColor(color), 2, dot);
    painter.restore();
}

void TfrTrendView::saveFields(TfrStream& out) const
{
    out.writeI32(pointCount());
    fields::writeDoubles(out, times);
    fields::writeDoubles(out, values);
    saveWindow(out);
}

void TfrTrendView::loadFields(TfrStream& in)
{
    // Both arrays are read with this one count.
    const int n = fields::readCount(in, std::numeric_limits<int>::max(), 16);
    times = fields::readDoubles(in, n);
    values = fields::readDoubles(in, n);
    loadWindow(in);
}

void TfrTrendView::assignFields(const TfrCustomGraphicView& source)
{
    const auto& s = static_cast<const TfrTrendView&>(source);
    assignWindow(s);
    values = s.values;
}
