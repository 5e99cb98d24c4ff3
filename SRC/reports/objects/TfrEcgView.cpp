#include "reports/objects/TfrEcgView.h"

#include "reports/objects/GraphicPaint.h"
#include "reports/objects/TObjectStream.h"

#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <exception>

int TfrEcgView::rowsFor(int leadCount, int columns)
{
    if (columns < 1) columns = 1;
    return std::max(1, (std::max(0, leadCount) + columns - 1) / columns);
}

void TfrEcgView::saveFields(TObjectWriter& out) const
{
    saveStrip(out);
    out.putDouble(startTime);
    out.putDouble(viewTime);
    out.putDouble(baselineOffset);
    out.putDouble(amplitude);
    out.putDouble(signalStart);
    out.putByte(singleColumn ? 1 : 0);
    out.putByte(showTimes ? 1 : 0);
    out.putByte(showGrid ? 1 : 0);
    out.putByte(showCalibration ? 1 : 0);
}

void TfrEcgView::loadFields(TObjectReader& in)
{
    TfrEcgView loaded;
    loaded.loadStrip(in);
    loaded.startTime = in.getDouble();
    loaded.viewTime = in.getDouble();
    loaded.baselineOffset = in.getDouble();
    loaded.amplitude = in.getDouble();
    loaded.signalStart = in.getDouble();
    loaded.singleColumn = in.getByte() != 0;
    loaded.showTimes = in.getByte() != 0;
    loaded.showGrid = in.getByte() != 0;
    loaded.showCalibration = in.getByte() != 0;
    assignFields(loaded);
}

void TfrEcgView::assignFields(const TfrCustomGraphicView& source)
{
    const auto& s = static_cast<const TfrEcgView&>(source);
    assignStrip(s);
    singleColumn = s.singleColumn;
    showTimes = s.showTimes;
    showGrid = s.showGrid;
    showCalibration = s.showCalibration;
}

void TfrEcgView::drawTraces(QPainter& painter, double big, int f, int g, int rows, int band)
{
    if (leadCount <= 0 || sampleCount <= 10) return;
    const int columnWidth = dx / columns;
    const double pps = static_cast<double>(columnWidth) / sampleCount;
    if (!(pps > 0)) return;
    painter.setPen(paint::pen(Qt::black, std::max(1, mmWidth > 0 ? paint::clampInt(dx * 0.2 / mmWidth) : 1)));
    painter.setBrush(Qt::NoBrush);
    const double pulse = showCalibration ? 0.5 * big : 0;
    const double limit = sampleCount - pulse / pps - 5;
    const int shift = std::clamp(resolution, 0, 62);
    const int pulseHalf = paint::clampInt64(static_cast<std::int64_t>(paint::clampInt(g * pulse)) >> shift);
    const double pulseSteps = std::min(pulse / pps, static_cast<double>(columnWidth));
    const int rise1 = paint::clampInt(pulse * 0.25 / pps);
    const int fall1 = paint::clampInt(pulse * 3 * 0.25 / pps);

    QPolygon trace;
    for (int i = 0; i < leadCount; ++i) {
        const int column = i / rows;
        const int row = i % rows;
        const int b = paint::clampInt(f * 0.1 * baselineOffset + band / 2 + static_cast<double>(row) * band);
        const std::int16_t* s = leadSamples(i);
        const int mean = leadMean(i);
        auto level = [&](int k) {
            return paint::pinCoord(static_cast<std::int64_t>(y) + b - rise(f, g, s[k], mean, resolution) / columns);
        };
        double position = column * columnWidth + 10 * pps;
        trace.resize(0);
        trace << QPoint(x + paint::clampInt(position), level(10));
        int k = 10;
        while (k < limit && k + 1 < sampleCount) {
            ++k;
            position += pps;
            trace << QPoint(x + paint::clampInt(position), level(k));
        }
        painter.drawPolyline(trace);

        const int base = y + b;
        int current = base + pulseHalf;
        for (int step = 0; step < pulseSteps; ++step) {
            position += pps;
            const int px = x + paint::clampInt(position);
            paint::setPixel(painter, px, current, Qt::black);
            if (step == rise1) {
                paint::line(painter, px, current, px, base - pulseHalf);
                current = base - pulseHalf;
            }
            if (step == fall1) {
                paint::line(painter, px, current, px, base + pulseHalf);
                current = base + pulseHalf;
            }
        }
    }
}

