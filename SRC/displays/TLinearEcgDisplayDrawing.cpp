// The strip's picture, drawn whole at every change in one pass per step:
// background, highlight, selection, grid, traces, time labels, lead names,
// annotations.
#include "displays/TLinearEcgDisplay.h"

#include "displays/Raster.h"
#include "displays/SweepPage.h"
#include "platform/qt/Colors.h"
#include "platform/qt/QtDates.h"
#include "platform/qt/QtNumbers.h"
#include "signal/TBeat.h"
#include "signal/TBeatClass.h"
#include "signal/TBeatClassification.h"
#include "signal/TBeatList.h"
#include "signal/TChannel.h"
#include "signal/TSignal.h"

#include <QDate>
#include <QPainter>
#include <QPolygon>

#include <cmath>

namespace {

// Colours of the wave marks; fixed, no colour key changes them.
struct TWaveMark {
    int leadValue;
    const char* letter;
    int color;
};
// Wave marks are drawn in this order at each lead, so where two points fall together the later
// letter paints over the earlier.
constexpr TWaveMark waveMarks[] = {{TBeat::lvP, "P", 0x0000FF},
                                   {TBeat::lvQ, "Q", 0xFF0000},
                                   {TBeat::lvR, "R", 0x008000},
                                   {TBeat::lvS, "S", 0x000080},
                                   {TBeat::lvT, "T", 0x800080}};

// Days from the class library's date origin (30 Dec 1899) to a QDate.
QDate dateOfDays(double days)
{
    // The floor drops the time of day and rounds negative values down: 1.75 gives 31 Dec 1899, and
    // -0.25 gives 29 Dec 1899.
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(days)));
}

} // namespace

// Highlight and selection are painted before the grid and traces so that both stay visible over
// the filled bands. The first painter is closed before drawGrid and drawSignal, because a Qt paint
// device takes one active painter at a time and those steps paint on the image themselves.
void TLinearEcgDisplay::draw()
{
    // There is no image before the first resize; nothing is drawn until then.
    if (graphic.isNull())
        return;
    clearGraphic();
    {
        QPainter painter(&graphic);
        drawHighlight(painter);
        drawSelection(painter);
    }
    drawGrid();
    drawSignal();
    QPainter painter(&graphic);
    drawTimeLabels(painter);
    drawNameLabels(painter);
    if (showAnnotations)
        drawAnnotation(painter);
}

void TLinearEcgDisplay::drawHighlight(QPainter& painter)
{
    // A zero-length or reversed highlight range draws nothing.
    if (!signal || viewSpan == 0 || !(highlightEnd > highlightStart))
        return;
    const strip::TSpan span = strip::section(highlightStart, highlightEnd - highlightStart,
                                             startTime, viewSpan, graphic.width());
    if (span.empty)
        return;
    // The band covers the full image height, grid and labels included.
    painter.fillRect(QRect(span.left, 0, span.right - span.left, graphic.height()),
                     toQColor(fixedColor("Highlight")));
}

void TLinearEcgDisplay::drawSelection(QPainter& painter)
{
    if (!beatList || selectedBeatId < 0)
        return;
    // The placeholder beat is filled by getBeat. An unknown id leaves the strip without a
    // selection mark.
    TBeat beat(0, nullptr);
    if (!beatList->getBeat(selectedBeatId, beat))
        return;
    const strip::TSpan span = section2graphic(beat);
    if (span.empty)
        return;
    const QRect rect(span.left, 0, span.right - span.left, graphic.height());
    painter.save();
    painter.setPen(QPen(toQColor(fixedColor("SignalSelect")), 2));
    // A beat marked not valid is hatched with a diagonal cross instead of a solid fill.
    painter.setBrush(QBrush(toQColor(fixedColor("BackSelect")),
                            beat.valid ? Qt::SolidPattern : Qt::DiagCrossPattern));
    // The rectangle is inset one pixel so the two-pixel pen stays inside the beat's span.
    painter.drawRect(rect.adjusted(1, 1, -1, -1));
    // Each of the three nested rectangles draws light top and left edges and dark bottom and right
    // edges, which makes the frame look raised.
    if (hasFocus()) {
        // A raised frame three pixels wide inside the span.
        const QColor light = palette().color(QPalette::Light);
        const QColor shadow = palette().color(QPalette::Dark);
        painter.setBrush(Qt::NoBrush);
        for (int i = 0; i < 3; ++i) {
            const QRect r = rect.adjusted(i, i, -1 - i, -1 - i);
            painter.setPen(QPen(light, 1));
            painter.drawLine(r.topLeft(), r.topRight());
            painter.drawLine(r.topLeft(), r.bottomLeft());
            painter.setPen(QPen(shadow, 1));
            painter.drawLine(r.bottomLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomRight());
        }
    }
    painter.restore();
}

