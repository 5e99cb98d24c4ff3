#pragma once
// The measured values of the beat last selected on the ECG strip, as a
// read-only tree: its class, time, RR and rate, and per lead the waves found
// and the ST, QRS, PR and QT measurements.
#include "review/TFrameStudyView.h"

class QToolBar;
class QTreeWidget;

class TFrameDataView : public TFrameStudyView {
    Q_OBJECT
public:
    TFrameDataView(QWidget* owner, TErgoStudy* study);

    void refresh() override;
    void retranslate() override { refresh(); }
    // Rebuilds only for a beat other than the one shown.
    void showBeat(int beatId) override;

    int currentBeatId = 0;
    bool showCM5 = false;
    QTreeWidget* treeData = nullptr;
    QToolBar* ToolBar1 = nullptr;
};
