/*
 * Draws an ECG excerpt from samples already held by the strip base. CustomDraw lays down the paper
 * and the column divider, has drawTraces plot each visible lead with its calibration pulse, then
 * adds time labels, lead names and the heart rate. Every trace run, pulse box and name box goes
 * into a TInk, so later texts can move off the ink drawn before them. rowsFor and leadShows decide
 * which leads get a row, for traces and names alike. saveFields and loadFields must keep one field
 * order.
 */
#include "reports/objects/TfrEcgView.h"

#include "platform/qt/QtNumbers.h"
#include "reports/objects/GraphicPaint.h"
#include "reports/objects/ObjectFields.h"

#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <exception>

int TfrEcgView::rowsFor(int leadCount, int columns)
{
    // A zero or negative column count counts as one column, so the division below never divides by
    // zero.
    if (columns < 1) columns = 1;
    // Example: 13 leads in 2 columns give 13 / 2 = 6 rows; 1 lead in 2 columns gives 0, raised to
    // 1.
    return std::max(1, std::max(0, leadCount) / columns);
}

bool TfrEcgView::leadShows(int lead, int leadCount, int columns)
{
    // With 13 leads and 2 columns rows is 6, so lead 12 falls in column 12 / 6 = 2, which is not
    // below 2, and stays hidden.
    return lead >= 0 && lead < leadCount && lead / rowsFor(leadCount, columns) < std::max(1, columns);
}

void TfrEcgView::saveFields(TfrStream& out) const
{
    // The strip's own fields come first, then these in a fixed order that loadFields reads back
    // exactly.
    saveStrip(out);
    out.writeDouble(startTime);
    out.writeDouble(viewTime);
    out.writeDouble(baselineOffset);
    out.writeDouble(amplitude);
    out.writeDouble(signalStart);
    out.writeU8(singleColumn ? 1 : 0);
    out.writeU8(showTimes ? 1 : 0);
    out.writeU8(showGrid ? 1 : 0);
    out.writeU8(showCalibration ? 1 : 0);
}

void TfrEcgView::loadFields(TfrStream& in)
{
    // Reads in the order saveFields wrote, so a change to one must be made to the other.
    loadStrip(in);
    startTime = in.readDouble();
    viewTime = in.readDouble();
    baselineOffset = in.readDouble();
    amplitude = in.readDouble();
    signalStart = in.readDouble();
    singleColumn = in.readU8() != 0;
    showTimes = in.readU8() != 0;
    showGrid = in.readU8() != 0;
    showCalibration = in.readU8() != 0;
}

void TfrEcgView::assignFields(const TfrCustomGraphicView& source)
{
    // The static_cast relies on TfrCustomGraphicView::assign, which calls assignFields only when
    // both objects report the same className.
    const auto& s = static_cast<const TfrEcgView&>(source);
    assignStrip(s);
    singleColumn = s.singleColumn;
    showTimes = s.showTimes;
    showGrid = s.showGrid;
    showCalibration = s.showCalibration;
}