void TLinearEcgDisplay::drawGrid()
{
    drawPaperGrid(graphic, gridColor);
}

int TLinearEcgDisplay::beatColor(const TBeat& beat) const
{
    // Class id 0 and an id the classification does not know both fall back to the plain trace
    // colour; the colour code also gets signalColor as its own fallback.
    if (beatClassification && beat.classId != 0) {
        if (TBeatClass* beatClass = beatClassification->getClass(beat.classId))
            return colorCode.classColor(beatClass->getLabel(), beatClass->getType(), signalColor);
    }
    return signalColor;
}

void TLinearEcgDisplay::buildColumnColors()
{
    const int width = graphic.width();
    // Every column starts at -1, which means plain trace colour. Columns of invalid beats and gaps
    // between beats keep that value.
    columnColors.assign(static_cast<std::size_t>(width), -1);
    if (!beatList)
        return;
    TBeat beat(0, nullptr);
    // getBeatAt is tried first and getBeatAfter only when it finds nothing. The walk then follows
    // getNextBeat until a beat starts at or past the window's end.
    bool found = beatList->getBeatAt(startTime, beat) || beatList->getBeatAfter(startTime, beat);
    while (found && beat.time < startTime + viewSpan) {
        if (beat.valid) {
            const int color = beatColor(beat);
            const strip::TSpan span = section2graphic(beat);
            const int left = std::max(span.left, 0);
            const int right = std::min(span.right, width);
            // Spans are clipped to the image. Where two beats share a column, the later beat's
            // colour wins.
            for (int x = left; x < right; ++x)
                columnColors[static_cast<std::size_t>(x)] = color;
        }
        found = beatList->getNextBeat(beat.id, beat);
    }
}

int TLinearEcgDisplay::channelReference(int channel, int first, int count) const
{
    // An empty window gives a reference of 0. The signal is dereferenced without a check, so
    // callers test it first.
    if (count <= 0)
        return 0;
    // The sum is kept in a long long so that long windows of large counts cannot overflow an int.
    // The division truncates toward zero: samples -3 and -4 give -3.
    long long sum = 0;
    for (int k = first; k < first + count; ++k)
        sum += signal->getSample(channel, k);
    return static_cast<int>(sum / count);
}

int TLinearEcgDisplay::calibrationColumns() const
{
    const int width = graphic.width();
    if (!showCalibrator || !signal || viewSpan == 0 || getVisibleChannelCount() == 0)
        return 0;
    // A window with fewer samples than columns is drawn by drawSignalExpanded, which never draws
    // the pulse.
    if (strip::window(signal->getSamplingRate(), startTime, viewSpan).count < width)
        return 0;
    // The pulse is never wider than the image.
    return std::min(strip::calibrationWidth(paperGeometry().bigSquare, widthUnit), width);
}

void TLinearEcgDisplay::drawSignal()
{
    if (!signal || viewSpan == 0 || getVisibleChannelCount() == 0)
        return;
    const strip::TWindow w = strip::window(signal->getSamplingRate(), startTime, viewSpan);
    if (w.count <= 0)
        return;
    buildColumnColors();
    // With more columns than samples the trace is drawn as lines between samples; otherwise as one
    // min-max stroke per column. A 500-sample window is expanded on 800 columns and compressed on
    // 400.
    if (w.count < graphic.width())
        drawSignalExpanded();
    else
        drawSignalCompressed();
}

