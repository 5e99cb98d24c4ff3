/*
 * Fills the base grid with the beats of one class: selectedClassId picks the class, cell k holds
 * the class's beat k, and the published id is that beat's id in selectedBeatId. The base grid asks
 * for cellCount, publishedIdAt, clickSelects and drawCells. The setters reset or move the current
 * cell and then call selectionChanged, which publishes the id and emits OnSelectBeat.
 * cellOfPublished is not overridden, so after a rebuild the frame stays on its cell.
 */
#include "displays/TBeatSelectionDisplay.h"

#include "displays/Raster.h"
#include "platform/qt/Colors.h"
#include "platform/qt/QtNumbers.h"
#include "signal/TBeat.h"
#include "signal/TBeatClass.h"
#include "signal/TBeatClassification.h"
#include "signal/TSignal.h"

#include <QPainter>

#include <algorithm>

using namespace beatgrid;

TBeatSelectionDisplay::TBeatSelectionDisplay(QWidget* owner) : TBeatGridDisplay(owner) {}

TBeatSelectionDisplay::~TBeatSelectionDisplay() = default;

int TBeatSelectionDisplay::shownChannelCount() const
{
    // Without a classification or a signal no channel is shown.
    return classification && classification->getSignal()
               ? classification->getSignal()->getChannelCount()
               : 0;
}

TBeatClass* TBeatSelectionDisplay::getSelectedClass() const
{
    if (!classification)
        return nullptr;
    // selectedClassId above 0 names an ordinary class, 0 the unclassified beats and -1 the false
    // beats; any other value, noClass included, gives null.
    if (selectedClassId > 0)
        return classification->getClass(selectedClassId);
    if (selectedClassId == 0)
        return classification->unclassifiedClass();
    if (selectedClassId == -1)
        return classification->falseBeatClass();
    return nullptr;
}

int TBeatSelectionDisplay::cellCount() const
{
    const TBeatClass* cls = getSelectedClass();
    return cls ? cls->getBeatCount() : 0;
}

void TBeatSelectionDisplay::setBeatClassification(TBeatClassification* value)
{
    classification = value;
    recalcSize();
    // Marks index the cells of the old classification, so they are dropped.
    marks.clear();
    changed();
}

void TBeatSelectionDisplay::setSelectedClassId(int id)
{
    // Without a classification the id is not stored, so a class chosen before the classification
    // arrives is forgotten.
    if (!classification || id == selectedClassId)
        return;
    selectedClassId = id;
    recalcSize();
    current = 0;
    marks.clear();
    // The marks are cleared and sized to the new class before selectionChanged publishes the beat
    // of cell 0, or -1 for an empty class.
    marks.resize(cellCount());
    selectionChanged();
    changed();
}

void TBeatSelectionDisplay::setSelectedBeatId(int id)
{
    TBeatClass* cls = getSelectedClass();
    if (id == selectedBeatId || !cls)
        return;
    TBeat beat;
    // A linear search over the class's beats; when no beat has the id, the current cell stays
    // where it is.
    for (int k = 0; k < cls->getBeatCount(); ++k) {
        if (cls->getBeat(k, beat) && beat.id == id) {
            current = k;
            selectionChanged();
            changed();
            return;
        }
    }
}

Vector TBeatSelectionDisplay::getBeatPattern(const TBeat& beat, int lead) const
{
    const TBeatClass* cls = getSelectedClass();
    if (!cls) {
        const int rate = beat.signal ? beat.signal->getSamplingRate() : 0;
        // Without a class the length is half the sampling rate, and at least 1: 250 Hz gives 125
        // samples, and a missing signal gives 1.
        return Vector(std::max(static_cast<int>(rate * 0.5), 1));
    }
    // The class cuts the same window the template is averaged from.
    Vector window = cls->getBeatWindow(beat, lead);
    window.normalize();
    return window;
}

void TBeatSelectionDisplay::getMultipleSelectionBeats(int* ids) const
{
    const TBeatClass* cls = getSelectedClass();
    if (!cls || !ids)
        return;
    TBeat beat;
    // Cells whose beat cannot be read are skipped, so fewer ids than getMultipleSelectionCount may
    // be written.
    for (int k : markedCells()) {
        if (cls->getBeat(k, beat))
            *ids++ = beat.id;
    }
}

int TBeatSelectionDisplay::publishedIdAt(int k) const
{
    const TBeatClass* cls = getSelectedClass();
    TBeat beat;
    // -1 when there is no class or cell k lies past its beats.
    return cls && cls->getBeat(k, beat) ? beat.id : -1;
}

void TBeatSelectionDisplay::selectionChanged()
{
    // With no class shown, or a class without beats, no beat is current and
    // the host is told -1 rather than the beat of a cell that is not there.
    current = clampCurrent(current, cellCount());
    selectedBeatId = publishedIdAt(current);
    emit OnSelectBeat(this);
}

bool TBeatSelectionDisplay::clickSelects(int k)
{
    const int id = publishedIdAt(k);
    // A click on an empty cell, or on the beat already published, neither moves the frame nor
    // publishes again.
    return id >= 0 && id != selectedBeatId;
}

void TBeatSelectionDisplay::drawCells(QPainter& painter)
{
    TBeatClass* cls = getSelectedClass();
    if (!cls)
        return;
    int colour = clBlack;
    // False beats draw silver and unclassified beats black; any other class uses its colour-code
    // colour, with black as the fallback.
    if (cls == classification->falseBeatClass())
        colour = clSilver;
    else if (cls != classification->unclassifiedClass())
        colour = colorCode.classColor(cls->getLabel(), cls->getType(), clBlack);
    const QRgb traceColour = toQColor(colour).rgb();

    const QFontMetrics metrics(font());
    painter.setFont(font());
    // The RR label is drawn only if its widest form fits inside the cell width.
    const bool withRR = metrics.horizontalAdvance(QStringLiteral("RR=0.00")) < CellSize;
    const std::vector<int> leads = visibleChannelList();
    // The visible leads share the cell height in bands of equal height.
    const int band = traceBandHeight(CellSize, static_cast<int>(leads.size()));
    const int C = geometry.columns;
    const int count = cellCount();
    std::vector<QPoint> points;
    TBeat beat;
    for (int k = topRow * C; k < std::min((topRow + geometry.visibleRows) * C, count); ++k) {
        if (!cls->getBeat(k, beat))
            continue;
        const TCellOrigin o = cellOrigin(k, geometry, topRow, CellSize);
        int visible = 0;
        for (int lead : leads) {
            const Vector p = getBeatPattern(beat, lead);
            points.resize(p.size);
            for (int i = 0; i < p.size; ++i) {
                // visible counts the leads drawn so far, so band positions skip hidden channels.
                const TTracePoint q = tracePoint(o.x, o.y, CellSize, band, visible, i, p.size, p.data[i]);
                points[i] = QPoint(q.x, q.y);
            }
            drawTrace(graphic, points, traceColour);
            ++visible;
        }
        if (withRR) {
            const double rr = beat.getValue(TBeat::bvRR);
            const QString text = QString::fromStdString(rrLabelText(rr, userDecimalSeparator()));
            painter.setPen(toQColor(rrLabelColour(rr, beat.getValue(TBeat::bvMeanRR))));
            // The label is right-aligned 2 pixels inside the cell's right edge, on the first text
            // line.
            painter.drawText(o.x + CellSize - metrics.horizontalAdvance(text) - 2,
                             o.y + 2 + metrics.ascent(), text);
        }
    }
}
