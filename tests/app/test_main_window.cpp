// The main window: start-up state, the open road (one document per study,
// failures closed again), the view toggles, the report commands, the pick
// lists, the language switch and the exit path.
#include "ShellFixture.h"

#include "app/ApplicationIcon.h"
#include "app/ConfigDialogs.h"
#include "app/TFormAuxConfig.h"
#include "app/TFormColorCodeConfig.h"
#include "app/TFormPatientList.h"
#include "app/TFormProtocolEdit.h"
#include "app/TFormStudyOrganizer.h"
#include "engine/TErgoProtocolStage.h"
#include "platform/base/Errors.h"
#include "platform/qt/Colors.h"
#include "platform/xml/TXmlDocument.h"
#include "review/StageTables.h"
#include "review/StudyDates.h"
#include "review/TFormStudy.h"
#include "review/TFrameStudyView.h"
#include "signal/TBeat.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/ReferenceTables.h"
#include "study/StudyFiles.h"
#include "study/TErgoStudy.h"
#include "study/TXmlFileErgoEventList.h"
#include "support/Built.h"
#include "support/LockFileAlone.h"
#include "support/OtherProgram.h"
#include "support/RecordingSummary.h"
#include "support/qt/TextFits.h"

#include <gmock/gmock.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QListWidget>
#include <QMdiArea>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <map>
#include <cstdio>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

using shelltest::TShellFixture;

namespace {

const char* const kToggles[] = {"ShowECG",    "ShowData",   "ShowCompressedECG", "ShowClassification",
                                "ShowArrhythmia", "ShowAverages", "ShowGraphics", "ShowTables",
                                "ShowEvents", "ShowConclusion", "ShowReport"};

// A report view that counts what the window asks of it.
class TCountingReportView : public TFrameStudyView {
public:
    using TFrameStudyView::TFrameStudyView;
    void saveReport() override { ++saves; }
    void printReport() override { ++prints; }
    void refresh() override { ++refreshes; }
    static inline int saves = 0;
    static inline int prints = 0;
    static inline int refreshes = 0;
};

}  // namespace

using MainWindow = TShellFixture;

TEST(MainWindowRules, startLanguage_followsStoredThenDesktopThenEnglish)
{
    struct TCase {
        const char* stored;
        const char* desktop;
        const char* expected;
    } cases[] = {
        {"", "de", "en"}, {"", "es", "es"}, {"", "pt", "pt"}, {"", "", "en"}, {"it", "de", "it"}, {"it", "es", "it"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(TMainForm::startLanguage(c.stored, c.desktop), c.expected) << c.stored << "/" << c.desktop;
    }
}

TEST(MainWindowRules, helpFile_isTheManualOfTheInterfaceLanguage)
{
    EXPECT_TRUE(TMainForm::helpFileFor("es").endsWith("/OrvantaVevavidevo.pdf"));
    EXPECT_TRUE(TMainForm::helpFileFor("en").endsWith("/OrvantaVevavidevo-en.pdf"));
    EXPECT_TRUE(TMainForm::helpFileFor("it").endsWith("/OrvantaVevavidevo-en.pdf"));
}

TEST(MainWindowRules, classificationProgress_showsPhaseAndTruncatedPercent)
{
    QProgressBar bar;
    bar.setRange(0, 100);
    QLabel label;
    TClassificatorProgress progress(&bar, &label);
    struct TCase {
        const char* phase;
        double percent;
        const char* label;
        int bar;
    } cases[] = {
        {"merge", 10.5, "Agrupando morfologías...", 10},
        {"classes", 50.0, "Creando clases...", 50},
        {"labeling", 99.9, "Etiquetando latidos...", 99},
        {"otra fase", 3.0, "otra fase", 3},
    };
    for (const TCase& c : cases) {
        progress.onProgress(nullptr, c.phase, c.percent);
        EXPECT_EQ(label.text(), QString::fromUtf8(c.label));
        EXPECT_EQ(bar.value(), c.bar);
    }
}

TEST_F(MainWindow, startUp_freshFolderShowsNoStudyWindowAndDisablesWindowCommands)
{
    TTempDir fresh;
    TIniConfiguration(fresh.file("DB.ini")).setConfig("language/application", "es");
    auto db = std::make_unique<TVclErgoDatabase>(fresh.path().string(),
                                                 std::make_unique<TIniConfiguration>(fresh.file("DB.ini")));
    TMainForm form(nullptr, std::move(db));
    form.createDialogs();
    EXPECT_EQ(form.windowTitle(), "Orvanta Zurizarozu");
    EXPECT_TRUE(form.mdiArea->subWindowList().isEmpty());
    EXPECT_TRUE(form.panelClassificationProgress->isHidden());
    for (const char* name : kToggles) {
        EXPECT_FALSE(form.action(name)->isEnabled()) << name;
        EXPECT_FALSE(form.action(name)->isChecked()) << name;
    }
    for (const char* name : {"FileClose", "FileSaveReport", "FilePrintReport", "StudyData", "RiskFactor"}) {
        EXPECT_FALSE(form.action(name)->isEnabled()) << name;
    }
    for (const char* name : {"FileNew", "FileOpen", "FileOrganizer", "HelpContents", "ConfigLanguage"}) {
        EXPECT_TRUE(form.action(name)->isEnabled()) << name;
    }
    EXPECT_FALSE(form.action("HelpIndex")->isEnabled());
    EXPECT_FALSE(form.action("StudyUpdateResults")->isVisible());
    EXPECT_EQ(form.action("FileOpen")->shortcut(), QKeySequence("Ctrl+A"));
    EXPECT_EQ(form.action("FileOpen")->statusTip(), QString::fromUtf8("Abre un estudio existente para revisión/edición"));
    EXPECT_EQ(form.action("ShowAverages")->statusTip(), "Ver los latidos promediados de cada etapa ");
}

// Started while another program writes the database folder, the program
// says once, in the operator's language, which program that is, and opens
// studies for review only.
TEST_F(MainWindow, startUp_onAFolderAnotherProgramWrites_saysOnceWhichOneAndOpensForReviewOnly)
{
    TOtherProgram first(databaseFolder, temp.file("config/other.ini"));
    ASSERT_EQ(first.opened(), "open");
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const struct {
        const char* language;
        const char* caption;
        const char* text;
    } cases[] = {
        {"es", "Atención",
         "La base de datos está en uso por otro programa (%1 en el equipo %2, proceso %3). Este programa la abre "
         "solo para consulta y no guardará ningún cambio; para trabajar en ella, cierre el otro programa y vuelva "
         "a iniciar este."},
        {"en", "Attention",
         "The database is in use by another program (%1 on computer %2, process %3). This program opens it for "
         "review only and will save no changes; to work on it, close the other program and start this one again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        config().setConfig("language/application", c.language);
        messages.clear();
        start();
        const QString text = QString::fromUtf8(c.text).arg(QString::fromLocal8Bit(program_invocation_short_name),
                                                           QString::fromLocal8Bit(host), QString::number(first.pid()));
        EXPECT_EQ(messages.texts(), QStringList{text});
        ASSERT_FALSE(messages.asked().empty());
        EXPECT_EQ(messages.asked().front().caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(messages.asked().front().owner, window.get());
        openThroughDialog(studyId);
        ASSERT_NE(window->activeStudyWindow(), nullptr);
        EXPECT_TRUE(window->activeStudyWindow()->study->readOnly);
        EXPECT_EQ(messages.texts().size(), 1) << "said once";
        window.reset();
    }
}

// Started while another program records a test into the database folder,
// the program says for its whole run, in the operator's language, that it
// only reviews the folder: in its title, and in every refusal, which gives
// the real cause also once the other program has ended. File > New refuses
// before any form; a refused pick-list entry or protocol is not kept; a
// study chosen again after the other program changed it shows what the disk
// holds.
TEST_F(MainWindow, reviewOnly_saysWhyAllTheRunAndKeepsNothingItRefused)
{
    const struct {
        const char* language;
        const char* title;
        const char* refusal;
        const char* newStudy;
    } cases[] = {
        {"es", "Orvanta Zurizarozu (solo consulta)",
         "Este programa abrió la base de datos solo para consulta porque otro programa la estaba usando cuando se "
         "inició, y no guarda ningún cambio. Para trabajar en ella, cierre el otro programa si sigue abierto y vuelva "
         "a iniciar este.",
         "Error al crear estudio: "},
        {"en", "Orvanta Zurizarozu (review only)",
         "This program opened the database for review only because another program was using it when it started, "
         "and it saves no changes. To work on it, close the other program if it is still open and start this one "
         "again.",
         "Error creating study: "},
    };
    ASSERT_BUILT(built::catalogue("en"));
    config().setConfig("adquisition/source", "DEMO");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        config().setConfig("language/application", c.language);
        // The other program records a test: a stage of 4 s with a beat a
        // second, saved at the stage change, then the rest of it.
        auto recording = std::make_shared<TErgoStudy*>(nullptr);
        TOtherProgram recorder(databaseFolder, temp.file("config/other.ini"),
                               [recording](TVclErgoDatabase& db, const std::string& command) -> std::string {
                                   TErgoStudy*& study = *recording;
                                   if (command == "start") {
                                       PatientData patient;
                                       fixedtext::store(patient.surname, "Grabando");
                                       db.addPatient(&patient);
                                       StudySummary s = recordingSummary();
                                       fixedtext::store(s.studyDateTime, "20261213101500");
                                       study = db.createStudy(&s);
                                   }
                                   const double start = study->signal->getDuration();
                                   std::vector<short> data(13 * 1000);
                                   study->signal->appendData(data.data(), static_cast<unsigned>(data.size() * 2));
                                   for (int b = 0; b < 4; ++b) {
                                       TBeat beat(0, study->signal);
                                       beat.time = start + 0.5 + b;
                                       beat.duration = 0.1;
                                       study->beats->addBeat(beat);
                                   }
                                   if (command == "end") study->status = PROCESSED_STUDY;
                                   db.saveStudy(study);
                                   const int id = study->id;
                                   if (command == "end") db.closeStudy(study);
                                   return std::to_string(id);
                               });
        ASSERT_EQ(recorder.opened(), "open");
        const int recorded = std::atoi(recorder.ask("start").c_str());
        ASSERT_GT(recorded, 0);
        messages.clear();
        start();
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.title));
        ASSERT_EQ(messages.texts().size(), 1) << "said once at start";
        openThroughDialog(recorded);
        ASSERT_NE(window->activeStudyWindow(), nullptr) << messages.texts().join("\n").toStdString();
        EXPECT_EQ(window->activeStudyWindow()->study->beats->getCount(), 4);

        EXPECT_EQ(recorder.ask("end"), std::to_string(recorded));
        recorder.stop();
        // Chosen again: the finished test, as the disk holds it.
        openThroughDialog(recorded);
        ASSERT_NE(window->activeStudyWindow(), nullptr) << messages.texts().join("\n").toStdString();
        EXPECT_EQ(window->activeStudyWindow()->study->beats->getCount(), 8);
        EXPECT_EQ(window->studyWindowOf(recorded), window->activeStudyWindow());
        EXPECT_EQ(window->windowTitle().left(QString::fromUtf8(c.title).size()), QString::fromUtf8(c.title));

        // File > New: refused at once, before the patient's form.
        messages.clear();
        const QStringList shown = dialogs.shown();
        window->action("FileNew")->trigger();
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.newStudy) + QString::fromUtf8(c.refusal)});
        EXPECT_EQ(dialogs.shown(), shown);

        // A health plan added in the pick list: refused, and not listed.
        messages.clear();
        const std::vector<std::string> plans = ErgoDatabase->plans;
        dialogs.expect([](QDialog& d) {
            d.findChild<QPushButton*>("btAdd")->click();
            d.findChild<QLineEdit*>("edAuxItem")->setText("PlanB");
            d.findChild<QToolButton*>("sbCheck")->click();
            d.findChild<QPushButton*>("btOK")->click();
            return d.result();
        });
        window->findChild<QAction*>("Convenios1")->trigger();
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.refusal)});
        EXPECT_EQ(ErgoDatabase->plans, plans);

        // A new protocol: refused, and not listed.
        auto* protocols = window->findChild<TFormProtocolEdit*>("FormProtocolEdit");
        ASSERT_NE(protocols, nullptr);
        protocols->findChild<QAction*>("ActionNewProtocol")->trigger();
        protocols->findChild<QLineEdit*>("edProtocolName")->setText("Propio");
        for (const int phase : {TErgoProtocolStage::REST, TErgoProtocolStage::EXERCISE, TErgoProtocolStage::RECOVERY}) {
            dialogs.expect([phase](QDialog& d) {
                d.findChild<QRadioButton*>(QString("rgPhase%1").arg(phase))->setChecked(true);
                d.findChild<QLineEdit*>("edDuration")->setText("01:00");
                if (auto* speed = d.findChild<QLineEdit*>("edSpeed")) speed->setText("2.7");
                return TScriptedDialogs::acceptThroughDialog(d);
            });
            protocols->findChild<QAction*>("ActionAddStage")->trigger();
        }
        messages.clear();
        EXPECT_NO_THROW(protocols->findChild<QAction*>("ActionSaveProtocol")->trigger());
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.refusal)});
        EXPECT_TRUE(protocols->findChild<QAction*>("ActionSaveProtocol")->isEnabled()) << "still unsaved";
        TErgoProtocol stored;
        EXPECT_FALSE(ErgoDatabase->getProtocol("Propio", &stored));
        EXPECT_EQ(protocols->findChild<QComboBox*>("cbProtocolList")->findText("Propio"), -1);
        window.reset();
    }
}