void TLinearEcgDisplay::drawSignalExpanded()
{
    const int width = graphic.width();
    const strip::TWindow w = strip::window(signal->getSamplingRate(), startTime, viewSpan);
    // The horizontal step per sample: 500 samples on 800 columns give 1.6 pixels.
    const double dx = static_cast<double>(width) / w.count;
    const paper::TSampleScale scale = sampleScale();
    const std::vector<int> channels = visibleChannelList();
    const std::vector<int> rows = baselines();
    // Columns outside the image or marked -1 use signalColor.
    const auto colorAt = [&](int x) {
        const int c = x >= 0 && x < width ? columnColors[static_cast<std::size_t>(x)] : -1;
        return c < 0 ? signalColor : c;
    };

    QPainter painter(&graphic);
    QPolygon run;
    // Runs of segments of one colour are drawn as one polyline.
    const auto flush = [&](int color) {
        if (run.size() > 1) {
            painter.setPen(QPen(toQColor(color), 1));
            painter.drawPolyline(run);
        }
    };
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const int channel = channels[c];
        const int y0 = rows[c];
        const int ref = channelReference(channel, w.first, w.count);
        if (interpolateMode == imCubic) {
            // The input holds count + 3 samples starting one sample before the window, which is
            // the length read on the next line.
            resampleIn.resize(static_cast<std::size_t>(w.count) + 3);
            resampleOut.resize(static_cast<std::size_t>(width));
            signal->getSamples(channel, w.first - 1, w.count + 3, resampleIn.data());
            sweep::cubicResample(resampleIn.data(), w.count, width, resampleOut.data());
            run.clear();
            int color = colorAt(0);
            run << QPoint(0, paper::valueToY(scale, y0, resampleOut[0], ref));
            for (int i = 1; i < width; ++i) {
                const QPoint p(i, paper::valueToY(scale, y0, resampleOut[i], ref));
                // When the colour changes, the last point of the finished run starts the new one,
                // so the two colours join without a gap.
                if (colorAt(i) != color) {
                    flush(color);
                    const QPoint last = run.last();
                    run.clear();
                    run << last;
                    color = colorAt(i);
                }
                run << p;
            }
            flush(color);
            continue;
        }
        double x = 0.0;
        run.clear();
        run << QPoint(0, paper::countToY(scale, y0, signal->getSample(channel, w.first), ref));
        int color = colorAt(0);
        // The loop reaches first + count inclusive: count segments end near x = width. Each
        // segment takes the colour of its left column.
        for (int k = w.first + 1; k <= w.first + w.count; ++k) {
            const int segmentColor = colorAt(static_cast<int>(x));
            if (segmentColor != color) {
                flush(color);
                const QPoint last = run.last();
                run.clear();
                run << last;
                color = segmentColor;
            }
            // x accumulates as a double and is truncated only when a point is placed, so rounding
            // does not build up across the window.
            x += dx;
            run << QPoint(static_cast<int>(x), paper::countToY(scale, y0, signal->getSample(channel, k), ref));
        }
        flush(color);
    }

    // Marks are drawn only when samples lie at least 4 pixels apart. Each is a small square filled
    // with the background colour at the sample's point.
    if (sampleMarks && dx >= 4) {
        painter.setPen(QPen(toQColor(signalColor), 1));
        painter.setBrush(toQColor(backgroundColor));
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const int ref = channelReference(channels[c], w.first, w.count);
            for (int k = w.first; k < w.first + w.count; ++k) {
                const int x = static_cast<int>((k - w.first) * dx);
                const int y = paper::countToY(scale, rows[c], signal->getSample(channels[c], k), ref);
                painter.drawRect(x - 1, y - 1, 2, 2);
            }
        }
    }
}

