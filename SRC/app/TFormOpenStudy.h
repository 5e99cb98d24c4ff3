#pragma once
// The dialog in which the operator picks a stored study: a sortable list of
// every study of the database, narrowed by a search on the patient's surname
// or name. It also opens the organizer and rebuilds the database indexes.
#include "app/StudyList.h"

#include <QDialog>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class TFormOpenStudy : public QDialog {
    Q_OBJECT
public:
    explicit TFormOpenStudy(QWidget* owner);

    // The number of the study chosen with Aceptar; 0 at each showing.
    int selectedStudyId = 0;
    int sortColumn = 0;
    int sortDirection = 1;
    // True while the study data dialog prepares a new study; then a study
    // open in a window is refused.
    std::function<bool()> newStudyPending = [] { return false; };
    // The organizer the dialog opens; set by the main window.
    QDialog* organizer = nullptr;

    void translate();
    void fillStudyList(const QString& filter);

    QLineEdit* edSearchFilter = nullptr;
    QTreeWidget* listStudies = nullptr;
    QPushButton* btClearSearch = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btOrganizer = nullptr;
    QPushButton* btRestore = nullptr;
    // How far "Restablecer datos" read the folder's files, while it reads.
    QLabel* lbRestoreProgress = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void edSearchFilterChange();
    void btSearchClearClick();
    void btRestoreClick();
    void ActionOrganizerExecute();
    void ActionOKUpdate();
    void ActionOKExecute();
    void listStudiesColumnClick(int column);
    void sortList();

    QLabel* lbSearch = nullptr;
    std::vector<studylist::TRow> rows;
};