// In a program open for review only, every other command that would change
// the folder's tables is refused in the window it was given in: said once
// over it, and nothing escapes into Qt, whose frames between a slot and the
// event loop are left half done by an error going through them (a guard
// left counted, a button left down). The window goes on as it was.
TEST_F(MainWindow, reviewOnly_aRefusedCommandIsSaidInItsWindowAndNothingEscapesIt)
{
    const QString refusal = QString::fromUtf8(
        "Este programa abrió la base de datos solo para consulta porque otro programa la estaba usando cuando se "
        "inició, y no guarda ningún cambio. Para trabajar en ella, cierre el otro programa si sigue abierto y vuelva "
        "a iniciar este.");
    TOtherProgram holder(databaseFolder, temp.file("config/other.ini"));
    ASSERT_EQ(holder.opened(), "open");
    start();
    ASSERT_EQ(messages.texts().size(), 1) << "said once at start";
    const auto stored = folderBytes(databaseFolder);
    const auto count = [](auto first, auto next, auto record) {
        int n = 0;
        for (bool ok = (ErgoDatabase->*first)(&record); ok; ok = (ErgoDatabase->*next)(&record)) ++n;
        return n;
    };
    const auto patientCount = [&] { return count(&TErgoDatabase::getFirstPatient, &TErgoDatabase::getNextPatient, PatientData{}); };
    const auto studyCount = [&] { return count(&TErgoDatabase::getFirstStudy, &TErgoDatabase::getNextStudy, StudySummary{}); };
    const int patients = patientCount();
    const int studies = studyCount();
    ASSERT_GT(patients, 0);
    ASSERT_GT(studies, 0);
    const auto select = [](QTreeWidget* list, int row) {
        ASSERT_GT(list->topLevelItemCount(), row);
        list->setCurrentItem(list->topLevelItem(row));
        list->topLevelItem(row)->setSelected(true);
    };
    // Each case gives its command through the widget the operator uses and
    // reads back what stays.
    const struct {
        const char* command;
        std::function<void()> give;
        std::function<void()> keeps;
    } cases[] = {
        {"protocol deleted",
         [&] {
             auto* protocols = window->findChild<TFormProtocolEdit*>("FormProtocolEdit");
             ASSERT_GE(protocols->findChild<QComboBox*>("cbProtocolList")->currentIndex(), 0);
             messages.answer(messages::mbYes);
             EXPECT_NO_THROW(protocols->findChild<QAction*>("ActionDeleteProtocol")->trigger());
         },
         [&] {
             auto* list = window->findChild<TFormProtocolEdit*>("FormProtocolEdit")->findChild<QComboBox*>("cbProtocolList");
             TErgoProtocol stored;
             EXPECT_TRUE(ErgoDatabase->getProtocol(list->currentData().toString().toUtf8().constData(), &stored));
         }},
        {"patient added",
         [&] {
             dialogs.expect([](QDialog& d) {
                 d.findChild<QLineEdit*>("edSurname")->setText("Nuevo");
                 return TScriptedDialogs::acceptThroughDialog(d);
             });
             auto* patients = window->findChild<TFormPatientList*>("FormPatientList");
             EXPECT_NO_THROW(patients->findChild<QAction*>("ActionNew")->trigger());
         },
         [&] { EXPECT_EQ(patientCount(), patients); }},
        {"patient deleted",
         [&] {
             auto* patients = window->findChild<TFormPatientList*>("FormPatientList");
             patients->show();
             select(patients->findChild<QTreeWidget*>("listPatients"), 0);
             messages.answer(messages::mbYes);
             EXPECT_NO_THROW(patients->findChild<QAction*>("ActionDelete")->trigger());
             patients->hide();
         },
         [&] { EXPECT_EQ(patientCount(), patients); }},
        {"study deleted in the organizer",
         [&] {
             auto* organizer = window->findChild<TFormStudyOrganizer*>("FormStudyOrganizer");
             organizer->show();
             select(organizer->findChild<QTreeWidget*>("listStudies"), 0);
             messages.answer(messages::mbYes);
             EXPECT_NO_THROW(organizer->findChild<QAction*>("ActionDelete")->trigger());
             organizer->hide();
         },
         [&] { EXPECT_EQ(studyCount(), studies); }},
        {"letterhead added",
         [&] {
             dialogs.expect([](QDialog& d) {
                 d.findChild<QPushButton*>("btAdd")->click();
                 d.findChild<QLineEdit*>("editInstitutionName")->setText("Clínica Nueva");
                 EXPECT_NO_THROW(d.findChild<QPushButton*>("btOK")->click());
                 EXPECT_TRUE(d.findChild<QPushButton*>("btOK")->isVisibleTo(&d)) << "still editing";
                 return int(QDialog::Rejected);
             });
             window->action("ConfigInstitutionData")->trigger();
         },
         [&] {
             for (const HeadingData& h : ErgoDatabase->headings) EXPECT_NE(h.name, "Clínica Nueva");
         }},
        {"beat colours",
         [&] {
             dialogs.expect([](QDialog& d) {
                 EXPECT_NO_THROW(d.findChild<QPushButton*>("btOK")->click());
                 return d.result();
             });
             window->action("ConfigColorCode")->trigger();
         },
         [] {}},
        {"health plan added in the study data",
         [&] {
             dialogs.expect([](QDialog& d) {
                 d.findChild<QPushButton*>("btAdd")->click();
                 d.findChild<QLineEdit*>("edAuxItem")->setText("PlanC");
                 d.findChild<QToolButton*>("sbCheck")->click();
                 d.findChild<QPushButton*>("btOK")->click();
                 return d.result();
             });
             auto* data = window->findChild<QDialog*>("FormStudyData");
             EXPECT_NO_THROW(data->findChild<QToolButton*>("sbPlan")->click());
         },
         [&] {
             EXPECT_EQ(std::count(ErgoDatabase->plans.begin(), ErgoDatabase->plans.end(), std::string("PlanC")), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        messages.clear();
        c.give();
        EXPECT_EQ(messages.texts().count(refusal), 1) << messages.texts().join("\n").toStdString();
        EXPECT_EQ(messages.texts().value(messages.texts().size() - 1), refusal);
        c.keeps();
    }
    EXPECT_TRUE(folderBytes(databaseFolder) == stored) << "the review-only program wrote the folder";
}

// While another program writes the folder, the review-only program shows
// it as it stands each time the operator opens the study list or the
// organizer: the writer corrects a study's patient (only the patient index
// changes), then re-dates the study and records a new one, and the lists
// show them as stored; the study chosen again after each shows the new
// patient and date in its title and its report. The folder is not written
// by the review-only program.
TEST_F(MainWindow, reviewOnly_showsTheFolderAsItStandsWhenTheListsAreOpened)
{
    TOtherProgram writer(databaseFolder, temp.file("config/other.ini"),
                         [](TVclErgoDatabase& db, const std::string& command) -> std::string {
                             const int id = std::atoi(command.substr(command.find(' ') + 1).c_str());
                             if (command.rfind("redate", 0) == 0) {
                                 TErgoStudy* study = db.openStudy(id);
                                 fixedtext::store(study->studyDateTime, "20250301093000");
                                 db.saveStudy(study);
                                 db.closeStudy(study);
                             } else if (command.rfind("correct", 0) == 0) {
                                 PatientData patient;
                                 if (!db.getPatient(id, &patient)) return "no patient";
                                 fixedtext::store(patient.surname, "Iriarte de Luna");
                                 db.updatePatient(&patient);
                             } else if (command == "record") {
                                 PatientData patient;
                                 fixedtext::store(patient.name, "Nora");
                                 fixedtext::store(patient.surname, "Nueva");
                                 db.addPatient(&patient);
                                 StudySummary s = recordingSummary();
                                 fixedtext::store(s.studyDateTime, "20261214110000");
                                 TErgoStudy* study = db.createStudy(&s);
                                 std::vector<short> data(13 * 1000);
                                 study->signal->appendData(data.data(), static_cast<unsigned>(data.size() * 2));
                                 study->status = PROCESSED_STUDY;
                                 db.saveStudy(study);
                                 const int made = study->id;
                                 db.closeStudy(study);
                                 return std::to_string(made);
                             }
                             return "done";
                         });
    ASSERT_EQ(writer.opened(), "open");
    start();
    ASSERT_EQ(messages.texts().size(), 1) << "said once at start";
    openThroughDialog(studyId);
    ASSERT_NE(window->activeStudyWindow(), nullptr);
    const int patientId = window->activeStudyWindow()->study->patientId;

    // What a list shows: the study number, then each row's surname and date.
    const auto rowsOf = [](QDialog& d) {
        std::map<int, QStringList> rows;
        auto* list = d.findChild<QTreeWidget*>("listStudies");
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = list->topLevelItem(i);
            rows[row->text(0).toInt()] = QStringList{row->text(1), row->text(3)};
        }
        return rows;
    };
    // The study chosen again in the study list; answers the list's rows.
    const auto chooseAgain = [&] {
        std::map<int, QStringList> listed;
        openThroughDialog(studyId, [&](QDialog& d) { listed = rowsOf(d); });
        return listed;
    };

    EXPECT_EQ(writer.ask("correct " + std::to_string(patientId)), "done");
    const auto correctedFolder = folderBytes(databaseFolder);
    chooseAgain();
    ASSERT_NE(window->activeStudyWindow(), nullptr) << messages.texts().join("\n").toStdString();
    const QString corrected = window->activeStudyWindow()->windowTitle();
    EXPECT_TRUE(corrected.contains("Marta Iriarte de Luna"))
        << corrected.toStdString() << ": the patient corrected, the study's files as they were";
    EXPECT_TRUE(folderBytes(databaseFolder) == correctedFolder) << "the review-only program wrote the folder";

    EXPECT_EQ(writer.ask("redate " + std::to_string(studyId)), "done");
    const int recorded = std::atoi(writer.ask("record").c_str());
    ASSERT_GT(recorded, studyId);
    const auto stored = folderBytes(databaseFolder);

    const QDateTime redated = studydates::parse("20250301093000");
    std::map<int, QStringList> organized;
    dialogs.expect([&](QDialog& d) {
        organized = rowsOf(d);
        return int(QDialog::Rejected);
    });
    window->action("FileOrganizer")->trigger();
    EXPECT_EQ(organized[studyId], (QStringList{"Iriarte de Luna", studydates::dateTimeText(redated)}));
    EXPECT_EQ(organized[recorded],
              (QStringList{"Nueva", studydates::dateTimeText(studydates::parse("20261214110000"))}));

    EXPECT_EQ(chooseAgain(), organized);
    TFormStudy* chosen = window->activeStudyWindow();
    ASSERT_NE(chosen, nullptr) << messages.texts().join("\n").toStdString();
    EXPECT_EQ(chosen->windowTitle(), "Estudio: Marta Iriarte de Luna - " + studydates::dateText(redated));
    EXPECT_EQ(chosen->study->demographics["patient/surname"], "Iriarte de Luna");

    const QString pdf = QString::fromStdString(temp.file("informe.pdf"));
    dialogs.expect([&](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(pdf);
        return int(QDialog::Accepted);
    });
    window->action("FileSaveReport")->trigger();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000) && text.exitCode() == 0) << "pdftotext is not installed";
    const QString report = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(report.contains("Estudio: Marta Iriarte de Luna - " + studydates::dateText(redated)))
        << report.toStdString();
    EXPECT_TRUE(folderBytes(databaseFolder) == stored) << "the review-only program wrote the folder";
}

