/*
 * Draws the signal as lineCount stacked lines of lineLength seconds each, starting at startTime,
 * with every visible channel in a band of its own. The beat list colours the trace by beat class,
 * and the beat in selectedBeatId is boxed under the trace. draw clears the graphic, then draws the
 * selection, the signal and the time labels, in that order. The scroll bar's value is the index of
 * the first line, and a moved bar sets startTime to value × lineLength. Keys and the wheel change
 * the line length, page through the signal or move the selected beat, and a changed selection is
 * announced through selectionChanged as OnSelectBeat.
 */
#include "displays/TCompressedEcgDisplay.h"

#include "displays/Raster.h"
#include "platform/qt/Colors.h"
#include "platform/qt/QtDates.h"
#include "signal/TBeat.h"
#include "signal/TBeatClass.h"
#include "signal/TBeatClassification.h"
#include "signal/TBeatList.h"
#include "signal/TSignal.h"

#include <QDate>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <qdrawutil.h>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace compressedlayout;

namespace {

// Rows of a deflection: products and shifts in 64 bits, as a single tall band
// times a 16-bit sample overflows 32; the row is held within int.
int deflectionRow(int base, long long counts, long long scale, int shift)
{
    // For example, base 100, counts 1000, scale 20480 and shift 16 give (1000 × 20480) >> 16 =
    // 312, so row -212. The clamp to half the int range leaves room for later row arithmetic.
    const long long y = base - ((counts * scale) >> shift);
    return static_cast<int>(std::clamp<long long>(y, INT_MIN / 2, INT_MAX / 2));
}

// A vertical stroke as the platform draws lines: the end row is left out.
void strokeColumn(QImage& image, int x, int y1, int y2, QRgb colour)
{
    // A stroke from row 5 to row 9 covers 5 to 8; equal ends still set one pixel, so a flat column
    // stays visible.
    if (y1 == y2)
        raster::setPixel(image, x, y1, colour);
    else if (y1 < y2)
        raster::verticalLine(image, x, y1, y2 - 1, colour);
    else
        raster::verticalLine(image, x, y2 + 1, y1, colour);
}

QRgb rgbOf(int colour)
{
    return toQColor(colour).rgb();
}

} // namespace

std::vector<TColorCode::TEntry> TCompressedEcgDisplay::compressedColors()
{
    // The type keys here cover Normal, Ventricular, Supra ventricular and Indeterminado, but not
    // Fusión, so fusion classes fall back to Signal unless a host adds a key for them.
    return {{"Signal", 0x000000},     {"Background", 0xFFFFFF},   {"Grid", 0xC0C0C0},
            {"WeakSignal", 0x808080}, {"BackSelect", 0xD0D0D0},   {"SignalSelect", 0xF0F0F0},
            {"TimeLabel", 0x808080},  {"NameLabel", 0x808080},    {"Highlight", 0xF0F0E0},
            {"Normal", 0x000000},     {"Ventricular", 0x0000FF},  {"Supra ventricular", 0x808080},
            {"Indeterminado", 0x000000}};
}

TCompressedEcgDisplay::TCompressedEcgDisplay(QWidget* owner)
    : TDisplayControl(owner, compressedColors())
{
    // Every channel starts at twice the height.
    channelHeights.fill(2.0);
    scrollBar = new QScrollBar(Qt::Vertical, this);
    scrollBar->setRange(0, lineCount);
    scrollBar->setPageStep(lineCount);
    connect(scrollBar, &QScrollBar::valueChanged, this, &TCompressedEcgDisplay::scrollOnChange);
}

TCompressedEcgDisplay::~TCompressedEcgDisplay() = default;

int TCompressedEcgDisplay::shownChannelCount() const
{
    return signal ? signal->getChannelCount() : 0;
}

void TCompressedEcgDisplay::setSignal(TSignal* value)
{
    signal = value;
    // A new signal starts at its beginning, before updateScroll sizes the bar for it.
    startTime = 0.0;
    updateScroll();
    changed();
}

void TCompressedEcgDisplay::setBeatList(TBeatList* value)
{
    beatList = value;
    changed();
}

void TCompressedEcgDisplay::setBeatClassification(TBeatClassification* value)
{
    classification = value;
    changed();
}

void TCompressedEcgDisplay::setStartTime(double seconds)
{
    startTime = seconds;
    changed();
}

