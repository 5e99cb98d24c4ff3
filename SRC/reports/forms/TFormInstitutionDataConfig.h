#pragma once
// "Datos institucionales": the list of report letterheads (name,
// department, two free lines, logo, signature, whether the signature
// prints), kept in the database's letterhead table and written back at
// every change; "Predeterminado" makes one of them the letterhead of every
// report. The row buttons act on the selected row only and are disabled
// without one.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class TFormInstitutionDataConfig : public QDialog {
    Q_OBJECT
public:
    explicit TFormInstitutionDataConfig(QWidget* owner = nullptr);

    void FormShow();
    void retranslate();
    void btAddClick();
    void btEditClick();
    void btOKClick();
    void btCancelClick();
    void btDelClick();
    void btDefaultClick();
    // Chooses a picture file for the logo (or the signature) through the
    // picture dialog.
    void Button1Click();
    void Button2Click();

    bool newHeading = false;
    bool editing() const { return editMode; }

    QWidget* pnList = nullptr;
    QWidget* pnEdit = nullptr;
    QTreeWidget* lvHeadings = nullptr;
    QPushButton* btAdd = nullptr;
    QPushButton* btEdit = nullptr;
    QPushButton* btDel = nullptr;
    QPushButton* btDefault = nullptr;
    QPushButton* btClose = nullptr;
    QLineEdit* editInstitutionName = nullptr;
    QLineEdit* editDepartment = nullptr;
    QPlainTextEdit* memoData = nullptr;
    QLineEdit* editLogo = nullptr;
    QLineEdit* editSign = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* imgLogo = nullptr;
    QLabel* imgSign = nullptr;
    QCheckBox* cbSign = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setEditMode(bool on);
    void selectItem();
    void loadPreview(QLabel* preview, const QString& file);
    void fillRow(QTreeWidgetItem* row);
    // False when the letterheads could not be saved (said to the operator).
    bool writeList();
    void updateRowStyles();
    void updateButtons();
    void choosePicture(QLineEdit* edit, QLabel* preview);

    bool editMode = false;
    QLabel* labels[8] = {};
};
