/*
 * Shows the beat classes of a classification as grid cells on top of TBeatGridDisplay, largest
 * class first, optionally filtered by a type label. classList maps each cell index to a class id
 * and is rebuilt by reselectClasses whenever the classification or the label changes. current is
 * the focused cell, selectedClassId is the id published through OnSelectClass, and marks hold the
 * multiple selection by cell. The setters rebuild the list, call recalcSize, reset marks and
 * current, publish the selection and then call changed.
 */
#include "displays/TBeatClassDisplay.h"

#include "displays/Raster.h"
#include "platform/qt/Colors.h"
#include "signal/TBeatClass.h"
#include "signal/TBeatClassification.h"
#include "signal/TSignal.h"

#include <QPainter>

#include <algorithm>
#include <cctype>

using namespace beatgrid;

namespace {

// Compares whole strings without regard to case; a length mismatch returns before any character is
// compared.
bool sameText(const std::string& a, const char* b)
{
    const std::size_t n = std::char_traits<char>::length(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

TBeatClassDisplay::TBeatClassDisplay(QWidget* owner) : TBeatGridDisplay(owner) {}

TBeatClassDisplay::~TBeatClassDisplay() = default;

int TBeatClassDisplay::shownChannelCount() const
{
    // Both a missing classification and a classification without a signal give zero channels.
    return classification && classification->getSignal()
               ? classification->getSignal()->getChannelCount()
               : 0;
}

void TBeatClassDisplay::reselectClasses()
{
    // A mark names a class, not a cell: an edit that changes the counts
    // moves classes between cells, and the host's next action on the marked
    // classes must reach the ones the operator marked.
    std::vector<int> markedIds;
    // Marked ids are collected before classList is cleared, because the marks refer to cells of
    // the old list.
    for (int k : marks.markedCells()) {
        if (k < cellCount())
            markedIds.push_back(classList[k]);
    }
    classList.clear();
    if (!classification)
        return;
    struct TEntry {
        int id;
        int count;
    };
    std::vector<TEntry> entries;
    for (TBeatClass* cls = classification->firstClass(); cls; cls = classification->nextClass()) {
        if (selectedTypeLabel.empty() || sameText(selectedTypeLabel, cls->getLabel()))
            entries.push_back({cls->getId(), cls->getBeatCount()});
    }
    // Largest first; classes of equal count keep the classification's order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.count > b.count; });
    classList.reserve(entries.size());
    for (const TEntry& e : entries)
        classList.push_back(e.id);
    marks.clear();
    // The marks are sized to the new cell count before the surviving ids are marked again.
    marks.resize(cellCount());
    // A marked class that is gone, or off the label's list, loses its mark.
    for (int id : markedIds) {
        const auto it = std::find(classList.begin(), classList.end(), id);
        if (it != classList.end())
            marks.toggle(static_cast<int>(it - classList.begin()));
    }
}

void TBeatClassDisplay::setBeatClassification(TBeatClassification* value)
{
    classification = value;
    reselectClasses();
    recalcSize();
    // Clearing here drops the marks that reselectClasses restored, so a new classification starts
    // unmarked.
    marks.clear();
    if (classification) {
        // The focus goes back to the first cell; selectionChanged clamps it and publishes its id.
        current = 0;
        selectionChanged();
    } else {
        // Without a classification only the id is reset; OnSelectClass is not emitted.
        selectedClassId = -1;
    }
    changed();
}

void TBeatClassDisplay::setSelectedTypeLabel(const std::string& label)
{
    if (label == selectedTypeLabel)
        return;
    selectedTypeLabel = label;
    reselectClasses();
    recalcSize();
    current = 0;
    marks.clear();
    selectionChanged();
    changed();
}

void TBeatClassDisplay::setSelectedClassId(int id)
{
    if (id == selectedClassId)
        return;
    const auto it = std::find(classList.begin(), classList.end(), id);
    // An id that is filtered out or unknown is ignored, and the selection stays as it was.
    if (it == classList.end())
        return;
    current = static_cast<int>(it - classList.begin());
    selectionChanged();
    changed();
}

void TBeatClassDisplay::getMultipleSelectionClasses(int* ids) const
{
    if (!classification || !ids)
        return;
    // The caller's buffer must hold one id per marked cell, since no count is written.
    for (int k : markedCells()) {
        if (k < cellCount())
            *ids++ = classList[k];
    }
}

int TBeatClassDisplay::publishedIdAt(int k) const
{
    return k >= 0 && k < cellCount() ? classList[k] : -1;
}

int TBeatClassDisplay::cellOfPublished() const
{
    const auto it = std::find(classList.begin(), classList.end(), selectedClassId);
    return it == classList.end() ? -1 : static_cast<int>(it - classList.begin());
}

void TBeatClassDisplay::selectionChanged()
{
    // An empty list has no current class: the host is told -1.
    current = clampCurrent(current, cellCount());
    selectedClassId = publishedIdAt(current);
    emit OnSelectClass(this);
}

bool TBeatClassDisplay::clickSelects(int k)
{
    const int id = publishedIdAt(k);
    // A click selects only when the cell publishes a different id that the classification still
    // resolves to a class.
    return id != selectedClassId && classification->getClass(id) != nullptr;
}

void TBeatClassDisplay::drawCells(QPainter& painter)
{
    const std::vector<int> leads = visibleChannelList();
    const int band = traceBandHeight(CellSize, static_cast<int>(leads.size()));
    const int C = geometry.columns;
    const int count = cellCount();
    const QFontMetrics metrics(font());
    painter.setFont(font());
    painter.setBrush(Qt::NoBrush);
    std::vector<QPoint> points;
    // Draws the rows from topRow through the visible rows, capped at the cell count so a partial
    // last row ends early.
    for (int k = topRow * C; k < std::min((topRow + geometry.visibleRows) * C, count); ++k) {
        TBeatClass* cls = classification->getClass(classList[k]);
        // A class the classification no longer resolves leaves its cell empty.
        if (!cls)
            continue;
        const TCellOrigin o = cellOrigin(k, geometry, topRow, CellSize);
        const QRgb traceColour =
            toQColor(colorCode.classColor(cls->getLabel(), cls->getType(), clBlack)).rgb();
        int visible = 0;
        for (int lead : leads) {
            const Vector t = cls->getTemplate(lead);
            // points is reused across leads and cells, and resized to each template's length.
            points.resize(t.size);
            for (int i = 0; i < t.size; ++i) {
                const TTracePoint p = tracePoint(o.x, o.y, CellSize, band, visible, i, t.size, t.data[i]);
                points[i] = QPoint(p.x, p.y);
            }
            drawTrace(graphic, points, traceColour);
            // visible counts the leads drawn so far, which gives tracePoint the band index of each
            // lead.
            ++visible;
        }
        const QString text = QString::number(cls->getBeatCount());
        painter.setPen(toQColor(clGray));
        // The beat count is right-aligned 2 pixels inside the cell's right edge, with its top 2
        // pixels below the cell top.
        painter.drawText(o.x + CellSize - metrics.horizontalAdvance(text) - 2, o.y + 2 + metrics.ascent(),
                         text);
    }
}
