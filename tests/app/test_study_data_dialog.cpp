// The study data dialog in both its modes, through its named controls.
#include "app/TFormPatientData.h"
#include "app/TFormStudyData.h"
#include "platform/base/FixedText.h"
#include "platform/qt/QtDates.h"
#include "platform/qt/TStoredDateEdit.h"
#include "platform/i18n/Translation.h"
#include "support/Built.h"
#include "support/qt/DesktopLocale.h"
#include "support/qt/TScriptedMessages.h"
#include "support/qt/TTestDatabase.h"
#include "support/qt/TypedText.h"
#include "support/qt/UserNumbers.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

QLineEdit* field(QWidget& form, const char* name)
{
    auto* e = form.findChild<QLineEdit*>(name);
    EXPECT_NE(e, nullptr) << name;
    return e;
}

std::vector<RiskFactorData> riskTemplate()
{
    return {{"Tabaquismo", -1, ""}, {"Diabetes", -1, ""}, {"Hipertensión", 0, "tratada"}};
}

QComboBox* genderBox(QWidget& form)
{
    return form.findChild<QComboBox*>("cbGender");
}

// A stored patient with the given gender, and the study of that patient at
// 65 that the dialog opens on: the zone stored for that age and gender, a
// weight written with a point and a start with seconds.
PatientData storedPatient(TTestDatabase& db, const char* gender)
{
    PatientData p;
    fixedtext::store(p.surname, "Iriarte");
    fixedtext::store(p.gender, gender);
    fixedtext::store(p.birthDate, "12/04/1961");
    db->addPatient(&p);
    return p;
}

void openForEdit(TFormStudyData& form, int patientId, bool woman = true)
{
    form.newStudy = false;
    form.summary = StudySummary();
    form.summary.patientId = patientId;
    fixedtext::store(form.summary.studyDateTime, "20261212101530");
    fixedtext::store(form.summary.patientAge, "65");
    fixedtext::store(form.summary.patientWeight, "68.5");
    fixedtext::store(form.summary.patientHeight, "1.62");
    fixedtext::store(form.summary.patientTrainingZoneMax, woman ? "145" : "155");
    fixedtext::store(form.summary.patientTrainingZoneSubMax, woman ? "123" : "132");
    form.setRiskFactors({});
    form.showDataPage();
    form.show();
}

}  // namespace

TEST(StudyDataDialog, newStudyOpensClearedOnTheDataPage)
{
    TTestDatabase db;
    TFormStudyData form;
    form.patient.id = 7;
    fixedtext::store(form.patient.birthDate, "01/01/1950");
    form.newStudy = true;
    form.setRiskFactors(riskTemplate());
    form.show();
    EXPECT_TRUE(field(form, "edSurname")->text().isEmpty());
    EXPECT_TRUE(field(form, "edPatientAge")->text().isEmpty());
    EXPECT_EQ(form.findChild<TStoredDateEdit*>("dtBirthDate")->date(), QDate::currentDate());
    EXPECT_EQ(field(form, "edPatientTrainingZoneMax")->text(), "220");
    EXPECT_EQ(field(form, "edPatientTrainingZoneSubMax")->text(), "187");
    EXPECT_EQ(form.findChild<QLabel*>("lbFCMax")->text(), "< 100% = FC máx. de 220 - [edad] >");
    EXPECT_EQ(form.findChild<QPushButton*>("btOK")->text(), "&Siguiente");
    EXPECT_TRUE(form.findChild<QPushButton*>("btPrev")->isVisible());
    EXPECT_FALSE(form.findChild<QPushButton*>("btPrev")->isEnabled());
    EXPECT_EQ(fixedtext::read(form.patient.birthDate), "") << "no birth date passes to a new patient";
}