// Started where the folder's lock cannot be taken (its lock file is a
// folder), the program says once why and what to do, in the operator's
// language, and its title says for the whole run that it only reviews.
TEST_F(MainWindow, startUp_whereTheLockCannotBeTaken_saysWhyAndWhatToDoOnce)
{
    ASSERT_BUILT(built::catalogue("en"));
    const std::string lock = databaseFolder + "/LOCK";
    std::filesystem::remove(lock);
    std::filesystem::create_directory(lock);
    const struct {
        const char* language;
        const char* title;
        const char* text;
    } cases[] = {
        {"es", "Orvanta Zurizarozu (solo consulta)",
         "Este programa abrió la base de datos solo para consulta porque no puede asegurarse de ser el único que la "
         "modifica: el archivo de bloqueo %1 es una carpeta. No guarda ningún cambio. Para trabajar en ella, cierre "
         "todos los programas que la usan, borre ese archivo de bloqueo y vuelva a iniciar este programa."},
        {"en", "Orvanta Zurizarozu (review only)",
         "This program opened the database for review only because it cannot make sure it is the only one changing "
         "it: the lock file %1 is a folder. It saves no changes. To work on it, close every program that uses it, "
         "delete that lock file and start this program again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        config().setConfig("language/application", c.language);
        messages.clear();
        start();
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.text).arg(QString::fromStdString(lock))});
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.title));
        openThroughDialog(studyId);
        ASSERT_NE(window->activeStudyWindow(), nullptr);
        EXPECT_TRUE(window->activeStudyWindow()->study->readOnly);
        EXPECT_EQ(messages.texts().size(), 1) << "said once";
        window.reset();
    }
}

// Started where its user cannot write the database folder, the program
// says once why and what to do, in the operator's language, its title says
// for the whole run that it only reviews, and File > New is refused before
// any form. The folder is closed to the user the program runs as (root
// writes any folder).
TEST_F(MainWindow, startUp_inAFolderItCannotWrite_saysWhyOnceAndRefusesANewStudyAtOnce)
{
    ASSERT_BUILT(built::catalogue("en"));
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the program as a user the folder is closed to";
    constexpr uid_t kNobody = 65534;
    config().setConfig("adquisition/source", "DEMO");
    // The user may read everything and write its settings, not the folder.
    std::filesystem::permissions(temp.path(), std::filesystem::perms(0755));
    std::filesystem::permissions(temp.file("config"), std::filesystem::perms(0777));
    std::filesystem::create_directories(temp.file("settings"));
    std::filesystem::permissions(temp.file("settings"), std::filesystem::perms(0777));
    std::filesystem::permissions(configFile, std::filesystem::perms(0666));
    std::filesystem::permissions(databaseFolder, std::filesystem::perms(0755));
    const struct {
        const char* language;
        const char* title;
        const char* text;
        const char* newStudy;
    } cases[] = {
        {"es", "Orvanta Zurizarozu (solo consulta)",
         "Este programa abrió la base de datos solo para consulta porque no puede escribir en la carpeta %1 (un disco "
         "de solo lectura, o una carpeta en la que este usuario no puede escribir), y no guarda ningún cambio. Para "
         "trabajar en ella, permita a este usuario escribir en la carpeta y vuelva a iniciar este programa.",
         "Error al crear estudio: "},
        {"en", "Orvanta Zurizarozu (review only)",
         "This program opened the database for review only because it cannot write to the folder %1 (a read-only "
         "disk, or a folder this user cannot write to), and it saves no changes. To work on it, allow this user to "
         "write to the folder and start this program again.",
         "Error creating study: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        config().setConfig("language/application", c.language);
        const QString text = QString::fromUtf8(c.text).arg(QString::fromStdString(databaseFolder));
        ASSERT_EQ(::seteuid(kNobody), 0);
        struct TBackToRoot {
            ~TBackToRoot() { [[maybe_unused]] const int back = ::seteuid(0); }
        } backToRoot;
        messages.clear();
        start();
        EXPECT_EQ(messages.texts(), QStringList{text});
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.title));
        messages.clear();
        const QStringList shown = dialogs.shown();
        window->action("FileNew")->trigger();
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.newStudy) + text});
        EXPECT_EQ(dialogs.shown(), shown);
        window->updateActions();
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.title));
        window.reset();
    }
}

// A listed study none of whose files is left in the folder is said once at
// the start, in the operator's language, and is not offered in the list.
namespace {

// What a start says, in one language: the box's caption and its words.
struct TSaidAtStart {
    const char* language;
    const char* caption;
    const char* text;
};

}  // namespace

