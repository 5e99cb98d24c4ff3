// The study window: its three panels as views are shown and hidden, the
// routing of every view's choice to the views that follow it, the study's
// notifications, and closing (listener first, then the study).
#include "../app/ShellFixture.h"
#include "../reports/PreviewText.h"

#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/i18n/Translation.h"
#include "reports/engine/TfrPreview.h"
#include "reports/engine/TfrReport.h"
#include "reports/forms/TFormReportDataEditor.h"
#include "reports/forms/TFrameReportView.h"
#include "review/TFormStudy.h"
#include "review/TFrameConclusionView.h"
#include "review/TFrameECGView.h"
#include "review/TFrameEventView.h"
#include "review/TFrameTableView.h"
#include "review/TFrameStudyView.h"
#include "signal/TBeat.h"
#include "platform/base/Errors.h"
#include "platform/qt/DiskFullText.h"
#include "signal/TBeatClass.h"
#include "signal/TBeatClassification.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "study/TErgoEvent.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"
#include "study/TXmlFileErgoEventList.h"
#include "study/TXmlFileErgoReportData.h"
#include "support/ErrorText.h"
#include "support/LockFileAlone.h"
#include "support/OtherProgram.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Records every call the window makes, by view name.
std::vector<std::string> calls;

class TRecordingView : public TFrameStudyView {
public:
    TRecordingView(QWidget* owner, TErgoStudy* study, std::string name) : TFrameStudyView(owner, study), name(name) {}
    void refresh() override { calls.push_back(name + ".refresh"); }
    void beforeShow() override { calls.push_back(name + ".beforeShow"); }
    void showBeat(int id) override { calls.push_back(name + ".showBeat " + std::to_string(id)); }
    void setView(double t) override { calls.push_back(name + ".setView " + std::to_string(static_cast<int>(t))); }
    void centerView(double t) override { calls.push_back(name + ".centerView " + std::to_string(static_cast<int>(t))); }
    void setHighlight(double a, double b) override
    {
        calls.push_back(name + ".setHighlight " + std::to_string(static_cast<int>(a)) + " " +
                        std::to_string(static_cast<int>(b)));
    }
    void setSelectedBeatId(int id) override { calls.push_back(name + ".setSelectedBeatId " + std::to_string(id)); }
    void showGeneralTable() override { calls.push_back(name + ".showGeneralTable"); }
    std::string name;
};

class StudyWindow : public shelltest::TShellFixture {
protected:
    void SetUp() override
    {
        TShellFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // After the main window's start-up, which registers the real views.
        start();
        for (const char* name : TFormStudy::viewNames) {
            const std::string n = name;
            studyviews::registerView(n, [n](QWidget* owner, TErgoStudy* study) -> TFrameStudyView* {
                return new TRecordingView(owner, study, n);
            });
        }
        study = ErgoDatabase->openStudy(studyId);
        form = new TFormStudy(nullptr, study);
        form->resize(900, 700);
        form->show();
        QApplication::processEvents();
        calls.clear();
    }
    void TearDown() override
    {
        delete form;
        for (const char* name : TFormStudy::viewNames) studyviews::unregisterView(name);
        TShellFixture::TearDown();
    }
    std::vector<std::string> visible() const
    {
        std::vector<std::string> out;
        for (const char* name : TFormStudy::viewNames) {
            if (form->isViewVisible(name)) out.push_back(name);
        }
        return out;
    }

    TErgoStudy* study = nullptr;
    TFormStudy* form = nullptr;
};

using Strings = std::vector<std::string>;

}  // namespace

TEST(StudyViewBase, theOwnerOnlyConstructorFailsAndLeavesNoView)
{
    QWidget owner;
    try {
        TFrameStudyView view(&owner);
        FAIL() << "constructed";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "no debe invocarse este constructor");
    }
    EXPECT_TRUE(owner.findChildren<QWidget*>().isEmpty());
    TFrameStudyView plain(&owner, nullptr);
    plain.refresh();
    plain.beforeShow();
}

TEST(StudyWindowBase, theOwnerOnlyConstructorFailsWithTheTranslatedText)
{
    try {
        TFormStudy window(nullptr);
        FAIL() << "constructed";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "no debe invocarse este constructor");
    }
}

TEST_F(StudyWindow, layout_followsTheViewsShownAndHidden)
{
    EXPECT_EQ(visible(), (Strings{"ecg", "data"}));
    EXPECT_TRUE(form->panelView->isHidden());
    form->showView("tables");
    form->showView("events");
    EXPECT_EQ(visible(), (Strings{"ecg", "data", "events"}));
    EXPECT_EQ(form->splitterECG->sizes().value(1), 250);
    // Hiding another centre view hides the centre panel, and so the one shown.
    form->hideView("averages");
    EXPECT_EQ(visible(), (Strings{"ecg", "data"}));
    form->showView("report");
    EXPECT_EQ(visible(), (Strings{"report"}));
    EXPECT_EQ(calls, (Strings{"report.beforeShow", "report.refresh"}));
    form->hideView("report");
    EXPECT_EQ(visible(), (Strings{"ecg"}));
    form->showView("data");
    EXPECT_EQ(visible(), (Strings{"ecg", "data"}));
    // Names that are not views.
    form->hideView("nada");
    EXPECT_FALSE(form->isViewVisible("nada"));
    form->showView("nada");
    EXPECT_FALSE(form->panelView->isHidden());
    EXPECT_EQ(visible(), (Strings{"ecg", "data"}));
}

