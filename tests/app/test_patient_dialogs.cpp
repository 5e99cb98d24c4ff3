// The patient data dialog and the patient list over a scratch database, and
// a birth date kept as text through both dialogs that show it.
#include "app/TFormOpenStudy.h"
#include "app/TFormPatientData.h"
#include "app/TFormPatientList.h"
#include "app/TFormStudyData.h"
#include "platform/base/FixedText.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/qt/QtDates.h"
#include "platform/qt/TStoredDateEdit.h"
#include "signal/BeatTypeLabels.h"
#include "signal/TBeatClassification.h"
#include "study/StudyFiles.h"
#include "study/TVclErgoDatabase.h"
#include "support/RecordingSummary.h"
#include "support/TempDir.h"
#include "support/qt/DesktopLocale.h"
#include "support/qt/TScriptedDialogs.h"
#include "support/qt/TScriptedMessages.h"
#include "support/qt/TTestDatabase.h"
#include "support/qt/TypedText.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QToolButton>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

// Builds a patient record from surname, first name and birth date, each stored through
// fixedtext::store; every other field keeps its default, and the birth date is empty text unless
// one is given.
PatientData patientNamed(const char* surname, const char* name, const char* birth = "")
{
    PatientData p;
    fixedtext::store(p.surname, surname);
    fixedtext::store(p.name, name);
    fixedtext::store(p.birthDate, birth);
    return p;
}

// The study data dialog on a stored study of that patient.
void openForEdit(TFormStudyData& study, int patientId)
{
    // Puts the study data dialog in edit mode for a stored study; the summary is reset first so
    // nothing from an earlier study carries over, and patientId is what ties the dialog to the
    // patient added before.
    study.newStudy = false;
    study.summary = StudySummary();
    study.summary.patientId = patientId;
    // A fixed study date and time and a fixed age, so what the dialog shows does not depend on
    // today.
    fixedtext::store(study.summary.studyDateTime, "20261212101500");
    fixedtext::store(study.summary.patientAge, "66");
    study.setRiskFactors({});
    study.showDataPage();
    study.show();
}

// The text part of a date field, and the x at which a click puts its cursor
// before the character at `index`.
QLineEdit* textOf(QWidget* field)
{
    // A date field is either a QLineEdit itself or a widget holding one, such as a QDateTimeEdit;
    // findChild searches the children, and null comes back only when neither holds.
    auto* line = qobject_cast<QLineEdit*>(field);
    return line != nullptr ? line : field->findChild<QLineEdit*>();
}

int xOfCursor(QLineEdit* line, int index)
{
    // Scans x from the left edge at half the height and returns the first x where a click would
    // put the cursor at index; -1 when no x in the width does, which callers treat as a failed
    // assertion.
    for (int x = 0; x < line->width(); ++x) {
        if (line->cursorPositionAt(QPoint(x, line->height() / 2)) == index) return x;
    }
    return -1;
}

QStringList column(QTreeWidget* list, int c)
{
    // Collects column c of every top-level row in the order shown, so a comparison sees the list's
    // current sort.
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(c);
    return texts;
}

}  // namespace

TEST(PatientData, newPatientStartsFromAnEmptyRecord)
{
    // The dialog is first shown and hidden on an existing patient, so the later show as a new
    // patient has to clear what that record put in the boxes.
    TFormPatientData form;
    form.newPatient = false;
    form.patient = patientNamed("Iriarte", "Marta", "12/04/1964");
    form.show();
    form.hide();

    form.newPatient = true;
    form.show();
    EXPECT_TRUE(form.findChild<QLineEdit*>("edSurname")->text().isEmpty());
    // A new patient's birth date picker starts at today.
    EXPECT_EQ(form.findChild<TStoredDateEdit*>("dtpBirthDate")->date(), QDate::currentDate());
    form.findChild<QLineEdit*>("edSurname")->setText("Goñi");
    form.accept();
    // Left at today, the birth date is not written; nothing of the patient
    // shown before remains.
    EXPECT_EQ(fixedtext::read(form.patient.birthDate), "");
    EXPECT_EQ(fixedtext::read(form.patient.name), "");
    EXPECT_EQ(fixedtext::read(form.patient.surname), "Goñi");
}