TEST_F(MainWindow, startUp_aListedStudyWithoutFiles_isSaidOnceAndNotOffered)
{
    const int gone = studyId + 50;
    const std::string index = databaseFolder + "/STUDIES";
    const TSaidAtStart cases[] = {
        {"es", "Atención",
         "El estudio %1 se quitó de la lista de estudios: ninguno de sus archivos está ya en la carpeta %2."},
        {"en", "Attention",
         "Study %1 was taken out of the list of studies: none of its files is in the folder %2 any more."},
    };
    ASSERT_BUILT(built::catalogue("en"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        {
            // The entry of a study whose files were taken away, of a patient
            // the list does not name.
            TXmlDocument doc;
            ASSERT_TRUE(doc.loadFile(index));
            pugi::xml_node listed = doc.root().first_child();
            ASSERT_TRUE(listed);
            pugi::xml_node copy = doc.root().append_copy(listed);
            copy.attribute("id") = gone;
            copy.child("patientId").text() = gone;
            doc.saveFile(index);
        }
        config().setConfig("language/application", c.language);
        messages.clear();
        start();
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.text).arg(QString::number(gone),
                                                                              QString::fromStdString(databaseFolder))});
        ASSERT_FALSE(messages.asked().empty());
        EXPECT_EQ(messages.asked().front().caption, QString::fromUtf8(c.caption));
        bool offered = false;
        dialogs.expect([&](QDialog& d) {
            auto* list = d.findChild<QTreeWidget*>("listStudies");
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                offered = offered || list->topLevelItem(i)->text(0).toInt() == gone;
            }
            return QDialog::Rejected;
        });
        window->action("FileOpen")->trigger();
        EXPECT_FALSE(offered);
        EXPECT_EQ(messages.texts().size(), 1) << "said once";
        window.reset();
    }
}

// A date of the list of studies that no clock gives (edited by hand,
// damaged on disk) is said at the start, naming the list's file, in the
// operator's language; the study list shows the study with the date its
// study file holds, never the damaged one, and the study opens. One whose
// study file holds no date of its own is listed without one, and opening
// says why.
TEST_F(MainWindow, startUp_aDamagedDateInTheListOfStudies_isSaidAndTheStudyListedWithItsFilesDate)
{
    const std::string index = databaseFolder + "/STUDIES";
    const TSaidAtStart cases[] = {
        {"es", "Atención", "El archivo %1 está dañado: la fecha del estudio %2 no se puede leer."},
        {"en", "Attention", "The file %1 is damaged: the date of study %2 cannot be read."},
    };
    ASSERT_BUILT(built::catalogue("en"));
    const std::string number = std::to_string(studyId);
    std::string date;
    std::string patientId;
    {
        TXmlDocument doc;
        ASSERT_TRUE(doc.loadFile(index));
        const pugi::xml_node listed = doc.root().find_child_by_attribute("study", "id", number.c_str());
        ASSERT_TRUE(listed);
        date = xmlnode::childText(listed, "studyDateTime");
        patientId = xmlnode::childText(listed, "patientId");
    }
    ASSERT_TRUE(studydates::parse(date.c_str()).isValid()) << date;
    const auto damageListedDate = [&] {
        TXmlDocument doc;
        ASSERT_TRUE(doc.loadFile(index));
        doc.root().find_child_by_attribute("study", "id", number.c_str()).child("studyDateTime").text().set("abc");
        doc.saveFile(index);
    };
    // Opens the study through File > Open; answers the date its row shows.
    const auto openedFromTheList = [&] {
        QString shown = "(not listed)";
        openThroughDialog(studyId, [&](QDialog& d) {
            auto* list = d.findChild<QTreeWidget*>("listStudies");
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                if (list->topLevelItem(i)->text(0).toInt() == studyId) shown = list->topLevelItem(i)->text(3);
            }
        });
        return shown;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        damageListedDate();
        config().setConfig("language/application", c.language);
        messages.clear();
        start();
        PatientData patient;
        ASSERT_TRUE(ErgoDatabase->getPatient(std::atoi(patientId.c_str()), &patient));
        const QString named = QString::number(studyId) + " (" +
                              QString::fromStdString(studyfiles::trimmed(fixedtext::read(patient.name) + " " +
                                                                         fixedtext::read(patient.surname))) +
                              ")";
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.text).arg(QString::fromStdString(index), named)});
        if (!messages.asked().empty()) {
            EXPECT_EQ(messages.asked().front().caption, QString::fromUtf8(c.caption));
        }
        messages.clear();
        EXPECT_EQ(openedFromTheList(), studydates::dateTimeText(studydates::parse(date.c_str())));
        EXPECT_EQ(messages.texts(), QStringList{}) << "opened without a word";
        ASSERT_NE(window->activeStudyWindow(), nullptr);
        EXPECT_EQ(std::string(window->activeStudyWindow()->study->studyDateTime), date);
        window.reset();
    }
    // A study file without a date of its own (one the list's date stood
    // for): the list shows none, and opening says why in the operator's
    // words, never the damaged value.
    char name[32];
    std::snprintf(name, sizeof name, "/%08d.study", studyId);
    {
        TXmlDocument doc;
        ASSERT_TRUE(doc.loadFile(databaseFolder + name));
        ASSERT_TRUE(doc.root().remove_child("studyDateTime"));
        doc.saveFile(databaseFolder + name);
    }
    damageListedDate();
    for (const auto& [language, said] :
         {std::pair{"es", "Error al abrir estudio: La fecha del estudio no se puede leer."},
          {"en", "Error opening study: The date of the study cannot be read."}}) {
        SCOPED_TRACE(language);
        config().setConfig("language/application", language);
        start();
        messages.clear();
        EXPECT_EQ(openedFromTheList(), QString());
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(said)});
        EXPECT_EQ(window->activeStudyWindow(), nullptr);
        window.reset();
    }
}

// A study whose entry in the list of studies holds a format no unit
// records, whose beat file has a beat going back in time or whose class
// file a count beyond its end, is refused at
// File > Open naming the damaged file in the operator's language (the
// catalogue as the program loads it), never in the file readers' own
// words; nothing opens.
TEST_F(MainWindow, fileOpen_aDamagedListEntryOrBeatOrClassFile_isRefusedNamingTheFileInTheOperatorsWords)
{
    ASSERT_BUILT(built::catalogue("en"));
    const std::string index = databaseFolder + "/STUDIES";
    char number[16];
    std::snprintf(number, sizeof number, "/%08d", studyId);
    const std::string beats = databaseFolder + number + ".beats";
    const std::string classes = databaseFolder + number + ".class";
    const std::string listed = readFileBytes(index);
    const std::string beatBytes = readFileBytes(beats);
    const std::string classBytes = readFileBytes(classes);
    const std::string studyFile = databaseFolder + number + ".study";
    const std::string studyBytes = readFileBytes(studyFile);
    const struct {
        const char* damage;
        std::function<void()> apply;
        std::string file;
    } damages[] = {
        // The study file says the same: a start mends the list's format
        // from the study file where that one gives it.
        {"a sampling rate of 0 in the list of studies and in the study file",
         [&] {
             {
                 TXmlDocument doc;
                 ASSERT_TRUE(doc.loadFile(studyFile));
                 ASSERT_TRUE(doc.root().child("ECGSamplingRate"));
                 doc.root().child("ECGSamplingRate").text().set("0");
                 doc.saveFile(studyFile);
             }
             TXmlDocument doc;
             ASSERT_TRUE(doc.loadFile(index));
             pugi::xml_node entry =
                 doc.root().find_child_by_attribute("study", "id", std::to_string(studyId).c_str());
             ASSERT_TRUE(entry.child("ECGSamplingRate"));
             entry.child("ECGSamplingRate").text().set("0");
             doc.saveFile(index);
         },
         index},
        {"a beat going back in time",
         [&] {
             TRawFileSignal<short> signal((databaseFolder + number + ".ecg").c_str(), 13, 250, 4096, 0);
             TRawFileBeatList list(&signal, beats.c_str(), 0);
             ASSERT_GT(list.getCount(), 1);
             TBeat beat(0, &signal);
             beat.time = 0.001;
             beat.duration = 0.1;
             list.addBeat(beat);
         },
         beats},
        {"a class whose beat count runs past the file's end",
         [&] {
             // The first record's count, after its number and its label.
             std::string bytes = classBytes;
             ASSERT_GT(bytes.size(), 72u);
             writeFileBytes(classes, bytes.replace(68, 4, std::string("\xff\xff\xff\x7f", 4)));
         },
         classes},
    };
    for (const auto& d : damages) {
        for (const auto& [language, said] : {std::pair{"es", "Error al abrir estudio: No se puede leer el archivo %1: "
                                                             "el archivo está dañado."},
                                             {"en", "Error opening study: The file %1 cannot be read: the file is "
                                                    "damaged."}}) {
            SCOPED_TRACE(std::string(d.damage) + ", " + language);
            writeFileBytes(index, listed);
            writeFileBytes(beats, beatBytes);
            writeFileBytes(classes, classBytes);
            writeFileBytes(studyFile, studyBytes);
            d.apply();
            config().setConfig("language/application", language);
            start();
            messages.clear();
            openThroughDialog(studyId);
            EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(said).arg(QString::fromStdString(d.file))});
            EXPECT_EQ(window->activeStudyWindow(), nullptr);
            EXPECT_FALSE(ErgoDatabase->isStudyOpen(studyId));
            window.reset();
        }
    }
}

