/*
 * Edits one patient record in the dialog's own copy, patient, which the caller reads after an
 * accepted run. showEvent fills the boxes from that copy, or empties both the copy and the boxes
 * when newPatient is set, and notes which gender entry it showed. accept checks the birth date
 * first, then writes each box back into its fixed-length field, keeping the stored gender and
 * birth date unless the operator changed them. The labels are set by form row from kFields, so the
 * form rows and that table must stay in the same order.
 */
#include "app/TFormPatientData.h"

#include "app/StudyFormulas.h"
#include "platform/base/FixedText.h"
#include "platform/qt/DialogButtons.h"
#include "platform/qt/FieldLength.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TMessageService.h"
#include "platform/qt/TStoredDateEdit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

struct TField {
    const char* label;
    const char* name;
};
// Indexed by form row in translate: entry n labels the n-th control added to the form.
const TField kFields[] = {{"Nombre", "edName"},          {"Apellido", "edSurname"},
                          {"Sexo", "cbGender"},          {"Fecha de nac.", "dtpBirthDate"},
                          {"DNI/otro", "edPersonID"},    {"Historia Clínica", "edHospitalID"},
                          {"Obra social", "edSocialSecurity"}, {"Dirección", "edAddress"},
                          {"Localidad", "edCity"},       {"Provincia", "edState"},
                          {"Teléfono", "edPhoneNumber"}};

}  // namespace

TFormPatientData::TFormPatientData(QWidget* parent) : QDialog(parent)
{
    setObjectName("FormPatientData");
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    form = new QFormLayout;
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMinimumWidth(240);
        return e;
    };
    edName = edit("edName");
    edSurname = edit("edSurname");
    // Box index k stands for gender entry k + 1; showEvent and accept rely on that mapping.
    cbGender = new QComboBox(this);
    cbGender->setObjectName("cbGender");
    // The letters of "Femenino" and "Masculino", the same in every language.
    cbGender->addItems({formulas::kGenderLetters[1], formulas::kGenderLetters[2]});
    dtpBirthDate = new TStoredDateEdit(this);
    dtpBirthDate->setObjectName("dtpBirthDate");
    edPersonID = edit("edPersonID");
    edHospitalID = edit("edHospitalID");
    edSocialSecurity = edit("edSocialSecurity");
    edAddress = edit("edAddress");
    edCity = edit("edCity");
    edState = edit("edState");
    edPhoneNumber = edit("edPhoneNumber");
    // Each box takes what its field keeps.
    const std::pair<QLineEdit*, size_t> limits[] = {
        {edName, fixedtext::capacity(patient.name)},
        {edSurname, fixedtext::capacity(patient.surname)},
        {edPersonID, fixedtext::capacity(patient.personID)},
        {edHospitalID, fixedtext::capacity(patient.hospitalID)},
        {edSocialSecurity, fixedtext::capacity(patient.socialSecurity)},
        {edAddress, fixedtext::capacity(patient.address)},
        {edCity, fixedtext::capacity(patient.city)},
        {edState, fixedtext::capacity(patient.state)},
        {edPhoneNumber, fixedtext::capacity(patient.phoneNumber)},
    };
    // Each box is capped at its field's capacity, so typed text is not cut short when it is
    // stored.
    for (const auto& [e, characters] : limits) fieldlength::limit(e, static_cast<int>(characters));
    // This order must follow kFields, which labels these rows.
    QWidget* const controls[] = {edName,       edSurname,        cbGender,  dtpBirthDate, edPersonID, edHospitalID,
                                 edSocialSecurity, edAddress, edCity,    edState,      edPhoneNumber};
    for (QWidget* c : controls) form->addRow(new QLabel(this), c);
    outer->addLayout(form);
    const TOkCancel buttons = addOkCancel(*this);
    btOK = buttons.ok;
    btCancel = buttons.cancel;
    outer->addWidget(buttons.box);
    translate();
}

