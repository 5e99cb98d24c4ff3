#pragma once
// The results of the study's arrhythmia analyses: one tree node per kind of
// episode with its count, and the episodes of the chosen kind with their
// start and length. Choosing an episode tells the window, which centres and
// highlights it on the ECG strip. The view only reads results; the main
// window runs the analyses.
#include "review/TFrameStudyView.h"

class QListWidget;
class QTreeWidget;
class TEventList;

class TFrameArrhythmiaView : public TFrameStudyView {
    Q_OBJECT
public:
    TFrameArrhythmiaView(QWidget* owner, TErgoStudy* study);

    void refresh() override;
    void retranslate() override { refresh(); }

    // The result list of a tree code (0..8); null for any other code or an
    // analysis or result the study lacks.
    TEventList* eventsOf(int code) const;
    // The list line of one episode of a kind.
    static QString episodeText(int code, double timestamp, double duration, double value);

    void fillEventList();
    void treeArrhythmiaChange();
    void listArrhythmiaSelectItem(int index);

    QTreeWidget* treeArrhythmia = nullptr;
    QListWidget* listArrhythmia = nullptr;
};