TEST_F(MainWindow, fileNew_withoutSourceTellsTheOperatorAndShowsTheSourceDialog)
{
    start();
    bool roadRun = false;
    window->setCommand("FileNew", [&] { roadRun = true; });
    window->action("FileNew")->trigger();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0],
              QString::fromUtf8("Debe definir el origen de la grabación para poder adquirir la señal."));
    EXPECT_EQ(dialogs.shown(), QStringList{"FormSourceConfig"});
    EXPECT_FALSE(roadRun);
    config().setConfig("adquisition/source", "DEMO");
    window->action("FileNew")->trigger();
    EXPECT_TRUE(roadRun);
}

TEST_F(MainWindow, fileOpen_opensTheChosenStudyAnalysedInOneWindow)
{
    start();
    openThroughDialog(studyId);
    ASSERT_EQ(window->studyWindows().size(), 1u);
    TFormStudy* w = window->activeStudyWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->study->analyzed);
    EXPECT_TRUE(w->windowTitle().startsWith("Estudio: "));
    EXPECT_TRUE(w->windowTitle().contains(QString::fromUtf8(w->study->demographics["patient/surname"].c_str())));
    window->updateActions();
    EXPECT_TRUE(window->action("ShowECG")->isChecked());
    EXPECT_TRUE(window->action("ShowData")->isChecked());
    EXPECT_FALSE(window->action("ShowTables")->isChecked());
    EXPECT_TRUE(window->action("FileClose")->isEnabled());
}

TEST_F(MainWindow, fileOpen_anOpenStudyIsBroughtToTheFrontNeverOpenedTwice)
{
    start();
    openThroughDialog(studyId);
    TFormStudy* first = window->activeStudyWindow();
    ASSERT_NE(first, nullptr);
    openThroughDialog(studyId);
    EXPECT_EQ(window->studyWindows().size(), 1u);
    EXPECT_EQ(window->activeStudyWindow(), first);
    EXPECT_TRUE(messages.texts().isEmpty());
}

// A study whose beat list and classes a kill left apart ("Falso latido"
// placed in the classes, the beat list not yet) opens in one story, and the
// operator hears how many beats were placed and why.
TEST_F(MainWindow, fileOpen_aStudyAKillLeftApart_opensMendedAndSaysSo)
{
    int falseBeat = -1;
    {
        TVclErgoDatabase db(databaseFolder, std::make_unique<TIniConfiguration>(configFile));
        TErgoStudy* study = db.openStudy(studyId);
        ASSERT_NE(study, nullptr);
        TBeat beat;
        for (int id = 0; falseBeat < 0 && study->beats->getBeat(id, beat); ++id) {
            if (beat.classId > 0) falseBeat = id;
        }
        ASSERT_GE(falseBeat, 0);
        const int32_t classId = beat.classId;
        study->deleteBeat(falseBeat);
        // The beat list as it was before the edit's rename.
        study->beats->getBeat(falseBeat, beat);
        beat.classId = classId;
        study->beats->updateBeat(beat);
        db.closeStudy(study);
    }
    start();
    openThroughDialog(studyId);
    ASSERT_EQ(window->studyWindows().size(), 1u);
    ASSERT_EQ(messages.asked().size(), 1u);
    EXPECT_EQ(messages.asked()[0].text,
              QString::fromUtf8("La última edición de latidos de este estudio se interrumpió antes de llegar a la "
                                "lista de latidos: 1 latido(s) se colocaron como los registran los grupos, que "
                                "guardan la edición completa. Revise la clasificación."));
    EXPECT_EQ(messages.asked()[0].caption, QString::fromUtf8("Atención"));
    EXPECT_EQ(messages.asked()[0].kind, messages::TKind::Warning);
    TBeatClass* falseBeats = window->activeStudyWindow()->study->classification->falseBeatClass();
    std::vector<int32_t> ids(static_cast<size_t>(falseBeats->getBeatCount()));
    falseBeats->getBeatIds(ids.data());
    EXPECT_THAT(ids, ::testing::Contains(falseBeat));
}

TEST_F(MainWindow, fileOpen_cancelDoesNothing)
{
    start();
    dialogs.expect([](QDialog&) { return QDialog::Rejected; });
    window->action("FileOpen")->trigger();
    EXPECT_TRUE(window->studyWindows().empty());
    EXPECT_FALSE(ErgoDatabase->isStudyOpen(studyId));
}

TEST_F(MainWindow, fileOpen_aRoadThatFailsClosesTheStudyItOpened)
{
    start();
    studyviews::registerView("ecg", [](QWidget* owner, TErgoStudy*) -> TFrameStudyView* {
        return new TFrameStudyView(owner);  // always throws
    });
    openThroughDialog(studyId);
    studyviews::unregisterView("ecg");
    EXPECT_TRUE(window->studyWindows().empty());
    EXPECT_FALSE(ErgoDatabase->isStudyOpen(studyId));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0], "Error al abrir estudio: no debe invocarse este constructor");
    // And it can be opened again.
    openThroughDialog(studyId);
    EXPECT_EQ(window->studyWindows().size(), 1u);
}

// A study whose event file cannot be read opens from File > Open without
// its events, and the operator is told, in the operator's language, where
// the damaged file was kept.
TEST_F(MainWindow, fileOpen_aDamagedEventFile_opensTheStudyWithoutEventsAndSaysWhereTheFileWent)
{
    char name[32];
    std::snprintf(name, sizeof name, "/%08d.events", studyId);
    const std::string events = databaseFolder + name;
    const std::string bytes = "<?xml version='1.0' encoding='ISO-8859-1'?><ergoEventList count='2'><event";
    const struct {
        const char* language;
        std::string text;
        std::string keptAs;
    } cases[] = {
        {"es",
         "El archivo de eventos del estudio está dañado: el estudio se abre sin eventos.\n"
         "El archivo dañado se conserva aparte como: ",
         ".damaged"},
        {"en",
         "The study's event file is damaged: the study opens without events.\n"
         "The damaged file is kept aside as: ",
         ".damaged2"},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        i18n::setLanguage(c.language);
        writeFileBytes(events, bytes);
        messages.clear();
        openThroughDialog(studyId);
        ASSERT_EQ(window->studyWindows().size(), 1u);
        EXPECT_EQ(window->activeStudyWindow()->study->events->count(), 0);
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_EQ(messages.texts()[0], QString::fromStdString(c.text + events + c.keptAs));
        EXPECT_EQ(messages.asked()[0].kind, messages::TKind::Warning);
        EXPECT_TRUE(sameBytes(readFileBytes(events + c.keptAs), bytes));
        window->action("FileClose")->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(window->studyWindows().empty());
    }
}

// A study whose recording was cut to half (a full disk, a copy cut short)
// opens from File > Open saying, in the operator's language, which beats
// the window leaves out; closed without an edit it writes nothing.
TEST_F(MainWindow, fileOpen_aRecordingShorterThanItsBeats_saysWhatItLeavesOutAndClosingWritesNothing)
{
    char name[32];
    std::snprintf(name, sizeof name, "/%08d.ecg", studyId);
    const std::string ecg = databaseFolder + name;
    const std::string whole = readFileBytes(ecg);
    const size_t frame = 13 * sizeof(short);
    const size_t frames = (whole.size() - 4096) / frame / 2;
    writeFileBytes(ecg, whole.substr(0, 4096 + frames * frame));
    const struct {
        const char* language;
        const char* beyond;
        const char* classes;
    } cases[] = {
        {"es", "La grabación termina a los %1; latidos después de su final, no incluidos: ",
         "Latidos inexistentes no incluidos en la clasificación: "},
        {"en", "The recording ends at %1; beats after its end, left out: ",
         "Beats that do not exist, left out of the classification: "},
    };
    start();
    const auto before = folderBytes(databaseFolder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        i18n::setLanguage(c.language);
        messages.clear();
        openThroughDialog(studyId);
        ASSERT_EQ(window->studyWindows().size(), 1u);
        ASSERT_EQ(messages.texts().size(), 1);
        const QStringList lines = messages.texts()[0].split('\n');
        ASSERT_EQ(lines.size(), 2);
        // Where the recording ends, as the review's tables show a time.
        const QString beyond = QString::fromUtf8(c.beyond).arg(
            stagetables::durationText(window->activeStudyWindow()->study->signal->getDuration()));
        EXPECT_TRUE(lines[0].startsWith(beyond)) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith(QString::fromUtf8(c.classes))) << lines[1].toStdString();
        EXPECT_GT(lines[0].mid(static_cast<int>(beyond.size())).toInt(), 0);
        EXPECT_EQ(messages.asked()[0].kind, messages::TKind::Warning);
        window->action("FileClose")->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(window->studyWindows().empty());
        EXPECT_EQ(folderBytes(databaseFolder), before);
    }
}

TEST_F(MainWindow, closingAStudyWindow_closesTheStudySoItOpensAgain)
{
    start();
    openThroughDialog(studyId);
    window->action("FileClose")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(window->studyWindows().empty());
    EXPECT_FALSE(ErgoDatabase->isStudyOpen(studyId));
    openThroughDialog(studyId);
    EXPECT_EQ(window->studyWindows().size(), 1u);
}

TEST_F(MainWindow, exitWithStudyWindowsOpen_closesEveryStudy)
{
    start();
    openThroughDialog(studyId);
    ASSERT_TRUE(ErgoDatabase->isStudyOpen(studyId));
    window->action("FileExit")->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(ErgoDatabase->isStudyOpen(studyId));
    EXPECT_TRUE(window->studyWindows().empty());
}

