#pragma once
// "Modificar datos de etapa": the summary of one protocol stage corrected by
// hand (duration, treadmill or ergometer parameters, METS, heart rate,
// pressures, double product, comment, ST level and slope of every lead).
// It holds no study logic. The caller sets the public fields, runs it through
// the dialog runner and, only when it was accepted, reads them back; the
// fields keep their values between uses. An entry the operator leaves as it
// was shown keeps its field exactly as the caller set it. The stage table
// view (in the study window and on the session screen) is its caller.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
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
    // Set by the caller at each use. An ST level ([0]) or slope ([1]) the
    // stage has no value of shows "---" until the operator types a value in
    // that cell (accepting then clears that cell's mark alone: a level typed
    // leaves the slope unset); a lead the caller keeps out of the edit shows
    // its values, greyed, and takes no entry.
    bool stUnmeasured[2][16] = {};
    // Set by the caller at each use: a stage before this one has no ST level
    // ([0]) or slope ([1]) of the lead either. The stored arrays tell a stage
    // without a value only by ending before it, so a value here would give
    // those stages a value nobody typed: the cell shows "---" and a value
    // typed in it is taken back with a word when the dialog is accepted.
    bool stEarlierUnset[2][16] = {};
    bool stLocked[16] = {};
    // For a caller that stores the edit: called once OK has read the
    // entries into the fields above, answering false when the change could
    // not be stored (having said why). The dialog then stays open with
    // everything typed, to try again or to cancel. None: OK closes it.
    std::function<bool()> storeAccepted;

    void translate();

    // "mm:ss" as the duration field shows it; minutes above 99 widen it.
    static QString durationText(double seconds);
    // Minutes and seconds (seconds up to 59, total above 0) in seconds.
    static std::optional<double> parseDuration(const QString& text);
    // A real number as the operator types it (readTypedNumber): by the
    // desktop's rules, group separator included, or with the point the
    // fields show; nothing when the text is not one number or is read as
    // two different ones.
    static std::optional<double> parseReal(const QString& text);

public slots:
    // Validates and stores the entries; at the first wrong one it says so,
    // focuses it and stays open.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void edBPMChange();
    // `typed`: the refused text, when its separator is why.
    bool fail(const char* message, QWidget* focus, const QString& typed = QString());
    // An entry still showing the text it was shown with leaves its field as
    // the caller set it: the text is a rounded picture of the value (120.5
    // shows as "121"), and reading it back would rewrite a value nobody
    // edited.
    bool edited(const QLineEdit* field) const;
    bool editedST(int row, int lead) const;

    void rememberShownTexts();

    std::map<const QLineEdit*, QString> shownTexts;
    QStringList shownST[2];  // level and slope of each lead, as shown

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
