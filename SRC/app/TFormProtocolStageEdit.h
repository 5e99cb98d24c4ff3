#pragma once
// "Modificar parámetros": one stage of a protocol. The caller sets the
// public members (values in the working units it names), shows the dialog
// through the dialog runner and reads the members back after OK.
#include <QDialog>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QPushButton;

class TFormProtocolStageEdit : public QDialog {
    Q_OBJECT
public:
    explicit TFormProtocolStageEdit(QWidget* parent = nullptr);

    int protocolType = 0;  // TErgoProtocol::TType
    int phase = 0;         // TErgoProtocolStage::TPhase
    double duration = 60;  // seconds
    double speed = 0;
    double incline = 0;
    double workload = 0;
    QString comment;
    bool printStage = false;
    // The units the caller's values are in; the labels show exactly these,
    // so what the operator reads beside a field is what gets stored.
    QString speedUnits = "km/h";
    QString inclineUnits = "%";
    QString workloadUnits = "kgm/min";

    void translate();

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void formShow();

    QTabWidget* pages;
    QGroupBox* rgPhase;
    QButtonGroup* phaseButtons;
    QLabel* lbDuration;
    QLabel* lbDurationUnits;
    QLineEdit* edDuration;
    QLabel* lbWorkload;
    QLineEdit* edWorkload;
    QLabel* lbWorkloadUnits;
    QLabel* lbSpeed;
    QLineEdit* edSpeed;
    QLabel* lbSpeedUnits;
    QLabel* lbIncline;
    QLineEdit* edIncline;
    QLabel* lbInclineUnits;
    QLabel* lbComment;
    QLineEdit* edComment;
    QCheckBox* cbPrintStageEnd;
    QPushButton* btOK;
    QPushButton* btCancel;
    // What the fields showed, so an untouched field keeps its exact value
    // (a duration of 61:40.5 or a speed of 5.47 is not cut to what shows).
    QString shownDuration, shownSpeed, shownIncline, shownWorkload;
};

// The number at the start of a stage editor field, read with a point or the
// desktop's separator and stopping at the first character that is not part
// of it ("12abc" is 12; "3,5" is 3.5 on a desktop with a decimal comma and
// 3 on one with a point); nothing when no number starts the text.
bool readLeadingNumber(const QString& text, double& value);
