/*
 * Holds one beat's samples with their rate, resolution and gain, and draws them as a single trace
 * on ECG paper across the object's box. setBeat copies the samples into the object. CustomDraw
 * scales them horizontally to the width and vertically by gain and resolution. saveFields and
 * loadFields stream the same fields in one fixed order, and assignFields copies them from another
 * object of this class.
 */
#include "reports/objects/TfrSingleBeatView.h"

#include "reports/objects/GraphicPaint.h"
#include "reports/objects/ObjectFields.h"

#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <limits>

void TfrSingleBeatView::setBeat(const double* beat, int count, int rate, int bits, double min, double max,
                                double factor)
{
    samples.clear();
    if (beat && count > 0) samples.assign(beat, beat + count);
    samplingRate = rate;
    resolution = bits;
    gainMin = min;
    gainMax = max;
    amplitude = factor;
}

void TfrSingleBeatView::CustomDraw(QPainter& painter)
{
    useFont(painter, false, Qt::black);
    paint::fillBox(painter, x0, y0, x0 + dx, y0 + dy, Qt::white);
    const int n = sampleCount();
    // The white box is drawn even when there is nothing to trace, so an empty beat prints as blank
    // paper.
    if (n == 0 || dx <= 0 || dy <= 0 || samplingRate <= 0) return;

    const double seconds = static_cast<double>(n) / samplingRate;
    // One large paper square is 0.2 s wide: 500 samples at 500 Hz last 1 s, so a 1000-pixel box
    // gives 200 pixels per square and f = 400.
    const double big = 0.2 * dx / seconds;
    const int f = paint::clampInt(2 * big);
    const double k = amplitude != 0 ? f * (gainMax - gainMin) / amplitude : 0;
    const int w = std::max(1, mmWidth > 0 ? paint::clampInt(dx * 0.1 / mmWidth) : 1);
    paint::ecgPaper(painter, x0, y0, dx, dy, big, w, w, Qt::black);

    painter.setPen(paint::pen(Qt::black, std::max(1, mmWidth > 0 ? paint::clampInt(dx * 0.2 / mmWidth) : 1)));
    const int middle = y0 + dy / 2;
    // The shift is held to 0..62 so shifting a 64-bit value stays defined; each sample's scaled
    // count is divided by two to the resolution.
    const int shift = std::clamp(resolution, 0, 62);
    auto row = [&](double s) {
        return paint::pinCoord(static_cast<std::int64_t>(middle) -
                               (static_cast<std::int64_t>(paint::clampInt(k * s)) >> shift));
    };
    QPolygon trace;
    trace.reserve(n);
    trace << QPoint(x0, row(samples[0]));
    for (int i = 1; i < n; ++i)
        trace << QPoint(x0 + static_cast<int>(static_cast<std::int64_t>(dx) * i / n), row(samples[i]));
    painter.drawPolyline(trace);
}

void TfrSingleBeatView::saveFields(TfrStream& out) const
{
    out.writeI32(sampleCount());
    fields::writeDoubles(out, samples);
    out.writeI32(samplingRate);
    out.writeI32(resolution);
    out.writeDouble(gainMin);
    out.writeDouble(gainMax);
    out.writeDouble(amplitude);
}

void TfrSingleBeatView::loadFields(TfrStream& in)
{
    // The count comes first and the doubles follow, matching the order saveFields writes them in.
    const int count = fields::readCount(in, std::numeric_limits<int>::max(), 8);
    samples = fields::readDoubles(in, count);
    samplingRate = in.readI32();
    resolution = in.readI32();
    gainMin = in.readDouble();
    gainMax = in.readDouble();
    amplitude = in.readDouble();
}

void TfrSingleBeatView::assignFields(const TfrCustomGraphicView& source)
{
    const auto& s = static_cast<const TfrSingleBeatView&>(source);
    samples = s.samples;
    samplingRate = s.samplingRate;
    resolution = s.resolution;
    gainMin = s.gainMin;
    gainMax = s.gainMax;
    amplitude = s.amplitude;
}
