#pragma once
// The ECG strip: a window of a recorded or growing signal on ECG paper, with
// the beats coloured by the colour code of their class, the selected beat, a
// highlighted time range, time and lead-name labels, the calibration pulse
// and, when the paper is wide enough per second, each beat's prematurity
// marker, RR and P, Q, R, S and T points. A scroll bar along the bottom moves
// the window through the signal.
//
// Two mouse modes: beat selection (the hosts that show a study) or the
// caliper, which measures an interval and an amplitude on the trace. Keys:
// keypad + and - zoom, arrows step (through beats in selection mode), Page
// Up/Down, Home and End; the wheel scrolls, and zooms with Shift held.
#include "displays/StripLayout.h"
#include "displays/TPaperDisplay.h"

#include <QPoint>

#include <vector>

class QScrollBar;
class TBeat;
class TBeatClassification;
class TBeatList;

class TLinearEcgDisplay : public TPaperDisplay {
    Q_OBJECT

public:
    // Rows along the bottom kept for the scroll bar.
    static constexpr int scrollBarHeight = 20;

    explicit TLinearEcgDisplay(QWidget* parent = nullptr);

    // Store the object (not owned) and redraw; the host keeps it alive while
    // it is shown and clears it before deleting it.
    void setSignal(TSignal* signal);
    void setBeatList(TBeatList* beatList);
    void setBeatClassification(TBeatClassification* classification);
    TBeatList* getBeatList() const { return beatList; }
    TBeatClassification* getBeatClassification() const { return beatClassification; }

    // Left edge in seconds from the signal's start; not clamped here (the
    // scroll bar snaps a start beyond its range to the range's end).
    void setStartTime(double seconds);
    void setShowCalibrator(bool on);
    bool getShowCalibrator() const { return showCalibrator; }

    // When the id differs: stores it, redraws, announces it (OnSelectBeat).
    void setSelectedBeatId(int id);
    // Announces the selection to the host.
    void selectionChanged();

    // Pixel span of a beat in the window; empty when it lies outside.
    strip::TSpan section2graphic(const TBeat& beat) const;

    // The scroll bar follows the window, then updateGraphic.
    void changed() override;
    // Sets only the scroll bar's maximum for the current signal; no redraw.
    void updateScroll();
    // clearGraphic, highlight, selection, grid, traces, time labels, lead
    // names and, when shown, the annotations.
    void draw() override;

    QScrollBar* getScrollBar() const { return scrollBar; }
    // The caliper readings of the drag under way, as drawn ("" when none).
    QString caliperIntervalText() const;
    QString caliperAmplitudeText() const;

    double startTime = 0.0;
    int selectedBeatId = -1;
    // true: mouse and keys select beats; false: the mouse drags a caliper.
    bool beatSelectionMode = false;

signals:
    void OnSelectBeat(QObject* sender);

protected:
    void drawHighlight(QPainter& painter);
    void drawSelection(QPainter& painter);
    void drawGrid();
    void drawSignal();
    void drawSignalExpanded();
    void drawSignalCompressed();
    void drawTimeLabels(QPainter& painter);
    void drawAnnotation(QPainter& painter);
    void drawCaliper(QPainter& painter);

    void resizeGraphic(int width, int height) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void scrollOnChange(int position);
    void zoom(double newViewTime);
    // Beat colour of every column of the window; -1 where no valid beat lies.
    void buildColumnColors();
    // Columns at the right end that hold the calibration pulse: only the
    // column drawing (a window with at least as many samples as columns)
    // draws it, and only while it is on; 0 otherwise.
    int calibrationColumns() const;
    // Integer mean of the window's samples of a channel (the trace's centre).
    int channelReference(int channel, int first, int count) const;
    int beatColor(const TBeat& beat) const;
    // Selecting from a key: stores the id and always announces it.
    void selectFromKey(int id);
    bool selectsBeats() const { return beatSelectionMode && beatList; }
    // Readings of the caliper drag under way; not valid without a signal.
    strip::TCaliperReading caliperReading() const;

    TBeatList* beatList = nullptr;
    TBeatClassification* beatClassification = nullptr;
    bool showCalibrator = true;
    QScrollBar* scrollBar = nullptr;
    bool syncingScroll = false;

    bool caliperDragging = false;
    QPoint caliperStart;
    QPoint caliperEnd;

    std::vector<int> columnColors;
    std::vector<int> mins;
    std::vector<int> maxs;
    std::vector<double> resampleIn;
    std::vector<double> resampleOut;
};