TEST(StudyDataDialog, ageZoneAndBodyMassIndexFollowTheEntries)
{
    TTestDatabase db;
    TFormStudyData form;
    form.newStudy = true;
    form.setRiskFactors({});
    form.show();
    const QDate today = QDate::currentDate();
    // Born forty years ago today: the birthday has come, so 40.
    form.findChild<TStoredDateEdit*>("dtBirthDate")->setDate(today.addYears(-40));
    EXPECT_EQ(field(form, "edPatientAge")->text(), "40");
    form.findChild<TStoredDateEdit*>("dtBirthDate")->setDate(today.addYears(-40).addDays(1));
    EXPECT_EQ(field(form, "edPatientAge")->text(), "39");
    form.findChild<TStoredDateEdit*>("dtBirthDate")->setDate(today.addYears(-40));

    auto* gender = form.findChild<QComboBox*>("cbGender");
    gender->setCurrentIndex(1);
    EXPECT_EQ(field(form, "edPatientTrainingZoneMax")->text(), "170");
    EXPECT_EQ(field(form, "edPatientTrainingZoneSubMax")->text(), "144");
    gender->setCurrentIndex(2);
    EXPECT_EQ(field(form, "edPatientTrainingZoneMax")->text(), "180");
    EXPECT_EQ(field(form, "edPatientTrainingZoneSubMax")->text(), "153");

    field(form, "edPatientWeight")->setText("70");
    field(form, "edPatientHeight")->setText("1.75");
    emit field(form, "edPatientHeight")->editingFinished();
    EXPECT_EQ(field(form, "edIMC")->text(), userNumber("22.86"));
    field(form, "edPatientHeight")->setText("0");
    emit field(form, "edPatientHeight")->editingFinished();
    EXPECT_TRUE(field(form, "edIMC")->text().isEmpty());

    // A second separator and letters never reach the field.
    QLineEdit* height = field(form, "edPatientHeight");
    height->clear();
    height->setFocus();
    QTest::keyClicks(height, "1.7a,5");
    EXPECT_EQ(height->text(), userNumber("1.75"));
}

TEST(StudyDataDialog, validationKeepsTheDialogOpen)
{
    TTestDatabase db;
    TScriptedMessages messages;
    TFormStudyData form;
    form.newStudy = true;
    form.setRiskFactors(riskTemplate());
    form.show();
    form.findChild<QPushButton*>("btOK")->click();  // to the risk page
    EXPECT_EQ(form.findChild<QPushButton*>("btOK")->text(), "&Aceptar");
    form.findChild<QPushButton*>("btOK")->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(messages.texts().last(), "Debe ingresar los datos del paciente");
    EXPECT_EQ(form.findChild<QPushButton*>("btOK")->text(), "&Siguiente") << "back on the data page";

    // A text longer than its field (one the program put there: typing
    // stops at the field's length) is refused, not cut.
    field(form, "edSurname")->setText(QString(60, 'x'));
    field(form, "edPersonID")->setText("12345678901234567890");
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(messages.texts().last(), "El campo \"Apellido\" guarda 49 caracteres como máximo.");
    field(form, "edSurname")->setText(QString(49, 'x'));
    messages.answer(messages::mbNo);  // the birth date is today
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(messages.texts().last().startsWith("Fecha de nacimiento no acorde"));

    messages.answer(messages::mbYes);
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(fixedtext::read(form.patient.surname), std::string(49, 'x'));
    EXPECT_EQ(fixedtext::read(form.patient.personID), "12345678901234567890");
    EXPECT_EQ(fixedtext::read(form.summary.patientTrainingZoneMax), "220");
    EXPECT_EQ(std::string(form.summary.studyDateTime).size(), 14u);
}