TEST(PatientData, modificationKeepsWhatTheDialogCannotShow)
{
    TFormPatientData form;
    form.newPatient = false;
    // The stored birth date reads as no date and the gender is one the dialog has no box for; both
    // have to pass through the dialog untouched.
    form.patient = patientNamed("Iriarte", "Marta", "not a date");
    fixedtext::store(form.patient.gender, "N/C");
    form.show();
    // The picker shows unreadable stored text as it stands instead of replacing it with a date.
    EXPECT_EQ(form.findChild<TStoredDateEdit*>("dtpBirthDate")->text().toStdString(), "not a date");
    // Seventy characters set into the address box; the record keeps the first 49, as the check
    // below shows.
    form.findChild<QLineEdit*>("edAddress")->setText(QString(70, 'a'));
    form.accept();
    EXPECT_EQ(fixedtext::read(form.patient.birthDate), "not a date");
    EXPECT_EQ(fixedtext::read(form.patient.gender), "N/C");
    EXPECT_EQ(fixedtext::read(form.patient.address), std::string(49, 'a'));

    // Shown again and given a real date, the dialog writes it in this desktop's short date form,
    // not as the earlier text.
    form.show();
    const QDate yesterday = QDate::currentDate().addDays(-1);
    form.findChild<TStoredDateEdit*>("dtpBirthDate")->setDate(yesterday);
    form.accept();
    EXPECT_EQ(fixedtext::read(form.patient.birthDate), formatShortDate(yesterday).toStdString());
}

// A record made on one desktop, opened on another: the picker shows the
// date as this desktop writes it (read in the other day/month order when
// only that one is a date), or the text itself when it reads as no date;
// accepting without touching it writes the text back as it was.
TEST(StoredBirthDate, readsOnEveryDesktopAndIsKeptUnlessEdited)
{
    // The desktops in the same order as the four entries of each case's shown array, which is
    // indexed by d.
    const char* const desktops[] = {"es_ES.UTF-8", "en_US.UTF-8", "it_IT.UTF-8", "pt_BR.UTF-8"};
    struct TCase {
        const char* stored;
        const char* shown[4];  // on each desktop, in that order
    };
    // Each stored text with what each desktop shows: "13/3/1960" only reads as day first, so the
    // U.S. desktop shows it as 3/13/1960; "03/04/1960" reads in either order, so each desktop
    // reads it in its own; "1960-03-13" reads in neither and is shown as text.
    const TCase cases[] = {
        {"13/3/1960", {"13/3/1960", "3/13/1960", "13/03/1960", "13/03/1960"}},   // typed in Spain
        {"3/13/1960", {"13/3/1960", "3/13/1960", "13/03/1960", "13/03/1960"}},   // in the U.S.
        {"03/04/1960", {"3/4/1960", "3/4/1960", "03/04/1960", "03/04/1960"}},    // both orders read
        {"1960-03-13", {"1960-03-13", "1960-03-13", "1960-03-13", "1960-03-13"}}, // neither
        {"", {"", "", "", ""}},
    };
    for (std::size_t d = 0; d < std::size(desktops); ++d) {
        TDesktopLocale desktop(desktops[d]);
        ASSERT_TRUE(desktop.active()) << desktops[d];
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(desktops[d]) + " '" + c.stored + "'");
            // A fresh database and message script for each case, so patient numbers and boxes from
            // one case cannot leak into the next.
            TTestDatabase db;
            TScriptedMessages messages;
            PatientData record = patientNamed("Iriarte", "Marta", c.stored);
            // record.id, used below to open the study dialog and to read the patient back, is the
            // one addPatient fills in.
            db->addPatient(&record);

            TFormStudyData study;
            openForEdit(study, record.id);
            // Compared trimmed, so blanks around the shown text do not count.
            EXPECT_EQ(study.findChild<TStoredDateEdit*>("dtBirthDate")->text().trimmed().toStdString(), c.shown[d]);
            study.accept();
            EXPECT_EQ(study.result(), QDialog::Accepted);
            // Accepting without touching the picker has to write back the exact stored text, not a
            // reformatted date.
            EXPECT_EQ(fixedtext::read(study.patient.birthDate), c.stored);

            TFormPatientData patient;
            patient.newPatient = false;
            patient.patient = record;
            patient.show();
            EXPECT_EQ(patient.findChild<TStoredDateEdit*>("dtpBirthDate")->text().trimmed().toStdString(), c.shown[d]);
            patient.accept();
            EXPECT_EQ(fixedtext::read(patient.patient.birthDate), c.stored);

            // Saved and read back as the next start reads the index.
            db->updatePatient(&study.patient);
            TVclErgoDatabase reopened(db.databaseFolder,
                                      std::make_unique<TIniConfiguration>((db.configHome() / "fresh.ini").string()));
            PatientData read;
            ASSERT_TRUE(reopened.getPatient(record.id, &read));
            EXPECT_EQ(fixedtext::read(read.birthDate), c.stored);
        }
        // A date the operator picks is written in this desktop's form.
        TTestDatabase db;
        TScriptedMessages messages;
        PatientData record = patientNamed("Iriarte", "Marta", "1960-03-13");
        db->addPatient(&record);
        TFormStudyData study;
        openForEdit(study, record.id);
        study.findChild<TStoredDateEdit*>("dtBirthDate")->setDate(QDate(1960, 3, 13));
        study.accept();
        EXPECT_EQ(fixedtext::read(study.patient.birthDate), formatShortDate(QDate(1960, 3, 13)).toStdString());
    }
}

