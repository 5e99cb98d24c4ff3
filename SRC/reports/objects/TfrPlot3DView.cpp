/*
 * Draws a waterfall of rows of z over x, each later row moved down and to the left of the one
 * before toward the front. The depth offset is 40 mm turned into device units, and dotted grid
 * lines carry z, x and depth labels. CustomDraw lays out the frame, sets the scales, runs
 * eachLabel for each axis, draws the axes, and then draws every row as a polyline whose points are
 * joined to the matching points of the next row. saveFields, loadFields and assignFields handle
 * the same fields, with the stream order shared by the first two.
 */
#include "reports/objects/TfrPlot3DView.h"

#include "displays/TrendScale.h"
#include "platform/qt/Colors.h"
#include "reports/objects/ChartAxes.h"
#include "reports/objects/GraphicPaint.h"
#include "displays/LabelPlacement.h"
#include "reports/objects/ObjectFields.h"

#include <QPolygon>

#include <cmath>
#include <limits>

namespace {

// Label values from the first multiple of inc at or above min.
template <typename F>
void eachLabel(double min, double inc, int maxCount, F&& step)
{
    // A zero, negative, NaN or infinite step gives no labels.
    if (!(inc > 0) || !std::isfinite(inc)) return;
    double v = trendscale::firstGridValue(min, inc);
    for (int n = 0; n < maxCount; ++n) {
        // The callback returns false once a value leaves the drawing area. maxCount and the check
        // below bound the loop when inc cannot move v.
        if (!step(v)) break;
        if (v + inc == v) break;
        v += inc;
    }
}

}  // namespace

void TfrPlot3DView::CustomDraw(QPainter& painter)
{
    useFont(painter, false, Qt::black);
    const chart::TLayout l = chart::layout(painter, x0, y0, dx, dy, dot);
    paint::fillBox(painter, x0, y0, x0 + dx, y0 + dy, Qt::white);
    // ox and oy are 40 mm of depth in device units: with dx 800 over a width of 200 mm, ox = 160.
    // A zero size in millimetres gives no depth on that axis.
    const int ox = mmWidth > 0 ? paint::clampInt(dx * 40 / mmWidth) : 0;
    const int oy = mmHeight > 0 ? paint::clampInt(dy * 40 / mmHeight) : 0;
    const int left = l.left, right = l.right, top = l.top, bottom = l.bottom;
    // Returns when any range is empty or NaN, or when the depth offset leaves no room for the
    // front face.
    if (!(xMax > xMin) || !(yMax > yMin) || !(zMax > zMin) || !(left < right - ox) || !(top + oy < bottom)) return;
    const double kx = (right - left - ox) / (xMax - xMin);
    // kz is negative because screen y grows downward; gridStep is therefore given -kz.
    const double kz = (top - bottom) / (zMax - zMin);
    const double ky = oy / (yMax - yMin);
    // ky and kyx move a depth value down and left, spreading yMin to yMax over oy and ox.
    const double kyx = ox / (yMax - yMin);
    const int th = l.th;
    const int limit = right - left + bottom - top + 2;
    painter.setBrush(Qt::NoBrush);
    const QPen dotted = paint::pen(Qt::black, dot, Qt::DotLine);
    auto polyline = [&](std::initializer_list<QPoint> points) {
        painter.setPen(dotted);
        painter.drawPolyline(QPolygon(points));
        painter.setPen(Qt::black);
    };

    if (zStep > 0)
        eachLabel(zMin, trendscale::gridStep(1.5 * th, -kz, zStep), limit, [&](double v) {
            const int y = chart::row(v, zMin, kz, bottom);
            if (y <= top) return false;
            // A z line runs from a tick left of the axis across the floor's edge and along the
            // back wall.
            polyline({QPoint(left - 10 * dot, y), QPoint(left, y), QPoint(left + ox, y - oy), QPoint(right, y - oy)});
            // The top value's line lies just under the object's edge: its
            // label keeps inside the object instead of being cut there.
            paint::text(painter, x0 + paint::textWidth(painter, QString::fromStdString(zFormat)) / 4,
                        labelplace::inside(y - th / 2, th, y0, y0 + dy), chart::label(zFormat, v));
            return true;
        });
    const int twx = paint::textWidth(painter, QString::fromStdString(xFormat));
    if (xStep > 0)
        eachLabel(xMin, trendscale::gridStep(1.5 * twx, kx, xStep), limit, [&](double v) {
            const int x = chart::column(v, xMin, kx, left);
            if (x >= right) return false;
            // An x line runs from a tick under the axis diagonally across the floor and up the
            // back wall.
            polyline({QPoint(x, bottom + 10 * dot), QPoint(x, bottom), QPoint(x + ox, bottom - oy), QPoint(x + ox, top)});
            const QString text = chart::label(xFormat, v);
            paint::text(painter, labelplace::inside(x - twx / 2, paint::textWidth(painter, text), x0, x0 + dx),
                        y0 + dy - th, text);
            return true;
        });
    // ky is positive only when oy is, so with no depth there are no depth lines.
    if (yStep > 0 && ky > 0)
        eachLabel(yMin, trendscale::gridStep(1.5 * th, ky, yStep), limit, [&](double v) {
            // yMin lies at the back, on bottom - oy with g = 0. With oy 100 over -1..1 (ky 50), v
            // = 0 gives d = bottom - 50.
            const int d = bottom - oy + paint::clampInt((v - yMin) * ky + 0.5);
            const int g = paint::clampInt((v - yMin) * kyx + 0.5);
            if (d > bottom) return false;
            polyline({QPoint(right, d), QPoint(left + ox - g, d), QPoint(left + ox - g, top)});
            // A depth label sits on its floor line, but never on the value
            // axis at the front (the last depth) nor past the right edge.
            const QString text = chart::label(yFormat, v);
            paint::text(painter, labelplace::inside(right - g, paint::textWidth(painter, text), x0, x0 + dx),
                        labelplace::inside(d - th / 2, th, y0, bottom - 1), text);
            return true;
        });
    chart::axes(painter, l, x0 + l.w1);
    if (style != 0) return;

    const int nx = xCount();
    const int ny = yCount();
    // Data is drawn only when zValues holds a full nx by ny grid.
    if (nx == 0 || ny == 0 || zValues.size() < static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny)) return;
    painter.setPen(paint::pen(toQColor(color), dot));
    // Each row's frame is the back frame moved left by ex and down by ey. The x and z spans stay
    // the same, so ux and uz equal kx and kz for every row.
    auto point = [&](int i, int j, double ex, double ey) {
        const double frameLeft = left + ox - ex;
        const double frameBottom = bottom - oy + ey;
        const double ux = (right - ex - frameLeft) / (xMax - xMin);
        const double uz = (top + ey - frameBottom) / (zMax - zMin);
        const double z = zValues[static_cast<std::size_t>(j) + static_cast<std::size_t>(i) * nx];
        return QPoint(paint::pinCoord(paint::clampInt(frameLeft + std::trunc((xValues[j] - xMin) * ux + 0.5))),
                      paint::pinCoord(paint::clampInt(frameBottom + std::trunc((z - zMin) * uz + 0.5))));
    };
    QPolygon rowLine;
    for (int i = 0; i < ny; ++i) {
        // Rows sit at even depths set by their index, not by yValues. With ny 4 and ox 160, ex is
        // 0, 40, 80 and 120, so the last row stays short of the front.
        const double ex = std::trunc(static_cast<double>(i) * ox / ny);
        const double ey = std::trunc(static_cast<double>(i) * oy / ny);
        rowLine.resize(0);
        for (int j = 0; j < nx; ++j) rowLine << point(i, j, ex, ey);
        painter.drawPolyline(rowLine);
        if (i + 1 < ny) {
            const double nextEx = static_cast<double>(i + 1) * ox / ny;
            const double nextEy = static_cast<double>(i + 1) * oy / ny;
            // Each point is joined to the point of the same index in the next row, which makes the
            // mesh.
            for (int j = 0; j < nx; ++j) painter.drawLine(rowLine[j], point(i + 1, j, nextEx, nextEy));
        }
    }
}

