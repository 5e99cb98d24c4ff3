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
        times.push_back(base + trend->getTime(i) / 86400);
        values.push_back(trend->getValue(i));
    }
}

void TfrTrendView::CustomDraw(QPainter& painter)
{
    useFont(painter, false, Qt::black);
    const chart::TLayout l = chart::layout(painter, x0, y0, dx, dy);
    paint::fillBox(painter, x0, y0, x0 + dx, y0 + dy, Qt::white);
    if (!(timeMax - timeMin > 0) || !(valueMax - valueMin > 0) || !l.usable()) return;
    const double kx = (l.right - l.left) / (timeMax - timeMin);
    const double ky = (l.top - l.bottom) / (valueMax - valueMin);

    valueStep = chart::autoValueStep(l.th, ky);
    chart::valueGrid(painter, l, valueMin, ky, valueStep, numberFormat, x0 + l.tw5 / 4);
    timeStep = chart::timeGrid(painter, l, y0, dy, timeMin, kx);
    chart::axes(painter, l, x0 + l.w1);

    painter.save();
    painter.setClipRect(QRect(l.left, l.top, l.right + 1 - l.left, l.bottom + 1 - l.top), Qt::IntersectClip);
    chart::series(painter, times, values, timeMin, timeMax, valueMin, kx, ky, l.left, l.bottom, style,
                  toQColor(color), 2);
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