// A whole date typed into the birth date of either dialog is that date,
// wherever the click left the cursor: at the left edge or in any part of the
// date shown. A date that cannot be, or one before 1900, stays as typed and
// the dialog refuses it saying why; it is never swapped for another date,
// today's least of all.
TEST(TypedBirthDate, isTheDateTypedFromEverySectionOrRefused)
{
    struct TDesktop {
        const char* locale;
        const char* typed;       // 23 April 1961 in this desktop's order
        const char* impossible;  // 31 February 1961
        const char* tooEarly;    // 23 April 1899
    };
    // Each desktop's three texts are written in its own day/month order, so the same calendar date
    // is typed everywhere.
    const TDesktop desktops[] = {{"es_ES.UTF-8", "23/04/1961", "31/02/1961", "23/04/1899"},
                                 {"en_US.UTF-8", "04/23/1961", "02/31/1961", "04/23/1899"},
                                 {"it_IT.UTF-8", "23/04/1961", "31/02/1961", "23/04/1899"}};
    const char* const fields[] = {"dtBirthDate", "dtpBirthDate"};
    // Where the click goes: the left edge, or the second character of the
    // first, second and third part of the date shown (today's).
    const int parts[] = {-1, 0, 1, 2};
    const QDate wanted(1961, 4, 23);
    for (const TDesktop& desktop : desktops) {
        TDesktopLocale locale(desktop.locale);
        ASSERT_TRUE(locale.active()) << desktop.locale;
        for (const char* name : fields) {
            for (const int part : parts) {
                for (const char* typed : {desktop.typed, desktop.impossible, desktop.tooEarly}) {
                    // Compares the pointer itself; each of the three texts comes from this
                    // desktop's entry, so the pointer tells which one is being typed.
                    const bool possible = typed == desktop.typed;
                    SCOPED_TRACE(std::string(desktop.locale) + " " + name + " part " + std::to_string(part) + " " +
                                 typed);
                    TTestDatabase db;
                    TScriptedMessages messages;
                    TFormStudyData study;
                    TFormPatientData patient;
                    QDialog* dialog = nullptr;
                    // name is one of the two entries of fields, so the pointer comparison picks
                    // the dialog that owns it.
                    if (name == fields[0]) {
                        study.newStudy = true;
                        study.setRiskFactors({});
                        study.show();
                        // Only the study dialog is given a surname before the date is typed.
                        study.findChild<QLineEdit*>("edSurname")->setText("Iriarte");
                        dialog = &study;
                    } else {
                        patient.newPatient = true;
                        patient.show();
                        dialog = &patient;
                    }
                    QWidget* field = dialog->findChild<QWidget*>(name);
                    ASSERT_NE(field, nullptr);
                    QLineEdit* line = textOf(field);
                    ASSERT_NE(line, nullptr);
                    // Worked example with today shown as "12/05/2025": part 0 gives index 1; part
                    // 1 adds 2 + 1 for "12/" and then 1, giving 4; part 2 gives 3 + 3 + 1 = 7.
                    const QString shown = line->text();
                    int index = 0;
                    if (part >= 0) {
                        const QStringList pieces = shown.split('/');
                        ASSERT_EQ(pieces.size(), 3) << shown.toStdString();
                        for (int i = 0; i < part; ++i) index += pieces[i].size() + 1;
                        index += 1;
                    }
                    const int x = part < 0 ? 0 : xOfCursor(line, index);
                    ASSERT_GE(x, 0);
                    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
                    // The click must really leave the cursor at index, otherwise the typing would
                    // start somewhere other than the case meant.
                    ASSERT_EQ(line->cursorPosition(), index);
                    // Keys go to the field widget, not its inner line edit, so the field's own key
                    // handling takes the digits.
                    QTest::keyClicks(field, typed);

                    if (possible) {
                        EXPECT_EQ(field->property("date").toDate(), wanted) << line->text().toStdString();
                        if (dialog == &study) {
                            const QDate today = QDate::currentDate();
                            // Full years since 23 April 1961: on 1 March 2025 it gives 2025 - 1961
                            // - 1 = 63, and from 23 April 2025 on it gives 64.
                            const int age = today.year() - 1961 - (today < QDate(today.year(), 4, 23) ? 1 : 0);
                            EXPECT_EQ(study.findChild<QLineEdit*>("edPatientAge")->text(), QString::number(age));
                        }
                        dialog->accept();
                        EXPECT_EQ(dialog->result(), QDialog::Accepted);
                        const PatientData& record = dialog == &study ? study.patient : patient.patient;
                        // An accepted date is written in the desktop's short date form whichever
                        // order it was typed in.
                        EXPECT_EQ(fixedtext::read(record.birthDate), formatShortDate(wanted).toStdString());
                    } else {
                        dialog->accept();
                        EXPECT_EQ(dialog->result(), QDialog::Rejected);
                        // With no message there is nothing to compare, so the case is failed and
                        // the loop goes on instead of reading last() of an empty list.
                        if (messages.texts().isEmpty()) {
                            ADD_FAILURE() << "accepted without a word";
                            continue;
                        }
                        // A date before 1900 names the earliest date allowed; an impossible one
                        // names this desktop's short date format.
                        const QString expected =
                            typed == desktop.tooEarly
                                ? QString("La fecha de nacimiento no es válida.\nDebe ingresar una fecha a partir del 1 "
                                          "de enero de 1900")
                                : QString("La fecha de nacimiento no es válida.\nDebe ingresar una fecha en formato << ") +
                                      shortDateFormat() + " >>";
                        EXPECT_EQ(messages.texts().last().toStdString(), expected.toStdString());
                        // The refused text stays in the box exactly as typed, not replaced with
                        // another date.
                        EXPECT_EQ(line->text().toStdString(), typed) << "kept as typed";
                    }
                }
            }
        }
    }
}