void TCompressedEcgDisplay::setLineLength(double seconds)
{
    // The negated test also rejects NaN.
    if (!(seconds >= 10.0))
        return;
    lineLength = seconds;
    updateScroll();
    changed();
}

void TCompressedEcgDisplay::setLineCount(int count)
{
    if (count <= 0)
        return;
    lineCount = count;
    updateScroll();
    changed();
}

double TCompressedEcgDisplay::getChannelHeight(int channel) const
{
    // Out-of-range channels read as 0.
    return channel >= 0 && channel < channelSlots ? channelHeights[channel] : 0.0;
}

void TCompressedEcgDisplay::setChannelHeight(int channel, double factor)
{
    if (channel >= 0 && channel < channelSlots)
        channelHeights[channel] = factor;
}

void TCompressedEcgDisplay::setSignalStart(double days)
{
    signalStart = days;
    changed();
}

void TCompressedEcgDisplay::changed()
{
    // Without a signal there are no lines, and the bar's maximum comes from lineCount alone.
    const int total = signal ? totalLines(signal->getDuration(), lineLength) : 0;
    const int maximum = scrollMaximum(total, lineCount);
    {
        // The page follows a moved scroll bar here, once, instead of through
        // a nested change.
        const QSignalBlocker block(scrollBar);
        const int before = scrollBar->value();
        scrollBar->setPageStep(lineCount);
        scrollBar->setRange(0, maximum);
        scrollBar->setValue(scrollPosition(startTime, lineLength, maximum));
        // startTime is rewritten only when the bar actually moved, so a startTime between line
        // starts survives while the bar stays put.
        if (scrollBar->value() != before)
            startTime = scrollBar->value() * lineLength;
    }
    updateGraphic();
}

void TCompressedEcgDisplay::updateScroll()
{
    if (!signal)
        return;
    const QSignalBlocker block(scrollBar);
    const int before = scrollBar->value();
    // The value goes to 0 before the range changes, so nothing is clamped on the way.
    scrollBar->setValue(0);
    scrollBar->setRange(0, scrollMaximum(totalLines(signal->getDuration(), lineLength), lineCount));
    scrollBar->setPageStep(lineCount);
    // startTime resets only when the bar was not already at 0, so a start within the first line is
    // kept.
    if (before != 0)
        startTime = 0.0;
}

void TCompressedEcgDisplay::scrollOnChange(int position)
{
    startTime = position * lineLength;
    changed();
}

void TCompressedEcgDisplay::selectionChanged()
{
    emit OnSelectBeat(this);
}

void TCompressedEcgDisplay::resizeGraphic(int width, int height)
{
    scrollBar->setGeometry(std::max(width - scrollWidth, 0), 0, scrollWidth, std::max(height, 1));
    // Unlike the grid, no scroll update runs on a resize; draw uses the new height at once.
    TDisplayControl::resizeGraphic(width < 2 * scrollWidth ? scrollWidth : width - scrollWidth,
                                   std::max(height, 40));
    draw();
}

int TCompressedEcgDisplay::currentLineHeight() const
{
    return lineHeight(graphic.height(), lineCount);
}

int TCompressedEcgDisplay::samplesPerLine() const
{
    return signal ? signal->timeToSample(lineLength) : 0;
}

TSection TCompressedEcgDisplay::section2graphic(const TBeat& beat) const
{
    // The section spans the beat's time to its end; it is empty when the beat is off the page.
    return sectionRect(beat.time, beat.time + beat.duration, startTime, lineLength, lineCount,
                       graphic.width(), currentLineHeight());
}

void TCompressedEcgDisplay::draw()
{
    if (graphic.isNull())
        return;
    clearGraphic();
    drawSelection();
    drawSignal();
    drawTimeLabels();
}

void TCompressedEcgDisplay::clearGraphic()
{
    graphic.fill(toQColor(fixedColor("Background")));
}