void TfrEcgView::drawTraces(QPainter& painter, double big, int f, int g, int rows, int band, TInk& ink)
{
    // The trace starts at sample 10, so ten or fewer samples leave nothing to draw.
    if (leadCount <= 0 || sampleCount <= 10) return;
    const int columnWidth = dx / columns;
    // Pixels per sample: all samples together span one column's width.
    const double pps = static_cast<double>(columnWidth) / sampleCount;
    // Also stops on NaN and on a column width of zero.
    if (!(pps > 0)) return;
    // 0.2 mm in device pixels, at least one pixel.
    painter.setPen(paint::pen(Qt::black, std::max(1, mmWidth > 0 ? paint::clampInt(dx * 0.2 / mmWidth) : 1)));
    painter.setBrush(Qt::NoBrush);
    // Half a big square of room for the calibration pulse, or none when it is hidden.
    const double pulse = showCalibration ? 0.5 * big : 0;
    // The last sample index that leaves the pulse's width plus five samples inside the column.
    // Example: 2500 samples, pps 0.4 and a 20-pixel pulse give 2500 - 50 - 5 = 2445.
    const double limit = sampleCount - pulse / pps - 5;
    const paint::TCalibrationPulse calibration =
        paint::calibrationPulse(g, pulse, resolution, pps, static_cast<double>(columnWidth));

    QPolygon trace;
    for (int i = 0; i < leadCount; ++i) {
        if (!leadShows(i, leadCount, columns)) continue;
        const int column = i / rows;
        const int row = i % rows;
        // The row's baseline: the middle of its band, shifted by baselineOffset in tenths of f.
        const int b = paint::clampInt(f * 0.1 * baselineOffset + band / 2 + static_cast<double>(row) * band);
        const std::int16_t* s = leadSamples(i);
        const int mean = leadMean(i);
        auto level = [&](int k) {
            // Deflections are divided by columns, so the two-column layout draws them at half the
            // single-column height.
            return paint::pinCoord(static_cast<std::int64_t>(y0) + b - rise(f, g, s[k], mean, resolution) / columns);
        };
        // Sample 10's x within its column; position then advances pps per sample.
        double position = column * columnWidth + 10 * pps;
        // Where the window holds no recording the trace is left blank: each
        // recorded run is a line of its own.
        const auto flush = [&] {
            if (trace.size() > 1) {
                painter.drawPolyline(trace);
                // Each drawn run is kept in ink so lead names and the heart rate can avoid it.
                ink.runs.push_back(trace);
            }
            trace.resize(0);
        };
        trace.resize(0);
        if (recorded(10)) trace << QPoint(x0 + paint::clampInt(position), level(10));
        int k = 10;
        // Stops at limit or at the last sample, whichever comes first.
        while (k < limit && k + 1 < sampleCount) {
            ++k;
            position += pps;
            if (recorded(k))
                trace << QPoint(x0 + paint::clampInt(position), level(k));
            else
                flush();
        }
        flush();

        // Where the trace ended: the pulse starts here.
        const int pulseFrom = x0 + paint::clampInt(position);
        paint::drawCalibrationPulse(painter, calibration, x0, y0 + b, position, pps, dot);
        // The pulse's box joins the ink only when a pulse was drawn.
        if (calibration.steps > 0)
            ink.boxes.push_back(QRect(QPoint(pulseFrom, y0 + b - calibration.half),
                                      QPoint(x0 + paint::clampInt(position), y0 + b + calibration.half)));
    }
}

