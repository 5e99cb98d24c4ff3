// The strip's data, scroll bar, selection and input; its drawing is in
// TLinearEcgDisplayDrawing.cpp.
#include "displays/TLinearEcgDisplay.h"

#include "displays/PaperNavigation.h"
#include "signal/SampleMath.h"
#include "signal/TBeat.h"
#include "signal/TBeatList.h"
#include "signal/TSignal.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

TLinearEcgDisplay::TLinearEcgDisplay(QWidget* parent)
    : TPaperDisplay(parent, paperColors(false))
{
    // Reserves the bar's height at the bottom; resizeGraphic places the bar in that band.
    reservedBottom = scrollBarHeight;
    scrollBar = new QScrollBar(Qt::Horizontal, this);
    scrollBar->setObjectName("scrollBar");
    // The range stays empty until a signal gives it a length. NoFocus keeps keyboard focus on the
    // control, so its keyPressEvent receives the arrows.
    scrollBar->setRange(0, 0);
    scrollBar->setFocusPolicy(Qt::NoFocus);
    // valueChanged fires for programmatic changes too; scrollOnChange ignores those while
    // syncingScroll is set.
    connect(scrollBar, &QScrollBar::valueChanged, this, &TLinearEcgDisplay::scrollOnChange);
}

void TLinearEcgDisplay::setSignal(TSignal* newSignal)
{
    signal = newSignal;
    // updateScroll sets the bar's maximum under the guard; changed() then sets the full range and
    // the position from startTime.
    updateScroll();
    changed();
}

void TLinearEcgDisplay::setBeatList(TBeatList* list)
{
    beatList = list;
    changed();
}

void TLinearEcgDisplay::setBeatClassification(TBeatClassification* classification)
{
    beatClassification = classification;
    changed();
}

void TLinearEcgDisplay::setStartTime(double seconds)
{
    startTime = seconds;
    changed();
}

void TLinearEcgDisplay::setShowCalibrator(bool on)
{
    showCalibrator = on;
    changed();
}

void TLinearEcgDisplay::setSelectedBeatId(int id)
{
    // Re-selecting the current beat neither redraws nor emits. A new id is drawn first, then
    // OnSelectBeat is emitted.
    if (id == selectedBeatId)
        return;
    selectedBeatId = id;
    changed();
    selectionChanged();
}

void TLinearEcgDisplay::selectionChanged()
{
    emit OnSelectBeat(this);
}

strip::TSpan TLinearEcgDisplay::section2graphic(const TBeat& beat) const
{
    // Maps the beat's time and duration to pixels, relative to startTime and viewSpan over the
    // graphic's width.
    return strip::section(beat.time, beat.duration, startTime, viewSpan, graphic.width());
}

void TLinearEcgDisplay::updateScroll()
{
    // Saves and restores the guard, so a call made while the flag is already set does not clear it
    // early.
    const bool had = syncingScroll;
    syncingScroll = true;
    scrollBar->setMaximum(paper::initialScrollMaximum(signal ? signal->getDuration() : 0.0,
                                                      viewSpan, signal != nullptr));
    syncingScroll = had;
}

void TLinearEcgDisplay::changed()
{
    // The bar counts tenths of a second: a startTime of 12.37 s becomes position 123. The guard
    // keeps setValue from re-entering through scrollOnChange.
    const paper::TScrollRange range =
        paper::scrollRange(signal ? signal->getDuration() : 0.0, viewSpan, signal != nullptr);
    const int before = scrollBar->value();
    syncingScroll = true;
    scrollBar->setRange(0, range.maximum);
    scrollBar->setSingleStep(range.smallStep);
    scrollBar->setPageStep(range.largeStep);
    scrollBar->setValue(samplemath::truncateToInt(10 * startTime));
    syncingScroll = false;
    // A start beyond the range snaps to its end, but only when that moved
    // the bar; one that maps to where the bar already is stays as set.
    const int position = scrollBar->value();
    // Example: startTime 500 s with a maximum of 4800. setValue(5000) clamps to 4800; if the bar
    // was at 100 before, startTime becomes 480.0. If the bar already stood at 4800, startTime
    // stays 500.
    if (position != before && samplemath::truncateToInt(10 * startTime) != position)
        startTime = position * 0.1;
    updateGraphic();
}

void TLinearEcgDisplay::scrollOnChange(int position)
{
    if (syncingScroll)
        return;
    // Only a position that differs from the truncated start moves the view. So a start of 12.37 s
    // is not rounded to 12.3 when the bar reports 123.
    if (samplemath::truncateToInt(10 * startTime) != position) {
        startTime = position * 0.1;
        changed();
    }
}

void TLinearEcgDisplay::resizeGraphic(int width, int height)
{
    // The bar spans the bottom edge, using the same minimum size as the graphic, so it stays on
    // the picture's lower border.
    scrollBar->setGeometry(0, std::max(height, paper::minGraphicSize) - scrollBarHeight,
                           std::max(width, paper::minGraphicSize), scrollBarHeight);
    TPaperDisplay::resizeGraphic(width, height);
    // Draws only; Qt repaints a widget after a resize anyway.
    draw();
}

void TLinearEcgDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (graphic.isNull())
        return;
    painter.drawImage(0, 0, graphic);
    // The caliper is drawn over the copied image on every repaint. It never enters `graphic`, so a
    // mouse move only needs update().
    if (caliperDragging)
        drawCaliper(painter);
}

strip::TCaliperReading TLinearEcgDisplay::caliperReading() const
{
    if (!signal)
        return {};
    // Converts the drag's pixel offsets with the graphic's width, the view span, the paper scale
    // and the height unit; without a signal the reading is invalid.
    return strip::caliperReading(caliperEnd.x() - caliperStart.x(), caliperEnd.y() - caliperStart.y(),
                                 graphic.width(), viewSpan, paperGeometry().pixelsPer10mm,
                                 heightUnit);
}

QString TLinearEcgDisplay::caliperIntervalText() const
{
    const strip::TCaliperReading reading = caliperReading();
    if (!reading.valid)
        return {};
    return QString::fromStdString(strip::formatCaliperInterval(reading.milliseconds));
}

QString TLinearEcgDisplay::caliperAmplitudeText() const
{
    const strip::TCaliperReading reading = caliperReading();
    if (!reading.valid)
        return {};
    // The reading follows the user's decimal separator, like every number
    // the class library formats.
    const QString point = locale().decimalPoint();
    // Falls back to '.' when the separator is not a single Latin-1 character, since toLatin1 gives
    // 0 then.
    const char separator = point.size() == 1 && point.at(0).toLatin1() ? point.at(0).toLatin1() : '.';
    return QString::fromStdString(strip::formatCaliperAmplitude(reading.millivolts, separator));
}

void TLinearEcgDisplay::drawCaliper(QPainter& painter)
{
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawLine(caliperStart, caliperEnd);
    // For a drag to the right and down, the box spans end+10..end+90 across and end-50..end+10
    // down, an 80×60 box beside the end point. It mirrors for other directions.
    const int sx = caliperEnd.x() >= caliperStart.x() ? 1 : -1;
    const int sy = caliperEnd.y() >= caliperStart.y() ? 1 : -1;
    const QRect box = QRect(QPoint(caliperEnd.x() + 10 * sx, caliperEnd.y() + 10 * sy),
                            QPoint(caliperEnd.x() + 90 * sx, caliperEnd.y() - 50 * sy))
                          .normalized();
    painter.drawRect(box);
    const QString interval = caliperIntervalText();
    // Without a valid reading, only the empty box is drawn.
    if (interval.isEmpty())
        return;
    const int ascent = painter.fontMetrics().ascent();
    painter.drawText(box.left() + 5, box.top() + 5 + ascent, interval);
    painter.drawText(box.left() + 5, box.top() + 20 + ascent, caliperAmplitudeText());
}

void TLinearEcgDisplay::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    const QPoint at = event->position().toPoint();
    // Outside selection mode, a press starts a caliper drag at this point; mouseMoveEvent then
    // moves its end.
    if (!beatSelectionMode) {
        caliperDragging = true;
        caliperStart = at;
        caliperEnd = at;
        return;
    }
    if (!beatList)
        return;
    const double t = strip::xToTime(at.x(), startTime, viewSpan, width());
    // A placeholder that getBeatAt fills. Clicking the selected beat again emits nothing.
    TBeat beat(0, nullptr);
    // Deleted beats can be picked too: the strip shows them hatched.
    if (beatList->getBeatAt(t, beat) && beat.id != selectedBeatId) {
        selectedBeatId = beat.id;
        changed();
        selectionChanged();
    }
}

void TLinearEcgDisplay::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (caliperDragging) {
        caliperEnd = event->position().toPoint();
        update();
    }
}

void TLinearEcgDisplay::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // The last caliper picture stays until the next repaint.
    caliperDragging = false;
}

void TLinearEcgDisplay::zoom(double newViewTime)
{
    // Zooms about the view's centre: with start 10 and span 4 the centre is 12, so a new span of 2
    // gives start 11. changed() then fits the start into the scroll range.
    const double centre = startTime + 0.5 * viewSpan;
    viewTime = paper::clampViewTime(newViewTime);
    viewSpan = paper::viewSpanOf(viewTime, widthUnit);
    startTime = centre - 0.5 * viewSpan;
    changed();
}

void TLinearEcgDisplay::selectFromKey(int id)
{
    // No redraw here; each key case redraws afterwards through changed() or setStartTime.
    selectedBeatId = id;
    selectionChanged();
}

namespace {

// The beat after (or before) `id` that is not deleted; deleted beats are
// passed over.
bool validNeighbour(TBeatList& beats, int id, bool forward, TBeat& beat)
{
    while (forward ? beats.getNextBeat(id, beat) : beats.getPreviousBeat(id, beat)) {
        if (beat.valid) return true;
        // Continues from the skipped beat, so several deleted beats in a row are passed over.
        id = beat.id;
    }
    return false;
}

}  // namespace

