#pragma once
// The "events" view: the study's events (stage ends, events marked during the
// test and those added in review) where the user adds, edits and deletes
// events through the event editor and chooses which ones the report prints.
// Selecting a row tells the window (selectEvent, after selectedEventIndex took
// the event's index), which centres the ECG strip on the event. Every change,
// a removal included, is written to the study's event file at once; one the
// file refuses leaves the events as stored. Events that start after the end
// of the recording (a recording cut short) are greyed, and a line over the
// list says where the recording ends and which events have no signal.
#include "review/TFrameStudyView.h"

#include <functional>

class QAction;
class QLabel;
class QToolBar;
class QToolButton;
class QTreeWidget;

class TFrameEventView : public TFrameStudyView {
    Q_OBJECT
public:
    TFrameEventView(QWidget* owner, TErgoStudy* study);

    void refresh() override;
    void retranslate() override;

    QTreeWidget* listEvents = nullptr;
    // Shown only while some event starts after the end of the recording.
    QLabel* lbRecordingEnd = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QAction* ActionNew = nullptr;
    QAction* ActionEdit = nullptr;
    QAction* ActionDelete = nullptr;
    // All events printed / none printed.
    QToolButton* ToolButton7 = nullptr;
    QToolButton* ToolButton8 = nullptr;
    // The selected event printed / not printed.
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolButton2 = nullptr;

    void ActionNewExecute();
    void ActionEditExecute();
    void ActionDeleteExecute();
    void ToolButton7Click(bool printed);
    void ToolButton1Click(bool printed);

private:
    void listEventsSelectItem();
    void updateActions();
    int selectedRow() const;
    void selectRow(int row);
    // Makes edit in the study's events and saves them as one change; false
    // when the study may not be changed or the save is refused (said to the
    // operator over owner), and the events are then as stored.
    bool saveEvents(QWidget* owner, const std::function<void()>& edit);
};