// Weight and height boxes say their units, and a value typed in another
// unit (a height in centimetres, a weight in grams) is refused with the unit
// said, before it gives an index of 0,00, and for a new study at
// "Siguiente", on the page where it was typed; a value the folder holds and
// the operator left alone goes back as it was.
TEST(StudyDataDialog, aMeasureTypedInAnotherUnitIsRefusedWithItsUnit)
{
    TTestDatabase db;
    TScriptedMessages messages;
    TFormStudyData form;
    form.newStudy = true;
    form.setRiskFactors({});
    form.show();
    EXPECT_EQ(form.findChild<QLabel*>("lbWeightUnit")->text(), "kg");
    EXPECT_EQ(form.findChild<QLabel*>("lbHeightUnit")->text(), "m");
    auto* btOK = form.findChild<QPushButton*>("btOK");
    ASSERT_NE(btOK, nullptr);
    const struct {
        const char* weight;
        const char* height;
        QString refusal;  // empty: accepted
    } cases[] = {
        {"70", "168", "La altura se ingresa en metros (por ejemplo " + userNumber("1.68") + "): 168 m no es una altura posible."},
        {"70000", "1.68", "El peso se ingresa en kilogramos: 70000 kg no es un peso posible."},
        {"70", "1.68", QString()},
        {"", "", QString()},
        // Each box's limits and one step beyond, and texts no measure is
        // (pasted past the key filter); a number nearer 0 than any double
        // reads as the 0 of a measure not taken.
        {"700", "3", QString()},
        {"1", "0.3", QString()},
        {"700.1", "1.68", "El peso se ingresa en kilogramos: 700.1 kg no es un peso posible."},
        {"0.9", "1.68", "El peso se ingresa en kilogramos: 0.9 kg no es un peso posible."},
        {"70", "3.01", "La altura se ingresa en metros (por ejemplo " + userNumber("1.68") + "): " + userNumber("3.01") +
                           " m no es una altura posible."},
        {"70", "0.29", "La altura se ingresa en metros (por ejemplo " + userNumber("1.68") + "): " + userNumber("0.29") +
                           " m no es una altura posible."},
        {"inf", "1.68", "El peso se ingresa en kilogramos: inf kg no es un peso posible."},
        {"nan", "1.68", "El peso se ingresa en kilogramos: nan kg no es un peso posible."},
        {"1e999", "1.68", "El peso se ingresa en kilogramos: 1e999 kg no es un peso posible."},
        {"1e308", "1.68", "El peso se ingresa en kilogramos: 1e308 kg no es un peso posible."},
        {"70", "inf", "La altura se ingresa en metros (por ejemplo " + userNumber("1.68") + "): inf m no es una altura posible."},
        {"1e-999", "1.68", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.weight) + " kg, " + c.height + " m");
        messages.clear();
        form.setResult(QDialog::Rejected);
        if (!form.isVisible()) form.show();
        field(form, "edSurname")->setText("Iriarte");
        form.findChild<TStoredDateEdit*>("dtBirthDate")->setDate(QDate::currentDate().addYears(-50));
        field(form, "edPatientWeight")->setText(c.weight);
        field(form, "edPatientHeight")->setText(userNumber(c.height));
        emit field(form, "edPatientHeight")->editingFinished();
        ASSERT_EQ(btOK->text(), "&Siguiente");
        btOK->click();
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(form.risksPageActive());
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
            btOK->click();
            EXPECT_EQ(form.result(), QDialog::Accepted);
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
            continue;
        }
        EXPECT_FALSE(form.risksPageActive()) << "refused on the page where it was typed";
        EXPECT_EQ(messages.texts(), QStringList{c.refusal});
        EXPECT_TRUE(field(form, "edIMC")->text().isEmpty()) << "no index from a value in another unit";
        // Aceptar checks it as well, should the operator reach it.
        messages.clear();
        form.accept();
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_EQ(messages.texts(), QStringList{c.refusal});
    }

    // A height stored in centimetres by an earlier version is not the
    // operator's to answer for now: accepted untouched, and kept as stored.
    TFormStudyData stored;
    openForEdit(stored, storedPatient(db, "Femenino").id);
    stored.hide();
    fixedtext::store(stored.summary.patientHeight, "168");
    stored.show();
    messages.clear();
    stored.accept();
    EXPECT_EQ(stored.result(), QDialog::Accepted) << messages.texts().join("|").toStdString();
    EXPECT_EQ(fixedtext::read(stored.summary.patientHeight), "168");
}

TEST(StudyDataDialog, editOfAStudyWithoutPatientRecordStartsEmpty)
{
    TTestDatabase db;
    PatientData other;
    fixedtext::store(other.surname, "Otra");
    db->addPatient(&other);
    TFormStudyData form;
    form.newStudy = false;
    form.summary = StudySummary();
    form.summary.patientId = 42;  // no such record
    fixedtext::store(form.summary.studyDateTime, "20261212101500");
    fixedtext::store(form.summary.patientAge, "62");
    fixedtext::store(form.summary.patientWeight, "68.5");
    form.setRiskFactors({});
    form.showDataPage();
    form.show();
    EXPECT_FALSE(form.patientFound);
    EXPECT_EQ(form.patient.id, 42);
    EXPECT_TRUE(field(form, "edSurname")->text().isEmpty()) << "never the record the lookup left";
    EXPECT_EQ(field(form, "edPatientAge")->text(), "62") << "the stored age stands";
    EXPECT_FALSE(form.findChild<QPushButton*>("btPrev")->isVisible());
    EXPECT_EQ(form.findChild<QPushButton*>("btOK")->text(), "&Aceptar");
    EXPECT_EQ(form.findChild<QLabel*>("lbStudyDateTime")->text(),
              formatShortDateTime(QDateTime(QDate(2026, 12, 12), QTime(10, 15))));
}

TEST(StudyDataDialog, riskFactorsAreEditedInPlace)
{
    TTestDatabase db;
    TFormStudyData form;
    form.newStudy = true;
    form.setRiskFactors(riskTemplate());
    form.show();
    form.showRisksPage();
    auto* list = form.findChild<QTreeWidget*>("lvRisks");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(2)->text(1), "Si");
    list->setCurrentItem(list->topLevelItem(1));

    auto* comment = form.findChild<QLineEdit*>("edComment");
    comment->setFocus();
    QTest::keyClicks(comment, "tipo 2");
    QTest::keyClick(comment, Qt::Key_Return);
    auto* state = form.findChild<QComboBox*>("cbRisks");
    state->setFocus();
    state->setCurrentIndex(2);  // "No"
    list->setFocus();
    QApplication::processEvents();

    comment->setFocus();
    QTest::keyClicks(comment, " mal");
    QTest::keyClick(comment, Qt::Key_Escape);

    std::vector<RiskFactorData> out;
    form.getRiskFactors(out);
    EXPECT_EQ(out[1].comment, "tipo 2");
    EXPECT_EQ(out[1].state, 1);
    EXPECT_EQ(out[1].name, "Diabetes");
    EXPECT_EQ(list->topLevelItem(1)->text(2), "tipo 2");
}

