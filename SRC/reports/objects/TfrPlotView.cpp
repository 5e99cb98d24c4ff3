/*
 * Draws an x/y plot over a labelled value grid and dotted x grid lines. Style 0 draws the points
 * as squares one dot wide, taken from a grid of cells; any other style goes to chart::series.
 * CustomDraw first sets the layout and the scales, then draws the grids and axes, then the data.
 * saveFields and loadFields share one field order, and assignFields copies every field from
 * another plot.
 */
#include "reports/objects/TfrPlotView.h"

#include "displays/TrendScale.h"
#include "platform/qt/Colors.h"
#include "reports/objects/ChartAxes.h"
#include "reports/objects/GraphicPaint.h"
#include "reports/objects/ObjectFields.h"

#include <QRect>
#include <QVector>

#include <cmath>
#include <limits>

void TfrPlotView::CustomDraw(QPainter& painter)
{
    useFont(painter, false, Qt::black);
    const chart::TLayout l = chart::layout(painter, x0, y0, dx, dy, dot);
    paint::fillBox(painter, x0, y0, x0 + dx, y0 + dy, Qt::white);
    // Without points, with an empty or NaN range, or with a layout that cannot be used, only the
    // white box is drawn.
    if (pointCount() == 0 || !(xMax > xMin) || !(yMax > yMin) || !l.usable()) return;
    const double kx = (l.right - l.left) / (xMax - xMin);
    // ky is negative because screen y grows downward.
    const double ky = (l.top - l.bottom) / (yMax - yMin);

    chart::valueGrid(painter, l, yMin, ky, yStep, yFormat,
                     x0 + paint::textWidth(painter, QString::fromStdString(yFormat)) / 4);

    const int twx = paint::textWidth(painter, QString::fromStdString(xFormat));
    if (xStep > 0 && std::isfinite(xStep)) {
        const double inc = trendscale::gridStep(1.5 * twx, kx, xStep);
        double v = trendscale::firstGridValue(xMin, inc);
        // The count bound and the check on v + inc stop the loop when inc is too small to move v.
        for (int n = 0; n < l.right - l.left + 2 && inc > 0 && std::isfinite(inc); ++n) {
            const int x = chart::column(v, xMin, kx, l.left);
            if (x >= l.right) break;
            painter.setPen(paint::pen(Qt::black, dot, Qt::DotLine));
            // Each grid line runs 10 dots below the axis as a tick.
            paint::line(painter, x, l.top, x, l.bottom + 10 * dot);
            painter.setPen(Qt::black);
            paint::text(painter, x - twx / 2, y0 + dy - l.th, chart::label(xFormat, v));
            if (v + inc == v) break;
            v += inc;
        }
    }
    chart::axes(painter, l, x0 + l.w1);

    const QColor ink = toQColor(color);
    if (style == 0) {
        // One cell per dot of the plot area, so points sharing a dot set it
        // once; each set cell is a square point a dot wide (a device's
        // single pixel would be a speck on a fine sheet).
        const int w = l.right - l.left;
        const int h = l.bottom - l.top;
        // Cell counts round up so a partial cell at the edge still exists: a width of 101 with dot
        // 4 gives 26 columns.
        const int cw = (w + dot - 1) / dot;
        const int ch = (h + dot - 1) / dot;
        std::vector<unsigned char> cells(static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch), 0);
        // Only indices present in both arrays are plotted.
        const int n = std::min(pointCount(), static_cast<int>(yValues.size()));
        for (int k = 0; k < n; ++k) {
            const int c = chart::column(xValues[k], xMin, kx, l.left) - l.left;
            // r counts up from the bottom, so cell row 0 lies on the axis.
            const int r = l.bottom - chart::row(yValues[k], yMin, ky, l.bottom);
            // Points outside the plot area are dropped, which also keeps the cell index in range.
            if (c >= 0 && c < w && r >= 0 && r < h) cells[static_cast<std::size_t>(r / dot) * cw + c / dot] = 1;
        }
        QVector<QRect> points;
        for (int r = 0; r < ch; ++r)
            for (int c = 0; c < cw; ++c)
                if (cells[static_cast<std::size_t>(r) * cw + c])
                    points << QRect(l.left + c * dot, l.bottom - r * dot - (dot - 1), dot, dot);
        // The squares are filled with no outline, so each keeps its size of one dot, and the brush
        // is reset afterwards for later drawing.
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawRects(points);
        painter.setBrush(Qt::NoBrush);
        return;
    }
    // Style 1 passes mode 0 and every other style passes mode 1, matching the header's line and
    // bar styles.
    chart::series(painter, xValues, yValues, xMin, xMax, yMin, kx, ky, l.left, l.bottom, style == 1 ? 0 : 1, ink, 1,
                  dot);
}

void TfrPlotView::saveFields(TfrStream& out) const
{
    out.writeI32(pointCount());
    fields::writeDoubles(out, xValues);
    fields::writeDoubles(out, yValues);
    out.writeDouble(xStep);
    out.writeDouble(yStep);
    out.writeDouble(xMin);
    out.writeDouble(xMax);
    out.writeDouble(yMin);
    out.writeDouble(yMax);
    out.writeFixedText(xFormat, formatWidth);
    out.writeFixedText(yFormat, formatWidth);
    out.writeFixedText(title, titleWidth);
    out.writeI32(color);
    // Only one byte is stored, so a style outside 0..255 does not survive a save and load.
    out.writeU8(static_cast<std::uint8_t>(style));
}

void TfrPlotView::loadFields(TfrStream& in)
{
    // A single count sizes both arrays, so they load with equal lengths.
    const int n = fields::readCount(in, std::numeric_limits<int>::max(), 16);
    xValues = fields::readDoubles(in, n);
    yValues = fields::readDoubles(in, n);
    xStep = in.readDouble();
    yStep = in.readDouble();
    xMin = in.readDouble();
    xMax = in.readDouble();
    yMin = in.readDouble();
    yMax = in.readDouble();
    xFormat = in.readFixedText(formatWidth);
    yFormat = in.readFixedText(formatWidth);
    title = in.readFixedText(titleWidth);
    color = in.readI32();
    style = in.readU8();
}

void TfrPlotView::assignFields(const TfrCustomGraphicView& source)
{
    // The caller must pass a TfrPlotView; the cast does no check.
    const auto& s = static_cast<const TfrPlotView&>(source);
    xValues = s.xValues;
    yValues = s.yValues;
    xStep = s.xStep;
    yStep = s.yStep;
    xMin = s.xMin;
    xMax = s.xMax;
    yMin = s.yMin;
    yMax = s.yMax;
    xFormat = s.xFormat;
    yFormat = s.yFormat;
    title = s.title;
    color = s.color;
    style = s.style;
}