// The window's title names the patient with one blank between the names
// there are: a patient without a first name is "Estudio: Stripo - ...".
TEST_F(StudyWindow, caption_namesThePatientWithoutADoubleBlank)
{
    const struct {
        const char* name;
        const char* surname;
        const char* shown;
    } cases[] = {{"Ana", "Stripo", "Estudio: Ana Stripo - "},
                 {"", "Stripo", "Estudio: Stripo - "},
                 {"Ana", "", "Estudio: Ana - "},
                 {" ", "Stripo ", "Estudio: Stripo - "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        study->demographics["patient/name"] = c.name;
        study->demographics["patient/surname"] = c.surname;
        form->showCaption();
        EXPECT_TRUE(form->windowTitle().startsWith(QString::fromUtf8(c.shown))) << form->windowTitle().toStdString();
    }
}

TEST_F(StudyWindow, ecgPanel_keepsItsHeightWhenAViewIsShownBeforeTheWindowIsLaidOut)
{
    // A window opened with a centre view already chosen: the view is shown
    // while the window still has its construction size. One study has one
    // window: the fixture's lets it go first.
    delete form;
    form = nullptr;
    study = ErgoDatabase->openStudy(studyId);
    ASSERT_NE(study, nullptr);
    TFormStudy early(nullptr, study);
    early.showView("tables");
    early.resize(900, 700);
    early.show();
    QApplication::processEvents();
    const QList<int> sizes = early.splitterECG->sizes();
    EXPECT_EQ(sizes.value(1), 250);
    EXPECT_GT(sizes.value(0), early.splitterECG->height() - 250 - 10);
    // Growing the window gives the room to the centre view, not the strip.
    early.resize(900, 900);
    QApplication::processEvents();
    EXPECT_EQ(early.splitterECG->sizes().value(1), 250);
    early.close();
}

TEST_F(StudyWindow, routing_movesTheStripToWhatEveryViewChose)
{
    TFrameStudyView* tables = form->view("tables");
    TFrameStudyView* graphics = form->view("graphics");
    TBeat first, last;
    ASSERT_TRUE(study->beats->getBeatAfter(100.0, first));
    ASSERT_TRUE(study->beats->getLastBeat(last));

    tables->selectedTime = 100.0 / 86400.0;
    emit tables->selectTime(tables);
    EXPECT_EQ(calls, (Strings{"ecg.setView 100", "ecg.showBeat " + std::to_string(first.id)}));

    calls.clear();
    graphics->selectedTime = 1e6 / 86400.0;  // after the last beat
    emit graphics->selectTime(graphics);
    EXPECT_EQ(calls, (Strings{"ecg.centerView 1000000", "ecg.showBeat " + std::to_string(last.id)}));

    calls.clear();
    TFrameStudyView* ecg = form->view("ecg");
    ecg->selectedBeatId = 42;
    emit ecg->selectBeat(ecg);
    EXPECT_EQ(calls, (Strings{"data.showBeat 42", "report.setSelectedBeatId 42"}));

    calls.clear();
    emit ecg->showBeatClass(ecg);
    EXPECT_TRUE(form->isViewVisible("classification"));
    EXPECT_EQ(calls.back(), "classification.showBeat 42");

    calls.clear();
    TFrameStudyView* arrhythmia = form->view("arrhythmia");
    arrhythmia->selectedStart = 10.0;
    arrhythmia->selectedEnd = 20.0;
    emit arrhythmia->selectEvent(arrhythmia);
    EXPECT_EQ(calls, (Strings{"ecg.centerView 15", "ecg.setHighlight 10 20"}));

    calls.clear();
    emit ecg->eventsChanged(ecg);
    EXPECT_EQ(calls, (Strings{"events.refresh"}));
}

TEST_F(StudyWindow, studyNotifications_refreshTheBeatViewsOrTheArrhythmiaView)
{
    study->notifyBeatsChanged();
    EXPECT_EQ(calls, (Strings{"ecg.refresh", "data.refresh", "classification.refresh", "compressedEcg.refresh"}));
    calls.clear();
    study->notifyAnalysisDone();
    EXPECT_EQ(calls, (Strings{"arrhythmia.refresh"}));
}

TEST_F(StudyWindow, closing_unregistersTheListenerAndClosesTheStudy)
{
    form->close();
    QApplication::processEvents();
    form = nullptr;  // freed on close
    EXPECT_FALSE(ErgoDatabase->isStudyOpen(studyId));
}

TEST_F(StudyWindow, reportAction_callsOnlyTheTwoKnownActions)
{
    form->reportAction("otra");
    EXPECT_TRUE(calls.empty());
}

namespace {

class StudyWindowOnItsFiles : public shelltest::TShellFixture {
protected:
    // A window on the study with every view shown.
    TFormStudy* showStudy(TErgoStudy* study)
    {
        auto* form = new TFormStudy(nullptr, study);
        form->resize(900, 700);
        form->show();
        for (const char* name : TFormStudy::viewNames) form->showView(name);
        QApplication::processEvents();
        return form;
    }

    // Gives each edit of the study in the view the operator uses: each is
    // refused there, said once with `refused`, leaves what the study holds
    // in memory as it was (a refusal said only by the save that follows an
    // edit says the same words, with the edit already made), and nothing
    // escapes into Qt, whose frames between a slot and the event loop are
    // left half done by an error going through them (a guard left counted,
    // a button left down).
    void refuseEachEdit(TFormStudy* form, const QString& refused)
    {
        auto* ecg = form->findChild<TFrameECGView*>();
        auto* events = form->findChild<TFrameEventView*>();
        auto* table = form->findChild<TFrameTableView*>();
        auto* report = form->findChild<TFrameReportView*>();
        ASSERT_TRUE(ecg && events && table && report);
        TErgoStudy& study = *form->study;
        // What the study holds in memory of each kind of edit.
        const auto beats = [&] { return std::to_string(study.beats->getCount()); };
        const auto eventList = [&] {
            std::string held;
            for (int i = 0; i < study.events->count(); ++i) held += std::string(study.events->getEvent(i)->getDescription()) + "\n";
            return held;
        };
        const auto stages = [&] {
            std::string held;
            for (int i = 0; i < study.protocol->getStageCount(); ++i) held += std::string(study.protocol->getStage(i)->getComment()) + "\n";
            return held;
        };
        const auto options = [&] {
            std::string held;
            for (const std::string& key : TErgoReportData::reportOptionKeys()) held += key + "=" + study.reportData->getOption(key) + "\n";
            return held;
        };
        QStringList dataKeys;
        {
            TFormReportDataEditor listing(nullptr);
            listing.setStudy(&study);
            dataKeys = listing.keys;
        }
        ASSERT_FALSE(dataKeys.isEmpty());
        const auto reportData = [&] {
            std::string held;
            for (const QString& key : dataKeys) {
                const std::string k = key.toStdString();
                held += k + (study.reportData->hasUserData(k) ? "=" + study.reportData->getUserData(k) : std::string(" unset")) + "\n";
            }
            return held;
        };
        const struct {
            const char* edit;
            std::function<void()> give;
            std::function<std::string()> held;
        } cases[] = {
            {"beat deleted in the ECG",
             [&] {
                 ecg->showBeat(0);
                 ecg->PopupMenu1Popup();
                 ASSERT_TRUE(ecg->ActionDeleteBeat->isEnabled());
                 EXPECT_NO_THROW(ecg->ActionDeleteBeat->trigger());
             },
             beats},
            // The dialogs that would write say it as they would open,
            // before the operator types.
            {"event added",
             [&] {
                 const qsizetype shown = dialogs.shown().size();
                 EXPECT_NO_THROW(events->ActionNew->trigger());
                 EXPECT_EQ(dialogs.shown().size(), shown) << "the event editor opened";
             },
             eventList},
            {"event added in the ECG",
             [&] {
                 const qsizetype shown = dialogs.shown().size();
                 EXPECT_NO_THROW(ecg->Button1->click());
                 EXPECT_EQ(dialogs.shown().size(), shown) << "the event editor opened";
             },
             eventList},
            {"stage edited",
             [&] {
                 table->lvGeneral->selectRow(1);
                 const qsizetype shown = dialogs.shown().size();
                 EXPECT_NO_THROW(table->ActionEdit->trigger());
                 EXPECT_EQ(dialogs.shown().size(), shown) << "the stage editor opened";
             },
             stages},
            {"report options",
             [&] {
                 const qsizetype shown = dialogs.shown().size();
                 EXPECT_NO_THROW(report->ActionOptions->trigger());
                 EXPECT_EQ(dialogs.shown().size(), shown) << "the report options opened";
             },
             options},
            {"report data",
             [&] {
                 const qsizetype shown = dialogs.shown().size();
                 EXPECT_NO_THROW(report->ActionEdit->trigger());
                 EXPECT_EQ(dialogs.shown().size(), shown) << "the report data editor opened";
             },
             reportData},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.edit);
            messages.clear();
            const std::string before = c.held();
            c.give();
            EXPECT_TRUE(dialogs.allRun()) << "the edit's dialog opened";
            EXPECT_EQ(messages.texts(), QStringList{refused});
            EXPECT_EQ(c.held(), before) << "the refused edit was made in memory";
        }
    }
};

}  // namespace