// The report-option defaults are written by a run that changed them, and
// only then: an exit with the options as they were leaves the file as it is
// (same file, same time), as does a run whose operator confirmed the
// options without changing any.
TEST_F(MainWindow, reportOptionDefaults_areWrittenOnlyWhenTheyChanged)
{
    const std::string file = databaseFolder + "/DefaultReportOptions";
    struct TStamp {
        ino_t inode = 0;
        timespec written{};
        std::string bytes;
        bool operator==(const TStamp& o) const
        {
            return inode == o.inode && written.tv_sec == o.written.tv_sec && written.tv_nsec == o.written.tv_nsec &&
                   bytes == o.bytes;
        }
    };
    const auto stamp = [&] {
        TStamp s;
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
        s.inode = st.st_ino;
        s.written = st.st_mtim;
        s.bytes = readFileBytes(file);
        return s;
    };
    // A run of the program: the study opened, its report options dialog
    // confirmed after ticking what is given (nothing: the dialog is not
    // opened), and File > Exit.
    const auto run = [&](std::vector<const char*> ticks) {
        start();
        openThroughDialog(studyId);
        TFormStudy* shown = window->activeStudyWindow();
        ASSERT_NE(shown, nullptr);
        shown->showView("report");
        if (!ticks.empty()) {
            dialogs.expect([ticks](QDialog& d) {
                for (const char* name : ticks) d.findChild<QCheckBox*>(name)->click();
                QMetaObject::invokeMethod(d.findChild<QPushButton*>("btOK"), "click");
                return d.result();
            });
            auto* options = shown->view("report")->findChild<QAction*>("ActionOptions");
            ASSERT_NE(options, nullptr);
            options->trigger();
            ASSERT_TRUE(dialogs.allRun());
        }
        window->action("FileExit")->trigger();
        QApplication::processEvents();
        window.reset();
    };
    // The file as the last run left it (a first start makes it).
    run({});
    const TStamp before = stamp();
    ::usleep(20000);  // a rewrite shows in the time even on a coarse clock

    run({});
    EXPECT_TRUE(stamp() == before) << "an exit with the options unchanged rewrote them";

    run({"checkPrintProtocolTable"});
    const TStamp changed = stamp();
    EXPECT_NE(changed.bytes, before.bytes) << "the changed option was not written";
    {
        // As the next start finds them.
        TVclErgoDatabase fresh(databaseFolder, std::make_unique<TIniConfiguration>(configFile));
        EXPECT_EQ(fresh.getDefaultReportOption("printProtocolTable"), "false");
        EXPECT_EQ(fresh.getDefaultReportOption("printSTLevelTable"), "true");
    }
    EXPECT_TRUE(stamp() == changed) << "a start that changed nothing rewrote them";
    ::usleep(20000);

    // Ticked twice: the options confirmed as they were.
    run({"checkPrintProtocolTable", "checkPrintProtocolTable"});
    EXPECT_TRUE(stamp() == changed) << "options confirmed unchanged were rewritten";
}

TEST_F(MainWindow, viewToggles_hideAndShowTheViewOfTheActiveWindow)
{
    start();
    openThroughDialog(studyId);
    TFormStudy* w = window->activeStudyWindow();
    window->action("ShowECG")->trigger();
    EXPECT_FALSE(w->isViewVisible("ecg"));
    EXPECT_FALSE(window->action("ShowECG")->isChecked());
    window->action("ShowECG")->trigger();
    EXPECT_TRUE(w->isViewVisible("ecg"));
    window->action("ShowTables")->trigger();
    EXPECT_TRUE(window->action("ShowTables")->isChecked());
    window->action("ShowEvents")->trigger();
    EXPECT_TRUE(w->isViewVisible("events"));
    EXPECT_FALSE(w->isViewVisible("tables"));
    EXPECT_FALSE(window->action("ShowTables")->isChecked());
}

TEST_F(MainWindow, reportCommands_analyseAStaleStudyOnlyWhenTheReportIsNotShown)
{
    // After start-up, which registers the program's own report view.
    start();
    studyviews::registerView("report", [](QWidget* owner, TErgoStudy* study) -> TFrameStudyView* {
        return new TCountingReportView(owner, study);
    });
    openThroughDialog(studyId);
    TFormStudy* w = window->activeStudyWindow();
    w->study->analyzed = false;
    window->action("FileSaveReport")->trigger();
    EXPECT_TRUE(w->study->analyzed);
    EXPECT_TRUE(w->isViewVisible("report"));
    EXPECT_EQ(TCountingReportView::saves, 1);
    // With the report showing, the save goes at once: no analysis first.
    w->study->analyzed = false;
    window->action("FilePrintReport")->trigger();
    EXPECT_FALSE(w->study->analyzed);
    EXPECT_EQ(TCountingReportView::prints, 1);
    studyviews::unregisterView("report");
}

TEST_F(MainWindow, arrhythmiaView_aStaleStudyIsAnalysedAtTheNextUpdate)
{
    start();
    openThroughDialog(studyId);
    TFormStudy* w = window->activeStudyWindow();
    w->showView("arrhythmia");
    w->study->analyzed = false;
    window->updateActions();
    EXPECT_TRUE(w->study->analyzed);
}

// The pick lists are edited from the Tablas menu and from the "..." buttons
// of the study data: on both roads Aceptar writes the list to the folder,
// also with no entry picked, and Cancelar writes nothing.
TEST_F(MainWindow, pickLists_okWritesTheListAndCancelWritesNothing_fromTheMenuAndTheStudyData)
{
    start();
    const std::string tables = databaseFolder + "/" + "AUXTABLES";
    auto before = [&] { return std::filesystem::exists(tables) ? readFileBytes(tables) : std::string(); };
    const struct {
        const char* road;
        std::function<void(int tag)> edit;
        const char* added;
    } roads[] = {
        {"Tablas menu", [&](int tag) { window->Convenios1Click(tag); }, "Plan Nuevo"},
        {"study data",
         [&](int tag) {
             auto* data = window->findChild<QDialog*>("FormStudyData");
             data->findChild<QToolButton*>(tag == 0 ? "sbPlan" : "SpeedButton1")->click();
         },
         "Plan Otro"},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        // Cancel after an edit: the database's list and file stay as they were.
        const std::vector<std::string> doctors = ErgoDatabase->doctors;
        dialogs.expect([](QDialog& d) {
            d.findChild<QPushButton*>("btAdd")->click();
            d.findChild<QLineEdit*>("edAuxItem")->setText("Dr. Nadie");
            d.findChild<QToolButton*>("sbCheck")->click();
            d.findChild<QPushButton*>("btCancel")->click();
            return d.result();
        });
        const std::string unchanged = before();
        r.edit(1);
        EXPECT_EQ(ErgoDatabase->doctors, doctors);
        EXPECT_EQ(before(), unchanged);

        // Aceptar with no entry picked still saves what it wrote back.
        dialogs.expect([added = r.added](QDialog& d) {
            auto* list = d.findChild<QListWidget*>("lbAuxTable");
            d.findChild<QPushButton*>("btAdd")->click();
            d.findChild<QLineEdit*>("edAuxItem")->setText(added);
            d.findChild<QToolButton*>("sbCheck")->click();
            list->setCurrentRow(-1);
            d.findChild<QPushButton*>("btOK")->click();
            return d.result();
        });
        r.edit(0);
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("\n").toStdString();
        ASSERT_FALSE(ErgoDatabase->plans.empty());
        EXPECT_EQ(ErgoDatabase->plans.back(), r.added);
        // A fresh database on the same folder reads the saved list.
        TVclErgoDatabase reread(databaseFolder, std::make_unique<TIniConfiguration>(configFile));
        ASSERT_FALSE(reread.plans.empty());
        EXPECT_EQ(reread.plans.back(), r.added);
        EXPECT_EQ(reread.doctors, doctors);
    }
}

