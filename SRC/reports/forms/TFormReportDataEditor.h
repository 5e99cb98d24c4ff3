#pragma once
// "Modificación de datos del informe": the values the operator types over
// the ones the report computes (maxima and predictions of a stress test,
// measurements and blood pressure of a resting ECG). A blank row gives the
// computed value back.
#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QTableWidget;
class TErgoStudy;

class TFormReportDataEditor : public QDialog {
    Q_OBJECT
public:
    explicit TFormReportDataEditor(QWidget* owner = nullptr);

    // Also fills the rows from the study's report data.
    void setStudy(TErgoStudy* study);
    void FormShow();
    void btOKClick();
    void retranslate();

    TErgoStudy* study = nullptr;
    QStringList keys;
    QTableWidget* dataGrid = nullptr;

private:
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
};