void TCompressedEcgDisplay::buildColourMap()
{
    const int L = currentLineHeight();
    // Only lines that fit in the graphic get map rows.
    const int lines = drawnLines(graphic.height(), L, lineCount);
    colourMap.reset(graphic.width(), lines);
    if (!beatList)
        return;
    const int signalColour = fixedColor("Signal");
    // Beats on lines below the graphic are not drawn, so the walk ends there.
    const double end = startTime + std::min(page(), lines * lineLength);
    TBeat beat;
    // The beat under startTime is taken when there is one, so a beat begun before the page still
    // colours its part.
    bool found = beatList->getBeatAt(startTime, beat) || beatList->getBeatAfter(startTime, beat);
    while (found && beat.time < end) {
        if (beat.valid) {
            int colour = signalColour;
            // Unclassified beats (classId 0) and unknown classes draw in Signal; invalid beats are
            // not painted and draw as weak signal.
            if (classification && beat.classId != 0) {
                if (TBeatClass* cls = classification->getClass(beat.classId))
                    colour = colorCode.classColor(cls->getLabel(), cls->getType(), signalColour);
            }
            colourMap.paint(section2graphic(beat), L, colour);
        }
        const double from = beat.time;
        // The next beat must lie strictly later, so a list that returns the same beat again ends
        // the walk instead of looping.
        found = beatList->getBeatAfter(from, beat) && beat.time > from;
    }
}

void TCompressedEcgDisplay::drawSelection()
{
    if (!beatList || selectedBeatId < 0)
        return;
    TBeat beat;
    if (!beatList->getBeat(selectedBeatId, beat))
        return;
    const TSection s = section2graphic(beat);
    // An empty section means the beat is not on the drawn page.
    if (s == TSection{})
        return;
    QPainter painter(&graphic);
    painter.setPen(QPen(toQColor(fixedColor("SignalSelect")), 2));
    painter.setBrush(QBrush(toQColor(fixedColor("BackSelect")),
                            beat.valid ? Qt::SolidPattern : Qt::DiagCrossPattern));
    std::vector<QRect> boxes;
    const int W = graphic.width();
    // A right edge left of the left edge means the beat wraps onto the next line, so it gets one
    // box per line.
    if (s.right >= s.left) {
        boxes.push_back(QRect(QPoint(s.left, s.top), QPoint(s.right - 1, s.bottom - 1)));
    } else {
        // The sides at the line ends fall outside the graphic.
        const int m = (s.top + s.bottom) / 2;
        boxes.push_back(QRect(QPoint(s.left, s.top), QPoint(W + 2, m - 1)));
        boxes.push_back(QRect(QPoint(-3, m), QPoint(s.right - 1, s.bottom - 1)));
    }
    for (const QRect& box : boxes) {
        painter.drawRect(box);
        if (hasFocus())
            qDrawShadePanel(&painter, box, palette(), false, 3);
    }
}

void TCompressedEcgDisplay::drawSignal()
{
    if (!signal || getVisibleChannelCount() == 0)
        return;
    buildColourMap();
    // At least one sample per pixel column uses the min/max envelope; fewer samples draw line
    // segments between samples.
    if (samplesPerLine() >= graphic.width())
        drawSignalCompressed();
    else
        drawSignalExpanded();
}

void TCompressedEcgDisplay::drawSignalCompressed()
{
    const int W = graphic.width();
    const int L = currentLineHeight();
    const std::vector<int> channels = visibleChannelList();
    const int b = bandHeight(L, static_cast<int>(channels.size()));
    const int N = samplesPerLine();
    const int s0 = signal->timeToSample(startTime);
    // The 256 in the scale cancels 8 bits of this shift, so a deflection is counts × band × height
    // >> resolution.
    const int shift = signal->getResolution() + 8;
    const QRgb signalColour = rgbOf(fixedColor("Signal"));
    const QRgb weak = rgbOf(fixedColor("WeakSignal"));
    minima.assign(W, 0);
    maxima.assign(W, 0);
    std::vector<QRgb> palette; // colour of each map entry, resolved once
    const int lines = drawnLines(graphic.height(), L, lineCount);
    for (int i = 0; i < lines; ++i) {
        // A line's first band is centred half a band below the line's top, and each further
        // channel sits one band lower.
        int base = b / 2 + i * L;
        for (int c : channels) {
            const long long scale = static_cast<long long>(b * 256 * channelHeights[c]);
            signal->getChannel(c)->getEnvelope(s0 + i * N, N, minima.data(), maxima.data(), 0, W,
                                               false);
            long long sum = 0;
            for (int x = 0; x < W; ++x)
                sum += (minima[x] + maxima[x]) >> 1;
            // The mean of the column midpoints is removed, so each line centres on its band
            // whatever the baseline.
            const long long mean = sum / W;
            for (int x = 0; x < W; ++x) {
                QRgb colour = signalColour;
                if (beatList) {
                    const int entry = colourMap.at(i, x);
                    // Columns that no beat covers draw in WeakSignal.
                    colour = entry == TColourMap::none ? weak : rgbOf(entry);
                }
                strokeColumn(graphic, x, deflectionRow(base, minima[x] - mean, scale, shift),
                             deflectionRow(base, maxima[x] - mean, scale, shift), colour);
            }
            base += b;
        }
    }
}

