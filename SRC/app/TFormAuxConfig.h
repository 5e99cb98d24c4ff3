#pragma once
// Edits one pick list (agreements, doctors, indications...): add, change,
// delete and reorder entries, and pick one. The dialog edits a copy and
// writes it back into the caller's list only on Aceptar.
#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

class TFormAuxConfig : public QDialog {
    Q_OBJECT
public:
    TFormAuxConfig(QWidget* owner, const QString& title, std::vector<std::string>* list);

    void translate();
    // The entry picked (the selected row), empty when none.
    QString selectedText() const;

    // "acAdd" or "acEdit": the command that started the current edit.
    QString editMode;
    // True once Aceptar wrote the list back (whatever the result): what was
    // written must then be saved.
    bool written = false;

    QLabel* lAuxName = nullptr;
    QListWidget* lbAuxTable = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QLineEdit* edAuxItem = nullptr;
    QToolButton* sbCheck = nullptr;
    QToolButton* sbCancel = nullptr;
    QPushButton* btAdd = nullptr;
    QPushButton* btEdit = nullptr;
    QPushButton* btDelete = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateState();
    void startEdit(const QString& mode);
    void sbCheckClick();
    // Whether a typed entry holds nothing to read.
    static bool blank(const QString& text);
    void sbCancelClick();
    void btDeleteClick();
    void move(int step);
    void btOKClick();

    std::vector<std::string>* list;
};
