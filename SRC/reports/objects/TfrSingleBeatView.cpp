#include "reports/objects/TfrSingleBeatView.h"

#include "reports/objects/GraphicPaint.h"
#include "reports/objects/TObjectStream.h"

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
    paint::fillBox(painter, x, y, x + dx, y + dy, Qt::white);
    const int n = sampleCount();
    if (n == 0 || dx <= 0 || dy <= 0 || samplingRate <= 0) return;

    const double seconds = static_cast<double>(n) / samplingRate;
    const double big = 0.2 * dx / seconds;
    const int f = paint::clampInt(2 * big);
    const double k = amplitude != 0 ? f * (gainMax - gainMin) / amplitude : 0;
    const int w = std::max(1, mmWidth > 0 ? paint::clampInt(dx * 0.1 / mmWidth) : 1);
    paint::ecgPaper(painter, x, y, dx, dy, big, w, w, Qt::black);

    painter.setPen(paint::pen(Qt::black, std::max(1, mmWidth > 0 ? paint::clampInt(dx * 0.2 / mmWidth) : 1)));
    const int middle = y + dy / 2;
    const int shift = std::clamp(resolution, 0, 62);
    auto row = [&](double s) {
        return paint::pinCoord(static_cast<std::int64_t>(middle) -
                               (static_cast<std::int64_t>(paint::clampInt(k * s)) >> shift));
    };
    QPolygon trace;
    trace.reserve(n);
    trace << QPoint(x, row(samples[0]));
    for (int i = 1; i < n; ++i)
        trace << QPoint(x + static_cast<int>(static_cast<std::int64_t>(dx) * i / n), row(samples[i]));
    painter.drawPolyline(trace);
}

void TfrSingleBeatView::saveFields(TObjectWriter& out) const
{
    out.putI32(sampleCount());
    out.putDoubles(samples);
    out.putI32(samplingRate);
    out.putI32(resolution);
    out.putDouble(gainMin);
    out.putDouble(gainMax);
    out.putDouble(amplitude);
}

void TfrSingleBeatView::loadFields(TObjectReader& in)
{
    TfrSingleBeatView loaded;
    const int count = in.getCount(std::numeric_limits<int>::max(), 8);
    loaded.samples = in.getDoubles(count);
    loaded.samplingRate = in.getI32();
    loaded.resolution = in.getI32();
    loaded.gainMin = in.getDouble();
    loaded.gainMax = in.getDouble();
    loaded.amplitude = in.getDouble();
    assignFields(loaded);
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