void TLinearEcgDisplay::drawSignalCompressed()
{
    const int width = graphic.width();
    const strip::TWindow w = strip::window(signal->getSamplingRate(), startTime, viewSpan);
    const paper::TSampleScale scale = sampleScale();
    const paper::TGeometry g = paperGeometry();
    const std::vector<int> channels = visibleChannelList();
    const std::vector<int> rows = baselines();
    const QRgb trace = toQColor(signalColor).rgb();
    const int pulse = calibrationColumns();
    const int pulseHalf = strip::calibrationHalfHeight(scale.m, g.bigSquare, scale.r);
    // Colours resolved once per column, not once per column and channel.
    std::vector<QRgb> columnRgb(static_cast<std::size_t>(width), trace);
    for (int j = 0; j < width; ++j) {
        const int c = columnColors[static_cast<std::size_t>(j)];
        if (c >= 0)
            columnRgb[static_cast<std::size_t>(j)] = toQColor(c).rgb();
    }
    mins.assign(static_cast<std::size_t>(width), 0);
    maxs.assign(static_cast<std::size_t>(width), 0);
    for (std::size_t c = 0; c < channels.size(); ++c) {
        signal->getChannel(channels[c])->getEnvelope(w.first, w.count, mins.data(), maxs.data(), 0,
                                                     width, false);
        // The reference is the mean of the columns' mid-points, so every
        // trace sits on its baseline whatever its offset in counts.
        long long sum = 0;
        for (int j = 0; j < width; ++j)
            sum += (static_cast<long long>(mins[j]) + maxs[j]) >> 1;
        const long long ref = sum / width;
        const int y0 = rows[c];
        // The rightmost pulse columns are left free for the calibration pulse.
        for (int j = 0; j < width - pulse; ++j) {
            const int ya = paper::countToY(scale, y0, mins[j] - ref, 0);
            const int yb = paper::countToY(scale, y0, maxs[j] - ref, 0);
            const QRgb color = columnRgb[static_cast<std::size_t>(j)];
            // A column whose minimum and maximum land on the same row gets a single pixel.
            if (ya == yb)
                raster::setPixel(graphic, j, ya, color);
            else
                raster::verticalLine(graphic, j, ya, yb, color);
        }
        if (pulse <= 0)
            continue;
        // 1 mV pulse (256 counts) centred on the baseline, half the block
        // wide, with a quarter of low level on each side.
        const int rise = width - static_cast<int>(0.75 * pulse);
        const int fall = width - static_cast<int>(0.25 * pulse);
        int level = y0 + pulseHalf;
        for (int j = width - pulse; j < width; ++j) {
            if (j == rise) {
                raster::verticalLine(graphic, j, level, y0 - pulseHalf, trace);
                level = y0 - pulseHalf;
            } else if (j == fall) {
                raster::verticalLine(graphic, j, level, y0 + pulseHalf, trace);
                level = y0 + pulseHalf;
            }
            raster::setPixel(graphic, j, level, trace);
        }
    }
}

void TLinearEcgDisplay::drawTimeLabels(QPainter& painter)
{
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(toQColor(fixedColor("TimeLabel")));
    const QFontMetrics metrics = painter.fontMetrics();
    // The template's width sets how wide strip::timeLabels treats each label.
    const int tw = metrics.horizontalAdvance(QStringLiteral("00:00:00"));
    const int th = metrics.height();
    const int height = graphic.height();
    // The date is drawn one text row above the times, and only when signalStart is positive.
    if (signalStart > 0) {
        // The window's start in seconds is converted to days before being added. Crossing midnight
        // therefore moves the date: 45000.9 days plus 9000 seconds floors to day 45001.
        const QDate date = dateOfDays(signalStart + startTime / 86400.0);
        painter.drawText(5, height - 2 * th - 5 + metrics.ascent(),
                         formatShortDate(date));
    }
    for (const strip::TTimeLabel& label :
         strip::timeLabels(signalStart, startTime, viewSpan, graphic.width(), tw, calibrationColumns())) {
        painter.drawText(label.x, height - th - 5 + metrics.ascent(),
                         QString::fromStdString(label.text));
    }
}

