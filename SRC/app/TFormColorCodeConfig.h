#pragma once
// The dialog in which the operator chooses the colour group used to draw
// ECG strips and edits the colours of its entries, previewed on a strip of
// the first stored study. OK writes every group and colorGroup/name;
// Cancel puts the colours back as they were.
#include "study/StudyRecords.h"

#include <QDialog>

#include <map>
#include <string>

class QColorDialog;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class TErgoStudy;
class TLinearEcgDisplay;

class TFormColorCodeConfig : public QDialog {
    Q_OBJECT
public:
    explicit TFormColorCodeConfig(QWidget* owner = nullptr);
    ~TFormColorCodeConfig() override;

    void translate();
    // The group named by the combo box, null when none.
    EcgColorData* group = nullptr;
    TErgoStudy* previewStudy = nullptr;

    QComboBox* cbGroupName = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QListWidget* listColors1 = nullptr;
    QListWidget* listColors2 = nullptr;
    QListWidget* listColors3 = nullptr;
    QPushButton* btChangeColor = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
    TLinearEcgDisplay* ecgDisplay = nullptr;
    QColorDialog* ColorDialog1 = nullptr;

    void applyGroupColors();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    // The group names and the copies Cancel puts back, from the database's
    // colours as they are now.
    void readGroups();
    void cbGroupNameChange();
    void btChangeColorClick();
    void btOKClick();
    void FormClose();
    QListWidget* listOfPage(int page) const;
    TNameValueList* entriesOfPage(int page) const;

    QLabel* nameLabel = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label1 = nullptr;
    // Every group as it was when the dialog was shown, for Cancel.
    std::map<std::string, EcgColorData> saved;
};