TEST_F(StudyWindowOnItsFiles, aStudyOnlyLookedAt_showsEveryViewAndRefusesAnEdit)
{
    start();
    const auto before = folderBytes(databaseFolder);
    TErgoStudy* study = ErgoDatabase->openStudyReadOnly(studyId);
    ASSERT_NE(study, nullptr);
    auto* form = new TFormStudy(nullptr, study);
    form->resize(900, 700);
    form->show();
    for (const char* name : TFormStudy::viewNames) {
        form->showView(name);
        QApplication::processEvents();
        EXPECT_TRUE(form->isViewVisible(name)) << name;
    }
    EXPECT_EQ(errorText<EAppError>([&] { study->deleteBeat(0); }), TErgoStudy::readOnlyMessage);
    form->close();
    QApplication::processEvents();
    EXPECT_FALSE(ErgoDatabase->isStudyOpen(studyId));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("; ").toStdString();
    EXPECT_EQ(folderBytes(databaseFolder), before);
}

// A study only looked at refuses each edit in the view it was given in,
// and the files stay as they were.
TEST_F(StudyWindowOnItsFiles, aStudyOnlyLookedAt_refusesEachEditInItsViewAndNothingEscapesIt)
{
    start();
    const auto before = folderBytes(databaseFolder);
    TErgoStudy* study = ErgoDatabase->openStudyReadOnly(studyId);
    ASSERT_NE(study, nullptr);
    TFormStudy* form = showStudy(study);
    refuseEachEdit(form, QString::fromUtf8(i18n::translate(TErgoStudy::readOnlyMessage)));
    form->close();
    QApplication::processEvents();
    EXPECT_EQ(folderBytes(databaseFolder), before);
}

// The program has a study open when its lock file is deleted and another
// program starts and takes the folder. From then on each edit of the open
// study is refused in its view with the words of a lost lock, and closing
// the window writes nothing either, neither the review's work nor a file's
// own closing: the other program is the folder's only writer.
TEST_F(StudyWindowOnItsFiles, aStudyOpenWhenTheLockIsLost_refusesEachEditInItsViewAndClosesWritingNothing)
{
    // The road of a lock file that alone guards the folder: one taken away
    // lets another program in.
    const TLockFileAlone lockFileAlone;
    start();
    TErgoStudy* study = ErgoDatabase->openStudy(studyId);
    ASSERT_NE(study, nullptr);
    ASSERT_FALSE(study->readOnly);
    TFormStudy* form = showStudy(study);
    const std::string lock = databaseFolder + "/LOCK";
    ASSERT_TRUE(std::filesystem::remove(lock));
    TOtherProgram other(databaseFolder, temp.file("config/other.ini"));
    ASSERT_EQ(other.opened(), "open");
    const auto before = folderBytes(databaseFolder);
    refuseEachEdit(form, QString::fromUtf8(
                             "Este programa dejó de guardar cambios en la base de datos porque su archivo de bloqueo " +
                             lock +
                             " fue borrado o reemplazado mientras la usaba y no pudo volver a tomarlo: otro programa "
                             "puede estar modificándola. No guarda ningún cambio más. Para trabajar en ella, cierre "
                             "todos los programas que la usan y vuelva a iniciar este."));
    messages.clear();
    form->close();
    QApplication::processEvents();
    EXPECT_FALSE(ErgoDatabase->isStudyOpen(studyId));
    EXPECT_TRUE(messages.texts().isEmpty()) << "nothing was left unsaved: " << messages.texts().join("; ").toStdString();
    EXPECT_EQ(folderBytes(databaseFolder), before);
}

// The database folder is moved away while a study is open and an empty
// folder takes its path (a share that dropped under its mount point). The
// program writes nothing there, its lock file least of all: its title says
// it only reviews, each edit is refused in its view with the cause, said
// once, and nothing else is said. Once the folder opened is back at its
// path the program writes again, there: the title is the writer's, and a
// beat edit reaches the study's own files.
TEST_F(StudyWindowOnItsFiles, aFolderReplacedAtItsPath_isNeverWrittenAndEachEditSaysWhy)
{
    TMainForm& main = start();
    openThroughDialog(studyId);
    TFormStudy* form = main.activeStudyWindow();
    ASSERT_NE(form, nullptr);
    ASSERT_FALSE(form->study->readOnly);
    for (const char* name : TFormStudy::viewNames) form->showView(name);
    QApplication::processEvents();
    const std::string beatsFile = static_cast<TVclErgoDatabase*>(ErgoDatabase)->studyPath(studyId, ".beats");
    const std::string away = temp.file("database-away");
    std::filesystem::rename(databaseFolder, away);
    std::filesystem::create_directory(databaseFolder);
    messages.clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return main.windowTitle() == "Orvanta Zurizarozu (solo consulta)"; }, 10000))
        << main.windowTitle().toStdString();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("; ").toStdString();
    refuseEachEdit(form, QString::fromUtf8(
                             "Este programa no guarda cambios en la base de datos porque la carpeta " + databaseFolder +
                             " ya no es la que abrió: fue movida o reemplazada (una carpeta compartida que se "
                             "desconectó, un disco que se desmontó). Los vuelve a guardar cuando esa carpeta esté "
                             "otra vez en su lugar; si no vuelve, cierre este programa y vuelva a iniciarlo."));
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(databaseFolder)) {
        written.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(written, std::vector<std::string>{}) << "the folder at the path is not the database";

    std::filesystem::remove_all(databaseFolder);
    std::filesystem::rename(away, databaseFolder);
    messages.clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return main.windowTitle() == "Orvanta Zurizarozu"; }, 10000))
        << main.windowTitle().toStdString();
    const std::string storedBeats = readFileBytes(beatsFile);
    auto* ecg = form->findChild<TFrameECGView*>();
    ASSERT_NE(ecg, nullptr);
    ecg->showBeat(0);
    ecg->PopupMenu1Popup();
    ASSERT_TRUE(ecg->ActionDeleteBeat->isEnabled());
    EXPECT_NO_THROW(ecg->ActionDeleteBeat->trigger());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("; ").toStdString();
    EXPECT_NE(readFileBytes(beatsFile), storedBeats) << "the edit reached the folder opened";
    form->close();
    QApplication::processEvents();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("; ").toStdString();
}

