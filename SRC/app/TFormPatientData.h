#pragma once
// "Datos del paciente": one patient record, for the patient list to add or
// update. The dialog edits only its own copy of the record.
#include "study/StudyRecords.h"

#include <QDialog>

class QComboBox;
class TStoredDateEdit;
class QFormLayout;
class QLineEdit;
class QPushButton;

class TFormPatientData : public QDialog {
    Q_OBJECT
public:
    explicit TFormPatientData(QWidget* parent = nullptr);

    bool newPatient = true;
    PatientData patient;

    void translate();

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QFormLayout* form;
    QLineEdit* edName;
    QLineEdit* edSurname;
    QComboBox* cbGender;
    TStoredDateEdit* dtpBirthDate;
    QLineEdit* edPersonID;
    QLineEdit* edHospitalID;
    QLineEdit* edSocialSecurity;
    QLineEdit* edAddress;
    QLineEdit* edCity;
    QLineEdit* edState;
    QLineEdit* edPhoneNumber;
    QPushButton* btOK;
    QPushButton* btCancel;
    // The entry the gender box showed for the record.
    int shownGenderIndex = -1;
};