// Whatever gender the patient shown before had, a new study starts with no
// entry selected: the zone 220 and 187 on the base 220, and the next patient
// with the gender left blank is tested as such.
TEST(StudyDataDialog, newStudyStartsWithNoGenderSelected)
{
    const char* const before[] = {"an open study of a woman", "a new study of a woman"};
    for (const char* c : before) {
        SCOPED_TRACE(c);
        TTestDatabase db;
        TScriptedMessages messages;
        const PatientData woman = storedPatient(db, "Femenino");
        TFormStudyData form;
        if (c == before[0]) {
            openForEdit(form, woman.id);
        } else {
            form.newStudy = true;
            form.setRiskFactors({});
            form.show();
            genderBox(form)->setCurrentIndex(1);
        }
        ASSERT_EQ(form.findChild<QLabel*>("lbFCMax")->text(), "< 100% = FC máx. de 210 - [edad] >");
        form.hide();

        form.newStudy = true;
        form.setRiskFactors(riskTemplate());
        form.show();
        EXPECT_EQ(genderBox(form)->currentIndex(), -1);
        EXPECT_EQ(genderBox(form)->currentText(), "");
        EXPECT_EQ(field(form, "edPatientTrainingZoneMax")->text(), "220");
        EXPECT_EQ(field(form, "edPatientTrainingZoneSubMax")->text(), "187");
        EXPECT_EQ(form.findChild<QLabel*>("lbFCMax")->text(), "< 100% = FC máx. de 220 - [edad] >");

        field(form, "edSurname")->setText("Otxoa");
        form.findChild<TStoredDateEdit*>("dtBirthDate")->setDate(QDate::currentDate().addYears(-76));
        EXPECT_EQ(field(form, "edPatientAge")->text(), "76");
        form.accept();
        ASSERT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(fixedtext::read(form.summary.patientTrainingZoneMax), "144");
        EXPECT_EQ(fixedtext::read(form.summary.patientTrainingZoneSubMax), "122");
        EXPECT_EQ(fixedtext::read(form.patient.gender), "");
    }
}

