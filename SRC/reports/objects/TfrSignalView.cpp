#include "reports/objects/TfrSignalView.h"

#include "platform/qt/QtNumbers.h"
#include "reports/objects/GraphicPaint.h"
#include "displays/LabelPlacement.h"
#include "reports/objects/ObjectFields.h"

#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <vector>

void TfrSignalView::saveFields(TfrStream& out) const
{
    saveStrip(out);
    out.writeDouble(startTime);
    out.writeDouble(viewTime);
    out.writeDouble(baselineOffset);
    out.writeDouble(amplitude);
    out.writeU8(twoColumns ? 1 : 0);
    out.writeDouble(signalStart);
}

void TfrSignalView::loadFields(TfrStream& in)
{
    loadStrip(in);
    startTime = in.readDouble();
    viewTime = in.readDouble();
    baselineOffset = in.readDouble();
    amplitude = in.readDouble();
    twoColumns = in.readU8() != 0;
    signalStart = in.readDouble();
}

void TfrSignalView::assignFields(const TfrCustomGraphicView& source)
{
    const auto& s = static_cast<const TfrSignalView&>(source);
    assignStrip(s);
    twoColumns = s.twoColumns;
    noRecordingNote = s.noRecordingNote;
}

int TfrSignalView::lastDrawnSample(double big, double pps) const
{
    // The trace leaves room for 0.2 s of pulse plus 5 samples.
    const int m = twoColumns ? sampleCount / 2 : sampleCount;
    const double limit = m - big / pps - 5;
    return std::clamp(static_cast<int>(std::ceil(std::max(0.0, limit))), 0, std::max(0, sampleCount - 1));
}

double TfrSignalView::pulseStart(double big) const
{
    if (leadCount <= 0 || sampleCount <= 0 || dx <= 0) return -1;
    const double pps = static_cast<double>(dx) / sampleCount;
    return lastDrawnSample(big, pps) * pps;
}

void TfrSignalView::drawTraces(QPainter& painter, double big, int f, int g, TInk& ink)
{
    if (leadCount <= 0 || sampleCount <= 0) return;  // an empty strip: paper and labels only
    const double pps = static_cast<double>(dx) / sampleCount;
    if (!(pps > 0)) return;
    painter.setPen(paint::pen(Qt::black, std::max(1, mmWidth > 0 ? paint::clampInt(dx * 0.2 / mmWidth) : 1)));
    painter.setBrush(Qt::NoBrush);
    const int rows = twoColumns ? std::max(1, static_cast<int>(leadCount * 0.5 + 0.5)) : leadCount;
    const int band = twoColumns ? 2 * (dy / (leadCount + 1)) + 2 : dy / leadCount;
    const int last = lastDrawnSample(big, pps);
    const int offset = paint::clampInt(f * 0.1 * baselineOffset + band / 2);
    const paint::TCalibrationPulse calibration =
        paint::calibrationPulse(g, big, resolution, pps, static_cast<double>(dx));

    QPolygon trace;
    for (int i = 0; i < leadCount; ++i) {
        const int column = twoColumns ? std::min(1, 2 * i / leadCount) : 0;
        const int row = twoColumns ? i % rows : i;
        const int baseline = y0 + offset + row * band;
        const std::int16_t* s = leadSamples(i);
        const int mean = leadMean(i);
        double position = x0 + column * sampleCount * 0.5 * pps;
        const auto point = [&](int k) {
            return QPoint(paint::clampInt(position),
                          paint::pinCoord(static_cast<std::int64_t>(baseline) - rise(f, g, s[k], mean, resolution)));
        };
        // Where the window holds no recording the trace is left blank: each
        // recorded run is a line of its own.
        const auto flush = [&] {
            if (trace.size() > 1) {
                painter.drawPolyline(trace);
                ink.runs.push_back(trace);
            }
            trace.resize(0);
        };
        trace.resize(0);
        trace.reserve(last + 1);
        if (recorded(0)) trace << point(0);
        for (int k = 1; k <= last; ++k) {
            position += pps;
            if (recorded(k))
                trace << point(k);
            else
                flush();
        }
        flush();

        const int pulseFrom = paint::clampInt(position);
        paint::drawCalibrationPulse(painter, calibration, 0, baseline, position, pps, dot);
        if (calibration.steps > 0)
            ink.boxes.push_back(QRect(QPoint(pulseFrom, baseline - calibration.half),
                                      QPoint(paint::clampInt(position), baseline + calibration.half)));
    }
    if (twoColumns) {
        // Two rules three dots either side of the middle, in the traces' pen.
        const int mid = x0 + dx / 2;
        painter.fillRect(mid - 3 * dot, y0, 6 * dot, dy + 1, Qt::white);
        painter.drawRect(mid - 3 * dot, y0, 6 * dot, dy);
    }
}

