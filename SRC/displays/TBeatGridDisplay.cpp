/*
 * Draws and drives a grid of cells whose contents a derived grid supplies. Each drawing first
 * calls rebuildCells and then settleCells, so the marks, the current cell, the geometry and the
 * published id match the cell count; it then paints the marks, the frame, the grid lines and
 * finally the derived cells. Mouse and key handlers rebuild and settle the same way before they
 * hit-test or move, so they act on the cells as they are now. The scroll bar's value is the top
 * row: a user move goes through scrollOnChange into changed, while changed, updateScroll and
 * settleCells block its signals so that none of them starts a nested change.
 */
#include "displays/TBeatGridDisplay.h"

#include "displays/Raster.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <qdrawutil.h>

#include <algorithm>

using namespace beatgrid;

// The plot lambda gathers the runs that raster::columnLine reports for one column and writes the
// column only when x moves on. For example, runs 10..12 and then 4..6 in column 3 become one
// stroke 4..12, which is drawn once a run in column 4 arrives.
void drawTrace(QImage& image, const std::vector<QPoint>& points, QRgb colour)
{
    // A template's x never decreases, so the runs of one column come one
    // after the other and join: each column is written once, as one run.
    int column = 0;
    // bottom below top means no run is pending, so the first plot call starts a run instead of
    // flushing one.
    int top = 0;
    int bottom = -1;
    const auto plot = [&](int x, int from, int to) {
        if (bottom >= top && x == column) {
            top = std::min(top, from);
            bottom = std::max(bottom, to);
            return;
        }
        if (bottom >= top)
            raster::verticalLine(image, column, top, bottom, colour);
        column = x;
        top = from;
        bottom = to;
    };
    // With fewer than two points the loop does not run, nothing is pending, and nothing is drawn.
    for (std::size_t i = 1; i < points.size(); ++i)
        raster::columnLine(points[i - 1].x(), points[i - 1].y(), points[i].x(), points[i].y(), plot);
    // The last column's run is still pending after the loop and is flushed here.
    if (bottom >= top)
        raster::verticalLine(image, column, top, bottom, colour);
}

TBeatGridDisplay::TBeatGridDisplay(QWidget* owner) : TDisplayControl(owner, {})
{
    scrollBar = new QScrollBar(Qt::Vertical, this);
    // The range stays empty until recalcSize or changed gives it the row count of a model.
    scrollBar->setRange(0, 0);
    connect(scrollBar, &QScrollBar::valueChanged, this, &TBeatGridDisplay::scrollOnChange);
    setGeometry(0, 0, 100, 100);
}

void TBeatGridDisplay::setCellSize(int size)
{
    // An unchanged size also returns here, so it neither redraws nor sends the grid back to its
    // first row.
    if (size < kMinCellSize || size > kMaxCellSize || size == CellSize)
        return;
    CellSize = size;
    recalcSize();
    changed();
}

void TBeatGridDisplay::recalcSize()
{
    // The geometry depends on both the graphic size and the cell count, so any change to either
    // has to pass through here before cells are placed or hit-tested.
    geometry = gridGeometry(graphic.width(), graphic.height(), CellSize, cellCount());
    updateScroll();
}

void TBeatGridDisplay::updateScroll()
{
    // Without a model the bar keeps its range and topRow stays as it is.
    if (!hasModel())
        return;
    const QSignalBlocker block(scrollBar);
    // The value goes to 0 before the range is set, so a shrinking range has nothing to clamp.
    scrollBar->setValue(0);
    scrollBar->setRange(0, scrollMaximum(geometry));
    scrollBar->setPageStep(geometry.visibleRows);
    topRow = 0;
}

void TBeatGridDisplay::changed()
{
    {
        const QSignalBlocker block(scrollBar);
        // The page step and range are set before the value, so setValue clamps topRow to the new
        // range. For example, topRow 7 with a maximum of 5 leaves the bar at 5, and topRow is read
        // back as 5.
        scrollBar->setPageStep(geometry.visibleRows);
        scrollBar->setRange(0, scrollMaximum(geometry));
        scrollBar->setValue(topRow);
        topRow = scrollBar->value();
    }
    updateGraphic();
}

