/*
 * Draws, for each moment in the time window, a vertical bar between two values with a small circle
 * at each end, on the grid and axes that the trend chart base prepares. setTrends fills the
 * parallel vectors times, firstValues and secondValues from two trends, and CustomDraw walks them
 * together. Stored data is the count, then the three arrays, then the window through saveWindow,
 * read back by loadFields in the same order.
 */
#include "reports/objects/TfrMinMaxTrendView.h"

#include "engine/TTrend.h"
#include "platform/qt/Colors.h"
#include "reports/objects/ChartAxes.h"
#include "reports/objects/GraphicPaint.h"
#include "reports/objects/ObjectFields.h"

#include <limits>

void TfrMinMaxTrendView::setTrends(double base, TTrend* first, TTrend* second)
{
    times.clear();
    firstValues.clear();
    secondValues.clear();
    // Without a first trend every vector stays empty and nothing is drawn.
    if (!first) return;
    const int n = first->getCount();
    const int m = second ? second->getCount() : 0;
    for (int i = 0; i < n; ++i) {
        times.push_back(base + first->getTime(i) / 86400);
        firstValues.push_back(first->getValue(i));
        // The second trend's value is 0 for items it does not have.
        secondValues.push_back(i < m ? second->getValue(i) : 0.0);
    }
}

void TfrMinMaxTrendView::CustomDraw(QPainter& painter)
{
    const std::optional<TChartArea> area = beginChart(painter);
    if (!area) return;
    const chart::TLayout& l = area->layout;
    const double kx = area->kx;
    const double ky = area->ky;

    drawGridAndAxes(painter, *area);
    // Any style other than 0 shows the grid and axes only.
    if (style != 0) return;

    const QColor ink = toQColor(color);
    painter.setPen(paint::pen(ink, dot));
    painter.setBrush(Qt::NoBrush);
    const int r = paint::clampInt(ScaleX * 0.5 * 18 * 0.2 + 0.5);
    // Taking the smallest length keeps mismatched arrays from being read past their end.
    const int n = std::min({pointCount(), static_cast<int>(firstValues.size()), static_cast<int>(secondValues.size())});
    int i = 0;
    while (i < n && times[i] < timeMin) ++i;
    // Items before timeMin are skipped first, and drawing stops at the first time at or past
    // timeMax, so the times are expected in ascending order.
    for (; i < n && times[i] < timeMax; ++i) {
        const int x = chart::column(times[i], timeMin, kx, l.left);
        const int y1 = chart::row(firstValues[i], valueMin, ky, l.bottom);
        const int y2 = chart::row(secondValues[i], valueMin, ky, l.bottom);
        paint::line(painter, x, y1, x, y2);
        painter.drawEllipse(QRect(x - r, y1 - r, 2 * r, 2 * r));
        painter.drawEllipse(QRect(x - r, y2 - r, 2 * r, 2 * r));
    }
}

void TfrMinMaxTrendView::saveFields(TfrStream& out) const
{
    out.writeI32(pointCount());
    fields::writeDoubles(out, times);
    fields::writeDoubles(out, firstValues);
    fields::writeDoubles(out, secondValues);
    saveWindow(out);
}

void TfrMinMaxTrendView::loadFields(TfrStream& in)
{
    const int n = fields::readCount(in, std::numeric_limits<int>::max(), 24);
    times = fields::readDoubles(in, n);
    firstValues = fields::readDoubles(in, n);
    secondValues = fields::readDoubles(in, n);
    loadWindow(in);
}

void TfrMinMaxTrendView::assignFields(const TfrCustomGraphicView& source)
{
    const auto& s = static_cast<const TfrMinMaxTrendView&>(source);
    assignWindow(s);
    firstValues = s.firstValues;
    secondValues = s.secondValues;
}