// Digits typed into the study's start date and time after a single click
// into any section are taken: the section clicked takes what is typed.
TEST(TypedStartDateTime, takesTheDigitsTypedIntoEachSection)
{
    struct TSection {
        QDateTimeEdit::Section section;
        const char* typed;
    };
    // Day 5, March, 2025, 9 h, 45 min.
    const TSection typing[] = {{QDateTimeEdit::DaySection, "05"},    {QDateTimeEdit::MonthSection, "3"},
                               {QDateTimeEdit::YearSection, "2025"}, {QDateTimeEdit::HourSection, "9"},
                               {QDateTimeEdit::MinuteSection, "45"}};
    for (const char* locale : {"es_ES.UTF-8", "en_US.UTF-8"}) {
        TDesktopLocale desktop(locale);
        ASSERT_TRUE(desktop.active()) << locale;
        for (const TSection& t : typing) {
            SCOPED_TRACE(std::string(locale) + " " + t.typed);
            TTestDatabase db;
            TScriptedMessages messages;
            TFormStudyData study;
            study.newStudy = true;
            study.setRiskFactors({});
            study.show();
            study.findChild<QToolButton*>("SBRecordEdit")->setChecked(true);
            // Hours and minutes are typed into the time editor, the day, month and year into the
            // date editor.
            const bool time = t.section == QDateTimeEdit::HourSection || t.section == QDateTimeEdit::MinuteSection;
            auto* edit = study.findChild<QDateTimeEdit*>(time ? "DTPRecordTime" : "DTPRecordDate");
            ASSERT_NE(edit, nullptr);
            // A day, month and hour that are none of the ones typed.
            edit->setDateTime(QDateTime(QDate(2026, 12, 13), QTime(14, 20)));
            QLineEdit* line = textOf(edit);
            // The digits of the section: its place among the runs of digits.
            int run = 0;
            for (int i = 0; i < edit->sectionCount() && edit->sectionAt(i) != t.section; ++i) {
                if (edit->sectionAt(i) != QDateTimeEdit::AmPmSection) ++run;
            }
            const QString shown = line->text();
            int index = -1;
            // Finds the first digit of the run-th run of digits; for "13/12/2026" and the month,
            // run 1 starts at i = 3, so index 4 falls after its first digit.
            for (int i = 0, seen = -1; i < shown.size(); ++i) {
                if (shown.at(i).isDigit() && (i == 0 || !shown.at(i - 1).isDigit()) && ++seen == run) {
                    index = i + 1;  // inside the section, after its first digit
                    break;
                }
            }
            ASSERT_GE(index, 0) << shown.toStdString();
            const int x = xOfCursor(line, index);
            ASSERT_GE(x, 0);
            QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
            QTest::keyClicks(edit, t.typed);

            const QDateTime typed = edit->dateTime();
            const std::string date = typed.date().toString(Qt::ISODate).toStdString();
            switch (t.section) {
            case QDateTimeEdit::DaySection: EXPECT_EQ(date, "2026-12-05"); break;
            case QDateTimeEdit::MonthSection: EXPECT_EQ(date, "2026-03-13"); break;
            case QDateTimeEdit::YearSection: EXPECT_EQ(date, "2025-12-13"); break;
            // Compared modulo 12 because on a 12-hour desktop the afternoon is kept: typing 9 over
            // 14:20 gives 21 there and 9 on a 24-hour desktop, 9 either way.
            case QDateTimeEdit::HourSection: EXPECT_EQ(typed.time().hour() % 12, 9); break;
            // Only the minutes change, so the hour stays at 14.
            default: EXPECT_EQ(typed.time().toString("HH:mm").toStdString(), "14:45"); break;
            }
            // The label of the study's date and time follows both editors, in the desktop's short
            // date and time form.
            EXPECT_EQ(study.findChild<QLabel*>("lbStudyDateTime")->text(),
                      formatShortDateTime(QDateTime(study.findChild<QDateEdit*>("DTPRecordDate")->date(),
                                                    study.findChild<QTimeEdit*>("DTPRecordTime")->time())));
        }
    }
}