void TBeatGridDisplay::scrollOnChange(int position)
{
    // Skips the redraw when changed has already put the bar where topRow is.
    if (position == topRow)
        return;
    topRow = position;
    changed();
}

void TBeatGridDisplay::showSelection()
{
    const int row = showSelectionTopRow(current, topRow, geometry);
    if (row == topRow)
        return;
    topRow = row;
    changed();
}

void TBeatGridDisplay::clearMultipleSelection()
{
    marks.clear();
    changed();
}

int TBeatGridDisplay::getMultipleSelectionCount() const
{
    return hasModel() ? marks.count() : 0;
}

std::vector<int> TBeatGridDisplay::markedCells() const
{
    return hasModel() ? marks.markedCells() : std::vector<int>{};
}

void TBeatGridDisplay::settleCells()
{
    const int count = cellCount();
    marks.resize(count);
    // The cheap look first: on an ordinary drawing the frame's cell still
    // holds the published item and nothing is searched.
    int followed = -1;
    // cellOfPublished is asked only when the frame's cell no longer holds the published id. The
    // base version returns -1, which keeps the frame on its cell.
    if (count > 0 && publishedIdAt(current) != publishedId())
        followed = cellOfPublished();
    // The frame moves to the followed cell when one was found and is then clamped to the new
    // count.
    current = clampCurrent(followed >= 0 ? followed : current, count);
    geometry = gridGeometry(graphic.width(), graphic.height(), CellSize, count);
    if (followed >= 0) {
        // The item went to another row: the frame is brought into view with
        // it, in this same drawing.
        topRow = showSelectionTopRow(current, topRow, geometry);
        const QSignalBlocker block(scrollBar);
        scrollBar->setRange(0, scrollMaximum(geometry));
        scrollBar->setPageStep(geometry.visibleRows);
        scrollBar->setValue(topRow);
    }
    // An empty grid publishes -1. In both grids shown, setPublishedId only stores the id and emits
    // nothing.
    const int id = count > 0 ? publishedIdAt(current) : -1;
    if (id != publishedId())
        setPublishedId(id);
}

void TBeatGridDisplay::resizeGraphic(int width, int height)
{
    // The bar sits at the right edge. The graphic keeps the remaining width, or 20 pixels when the
    // widget is narrower than 40; for example, a width of 30 gives a 20-pixel graphic and a bar at
    // x 10. The height is at least 40.
    scrollBar->setGeometry(std::max(width - scrollWidth, 0), 0, scrollWidth, std::max(height, 1));
    TDisplayControl::resizeGraphic(width < 2 * scrollWidth ? scrollWidth : width - scrollWidth,
                                   std::max(height, 40));
    // recalcSize also sends the grid back to its first row.
    recalcSize();
    draw();
}

void TBeatGridDisplay::draw()
{
    if (graphic.isNull())
        return;
    graphic.fill(Qt::white);
    if (!hasModel() || getVisibleChannelCount() == 0)
        return;
    // rebuildCells must run before settleCells, which reads the new cellCount.
    rebuildCells();
    settleCells();
    const int count = cellCount();
    const int C = geometry.columns;
    const int V = geometry.visibleRows;
    QPainter painter(&graphic);

    // Only cells of the visible rows are visited. For example, with 4 columns, 3 visible rows and
    // topRow 2, k runs from 8 to 19, or fewer when count is smaller.
    for (int k = topRow * C; k < std::min((topRow + V) * C, count); ++k) {
        if (!marks.marked(k))
            continue;
        const TCellOrigin o = cellOrigin(k, geometry, topRow, CellSize);
        // The grey fill starts one pixel inside the cell so that the grid lines stay visible over
        // a mark.
        painter.fillRect(QRect(o.x + 1, o.y + 1, CellSize - 1, 2 * CellSize - 1),
                         QColor(0xE8, 0xE8, 0xE8));
    }

    if (cellVisible(current, geometry, topRow, std::max(count, 1))) {
        const TCellOrigin o = cellOrigin(current, geometry, topRow, CellSize);
        // The frame is one pixel larger than the cell, so it covers the cell's grid lines.
        const QRect box(o.x, o.y, CellSize + 1, 2 * CellSize + 1);
        painter.setPen(QPen(QColor(0xD0, 0xD0, 0xD0), 2));
        painter.setBrush(QColor(0xF0, 0xF0, 0xF0));
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        if (hasFocus())
            qDrawShadePanel(&painter, box, palette(), false, 3);
        painter.setBrush(Qt::NoBrush);
    }

    painter.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1));
    // Rows are twice CellSize high, so horizontal lines fall at multiples of 2 × CellSize.
    for (int r = 1; r <= V; ++r)
        painter.drawLine(0, r * 2 * CellSize, C * CellSize - 1, r * 2 * CellSize);
    for (int c = 1; c <= C; ++c)
        painter.drawLine(c * CellSize, 0, c * CellSize, V * 2 * CellSize - 1);

    // The contents are drawn last, over the marks and the frame.
    drawCells(painter);
}