// "Datos del estudio" and "Editar etapa" on the real main window, their save
// refused as the operator presses OK: the folder's lock lost while the
// dialog is open, or a full disk. The refusal is said with its cause, the
// dialog stays open with what was typed, and the study stays as stored: the
// window, the report and the dialog opened again show the stored values,
// and the files hold them. OK again once the cause is mended stores the
// edit in memory and on disk; Cancel gives it up. The program that lost
// its lock then says so as the dialog would open, before anything is typed.
TEST_F(StudyWindowOnItsFiles, aStudyDataOrStageEditRefusedAtOk_leavesTheStudyAsStoredAndKeepsWhatWasTyped)
{
    // The road of a lock file that alone guards the folder: one taken away
    // lets another program in.
    const TLockFileAlone lockFileAlone;
    enum TCause { LockLost, DiskFull };
    enum TRoad { StudyData, StageEdit };
    const struct {
        const char* name;
        TRoad road;
        TCause cause;
        bool tryAgain;
    } cases[] = {
        {"study data, lock lost", StudyData, LockLost, false},
        {"study data, full disk, given up", StudyData, DiskFull, false},
        {"study data, full disk, room freed", StudyData, DiskFull, true},
        {"stage edit, lock lost", StageEdit, LockLost, false},
        {"stage edit, full disk, given up", StageEdit, DiskFull, false},
        {"stage edit, full disk, room freed", StageEdit, DiskFull, true},
    };
    const std::string demoFolder = databaseFolder;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        std::unique_ptr<TSmallDisk> disk;
        std::string folder = temp.file("copy-" + std::to_string(n));
        if (c.cause == DiskFull) {
            disk = std::make_unique<TSmallDisk>(temp.file("small-" + std::to_string(n)), "size=40m");
            if (!disk->mounted()) GTEST_SKIP() << "no tmpfs could be mounted (it needs root)";
            folder = (disk->folder() / "database").string();
        }
        std::filesystem::copy(demoFolder, folder, std::filesystem::copy_options::recursive);
        databaseFolder = folder;
        window.reset();
        messages.clear();
        start();
        openThroughDialog(studyId);
        TFormStudy* form = window->activeStudyWindow();
        ASSERT_NE(form, nullptr);
        TErgoStudy* study = form->study;
        auto* table = form->findChild<TFrameTableView*>();
        ASSERT_NE(table, nullptr);
        const std::string storedId = study->demographics["patient/personID"];
        const std::string storedComment = study->protocol->getStage(1)->getComment();
        const auto before = folderBytes(folder);
        std::unique_ptr<TOtherProgram> other;
        const std::string lock = folder + "/LOCK";
        const QString lostText = QString::fromUtf8(
            "Este programa dejó de guardar cambios en la base de datos porque su archivo de bloqueo " + lock +
            " fue borrado o reemplazado mientras la usaba y no pudo volver a tomarlo: otro programa puede estar "
            "modificándola. No guarda ningún cambio más. Para trabajar en ella, cierre todos los programas que la "
            "usan y vuelva a iniciar este.");
        const auto refuse = [&] {
            if (c.cause == DiskFull) {
                disk->fillBytes();
                return;
            }
            ASSERT_TRUE(std::filesystem::remove(lock));
            other = std::make_unique<TOtherProgram>(folder, temp.file("config/other-" + std::to_string(n) + ".ini"));
            ASSERT_EQ(other->opened(), "open");
        };
        const QString refusedText =
            c.cause == LockLost ? lostText : "No se guardaron los cambios: " + diskFullText(folder);
        const char* field = c.road == StudyData ? "edPersonID" : "edComment";
        const auto shownInMemory = [&] {
            return c.road == StudyData ? study->demographics["patient/personID"]
                                       : std::string(study->protocol->getStage(1)->getComment());
        };
        const std::string stored = c.road == StudyData ? storedId : storedComment;
        // The report on show, made from the study: it prints what is stored.
        auto* report = dynamic_cast<TFrameReportView*>(form->view("report"));
        ASSERT_NE(report, nullptr);
        const auto reportShows = [&](const QString& text) {
            if (!report->report || report->frPreview->report() == nullptr) return false;
            return previewtext::shownTexts(report->frPreview->report()->preparedPage(0))
                .join(QLatin1Char(' '))
                .contains(text);
        };
        if (c.road == StudyData) {
            window->action("ShowReport")->trigger();
            ASSERT_TRUE(form->isViewVisible("report"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return report->report != nullptr; }, 60000));
            ASSERT_FALSE(reportShows("P1DNI"));
        }
        dialogs.expect([&](QDialog& d) {
            d.findChild<QLineEdit*>(field)->setText("P1DNI");
            refuse();
            const int pressed = TScriptedDialogs::acceptThroughDialog(d);
            EXPECT_EQ(pressed, int(QDialog::Rejected)) << "still open";
            EXPECT_EQ(messages.texts(), QStringList{refusedText});
            EXPECT_EQ(shownInMemory(), stored) << "the refused edit reached the study";
            EXPECT_EQ(d.findChild<QLineEdit*>(field)->text(), "P1DNI") << "what was typed stays";
            // Cancel: what OK left the dialog with.
            if (!c.tryAgain) return pressed;
            std::filesystem::remove(disk->folder() / "filler");
            return TScriptedDialogs::acceptThroughDialog(d);
        });
        if (c.road == StudyData) {
            window->action("StudyData")->trigger();
        } else {
            table->showGeneralTable();
            table->lvGeneral->selectRow(1);
            table->ActionEdit->trigger();
        }
        ASSERT_TRUE(dialogs.allRun());
        EXPECT_EQ(shownInMemory(), c.tryAgain ? "P1DNI" : stored);
        if (c.road == StudyData) {
            EXPECT_EQ(reportShows("P1DNI"), c.tryAgain) << "what the report prints";
        }
        if (c.road == StageEdit) {
            const QTableWidgetItem* cell = table->lvGeneral->item(1, table->lvGeneral->columnCount() - 5);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->text().toStdString(), c.tryAgain ? "P1DNI" : storedComment) << "the table shows";
        }
        if (!c.tryAgain) {
            // The other program's lock aside, which it wrote itself.
            TFolderBytes now = folderBytes(folder);
            TFolderBytes then = before;
            now.erase("LOCK");
            then.erase("LOCK");
            EXPECT_EQ(now, then) << "a refused edit wrote";
        }

        messages.clear();
        if (c.cause == LockLost) {
            // Said as the dialog would open: nothing is typed in vain.
            const qsizetype shown = dialogs.shown().size();
            if (c.road == StudyData) {
                window->action("StudyData")->trigger();
            } else {
                table->ActionEdit->trigger();
            }
            EXPECT_EQ(dialogs.shown().size(), shown) << "the dialog opened";
            EXPECT_EQ(messages.texts(), QStringList{lostText});
        } else if (!c.tryAgain) {
            // Opened again, the dialog shows what is stored.
            QString reopened;
            dialogs.expect([&](QDialog& d) {
                reopened = d.findChild<QLineEdit*>(field)->text();
                return int(QDialog::Rejected);
            });
            if (c.road == StudyData) {
                window->action("StudyData")->trigger();
            } else {
                table->ActionEdit->trigger();
            }
            ASSERT_TRUE(dialogs.allRun());
            EXPECT_EQ(reopened.toStdString(), stored);
        }
        window.reset();
        other.reset();
        if (c.cause == DiskFull) {
            // As the next start reads it.
            TVclErgoDatabase fresh(folder, std::make_unique<TIniConfiguration>(configFile));
            TErgoStudy* again = fresh.openStudyReadOnly(studyId);
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(c.road == StudyData ? again->demographics["patient/personID"]
                                          : std::string(again->protocol->getStage(1)->getComment()),
                      c.tryAgain ? "P1DNI" : stored);
            fresh.closeStudy(again);
        }
    }
}