// A gender stored on a desktop in one language selects its entry on a
// desktop in any other, so the zone is the one stored; accepting without an
// edit gives back every stored field as it was, in its own language and
// with its own decimal separator.
TEST(StudyDataDialog, storedGenderSelectsItsEntryOnEveryDesktop)
{
    struct TCase {
        const char* stored;
        const char* language;
        const char* desktop;
        int entry;
        const char* shown;
        const char* zoneMax;
    };
    const TCase cases[] = {
        {"Femenino", "en", "en_US.UTF-8", 1, "Female", "145"},
        {"Femenino", "it", "it_IT.UTF-8", 1, "Femmina", "145"},
        {"Femenino", "pt", "pt_BR.UTF-8", 1, "Feminino", "145"},
        {"Female", "es", "es_ES.UTF-8", 1, "Femenino", "145"},
        {"Maschio", "es", "es_ES.UTF-8", 2, "Masculino", "155"},
        {"F", "en", "en_US.UTF-8", 1, "Female", "145"},  // as the patient data dialog writes it
        {"N/C", "en", "en_US.UTF-8", 0, "N/A", "155"},
        {"otro", "es", "es_ES.UTF-8", -1, "otro", "155"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " on " + c.desktop);
        TDesktopLocale desktop(c.desktop);
        ASSERT_TRUE(desktop.active());
        i18n::setLanguage(c.language);
        TTestDatabase db;
        TScriptedMessages messages;
        const PatientData stored = storedPatient(db, c.stored);
        TFormStudyData form;
        openForEdit(form, stored.id, c.entry == 1);
        const StudySummary summary = form.summary;
        EXPECT_EQ(genderBox(form)->currentIndex(), c.entry);
        EXPECT_EQ(genderBox(form)->currentText().toStdString(), c.shown);
        EXPECT_EQ(field(form, "edPatientTrainingZoneMax")->text().toStdString(), c.zoneMax);

        form.accept();
        ASSERT_EQ(form.result(), QDialog::Accepted);
        EXPECT_TRUE(form.summary == summary);
        EXPECT_TRUE(form.patient == stored);
        EXPECT_EQ(fixedtext::read(form.patient.gender), c.stored);

        // Choosing another entry writes it in the language shown.
        form.show();
        const int other = c.entry == 2 ? 1 : 2;
        genderBox(form)->setCurrentIndex(other);
        form.accept();
        EXPECT_EQ(fixedtext::read(form.patient.gender), i18n::translate(other == 1 ? "Femenino" : "Masculino"));
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

// A gender typed into the box is read as a stored one: the zone shown while
// typing is the zone stored, and the zone the next opening shows and keeps.
// A text that names no gender selects nothing, as a blank box does.
TEST(StudyDataDialog, typedGenderGivesTheZoneItWillBeReadAs)
{
    struct TCase {
        const char* language;
        const char* desktop;
        const char* typed;
        int entry;  // the box's entry when the stored text is shown again
        const char* zoneMax;  // at 46
        const char* zoneSubMax;
    };
    const TCase cases[] = {
        {"es", "es_ES.UTF-8", "Female", 1, "164", "139"},    {"es", "es_ES.UTF-8", "femmina", 1, "164", "139"},
        {"es", "es_ES.UTF-8", " f ", 1, "164", "139"},       {"es", "es_ES.UTF-8", "Male", 2, "174", "148"},
        {"en", "en_US.UTF-8", "Femenino", 1, "164", "139"},  {"en", "en_US.UTF-8", "Feminino", 1, "164", "139"},
        {"en", "en_US.UTF-8", "Maschio", 2, "174", "148"},   {"en", "en_US.UTF-8", "N/D", 0, "174", "148"},
        {"en", "en_US.UTF-8", "unknown", -1, "174", "148"},  {"it", "it_IT.UTF-8", "Female", 1, "164", "139"},
        {"pt", "pt_BR.UTF-8", "Femmina", 1, "164", "139"},
        // The words of Italian forms besides the list's own.
        {"es", "es_ES.UTF-8", "Femminile", 1, "164", "139"}, {"en", "en_US.UTF-8", "Femminile", 1, "164", "139"},
        {"it", "it_IT.UTF-8", "Femminile", 1, "164", "139"}, {"pt", "pt_BR.UTF-8", "femminile", 1, "164", "139"},
        {"es", "es_ES.UTF-8", "Maschile", 2, "174", "148"},  {"en", "en_US.UTF-8", "Maschile", 2, "174", "148"},
        {"it", "it_IT.UTF-8", "Maschile", 2, "174", "148"},  {"pt", "pt_BR.UTF-8", "Maschile", 2, "174", "148"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " on " + c.desktop);
        TDesktopLocale desktop(c.desktop);
        ASSERT_TRUE(desktop.active());
        i18n::setLanguage(c.language);
        TTestDatabase db;
        TScriptedMessages messages;
        TFormStudyData form;
        form.newStudy = true;
        form.setRiskFactors({});
        form.show();
        field(form, "edSurname")->setText("Iriarte");
        form.findChild<TStoredDateEdit*>("dtBirthDate")->setDate(QDate::currentDate().addYears(-46));
        ASSERT_EQ(field(form, "edPatientAge")->text(), "46");
        // Typed key by key, the box's completion taking part as it does.
        genderBox(form)->lineEdit()->selectAll();
        QTest::keyClicks(genderBox(form)->lineEdit(), c.typed);
        const QString typed = genderBox(form)->currentText();
        EXPECT_EQ(field(form, "edPatientTrainingZoneMax")->text().toStdString(), c.zoneMax);
        EXPECT_EQ(field(form, "edPatientTrainingZoneSubMax")->text().toStdString(), c.zoneSubMax);
        QTest::keyClick(genderBox(form)->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(genderBox(form)->count(), 3) << "a typed text is no entry of the list";
        EXPECT_EQ(field(form, "edPatientTrainingZoneMax")->text().toStdString(), c.zoneMax);
        form.accept();
        ASSERT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(fixedtext::read(form.patient.gender), typed.toStdString());
        EXPECT_EQ(fixedtext::read(form.summary.patientTrainingZoneMax), c.zoneMax);
        EXPECT_EQ(fixedtext::read(form.summary.patientTrainingZoneSubMax), c.zoneSubMax);

        // Opened again, the stored text gives the same zone and OK without
        // an edit rewrites nothing.
        PatientData stored = form.patient;
        db->addPatient(&stored);
        TFormStudyData again;
        again.newStudy = false;
        again.summary = form.summary;
        again.summary.patientId = stored.id;
        again.setRiskFactors({});
        again.showDataPage();
        again.show();
        EXPECT_EQ(genderBox(again)->currentIndex(), c.entry);
        EXPECT_EQ(field(again, "edPatientTrainingZoneMax")->text().toStdString(), c.zoneMax);
        EXPECT_EQ(field(again, "edPatientTrainingZoneSubMax")->text().toStdString(), c.zoneSubMax);
        const StudySummary summary = again.summary;
        again.accept();
        ASSERT_EQ(again.result(), QDialog::Accepted);
        EXPECT_TRUE(again.summary == summary);
        EXPECT_EQ(fixedtext::read(again.patient.gender), typed.toStdString());
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

// Words at the box: a key that would take a box beyond what its field keeps
// is refused and a paste keeps the part of it that fits, each said by a note
// under the box (never a message box, which would stop the typing) in the
// interface's language. What the boxes show is what the records keep, byte
// for byte, counted in characters as shown ("😀" is one).
TEST(StudyDataDialog, boxesSayWhatTheirFieldKeepsWhenTypingOrAPasteGoesBeyond)
{
    const QString paste = QString::fromUtf8("Ñandú-€-中文-😀-Córdoba-Álvarez");  // 28 characters
    struct TCase {
        const char* box;
        int limit;
        int filled;  // characters ('x') the box holds before
        int cursor;  // where the paste or the key goes
        bool pasted;  // a paste of `paste`, else the key "a"
        int kept;  // characters of the paste that went in
    };
    const TCase cases[] = {
        {"edSurname", 49, 37, 10, true, 12},  // up to "😀" whole
        {"edSurname", 49, 49, 49, false, 0},
        {"edSurname", 49, 49, 5, true, 0},  // nothing fits: refused as a key is
        {"cbInstitutionName", 49, 30, 30, true, 19},
        {"memoIndication", 99, 90, 0, true, 9},
        {"memoIndication", 99, 99, 99, false, 0},
    };
    struct TLanguage {
        const char* name;
        const char* desktop;
        const char* refused;  // the field's limit
        const char* cut;  // kept, offered, limit
    };
    const TLanguage languages[] = {
        {"es", "es_ES.UTF-8", "Este campo guarda %1 caracteres como máximo.",
         "Se pegaron los primeros %1 de %2 caracteres: este campo guarda %3 como máximo."},
        {"en", "en_US.UTF-8", "This field holds at most %1 characters.",
         "Only the first %1 of %2 characters were pasted: this field holds at most %3."},
    };
    const auto firstCharacters = [](const QString& text, int count) {
        const QList<uint> codes = text.toUcs4().mid(0, count);
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(codes.constData()), codes.size());
    };
    for (const TLanguage& language : languages) {
        SCOPED_TRACE(language.name);
        TDesktopLocale desktop(language.desktop);
        ASSERT_TRUE(desktop.active());
        i18n::setLanguage(language.name);
        TTestDatabase db;
        TScriptedMessages messages;
        TFormStudyData form;
        form.newStudy = true;
        form.setRiskFactors({});
        form.show();
        form.findChild<TStoredDateEdit*>("dtBirthDate")->setDate(QDate::currentDate().addYears(-46));
        std::map<std::string, QString> shown;
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.box) + (c.pasted ? " pasted into " : " typed into ") +
                         std::to_string(c.filled));
            QWidget* box = form.findChild<QWidget*>(c.box);
            ASSERT_NE(box, nullptr);
            auto* combo = qobject_cast<QComboBox*>(box);
            auto* memo = qobject_cast<QPlainTextEdit*>(box);
            QLineEdit* line = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(box);
            const QString before(c.filled, 'x');
            QWidget* target = memo ? static_cast<QWidget*>(memo) : line;
            if (memo) {
                memo->setPlainText(before);
                QTextCursor cursor = memo->textCursor();
                cursor.setPosition(c.cursor);
                memo->setTextCursor(cursor);
            } else {
                line->setText(before);
                line->setCursorPosition(c.cursor);
            }
            target->setFocus();
            if (c.pasted) {
                QApplication::clipboard()->setText(paste);
                QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
            } else {
                typeKeys(target, "a");
            }
            QApplication::processEvents();
            const QString text = memo ? memo->toPlainText() : line->text();
            EXPECT_EQ(text.toStdString(), (before.left(c.cursor) + firstCharacters(paste, c.kept) + before.mid(c.cursor)).toStdString());
            const auto* note = box->findChild<QLabel*>("lbFieldNote");
            ASSERT_NE(note, nullptr);
            EXPECT_TRUE(note->isVisible());
            const QString words = c.kept > 0 ? QString::fromUtf8(language.cut).arg(c.kept).arg(28).arg(c.limit)
                                             : QString::fromUtf8(language.refused).arg(c.limit);
            EXPECT_EQ(note->text().toStdString(), words.toStdString());
            // Under its box, or over it at the foot of the screen (moved
            // left where the screen ends at its right).
            const QPoint foot = box->mapToGlobal(QPoint(0, box->height()));
            EXPECT_TRUE(note->pos().y() == foot.y() || note->frameGeometry().bottom() + 1 == foot.y() - box->height());
            EXPECT_LE(note->pos().x(), foot.x());
            EXPECT_EQ(messages.texts(), QStringList()) << "no box interrupts the typing";
            shown[c.box] = text;
        }
        form.accept();
        ASSERT_EQ(form.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
        EXPECT_EQ(fixedtext::read(form.patient.surname), shown["edSurname"].toStdString());
        EXPECT_EQ(fixedtext::read(form.summary.institutionName), shown["cbInstitutionName"].toStdString());
        EXPECT_EQ(fixedtext::read(form.summary.indication), shown["memoIndication"].toStdString());
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

// A surname or first name typed up to what its field keeps is told at the
// box the moment the box is full, in both dialogs that take a patient's
// name: typed on past it (the last letters refused) or stopped right there
// (after a space, in the middle of a word), the operator reads where the
// name stops; a shorter name brings no note.
TEST(StudyDataDialog, aNameBoxSaysSoWhenTypingFillsIt)
{
    const QString longName = QString::fromUtf8("Juan Sebastián de la Santísima Trinidad Castellanos Villalobos");
    const struct {
        const char* how;
        QString typed;
        bool said;
    } cases[] = {
        {"typed on past the limit", longName, true},
        {"stopped in a word where the box is full", longName.left(49), true},
        {"stopped after a space where the box is full", longName.left(39) + QString(10, ' '), true},
        {"shorter", longName.left(30), false},
    };
    TTestDatabase db;
    TScriptedMessages messages;
    TFormStudyData study;
    study.newStudy = true;
    study.setRiskFactors({});
    TFormPatientData patient;
    for (QDialog* dialog : std::initializer_list<QDialog*>{&study, &patient}) {
        dialog->show();
        for (const char* name : {"edSurname", "edName"}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(dialog->objectName().toStdString() + " " + name + ": " + c.how);
                auto* box = dialog->findChild<QLineEdit*>(name);
                ASSERT_NE(box, nullptr);
                box->clear();
                if (auto* old = box->findChild<QLabel*>("lbFieldNote")) old->hide();
                dialog->activateWindow();
                box->setFocus();
                QApplication::processEvents();
                typeKeys(box, c.typed);
                QApplication::processEvents();
                EXPECT_EQ(box->text(), c.typed.left(49));
                const auto* note = box->findChild<QLabel*>("lbFieldNote");
                EXPECT_EQ(note != nullptr && note->isVisible(), c.said);
                if (c.said && note != nullptr) {
                    EXPECT_EQ(note->text().toStdString(), "Este campo guarda 49 caracteres como máximo.");
                }
                EXPECT_EQ(messages.texts(), QStringList()) << "no box interrupts the typing";
            }
        }
        dialog->hide();
    }
}

// A box typed or pasted full says its limit inside it, at its end, and keeps
// saying it after the note under it has gone with the focus: a new user who
// typed 300 letters into the surname and the record number and went on to
// the next box reads, at each, why the text stops there. Not while the box
// has room.
TEST(StudyDataDialog, aFullBoxSaysItsLimitInsideItOnceTheNoteHasGone)
{
    ASSERT_BUILT(built::catalogue("pt"));
    const QString letters(300, 'w');
    const struct {
        const char* box;
        int limit;
        bool pasted;
    } cases[] = {
        {"edSurname", 49, false}, {"edHospitalID", 49, false}, {"edHospitalID", 49, true},
        {"cbInstitutionName", 49, true}, {"memoIndication", 99, false}, {"memoIndication", 99, true},
    };
    const struct {
        const char* language;
        const char* mark;
    } languages[] = {{"es", "máx. %1"}, {"pt", "máx. %1"}, {"en", "max. %1"}};
    for (const auto& language : languages) {
        i18n::setLanguage(language.language);
        TTestDatabase db;
        TScriptedMessages messages;
        TFormStudyData study;
        study.newStudy = true;
        study.setRiskFactors({});
        TFormPatientData patient;
        for (QDialog* dialog : std::initializer_list<QDialog*>{&study, &patient}) {
            dialog->show();
            for (const auto& c : cases) {
                QWidget* box = dialog->findChild<QWidget*>(c.box);
                if (box == nullptr && dialog == &patient) continue;  // a study's box
                SCOPED_TRACE(std::string(language.language) + " " + dialog->metaObject()->className() + " " + c.box +
                             (c.pasted ? " pasted" : " typed"));
                ASSERT_NE(box, nullptr);
                auto* combo = qobject_cast<QComboBox*>(box);
                auto* memo = qobject_cast<QPlainTextEdit*>(box);
                QLineEdit* line = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(box);
                QWidget* target = memo ? static_cast<QWidget*>(memo) : line;
                QWidget* area = memo ? memo->viewport() : line;
                if (memo) memo->clear();
                else line->clear();
                dialog->activateWindow();
                target->setFocus();
                QApplication::processEvents();
                if (c.pasted) {
                    QApplication::clipboard()->setText(letters);
                    QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
                } else {
                    typeKeys(target, letters);
                }
                // On to the next box, as the operator goes.
                dialog->findChild<QLineEdit*>("edName")->setFocus();
                QApplication::processEvents();
                const QString text = memo ? memo->toPlainText() : line->text();
                EXPECT_EQ(text, letters.left(c.limit));
                // The note under the box goes by itself; the box's own mark stays.
                if (auto* note = box->findChild<QLabel*>("lbFieldNote")) note->hide();
                const auto* mark = area->findChild<QLabel*>("lbFieldLimit");
                ASSERT_NE(mark, nullptr);
                EXPECT_TRUE(mark->isVisible());
                EXPECT_EQ(mark->text(), QString::fromUtf8(language.mark).arg(c.limit));
                EXPECT_TRUE(area->rect().contains(mark->geometry())) << "inside the box";
                if (!memo) {
                    EXPECT_GE(line->textMargins().right(), mark->width()) << "the text stops short of it";
                }
                // Room again: the mark goes.
                target->setFocus();
                QTest::keyClick(target, Qt::Key_End, memo ? Qt::ControlModifier : Qt::NoModifier);
                QTest::keyClick(target, Qt::Key_Backspace);
                QApplication::processEvents();
                EXPECT_FALSE(mark->isVisible()) << "a box with room";
                if (!memo) {
                    EXPECT_EQ(line->textMargins().right(), 0);
                }
                EXPECT_EQ(messages.texts(), QStringList()) << "no box interrupts the typing";
            }
            dialog->hide();
        }
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

// "Datos del estudio" on a small 1024 x 768 screen, in each language, on
// both pages: it asks for no more room than the screen leaves it inside a
// window's borders, under a title bar and a desktop panel.
TEST(StudyDataDialog, fitsA1024x768Screen_inEveryLanguage)
{
    ASSERT_BUILT(built::catalogue("pt"));
    constexpr int kBorders = 8;
    constexpr int kDesktopHeight = 64;
    for (const char* language : {"es", "en", "it", "pt"}) {
        SCOPED_TRACE(language);
        i18n::setLanguage(language);
        TTestDatabase db;
        TFormStudyData form;
        form.newStudy = true;
        form.setRiskFactors(db->riskFactors);
        form.show();
        for (bool risks : {false, true}) {
            if (risks) form.showRisksPage();
            QApplication::processEvents();
            const QSize least = form.minimumSizeHint();
            EXPECT_LE(least.width(), 1024 - kBorders) << (risks ? "risk factors" : "data");
            EXPECT_LE(least.height(), 768 - kDesktopHeight) << (risks ? "risk factors" : "data");
        }
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

// The risk factors a new database lists are stored in Spanish and shown in
// the program's language, each of them, in every language of the program.
TEST(StudyDataDialog, aNewDatabasesRiskFactorsAreShownInTheProgramsLanguage)
{
    for (const char* language : {"en", "it", "pt"}) ASSERT_BUILT(built::catalogue(language));
    TTestDatabase db;
    const std::vector<RiskFactorData> stored = db->riskFactors;
    ASSERT_EQ(stored.size(), 15u);
    const struct {
        const char* language;
        const char* first;  // "Hipertensión" as the language says it
    } cases[] = {{"en", "Hypertension"}, {"it", "Ipertensione"}, {"pt", "Hipertensão"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        i18n::setLanguage(c.language);
        TFormStudyData form;
        form.setRiskFactors(stored);
        auto* list = form.findChild<QTreeWidget*>();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 15);
        EXPECT_EQ(list->topLevelItem(0)->text(0), QString::fromUtf8(c.first));
        // Each as the report prints it in the same language.
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(list->topLevelItem(i)->text(0), QString::fromUtf8(i18n::translateIn("ErgoReport", stored[i].name.c_str())))
                << stored[i].name;
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}
