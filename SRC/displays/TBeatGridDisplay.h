#pragma once
// What the two beat grids share (the classes of a classification, and the
// beats of one class): cells CellSize wide and twice as high, a current cell
// framed and published to the host, marks for acting on several cells at
// once (Ctrl+click toggles, Shift+click marks a run, a double click clears),
// a vertical scroll bar by rows, keys that move the current cell, and the
// keypad and Ctrl+wheel that change the cell size. The cell arithmetic is in
// BeatGridLayout.h; the grids say what a cell holds and draw it.
//
// Every drawing rebuilds the cells from the classification, which the host
// may have changed (merged, deleted or relabelled classes, reclassified
// beats): the marks are then brought to the new cell count and the current
// cell is held within it, so a mark or the current cell never points past the
// cells there are, and the published id is that of the cell now framed. A
// grid whose items move between cells (the class grid sorts by beat count)
// first moves the frame to its item's new cell, and only when the item is
// gone does the frame stay on the cell and publish what that cell holds; its
// marks likewise stay on their items, and an item that is gone loses its mark.
#include "displays/BeatGridLayout.h"
#include "displays/TDisplayControl.h"

#include <QImage>
#include <QPoint>

#include <vector>

class QPainter;
class QScrollBar;

// A template or a beat window through its points, one pixel wide, written
// straight into the picture: a grid draws thousands of these short strokes.
void drawTrace(QImage& image, const std::vector<QPoint>& points, QRgb colour);

class TBeatGridDisplay : public TDisplayControl {
    Q_OBJECT

public:
    static constexpr int scrollWidth = 20;

    // Accepted from 40 to 100 pixels; the grid goes back to its first row.
    void setCellSize(int size);
    int getCellSize() const { return CellSize; }
    int getCellWidth() const { return CellSize; }
    int getCellHeight() const { return 2 * CellSize; }
    // Scrolls the current cell's row into view.
    void showSelection();
    void clearMultipleSelection();
    int getMultipleSelectionCount() const;

    int getCurrentCell() const { return current; }
    int getTopRow() const { return topRow; }
    const beatgrid::TGridGeometry& getGeometry() const { return geometry; }
    QScrollBar* getScrollBar() const { return scrollBar; }

    void recalcSize();
    void updateScroll();
    void changed() override;
    void draw() override;
    // Publishes the current cell's id to the host.
    virtual void selectionChanged() = 0;

    int CellSize = 50;

protected:
    explicit TBeatGridDisplay(QWidget* owner);

    // Whether there is anything to show (a classification; for the beat grid
    // a class as well) and how many cells it has now.
    virtual bool hasModel() const = 0;
    virtual bool acceptsInput() const = 0;
    virtual int cellCount() const = 0;
    // Brings the cells up to date with the classification before drawing.
    virtual void rebuildCells() {}
    // Whether a click on cell k makes it current (it holds another item
    // than the one published).
    virtual bool clickSelects(int k) = 0;
    // Draws the contents of the visible cells.
    virtual void drawCells(QPainter& painter) = 0;
    // The id published for a cell; -1 for none.
    virtual int publishedIdAt(int k) const = 0;
    virtual int publishedId() const = 0;
    virtual void setPublishedId(int id) = 0;
    // The cell that holds the published item now, for a grid whose frame
    // stays on its item when the cells are rebuilt; -1 keeps the frame on
    // its cell.
    virtual int cellOfPublished() const { return -1; }

    // The cells' marks brought to the count, the current cell held within it
    // and the published id made that of the current cell.
    void settleCells();
    std::vector<int> markedCells() const;

    void resizeGraphic(int width, int height) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    beatgrid::TGridGeometry geometry;
    beatgrid::TGridMarks marks;
    int current = 0;
    int topRow = 0;
    QScrollBar* scrollBar = nullptr;

private:
    void scrollOnChange(int position);
};