void TLinearEcgDisplay::keyPressEvent(QKeyEvent* event)
{
    if (!signal) {
        // Without a signal, keys are neither handled nor reported through OnKeyDown; ignoring them
        // lets the parent receive them.
        event->ignore();
        return;
    }
    const double duration = signal->getDuration();
    TBeat beat(0, nullptr);
    switch (event->key()) {
    case Qt::Key_Plus:
        if (paper::canZoomIn(viewSpan))
            zoom(paper::zoomedInViewTime(viewTime));
        break;
    case Qt::Key_Minus:
        if (paper::canZoomOut(viewSpan))
            zoom(paper::zoomedOutViewTime(viewTime));
        break;
    case Qt::Key_PageDown:
        // Selects the last beat before the end of the page about to be shown. It then moves five
        // fifths of a span, redrawing at each step, and stops once the page end passes the
        // duration. Example: span 10 and start 0 give 2, 4, 6, 8, 10.
        if (selectsBeats() && beatList->getBeatBefore(startTime + 2 * viewSpan, beat))
            selectFromKey(beat.id);
        for (int i = 0; i < 5 && startTime + viewSpan <= duration; ++i)
            setStartTime(startTime + 0.2 * viewSpan);
        break;
    case Qt::Key_PageUp:
        // Mirrors PageDown: selects the first beat after one span before the start, then moves
        // back five fifths of a span while the start is above 0.
        if (selectsBeats() && beatList->getBeatAfter(startTime - viewSpan, beat))
            selectFromKey(beat.id);
        for (int i = 0; i < 5 && startTime > 0; ++i)
            setStartTime(startTime - 0.2 * viewSpan);
        break;
    case Qt::Key_Home:
        // Sets the start directly and redraws once; changed() fits it into the scroll range. With
        // selection, the beat id 0 is selected.
        startTime = 0;
        if (selectsBeats() && beatList->getCount() > 0)
            selectFromKey(0);
        changed();
        break;
    case Qt::Key_End:
        // Puts the last span of the signal on the screen.
        startTime = duration - viewSpan;
        if (selectsBeats() && beatList->getCount() > 0)
            selectFromKey(beatList->getCount() - 1);
        changed();
        break;
    case Qt::Key_Up:
        // Up and Down move the traces by one step of verticalOffset.
        verticalOffset -= 1;
        changed();
        break;
    case Qt::Key_Down:
        verticalOffset += 1;
        changed();
        break;
    case Qt::Key_Right:
        // With a selected beat, the arrow selects the next valid beat and scrolls just far enough
        // to show its end. Example: beat at 19.6 s lasting 0.8 s, start 10, span 10 gives start
        // 10.4.
        if (!selectsBeats()) {
            setStartTime(paper::stepRight(startTime, viewSpan, duration));
        } else if (selectedBeatId >= 0) {
            if (validNeighbour(*beatList, selectedBeatId, true, beat)) {
                selectedBeatId = beat.id;
                if (beat.time + beat.duration > startTime + viewSpan)
                    startTime = beat.time + beat.duration - viewSpan;
                changed();
                selectionChanged();
            }
        }
        break;
    case Qt::Key_Left:
        if (!selectsBeats()) {
            setStartTime(paper::stepLeft(startTime, viewSpan));
        } else if (selectedBeatId >= 0) {
            if (validNeighbour(*beatList, selectedBeatId, false, beat)) {
                selectedBeatId = beat.id;
                if (beat.time < startTime)
                    startTime = beat.time;
                changed();
                selectionChanged();
            }
        }
        break;
    default:
        // An unhandled key still reaches the host through OnKeyDown and is ignored, so the parent
        // can act on it too.
        passKeyOn(event);
        event->ignore();
        return;
    }
    // Handled keys are reported to the host as well.
    passKeyOn(event);
    event->accept();
}

void TLinearEcgDisplay::wheelEvent(QWheelEvent* event)
{
    // The wheel is handled here and never passed on to a scrolling parent.
    event->accept();
    // Some platforms turn a Shift+wheel turn into a horizontal one.
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    // Nothing happens without a signal or a turn; the event stays accepted.
    if (!signal || delta == 0)
        return;
    // Shift with the wheel zooms: a turn away from the user zooms in, a turn towards the user
    // zooms out.
    if (event->modifiers() & Qt::ShiftModifier) {
        if (delta > 0 && paper::canZoomIn(viewSpan))
            zoom(paper::zoomedInViewTime(viewTime));
        else if (delta < 0 && paper::canZoomOut(viewSpan))
            zoom(paper::zoomedOutViewTime(viewTime));
        return;
    }
    // Without Shift, a turn away from the user steps the view later in time and a turn towards the
    // user steps it earlier.
    if (delta > 0)
        setStartTime(paper::stepRight(startTime, viewSpan, signal->getDuration()));
    else
        setStartTime(paper::stepLeft(startTime, viewSpan));
}