void TfrPlot3DView::saveFields(TfrStream& out) const
{
    // Both counts are written first, because loadFields needs them to size the three arrays.
    out.writeI32(xCount());
    out.writeI32(yCount());
    fields::writeDoubles(out, xValues);
    fields::writeDoubles(out, yValues);
    fields::writeDoubles(out, zValues);
    // The nine window values have a fixed order that the window array in loadFields must follow.
    for (double v : {xStep, yStep, zStep, xMin, xMax, yMin, yMax, zMin, zMax}) out.writeDouble(v);
    out.writeFixedText(xFormat, formatWidth);
    out.writeFixedText(yFormat, formatWidth);
    out.writeFixedText(zFormat, formatWidth);
    out.writeFixedText(title, titleWidth);
    out.writeI32(color);
    // Only one byte is stored, so a style outside 0..255 does not survive a save and load.
    out.writeU8(static_cast<std::uint8_t>(style));
}

void TfrPlot3DView::loadFields(TfrStream& in)
{
    const int nx = fields::readCount(in, std::numeric_limits<int>::max(), 8);
    const int ny = fields::readCount(in, std::numeric_limits<int>::max(), 8);
    // The grid's size is checked as a 64-bit product before the z array is
    // made: two plausible counts can still multiply past the stream.
    fields::require(in, static_cast<std::uint64_t>(nx) + ny + static_cast<std::uint64_t>(nx) * ny, 8);
    xValues = fields::readDoubles(in, nx);
    yValues = fields::readDoubles(in, ny);
    zValues = fields::readDoubles(in, static_cast<int>(static_cast<std::int64_t>(nx) * ny));
    double* window[] = {&xStep, &yStep, &zStep, &xMin, &xMax, &yMin, &yMax, &zMin, &zMax};
    for (double* v : window) *v = in.readDouble();
    xFormat = in.readFixedText(formatWidth);
    yFormat = in.readFixedText(formatWidth);
    zFormat = in.readFixedText(formatWidth);
    title = in.readFixedText(titleWidth);
    color = in.readI32();
    style = in.readU8();
}

void TfrPlot3DView::assignFields(const TfrCustomGraphicView& source)
{
    // The caller must pass a TfrPlot3DView; the cast does no check.
    const auto& s = static_cast<const TfrPlot3DView&>(source);
    xValues = s.xValues;
    yValues = s.yValues;
    zValues = s.zValues;
    xStep = s.xStep;
    yStep = s.yStep;
    zStep = s.zStep;
    xMin = s.xMin;
    xMax = s.xMax;
    yMin = s.yMin;
    yMax = s.yMax;
    zMin = s.zMin;
    zMax = s.zMax;
    xFormat = s.xFormat;
    yFormat = s.yFormat;
    zFormat = s.zFormat;
    title = s.title;
    color = s.color;
    style = s.style;
}