void TfrEcgView::CustomDraw(QPainter& painter)
{
    useFont(painter, false, Qt::black);
    if (dx <= 0 || dy <= 0) return;
    // columns is set here on every draw, before rowsFor and drawTraces read it.
    columns = singleColumn ? 1 : 2;
    const bool hasTime = viewTime > 0 && std::isfinite(viewTime);
    const double pixelsPerSecond = hasTime ? dx / viewTime : 0;
    // Pixels of 0.2 s over the full width: with dx 2000 and viewTime 10, pixelsPerSecond is 200,
    // big 40 and f 80.
    const double big = 0.2 * pixelsPerSecond;
    const int f = paint::clampInt(2 * big);
    const int g = gainFactor();
    const int rows = rowsFor(leadCount, columns);
    const int band = dy / rows;

    if (showGrid && hasTime) {
        // The paper is laid out for two columns whatever the layout, so both
        // ECG report strips share one grid pitch.
        const double bigSquare = (dx * 0.5 / viewTime) * 0.2;
        // 0.1 mm in device pixels.
        const int w = mmWidth > 0 ? paint::clampInt(dx * 0.1 / mmWidth) : 1;
        const int lineWidth = std::max(w, 1);
        paint::ecgPaper(painter, x0, y0, dx, dy, bigSquare, lineWidth + dot, lineWidth, QColor(128, 128, 128));
        // Squares of 10 pixels or more get a grey divider two grid lines wide, smaller ones a
        // black divider two dots wide.
        const bool lines = bigSquare >= 10;
        painter.setPen(paint::pen(lines ? QColor(128, 128, 128) : QColor(Qt::black), 2 * (lines ? lineWidth : dot)));
        if (!singleColumn) paint::line(painter, x0 + dx / 2, y0, x0 + dx / 2, y0 + dy);
    }

    TInk ink;
    if (hasTime) {
        try {
            // A failure while plotting goes to paint::drawingFailed, and the texts below are still
            // drawn.
            drawTraces(painter, big, f, g, rows, band, ink);
        } catch (const std::exception&) {
            paint::drawingFailed();
        }
    }

    if (showTimes && hasTime) {
        useFont(painter, true, QColor(128, 128, 128));
        const int tw = paint::textWidth(painter, QStringLiteral("00:00:00"));
        const int th = paint::textHeight(painter);
        // The seconds one label plus 10 pixels spans within a column, which labelStep turns into
        // the spacing between labels.
        const int step = labelStep((tw + 10) * viewTime / dx / columns);
        if (signalStart > 0)
            paint::text(painter, x0 + 5, y0 + dy - 2 * th - 5, paint::shortDate(signalStart + startTime / 86400));
        const double t0 = paint::clockSeconds(signalStart, startTime);
        // Non-finite times or times beyond 1e15 seconds get no labels, so the conversions to long
        // long stay in range.
        if (std::isfinite(t0) && std::fabs(t0) < 1e15) {
            const long long first = paint::firstLabelSecond(t0, step);
            const double lastSecond = std::floor(t0 + viewTime);
            // A label per pixel column at most: a window of absurd length
            // would otherwise pile up labels at one place without end.
            int labels = 0;
            for (long long k = first; k <= lastSecond && labels <= dx; k += step, ++labels) {
                // Centres the label on its second with the window spread over half the width; each
                // label is then written in both halves.
                const int labelX = paint::clampInt(dx * 0.5 * (k - t0) / viewTime) - tw / 2;
                // labelX grows with k, so the first label past the right edge ends the loop, while
                // those left of -20 are only skipped.
                if (labelX >= dx) break;
                if (labelX < -20) continue;
                paint::text(painter, x0 + labelX, y0 + dy - th - 5, paint::clockText(k));
                paint::text(painter, x0 + dx / 2 + labelX, y0 + dy - th - 5, paint::clockText(k));
            }
        }
    }

    useFont(painter, false, Qt::black);
    const int hw = paint::textWidth(painter, QStringLiteral("0")) / 2;
    const int hh = paint::textHeight(painter) / 2;
    // Texts keep a quarter of a digit's width (a pixel at least) off the waves.
    const int pad = std::max(1, hw / 2);
    if (hasTime) {
        useFont(painter, true, Qt::black);
        // The names' scale: columns times big, equal to f in the two-column layout.
        const int n = paint::clampInt(columns * big);
        const int th = paint::textHeight(painter);
        const int columnWidth = dx / columns;
        for (int i = 0; i < leadCount && i < static_cast<int>(leadNames.size()); ++i) {
            if (leadNames[i].empty() || !leadShows(i, leadCount, columns)) continue;
            const int column = i / rows;
            const int row = i % rows;
            const QString name = QString::fromStdString(leadNames[i]);
            // A twelfth of n below the row's top, shifted by baselineOffset as the trace's
            // baseline is.
            const int top = y0 + n / 12 + paint::clampInt(n * 0.1 * baselineOffset + static_cast<double>(row) * band);
            // At its place, or right of a wave that runs through it there
            // (the first QRS of the column): a name over a QRS hides both.
            const int preferred = column * columnWidth + n / 6;
            // clearAfter looks from preferred to the column's end for a place where the name meets
            // no ink in its rows; without one the name stays at preferred.
            const int left = labelplace::clearAfter(preferred, paint::textWidth(painter, name), column * columnWidth,
                                                    (column + 1) * columnWidth,
                                                    ink.columnsWithin(x0, top, top + th - 1, pad))
                                 .value_or(preferred);
            paint::text(painter, x0 + left, top, name);
            // The name joins the ink so the heart rate keeps clear of it.
            ink.boxes.push_back(QRect(x0 + left, top, paint::textWidth(painter, name), th));
        }
    }

    const double rate = heartRate();
    if (rate > 0) {
        useFont(painter, true, Qt::black);
        // Rounded to a whole number, followed by the literal bpm.
        const QString text = formatUserPicture("0 'bpm'", rate);
        const int width = paint::textWidth(painter, text);
        const int th = paint::textHeight(painter);
        // Fourteen half digits from the right edge, or further left when the
        // text would not fit there (low resolutions round the digit down) or
        // a wave runs through it there; higher or lower where the waves leave
        // no room in its row (a rhythm strip hardly taller than its trace).
        const int preferred = std::min(dx - 14 * hw, dx - width - 2);
        // Without a free place from clearPlace the rate goes to preferred, half a text height
        // below the top.
        const QPoint place = ink.clearPlace(x0, preferred, y0 + hh, QSize(width, th), 0, dx, y0 + 1, y0 + dy - th - 1,
                                            std::max(1, hh / 4), pad)
                                 .value_or(QPoint(preferred, y0 + hh));
        paint::text(painter, x0 + place.x(), place.y(), text);
    }
}
