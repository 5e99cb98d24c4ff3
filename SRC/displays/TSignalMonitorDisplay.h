#pragma once
// The live ECG monitor of the session screen: the channels of a growing
// signal on ECG paper as a sweep. The page of `viewSpan` seconds that holds
// the newest sample is written from the left edge up to the sweep cursor; to
// the right of it the page before still shows. The host calls updateGraphic
// after every block appended to the signal, on the user-interface thread, so
// the signal never grows during a drawing.
#include "displays/SweepPage.h"
#include "displays/TPaperDisplay.h"

#include <vector>

class TSignalMonitorDisplay : public TPaperDisplay {
    Q_OBJECT

public:
    explicit TSignalMonitorDisplay(QWidget* parent = nullptr);

    void setSignal(TSignal* signal);
    // Kept for the navigation keys; the sweep does not depend on it.
    void setStartTime(double seconds);

    // Drops the grid cache so the next drawing rebuilds it, then redraws.
    void changed() override;
    // Grid, traces, lead names.
    void draw() override;
    // The monitor shows no selection.
    void selectionChanged() {}
    void drawSelection() {}

    // The sweep page as the last drawing saw it.
    sweep::TPage currentPage() const;
    const QImage& getGridGraphic() const { return gridGraphic; }

    double startTime = 0.0;

protected:
    void drawGrid();
    void drawSignal();
    void drawSignalExpanded(const sweep::TPage& page);
    void drawSignalCompressed(const sweep::TPage& page);

    void resizeGraphic(int width, int height) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void zoom(double newViewTime);
    // The traces and the cursor are collected as vertical runs, one or more
    // per column, and the picture is brought from the last drawing to this
    // one column by column: a column whose runs did not change is left as
    // it is, any other gets the grid back under its old runs and its new
    // runs drawn. The result is the picture a full redraw gives, but a block
    // of live signal changes only the columns near the sweep, so the monitor
    // can redraw for every block without copying a screen-sized grid.
    struct TRun {
        int x, top, bottom;
        QRgb color;
        bool operator==(const TRun&) const = default;
    };
    // Clips a run to the picture and queues it for this drawing.
    void plotRun(int x, int top, int bottom, QRgb color)
    {
        if (x < 0 || x >= runWidth)
            return;
        top = top < 0 ? 0 : top;
        bottom = bottom >= runHeight ? runHeight - 1 : bottom;
        if (top <= bottom)
            newRuns.push_back({x, top, bottom, color});
    }
    int runWidth = 0;
    int runHeight = 0;
    // Paints the queued runs over the last drawing's, as above.
    void paintRuns();
    // Runs grouped by column: offsets into runs, one more than columns.
    void groupByColumn(std::vector<TRun>& runs, std::vector<int>& offsets, int columns);

    std::vector<TRun> drawnRuns;
    std::vector<int> drawnOffsets;
    std::vector<TRun> newRuns;
    std::vector<int> newOffsets;
    std::vector<TRun> sortBuffer;
    std::vector<int> sortNext;
    std::vector<QRect> drawnLabels;
    // The picture holds the grid plus drawnRuns and drawnLabels only.
    bool picturePrepared = false;

    // Background and paper grid at the size of `graphic`; rebuilt only after
    // changed() or a resize, copied at every drawing.
    QImage gridGraphic;
    std::vector<int> mins;
    std::vector<int> maxs;
    std::vector<double> resampleIn;
    std::vector<double> resampleOut;
};