void TfrEcgView::CustomDraw(QPainter& painter)
{
    useFont(painter, false, Qt::black);
    if (dx <= 0 || dy <= 0) return;
    columns = singleColumn ? 1 : 2;
    const bool hasTime = viewTime > 0 && std::isfinite(viewTime);
    const double pixelsPerSecond = hasTime ? dx / viewTime : 0;
    const double big = 0.2 * pixelsPerSecond;
    const int f = paint::clampInt(2 * big);
    const int g = gainFactor();
    const int rows = rowsFor(leadCount, columns);
    const int band = dy / rows;

    if (showGrid && hasTime) {
        // The paper is laid out for two columns whatever the layout, so both
        // ECG report strips share one grid pitch.
        const double bigSquare = (dx * 0.5 / viewTime) * 0.2;
        const int w = mmWidth > 0 ? paint::clampInt(dx * 0.1 / mmWidth) : 1;
        const int lineWidth = std::max(w, 1);
        paint::ecgPaper(painter, x, y, dx, dy, bigSquare, lineWidth + 1, lineWidth, QColor(128, 128, 128));
        const bool lines = bigSquare >= 10;
        painter.setPen(paint::pen(lines ? QColor(128, 128, 128) : QColor(Qt::black), 2 * (lines ? lineWidth : 1)));
        if (!singleColumn) paint::line(painter, x + dx / 2, y, x + dx / 2, y + dy);
    }

    if (hasTime) {
        try {
            drawTraces(painter, big, f, g, rows, band);
        } catch (const std::exception&) {
            paint::drawingFailed();
        }
    }

    if (showTimes && hasTime) {
        useFont(painter, true, QColor(128, 128, 128));
        const int tw = paint::textWidth(painter, QStringLiteral("00:00:00"));
        const int th = paint::textHeight(painter);
        const int step = labelStep((tw + 10) * viewTime / dx / columns);
        if (signalStart > 0)
            paint::text(painter, x + 5, y + dy - 2 * th - 5, paint::shortDate(signalStart + startTime / 86400));
        const double t0 = (signalStart - std::floor(signalStart)) * 86400 + startTime;
        if (std::isfinite(t0) && std::fabs(t0) < 1e15) {
            const long long whole = static_cast<long long>(std::floor(t0));
            const long long first = ((whole + step - 1) / step) * step;
            const double lastSecond = std::floor(t0 + viewTime);
            for (long long k = first; k <= lastSecond; k += step) {
                const int labelX = paint::clampInt(dx * 0.5 * (k - t0) / viewTime) - tw / 2;
                if (labelX >= dx) break;
                if (labelX < -20) continue;
                paint::text(painter, x + labelX, y + dy - th - 5, paint::clockText(k));
                paint::text(painter, x + dx / 2 + labelX, y + dy - th - 5, paint::clockText(k));
            }
        }
    }

    if (hasTime) {
        useFont(painter, true, Qt::black);
        const int n = paint::clampInt(columns * big);
        for (int i = 0; i < leadCount && i < static_cast<int>(leadNames.size()); ++i) {
            if (leadNames[i].empty()) continue;
            const int column = i / rows;
            const int row = i % rows;
            paint::text(painter, x + column * (dx / columns) + n / 6,
                        y + n / 12 + paint::clampInt(n * 0.1 * baselineOffset + static_cast<double>(row) * band),
                        QString::fromStdString(leadNames[i]));
        }
    }

    useFont(painter, false, Qt::black);
    const int hw = paint::textWidth(painter, QStringLiteral("0")) / 2;
    const int hh = paint::textHeight(painter) / 2;
    const double rate = heartRate();
    if (rate > 0) {
        useFont(painter, true, Qt::black);
        paint::text(painter, x + dx - 14 * hw, y + hh, paint::formatNumber("0 'bpm'", rate));
    }
}