// The conclusion saved on a full disk: the refusal is said, the study keeps
// the stored conclusion (what the report prints and any other save of the
// study writes), and the text stays in the editor, marked unsaved; the
// closing asks about it and, with room freed, stores it.
TEST_F(StudyWindowOnItsFiles, aConclusionAFullDiskRefused_leavesTheStudyAsStoredAndIsAskedAboutAtClosing)
{
    TSmallDisk disk(temp.file("small"), "size=40m");
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs could be mounted (it needs root)";
    const std::string folder = (disk.folder() / "database").string();
    std::filesystem::copy(databaseFolder, folder, std::filesystem::copy_options::recursive);
    databaseFolder = folder;
    window.reset();
    start();
    openThroughDialog(studyId);
    TFormStudy* form = window->activeStudyWindow();
    ASSERT_NE(form, nullptr);
    TErgoStudy* study = form->study;
    const std::string stored = study->demographics["conclusion"];
    form->showView("conclusion");
    auto* view = form->findChild<TFrameConclusionView*>();
    ASSERT_NE(view, nullptr);
    view->richEditText->setFocus();
    QTest::keyClicks(view->richEditText, "Respuesta hipertensiva");
    disk.fillBytes();
    messages.clear();
    view->ActionSave->trigger();
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(study->demographics["conclusion"], stored) << "the refused text reached the study";
    EXPECT_TRUE(view->isModified());

    messages.clear();
    messages.answer(messages::mbYes, [&] { std::filesystem::remove(disk.folder() / "filler"); });
    form->close();
    QApplication::processEvents();
    ASSERT_FALSE(messages.texts().isEmpty());
    EXPECT_EQ(messages.texts()[0], QString::fromUtf8("¿Desea guardar los cambios realizados en las conclusiones?"));
    window.reset();
    TVclErgoDatabase fresh(folder, std::make_unique<TIniConfiguration>(configFile));
    TErgoStudy* again = fresh.openStudyReadOnly(studyId);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->demographics["conclusion"].find("Respuesta hipertensiva"), std::string::npos);
    fresh.closeStudy(again);
}

namespace {

// What the report shown in the window prints, every page.
QString reportText(TFrameReportView& report)
{
    if (!report.report) return {};
    return previewtext::previewPages(*report.report).join(QLatin1Char('\n'));
}

// A click on the dialog's OK, and what the dialog decided.
int pressOk(QDialog& d)
{
    d.setResult(QDialog::Rejected);
    QTest::mouseClick(d.findChild<QPushButton*>("btOK"), Qt::LeftButton);
    return d.result();
}

// An event as the window shows and the report prints it.
struct TShownEvent {
    std::string description;
    bool printed;
    bool operator==(const TShownEvent&) const = default;
    friend void PrintTo(const TShownEvent& e, std::ostream* out)
    {
        *out << '"' << e.description << '"' << (e.printed ? " printed" : " not printed");
    }
};

std::vector<TShownEvent> eventsOf(TErgoStudy& study)
{
    std::vector<TShownEvent> out;
    for (int i = 0; i < study.events->count(); ++i) {
        const TErgoEvent* e = study.events->getEvent(i);
        out.push_back({e->getDescription(), e->showReport});
    }
    return out;
}

// The disk fills, or the folder's lock is lost to another program, while a
// dialog of the study window is open: its OK is refused.
class TRefusal {
public:
    enum TCause { DiskFull, LockLost };

    // A copy of the demo database where the cause can come: on a small disk
    // of its own for a full disk.
    TRefusal(TCause cause, TTempDir& temp, const std::string& demoFolder, int n) : cause(cause), temp(temp), n(n)
    {
        folder = temp.file("copy-" + std::to_string(n));
        if (cause == DiskFull) {
            disk = std::make_unique<TSmallDisk>(temp.file("small-" + std::to_string(n)), "size=40m");
            if (!disk->mounted()) return;
            folder = (disk->folder() / "database").string();
        }
        std::filesystem::copy(demoFolder, folder, std::filesystem::copy_options::recursive);
    }
    bool ready() const { return cause == LockLost || disk->mounted(); }

    void come()
    {
        if (cause == DiskFull) {
            disk->fillBytes();
            return;
        }
        ASSERT_TRUE(std::filesystem::remove(folder + "/LOCK"));
        other = std::make_unique<TOtherProgram>(folder, temp.file("config/other-" + std::to_string(n) + ".ini"));
        ASSERT_EQ(other->opened(), "open");
    }
    // Room freed; a lock lost is not taken back while the other program
    // holds it.
    void mend() const
    {
        if (cause == DiskFull) std::filesystem::remove(disk->folder() / "filler");
    }
    void otherProgramEnds() { other.reset(); }

    // What the refusal says as OK is pressed, and, for a lost lock, as the
    // dialog would open again.
    QString text() const
    {
        if (cause == DiskFull) return "No se guardaron los cambios: " + diskFullText(folder);
        return lockLostText();
    }
    QString lockLostText() const
    {
        return QString::fromUtf8("Este programa dejó de guardar cambios en la base de datos porque su archivo de bloqueo " +
                                 folder +
                                 "/LOCK fue borrado o reemplazado mientras la usaba y no pudo volver a tomarlo: otro "
                                 "programa puede estar modificándola. No guarda ningún cambio más. Para trabajar en "
                                 "ella, cierre todos los programas que la usan y vuelva a iniciar este.");
    }
    // The folder's files, but the lock the other program wrote itself.
    TFolderBytes files() const
    {
        TFolderBytes now = folderBytes(folder);
        now.erase("LOCK");
        return now;
    }

    const TCause cause;
    std::string folder;

private:
    TTempDir& temp;
    const int n;
    std::unique_ptr<TSmallDisk> disk;
    std::unique_ptr<TOtherProgram> other;
};

}  // namespace