void TCompressedEcgDisplay::drawSignalExpanded()
{
    const int W = graphic.width();
    const int L = currentLineHeight();
    const std::vector<int> channels = visibleChannelList();
    const int b = bandHeight(L, static_cast<int>(channels.size()));
    const int N = samplesPerLine();
    if (N <= 0)
        return;
    const int s0 = signal->timeToSample(startTime);
    const int shift = signal->getResolution() + 8;
    // Pixels per sample; for example, W 800 and N 500 give 1.6.
    const double step = double(W) / N;
    const QColor signalColour = toQColor(fixedColor("Signal"));
    QPainter painter(&graphic);
    const int lines = drawnLines(graphic.height(), L, lineCount);
    for (int i = 0; i < lines; ++i) {
        int base = b / 2 + i * L;
        const int first = s0 + i * N;
        for (int c : channels) {
            const long long scale = static_cast<long long>(b * 256 * channelHeights[c]);
            long long sum = 0;
            for (int k = 0; k < N; ++k)
                sum += signal->getSample(c, first + k);
            // The mean is taken over the line's own samples, so each line is centred on its band.
            const long long mean = sum / N;
            double x = 0.0;
            QPoint from(0, deflectionRow(base, signal->getSample(c, first) - mean, scale, shift));
            for (int k = 0; k < N; ++k) {
                const double next = x + step;
                const QPoint to(static_cast<int>(next),
                                deflectionRow(base, signal->getSample(c, first + k + 1) - mean,
                                              scale, shift));
                QColor colour = signalColour;
                if (beatList) {
                    // A segment takes the colour of the column where it starts, held within the
                    // graphic width.
                    const int column = std::min(static_cast<int>(x), W - 1);
                    const int entry = colourMap.at(i, column);
                    colour = entry == TColourMap::none ? toQColor(clSilver) : toQColor(entry);
                }
                painter.setPen(QPen(colour, 1));
                painter.drawLine(from, to);
                from = to;
                x = next;
            }
            base += b;
        }
    }
}

void TCompressedEcgDisplay::drawTimeLabels()
{
    QPainter painter(&graphic);
    QFont font = this->font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(toQColor(fixedColor("TimeLabel")));
    const QFontMetrics metrics(font);
    if (signalStart > 0) {
        // signalStart counts days from 30 December 1899; the label shows the day reached at
        // startTime.
        const double day = std::floor(signalStart + startTime / 86400.0);
        const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(day));
        painter.drawText(70, metrics.ascent(), formatShortDate(date));
    }
    const int L = currentLineHeight();
    const int lines = drawnLines(graphic.height(), L, lineCount);
    // One label per drawn line, at x 5 on each line's first text row.
    const std::vector<std::string> labels = lineLabels(signalStart, startTime, lineLength, lines);
    for (int i = 0; i < lines; ++i)
        painter.drawText(5, i * L + metrics.ascent(), QString::fromStdString(labels[i]));
}

void TCompressedEcgDisplay::selectBeat(const TBeat& beat)
{
    // Only the id changes; callers redraw and announce the change themselves.
    selectedBeatId = beat.id;
}

void TCompressedEcgDisplay::mousePressEvent(QMouseEvent* event)
{
    TDisplayControl::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    if (!selectionMode())
        return;
    const QPoint p = event->position().toPoint();
    double t = 0.0;
    // clickTime fails outside the drawn lines, and the click is then ignored.
    if (!clickTime(p.x(), p.y(), graphic.width(), currentLineHeight(), startTime, lineLength, &t))
        return;
    TBeat beat;
    if (!beatList->getBeatAt(t, beat))
        return;
    selectBeat(beat);
    changed();
    selectionChanged();
}