void TBeatGridDisplay::mousePressEvent(QMouseEvent* event)
{
    TDisplayControl::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    if (!acceptsInput())
        return;
    // Clicks act on the cells as they are now.
    rebuildCells();
    settleCells();
    const QPoint p = event->position().toPoint();
    const int hit = hitCell(p.x(), p.y(), geometry, topRow, CellSize, cellCount());
    if (hit < 0)
        return;
    bool changedSomething = false;
    const bool left = event->button() == Qt::LeftButton;
    if (left && (event->modifiers() & Qt::ControlModifier)) {
        marks.toggle(hit);
        changedSomething = true;
    } else if (left && (event->modifiers() & Qt::ShiftModifier) && current >= 0) {
        // A Shift click needs a current cell as the other end of the run.
        marks.markRun(current, hit);
        changedSomething = true;
    }
    // Independently of any marking, the clicked cell becomes current only if clickSelects says it
    // holds an item other than the published one.
    if (clickSelects(hit)) {
        current = hit;
        selectionChanged();
        changedSomething = true;
    }
    if (changedSomething)
        changed();
}

void TBeatGridDisplay::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The marks are cleared before the base handler runs, so whatever the base does with a double
    // click sees no marks.
    clearMultipleSelection();
    TDisplayControl::mouseDoubleClickEvent(event);
}

void TBeatGridDisplay::keyPressEvent(QKeyEvent* event)
{
    // Keys are accepted even without input, so none of them reaches a parent widget.
    event->accept();
    if (!acceptsInput())
        return;
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    if (keypad && event->key() == Qt::Key_Plus) {
        setCellSize(CellSize + 10);
        return;
    }
    if (keypad && event->key() == Qt::Key_Minus) {
        setCellSize(CellSize - 10);
        return;
    }
    TGridKey key;
    switch (event->key()) {
    case Qt::Key_Down: key = TGridKey::Down; break;
    case Qt::Key_Up: key = TGridKey::Up; break;
    case Qt::Key_Right: key = TGridKey::Right; break;
    case Qt::Key_Left: key = TGridKey::Left; break;
    case Qt::Key_PageDown: key = TGridKey::PageDown; break;
    case Qt::Key_PageUp: key = TGridKey::PageUp; break;
    case Qt::Key_Home: key = TGridKey::Home; break;
    case Qt::Key_End: key = TGridKey::End; break;
    default: return;
    }
    // The cursor starts from a settled current cell and count, so moveCursor never starts from a
    // cell past the end.
    rebuildCells();
    settleCells();
    TGridCursor cursor{current, topRow};
    if (!moveCursor(cursor, key, cellCount(), geometry))
        return;
    current = cursor.current;
    topRow = cursor.topRow;
    selectionChanged();
    changed();
}

void TBeatGridDisplay::wheelEvent(QWheelEvent* event)
{
    // The wheel event is left unaccepted, so it may still propagate to a parent.
    event->ignore();
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    if (event->modifiers() & Qt::ControlModifier) {
        // Each wheel event changes the size by one 10-pixel step, whatever the size of the delta.
        setCellSize(CellSize + (delta > 0 ? 10 : -10));
        return;
    }
    // A scroll goes through the bar, so scrollOnChange redraws only when the value actually
    // changes.
    scrollBar->setValue(scrollBar->value() + (delta > 0 ? -1 : 1));
}