// The report data editor and the report options of the real study window,
// their save refused as OK is pressed: a full disk, or the folder's lock
// lost while the dialog is open. The refusal is said with its cause, the
// dialog stays open with what was typed, and the study keeps what is
// stored: the report made again prints it, the dialog opened again shows
// it, the closing writes nothing and the next start reads it. OK again
// once room is freed stores the change (the options also become the
// starting options of new studies); Cancel gives it up.
TEST_F(StudyWindowOnItsFiles, aReportDataOrOptionsChangeRefusedAtOk_leavesTheStudyAsStoredAndKeepsWhatWasTyped)
{
    // The road of a lock file that alone guards the folder: one taken away
    // lets another program in.
    const TLockFileAlone lockFileAlone;
    enum TRoad { ReportData, ReportOptions };
    const struct {
        const char* name;
        TRoad road;
        TRefusal::TCause cause;
        bool tryAgain;
    } cases[] = {
        {"report data, full disk, given up", ReportData, TRefusal::DiskFull, false},
        {"report data, full disk, room freed", ReportData, TRefusal::DiskFull, true},
        {"report data, lock lost", ReportData, TRefusal::LockLost, false},
        {"report options, full disk, given up", ReportOptions, TRefusal::DiskFull, false},
        {"report options, full disk, room freed", ReportOptions, TRefusal::DiskFull, true},
        {"report options, lock lost", ReportOptions, TRefusal::LockLost, false},
    };
    const std::string demoFolder = databaseFolder;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRefusal refusal(c.cause, temp, demoFolder, ++n);
        if (!refusal.ready()) GTEST_SKIP() << "no tmpfs could be mounted (it needs root)";
        databaseFolder = refusal.folder;
        window.reset();
        messages.clear();
        start();
        openThroughDialog(studyId);
        TFormStudy* form = window->activeStudyWindow();
        ASSERT_NE(form, nullptr);
        TErgoStudy* study = form->study;
        window->action("ShowReport")->trigger();
        auto* report = dynamic_cast<TFrameReportView*>(form->view("report"));
        ASSERT_NE(report, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return report->report != nullptr; }, 60000));
        const int storedPages = report->report->preparedPageCount();
        // The change: a maximum heart rate typed over the computed one, or
        // the compressed ECG's pages added to the report.
        const auto inMemory = [&](TErgoStudy& s) {
            return c.road == ReportData ? s.reportData->getUserData("MAX_BPM") == "P1RPT"
                                        : s.reportData->getOption("printFullDisclosure") == "true";
        };
        const auto printed = [&] {
            return c.road == ReportData ? reportText(*report).contains("P1RPT")
                                        : report->report->preparedPageCount() > storedPages;
        };
        ASSERT_FALSE(inMemory(*study));
        ASSERT_FALSE(printed());
        const auto typedShown = [&](QDialog& d) {
            return c.road == ReportData ? d.findChild<QTableWidget*>("dataGrid")->item(2, 1)->text() == "P1RPT"
                                        : d.findChild<QCheckBox*>("checkPrintFullDisclosure")->isChecked();
        };
        QAction* command = c.road == ReportData ? report->ActionEdit : report->ActionOptions;
        const TFolderBytes before = refusal.files();
        dialogs.expect([&](QDialog& d) {
            if (c.road == ReportData) {
                d.findChild<QTableWidget*>("dataGrid")->item(2, 1)->setText("P1RPT");
            } else {
                d.findChild<QCheckBox*>("checkPrintFullDisclosure")->setChecked(true);
            }
            refusal.come();
            const int pressed = pressOk(d);
            EXPECT_EQ(pressed, int(QDialog::Rejected)) << "still open";
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(messages.texts(), QStringList{refusal.text()});
            EXPECT_FALSE(inMemory(*study)) << "the refused change reached the study";
            EXPECT_TRUE(typedShown(d)) << "what was typed stays";
            refusal.mend();
            // Cancel: what OK left the dialog with.
            return c.tryAgain ? pressOk(d) : pressed;
        });
        command->trigger();
        ASSERT_TRUE(dialogs.allRun());
        EXPECT_EQ(inMemory(*study), c.tryAgain);
        // The report made again, as "Actualizar" makes it.
        report->ActionUpdate->trigger();
        EXPECT_EQ(printed(), c.tryAgain) << "what the report prints";
        if (c.road == ReportOptions) {
            EXPECT_EQ(ErgoDatabase->getDefaultReportOption("printFullDisclosure"), c.tryAgain ? "true" : "false")
                << "the starting options of new studies";
        }
        if (!c.tryAgain) {
            // Opened again, the dialog shows what is stored; a program that
            // lost its lock says so instead, before anything is typed.
            messages.clear();
            bool shown = true;
            if (c.cause == TRefusal::DiskFull) {
                dialogs.expect([&](QDialog& d) {
                    shown = typedShown(d);
                    return int(QDialog::Rejected);
                });
            }
            const qsizetype opened = dialogs.shown().size();
            command->trigger();
            ASSERT_TRUE(dialogs.allRun());
            if (c.cause == TRefusal::DiskFull) {
                EXPECT_FALSE(shown) << "the dialog opened again shows the refused change";
            } else {
                EXPECT_EQ(dialogs.shown().size(), opened) << "the dialog opened";
                EXPECT_EQ(messages.texts(), QStringList{refusal.lockLostText()});
            }
        }
        messages.clear();
        form->close();
        QApplication::processEvents();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("; ").toStdString();
        window.reset();
        refusal.otherProgramEnds();
        if (!c.tryAgain) {
            EXPECT_EQ(refusal.files(), before) << "a change given up was written";
        }
        // As the next start reads it.
        TVclErgoDatabase fresh(refusal.folder, std::make_unique<TIniConfiguration>(configFile));
        TErgoStudy* again = fresh.openStudyReadOnly(studyId);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(inMemory(*again), c.tryAgain);
        if (c.road == ReportOptions) {
            EXPECT_EQ(fresh.getDefaultReportOption("printFullDisclosure"), c.tryAgain ? "true" : "false");
        }
        fresh.closeStudy(again);
    }
}