TEST(PatientList, addsModifiesDeletesAndSortsPatients)
{
    TTestDatabase db;
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TFormPatientData data;
    TFormPatientList form(&data);
    form.show();
    auto* list = form.findChild<QTreeWidget*>("listPatients");
    // With no patients, the list is empty and choosing, editing and deleting are all disabled.
    EXPECT_EQ(list->topLevelItemCount(), 0);
    for (const char* action : {"ActionOK", "ActionEdit", "ActionDelete"})
        EXPECT_FALSE(form.findChild<QAction*>(action)->isEnabled()) << action;

    for (const char* surname : {"Zubiri", "arana", "Mendia"}) {
        // Each new patient comes through a scripted patient dialog that fills the surname and name
        // and accepts it through the dialog itself.
        dialogs.expect([surname](QDialog& d) {
            d.findChild<QLineEdit*>("edSurname")->setText(surname);
            d.findChild<QLineEdit*>("edName")->setText("X");
            return TScriptedDialogs::acceptThroughDialog(d);
        });
        form.findChild<QAction*>("ActionNew")->trigger();
    }
    // New rows come in the database's order, not sorted.
    EXPECT_EQ(column(list, 1), QStringList({"Zubiri", "arana", "Mendia"}));
    // Clicking the surname column sorts A to Z ignoring case, "arana" before "Mendia"; the second
    // click must give the same order.
    for (int click = 0; click < 2; ++click) {
        list->header()->sectionClicked(1);
        EXPECT_EQ(column(list, 1), QStringList({"arana", "Mendia", "Zubiri"})) << "click " << click;
    }

    list->setCurrentItem(list->topLevelItem(0));
    // A modification cancelled changes nothing.
    dialogs.expect([](QDialog& d) {
        d.findChild<QLineEdit*>("edSurname")->setText("Cambiado");
        return int(QDialog::Rejected);
    });
    form.findChild<QAction*>("ActionEdit")->trigger();
    EXPECT_EQ(column(list, 1), QStringList({"arana", "Mendia", "Zubiri"}));

    // The first delete is answered No and leaves all three rows; the second, on the first row
    // again and answered Yes, removes "arana".
    messages.answer(messages::mbNo);
    form.findChild<QAction*>("ActionDelete")->trigger();
    EXPECT_EQ(list->topLevelItemCount(), 3);
    list->setCurrentItem(list->topLevelItem(0));
    messages.answer(messages::mbYes);
    form.findChild<QAction*>("ActionDelete")->trigger();
    EXPECT_EQ(list->topLevelItemCount(), 2);
    EXPECT_FALSE(column(list, 1).contains("arana"));

    list->setCurrentItem(list->topLevelItem(1));
    // Choosing the second row accepts the list and hands back its surname and number, the number
    // read from column 0.
    form.findChild<QAction*>("ActionOK")->trigger();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.selectedSurname, list->topLevelItem(1)->text(1));
    EXPECT_EQ(form.selectedPatientId, list->topLevelItem(1)->text(0).toInt());
}