void TCompressedEcgDisplay::keyPressEvent(QKeyEvent* event)
{
    if (!signal) {
        event->accept();
        return;
    }
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    const double duration = signal->getDuration();
    const bool selecting = selectionMode();
    TBeat beat;
    switch (event->key()) {
    case Qt::Key_Plus:
        // Keypad plus shortens lines only while they are above 10 s, and keypad minus lengthens
        // them only while they are below 30 s.
        if (keypad && lineLength > 10.0) {
            lineLength = shorterLines(lineLength);
            changed();
        }
        break;
    case Qt::Key_Minus:
        if (keypad && lineLength < 30.0) {
            lineLength = longerLines(lineLength);
            changed();
        }
        break;
    case Qt::Key_PageDown:
        // Selects the last beat before the end of the next page, then moves the page there.
        if (selecting && beatList->getBeatBefore(startTime + 2 * page(), beat)) {
            selectBeat(beat);
            selectionChanged();
        }
        setStartTime(pageDownStart(startTime, page(), duration));
        break;
    case Qt::Key_PageUp:
        // Selects the first beat after the start of the previous page.
        if (selecting && beatList->getBeatAfter(startTime - page(), beat)) {
            selectBeat(beat);
            selectionChanged();
        }
        setStartTime(pageUpStart(startTime, page()));
        break;
    case Qt::Key_Home:
        setStartTime(0.0);
        if (selecting) {
            // An empty list has no beat 0: nothing is selected then.
            selectedBeatId = beatList->getCount() > 0 ? 0 : -1;
            selectionChanged();
        }
        changed();
        break;
    case Qt::Key_End:
        setStartTime(lastPageStart(page(), duration));
        if (selecting) {
            // An empty list gives -1, so nothing is selected.
            selectedBeatId = beatList->getCount() - 1;
            selectionChanged();
        }
        changed();
        break;
    case Qt::Key_Right:
    case Qt::Key_Left: {
        if (!selecting || selectedBeatId < 0)
            break;
        const bool forward = event->key() == Qt::Key_Right;
        int id = selectedBeatId;
        bool found = false;
        // Invalid beats are stepped over; when none is found the selection stays.
        while (forward ? beatList->getNextBeat(id, beat) : beatList->getPreviousBeat(id, beat)) {
            if (beat.valid) {
                found = true;
                break;
            }
            id = beat.id;
        }
        if (!found)
            break;
        selectBeat(beat);
        // The page moves by one line when the beat leaves the shown time.
        if (forward && beat.time > startTime + page())
            startTime += lineLength;
        if (!forward && beat.time < startTime)
            startTime -= lineLength;
        changed();
        selectionChanged();
        break;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (!selecting || selectedBeatId < 0)
            break;
        TBeat current;
        if (!beatList->getBeat(selectedBeatId, current))
            break;
        const bool down = event->key() == Qt::Key_Down;
        // The search starts one line length away from the beat's middle, moved by half its
        // duration. For example, a beat at 12.0 s lasting 0.8 s with 10 s lines searches after
        // 21.6 s going down, and before 2.4 s going up.
        const bool found =
            down ? beatList->getBeatAfter(current.time - current.duration / 2 + lineLength, beat)
                 : beatList->getBeatBefore(current.time + current.duration / 2 - lineLength, beat);
        if (!found)
            break;
        selectBeat(beat);
        if (down && beat.time > startTime + page())
            startTime += lineLength;
        if (!down && beat.time < startTime)
            startTime -= lineLength;
        changed();
        selectionChanged();
        break;
    }
    default:
        break;
    }
    // Every key is passed on, handled or not.
    passKeyOn(event);
}

void TCompressedEcgDisplay::wheelEvent(QWheelEvent* event)
{
    event->ignore();
    if (!signal)
        return;
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    if (event->modifiers() & Qt::ControlModifier) {
        const double length = delta > 0 ? shorterLines(lineLength) : longerLines(lineLength);
        // At the length limits the length does not change, and nothing is redrawn.
        if (length != lineLength) {
            lineLength = length;
            changed();
        }
        return;
    }
    // One line per wheel event, through the bar, so scrollOnChange moves startTime.
    scrollBar->setValue(scrollBar->value() + (delta > 0 ? -1 : 1));
}