// Another program writes a table while this one's lock is away (its lock
// file deleted, the other program started and ended): this one takes its
// lock again when it opens the table's editor, which shows the table as the
// other program left it and saves the operator's change on it. When the
// lock goes away and the other program writes again while the editor is
// open, the save is refused and the table read again: the editor shows it
// as stored, so does the study data's list the editor was opened from, and
// the change made again is kept beside the other program's.
TEST_F(MainWindow, tableEditors_acrossALockTakenAgain_showAndChangeTheTableAsStored)
{
    // The road of a lock file that alone guards the folder: one taken away
    // lets another program in.
    const TLockFileAlone lockFileAlone;
    start();
    const QString refusal = QString::fromUtf8(
        "El cambio no se guardó: este programa perdió por un tiempo el archivo de bloqueo de la base de datos y otro "
        "programa pudo modificar la tabla mientras tanto. La tabla se leyó de nuevo tal como está guardada; repita el "
        "cambio.");
    const EcgColorData* colours = ErgoDatabase->getColorGroup("default");
    ASSERT_TRUE(colours != nullptr && colours->colorBase.size() >= 2);
    const std::string otherEntry = colours->colorBase.entries()[0].first;
    const std::string ownEntry = colours->colorBase.entries()[1].first;
    using TWrite = std::function<void(TVclErgoDatabase&, const std::string&)>;
    // The pick list is edited on two roads with the same editor.
    const TWrite addPlan = [](TVclErgoDatabase& db, const std::string& plan) {
        db.plans.push_back(plan);
        db.saveAuxTables();
    };
    const auto listsPlan = [](QDialog& d, const std::string& plan) {
        return !d.findChild<QListWidget*>("lbAuxTable")->findItems(QString::fromStdString(plan), Qt::MatchExactly).isEmpty();
    };
    const auto addPlanInEditor = [](QDialog& d, const std::string& plan) {
        d.findChild<QPushButton*>("btAdd")->click();
        d.findChild<QLineEdit*>("edAuxItem")->setText(QString::fromStdString(plan));
        d.findChild<QToolButton*>("sbCheck")->click();
        d.findChild<QPushButton*>("btOK")->click();
        return true;
    };
    const auto plansStored = [&](const std::string& mine, const std::string& theirs) {
        TVclErgoDatabase reread(databaseFolder, std::make_unique<TIniConfiguration>(temp.file("config/reread.ini")));
        const auto has = [&](const std::string& plan) { return std::count(reread.plans.begin(), reread.plans.end(), plan) == 1; };
        return has(mine) && has(theirs);
    };
    const struct {
        const char* editor;
        TWrite otherWrites;
        std::function<void()> open;
        // What the open editor shows of the table.
        std::function<bool(QDialog&, const std::string&)> shows;
        // The operator's change, saved; true when the editor closed to save.
        std::function<bool(QDialog&, const std::string&)> change;
        // What the table's file holds of an entry written by either program.
        std::function<bool(const std::string& mine, const std::string& theirs)> stored;
        // What the dialog that opened the editor offers of the table, where
        // one did.
        std::function<bool(const std::string&)> offers;
    } editors[] = {
        {"letterheads",
         [](TVclErgoDatabase& db, const std::string& name) {
             HeadingData h;
             h.name = name;
             db.headings.push_back(h);
             db.saveHeadings();
         },
         [&] { window->action("ConfigInstitutionData")->trigger(); },
         [](QDialog& d, const std::string& name) {
             return !d.findChild<QTreeWidget*>("lvHeadings")->findItems(QString::fromStdString(name), Qt::MatchExactly).isEmpty();
         },
         [](QDialog& d, const std::string& name) {
             d.findChild<QPushButton*>("btAdd")->click();
             d.findChild<QLineEdit*>("editInstitutionName")->setText(QString::fromStdString(name));
             d.findChild<QPushButton*>("btOK")->click();
             return false;
         },
         [&](const std::string& mine, const std::string& theirs) {
             std::vector<HeadingData> headings;
             reftables::loadHeadings(databaseFolder + "/HEADINGS", headings, false);
             const auto has = [&](const std::string& name) {
                 return std::any_of(headings.begin(), headings.end(), [&](const HeadingData& h) { return h.name == name; });
             };
             return has(mine) && has(theirs);
         },
         nullptr},
        {"pick list", addPlan, [&] { window->findChild<QAction*>("Convenios1")->trigger(); }, listsPlan, addPlanInEditor,
         plansStored, nullptr},
        {"pick list from the study data", addPlan,
         [&] { window->findChild<QDialog*>("FormStudyData")->findChild<QToolButton*>("sbPlan")->click(); }, listsPlan,
         addPlanInEditor, plansStored,
         [&](const std::string& plan) {
             auto* box = window->findChild<QDialog*>("FormStudyData")->findChild<QComboBox*>("cbInstitutionName");
             return box->findText(QString::fromStdString(plan), Qt::MatchExactly) >= 0;
         }},
        {"beat colours",
         [otherEntry](TVclErgoDatabase& db, const std::string& colour) {
             db.getColorGroup("default")->colorBase.set(otherEntry, colour);
             db.saveColors();
         },
         [&] { window->action("ConfigColorCode")->trigger(); },
         [](QDialog& d, const std::string& colour) {
             QListWidget* list = static_cast<TFormColorCodeConfig&>(d).listColors1;
             return list->count() > 0 && list->item(0)->data(Qt::UserRole).toInt() == std::stoi(colour);
         },
         [this](QDialog& d, const std::string& colour) {
             auto& form = static_cast<TFormColorCodeConfig&>(d);
             form.PageControl1->setCurrentIndex(0);
             form.listColors1->setCurrentRow(1);
             dialogs.expect([colour](QDialog& picker) {
                 static_cast<QColorDialog&>(picker).setCurrentColor(toQColor(std::stoi(colour)));
                 return int(QDialog::Accepted);
             });
             form.btChangeColor->click();
             form.btOK->click();
             return false;
         },
         [&](const std::string& mine, const std::string& theirs) {
             reftables::TColorGroups groups;
             reftables::loadColors(databaseFolder + "/COLORS", groups, false);
             const TNameValueList& stored = groups["default"].colorBase;
             return stored.value(ownEntry) == mine && stored.value(otherEntry) == theirs;
         },
         nullptr},
    };
    for (const auto& e : editors) {
        SCOPED_TRACE(e.editor);
        // The other program writes the table while this one's lock is away.
        const auto otherProgramWrites = [&](const std::string& entry) {
            std::filesystem::remove(databaseFolder + "/LOCK");
            TOtherProgram other(databaseFolder, temp.file("config/other.ini"),
                                [write = e.otherWrites](TVclErgoDatabase& db, const std::string& entry) {
                                    write(db, entry);
                                    return std::string("written");
                                });
            EXPECT_EQ(other.opened(), "open");
            EXPECT_EQ(other.ask(entry), "written");
            other.stop();
        };
        // Entries of each editor's own: two editors change one list.
        const bool colour = std::string(e.editor) == "beat colours";
        const std::string road = std::to_string(&e - editors);
        const std::string theirs[] = {colour ? "255" : "Otra 1." + road, colour ? "16711680" : "Otra 2." + road};
        const std::string mine[] = {colour ? "65280" : "Propia 1." + road, colour ? "65535" : "Propia 2." + road};

        // The table is read again when the editor opens.
        messages.clear();
        otherProgramWrites(theirs[0]);
        bool shown = false;
        dialogs.expect([&](QDialog& d) {
            shown = e.shows(d, theirs[0]);
            e.change(d, mine[0]);
            return d.result();
        });
        e.open();
        EXPECT_TRUE(shown) << "the editor shows the other program's entry";
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("\n").toStdString();
        EXPECT_TRUE(e.stored(mine[0], theirs[0]));

        // The lock goes away while the editor is open.
        bool shownAgain = false;
        bool closed = false;
        dialogs.expect([&](QDialog& d) {
            otherProgramWrites(theirs[1]);
            closed = e.change(d, mine[1]);
            if (closed) return d.result();
            EXPECT_EQ(messages.texts(), QStringList{refusal});
            shownAgain = e.shows(d, theirs[1]);
            e.change(d, mine[1]);
            return d.result();
        });
        e.open();
        if (closed) {
            EXPECT_EQ(messages.texts(), QStringList{refusal});
            EXPECT_FALSE(e.stored(mine[1], theirs[1]));
            if (e.offers) {
                EXPECT_TRUE(e.offers(theirs[1])) << "the list offered as it was read again";
            }
            dialogs.expect([&](QDialog& d) {
                shownAgain = e.shows(d, theirs[1]);
                e.change(d, mine[1]);
                return d.result();
            });
            e.open();
        }
        EXPECT_TRUE(shownAgain) << "the editor shows the table as stored after the refusal";
        EXPECT_EQ(messages.texts(), QStringList{refusal}) << "refused once";
        EXPECT_TRUE(e.stored(mine[1], theirs[1]));
        EXPECT_TRUE(dialogs.allRun());
    }
}

namespace {

// Every visible item of a tool bar stands in the bar, none behind its
// overflow ("»").
void expectEveryItemInView(QToolBar& bar)
{
    for (QAction* a : bar.actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        QWidget* item = bar.widgetForAction(a);
        ASSERT_NE(item, nullptr) << a->text().toStdString();
        const std::string name = a->text().isEmpty() ? item->objectName().toStdString() : a->text().toStdString();
        EXPECT_TRUE(item->isVisible()) << name << " behind the overflow";
        EXPECT_LE(item->geometry().right(), bar.contentsRect().right()) << name;
    }
}

}  // namespace

// On a laptop's 1280 x 800 screen every button of the tool bar is in view,
// none behind the bar's overflow, in each language; on a wide screen the
// captions stand beside their pictures.
TEST_F(MainWindow, toolBar_everyButtonInViewAt1280x800_inEveryLanguage)
{
    ASSERT_BUILT(built::catalogue("pt"));
    for (const char* language : {"es", "en", "it", "pt"}) {
        SCOPED_TRACE(language);
        config().setConfig("language/application", language);
        window.reset();
        start();
        openThroughDialog(studyId);
        auto* bar = window->findChild<QToolBar*>("ToolBar1");
        ASSERT_NE(bar, nullptr);
        window->resize(1600, 1000);
        window->show();
        QApplication::processEvents();
        EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        window->resize(1280, 800);
        QApplication::processEvents();
        expectEveryItemInView(*bar);
    }
    config().setConfig("language/application", "es");
}

// The report view's own bar on the same laptop screen: "Imprimir",
// "Guardar" and the letterhead list beside its label stay in view in each
// language, none behind the bar's overflow.
TEST_F(MainWindow, reportViewToolBar_commandsAndLetterheadListInViewAt1280x800_inEveryLanguage)
{
    for (const char* language : {"en", "it", "pt"}) ASSERT_BUILT(built::catalogue(language));
    for (const char* language : {"es", "en", "it", "pt"}) {
        SCOPED_TRACE(language);
        config().setConfig("language/application", language);
        window.reset();
        start();
        openThroughDialog(studyId);
        window->resize(1280, 800);
        window->show();
        TFormStudy* study = window->activeStudyWindow();
        ASSERT_NE(study, nullptr);
        study->showView("report");
        QApplication::processEvents();
        auto* view = study->findChild<QWidget*>("report");
        ASSERT_NE(view, nullptr);
        auto* bar = view->findChild<QToolBar*>("ToolBar1");
        ASSERT_NE(bar, nullptr);
        expectEveryItemInView(*bar);
        auto* list = view->findChild<QComboBox*>("cbHeadings");
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->isVisible()) << "the letterhead list behind the overflow";
    }
    config().setConfig("language/application", "es");
}

