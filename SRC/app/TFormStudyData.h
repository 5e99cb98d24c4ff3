#pragma once
// "Datos del estudio": the patient's demographic data, the study's
// administrative data and the risk factors, for a new study (two pages,
// "&Siguiente" and "&Atras") or an open one (one page). The dialog fills
// its two records and the risk-factor copy; the callers write them.
#include "study/StudyRecords.h"

#include <QDateTime>
#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QDateEdit;
class TStoredDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimeEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TFormStudyData : public QDialog {
    Q_OBJECT
public:
    explicit TFormStudyData(QWidget* parent = nullptr);

    bool newStudy = true;
    PatientData patient;
    StudySummary summary;
    // Edit mode: whether the database held a record for the summary's
    // patient number (when not, the caller creates it from patient).
    bool patientFound = true;

    void setRiskFactors(const std::vector<RiskFactorData>& factors);
    void getRiskFactors(std::vector<RiskFactorData>& out) const;
    // Which page the caller opens an existing study on.
    void showDataPage();
    void showRisksPage();
    bool risksPageActive() const;

    // How the dialog reaches the dialogs it opens: the pick-list editor
    // (title, list edited in place and saved; the picked entry, or nothing
    // when cancelled or not saved) and the open-study dialog (the chosen
    // study's number, or 0).
    std::function<std::optional<QString>(const QString& title, std::vector<std::string>& list)> editPickList;
    std::function<int()> pickStoredStudy;
    // For a dialog that stores what it edits: called once OK has read the
    // entries into summary and patient, answering false when the change
    // could not be stored (having said why). The dialog then stays open
    // with everything typed, to try again or to cancel. None: OK closes it.
    std::function<bool()> storeAccepted;

    // The age field, which the ramp frame starts its defaults from.
    QString ageText() const;
    int computeAge() const;

    void translate();

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A box whose text goes into a field of the records, with the caption
    // it is known by and how many characters the field keeps.
    struct TLimitedBox {
        QWidget* box;
        const char* caption;
        int characters;
    };
    static QString tooLongText(const TLimitedBox& limited);

    void formShow();
    bool validateData();
    // The weight and the height, each checked as below.
    bool measuresAccepted();
    // False, with the unit said, when the operator typed into the box a value
    // no person measures in its unit.
    bool measureAccepted(QLineEdit* box, bool (*plausible)(double),
                         const std::function<QString(const QString&)>& refusal);
    void copyIntoRecords();
    void dtBirthDateExit();
    void showGender(const QString& stored);
    bool genderKept() const;
    void showStoredNumber(QLineEdit* edit, const QString& stored);
    QString numberToStore(const QLineEdit* edit) const;
    void edPatientAgeChange();
    void edPatientWeightExit();
    void dtpRecordDateChange();
    void sbPlanClick(int tag);
    void speedButton3Click();
    void btOKClick();
    void btPrevClick();
    void tsDataEnter();
    void tsRisksEnter();
    void lvRisksSelectItem();
    void storeRiskEdit(bool fromComment);
    void placeRiskEditors();

    QStackedWidget* pages;
    QWidget* tsData;
    QWidget* tsRisks;
    QGroupBox* grPatient;
    QGroupBox* pnPatient;
    QGroupBox* pnStudy;
    QLineEdit* edSurname;
    QLineEdit* edName;
    QToolButton* SpeedButton3;
    TStoredDateEdit* dtBirthDate;
    QLineEdit* edPatientAge;
    QComboBox* cbGender;
    QLineEdit* edPatientWeight;
    QLineEdit* edPatientHeight;
    QLineEdit* edIMC;
    QLineEdit* edPersonID;
    QLineEdit* edHospitalID;
    QLineEdit* edSocialSecurity;
    QLineEdit* edPhoneNumber;
    QLineEdit* edAddress;
    QLineEdit* edState;
    QLineEdit* edCity;
    QLineEdit* edPatientTrainingZoneMax;
    QLineEdit* edPatientTrainingZoneSubMax;
    QLabel* lbFCMax;
    QLabel* lbStudyDateTime;
    QToolButton* SBRecordEdit;
    QDateEdit* DTPRecordDate;
    QTimeEdit* DTPRecordTime;
    QComboBox* cbInstitutionName;
    QComboBox* cbDoctorName;
    QComboBox* cbReferringDoctorName;
    QPlainTextEdit* memoIndication;
    QPlainTextEdit* memoTreatment;
    QPlainTextEdit* memoComments;
    QLabel* lbNote;
    QLabel* lbRisksTitle;
    QTreeWidget* lvRisks;
    QComboBox* cbRisks;
    QLineEdit* edComment;
    QPushButton* btPrev;
    QPushButton* btOK;
    QPushButton* btCancel;
    QList<QLabel*> captions;

    std::vector<RiskFactorData> riskFactors;
    QDateTime startDateTime;
    int maxHeartRateBase = 220;
    bool commentEdited = false;
    // The gender as read from a record and as the box first showed it.
    QString storedGender;
    int shownGenderIndex = -1;
    QString shownGenderText;
    bool genderFromRecord = false;
    // The start of an open study as first shown.
    QString shownStart;
    std::vector<TLimitedBox> limitedBoxes;
};
