#pragma once
// "Opciones avanzadas de informe": what the printed report of a study holds.
// Shows the study's report options and, on Aceptar, checks the entries
// first and only then writes them (and makes them the starting options of
// new studies); a write refused leaves the options as stored and the dialog
// open; Cancelar writes nothing.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QWidget;
class TErgoReportData;

class TFormReportOptions : public QDialog {
    Q_OBJECT
public:
    explicit TFormReportOptions(QWidget* owner = nullptr);

    // Also reads the options into the controls.
    void setReportData(TErgoReportData* data);
    void enableOptions(bool enabled);
    void enableFullDisclosure(bool enabled);
    void retranslate();

    // The amplitude factor as typed ("2,5" or "2.5"), normalised with a
    // point ("2.5"); empty when it is not a positive number.
    static QString normalisedFactor(const QString& typed);

    TErgoReportData* reportData = nullptr;
    bool showCM5 = false;

    QCheckBox* checkPrintProtocolTable = nullptr;
    QCheckBox* checkPrintSTLevelTable = nullptr;
    QCheckBox* checkPrintSTSlopeTable = nullptr;
    QCheckBox* checkPrintProtocolGraphic = nullptr;
    QCheckBox* checkPrintSTLevelGraphic = nullptr;
    QCheckBox* checkPrintSTSlopeGraphic = nullptr;
    QCheckBox* checkPrintAveragedBeatsGraphic = nullptr;
    QRadioButton* rbPrintCompleteEventFalse = nullptr;
    QRadioButton* rbPrintCompleteEventTrue = nullptr;
    QRadioButton* rbPrintOneColumn = nullptr;
    QRadioButton* rbPrintTwoColumns = nullptr;
    QCheckBox* checkPrintFullDisclosure = nullptr;
    QRadioButton* rbFullDisclosure5minPage = nullptr;
    QRadioButton* rbFullDisclosure10minPage = nullptr;
    QLabel* lbFullDisclosurePrintChannelIndex = nullptr;
    QComboBox* comboFullDisclosurePrintChannelIndex = nullptr;
    QLabel* lbFullDisclosureHeightFactor = nullptr;
    QComboBox* comboFullDisclosureHeightFactor = nullptr;
    QCheckBox* checkHideECGMeasurement = nullptr;
    QCheckBox* checkPrintLead[13] = {};

protected:
    void showEvent(QShowEvent* event) override;

public:
    // Reads the options into the controls (done when the dialog is shown).
    void FormShow();
    void btOKClick();

private:
    // The chosen options as the starting options of new studies, once the
    // study's own are saved; a refusal is said, the dialog still closes.
    void keepAsDefaults(const TErgoReportData& data);

    QWidget* Panel1 = nullptr;
    QWidget* Panel3 = nullptr;
    QWidget* Panel4 = nullptr;
    QWidget* Panel5 = nullptr;
    QLabel* titles[5] = {};
    class QPushButton* btOK = nullptr;
    class QPushButton* btCancel = nullptr;
};
