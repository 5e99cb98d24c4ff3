#pragma once
// "Modificar datos de etapa": the summary of one protocol stage corrected by
// hand (duration, treadmill or ergometer parameters, METS, heart rate,
// pressures, double product, comment, ST level and slope of every lead).
// It holds no study logic. The caller sets the public fields, runs it through
// the dialog runner and, only when it was accepted, reads them back; the
// fields keep their values between uses. The stage table view (in the study
// window and on the session screen) is its caller.
#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TSignal;

class TFormSummaryEdit : public QDialog {
    Q_OBJECT
public:
    explicit TFormSummaryEdit(QWidget* owner = nullptr);

    int32_t protocolType = 0;  // TErgoProtocol::TType
    double duration = 0;       // seconds
    double workload = 0;       // configured ergometer units
    double speed = 0;          // configured treadmill speed units
    double incline = 0;        // configured incline units
    double mets = 0;           // 0 means none, as for the four below
    double doubleProduct = 0;
    double heartRate = 0;
    double systolicPressure = 0;
    double diastolicPressure = 0;
    QString comment;
    TSignal* signal = nullptr;  // not owned: number and names of the leads
    double stLevel[16] = {};
    double stSlope[16] = {};

    void translate();

    // "mm:ss" as the duration field shows it; minutes above 99 widen it.
    static QString durationText(double seconds);
    // Minutes and seconds (seconds up to 59, total above 0) in seconds.
    static std::optional<double> parseDuration(const QString& text);
    // A real number in C form: leading blanks skipped, trailing characters
    // ignored, nothing when no number starts the text.
    static std::optional<double> parseReal(const QString& text);

public slots:
    // Validates and stores the entries; at the first wrong one it says so,
    // focuses it and stays open.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void edBPMChange();
    bool fail(const char* message, QWidget* focus);

    QLabel* lbDuration;
    QLineEdit* edDuration;
    QLabel* lbDurationUnits;
    QLabel* lbWorkload;
    QLineEdit* edWorkload;
    QLabel* lbWorkloadUnits;
    QLabel* lbSpeed;
    QLineEdit* edSpeed;
    QLabel* lbSpeedUnits;
    QLabel* lbIncline;
    QLineEdit* edIncline;
    QLabel* lbInclineUnits;
    QLabel* lbMETS;
    QLineEdit* edMETS;
    QLabel* lbBPM;
    QLineEdit* edBPM;
    QLabel* lbBPMUnits;
    QLabel* lbSysBP;
    QLineEdit* edSysBP;
    QLabel* lbSysBPUnits;
    QLabel* lbDiaBP;
    QLineEdit* edDiaBP;
    QLabel* lbDiaBPUnits;
    QLabel* lbDP;
    QLineEdit* edDP;
    QLabel* lbComment;
    QLineEdit* edComment;
    QLabel* lbST;
    QTableWidget* gridST;
    QPushButton* btOK;
    QPushButton* btCancel;
};

// The one stage summary editor of the program, created at start-up.
extern TFormSummaryEdit* FormSummaryEdit;
