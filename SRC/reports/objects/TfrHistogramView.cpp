/*
 * Draws a histogram of integer bin counts over a white box, as bars of equal width side by side
 * across the object, with optional dotted grid lines labelled along the bottom between xMin and
 * xMax. CustomDraw finds the largest count once, then uses it both to scale each bar's height and,
 * through barColor, to pick its shade. saveFields and loadFields handle the same fields in the
 * same order, so a change to one must be made in the other, and assignFields copies every field
 * from another histogram.
 */
#include "reports/objects/TfrHistogramView.h"

#include "displays/TrendScale.h"
#include "reports/objects/ChartAxes.h"
#include "reports/objects/GraphicPaint.h"
#include "reports/objects/ObjectFields.h"

#include <algorithm>
#include <cmath>
#include <limits>

QColor TfrHistogramView::barColor(int color, std::int64_t count, std::int64_t maxCount)
{
    // Each component runs linearly from half its value at count 0 to its full value at maxCount;
    // for example c = 200, count 3 of 6 gives 100 + 100 * 3 / 6 = 150. The cast to double keeps
    // the share from being cut to zero by integer division.
    auto shade = [&](int c) {
        const int half = c / 2;
        return paint::clampInt(half + static_cast<double>(c - half) * count / maxCount);
    };
    // A count below zero or above maxCount would push a component outside 0..255, which the clamps
    // catch.
    return QColor(std::clamp(shade(color & 0xFF), 0, 255), std::clamp(shade((color >> 8) & 0xFF), 0, 255),
                  std::clamp(shade((color >> 16) & 0xFF), 0, 255));
}

void TfrHistogramView::CustomDraw(QPainter& painter)
{
    useFont(painter, false, Qt::black);
    paint::fillBox(painter, x0, y0, x0 + dx, y0 + dy, Qt::white);
    const int binCount = static_cast<int>(bins.size());
    // The negated test also returns when either bound is NaN.
    if (binCount == 0 || !(xMax > xMin)) return;
    const std::int64_t maxCount = *std::max_element(bins.begin(), bins.end());
    // From here on maxCount is at least 1, so the divisions in barColor and for the bar heights
    // have a nonzero divisor.
    if (maxCount <= 0) return;  // all empty (negative counts have no bar either)

    // wl is the spacing wanted between labels: 1.5 times the width of the format string itself. hl
    // is 1.5 text lines kept free under the bars for the labels.
    const int wl = paint::clampInt(1.5 * paint::textWidth(painter, QString::fromStdString(numberFormat)));
    const int hl = paint::clampInt(1.5 * paint::textHeight(painter));
    const int left = x0, right = x0 + dx, top = y0, bottom = y0 + dy - hl;
    if (!(left < right && top < bottom)) return;

    painter.setBrush(Qt::NoBrush);
    const double kx = (right - left) / (xMax - xMin);
    if (labelStep > 0 && std::isfinite(labelStep)) {
        const double inc = trendscale::gridStep(wl, kx, labelStep);
        double v = trendscale::firstGridValue(xMin, inc);
        // The count bound and the check below stop the loop when inc is too small to move v.
        for (int n = 0; n < right - left + 2 && inc > 0 && std::isfinite(inc); ++n) {
            const int x = chart::column(v, xMin, kx, left);
            if (x >= right) break;
            painter.setPen(paint::pen(Qt::black, dot, Qt::DotLine));
            paint::line(painter, x, top, x, bottom + 5 * dot);
            painter.setPen(Qt::black);
            paint::text(painter, x - wl / 2, y0 + dy - (3 * hl) / 4, chart::label(numberFormat, v));
            if (v + inc == v) break;
            v += inc;
        }
    }

    // Bars split the width evenly by bin index; xMin and xMax place only the labels. Each edge
    // comes from i * bw, so rounding errors do not add up across bars.
    const double bw = static_cast<double>(right - left) / binCount;
    for (int i = 0; i < binCount; ++i) {
        // Dividing by maxCount + 1 keeps the tallest bar under the top: with 100 dots of height
        // and maxCount 9, it is 9 * 100 / 10 = 90 dots tall.
        const int height = paint::clampInt(static_cast<double>(bins[i]) * (bottom - top) / (maxCount + 1.0));
        const QColor shade = barColor(color, bins[i], maxCount);
        const int a = left + paint::clampInt(i * bw);
        const int b = left + paint::clampInt((i + 1) * bw);
        // A negative count gives a negative height, which is drawn as no bar.
        paint::fillBox(painter, a, bottom - std::max(0, height), b, bottom, shade);
    }
    painter.setPen(paint::pen(Qt::black, 2 * dot));
    paint::line(painter, left, bottom, right, bottom);
}

void TfrHistogramView::saveFields(TfrStream& out) const
{
    // The count comes first because loadFields reads it with readCount before it reads the bins.
    out.writeI32(static_cast<std::int32_t>(bins.size()));
    fields::writeI32s(out, bins);
    out.writeDouble(xMin);
    out.writeDouble(xMax);
    out.writeDouble(binWidth);
    out.writeDouble(labelStep);
    out.writeFixedText(numberFormat, formatWidth);
    out.writeFixedText(title, titleWidth);
    out.writeI32(color);
}

void TfrHistogramView::loadFields(TfrStream& in)
{
    // Reads back what saveFields wrote, in the same order.
    const int n = fields::readCount(in, std::numeric_limits<int>::max(), 4);
    bins = fields::readI32s(in, n);
    xMin = in.readDouble();
    xMax = in.readDouble();
    binWidth = in.readDouble();
    labelStep = in.readDouble();
    numberFormat = in.readFixedText(formatWidth);
    title = in.readFixedText(titleWidth);
    color = in.readI32();
}

void TfrHistogramView::assignFields(const TfrCustomGraphicView& source)
{
    // The caller must pass a TfrHistogramView; the cast does no check.
    const auto& s = static_cast<const TfrHistogramView&>(source);
    bins = s.bins;
    xMin = s.xMin;
    xMax = s.xMax;
    binWidth = s.binWidth;
    labelStep = s.labelStep;
    numberFormat = s.numberFormat;
    title = s.title;
    color = s.color;
}