// The events of the real study window, each edit's save refused: added in
// the event view or with "Evento..." in the ECG view, edited, deleted, and
// taken out of the report, on a full disk, and an edit as the folder's lock
// is lost. The refusal is said with its cause, an editor stays open with
// what was typed, and the events stay as stored: the list shown again and
// the report made again show them, the closing (with room again) asks
// nothing and writes nothing, and the next start reads them. OK again once
// room is freed stores the edit.
TEST_F(StudyWindowOnItsFiles, anEventEditRefused_leavesTheEventsAsStoredAndKeepsWhatWasTyped)
{
    // The road of a lock file that alone guards the folder: one taken away
    // lets another program in.
    const TLockFileAlone lockFileAlone;
    enum TRoad { Added, AddedInEcg, Edited, Deleted, OutOfReport };
    const struct {
        const char* name;
        TRoad road;
        TRefusal::TCause cause;
        bool tryAgain;
    } cases[] = {
        {"added, full disk, given up", Added, TRefusal::DiskFull, false},
        {"added, full disk, room freed", Added, TRefusal::DiskFull, true},
        {"added in the ECG, full disk, given up", AddedInEcg, TRefusal::DiskFull, false},
        {"edited, full disk, given up", Edited, TRefusal::DiskFull, false},
        {"edited, full disk, room freed", Edited, TRefusal::DiskFull, true},
        {"edited, lock lost", Edited, TRefusal::LockLost, false},
        {"deleted, full disk", Deleted, TRefusal::DiskFull, false},
        {"taken out of the report, full disk", OutOfReport, TRefusal::DiskFull, false},
    };
    const std::string demoFolder = databaseFolder;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRefusal refusal(c.cause, temp, demoFolder, ++n);
        if (!refusal.ready()) GTEST_SKIP() << "no tmpfs could be mounted (it needs root)";
        databaseFolder = refusal.folder;
        window.reset();
        messages.clear();
        start();
        openThroughDialog(studyId);
        TFormStudy* form = window->activeStudyWindow();
        ASSERT_NE(form, nullptr);
        TErgoStudy* study = form->study;
        form->showView("events");
        window->action("ShowReport")->trigger();
        auto* events = form->findChild<TFrameEventView*>();
        auto* ecg = form->findChild<TFrameECGView*>();
        auto* report = dynamic_cast<TFrameReportView*>(form->view("report"));
        ASSERT_TRUE(events && ecg && report);
        ASSERT_TRUE(QTest::qWaitFor([&] { return report->report != nullptr; }, 60000));
        const std::vector<TShownEvent> stored = eventsOf(*study);
        ASSERT_FALSE(stored.empty());
        ASSERT_TRUE(stored[0].printed);
        const QString firstEvent = QString::fromStdString(stored[0].description);
        ASSERT_TRUE(reportText(*report).contains(firstEvent)) << "the report prints the study's first event";
        ASSERT_FALSE(reportText(*report).contains("P1EVT"));
        std::vector<TShownEvent> changed = stored;
        if (c.road == Added || c.road == AddedInEcg) changed.push_back({"P1EVT", true});
        if (c.road == Edited) changed[0].description = "P1EVT";
        if (c.road == Deleted) changed.erase(changed.begin());
        if (c.road == OutOfReport) {
            for (TShownEvent& e : changed) e.printed = false;
        }
        const TFolderBytes before = refusal.files();
        QStringList said{refusal.text()};
        const bool withEditor = c.road == Added || c.road == AddedInEcg || c.road == Edited;
        if (withEditor) {
            dialogs.expect([&](QDialog& d) {
                d.findChild<QLineEdit*>("edDescription")->setText("P1EVT");
                refusal.come();
                const int pressed = TScriptedDialogs::acceptThroughDialog(d);
                EXPECT_EQ(pressed, int(QDialog::Rejected)) << "still open";
                EXPECT_EQ(messages.texts(), said);
                EXPECT_EQ(eventsOf(*study), stored) << "the refused edit reached the study";
                EXPECT_EQ(d.findChild<QLineEdit*>("edDescription")->text(), "P1EVT") << "what was typed stays";
                refusal.mend();
                // Cancel: what OK left the dialog with.
                return c.tryAgain ? TScriptedDialogs::acceptThroughDialog(d) : pressed;
            });
        }
        const auto selectFirst = [&] {
            events->listEvents->setCurrentItem(events->listEvents->topLevelItem(0));
            events->listEvents->topLevelItem(0)->setSelected(true);
        };
        switch (c.road) {
        case Added: events->ActionNew->trigger(); break;
        case AddedInEcg: QTest::mouseClick(ecg->findChild<QPushButton*>("Button1"), Qt::LeftButton); break;
        case Edited:
            selectFirst();
            events->ActionEdit->trigger();
            break;
        case Deleted:
            selectFirst();
            refusal.come();
            messages.answer(messages::mbYes);
            events->ActionDelete->trigger();
            said.prepend(QString::fromUtf8("¿Eliminar el evento seleccionado?"));
            break;
        case OutOfReport:
            refusal.come();
            QTest::mouseClick(events->ToolButton8, Qt::LeftButton);
            break;
        }
        ASSERT_TRUE(dialogs.allRun());
        if (!withEditor) {
            EXPECT_EQ(messages.texts(), said);
            refusal.mend();
        }
        const std::vector<TShownEvent> expected = c.tryAgain ? changed : stored;
        EXPECT_EQ(eventsOf(*study), expected) << "the events in memory";
        // The list shown again, and the report made again as "Actualizar"
        // makes it.
        events->refresh();
        QStringList listed;
        for (int i = 0; i < events->listEvents->topLevelItemCount(); ++i)
            listed << events->listEvents->topLevelItem(i)->text(1);
        QStringList expectedListed;
        for (const TShownEvent& e : expected) expectedListed << QString::fromStdString(e.description);
        EXPECT_EQ(listed, expectedListed);
        report->ActionUpdate->trigger();
        const QString printed = reportText(*report);
        EXPECT_EQ(printed.contains("P1EVT"), c.tryAgain) << "what the report prints";
        const bool firstPrinted = std::any_of(expected.begin(), expected.end(), [&](const TShownEvent& e) {
            return e.printed && QString::fromStdString(e.description) == firstEvent;
        });
        EXPECT_EQ(printed.contains(firstEvent), firstPrinted) << "what the report prints";

        // Room again at the closing: nothing given up is written, nor asked.
        messages.clear();
        form->close();
        QApplication::processEvents();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("; ").toStdString();
        window.reset();
        refusal.otherProgramEnds();
        if (!c.tryAgain) {
            EXPECT_EQ(refusal.files(), before) << "an edit given up was written";
        }
        // As the next start reads it.
        TVclErgoDatabase fresh(refusal.folder, std::make_unique<TIniConfiguration>(configFile));
        TErgoStudy* again = fresh.openStudyReadOnly(studyId);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(eventsOf(*again), expected);
        fresh.closeStudy(again);
    }
}