// On a small 1024 x 768 screen, the main window maximized under a title bar
// and a desktop panel, the study window asks for no more room than it has,
// whichever view it shows: the ECG view's bar goes on in a second row, and a
// beat's values read whole beside the strip; in each language.
TEST_F(MainWindow, studyWindow_fitsA1024x768Screen_withEveryBeatValueWhole_inEveryLanguage)
{
    ASSERT_BUILT(built::catalogue("pt"));
    constexpr int kDesktopHeight = 64;
    for (const char* language : {"es", "en", "it", "pt"}) {
        SCOPED_TRACE(language);
        config().setConfig("language/application", language);
        window.reset();
        start();
        openThroughDialog(studyId);
        window->resize(1024, 768 - kDesktopHeight);
        window->show();
        TFormStudy* study = window->activeStudyWindow();
        ASSERT_NE(study, nullptr);
        auto* area = window->findChild<QMdiArea*>();
        ASSERT_NE(area, nullptr);
        TBeat beat;
        ASSERT_TRUE(study->study->beats->getFirstBeat(beat));
        study->view("data")->showBeat(beat.id);
        for (const char* view : {"report", "tables", "graphics", "events", "averages", "conclusion", "compressedEcg",
                                 "classification", "arrhythmia"}) {
            SCOPED_TRACE(view);
            study->showView(view);
            QApplication::processEvents();
            // A maximized study window's least width is the main window's.
            EXPECT_LE(window->minimumSizeHint().width(), 1024);
            EXPECT_LE(study->width(), area->viewport()->width());
            auto* bar = study->view("ecg")->findChild<QFrame*>("Panel1");
            ASSERT_NE(bar, nullptr);
            for (auto* control : bar->findChildren<QWidget*>()) {
                if (control->isHidden() || control->parentWidget()->isHidden()) continue;
                const QRect place(control->mapTo(bar, QPoint(0, 0)), control->size());
                EXPECT_TRUE(bar->contentsRect().contains(place))
                    << control->objectName().toStdString() << " outside the bar";
            }
            auto* values = study->view("data")->findChild<QTreeWidget*>("treeData");
            ASSERT_NE(values, nullptr);
            ASSERT_GT(values->topLevelItemCount(), 0);
            EXPECT_EQ(textfits::cutTexts(*values), QStringList());
        }
    }
    config().setConfig("language/application", "es");
}

TEST_F(MainWindow, languageChange_reachesTheMainWindowAndOpenStudyWindows)
{
    ASSERT_BUILT(built::catalogue("en"));
    start();
    openThroughDialog(studyId);
    TFormStudy* w = window->activeStudyWindow();
    dialogs.expect([](QDialog& d) {
        auto* box = d.findChild<QComboBox*>("cbAppLanguage");
        for (int i = 0; i < box->count(); ++i) {
            if (static_cast<TFormLanguageConfig&>(d).appLanguageCodes[i] == "en") box->setCurrentIndex(i);
        }
        d.findChild<QPushButton*>("btOK")->click();
        return d.result();
    });
    window->action("ConfigLanguage")->trigger();
    EXPECT_EQ(config().getConfig("language/application"), "en");
    EXPECT_EQ(window->action("FileOpen")->text(), "&Open study");
    EXPECT_EQ(window->findChild<QMenu*>("Archivo1")->title(), "&File");
    auto* stages = w->view("tables")->findChild<QToolButton*>("btGeneral");
    ASSERT_NE(stages, nullptr);
    EXPECT_EQ(stages->text(), "Stages");
    // Every caption of the stage table follows, the pressure column included.
    auto* general = w->view("tables")->findChild<QTableWidget*>("lvGeneral");
    ASSERT_NE(general, nullptr);
    QStringList headers;
    for (int c = 0; c < general->columnCount(); ++c) headers << general->horizontalHeaderItem(c)->text();
    EXPECT_TRUE(headers.contains("SBP/DBP (mmHg)")) << headers.join(", ").toStdString();
}

TEST_F(MainWindow, icon_theProgramsOwnOnTheWindowAndItsStudyWindows)
{
    start();
    openThroughDialog(studyId);
    const QIcon icon = applicationIcon();
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(window->windowIcon().cacheKey(), icon.cacheKey());
    ASSERT_NE(window->activeStudyWindow(), nullptr);
    EXPECT_EQ(window->activeStudyWindow()->windowIcon().cacheKey(), icon.cacheKey());
    // Maximised, its button in the menu bar shows the same icon.
    window->resize(1200, 800);
    window->show();
    window->activeStudyWindow()->showMaximized();
    QApplication::processEvents();
    QWidget* corner = window->menuBar()->cornerWidget(Qt::TopLeftCorner);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->windowIcon().cacheKey(), icon.cacheKey());
}

TEST_F(MainWindow, help_aMissingManualGivesNoMessage)
{
    start();
    window->helpFile = QString::fromStdString(temp.file("none.pdf"));
    window->action("HelpContents")->trigger();
    EXPECT_TRUE(messages.texts().isEmpty());
}

// No program takes the manual: the operator is told so and where it is.
TEST_F(MainWindow, help_aManualNoProgramOpensIsToldWithItsPlace)
{
    start();
    window->helpFile = QString::fromStdString(temp.file("manual.pdf"));
    writeFileBytes(temp.file("manual.pdf"), "%PDF-1.4\n");
    for (const bool opened : {true, false}) {
        messages.clear();
        window->openDocument = [opened](const QUrl&) { return opened; };
        window->action("HelpContents")->trigger();
        if (opened) {
            EXPECT_TRUE(messages.texts().isEmpty());
            continue;
        }
        ASSERT_EQ(messages.asked().size(), 1u);
        EXPECT_TRUE(messages.asked()[0].text.startsWith("Ningún programa instalado puede abrir el manual."));
        EXPECT_TRUE(messages.asked()[0].text.endsWith(window->helpFile));
        EXPECT_EQ(messages.asked()[0].owner, window.get());
    }
}

TEST(MainWindowProgram, withoutADisplay_saysSoInOneLineAndFails)
{
    const std::string program = (QCoreApplication::applicationDirPath() + "/zurizarozu").toStdString();
    ASSERT_BUILT(program);
    TTempDir out;
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + program + "' 2> '" +
                                out.file("err") + "' > /dev/null";
    const int status = std::system(command.c_str());
    EXPECT_NE(status, 0);
    const std::string said = readFileBytes(out.file("err"));
    EXPECT_NE(said.find("no display"), std::string::npos);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
}

// The program as its main() starts it, on a folder whose index lacks a whole
// study (its entry lost to a kill, a refused index write of a restore) and
// lists another as new, which its test recorded and processed after its
// program lost the folder's lock. The start lists both, each with the status
// its study file says, and writes the index it lists them in.
TEST_F(MainWindow, theProgramStarted_listsEveryWholeStudyWithItsStudyFilesStatus)
{
    const QString program = QCoreApplication::applicationDirPath() + "/zurizarozu";
    ASSERT_TRUE(QFileInfo::exists(program)) << "the program is not built";
    const std::string index = databaseFolder + "/STUDIES";
    const int unlisted = studyId;
    const int keptAsNew = studyId + 10;
    {
        char from[16];
        char to[16];
        std::snprintf(from, sizeof from, "%08d", unlisted);
        std::snprintf(to, sizeof to, "%08d", keptAsNew);
        for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
            const std::string source = databaseFolder + "/" + from + ext;
            if (std::filesystem::exists(source)) std::filesystem::copy_file(source, databaseFolder + "/" + to + ext);
        }
        TXmlDocument doc;
        ASSERT_TRUE(doc.loadFile(index));
        bool found = false;
        for (pugi::xml_node n : xmlnode::elementChildren(doc.root())) {
            if (n.attribute("id").as_int() != unlisted) continue;
            pugi::xml_node kept = doc.root().append_copy(n);
            kept.attribute("id") = keptAsNew;
            kept.child("status").text() = "NEW_STUDY";
            doc.root().remove_child(n);
            found = true;
            break;
        }
        ASSERT_TRUE(found);
        doc.saveFile(index);
    }
    const auto listedStatus = [&] {
        std::map<int, int> out;
        TXmlDocument doc;
        if (!doc.loadFile(index, TXmlDocument::kTextInElements)) return out;
        for (pugi::xml_node n : xmlnode::elementChildren(doc.root())) {
            StudySummary s;
            studyfiles::readStudyElement(n, s);
            out[s.id] = s.status;
        }
        return out;
    };
    ASSERT_EQ(listedStatus(), (std::map<int, int>{{keptAsNew, NEW_STUDY}}));
    // The program's own settings, in Spanish.
    std::filesystem::create_directories(temp.file("program-settings/Quorix/Orvanta Zurizarozu"));
    TIniConfiguration(temp.file("program-settings/Quorix/Orvanta Zurizarozu/DB.ini"))
        .setConfig("language/application", "es");

    QProcess started;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("ORVANTA_DATABASE_DIR", QString::fromStdString(databaseFolder));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(temp.file("program-settings")));
    started.setProcessEnvironment(environment);
    started.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    started.start(program, {});
    ASSERT_TRUE(started.waitForStarted(60000));
    // The index is written once the start has listed them; a start that
    // lists neither never writes it. The limit is minutes above a start's
    // few seconds.
    const std::map<int, int> expected{{unlisted, PROCESSED_STUDY}, {keptAsNew, PROCESSED_STUDY}};
    std::map<int, int> listed;
    for (int waited = 0; waited < 240 && started.state() == QProcess::Running; ++waited) {
        listed = listedStatus();
        if (listed == expected) break;
        started.waitForFinished(500);
    }
    EXPECT_EQ(started.state(), QProcess::Running) << "the program ended at its start";
    started.terminate();
    if (!started.waitForFinished(60000)) started.kill();
    started.waitForFinished(60000);
    EXPECT_EQ(listed, expected);
}

TEST_F(MainWindow, classifyStudyBeats_fillsTheClassesAndHidesThePanelAgain)
{
    // The study as the test left it: a study is classified once.
    restoreRecordedStudy(shelltest::demoStudy(), databaseFolder);
    start();
    TErgoStudy* study = ErgoDatabase->openStudy(studyId);
    ASSERT_EQ(study->classification->getClassCount(), 0);
    window->classifyStudyBeats(study);
    EXPECT_TRUE(window->panelClassificationProgress->isHidden());
    EXPECT_GT(study->classification->getClassCount(), 0);
    EXPECT_GT(window->progressClassification->value(), 0);
    EXPECT_EQ(window->lbClassificationStage->text(), "Etiquetando latidos...");
    ErgoDatabase->closeStudy(study);
}