void TfrSignalView::CustomDraw(QPainter& painter)
{
    useFont(painter, false, Qt::black);
    paint::fillBox(painter, x0, y0, x0 + dx, y0 + dy, Qt::white);
    if (dx <= 0 || dy <= 0) return;
    if (!noRecordingNote.isEmpty()) {
        painter.setPen(paint::pen(Qt::black, dot));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(x0, y0, dx, dy);
        useFont(painter, true, Qt::black);
        painter.drawText(QRect(x0, y0, dx, dy), Qt::AlignCenter | Qt::TextWordWrap, noRecordingNote);
        return;
    }

    const bool hasTime = viewTime > 0 && std::isfinite(viewTime);
    const double pixelsPerSecond = hasTime ? dx / viewTime : 0;
    const double big = 0.2 * pixelsPerSecond;
    const int f = paint::clampInt(2 * big);
    const int g = gainFactor();
    const int unit = twoColumns ? 2 : 1;

    TInk ink;
    if (hasTime) {
        const int w = std::max(1, mmWidth > 0 ? paint::clampInt(dx * 0.1 / mmWidth) : 1);
        paint::ecgPaper(painter, x0, y0, dx, dy, big, w, w, Qt::black);
        try {
            drawTraces(painter, big, f, g, ink);
        } catch (const std::exception&) {
            paint::drawingFailed();
        }
    }

    // Time labels along the bottom.
    useFont(painter, true, QColor(0x80, 0x80, 0x80));
    const int tw = paint::textWidth(painter, QStringLiteral("00:00:00"));
    const int th = paint::textHeight(painter);
    if (hasTime) {
        const int step = labelStep((tw + 10) * viewTime / dx);
        if (signalStart > 0) {
            const QString date = paint::shortDate(signalStart + startTime / 86400);
            paint::text(painter, x0 + 5, y0 + dy - 2 * th - 5, date);
            ink.boxes.push_back(QRect(x0 + 5, y0 + dy - 2 * th - 5, paint::textWidth(painter, date), th));
        }
        const double t0 = paint::clockSeconds(signalStart, startTime);
        if (std::isfinite(t0) && std::fabs(t0) < 1e15) {
            const long long first = paint::firstLabelSecond(t0, step);
            const double lastSecond = std::floor(viewTime / unit + t0);
            // A label per pixel column at most: a window of absurd length
            // would otherwise pile up labels at one place without end.
            int labels = 0;
            for (long long k = first; k <= lastSecond && labels <= dx; k += step, ++labels) {
                const int labelX = paint::clampInt(dx * (k - t0) / viewTime);
                if (labelX >= dx) break;
                // The first whole second can lie just before the strip's
                // start; half a label at the edge is only noise on paper.
                if (labelX < 0) continue;
                paint::text(painter, x0 + labelX, y0 + dy - th - 5, paint::clockText(k));
                if (twoColumns) paint::text(painter, x0 + dx / 2 + labelX, y0 + dy - th - 5, paint::clockText(k));
            }
        }
    }

    // Lead names at each band's top-left corner.
    if (hasTime && leadCount > 0) {
        useFont(painter, true, Qt::black);
        const int f3 = f / 3;
        // The heart rate keeps off the names as off the waves.
        const auto name = [&](int x, int y, const std::string& text) {
            const QString shown = QString::fromStdString(text);
            paint::text(painter, x, y, shown);
            ink.boxes.push_back(QRect(x, y, paint::textWidth(painter, shown), paint::textHeight(painter)));
        };
        if (!twoColumns) {
            const int band = dy / leadCount;
            for (int i = 0; i < leadCount && i < static_cast<int>(leadNames.size()); ++i)
                if (!leadNames[i].empty())
                    name(x0 + f3, y0 + f3 + paint::clampInt(f * 0.1 * baselineOffset) + i * band, leadNames[i]);
        } else {
            const int rows = std::max(1, static_cast<int>(leadCount * 0.5 + 0.5));
            const int band = 2 * (dy / (leadCount + 1)) + 2;
            for (int i = 0; i < leadCount && i < static_cast<int>(leadNames.size()); ++i) {
                if (leadNames[i].empty()) continue;
                const int column = std::min(1, 2 * i / leadCount);
                const int row = i % rows;
                name(x0 + column * (dx / 2) + f3, y0 + f3 + row * band + paint::clampInt(f * 0.1 * baselineOffset + 9),
                     leadNames[i]);
            }
        }
    }

    // Beat marks, RR intervals and the heart rate along the top.
    useFont(painter, false, Qt::black);
    const int hw = paint::textWidth(painter, QStringLiteral("0")) / 2;
    const int hh = paint::textHeight(painter) / 2;
    const int considered = markCount() / unit;
    // Each column's texts stay inside it, clear of the separator between
    // two columns. An RR text that has room on neither side of its mark
    // (the last beat at the column's end, when beats come closer than two
    // texts) is left out rather than cut to another value or laid over its
    // neighbour.
    const int columnWidth = twoColumns ? dx / 2 - 3 * dot : dx;
    const int secondFrom = dx / 2 + 4 * dot;
    // A beat past the end of the traces (in the calibration pulses' room or
    // beyond the paper) gets no mark: its arrow would point where no trace
    // is drawn.
    const double traceEnd = hasTime ? pulseStart(big) : -1;
    int besideFrom = std::numeric_limits<int>::min();
    int underFrom = std::numeric_limits<int>::min();
    for (int i = 0; i < considered; ++i) {
        const TBeatMark& mark = marks[static_cast<std::size_t>(i)];
        const int markX = paint::clampInt((mark.fiducialTime - startTime) * pixelsPerSecond);
        if (markX < 0 || markX >= dx) continue;
        if (traceEnd >= 0 && markX > traceEnd) continue;
        painter.setPen(paint::pen(Qt::black, dot));
        painter.setBrush(Qt::black);
        for (int c = 0; c < unit; ++c) {
            const int ax = x0 + c * (dx / 2) + markX;
            const QPoint arrow[3] = {QPoint(ax - hw, y0 + 2), QPoint(ax, y0 + hh + 2), QPoint(ax + hw, y0 + 2)};
            painter.drawPolygon(arrow, 3);
            ink.boxes.push_back(QRect(QPoint(ax - hw, y0 + 2), QPoint(ax + hw, y0 + hh + 2)));
        }
        painter.setPen(Qt::black);
        const QString rr = formatUserPicture("0.00", mark.rr);
        const int rrWidth = paint::textWidth(painter, rr);
        const int rrHeight = paint::textHeight(painter);
        if (const auto left = labelplace::besideMark(markX, hw, rrWidth, 0, columnWidth, besideFrom)) {
            paint::textOpaque(painter, x0 + *left, y0 + 2, rr, Qt::white);
            ink.boxes.push_back(QRect(x0 + *left, y0 + 2, rrWidth, rrHeight));
            besideFrom = *left + rrWidth;
        }
        if (twoColumns) {
            if (const auto left = labelplace::underMark(dx / 2 + markX, rrWidth, secondFrom, dx, underFrom)) {
                paint::textOpaque(painter, x0 + *left, y0 + hh + 2, rr, Qt::white);
                underFrom = *left + rrWidth;
                ink.boxes.push_back(QRect(x0 + *left, y0 + hh + 2, rrWidth, rrHeight));
            }
        }
    }
    const double rate = heartRate();
    if (rate > 0) {
        useFont(painter, true, Qt::black);
        const QString text = formatUserPicture("0 'bpm'", rate);
        const int width = paint::textWidth(painter, text);
        const int th = paint::textHeight(painter);
        const int pad = std::max(1, hw / 2);
        // Twenty half digits from the right edge, or further left where a
        // wave, a calibration pulse, a mark or an RR text lies there; further
        // down the strip when the beats leave no room in that row. Never in
        // the row of the time labels, where it would read as one of the
        // times.
        const int preferred = std::min(dx - 20 * hw, dx - width - 2);
        const int from = twoColumns ? secondFrom : 0;
        const int firstTop = y0 + 3 * hh + 2;
        const int lastTop = y0 + dy - 2 * th - 5 - pad;
        if (const auto place = ink.clearPlace(x0, preferred, firstTop, QSize(width, th), from, dx, firstTop, lastTop,
                                              std::max(1, hh / 2), pad))
            paint::text(painter, x0 + place->x(), place->y(), text);
        else
            paint::textOpaque(painter, x0 + preferred, firstTop, text, Qt::white);
    }
    painter.setBrush(Qt::NoBrush);
}