// A beat list another program cut short while the study is open: the beat
// edit that reads it is said with the file and why, in the operator's
// language, never the file classes' bare text; nothing of the edit is made
// and nothing is written, at the edit or at the closing.
TEST_F(StudyWindowOnItsFiles, aBeatEditOnABeatListCutShort_isSaidWithTheFileAndWhy)
{
    const struct {
        const char* language;
        const char* said;
    } cases[] = {
        {"es", "No se puede leer el archivo %1: el archivo se acortó mientras estaba abierto."},
        {"en", "The file %1 cannot be read: the file was cut short while it was open."},
    };
    start();
    auto* database = static_cast<TVclErgoDatabase*>(ErgoDatabase);
    const std::string beatsFile = database->studyPath(studyId, ".beats");
    const std::string classFile = database->studyPath(studyId, ".class");
    const std::string storedBeats = readFileBytes(beatsFile);
    const std::string storedClasses = readFileBytes(classFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        i18n::setLanguage(c.language);
        TErgoStudy* study = ErgoDatabase->openStudy(studyId);
        ASSERT_NE(study, nullptr);
        TFormStudy* form = showStudy(study);
        auto* ecg = form->findChild<TFrameECGView*>();
        ASSERT_NE(ecg, nullptr);
        TBeat beat;
        int edited = -1;
        for (int id = 0; edited < 0 && study->beats->getBeat(id, beat); ++id) {
            if (beat.valid && beat.classId > 0) edited = id;
        }
        ASSERT_GE(edited, 0);
        ecg->showBeat(edited);
        ecg->PopupMenu1Popup();
        ASSERT_TRUE(ecg->ActionDeleteBeat->isEnabled());
        messages.clear();
        // Cut just before the beat; its bytes are written back in place
        // (the study reads the file it opened) before anything redraws.
        std::filesystem::resize_file(beatsFile, static_cast<std::uintmax_t>(edited) * study->beats->getRecordSize());
        EXPECT_NO_THROW(ecg->ActionDeleteBeat->trigger());
        {
            std::fstream restored(beatsFile, std::ios::in | std::ios::out | std::ios::binary);
            restored.write(storedBeats.data(), static_cast<std::streamsize>(storedBeats.size()));
        }
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.said).arg(QString::fromStdString(beatsFile))});
        EXPECT_FALSE(study->beats->editPending()) << "no part of the edit waits";
        TBeat kept;
        ASSERT_TRUE(study->beats->getBeat(edited, kept));
        EXPECT_TRUE(kept.valid);
        messages.clear();
        form->close();
        QApplication::processEvents();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("; ").toStdString();
        EXPECT_TRUE(sameBytes(readFileBytes(beatsFile), storedBeats));
        EXPECT_TRUE(sameBytes(readFileBytes(classFile), storedClasses));
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

// A beat edit a full disk refused is said at the edit, with the cause and
// the folder that needs room, and neither file holds any of it. The edit
// waits in memory until the window closes; then the operator reads what
// was not saved and why, and either frees room and tries again, which
// stores the edit in both files, or gives it up, which leaves both as they
// were. Either way the window closes and a fresh database object, as the
// next start makes, reads one story from the two.
TEST_F(StudyWindowOnItsFiles, aBeatEditAFullDiskRefused_isSaidAtTheEditAndStoredAtCloseOrGivenUpWhole)
{
    struct TCase {
        const char* name;
        bool tryAgain;
    };
    const TCase cases[] = {{"room freed and tried again", true}, {"given up", false}};
    const std::string demoFolder = databaseFolder;
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSmallDisk disk(temp.file("small-" + std::to_string(++n)), "size=40m");
        if (!disk.mounted()) GTEST_SKIP() << "no tmpfs could be mounted (it needs root)";
        const std::string folder = (disk.folder() / "database").string();
        std::filesystem::copy(demoFolder, folder, std::filesystem::copy_options::recursive);
        databaseFolder = folder;
        window.reset();
        messages.clear();
        start();
        auto* database = static_cast<TVclErgoDatabase*>(ErgoDatabase);
        const std::string beatsFile = database->studyPath(studyId, ".beats");
        const std::string classFile = database->studyPath(studyId, ".class");
        const std::string storedBeats = readFileBytes(beatsFile);
        const std::string storedClasses = readFileBytes(classFile);
        TErgoStudy* study = ErgoDatabase->openStudy(studyId);
        ASSERT_NE(study, nullptr);
        TFormStudy* form = showStudy(study);
        auto* ecg = form->findChild<TFrameECGView*>();
        ASSERT_NE(ecg, nullptr);
        TBeat beat;
        int edited = -1;
        for (int id = 0; edited < 0 && study->beats->getBeat(id, beat); ++id) {
            if (beat.valid && beat.classId > 0) edited = id;
        }
        ASSERT_GE(edited, 0);
        disk.fillBytes();
        ecg->showBeat(edited);
        ecg->PopupMenu1Popup();
        ASSERT_TRUE(ecg->ActionDeleteBeat->isEnabled());
        EXPECT_NO_THROW(ecg->ActionDeleteBeat->trigger());
        EXPECT_EQ(messages.texts(), QStringList{"No se pudo guardar la edición de latidos: " + diskFullText(folder) +
                                                ". Se volverá a intentar al cerrar el estudio."});
        EXPECT_TRUE(sameBytes(readFileBytes(beatsFile), storedBeats));
        EXPECT_TRUE(sameBytes(readFileBytes(classFile), storedClasses));
        ASSERT_TRUE(study->beats->editPending()) << "the refused edit waits in memory";
        EXPECT_EQ(temporaryFilesIn(folder), std::vector<std::string>{}) << "the refused write left them";
        // Room is freed either way: work given up stays unwritten even
        // when the disk would now take it.
        messages.clear();
        messages.answer(c.tryAgain ? messages::mbYes : messages::mbNo,
                        [&] { std::filesystem::remove(disk.folder() / "filler"); });
        form->close();
        QApplication::processEvents();
        EXPECT_FALSE(ErgoDatabase->isStudyOpen(studyId));
        ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join("\n---\n").toStdString();
        EXPECT_EQ(messages.asked()[0].buttons, messages::mbYes | messages::mbNo);
        EXPECT_EQ(messages.texts()[0],
                  QString::fromUtf8("No se guardaron los latidos editados ni su clasificación.\nE") +
                      diskFullText(folder).mid(1) +
                      ".\nLibere espacio en el disco y presione Sí para volver a intentarlo, o "
                      "No para cerrar el estudio sin esos cambios.");
        window.reset();
        if (!c.tryAgain) {
            EXPECT_TRUE(sameBytes(readFileBytes(beatsFile), storedBeats));
            EXPECT_TRUE(sameBytes(readFileBytes(classFile), storedClasses));
        }
        TVclErgoDatabase fresh(folder, std::make_unique<TIniConfiguration>(configFile));
        TErgoStudy* again = fresh.openStudy(studyId);
        ASSERT_NE(again, nullptr);
        TBeat stored;
        ASSERT_TRUE(again->beats->getBeat(edited, stored));
        TBeatClass* falseBeats = again->classification->falseBeatClass();
        std::vector<int32_t> falseIds(static_cast<size_t>(falseBeats->getBeatCount()));
        falseBeats->getBeatIds(falseIds.data());
        const bool classedFalse = std::find(falseIds.begin(), falseIds.end(), edited) != falseIds.end();
        EXPECT_EQ(stored.valid, !c.tryAgain);
        EXPECT_EQ(classedFalse, c.tryAgain) << "the class file holds the edit exactly when it was stored";
        EXPECT_EQ(again->mendedBeats, 0) << "the beat list and the classes tell one story";
        fresh.closeStudy(again);
    }
}
