#pragma once
// The dialog in which the operator manages the stored studies as files:
// delete, save into one zip archive, restore an archive under new numbers.
// The database does the file work; the dialog chooses, asks and reports.
#include "app/StudyList.h"

#include <QDialog>

#include <string>

#include <vector>

class QAction;
class QFileDialog;
class QPushButton;
class QTreeWidget;
struct TRestoreReport;

class TFormStudyOrganizer : public QDialog {
    Q_OBJECT
public:
    explicit TFormStudyOrganizer(QWidget* owner);

    int sortColumn = 0;
    int sortDirection = 1;

    void translate();
    void fillStudyList();
    // The proposed archive name for the selected rows (name, surname pairs),
    // one that a save into folder can write.
    static QString proposedArchiveName(const std::vector<std::pair<QString, QString>>& people, const QString& folder);
    // The box of a restore, in the operator's language, from what the
    // database tells of it: failed (with the exception's text) or not.
    static QString restoreText(const TRestoreReport& report, int lastNumber);
    static QString restoreFailureText(const TRestoreReport& report, const std::string& failure);

    QTreeWidget* listStudies = nullptr;
    QPushButton* btDelete = nullptr;
    QPushButton* btArchiveSave = nullptr;
    QPushButton* btArchiveLoad = nullptr;
    QPushButton* btClose = nullptr;
    QAction* ActionDelete = nullptr;
    QAction* ActionArchiveSave = nullptr;
    QAction* ActionArchiveLoad = nullptr;
    QFileDialog* SaveDialog = nullptr;
    QFileDialog* OpenDialog = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void listStudiesColumnClick(int column);
    void actionsUpdate();
    void ActionDeleteExecute();
    void ActionArchiveSaveExecute();
    void ActionArchiveLoadExecute();
    std::vector<int> selectedIds() const;

    std::vector<studylist::TRow> rows;
};
