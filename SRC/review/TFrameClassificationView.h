#pragma once
// The study's beat classification in three linked panes: a tree of class
// groups with their beat counts, the class templates and the beats of one
// class. Here the operator relabels beats and classes, marks beats and whole
// classes false and restores false beats, always through the study's edit
// operations; the window then refreshes this view with the other beat views.
#include "review/TFrameStudyView.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TBeatClassDisplay;
class TBeatSelectionDisplay;

class TFrameClassificationView : public TFrameStudyView {
    Q_OBJECT
public:
    TFrameClassificationView(QWidget* owner, TErgoStudy* study);

    void refresh() override;
    void retranslate() override;
    void showBeat(int beatId) override;

    QComboBox* cbChannel = nullptr;
    QTreeWidget* classTree = nullptr;
    QWidget* panelClass = nullptr;
    TBeatClassDisplay* classDisplay = nullptr;
    // The panels' status lines: they wrap where a panel is too narrow.
    QLabel* statusClass = nullptr;
    QSplitter* splitter = nullptr;
    QWidget* panelBeats = nullptr;
    TBeatSelectionDisplay* beatsDisplay = nullptr;
    QLabel* statusBeats = nullptr;
    QMenu* popupBeat = nullptr;
    QMenu* popupClass = nullptr;
    QMenu* miReclassifyBeat = nullptr;
    QMenu* miReclassifyClass = nullptr;
    QAction* ActionDeleteBeat = nullptr;
    QAction* ActionUndeleteBeat = nullptr;
    QAction* ActionDeleteGroup = nullptr;

    // Tree codes: 100 every class, 200 + i label i, 300 unclassified, 400
    // false beats.
    static int nodeCode(const QTreeWidgetItem* node);
    QTreeWidgetItem* findNode(int code) const;

    void buildClassTree();
    void classTreeChange();
    void updateClassStatus();
    void updateBeatStatus();
    void cbChannelChange();
    void popupBeatPopup();
    void popupClassPopup();
    void miReclassifyBeatClick(int labelIndex);
    void miReclassifyClassClick(int labelIndex);
    // The actions' enabling, as the class library's update handlers do it.
    void updateActions();
    void ActionDeleteBeatExecute();
    void ActionDeleteGroupExecute();
    void ActionUndeleteBeatExecute();

private:
    void fillLabels(QMenu* menu, bool classWide);
    void showClassPanel(bool shown);
    // The group the beat grid shows for the class grid's current cell.
    int shownClass() const;
    bool beatsHaveFocus() const;
    bool classesHaveFocus() const;

    QLabel* Label2 = nullptr;
    bool treeSignals = true;
};