// A patient typed through the patient list with texts longer than their
// fields, on a Spanish and an English desktop: each box takes what its field
// keeps, counted in characters as shown, and the next start reads and shows
// what the boxes showed, byte for byte.
TEST(PatientList, typedTextsAreStoredAsTheBoxesShowThem)
{
    const struct {
        const char* name;
        const char* typed;
        // How many characters of the typed text the box keeps; the city, the name and the person
        // ID are kept whole, the others cut to 49.
        int shown;  // characters
    } boxes[] = {
        {"edSurname", "Fernández de Córdoba y Álvarez de Toledo-Mendizábal Ruiz", 49},
        {"edName", "María de los Ángeles", 20},
        {"edPersonID", "DNI-€12345678901234567890", 25},
        {"edHospitalID", "HC-€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€", 49},
        {"edAddress", "Avenida del Libertador General San Martín 1234, piso 5º «B»", 49},
        {"edCity", "中山區 — 台北市", 9},
    };
    for (const char* desktopName : {"es_ES.UTF-8", "en_US.UTF-8"}) {
        SCOPED_TRACE(desktopName);
        TDesktopLocale desktop(desktopName);
        ASSERT_TRUE(desktop.active());
        TTempDir folder;
        TScriptedMessages messages;
        TScriptedDialogs dialogs;
        // What each box showed after typing, by box name; the stored record is later compared with
        // these, not with what was typed.
        std::map<std::string, QString> shown;
        {
            // The database lives in this block only, so it is closed before the record is read
            // back below.
            TTestDatabase db(folder.file("database"));
            TFormPatientData data;
            TFormPatientList form(&data);
            form.show();
            dialogs.expect([&](QDialog& d) {
                for (const auto& box : boxes) {
                    auto* edit = d.findChild<QLineEdit*>(box.name);
                    // The text goes in key by key, as an operator types it.
                    typeKeys(edit, QString::fromUtf8(box.typed));
                    shown[box.name] = edit->text();
                    EXPECT_EQ(shown[box.name], QString::fromUtf8(box.typed).left(box.shown)) << box.name;
                }
                return TScriptedDialogs::acceptThroughDialog(d);
            });
            form.findChild<QAction*>("ActionNew")->trigger();
            // Fails the test when the patient dialog step never ran.
            ASSERT_TRUE(dialogs.allRun());
        }
        // As the next start reads it.
        TVclErgoDatabase reopened(folder.file("database"), std::make_unique<TIniConfiguration>(folder.file("DB.ini")));
        PatientData p;
        ASSERT_TRUE(reopened.getFirstPatient(&p));
        const std::pair<const char*, std::string> stored[] = {
            {"edSurname", fixedtext::read(p.surname)},       {"edName", fixedtext::read(p.name)},
            {"edPersonID", fixedtext::read(p.personID)},     {"edHospitalID", fixedtext::read(p.hospitalID)},
            {"edAddress", fixedtext::read(p.address)},       {"edCity", fixedtext::read(p.city)},
        };
        // Each stored field is the UTF-8 of what its box showed, byte for byte.
        for (const auto& [name, text] : stored) EXPECT_EQ(text, shown[name].toStdString()) << name;

        // A dialog opened on the record read back shows every box as it was shown when typed.
        TFormPatientData again;
        again.newPatient = false;
        again.patient = p;
        again.show();
        for (const auto& [name, text] : shown) EXPECT_EQ(again.findChild<QLineEdit*>(name.c_str())->text(), text) << name;
    }
}