void TFormPatientData::translate()
{
    setWindowTitle(qtr("Datos del paciente"));
    for (int row = 0; row < form->rowCount(); ++row) {
        // A row whose label is not a QLabel fails the cast and is skipped.
        if (auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget()))
            label->setText(qtr(kFields[row].label));
    }
    btOK->setText(qtr("Aceptar"));
    btCancel->setText(qtr("Cancelar"));
}

void TFormPatientData::showEvent(QShowEvent* event)
{
    translate();
    if (newPatient) {
        // A new patient starts from an empty record: nothing of the patient
        // shown last (a birth date above all) may pass to the new one.
        const int id = patient.id;
        patient = PatientData();
        // The record number survives the reset; every other field starts empty.
        patient.id = id;
        for (QLineEdit* e : findChildren<QLineEdit*>()) {
            // Only the edits the dialog owns directly are cleared; edits nested inside other
            // controls are left to those controls.
            if (e->parent() == this) e->clear();
        }
        // No entry is shown, so accept leaves the gender empty unless the operator picks one.
        cbGender->setCurrentIndex(-1);
        dtpBirthDate->showDate(QDate::currentDate());
    } else {
        edName->setText(toQ(fixedtext::read(patient.name)));
        edSurname->setText(toQ(fixedtext::read(patient.surname)));
        // A gender the study data dialog wrote, in whichever language,
        // shows as its letter; "N/C" and other texts leave the box empty.
        const int entry = formulas::genderEntry(fixedtext::read(patient.gender));
        // Maps the entry to a box index: entry 2 shows index 1, and an entry of 0 or below shows
        // nothing.
        cbGender->setCurrentIndex(entry >= 1 ? entry - 1 : -1);
        dtpBirthDate->showStored(toQ(fixedtext::read(patient.birthDate)));
        edPersonID->setText(toQ(fixedtext::read(patient.personID)));
        edHospitalID->setText(toQ(fixedtext::read(patient.hospitalID)));
        edSocialSecurity->setText(toQ(fixedtext::read(patient.socialSecurity)));
        edAddress->setText(toQ(fixedtext::read(patient.address)));
        edCity->setText(toQ(fixedtext::read(patient.city)));
        edState->setText(toQ(fixedtext::read(patient.state)));
        edPhoneNumber->setText(toQ(fixedtext::read(patient.phoneNumber)));
    }
    // Taken after the box is filled, so accept can tell a shown entry from a chosen one. For
    // example, a stored "N/C" shows -1; choosing index 0 stores that entry's letter, while leaving
    // the box empty keeps "N/C".
    shownGenderIndex = cbGender->currentIndex();
    edName->setFocus();
    QDialog::showEvent(event);
}

void TFormPatientData::accept()
{
    // Checked before anything is written, so a refused date leaves the record unchanged and the
    // dialog open. Later, a picked date of today or after is not written, and the field keeps what
    // it held (empty for a new patient).
    if (dtpBirthDate->refusesEntry()) {
        messages::inform(this, dtpBirthDate->refusalText());
        dtpBirthDate->setFocus();
        return;
    }
    // Converts the text and stores it through fixedtext, in the same way for every field.
    auto put = [](auto& field, const QString& text) { fixedtext::store(field, fromQ(text)); };
    put(patient.name, edName->text());
    put(patient.surname, edSurname->text());
    // The stored gender stays as it was written ("Femenino", "N/C" ...)
    // unless the operator chose another entry.
    if (cbGender->currentIndex() >= 0 && cbGender->currentIndex() != shownGenderIndex)
        put(patient.gender, cbGender->currentText());
    // A stored date the operator left as shown stays as stored; a picked one
    // is written only when it lies before today.
    if (!dtpBirthDate->keepsStored() && dtpBirthDate->date() < QDate::currentDate())
        put(patient.birthDate, dtpBirthDate->textToStore());
    put(patient.personID, edPersonID->text());
    put(patient.hospitalID, edHospitalID->text());
    put(patient.socialSecurity, edSocialSecurity->text());
    put(patient.address, edAddress->text());
    put(patient.city, edCity->text());
    put(patient.state, edState->text());
    put(patient.phoneNumber, edPhoneNumber->text());
    // Closes with Accepted only after every field has been written back.
    QDialog::accept();
}
