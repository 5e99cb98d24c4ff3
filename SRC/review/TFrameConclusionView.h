#pragma once
// The "conclusion" view: the study's conclusions as rich text, with bold,
// italic, underline, font, clipboard and undo commands, a save command that
// stores the text in the study (its "conclusion" text, RTF) and saves the
// study, and a per-user list of predefined texts that can be inserted,
// created, edited, deleted or taken from the editor's current line.
//
// Hosted by the study window and by the live session screen. What a host may
// use:
//   TFrameConclusionView(owner, study) - loads the stored conclusion (plain
//       text shows as plain text) and the predefined texts.
//   placeForSession()   - the list beside the editor (400 px) instead of
//                         below it, and no save button: the host saves, and
//                         a text a save refused stays in the study, which
//                         the new-study road saves again after the screen.
//   btSave / ActionSave - saves exactly when the text was modified since it
//                         was loaded or last saved (the action is disabled
//                         otherwise), so clicking btSave is always safe.
//   saveIfModified()    - the same as a function; false when saving failed.
//   isModified()        - whether the text holds unsaved changes.
//   queryClose()        - asked by the study window before it closes: with
//                         unsaved changes it asks whether to save them
//                         (Yes saves, No drops them, Cancel keeps it open).
//   queryReport()       - asked by the study window before it prepares the
//                         report: with unsaved changes it asks whether to
//                         save them first (Yes saves, so the report prints
//                         the text on the screen; No prints the stored one;
//                         Cancel prepares no report).
#include "review/TFrameStudyView.h"

#include <QStringList>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QSplitter;
class QTextEdit;
class QToolBar;
class QToolButton;

class TFrameConclusionView : public TFrameStudyView {
    Q_OBJECT
public:
    TFrameConclusionView(QWidget* owner, TErgoStudy* study);

    void retranslate() override;
    bool queryClose() override;
    bool queryReport() override;

    void placeForSession();
    bool saveIfModified();
    bool isModified() const;

    void loadPredefinedTexts();
    void savePredefinedTexts();

    QToolBar* ToolBar1 = nullptr;
    QTextEdit* richEditText = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* panelPredefinedText = nullptr;
    QListWidget* listPredefinedText = nullptr;
    QToolButton* btSave = nullptr;
    QAction* ToolButton1 = nullptr;  // the separator before the last button

    QAction* ActionBold = nullptr;
    QAction* ActionItalic = nullptr;
    QAction* ActionUnderline = nullptr;
    QAction* ActionFont = nullptr;
    QAction* ActionCopy = nullptr;
    QAction* ActionCut = nullptr;
    QAction* ActionPaste = nullptr;
    QAction* ActionUndo = nullptr;
    QAction* ActionSave = nullptr;
    QAction* ActionTextInsert = nullptr;
    QAction* ActionTextNew = nullptr;
    QAction* ActionTextEdit = nullptr;
    QAction* ActionTextDelete = nullptr;
    QAction* ActionAddToPredefined = nullptr;

    void ActionSaveExecute();
    void ActionTextInsertExecute();
    void ActionTextNewExecute();
    void ActionTextEditExecute();
    void ActionTextDeleteExecute();
    void ActionAddToPredefinedExecute();

private:
    QAction* makeAction(const char* name, const char* icon);
    void toggleStyle(QAction* action);
    void ToolButton5Click();
    void richEditTextSelectionChange();
    void updateActions();
    QString selectedText() const;

    QLabel* Label1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    // On the session screen a refused text stays in the study (see
    // placeForSession); in the study window the study keeps what is stored.
    bool refusedTextStaysInStudy = false;
};
