#pragma once
// The averaged beats the engine stored at the end of every stage: a grid of
// one row per lead and one column per stage (per visible stage in ramp
// protocols), and the beat of the current cell enlarged with twelve calipers
// and the intervals and amplitudes they measure. Nothing here changes the
// study, and beat edits do not touch the stored averages.
#include "review/TFrameStudyView.h"

#include <QRect>
#include <QString>

#include <array>
#include <vector>

class QLabel;
class QPainter;
class QFont;
class QTableWidget;
class QToolButton;
class QAction;
class TSignal;

struct TAverageCursor {
    bool visible = true;
    double position = 0.0;  // s from the start of the 0.8 s window
    int color = 0;          // 0x00BBGGRR
    QString label;
};

struct TAverageMeasurement {
    QString name;
    double value = 0.0;
    QString units;
};

class TAverageBeatBox;

class TFrameAverageView : public TFrameStudyView {
    Q_OBJECT
public:
    static constexpr double windowSeconds = 0.8;

    TFrameAverageView(QWidget* owner, TErgoStudy* study);

    // The stored averages do not change with beat edits.
    void refresh() override {}
    void retranslate() override;

    // The study's stage index each stage column stands for (ramp protocols
    // list only their visible stages), in column order.
    const std::vector<int>& columnStages() const { return stageOfColumn; }
    // The averaged beat of a lead at the end of a stage; empty when the
    // stage has no segment or the lead does not exist.
    std::vector<double> averagedBeat(int lead, int stage) const;
    // The lead (row) and stage index of the current cell; -1 when none.
    int currentLead() const;
    int currentStage() const;
    void setCurrentCell(int lead, int column);

    void computeMeasurements();
    // The enlarged beat as it is drawn on screen, for a given size.
    void drawAverageBeat(QPainter& painter, const QRect& area);
    void setCursorPosition(int index, double seconds);
    // The panel's mouse handling: picks a caliper near x, or drags the
    // selected one there while the left button is held.
    void averageBeatMouseMove(int x, bool leftButton);

    void btCursorsAllClick();
    void btCursorsWaveClick();
    void btCursorsSTClick();
    void ActionZoomInExecute();
    void ActionZoomOutExecute();

    std::array<TAverageCursor, 12> cursors;
    std::array<TAverageMeasurement, 13> measurements;
    int selectedCursor = -1;
    bool showCM5 = false;
    std::vector<QString> stageTitles;
    int restStageCount = 0;
    int exerciseStageCount = 0;
    int recoveryStageCount = 0;

    QTableWidget* grid = nullptr;
    TAverageBeatBox* pbAverageBeat = nullptr;
    QToolButton* btCursorsAll = nullptr;
    QToolButton* btCursorsWave = nullptr;
    QToolButton* btCursorsST = nullptr;
    QAction* ActionZoomIn = nullptr;
    QAction* ActionZoomOut = nullptr;

    // Drawing on paper, shared by the grid cells and the enlarged beat.
    static void drawPaperGrid(QPainter& painter, const QRect& area);
    void drawBeat(QPainter& painter, const QRect& area, const std::vector<double>& beat) const;
    void drawCursors(QPainter& painter, const QRect& area);
    // Where each visible cursor's label is written in the given font (its
    // selected cursor in bold); an empty rectangle for a hidden cursor.
    std::array<QRect, 12> cursorLabelBoxes(const QRect& area, const QFont& font) const;
    void drawMeasurements(QPainter& painter, const QRect& area) const;

private:
    void buildColumns();
    void gridClick();
    void setCursorGroup(int first, int last);

    std::vector<int> stageOfColumn;
    QLabel* Label1 = nullptr;
};

// The enlarged beat's panel.
class TAverageBeatBox : public QWidget {
    Q_OBJECT
public:
    TAverageBeatBox(TFrameAverageView* view, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TFrameAverageView* view;
};