void TLinearEcgDisplay::drawAnnotation(QPainter& painter)
{
    const std::vector<int> channels = visibleChannelList();
    if (!signal || !beatList || channels.empty() || viewSpan == 0)
        return;
    const int width = graphic.width();
    // p1 is pixels per second, and it decides whether the detailed marks are drawn.
    const double p1 = width / viewSpan;
    const bool detailed = strip::detailedAnnotations(p1);
    QFont regular = font();
    regular.setBold(false);
    painter.setFont(regular);
    const QFontMetrics metrics = painter.fontMetrics();
    const int tw = metrics.horizontalAdvance(QStringLiteral(" RR 0.00 "));
    const strip::TWindow w = strip::window(signal->getSamplingRate(), startTime, viewSpan);
    const paper::TSampleScale scale = sampleScale();
    const std::vector<int> rows = baselines();
    std::vector<int> refs;
    // The window means are needed only for the wave marks, which are drawn only in detailed mode.
    if (detailed) {
        for (int channel : channels)
            refs.push_back(channelReference(channel, w.first, w.count));
    }
    const QColor background = toQColor(backgroundColor);

    TBeat beat(0, nullptr);
    bool found = beatList->getBeatAt(startTime, beat) || beatList->getBeatAfter(startTime, beat);
    for (; found && beat.time < startTime + viewSpan; found = beatList->getNextBeat(beat.id, beat)) {
        if (!beat.valid)
            continue;
        const double f = beat.getLeadValue(0, TBeat::lvFiducial);
        const double rr = beat.getValue(TBeat::bvRR);
        const double mrr = beat.getValue(TBeat::bvMeanRR);
        const QColor color = toQColor(strip::prematurityColor(rr, mrr));
        // The marker's position comes from lead 0's fiducial point, whichever leads are shown.
        // clampCoordinate bounds the truncated value before it is compared with the width.
        const int x = paper::clampCoordinate(std::trunc((f - startTime) * p1));
        if (x >= 0 && x < width) {
            painter.setPen(QPen(color, 1));
            painter.setBrush(color);
            const QPoint triangle[] = {QPoint(x - 3, 2), QPoint(x, 10), QPoint(x + 3, 2)};
            painter.drawPolygon(triangle, 3);
            if (detailed) {
                // The RR line runs left from the marker, two pixels shorter than the interval: at
                // 100 pixels per second an RR of 0.8 gives 78 pixels.
                const int rrLength = paper::clampCoordinate(std::trunc(rr * p1)) - 2;
                painter.setPen(QPen(color, 2));
                painter.drawLine(x - rrLength, 6, x, 6);
                const QString text = " RR " + formatUserFixed(rr, 2) + " ";
                // The RR text sits to the left of the marker, one template width plus 5 pixels
                // away, on a background-filled cell sized to the actual text.
                const QRect cell(x - tw - 5, 8, metrics.horizontalAdvance(text), metrics.height());
                painter.fillRect(cell, background);
                painter.setPen(color);
                painter.drawText(cell.left(), cell.top() + metrics.ascent(), text);
            }
        }
        // Wave marks are drawn even when the beat's marker falls outside the image.
        if (!detailed)
            continue;
        for (std::size_t k = 0; k < channels.size(); ++k) {
            const int lead = channels[k];
            for (const TWaveMark& mark : waveMarks) {
                // A lead without this wave point gets a time one second before the window, so its
                // column is negative and it is skipped.
                const double t = beat.hasLeadValue(lead, mark.leadValue)
                                     ? beat.getLeadValue(lead, mark.leadValue)
                                     : startTime - 1;
                const int xm = paper::clampCoordinate(std::trunc((t - startTime) * p1));
                if (xm < 0 || xm >= width)
                    continue;
                // The mark's height is the trace value at the sample nearest t, measured against
                // the same window mean the expanded drawing uses.
                const int y = paper::countToY(scale, rows[k],
                                              signal->getSample(lead, signal->timeToSample(t)), refs[k]);
                const QColor markColor = toQColor(mark.color);
                // The two corner points make a 5 by 5 square centred on the point. The letter is
                // placed 15 pixels below the point.
                painter.fillRect(QRect(QPoint(xm - 2, y - 2), QPoint(xm + 2, y + 2)), markColor);
                const QString letter = QString::fromLatin1(mark.letter);
                const QRect cell(xm - 2, y + 15, metrics.horizontalAdvance(letter), metrics.height());
                painter.fillRect(cell, background);
                painter.setPen(markColor);
                painter.drawText(cell.left(), cell.top() + metrics.ascent(), letter);
            }
        }
    }
}