TEST(PatientList, rowsCompareByNumberOrTextIgnoringCase)
{
    struct TCase {
        QStringList a, b;
        int column;
        int sign;
    };
    // Column 0 compares as numbers, so "2" comes before "10"; column 1 compares text ignoring
    // case, so "b" follows "A" and "abc" equals "ABC".
    const TCase cases[] = {
        {{"2", "b"}, {"10", "a"}, 0, -1},
        {{"2", "b"}, {"10", "A"}, 1, 1},
        {{"2", "abc"}, {"10", "ABC"}, 1, 0},
    };
    for (const TCase& c : cases) {
        const int r = TFormPatientList::compareRows(c.a, c.b, c.column);
        // Reduces the result to -1, 0 or 1 so only its sign is checked.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.join(",").toStdString() << " vs " << c.b.join(",").toStdString();
    }
}

// A Greek and a Chinese patient typed through the patient dialog, 49
// letters in every box, with the study's institution and doctors as long:
// the recording's header is the one copy of the patient a backup carries
// and the one "Restablecer datos" reads, and every box comes back whole
// from the restore and from the rebuild, with the patient index and without
// it, as the next start reads them.
TEST(PatientList, aGreekOrChinesePatientTyped_comesBackWholeFromBackupRestoreAndRebuild)
{
    // Beat labels are registered only when label 0 cannot be read yet, so a registration done
    // earlier in the run is not repeated.
    try {
        TBeatClassification::getBasicTypeLabel(0);
    } catch (const std::exception&) {
        registerBeatTypeLabels();
    }
    const struct {
        const char* name;
        const char* letters;
    } scripts[] = {
        {"Greek", "Παπαδοπούλου-Καραγιαννοπούλου-Αικατερίνη-Ευαγγελία-Χρυσοβαλάντου"},
        {"Chinese", "中华人民共和国北京市海淀区中关村大街二十七号院三号楼十二层一千二百零三室张伟李娜王芳刘洋陈静杨磊赵敏黄勇周杰吴霞"},
    };
    const char* const boxes[] = {"edName",    "edSurname", "edPersonID", "edHospitalID", "edSocialSecurity",
                                 "edAddress", "edCity",    "edState",    "edPhoneNumber"};
    // Maps each box name to the field of the record it is stored in, so a whole record compares
    // with what was typed in one step.
    const auto stored = [](const PatientData& p) {
        return std::map<std::string, std::string>{
            {"edName", fixedtext::read(p.name)},         {"edSurname", fixedtext::read(p.surname)},
            {"edPersonID", fixedtext::read(p.personID)}, {"edHospitalID", fixedtext::read(p.hospitalID)},
            {"edSocialSecurity", fixedtext::read(p.socialSecurity)}, {"edAddress", fixedtext::read(p.address)},
            {"edCity", fixedtext::read(p.city)},         {"edState", fixedtext::read(p.state)},
            {"edPhoneNumber", fixedtext::read(p.phoneNumber)}};
    };
    // No blank at either end of a box: the patient index keeps texts trimmed.
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.name);
        const QString letters = QString::fromUtf8(script.letters);
        TTempDir folder;
        const std::string database = folder.file("database");
        const std::string backup = folder.file("backup.zip");
        TScriptedMessages messages;
        TScriptedDialogs dialogs;
        std::map<std::string, std::string> typed;
        int patientId = 0;
        {
            TTestDatabase db(database);
            TFormPatientData data;
            TFormPatientList form(&data);
            form.show();
            dialogs.expect([&](QDialog& d) {
                int shift = 0;
                for (const char* box : boxes) {
                    auto* edit = d.findChild<QLineEdit*>(box);
                    // Each box gets the letters started one position later than the box before, 49
                    // of them, so every box holds different text and a field stored in the wrong
                    // place shows.
                    typeKeys(edit, (letters.mid(shift++) + letters).left(49));
                    EXPECT_EQ(edit->text().size(), 49) << box;
                    typed[box] = edit->text().toStdString();
                }
                return TScriptedDialogs::acceptThroughDialog(d);
            });
            form.findChild<QAction*>("ActionNew")->trigger();
            ASSERT_TRUE(dialogs.allRun());
            PatientData p;
            ASSERT_TRUE(db->getFirstPatient(&p));
            patientId = p.id;
            // The study carries the patient's number and 49 letters as institution and doctor
            // names, so the recording's header is filled to its limits too.
            StudySummary summary = recordingSummary();
            summary.patientId = patientId;
            fixedtext::store(summary.studyDateTime, "20261213101500");
            const std::string study = letters.left(49).toStdString();
            fixedtext::store(summary.institutionName, study);
            fixedtext::store(summary.doctorName, study);
            fixedtext::store(summary.referringDoctorName, study);
            // The study is closed before it is archived, and summary.id is the number createStudy
            // gave it.
            db->closeStudy(db->createStudy(&summary));
            db->archiveStudies({std::to_string(summary.id)}, backup.c_str());
        }
        ASSERT_EQ(typed.size(), 9u);

        int restoredId = 0;
        {
            TTestDatabase other(folder.file("restored"));
            // Restored into another database, so the patient has to come from the backup; the
            // number returned is the one looked up below.
            restoredId = other->restoreArchive(backup.c_str());
            ASSERT_GT(restoredId, 0);
        }
        TVclErgoDatabase restored(folder.file("restored"), std::make_unique<TIniConfiguration>(folder.file("DB.ini")));
        PatientData back;
        ASSERT_TRUE(restored.getPatient(restoredId, &back));
        EXPECT_EQ(stored(back), typed) << "restored";

        for (const bool withIndex : {true, false}) {
            SCOPED_TRACE(withIndex ? "rebuilt over the patient index" : "rebuilt without the patient index");
            // Without the PATIENTS file, the rebuild has only the recordings' headers to read the
            // patient from.
            if (!withIndex) std::filesystem::remove(database + "/PATIENTS");
            {
                TTestDatabase db(database);
                TFormOpenStudy open(nullptr);
                open.show();
                // The rebuild runs through the open-study dialog's restore button inside this
                // block, so the database is closed before the result is read.
                open.btRestore->click();
            }
            TVclErgoDatabase rebuilt(database, std::make_unique<TIniConfiguration>(folder.file("DB.ini")));
            PatientData p;
            // The rebuilt patient keeps the number it had before the rebuild.
            ASSERT_TRUE(rebuilt.getPatient(patientId, &p));
            EXPECT_EQ(stored(p), typed);
        }
    }
}
