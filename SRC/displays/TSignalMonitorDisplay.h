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

    // Background and paper grid at the size of `graphic`; rebuilt only after
    // changed() or a resize, copied at every drawing.
    QImage gridGraphic;
    std::vector<int> mins;
    std::vector<int> maxs;
    std::vector<double> resampleIn;
    std::vector<double> resampleOut;
};
