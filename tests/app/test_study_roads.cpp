// File > New and "Datos del estudio" through the real main window, with
// scripted dialogs and messages; the live session is replaced by a short
// headless run of the test manager where a road needs a recording.
#include "ShellFixture.h"

#include "app/TFormProtocolEdit.h"
#include "app/TFormStudyData.h"
#include "app/TFormSession.h"
#include "app/TFormStudyOrganizer.h"
#include "StudyBuilder.h"
#include "signal/TBeatClass.h"
#include "app/TStudyRoads.h"
#include "engine/TErgoProtocolStage.h"
#include "engine/TErgoResultSet.h"
#include "engine/TTrend.h"
#include "engine/TValue.h"
#include "engine/TValueArray.h"
#include "engine/IErgoManagerObserver.h"
#include "engine/TErgoManager.h"
#include "engine/TErgoProtocol.h"
#include "engine/TSimRealTimeSourceDouble.h"
#include "platform/base/FixedText.h"
#include "platform/i18n/Translation.h"
#include "platform/qt/QtNumbers.h"
#include "platform/qt/TMessageService.h"
#include "platform/qt/TQtUiHandOver.h"
#include "platform/qt/TStoredDateEdit.h"
#include "reports/forms/ReportValues.h"
#include "review/StudyDates.h"
#include "review/TFormStudy.h"
#include "signal/TBeat.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoEvent.h"
#include "study/TXmlFileErgoEventList.h"
#include "study/ReferenceTables.h"
#include "study/StudyFiles.h"
#include "study/TErgoStudy.h"
#include "support/Built.h"
#include "support/KillAtChange.h"
#include "support/LockFileAlone.h"
#include "support/OtherProgram.h"
#include "support/qt/DesktopLocale.h"
#include "support/qt/TTestPrintSystem.h"
#include "support/qt/TypedText.h"

#include <gmock/gmock.h>

#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <QPrinter>
#include <QRadioButton>
#include <QCheckBox>
#include <QAction>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QClipboard>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using shelltest::TShellFixture;

namespace {

// A study's entry in the index as a database opened afresh on the folder
// reads it.
std::optional<StudySummary> indexedStudy(TErgoDatabase& database, int id)
{
    StudySummary read;
    for (bool more = database.getFirstStudy(&read); more; more = database.getNextStudy(&read))
        if (read.id == id) return read;
    return std::nullopt;
}

void fillNewPatient(TScriptedDialogs& dialogs, const char* surname)
{
    dialogs.expect([surname](QDialog& d) {
        d.findChild<QLineEdit*>("edSurname")->setText(surname);
        d.findChild<QLineEdit*>("edName")->setText("Ana");
        d.findChild<TStoredDateEdit*>("dtBirthDate")->setDate(QDate(1964, 4, 12));
        return TScriptedDialogs::acceptThroughDialog(d);
    });
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void chooseProtocol(TScriptedDialogs& dialogs, const char* name)
{
    dialogs.expect([name](QDialog& d) {
        auto* list = d.findChild<QComboBox*>("cbProtocolList");
        list->setCurrentIndex(list->findData(QString(name)));
        return TScriptedDialogs::acceptThroughDialog(d);
    });
}

// Starts the protocol on the first beat with a rate, as "Iniciar" does, and
// runs until the study holds `seconds` of recording.
class TShortSession : public IErgoManagerObserver {
public:
    explicit TShortSession(double seconds) : seconds(seconds) {}
    bool operator()(TSource* source, TErgoStudy* study, TErgoProtocol* protocol, TErgoController* controller,
                    const QString& caption)
    {
        this->caption = caption;
        // The demo recording replays in real time; the test runs it faster.
        if (auto* demo = dynamic_cast<TSimRealTimeSourceDouble*>(source)) demo->setPacing(100);
        TErgoManager m(source, study, protocol, controller);
        manager = &m;
        m.observers.push_back(this);
        m.startAcquisition(true);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (finished || (m.isProtocolRunning() && study->signal->getDuration() >= this->seconds)) loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        m.endProtocol();
        const bool whole = m.writeUnwritten();
        m.stopAcquisition();
        manager = nullptr;
        return whole;
    }
    void onData() override {}
    void onBeat(TBeat* beat) override
    {
        if (manager != nullptr && !manager->isProtocolRunning() && beat->getValue(TBeat::bvHeartRate) >= 1.0)
            manager->startProtocol("20261212101500");
    }
    void onProtocolStarted() override {}
    void onStageChanged() override {}
    void onProtocolFinished() override { finished = true; }
    void onMessage(const char*) override {}

    double seconds;
    bool finished = false;
    QString caption;
    TErgoManager* manager = nullptr;
};

// The database lists the study as recorded by the test: with that status,
// the test's recording date and the sample format of its recording.
void expectListedRecorded(int id, int status, const std::string& recordingDate)
{
    StudySummary entry;
    bool found = false;
    for (bool more = ErgoDatabase->getFirstStudy(&entry); more && !found; more = ErgoDatabase->getNextStudy(&entry))
        found = entry.id == id;
    ASSERT_TRUE(found) << "study " << id << " listed";
    EXPECT_EQ(entry.status, status);
    EXPECT_EQ(fixedtext::read(entry.recordingDateTime), recordingDate);
    EXPECT_EQ(fixedtext::read(entry.ECGSampleFormat), "signed short");
}

class StudyRoads : public TShellFixture {
protected:
    // Start pressed on the session screen once the live signal holds more
    // than the seconds given; the test is then running.
    static TErgoManager* startTheTest(TFormSession& screen, double liveSeconds)
    {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return screen.getManager()->getSignal()->getDuration() > liveSeconds; }, 20000));
        screen.findChild<QPushButton*>("btStart")->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen.getManager()->isProtocolRunning(); }, 20000));
        return screen.getManager();
    }

    void SetUp() override
    {
        TShellFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        uihandover::install(&handOver);
    }
    void TearDown() override
    {
        TShellFixture::TearDown();
        uihandover::install(nullptr);
    }
    TQtUiHandOver handOver;
};

}  // namespace

TEST_F(StudyRoads, newStudyRunsTheTestAndShowsTheProcessedStudy)
{
    config().setConfig("adquisition/source", "DEMO");
    config().setConfig("adquisition/ECGGain", "0");  // not a gain: the default is used everywhere
    TMainForm& main = start();
    TShortSession session(30);
    main.roads->runSession = std::ref(session);
    fillNewPatient(dialogs, "Lasa");
    chooseProtocol(dialogs, "Bruce");
    main.action("FileNew")->trigger();
    EXPECT_TRUE(dialogs.allRun());
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join("\n").toStdString();

    TFormStudy* window = main.activeStudyWindow();
    ASSERT_NE(window, nullptr);
    TErgoStudy* study = window->study;
    EXPECT_EQ(study->status, PROCESSED_STUDY);
    EXPECT_EQ(study->patientId, study->id) << "the study and its patient share one number";
    EXPECT_GE(study->signal->getDuration(), 30.0);
    EXPECT_GT(study->classification->getClassCount(), 0);
    EXPECT_TRUE(study->analyzed);
    EXPECT_DOUBLE_EQ(study->signal->getGainMax(), 2.0);
    StudySummary s;
    bool found = false;
    for (bool more = ErgoDatabase->getFirstStudy(&s); more; more = ErgoDatabase->getNextStudy(&s)) {
        if (s.id == study->id) {
            found = true;
            break;
        }
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(fixedtext::read(s.ECGGainMax), "2.00") << "the summary says the gain the source used";
    EXPECT_EQ(fixedtext::read(s.protocolType), "TREADMILL");
    PatientData p;
    ASSERT_TRUE(ErgoDatabase->getPatient(study->id, &p));
    EXPECT_EQ(fixedtext::read(p.surname), "Lasa");
    EXPECT_TRUE(session.caption.startsWith("Orvanta Zurizarozu - Estudio: Ana Lasa - "));

    // The road ends in the report: File > Save report writes a PDF into the
    // folder the operator chose.
    const std::string folder = temp.file("informes");
    std::filesystem::create_directories(folder);
    const QString pdf = QString::fromStdString(folder + "/Lasa Ana.pdf");
    dialogs.expect([&](QDialog& d) {
        EXPECT_EQ(d.objectName(), "SaveDialog1");
        static_cast<QFileDialog&>(d).selectFile(pdf);
        return QDialog::Accepted;
    });
    main.action("FileSaveReport")->trigger();
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join("\n").toStdString();
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_GT(QFileInfo(pdf).size(), 10000);
}

// The whole live road as an operator runs it: File > New, a new patient, a
// treadmill protocol of three exercise stages made in the protocol editor, the simulated
// treadmill, the real session screen over the demo recording (replayed fast),
// N and R, a pressure, an event, "Finalizar" -> Yes; then the study window
// and the database on disk hold what a real test leaves, and the report
// saves as PDF.
TEST_F(StudyRoads, wholeTestFromFileNewToTheReport)
{
    config().setConfig("adquisition/source", "DEMO");
    config().setConfig("controller/type", "simTreadmill");
    config().setConfig("controller/port", "/dev/ttyS0");
    TMainForm& main = start();
    main.roads->demoPacing = 60;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFileName(QString::fromStdString(temp.file("strips.pdf")));

    fillNewPatient(dialogs, "Zabala");
    // The protocol editor: a new treadmill protocol of three short stages.
    dialogs.expect([](QDialog& d) {
        d.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(TErgoProtocol::TREADMILL);
        d.findChild<QAction*>("ActionNewProtocol")->trigger();
        d.findChild<QLineEdit*>("edProtocolName")->setText("Prueba corta");
        for (int i = 0; i < 5; ++i) d.findChild<QAction*>("ActionAddStage")->trigger();
        return TScriptedDialogs::acceptThroughDialog(d);  // saved when asked
    });
    auto stage = [](int phase, const char* duration, const char* speed, const char* incline) {
        return [=](QDialog& d) {
            d.findChild<QRadioButton*>(QString("rgPhase%1").arg(phase))->setChecked(true);
            d.findChild<QLineEdit*>("edDuration")->setText(duration);
            d.findChild<QLineEdit*>("edSpeed")->setText(speed);
            d.findChild<QLineEdit*>("edIncline")->setText(incline);
            d.findChild<QCheckBox*>("cbPrintStageEnd")->setChecked(false);
            return TScriptedDialogs::acceptThroughDialog(d);
        };
    };
    dialogs.expect(stage(TErgoProtocolStage::REST, "00:20", "0", "0"));
    dialogs.expect(stage(TErgoProtocolStage::EXERCISE, "01:00", "2.7", "10"));
    dialogs.expect(stage(TErgoProtocolStage::EXERCISE, "01:00", "4.0", "12"));
    dialogs.expect(stage(TErgoProtocolStage::EXERCISE, "01:00", "5.4", "14"));
    dialogs.expect(stage(TErgoProtocolStage::RECOVERY, "01:00", "1.5", "0"));
    // The session screen.
    bool ran = false;
    dialogs.expect([&](QDialog& d) {
        auto& screen = static_cast<TFormSession&>(d);
        screen.setPrinter(&printer);
        auto* monitor = d.findChild<QWidget*>("ecgDisplay1");
        auto live = [&] { return screen.getManager()->getSignal()->getDuration(); };
        EXPECT_TRUE(QTest::qWaitFor([&] { return live() > 2.0; }, 20000));
        d.findChild<QPushButton*>("btStart")->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen.getManager()->isProtocolRunning(); }, 20000));
        ran = true;
        // Seconds of test: the recording starts with the protocol.
        const double start = live();
        auto testSeconds = [&] { return live() - start; };
        // The rest stage ends by time; a pressure and an event while
        // exercising; N to the next stage, R to recovery, then "Finalizar".
        EXPECT_TRUE(QTest::qWaitFor([&] { return testSeconds() > 30.0; }, 20000));
        d.findChild<QLineEdit*>("edSysBP")->setText("140");
        d.findChild<QLineEdit*>("edDiaBP")->setText("90");
        d.findChild<QPushButton*>("bbPressure")->click();
        QTest::keyClick(monitor, Qt::Key_Space);  // the event editor, scripted next
        QTest::keyClick(monitor, Qt::Key_N);
        EXPECT_TRUE(QTest::qWaitFor([&] { return testSeconds() > 40.0; }, 20000));
        QTest::keyClick(monitor, Qt::Key_R);
        EXPECT_TRUE(QTest::qWaitFor([&] { return testSeconds() > 50.0; }, 20000));
        QTest::keyClick(monitor, Qt::Key_Escape);  // "Desea finalizar el protocolo?" -> Yes
        return d.result();
    });
    dialogs.expect([](QDialog& d) {
        d.findChild<QLineEdit*>("edDescription")->setText(QString::fromUtf8("Dolor precordial"));
        return TScriptedDialogs::acceptThroughDialog(d);
    });

    main.action("FileNew")->trigger();
    EXPECT_TRUE(dialogs.allRun()) << dialogs.shown().join(",").toStdString();
    ASSERT_TRUE(ran);
    EXPECT_TRUE(messages.texts().contains("Desea finalizar el protocolo?"));

    TFormStudy* window = main.activeStudyWindow();
    ASSERT_NE(window, nullptr);
    TErgoStudy* study = window->study;
    const int id = study->id;
    EXPECT_EQ(study->status, PROCESSED_STUDY);
    EXPECT_TRUE(study->analyzed);
    ASSERT_EQ(study->protocol->getStageCount(), 4) << "rest, two exercise stages, recovery";
    EXPECT_EQ(study->averages->getSampleCount() / 200, 4) << "averaged beats of every closed stage";
    bool marked = false;
    for (int i = 0; i < study->events->count(); ++i)
        marked = marked || std::string(study->events->getEvent(i)->getDescription()) == "Dolor precordial";
    EXPECT_TRUE(marked);
    auto* sys = dynamic_cast<TTrend*>(study->results->getResult("SYS_BP_TREND"));
    ASSERT_NE(sys, nullptr);
    ASSERT_EQ(sys->getCount(), 1);
    EXPECT_EQ(sys->getValue(0), 140.0);

    // The report saves as PDF.
    const QString pdf = QString::fromStdString(temp.file("Zabala.pdf"));
    dialogs.expect([&](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(pdf);
        return int(QDialog::Accepted);
    });
    main.action("FileSaveReport")->trigger();
    EXPECT_TRUE(QFile::exists(pdf));

    // What is on disk, read back by a database of its own.
    window->close();
    TVclErgoDatabase disk(databaseFolder, std::make_unique<TIniConfiguration>(temp.file("config/DB2.ini")));
    StudySummary s;
    bool found = false;
    for (bool more = disk.getFirstStudy(&s); more; more = disk.getNextStudy(&s)) {
        if (s.id == id) {
            found = true;
            break;
        }
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(s.status, PROCESSED_STUDY);
    EXPECT_EQ(fixedtext::read(s.ECGChannels), "13");
    EXPECT_EQ(fixedtext::read(s.ECGSamplingRate), "250");
    EXPECT_EQ(fixedtext::read(s.ECGGainMax), "2.00");
    PatientData p;
    ASSERT_TRUE(disk.getPatient(id, &p));
    EXPECT_EQ(fixedtext::read(p.surname), "Zabala");
    TErgoStudy* back = disk.openStudy(id);
    ASSERT_NE(back, nullptr);
    EXPECT_GE(back->signal->getDuration(), 49.0);
    EXPECT_GT(back->beats->getCount(), 50);
    EXPECT_GT(back->classification->getClassCount(), 0);
    EXPECT_EQ(back->protocol->getStageCount(), 4);
    EXPECT_STREQ(back->protocol->getName(), "Prueba corta");
    EXPECT_GE(back->events->count(), 4);
    disk.closeStudy(back);
}

// Routes the session's own warning to the real Qt box, everything else to
// the script, so the real box's parent and closing are what is tested.
class TOneRealBox : public messages::IMessageService {
public:
    TOneRealBox(TScriptedMessages& script, QString real) : script(script), realText(std::move(real))
    {
        messages::install(nullptr);
        qt = &messages::service();
        messages::install(this);
    }
    ~TOneRealBox() override { messages::install(&script); }
    int show(const messages::TMessage& message) override
    {
        if (message.text != realText) return script.show(message);
        owners.push_back(message.owner);
        return qt->show(message);
    }
    std::vector<QWidget*> owners;

private:
    TScriptedMessages& script;
    messages::IMessageService* qt = nullptr;
    QString realText;
};

// Message boxes dismissed during a test, one while another top-level window
// has the focus and one after it closed (no active window), with the main
// window hidden and the application's event loop running as on a desktop:
// the test goes on until the operator ends it and the study window opens.
TEST_F(StudyRoads, aDismissedMessageBoxNeverEndsTheTest)
{
    config().setConfig("adquisition/source", "DEMO");
    config().setConfig("controller/type", "simTreadmill");
    config().setConfig("controller/port", "/dev/ttyS0");
    TMainForm& main = start();
    main.roads->demoPacing = 60;
    fillNewPatient(dialogs, "Ochoa");
    chooseProtocol(dialogs, "Bruce");
    const QString warning = QString::fromUtf8(TErgoManager::controllerLostMessage);
    TOneRealBox boxes(messages, warning);
    // Presses the real box's button as soon as it shows.
    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box != nullptr && box->isVisible() && !box->buttons().isEmpty()) box->buttons().first()->click();
        }
    });
    dismiss.start(50);
    bool stillRunning = false;
    bool ownedBySession = false;
    int asked = -1;
    dialogs.expect([&](QDialog& d) {
        auto& screen = static_cast<TFormSession&>(d);
        startTheTest(screen, 2.0);
        {
            QWidget other;
            other.setWindowTitle("another program");
            other.show();
            other.activateWindow();
            screen.showManagerMessage(TErgoManager::controllerLostMessage);
        }
        screen.showManagerMessage(TErgoManager::controllerLostMessage);
        // Half a second more of test after the boxes, as the operator sees it.
        QTest::qWait(700);
        stillRunning = screen.isVisible() && screen.getManager()->isProtocolRunning();
        ownedBySession = boxes.owners == std::vector<QWidget*>{&screen, &screen};
        asked = static_cast<int>(messages.texts().count("Desea finalizar el protocolo?"));
        QTest::keyClick(d.findChild<QWidget*>("ecgDisplay1"), Qt::Key_Escape);
        return d.result();
    });
    // The application's own loop, as on the desktop: a quit caused by a box
    // would close the session from inside it.
    QTimer::singleShot(0, [&] {
        main.action("FileNew")->trigger();
        QApplication::exit(0);
    });
    QApplication::exec();
    EXPECT_TRUE(dialogs.allRun()) << dialogs.shown().join(",").toStdString();
    EXPECT_TRUE(stillRunning) << "a dismissed box ended the test";
    EXPECT_EQ(asked, 0) << "\"Desea finalizar el protocolo?\" asked without Finish";
    EXPECT_TRUE(ownedBySession) << "both boxes belong to the session screen";
    EXPECT_NE(main.activeStudyWindow(), nullptr) << "the study window opens after Finish";
}

// The strip printed at the end of the test is handed over as the session
// screen closes; its answer comes when the operator is back at the main
// window with the study shown, and a printer that refuses it is said there,
// in the operator's language.
TEST_F(StudyRoads, anEndOfTestStripThatDoesNotPrintIsToldAfterTheSession)
{
    ASSERT_BUILT(built::catalogue("en"));
    config().setConfig("adquisition/source", "DEMO");
    config().setConfig("controller/type", "simTreadmill");
    config().setConfig("controller/port", "/dev/ttyS0");
    TMainForm& main = start();
    main.roads->demoPacing = 60;
    TTestPrintSystem printing({"Consultorio"});
    printing.answer(printsystem::TAnswer::Refused);
    struct TCase {
        const char* language;
        const char* surname;
        QString told;
    } cases[] = {
        {"es", "Urrutia",
         QString::fromUtf8("Fin de la prueba \u2014 No se imprimió el trazado. La impresora Consultorio no acepta trabajos.")},
        {"en", "Garate",
         QString::fromUtf8("End of test \u2014 The strip was not printed. The printer Consultorio is not accepting jobs.")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.language);
        i18n::setLanguage(c.language);
        messages.clear();
        fillNewPatient(dialogs, c.surname);
        // Bruce, printing its stages' ends (each of its stages prints).
        dialogs.expect([](QDialog& d) {
            auto* list = d.findChild<QComboBox*>("cbProtocolList");
            list->setCurrentIndex(list->findData(QString("Bruce")));
            auto* autoPrint = d.findChild<QCheckBox*>("cbAutoPrint");
            if (!autoPrint->isChecked()) autoPrint->click();
            return TScriptedDialogs::acceptThroughDialog(d);
        });
        bool ended = false;
        dialogs.expect([&](QDialog& d) {
            auto& screen = static_cast<TFormSession&>(d);
            startTheTest(screen, 2.0);
            EXPECT_TRUE(QTest::qWaitFor([&] { return screen.getManager()->getTestTime() > 3.0; }, 20000));
            // The answer is held until the road has shown the study.
            printing.hold(std::chrono::seconds(30));
            QTest::keyClick(d.findChild<QWidget*>("ecgDisplay1"), Qt::Key_Escape);  // "Desea finalizar el protocolo?" -> Yes
            ended = !screen.isVisible();
            return d.result();
        });
        main.action("FileNew")->trigger();
        EXPECT_TRUE(dialogs.allRun()) << dialogs.shown().join(",").toStdString();
        EXPECT_TRUE(ended);
        ASSERT_NE(main.activeStudyWindow(), nullptr) << "the study is shown after the test";
        ASSERT_TRUE(QTest::qWaitFor([&] { return printing.waiting() == 1; }, 10000)) << "the end strip reached the print system";
        printing.letGo();
        ASSERT_TRUE(QTest::qWaitFor([&] { return messages.texts().contains(c.told); }, 10000))
            << messages.texts().join(" | ").toStdString();
        const auto told = std::find_if(messages.asked().begin(), messages.asked().end(),
                                       [&](const messages::TMessage& m) { return m.text == c.told; });
        EXPECT_EQ(told->owner, &main) << "over the window the operator is back at";
        EXPECT_EQ(told->kind, messages::TKind::Warning);
        EXPECT_FALSE(printing.heldTooLong());
    }
}

// With boxes no longer ending the program, File > Exit must.
TEST_F(StudyRoads, exitEndsTheProgram)
{
    TMainForm& main = start();
    main.show();
    QTimer::singleShot(0, [&] { main.action("FileExit")->trigger(); });
    // The guard goes with the window: left behind, it would end whichever
    // event loop a later test runs ten seconds on (a session's, say).
    QTimer::singleShot(10000, &main, [] { QApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(StudyRoads, invalidSourceIsReportedAndCreatesNothing)
{
    config().setConfig("adquisition/source", "serial");
    TMainForm& main = start();
    int studiesBefore = 0;
    StudySummary s;
    for (bool more = ErgoDatabase->getFirstStudy(&s); more; more = ErgoDatabase->getNextStudy(&s)) ++studiesBefore;
    fillNewPatient(dialogs, "Ibarra");
    chooseProtocol(dialogs, "Bruce");
    main.action("FileNew")->trigger();
    ASSERT_FALSE(messages.texts().isEmpty());
    EXPECT_EQ(messages.texts().last(), "Error al crear estudio: El origen de grabación definido no es válido");
    int studiesAfter = 0;
    for (bool more = ErgoDatabase->getFirstStudy(&s); more; more = ErgoDatabase->getNextStudy(&s)) ++studiesAfter;
    EXPECT_EQ(studiesAfter, studiesBefore);
}

TEST_F(StudyRoads, aFailureAfterTheStudyExistsClosesIt)
{
    config().setConfig("adquisition/source", "DEMO");
    TMainForm& main = start();
    int createdId = 0;
    main.roads->runSession = [&](TSource*, TErgoStudy* study, TErgoProtocol*, TErgoController*, const QString&) -> bool {
        createdId = study->id;
        throw std::runtime_error("la sesión falló");
    };
    fillNewPatient(dialogs, "Otxoa");
    chooseProtocol(dialogs, "Bruce");
    main.action("FileNew")->trigger();
    ASSERT_GT(createdId, 0);
    EXPECT_EQ(messages.texts().last(), "Error al crear estudio: la sesión falló");
    EXPECT_FALSE(ErgoDatabase->isStudyOpen(createdId)) << "never left open without a window";
    EXPECT_EQ(main.activeStudyWindow(), nullptr);
}

// File > New with the database on a disk without room: after the dialogs
// the operator reads that the disk is full and in which folder, in the
// program's language, and no study is added.
TEST_F(StudyRoads, newStudyOnAFullDiskSaysSoAndNamesTheFolder)
{
    config().setConfig("adquisition/source", "DEMO");
    TMainForm& main = start();
    auto studies = [] {
        int n = 0;
        StudySummary s;
        for (bool more = ErgoDatabase->getFirstStudy(&s); more; more = ErgoDatabase->getNextStudy(&s)) ++n;
        return n;
    };
    const int before = studies();
    const QString folder = QString::fromStdString(databaseFolder);
    struct TCase {
        const char* language;
        QString text;
    };
    const TCase cases[] = {
        {"es", QString::fromUtf8("Error al crear estudio: el disco está lleno, no se puede grabar en la carpeta ") + folder},
        {"en", "Error creating study: the disk is full; nothing can be written in the folder " + folder},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.language);
        i18n::setLanguage(c.language);
        messages.clear();
        fillNewPatient(dialogs, "Lleno");
        // The disk of the database is full once the dialogs are done (the
        // user's settings, elsewhere, took the protocol chosen).
        std::optional<TFileSizeLimit> full;
        dialogs.expect([&](QDialog& d) {
            auto* list = d.findChild<QComboBox*>("cbProtocolList");
            list->setCurrentIndex(list->findData(QString("Bruce")));
            const int result = TScriptedDialogs::acceptThroughDialog(d);
            full.emplace(0);
            return result;
        });
        main.action("FileNew")->trigger();
        full.reset();
        EXPECT_TRUE(dialogs.allRun()) << dialogs.shown().join(",").toStdString();
        EXPECT_EQ(messages.texts(), QStringList{c.text});
        EXPECT_EQ(studies(), before);
        EXPECT_EQ(main.activeStudyWindow(), nullptr);
    }
}

namespace {

// Forwards every box to the script and notes, when the finishing question
// shows, what the test manager still held back at that moment.
class TWaitingWitness : public messages::IMessageService {
public:
    explicit TWaitingWitness(TScriptedMessages& script) : script(script) { messages::install(this); }
    ~TWaitingWitness() override { messages::install(&script); }
    int show(const messages::TMessage& message) override
    {
        if (manager != nullptr && message.text.startsWith(QString::fromUtf8("Parte de la prueba"))) {
            ecgSeconds = static_cast<int>(std::ceil(manager->getUnwrittenTime()));
            beats = manager->getUnwrittenBeatCount();
        }
        return script.show(message);
    }
    TErgoManager* manager = nullptr;
    int ecgSeconds = -1;
    int beats = -1;

private:
    TScriptedMessages& script;
};

}  // namespace

// Finishing while the disk refuses part of the test, and closing it without
// that part: the question names exactly the parts that wait, the operator is
// then told once what the kept study holds (no creation error for a study
// that exists), the study window shows it, and a fresh database reads the
// same study from the folder.
TEST_F(StudyRoads, closingATestWithoutWhatTheDiskRefusedTellsWhatTheKeptStudyHolds)
{
    config().setConfig("adquisition/source", "DEMO");
    // Bigger than the room left: the one file that holds it is refused.
    const std::string big(2u << 20, 'x');
    struct TCase {
        const char* name;
        unsigned long room;
        std::function<void(TErgoStudy&)> fill;
        // The waiting parts; %1 and %2, the ECG and the beats held back.
        const char* waiting;
        // The kept study; %1 and %2, its ECG and beats as read back.
        const char* kept;
        // What the kept text says of the averaged beats, the stage table
        // and the events.
        int averagedStages, tableStages, events;
    };
    const TCase cases[] = {
        {"the study file", 1u << 20, [&](TErgoStudy& s) { s.demographics["conclusion"] = big; },
         "el archivo del estudio con la tabla de etapas y las tendencias",
         "%1 s de ECG, %2 latidos, los latidos promedio de 3 etapas, la tabla de etapas y las tendencias de 1 etapa y "
         "3 eventos",
         3, 1, 3},
        {"the event list", 1u << 20,
         [&](TErgoStudy& s) {
             TErgoEvent* note = s.events->addEvent();
             note->position = 1.0;
             note->duration = 1.0;
             note->setDescription(big.c_str());
         },
         "la lista de eventos",
         "%1 s de ECG, %2 latidos, los latidos promedio de 3 etapas, la tabla de etapas y las tendencias de 3 etapas y "
         "1 evento",
         3, 3, 1},
        {"everything", 0, [](TErgoStudy&) {},
         "%1 s de ECG, %2 latidos, los latidos promedio de 2 etapas, el archivo del estudio con la tabla de etapas y "
         "las tendencias y la lista de eventos",
         "%1 s de ECG, %2 latidos, los latidos promedio de 1 etapa, la tabla de etapas y las tendencias de 1 etapa y "
         "1 evento",
         1, 1, 1},
    };
    TMainForm& main = start();
    main.roads->demoPacing = 60;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        TWaitingWitness witness(messages);
        std::optional<TFileSizeLimit> full;
        fillNewPatient(dialogs, "Lleno");
        chooseProtocol(dialogs, "Bruce");
        int id = 0;
        dialogs.expect([&](QDialog& d) {
            auto& screen = static_cast<TFormSession&>(d);
            auto* monitor = d.findChild<QWidget*>("ecgDisplay1");
            TErgoManager* manager = startTheTest(screen, 1.0);
            witness.manager = manager;
            auto& study = dynamic_cast<TErgoStudy&>(*manager->getStudy());
            id = study.id;
            // A stage written whole, then the disk fills and a stage closes
            // on it, then the test is finished and closed without what waits.
            EXPECT_TRUE(QTest::qWaitFor([&] { return manager->getTestTime() > 3.0; }, 20000));
            QTest::keyClick(monitor, Qt::Key_N);
            EXPECT_TRUE(QTest::qWaitFor([&] { return manager->getTestTime() > 6.0; }, 20000));
            full.emplace(c.room);
            c.fill(study);
            QTest::keyClick(monitor, Qt::Key_N);
            EXPECT_TRUE(QTest::qWaitFor([&] { return manager->getTestTime() > 9.0; }, 20000));
            messages.answer(messages::mbYes);
            messages.answer(messages::mbNo);
            QTest::keyClick(monitor, Qt::Key_Escape);
            return d.result();
        });
        main.action("FileNew")->trigger();
        EXPECT_TRUE(dialogs.allRun()) << dialogs.shown().join(",").toStdString();
        full.reset();
        ASSERT_GT(id, 0);

        // The kept study as the next start reads it.
        TVclErgoDatabase disk(databaseFolder, std::make_unique<TIniConfiguration>(temp.file("config/DB2.ini")));
        TErgoStudy* back = disk.openStudy(id);
        ASSERT_NE(back, nullptr);
        QString waiting = QString::fromUtf8(c.waiting);
        if (waiting.contains("%1")) waiting = waiting.arg(witness.ecgSeconds).arg(witness.beats);
        const QString kept = QString::fromUtf8(c.kept)
                                 .arg(static_cast<int>(std::floor(back->signal->getDuration())))
                                 .arg(back->beats->getCount());
        EXPECT_EQ(messages.texts(),
                  QStringList({"Desea finalizar el protocolo?",
                               QString::fromUtf8("Parte de la prueba no está grabada en el disco: ") + waiting +
                                   QString::fromUtf8(".\nLibere espacio en el disco y presione Sí para volver a "
                                                     "intentarlo, o No para cerrar la prueba sin esa parte."),
                               QString::fromUtf8("La prueba se cerró sin grabar todo en el disco. El estudio guardado "
                                                 "contiene ") +
                                   kept + "."}));
        EXPECT_EQ(back->averages->getSampleCount() / 200, c.averagedStages);
        EXPECT_EQ(back->protocol->getStageCount(), c.tableStages);
        EXPECT_EQ(back->events->count(), c.events);
        TFormStudy* window = main.activeStudyWindow();
        ASSERT_NE(window, nullptr) << "the kept study is shown";
        EXPECT_EQ(window->study->id, id);
        EXPECT_EQ(window->study->signal->getSampleCount(), back->signal->getSampleCount());
        disk.closeStudy(back);
        window->close();
    }
}

namespace {

// Sets or lifts a file's immutable flag (chattr +i / -i): no one, root
// included, may then change or replace the file. False where the file
// system or the user cannot.
bool setImmutable(const std::string& path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Forwards every box to the script; when the finishing question shows, the
// operator mends the cause first.
class TMendingOperator : public messages::IMessageService {
public:
    explicit TMendingOperator(TScriptedMessages& script) : script(script) { messages::install(this); }
    ~TMendingOperator() override { messages::install(&script); }
    int show(const messages::TMessage& message) override
    {
        if (mend && message.text.startsWith(finishing)) mend();
        return script.show(message);
    }
    QString finishing;
    std::function<void()> mend;

private:
    TScriptedMessages& script;
};

}  // namespace

// The study's files refuse every write during a live test (chattr +i, as
// files on a share that turns read-only): the notice, the held event, the
// retry box and the texts after the session say the cause the system gave,
// with the folder, in the operator's language, and the retry box advises
// what fits it (not to free space). Given back all but the classification,
// the retry writes the test whole; the study whose classes were refused is
// not stored as processed, and once it can be written it is classified when
// opened and stored processed.
TEST_F(StudyRoads, aStudyWhoseFilesRefuseWritesDuringTheTest_isToldTheCauseNotAFullDisk)
{
    config().setConfig("adquisition/source", "DEMO");
    TMainForm& main = start();
    main.roads->demoPacing = 60;
    const QString folder = QString::fromStdString(databaseFolder);
    struct TCase {
        const char* language;
        QString ending, finishing, notice, retry, after;
    };
    const QString permissionEs = QString::fromUtf8("no hay permiso para grabar en la carpeta ") + folder;
    const QString permissionEn = "there is no permission to write in the folder " + folder;
    const TCase cases[] = {
        {"es", "Desea finalizar el protocolo?", QString::fromUtf8("Parte de la prueba no está grabada en el disco: "),
         "Error al grabar el estudio en el disco: " + permissionEs + "\n" +
             QString::fromUtf8("El evento se grabará en cuanto se pueda grabar en la carpeta."),
         QString::fromUtf8("No hay permiso para grabar en la carpeta ") + folder + ".\n" +
             QString::fromUtf8("Haga que se pueda grabar en la carpeta y presione Sí para volver a intentarlo, o No "
                               "para cerrar la prueba sin esa parte."),
         "Error al procesar estudio: " + permissionEs + "\n\nError al grabar el estudio en el disco: " + permissionEs},
        {"en", "Do you want to end the protocol?", "Part of the test is not written to disk: ",
         "Error writing the study to disk: " + permissionEn +
             "\nThe event will be written as soon as the folder can be written to.",
         "There is no permission to write in the folder " + folder +
             ".\nMake the folder writable again and press Yes to try again, or No to close the test without that "
             "part.",
         "Error processing study: " + permissionEn + "\n\nError writing the study to disk: " + permissionEn},
    };
    const auto studyFile = [&](int id, const char* ext) {
        return databaseFolder + "/" + QString("%1").arg(id, 8, 10, QChar('0')).toStdString() + ext;
    };
    const char* const refusing[] = {".ecg", ".beats", ".class", ".averages", ".events"};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.language);
        i18n::setLanguage(c.language);
        messages.clear();
        TMendingOperator operatorAtTheDesk(messages);
        operatorAtTheDesk.finishing = c.finishing;
        fillNewPatient(dialogs, "Permiso");
        chooseProtocol(dialogs, "Bruce");
        int id = 0;
        bool refused = true;
        QString notice;
        dialogs.expect([&](QDialog& d) {
            auto& screen = static_cast<TFormSession&>(d);
            auto* monitor = d.findChild<QWidget*>("ecgDisplay1");
            TErgoManager* manager = startTheTest(screen, 1.0);
            id = dynamic_cast<TErgoStudy&>(*manager->getStudy()).id;
            EXPECT_TRUE(QTest::qWaitFor([&] { return manager->getTestTime() > 3.0; }, 20000));
            for (const char* ext : refusing) refused = setImmutable(studyFile(id, ext), true) && refused;
            auto* shown = d.findChild<QLabel*>("lbRecordingFailed");
            EXPECT_TRUE(QTest::qWaitFor([&] { return !shown->isHidden(); }, 20000));
            // An event marked meanwhile is held back with the rest.
            dialogs.expect([](QDialog& editor) { return TScriptedDialogs::acceptThroughDialog(editor); });
            QTest::keyClick(monitor, Qt::Key_Space);
            notice = shown->text();
            // Finished; the operator gives the files back but the
            // classification's, and tries again.
            operatorAtTheDesk.mend = [&] {
                for (const char* ext : refusing) {
                    if (std::string(ext) != ".class") setImmutable(studyFile(id, ext), false);
                }
            };
            messages.answer(messages::mbYes);
            messages.answer(messages::mbYes);
            QTest::keyClick(monitor, Qt::Key_Escape);
            return d.result();
        });
        main.action("FileNew")->trigger();
        for (const char* ext : refusing) setImmutable(studyFile(id, ext), false);
        if (!refused) GTEST_SKIP() << "the files cannot be made immutable here";
        EXPECT_TRUE(dialogs.allRun()) << dialogs.shown().join(",").toStdString();
        ASSERT_GT(id, 0);
        EXPECT_EQ(notice, c.notice);
        const QStringList texts = messages.texts();
        ASSERT_EQ(texts.size(), 3) << texts.join(" | ").toStdString();
        EXPECT_EQ(texts[0], c.ending);
        EXPECT_TRUE(texts[1].startsWith(c.finishing)) << texts[1].toStdString();
        EXPECT_EQ(texts[1].section('\n', 1), c.retry);
        EXPECT_EQ(texts[2], c.after);
        EXPECT_EQ(messages.asked()[2].kind, messages::TKind::Error);
        TFormStudy* shownStudy = main.activeStudyWindow();
        ASSERT_NE(shownStudy, nullptr) << "the study is shown all the same";
        shownStudy->close();

        // Stored as recorded, not processed, as the next start reads it.
        const auto storedStatus = [&] {
            TVclErgoDatabase disk(databaseFolder, std::make_unique<TIniConfiguration>(temp.file("config/DB2.ini")));
            StudySummary entry;
            for (bool more = disk.getFirstStudy(&entry); more; more = disk.getNextStudy(&entry)) {
                if (entry.id == id) return static_cast<int>(entry.status);
            }
            return -1;
        };
        EXPECT_EQ(storedStatus(), ACQUIRED_STUDY);
        // Opened with the folder writable: classified, and stored processed
        // when closed.
        openThroughDialog(id);
        TFormStudy* reopened = main.activeStudyWindow();
        ASSERT_NE(reopened, nullptr);
        EXPECT_GT(reopened->study->classification->getClassCount(), 0);
        reopened->close();
        EXPECT_EQ(storedStatus(), PROCESSED_STUDY);
    }
    i18n::setLanguage("es");
}

// A test that reached the disk whole, then a save after the session fails
// for a cause other than room (the study index cannot be replaced): the
// operator reads that cause in the program's words, naming the file, not
// that the test was closed without writing everything, which only the "No"
// to the finishing question means.
TEST_F(StudyRoads, aFailureAfterAWholeTestSaysItsCauseNotAClosedWithoutWritingBox)
{
    config().setConfig("adquisition/source", "DEMO");
    TMainForm& main = start();
    TShortSession session(8);
    const std::string index = databaseFolder + "/STUDIES";
    ASSERT_TRUE(std::filesystem::exists(index));
    main.roads->runSession = [&](TSource* source, TErgoStudy* study, TErgoProtocol* protocol,
                                 TErgoController* controller, const QString& caption) {
        const bool whole = session(source, study, protocol, controller, caption);
        // A folder where the index is: it cannot be written, whatever the room.
        std::filesystem::rename(index, index + ".kept");
        std::filesystem::create_directory(index);
        return whole;
    };
    fillNewPatient(dialogs, "Permiso");
    chooseProtocol(dialogs, "Bruce");
    main.action("FileNew")->trigger();
    std::filesystem::remove(index);
    std::filesystem::rename(index + ".kept", index);
    EXPECT_TRUE(dialogs.allRun());
    ASSERT_EQ(messages.asked().size(), 1u) << messages.texts().join(" | ").toStdString();
    EXPECT_EQ(messages.texts()[0], QString::fromUtf8("Error al grabar el estudio en el disco: No se puede escribir en el "
                                                     "archivo ") +
                                       QString::fromStdString(index) +
                                       QString::fromUtf8(": hay una carpeta con el nombre del archivo."));
    EXPECT_EQ(messages.asked()[0].kind, messages::TKind::Error);
    ASSERT_NE(main.activeStudyWindow(), nullptr) << "the study is shown all the same";
}

// Closed with "No" while the disk refused everything since shortly after
// the protocol started (no stage was ever saved): once there is room again
// the kept study is stored as any recorded study, with the recording date
// and the protocol the test ran and its sample format, recorded but not
// processed (its classes never reached the disk); after a new start the
// organizer lists it, opening it puts its beats in groups with their classes
// on disk, closing it stores it processed, and it is backed up and restored.
TEST_F(StudyRoads, aTestClosedWithoutWhatAFullDiskRefusedIsAManagedStudyOnceThereIsRoom)
{
    config().setConfig("adquisition/source", "DEMO");
    TMainForm& main = start();
    main.roads->demoPacing = 60;
    std::optional<TFileSizeLimit> full;
    fillNewPatient(dialogs, "Lleno");
    chooseProtocol(dialogs, "Bruce");
    int id = 0;
    std::string recordingDate;
    dialogs.expect([&](QDialog& d) {
        auto& screen = static_cast<TFormSession&>(d);
        auto* monitor = d.findChild<QWidget*>("ecgDisplay1");
        TErgoManager* manager = startTheTest(screen, 1.0);
        auto& study = dynamic_cast<TErgoStudy&>(*manager->getStudy());
        id = study.id;
        recordingDate = fixedtext::read(study.recordingDateTime);
        EXPECT_TRUE(QTest::qWaitFor([&] { return study.beats->getCount() >= 3; }, 20000));
        full.emplace(0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return manager->getTestTime() > 12.0; }, 20000));
        messages.answer(messages::mbYes);
        messages.answer(messages::mbNo);
        QTest::keyClick(monitor, Qt::Key_Escape);
        return d.result();
    });
    main.action("FileNew")->trigger();
    EXPECT_TRUE(dialogs.allRun()) << dialogs.shown().join(",").toStdString();
    ASSERT_GT(id, 0);
    ASSERT_EQ(recordingDate.size(), 14u);
    ASSERT_EQ(messages.texts().size(), 3) << messages.texts().join(" | ").toStdString();
    EXPECT_TRUE(messages.texts()[2].startsWith(QString::fromUtf8("La prueba se cerró sin grabar todo en el disco.")));
    // Room again; the operator closes the kept study.
    full.reset();
    ASSERT_NE(main.activeStudyWindow(), nullptr);
    main.activeStudyWindow()->close();
    ASSERT_FALSE(ErgoDatabase->isStudyOpen(id));

    // A new start.
    window.reset();
    start();
    expectListedRecorded(id, ACQUIRED_STUDY, recordingDate);
    const std::string studyPath = databaseFolder + "/" + QString("%1").arg(id, 8, 10, QChar('0')).toStdString() + ".study";
    const std::string studyFile = fileBytes(studyPath);
    EXPECT_NE(studyFile.find("ACQUIRED_STUDY"), std::string::npos);
    EXPECT_NE(studyFile.find("Bruce"), std::string::npos) << "the protocol the test ran";
    {
        TFormStudyOrganizer organizer(nullptr);
        organizer.show();
        const std::vector<int> listed = shelltest::listedIds(*organizer.listStudies);
        // Contains, not a search's end: a failure prints the studies listed.
        EXPECT_THAT(listed, ::testing::Contains(id)) << "listed by the organizer";
    }

    // Opened: its beats in groups, the classes written.
    openThroughDialog(id);
    TFormStudy* shown = window->activeStudyWindow();
    ASSERT_NE(shown, nullptr);
    TRawFileBeatClassification* classes = shown->study->classification;
    int grouped = classes->unclassifiedClass()->getBeatCount() + classes->falseBeatClass()->getBeatCount();
    for (TBeatClass* c = classes->firstClass(); c != nullptr; c = classes->nextClass()) grouped += c->getBeatCount();
    EXPECT_GT(classes->getClassCount(), 0);
    EXPECT_EQ(grouped, shown->study->beats->getCount());
    EXPECT_GT(std::filesystem::file_size(classes->getFileName()), 0u);
    shown->close();
    EXPECT_NE(fileBytes(studyPath).find("PROCESSED_STUDY"), std::string::npos);

    // Backed up and restored through the organizer.
    const std::string zip = temp.file("lleno.zip");
    TFormStudyOrganizer organizer(nullptr);
    organizer.show();
    for (int i = 0; i < organizer.listStudies->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = organizer.listStudies->topLevelItem(i);
        item->setSelected(item->text(0).toInt() == id);
    }
    const auto choose = [&](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(QString::fromStdString(zip));
        return int(QDialog::Accepted);
    };
    messages.clear();
    dialogs.expect(choose);
    organizer.btArchiveSave->click();
    dialogs.expect(choose);
    organizer.btArchiveLoad->click();
    EXPECT_TRUE(dialogs.allRun());
    ASSERT_EQ(messages.texts().size(), 2) << messages.texts().join(" | ").toStdString();
    const QRegularExpressionMatch restored =
        QRegularExpression(QString::fromUtf8("^Estudio recuperado con el número (\\d+)$")).match(messages.texts()[1]);
    ASSERT_TRUE(restored.hasMatch()) << messages.texts()[1].toStdString();
    TErgoStudy* back = ErgoDatabase->openStudy(restored.captured(1).toInt());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->status, PROCESSED_STUDY);
    EXPECT_EQ(back->beats->getCount(), grouped);
    EXPECT_GT(back->classification->getClassCount(), 0);
    ErgoDatabase->closeStudy(back);
}

// During a live test the folder's lock file is deleted and another program
// takes the folder. The test records on; the stage closed after that, the
// end of the test and its classification reach the study's own files and
// nothing else: the indexes stay as the other program found them, and no
// box asks to try the disk again. The operator is told why the study list
// was not updated and who updates it; the next start lists the study as
// processed, with its recording date, and it opens whole, whether the index
// lists it as new or not at all (put back from a copy made before the test).
TEST_F(StudyRoads, aTestWhoseLockIsLost_keepsItsStudyWholeForTheNextWriterToList)
{
    // The road of a lock file that alone guards the folder: one taken away
    // lets another program in.
    const TLockFileAlone lockFileAlone;
    config().setConfig("adquisition/source", "DEMO");
    const std::string indexes[] = {databaseFolder + "/STUDIES", databaseFolder + "/PATIENTS"};
    for (const bool listedAsNew : {true, false}) {
        SCOPED_TRACE(listedAsNew ? "listed as new" : "not listed");
        window.reset();
        TMainForm& main = start();
        main.roads->demoPacing = 60;
        messages.clear();
        const std::string studiesBefore = fileBytes(indexes[0]);
        fillNewPatient(dialogs, "Perdido");
        chooseProtocol(dialogs, "Bruce");
        std::optional<TOtherProgram> other;
        std::vector<std::string> indexesFound;
        int id = 0;
        std::string recordingDate;
        int beats = 0;
        dialogs.expect([&](QDialog& d) {
            auto& screen = static_cast<TFormSession&>(d);
            auto* monitor = d.findChild<QWidget*>("ecgDisplay1");
            TErgoManager* manager = startTheTest(screen, 1.0);
            auto& study = dynamic_cast<TErgoStudy&>(*manager->getStudy());
            id = study.id;
            recordingDate = fixedtext::read(study.recordingDateTime);
            EXPECT_TRUE(QTest::qWaitFor([&] { return manager->getTestTime() > 3.0; }, 20000));
            QTest::keyClick(monitor, Qt::Key_N);
            std::filesystem::remove(databaseFolder + "/LOCK");
            other.emplace(databaseFolder, temp.file("config/other.ini"),
                          [](TVclErgoDatabase& db, const std::string&) { return db.reviewOnlyText(); });
            EXPECT_EQ(other->opened(), "open");
            EXPECT_EQ(other->ask("why"), "") << "the other program writes the folder";
            for (const std::string& index : indexes) indexesFound.push_back(fileBytes(index));
            EXPECT_TRUE(QTest::qWaitFor([&] { return manager->getTestTime() > 6.0; }, 20000));
            QTest::keyClick(monitor, Qt::Key_N);
            EXPECT_TRUE(QTest::qWaitFor([&] { return manager->getTestTime() > 9.0; }, 20000));
            messages.answer(messages::mbYes);
            // Would the finishing question come, it would be answered.
            messages.answer(messages::mbNo);
            QTest::keyClick(monitor, Qt::Key_Escape);
            beats = study.beats->getCount();
            return d.result();
        });
        main.action("FileNew")->trigger();
        EXPECT_TRUE(dialogs.allRun()) << dialogs.shown().join(",").toStdString();
        ASSERT_GT(id, 0);
        ASSERT_EQ(recordingDate.size(), 14u);
        EXPECT_EQ(messages.texts(),
                  QStringList({"Desea finalizar el protocolo?",
                               QString::fromUtf8(
                                   "El estudio se guardó en sus propios archivos, pero la lista de estudios no se "
                                   "actualizó: este programa perdió el archivo de bloqueo de la base de datos durante "
                                   "la prueba y otro programa puede estar modificándola. El próximo programa que abra "
                                   "la base de datos para trabajar en ella incluirá el estudio en la lista.")}));
        ASSERT_EQ(indexesFound.size(), 2u);
        for (size_t i = 0; i < 2; ++i) EXPECT_EQ(fileBytes(indexes[i]), indexesFound[i]) << indexes[i];
        ASSERT_NE(main.activeStudyWindow(), nullptr) << "the kept study is shown";
        EXPECT_EQ(main.activeStudyWindow()->study->id, id);

        // The next start that holds the folder.
        other->stop();
        window.reset();
        if (!listedAsNew) {
            std::ofstream(indexes[0], std::ios::binary | std::ios::trunc) << studiesBefore;
            ASSERT_EQ(fileBytes(indexes[0]).find("id='" + std::to_string(id) + "'"), std::string::npos);
        }
        start();
        ASSERT_FALSE(dynamic_cast<TVclErgoDatabase&>(*ErgoDatabase).reviewOnly());
        expectListedRecorded(id, PROCESSED_STUDY, recordingDate);
        TErgoStudy* back = ErgoDatabase->openStudy(id);
        ASSERT_NE(back, nullptr);
        EXPECT_FALSE(back->readOnly);
        EXPECT_EQ(back->status, PROCESSED_STUDY);
        EXPECT_EQ(back->protocol->getStageCount(), 3) << "the stage table of the whole test";
        auto* trend = dynamic_cast<TTrend*>(back->results->getResult("BPM_TREND"));
        ASSERT_NE(trend, nullptr);
        ASSERT_GT(trend->getCount(), 0);
        EXPECT_GT(trend->getTime(trend->getCount() - 1), 6.0) << "trends past the lost lock";
        EXPECT_EQ(back->beats->getCount(), beats);
        EXPECT_GT(back->classification->getClassCount(), 0);
        EXPECT_GE(back->events->count(), 3) << "the ends of the three stages";
        ErgoDatabase->closeStudy(back);
    }
}

TEST_F(StudyRoads, cancelInTheStudyDataDialogChangesNothing)
{
    config().setConfig("adquisition/source", "DEMO");
    TMainForm& main = start();
    const auto riskBefore = ErgoDatabase->riskFactors;
    dialogs.expect([](QDialog&) { return int(QDialog::Rejected); });
    main.action("FileNew")->trigger();
    EXPECT_TRUE(dialogs.allRun());
    EXPECT_EQ(dialogs.shown(), QStringList({"FormStudyData"}));
    EXPECT_EQ(ErgoDatabase->riskFactors.size(), riskBefore.size());
}

TEST_F(StudyRoads, studyDataEditsTheOpenStudyAndSavesIt)
{
    TMainForm& main = start();
    openThroughDialog(studyId);
    TFormStudy* window = main.activeStudyWindow();
    ASSERT_NE(window, nullptr);
    const std::string conclusion = window->study->demographics["conclusion"];

    dialogs.expect([](QDialog&) { return int(QDialog::Rejected); });
    main.action("StudyData")->trigger();
    EXPECT_EQ(window->study->demographics["patient/surname"], "Iriarte Goñi");

    dialogs.expect([](QDialog& d) {
        d.findChild<QLineEdit*>("edSurname")->setText("Iriarte Goñi de Lasa");
        return TScriptedDialogs::acceptThroughDialog(d);
    });
    main.action("StudyData")->trigger();
    EXPECT_EQ(window->study->demographics["patient/surname"], "Iriarte Goñi de Lasa");
    EXPECT_EQ(window->study->demographics["conclusion"], conclusion);
    PatientData p;
    ASSERT_TRUE(ErgoDatabase->getPatient(window->study->patientId, &p));
    EXPECT_EQ(fixedtext::read(p.surname), "Iriarte Goñi de Lasa");

    // Text pasted from a word processor, with characters ISO-8859-1 lacks,
    // is what the next start reads from the index and the study file.
    const QString pasted = QString::fromUtf8("Control 20 € – “dolor” ≥ 2 mm, 5 µV");
    dialogs.expect([&pasted](QDialog& d) {
        auto* indication = d.findChild<QPlainTextEdit*>("memoIndication");
        QApplication::clipboard()->setText(pasted);
        indication->selectAll();
        indication->paste();
        d.findChild<QLineEdit*>("edCity")->setText(QString::fromUtf8("Montevideo – Centro"));
        return TScriptedDialogs::acceptThroughDialog(d);
    });
    main.action("StudyData")->trigger();
    ASSERT_TRUE(dialogs.allRun());
    EXPECT_EQ(window->study->demographics["indication"], pasted.toStdString());
    TVclErgoDatabase reopened(databaseFolder, std::make_unique<TIniConfiguration>(configFile));
    const std::optional<StudySummary> indexed = indexedStudy(reopened, studyId);
    ASSERT_TRUE(indexed);
    StudySummary read = *indexed;
    EXPECT_EQ(fixedtext::read(read.indication), pasted.toStdString());
    ASSERT_TRUE(reopened.getPatient(read.patientId, &p));
    EXPECT_EQ(fixedtext::read(p.city), "Montevideo – Centro");
    TErgoStudy* fromFile = reopened.openStudyReadOnly(studyId);
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromFile->demographics["indication"], pasted.toStdString());
    reopened.closeStudy(fromFile);
}

// "Datos del estudio" whose patient list refuses the patient's city and
// whose list of studies cannot be put back (a failing disk): the study file
// and the list of studies keep the observations and the date, the patient
// list the city it had. The window and its title show what the files hold,
// as the next start lists and opens the study, and the operator is told so.
TEST_F(StudyRoads, studyDataTheStudyFileAndItsListKeep_isShownAsTheNextStartHasIt)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    start();
    openThroughDialog(studyId);
    const std::vector<std::string> told = toldByFailingChild(
        {{TFailedCall::Rename, 1, 1, EIO, "PATIENTS"}, {TFailedCall::Rename, 2, 2, EIO, "STUDIES"}}, [] {},
        [&] {
            TFormStudy* shown = window->activeStudyWindow();
            if (shown == nullptr) return std::vector<std::string>{"no study window"};
            const std::string cityBefore = shown->study->demographics["patient/city"];
            dialogs.expect([](QDialog& d) {
                d.findChild<QPlainTextEdit*>("memoComments")->setPlainText("Dolor en el esfuerzo");
                d.findChild<QLineEdit*>("edCity")->setText("Rosario");
                d.findChild<QToolButton*>("SBRecordEdit")->setChecked(true);
                d.findChild<QDateEdit*>("DTPRecordDate")->setDate(QDate(2026, 11, 9));
                return TScriptedDialogs::acceptThroughDialog(d);
            });
            window->action("StudyData")->trigger();
            auto& d = shown->study->demographics;
            return std::vector<std::string>{messages.texts().join("|").toStdString(), d["comments"],
                                            d["patient/city"], cityBefore,
                                            fixedtext::read(shown->study->studyDateTime),
                                            shown->windowTitle().toStdString()};
        });
    ASSERT_EQ(told.size(), 6u) << (told.empty() ? "" : told[0]);
    EXPECT_EQ(told[0], "No se puede escribir en el archivo " + databaseFolder +
                           "/PATIENTS: error de entrada/salida del disco.\n"
                           "El cambio quedó guardado en el archivo del estudio " + databaseFolder + "/" +
                           (QString("%1").arg(studyId, 8, 10, QChar('0')) + ".study").toStdString() +
                           " y en la lista de estudios: no se pudo devolver la lista a como estaba.\n"
                           "Los datos del paciente no se guardaron en la lista de pacientes.");
    EXPECT_EQ(told[1], "Dolor en el esfuerzo");
    EXPECT_EQ(told[2], told[3]) << "the patient as the patient list holds it";
    EXPECT_EQ(told[4].substr(0, 8), "20261109");
    EXPECT_THAT(told[5], ::testing::EndsWith(" - " + studydates::dateText(studydates::parse(told[4].c_str())).toStdString()));
    window.reset();
    TVclErgoDatabase next(databaseFolder, std::make_unique<TIniConfiguration>(configFile));
    const std::optional<StudySummary> listed = indexedStudy(next, studyId);
    ASSERT_TRUE(listed);
    EXPECT_EQ(fixedtext::read(listed->comments), told[1]);
    EXPECT_EQ(fixedtext::read(listed->studyDateTime), told[4]);
    TErgoStudy* opened = next.openStudyReadOnly(studyId);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->demographics["comments"], told[1]);
    EXPECT_EQ(opened->demographics["patient/city"], told[3]);
    EXPECT_EQ(fixedtext::read(opened->studyDateTime), told[4]);
    next.closeStudy(opened);
}

// A new study whose list of studies refuses it and whose patient cannot be
// taken out of the patient list again: the road says both, in its words,
// shows no study, and the patient stays listed, as the next start has it.
TEST_F(StudyRoads, aNewStudyWhosePatientCannotBeTakenOut_saysThePatientStaysAndShowsNoStudy)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    config().setConfig("adquisition/source", "DEMO");
    const auto listed = [](TErgoDatabase& db) {
        int studies = 0;
        StudySummary s;
        for (bool more = db.getFirstStudy(&s); more; more = db.getNextStudy(&s)) ++studies;
        int patients = 0;
        PatientData p;
        for (bool more = db.getFirstPatient(&p); more; more = db.getNextPatient(&p)) {
            if (fixedtext::read(p.surname) == "Retenida") ++patients;
        }
        return std::to_string(studies) + " studies, " + std::to_string(patients) + " Retenida";
    };
    std::string before;
    {
        TVclErgoDatabase first(databaseFolder, std::make_unique<TIniConfiguration>(configFile));
        before = listed(first);
    }
    start();
    const std::vector<std::string> told = toldByFailingChild(
        {{TFailedCall::Rename, 1, 1, EIO, "STUDIES"}, {TFailedCall::Rename, 2, 2, EIO, "PATIENTS"}}, [] {},
        [&] {
            fillNewPatient(dialogs, "Retenida");
            chooseProtocol(dialogs, "Bruce");
            window->action("FileNew")->trigger();
            return std::vector<std::string>{messages.texts().join("|").toStdString(), listed(*ErgoDatabase),
                                            window->activeStudyWindow() == nullptr ? "no study shown" : "a study shown",
                                            dialogs.allRun() ? "" : dialogs.shown().join(",").toStdString()};
        });
    ASSERT_EQ(told.size(), 4u) << (told.empty() ? "" : told[0]);
    EXPECT_EQ(told[0], "Error al crear estudio: error de entrada/salida del disco, no se puede grabar en la carpeta " +
                           databaseFolder +
                           "\nEl estudio no se creó, pero su paciente quedó en la lista de pacientes: no se pudo "
                           "quitarlo de ella.");
    EXPECT_EQ(before.substr(0, before.find(',')) + ", 1 Retenida", told[1]);
    EXPECT_EQ(told[2], "no study shown");
    EXPECT_EQ(told[3], "");
    window.reset();
    TVclErgoDatabase next(databaseFolder, std::make_unique<TIniConfiguration>(configFile));
    EXPECT_EQ(listed(next), told[1]) << "the next start";
}

// An entry picked with "..." beside Convenio, Responsable or Solicitante
// goes into its box, over what the box held, and is saved with the study;
// the list keeps the entry added in the pick-list editor.
TEST_F(StudyRoads, studyData_anEntryPickedFromAListGoesIntoItsBoxAndIsSaved)
{
    TMainForm& main = start();
    openThroughDialog(studyId);
    TFormStudy* window = main.activeStudyWindow();
    ASSERT_NE(window, nullptr);
    const struct {
        const char* button;
        const char* box;
        const char* picked;
        std::string (*stored)(const StudySummary&);
    } cases[] = {
        {"sbPlan", "cbInstitutionName", "Plan Sur 210", [](const StudySummary& s) { return fixedtext::read(s.institutionName); }},
        {"SpeedButton1", "cbDoctorName", "Dra. Inés Ibáñez", [](const StudySummary& s) { return fixedtext::read(s.doctorName); }},
        {"SpeedButton2", "cbReferringDoctorName", "Dr. Julián Ortuño",
         [](const StudySummary& s) { return fixedtext::read(s.referringDoctorName); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        QString shown;
        dialogs.expect([&](QDialog& d) {
            auto* box = d.findChild<QComboBox*>(c.box);
            box->setCurrentText("Escrito antes");
            d.findChild<QToolButton*>(c.button)->click();
            shown = box->currentText();
            EXPECT_GE(box->findText(QString::fromUtf8(c.picked)), 0) << "the list as edited";
            return TScriptedDialogs::acceptThroughDialog(d);
        });
        dialogs.expect([&](QDialog& editor) {
            auto* list = editor.findChild<QListWidget*>("lbAuxTable");
            editor.findChild<QPushButton*>("btAdd")->click();
            editor.findChild<QLineEdit*>("edAuxItem")->setText(QString::fromUtf8(c.picked));
            editor.findChild<QToolButton*>("sbCheck")->click();
            const QList<QListWidgetItem*> found = list->findItems(QString::fromUtf8(c.picked), Qt::MatchExactly);
            EXPECT_EQ(found.size(), 1);
            if (!found.isEmpty()) list->setCurrentItem(found.front());
            editor.findChild<QPushButton*>("btOK")->click();
            return editor.result();
        });
        main.action("StudyData")->trigger();
        ASSERT_TRUE(dialogs.allRun());
        EXPECT_EQ(shown, QString::fromUtf8(c.picked)) << "the pick goes into the box";
        TVclErgoDatabase reopened(databaseFolder, std::make_unique<TIniConfiguration>(configFile));
        const std::optional<StudySummary> indexed = indexedStudy(reopened, studyId);
        ASSERT_TRUE(indexed);
        StudySummary read = *indexed;
        EXPECT_EQ(c.stored(read), c.picked);
    }
}

// An entry typed in the pick-list editor and closed with Enter or Aceptar
// before the check button is kept: added to the list, picked into its box
// and saved; a change typed over an entry replaces it. An "Agregar" left
// empty or blank adds nothing, confirmed or not, and an entry changed to
// blanks stays as it was: the list never holds a line nobody can read.
TEST_F(StudyRoads, studyData_anEntryTypedButNotConfirmedIsKeptWhenTheEditorCloses)
{
    TMainForm& main = start();
    openThroughDialog(studyId);
    ASSERT_NE(main.activeStudyWindow(), nullptr);
    const struct {
        const char* how;
        const char* startedBy;  // "btAdd" or "btEdit"
        const char* typed;
        bool byEnter;
        bool confirmed;  // the check button pressed before closing
        const char* expectedInBox;  // nullptr: the box keeps what it held
    } cases[] = {
        {"typed, then Aceptar", "btAdd", "Swiss Médical", false, false, "Swiss Médical"},
        {"typed, then Enter", "btAdd", "Plan Júpiter", true, false, "Plan Júpiter"},
        {"changed, then Aceptar", "btEdit", "Plan Júpiter 2", false, false, "Plan Júpiter 2"},
        {"Agregar left empty, then Aceptar", "btAdd", "", false, false, nullptr},
        {"Agregar left empty, confirmed, then Aceptar", "btAdd", "", false, true, nullptr},
        {"Agregar of blanks, confirmed, then Aceptar", "btAdd", "   ", false, true, nullptr},
        {"Agregar of blanks, then Aceptar", "btAdd", " ", false, false, nullptr},
        {"changed to blanks, confirmed, then Aceptar", "btEdit", "  ", false, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const std::vector<std::string> plansBefore = ErgoDatabase->plans;
        QString shown;
        dialogs.expect([&](QDialog& d) {
            auto* box = d.findChild<QComboBox*>("cbInstitutionName");
            box->setCurrentText("Escrito antes");
            d.findChild<QToolButton*>("sbPlan")->click();
            shown = box->currentText();
            return TScriptedDialogs::acceptThroughDialog(d);
        });
        dialogs.expect([&](QDialog& editor) {
            auto* list = editor.findChild<QListWidget*>("lbAuxTable");
            if (std::string(c.startedBy) == "btEdit") list->setCurrentRow(list->count() - 1);
            editor.findChild<QPushButton*>(c.startedBy)->click();
            auto* entry = editor.findChild<QLineEdit*>("edAuxItem");
            entry->setText(QString::fromUtf8(c.typed));
            if (c.confirmed) editor.findChild<QToolButton*>("sbCheck")->click();
            if (c.byEnter) {
                // Enter reaches the dialog's default button as on a desktop.
                editor.show();
                QTest::keyClick(entry, Qt::Key_Return);
            } else {
                editor.findChild<QPushButton*>("btOK")->click();
            }
            return editor.result();
        });
        main.action("StudyData")->trigger();
        ASSERT_TRUE(dialogs.allRun());
        TVclErgoDatabase reopened(databaseFolder, std::make_unique<TIniConfiguration>(configFile));
        std::vector<std::string> expected = plansBefore;
        if (QString::fromUtf8(c.typed).trimmed().isEmpty()) {
            // Nothing to read: the list as it was.
        } else if (std::string(c.startedBy) == "btEdit") {
            ASSERT_FALSE(expected.empty());
            expected.back() = c.typed;
        } else if (*c.typed != '\0') {
            expected.push_back(c.typed);
        }
        EXPECT_EQ(ErgoDatabase->plans, expected);
        EXPECT_EQ(reopened.plans, expected) << "the list as the next start reads it";
        if (c.expectedInBox == nullptr) continue;
        EXPECT_EQ(shown, QString::fromUtf8(c.expectedInBox)) << "the entry typed is the one picked";
        const std::optional<StudySummary> indexed = indexedStudy(reopened, studyId);
        ASSERT_TRUE(indexed);
        EXPECT_EQ(fixedtext::read(indexed->institutionName), c.expectedInBox);
    }
}

// The study data of a woman entered on a desktop in one language and then
// accepted without an edit by the next start on a desktop in another: her
// gender selects its entry, so the zone stays hers, and neither index file
// is rewritten (the gender in its language, the weight with its separator).
TEST_F(StudyRoads, studyDataAcceptedUnchangedRewritesNeitherIndexOnAnyDesktop)
{
    struct TCase {
        const char* writer;
        const char* writerDesktop;
        const char* weight;
        const char* gender;  // as the writer's desktop stores "Femenino"
        const char* reader;
        const char* readerDesktop;
    };
    const TCase cases[] = {
        {"es", "es_ES.UTF-8", "70,5", "Femenino", "en", "en_US.UTF-8"},
        {"es", "es_ES.UTF-8", "70,5", "Femenino", "it", "it_IT.UTF-8"},
        {"es", "es_ES.UTF-8", "70,5", "Femenino", "pt", "pt_BR.UTF-8"},
        {"en", "en_US.UTF-8", "71.5", "Female", "es", "es_ES.UTF-8"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.gender) + " read on " + c.readerDesktop);
        StudySummary written;
        {
            TDesktopLocale desktop(c.writerDesktop);
            ASSERT_TRUE(desktop.active());
            config().setConfig("language/application", c.writer);
            window.reset();
            start();
            openThroughDialog(studyId);
            // The demo patient's gender is her letter, kept while the entry
            // stays: another entry first, then hers.
            for (const int gender : {2, 1}) {
                dialogs.expect([&c, gender](QDialog& d) {
                    d.findChild<QComboBox*>("cbGender")->setCurrentIndex(gender);
                    d.findChild<QLineEdit*>("edPatientWeight")->setText(c.weight);
                    return TScriptedDialogs::acceptThroughDialog(d);
                });
                window->action("StudyData")->trigger();
            }
            ASSERT_TRUE(dialogs.allRun());
            ASSERT_EQ(window->activeStudyWindow()->study->demographics["patient/gender"], c.gender);
            written = window->roads->FormStudyData->summary;
            window.reset();
        }
        const std::string studies = fileBytes(databaseFolder + "/STUDIES");
        const std::string patients = fileBytes(databaseFolder + "/PATIENTS");

        TDesktopLocale desktop(c.readerDesktop);
        ASSERT_TRUE(desktop.active());
        config().setConfig("language/application", c.reader);
        start();
        openThroughDialog(studyId);
        int entry = -2;
        dialogs.expect([&entry](QDialog& d) {
            entry = d.findChild<QComboBox*>("cbGender")->currentIndex();
            return TScriptedDialogs::acceptThroughDialog(d);
        });
        window->action("StudyData")->trigger();
        ASSERT_TRUE(dialogs.allRun());
        EXPECT_EQ(entry, 1);
        EXPECT_TRUE(fileBytes(databaseFolder + "/STUDIES") == studies) << "STUDIES rewritten";
        EXPECT_TRUE(fileBytes(databaseFolder + "/PATIENTS") == patients) << "PATIENTS rewritten";
        window.reset();

        // As the next start reads them.
        TVclErgoDatabase reopened(databaseFolder, std::make_unique<TIniConfiguration>(configFile));
        const std::optional<StudySummary> indexed = indexedStudy(reopened, studyId);
        ASSERT_TRUE(indexed);
        StudySummary read = *indexed;
        EXPECT_EQ(fixedtext::read(read.patientTrainingZoneMax), fixedtext::read(written.patientTrainingZoneMax));
        EXPECT_EQ(fixedtext::read(read.patientTrainingZoneSubMax), fixedtext::read(written.patientTrainingZoneSubMax));
        EXPECT_EQ(fixedtext::read(read.patientWeight), c.weight);
        PatientData patient;
        ASSERT_TRUE(reopened.getPatient(read.patientId, &patient));
        EXPECT_EQ(fixedtext::read(patient.gender), c.gender);
    }
}

namespace {

QString shownText(QWidget* box)
{
    if (auto* e = qobject_cast<QLineEdit*>(box)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(box)) return c->currentText();
    if (auto* m = qobject_cast<QPlainTextEdit*>(box)) return m->toPlainText();
    return {};
}

}  // namespace

// Long texts typed into the study data boxes on a Spanish and an English
// desktop: each box takes no more characters than its field keeps, accented
// or not, and what the boxes showed is what the next start reads from the
// index, the study file and the recording's header, byte for byte, and shows
// again.
TEST_F(StudyRoads, studyDataBoxesKeepWhatTheyShowThroughARestart)
{
    const QString surname = QString::fromUtf8("Fernández de Córdoba y Álvarez de Toledo-Mendizábal Ruiz");
    const QString indication = QString::fromUtf8(
        "Dolor torácico atípico al esfuerzo; se solicita ergometría para evaluar la isquemia antes de tratar.");
    const QString treatment = QString::fromUtf8("Atenolol 50 mg/día, AAS 100 mg/día; suspendió el diltiazem hace 48 h "
                                                "por hipotensión — control en 中 semana.");
    struct TBox {
        const char* name;
        QString typed;
        int shown;  // characters of the typed text the box shows
        std::string (*stored)(const StudySummary&, const PatientData&);
    };
    const TBox boxes[] = {
        {"edSurname", surname, 49, [](const StudySummary&, const PatientData& p) { return fixedtext::read(p.surname); }},
        {"edName", QString::fromUtf8("María de los Ángeles Inmaculada Concepción Núñez"), 48,
         [](const StudySummary&, const PatientData& p) { return fixedtext::read(p.name); }},
        {"edPersonID", QString::fromUtf8("DNI-€12345678901234567890"), 25,
         [](const StudySummary&, const PatientData& p) { return fixedtext::read(p.personID); }},
        {"edHospitalID", QString("HC-") + QString(60, '7'), 49,
         [](const StudySummary&, const PatientData& p) { return fixedtext::read(p.hospitalID); }},
        {"edSocialSecurity", QString::fromUtf8("Obra Social Provincial — afiliado nº 0012345678/03"), 49,
         [](const StudySummary&, const PatientData& p) { return fixedtext::read(p.socialSecurity); }},
        {"edAddress", QString::fromUtf8("Avenida del Libertador General San Martín 1234, piso 5º «B»"), 49,
         [](const StudySummary&, const PatientData& p) { return fixedtext::read(p.address); }},
        {"cbInstitutionName", QString::fromUtf8("Obra Social de Empleados Públicos — Régimen de Jubilación"), 49,
         [](const StudySummary& s, const PatientData&) { return fixedtext::read(s.institutionName); }},
        {"cbDoctorName", QString::fromUtf8("Dra. Inés Ibáñez"), 16,
         [](const StudySummary& s, const PatientData&) { return fixedtext::read(s.doctorName); }},
        {"memoIndication", indication, 99,
         [](const StudySummary& s, const PatientData&) { return fixedtext::read(s.indication); }},
        {"memoTreatment", treatment, 99,
         [](const StudySummary& s, const PatientData&) { return fixedtext::read(s.treatment); }},
        {"memoComments", QString(40, QChar(0x20AC)), 40,
         [](const StudySummary& s, const PatientData&) { return fixedtext::read(s.comments); }},
    };
    ASSERT_EQ(surname.size(), 56);
    ASSERT_EQ(indication.size(), 100);
    const struct {
        const char* language;
        const char* desktop;
    } desktops[] = {{"es", "es_ES.UTF-8"}, {"en", "en_US.UTF-8"}};
    for (const auto& d : desktops) {
        SCOPED_TRACE(d.desktop);
        TDesktopLocale desktop(d.desktop);
        ASSERT_TRUE(desktop.active());
        config().setConfig("language/application", d.language);
        window.reset();
        start();
        openThroughDialog(studyId);
        std::map<std::string, QString> shown;
        dialogs.expect([&](QDialog& dialog) {
            for (const TBox& box : boxes) {
                QWidget* widget = dialog.findChild<QWidget*>(box.name);
                if (auto* c = qobject_cast<QComboBox*>(widget)) widget = c->lineEdit();
                if (auto* e = qobject_cast<QLineEdit*>(widget)) e->clear();
                if (auto* m = qobject_cast<QPlainTextEdit*>(widget)) m->clear();
                typeKeys(widget, box.typed);
                shown[box.name] = shownText(dialog.findChild<QWidget*>(box.name));
                EXPECT_EQ(shown[box.name], box.typed.left(box.shown)) << box.name;
            }
            // Pasted, a text that does not fit is refused whole; one that
            // fits comes in whole, a character outside the first plane one
            // character of the field.
            auto* city = dialog.findChild<QLineEdit*>("edCity");
            city->clear();
            QString smiles;
            for (int i = 0; i < 49; ++i) smiles += QString::fromUtf8("😀");
            QApplication::clipboard()->setText(smiles + QString::fromUtf8("😀"));
            city->paste();
            EXPECT_EQ(city->text(), QString()) << "a paste that does not fit is refused";
            QApplication::clipboard()->setText(smiles);
            city->paste();
            EXPECT_EQ(city->text(), smiles);
            shown["edCity"] = city->text();
            return TScriptedDialogs::acceptThroughDialog(dialog);
        });
        window->action("StudyData")->trigger();
        ASSERT_TRUE(dialogs.allRun());
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
        window.reset();

        // As the next start reads them: the index files, the study file and
        // the recording's header.
        auto reopened = std::make_unique<TVclErgoDatabase>(databaseFolder, std::make_unique<TIniConfiguration>(configFile));
        const std::optional<StudySummary> indexed = indexedStudy(*reopened, studyId);
        ASSERT_TRUE(indexed);
        StudySummary read = *indexed;
        PatientData patient;
        ASSERT_TRUE(reopened->getPatient(read.patientId, &patient));
        StudySummary fromStudyFile;
        ASSERT_TRUE(studyfiles::readStudySummary(reopened->studyPath(studyId, ".study"), fromStudyFile));
        PatientData fromHeader;
        ASSERT_TRUE(studyfiles::readPatientFromEcgHeader(reopened->studyPath(studyId, ".ecg"), fromHeader));
        for (const TBox& box : boxes) {
            const std::string expected = shown[box.name].toStdString();
            EXPECT_EQ(box.stored(read, patient), expected) << box.name << " in the index";
            EXPECT_EQ(box.stored(fromStudyFile, fromHeader), expected) << box.name << " in the study's own files";
        }
        EXPECT_EQ(fixedtext::read(patient.city), shown["edCity"].toStdString());
        EXPECT_EQ(fixedtext::read(fromHeader.city), shown["edCity"].toStdString());
        reopened.reset();

        // And the boxes show them again.
        start();
        openThroughDialog(studyId);
        dialogs.expect([&](QDialog& dialog) {
            for (const auto& [name, text] : shown) {
                EXPECT_EQ(shownText(dialog.findChild<QWidget*>(QString::fromStdString(name))), text) << name;
            }
            return int(QDialog::Rejected);
        });
        window->action("StudyData")->trigger();
        ASSERT_TRUE(dialogs.allRun());
    }
}

namespace {

// The ACSM's walking and running equations and its leg-ergometry one, in
// METs: what a stage's speed and incline, or its load and the patient's
// weight, give.
double treadmillMETs(double kmh, double percent)
{
    const double s = kmh * 1000.0 / 60.0;
    const double g = percent / 100.0;
    return (s >= 83.3333 ? 0.2 * s + 0.9 * s * g + 3.5 : 0.1 * s + 1.8 * s * g + 3.5) / 3.5;
}

double cycleMETs(double watts, double kg)
{
    return (10.8 * watts / kg + 7.0) / 3.5;
}

// A result as the study file keeps it, six significant digits.
void expectStoredFigure(double stored, double expected, const std::string& what)
{
    EXPECT_NEAR(stored, expected, std::abs(expected) * 1e-5 + 1e-9) << what;
}

// The METs a test left in its study, as it opens again from its files: one
// figure a stage, the trend of each beat in its stage's figure and the
// last stage's at the end, the maximum over the stages (none below 0) and
// the VO2 of it.
void expectStudyMETs(TErgoStudy& study, const std::vector<double>& stages)
{
    const auto& perStage = static_cast<TValueArray*>(study.results->getResult("METS_PER_STAGE"))->values;
    ASSERT_EQ(perStage.size(), stages.size());
    double maximum = 0.0;
    for (size_t i = 0; i < stages.size(); ++i) {
        expectStoredFigure(perStage[i], stages[i], "METs of stage " + std::to_string(i));
        maximum = std::max(maximum, stages[i]);
    }
    const TTrend* trend = static_cast<TTrend*>(study.results->getResult("METS_TREND"));
    ASSERT_GT(trend->getCount(), 0);
    for (int i = 0; i < trend->getCount(); ++i) {
        const double mets = trend->getValue(i);
        const bool aStagesFigure = std::any_of(stages.begin(), stages.end(), [mets](double m) {
            return std::abs(mets - m) <= std::abs(m) * 1e-5 + 1e-9;
        });
        if (!aStagesFigure) {
            ADD_FAILURE() << "METs trend at " << i << ": " << mets << ", no stage's figure";
            break;
        }
    }
    expectStoredFigure(trend->getValue(trend->getCount() - 1), stages.back(), "METs trend at the end");
    expectStoredFigure(static_cast<TValue*>(study.results->getResult("MAX_METS"))->value, maximum, "MAX_METS");
    expectStoredFigure(static_cast<TValue*>(study.results->getResult("MAX_VO2"))->value, 3.5 * maximum, "MAX_VO2");
}

}  // namespace

// Before its stage editor had limits, the program stored whatever number was
// typed ("1e308" for a speed, a sign too); the table is written here by the
// program's own writer, as it wrote it then. The start takes the protocol as
// any other, a test runs on it, and what the test leaves is numbers every
// reader takes: the study opens with the METs of the largest values an
// entry takes (9,999.9 W, 99.9 mph, 99.9 %), the sign kept, and backs up.
// The stage values are kept as stored, in the library and in the study.
TEST_F(StudyRoads, aTestOnAProtocolStoredWithStageValuesNoEntryTakesNow_leavesAStudyThatOpensAndBacksUp)
{
    constexpr double kLargest = std::numeric_limits<double>::max();
    constexpr int kTreadmill = TErgoProtocol::TREADMILL, kErgometer = TErgoProtocol::ERGOMETER;
    // The fastest, steepest and heaviest stage an entry takes.
    constexpr double kFastestKmh = 99.9 * 1.609344, kSteepest = 99.9, kHeaviestWatts = 9999.9;
    constexpr double kWeightKg = 70;  // as the study data dialog is given it below
    const struct {
        const char* name;
        int type;
        double speed, incline, workload;
        double metsKmh, metsPercent, metsWatts;  // the stage as its METs take it
    } cases[] = {
        {"speed 1e308, level", kTreadmill, 1e308, 0, 0, kFastestKmh, 0, 0},
        {"speed 1e308, uphill", kTreadmill, 1e308, 10, 0, kFastestKmh, 10, 0},
        {"speed -1e308", kTreadmill, -1e308, 10, 0, -kFastestKmh, 10, 0},
        {"speed and incline the largest double", kTreadmill, kLargest, kLargest, 0, kFastestKmh, kSteepest, 0},
        {"speed the largest double, incline its negative", kTreadmill, kLargest, -kLargest, 0, kFastestKmh, -kSteepest, 0},
        {"incline 1e308", kTreadmill, 5, 1e308, 0, 5, kSteepest, 0},
        {"incline the largest double", kTreadmill, 5, kLargest, 0, 5, kSteepest, 0},
        {"incline -1e308", kTreadmill, 5, -1e308, 0, 5, -kSteepest, 0},
        {"speed and incline just past what is typed", kTreadmill, 100, 100, 0, 100, kSteepest, 0},
        {"workload 1e308", kErgometer, 0, 0, 1e308, 0, 0, kHeaviestWatts},
        {"workload -1e308", kErgometer, 0, 0, -1e308, 0, 0, -kHeaviestWatts},
        {"workload the largest double", kErgometer, 0, 0, kLargest, 0, 0, kHeaviestWatts},
        {"workload just past what is typed", kErgometer, 0, 0, 10000, 0, 0, kHeaviestWatts},
    };
    config().setConfig("adquisition/source", "DEMO");
    const std::string table = databaseFolder + "/PROTOCOLS";
    // Each case to its end or its first fatal failure; the next runs all the same.
    const auto runCase = [&](const auto& c) {
        reftables::TProtocolMap library;
        ASSERT_TRUE(reftables::loadProtocols(table, library));
        TErgoProtocol stored;
        stored.setType(c.type);
        stored.setMode(TErgoProtocol::STAGE);
        stored.setName("Anterior");
        const struct {
            int phase;
            double seconds;
            bool moving;
        } stages[] = {{TErgoProtocolStage::REST, 8, false},
                      {TErgoProtocolStage::EXERCISE, 600, true},
                      {TErgoProtocolStage::RECOVERY, 60, false}};
        for (const auto& s : stages) {
            TErgoProtocolStage* stage = stored.insertStage(stored.getStageCount());
            stage->setPhase(s.phase);
            stage->setDuration(s.seconds);
            if (c.type == kTreadmill) {
                stage->setParameter("speed", s.moving ? c.speed : 0, "km/h");
                stage->setParameter("incline", s.moving ? c.incline : 0, "%");
            } else {
                stage->setParameter("workload", s.moving ? c.workload : 0, "watts");
            }
        }
        library["Anterior"] = stored;
        reftables::saveProtocols(table, library);
        const std::string tableBytes = fileBytes(table);

        messages.clear();
        window.reset();  // the case before's window, and the database it installed
        TMainForm& main = start();
        EXPECT_TRUE(messages.asked().empty()) << "the start finds nothing damaged: "
                                              << messages.texts().join("\n").toStdString();
        TShortSession session(40);
        main.roads->runSession = std::ref(session);
        dialogs.expect([](QDialog& d) {
            d.findChild<QLineEdit*>("edSurname")->setText("Anterior");
            d.findChild<QLineEdit*>("edName")->setText("Ana");
            d.findChild<TStoredDateEdit*>("dtBirthDate")->setDate(QDate(1964, 4, 12));
            d.findChild<QLineEdit*>("edPatientWeight")->setText("70");
            return TScriptedDialogs::acceptThroughDialog(d);
        });
        dialogs.expect([&](QDialog& d) {
            d.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(c.type);
            auto* list = d.findChild<QComboBox*>("cbProtocolList");
            list->setCurrentIndex(list->findData(QStringLiteral("Anterior")));
            EXPECT_GE(list->currentIndex(), 0);
            return TScriptedDialogs::acceptThroughDialog(d);
        });
        main.action("FileNew")->trigger();
        EXPECT_TRUE(dialogs.allRun());
        EXPECT_TRUE(messages.asked().empty()) << messages.texts().join("\n").toStdString();
        TFormStudy* shown = main.activeStudyWindow();
        ASSERT_NE(shown, nullptr) << messages.texts().join("\n").toStdString();
        const int id = shown->study->id;
        ASSERT_GE(shown->study->protocol->getStageCount(), 2) << "the test reached the stage that moves";
        shown->close();

        // Opened again from its files, as the operator opens it.
        openThroughDialog(id);
        EXPECT_TRUE(messages.asked().empty()) << messages.texts().join("\n").toStdString();
        TFormStudy* window = main.activeStudyWindow();
        ASSERT_NE(window, nullptr) << "the study does not open";
        TErgoStudy* reopened = window->study;
        // The test ended in the stage that moves, after the rest.
        const bool treadmill = c.type == kTreadmill;
        const double rest = treadmill ? treadmillMETs(0, 0) : cycleMETs(0, kWeightKg);
        const double moving =
            treadmill ? treadmillMETs(c.metsKmh, c.metsPercent) : cycleMETs(c.metsWatts, kWeightKg);
        expectStudyMETs(*reopened, {rest, moving});
        // The stage that moved is the one stored, not one the arithmetic took.
        const TErgoProtocolStage* moved = reopened->protocol->getStage(1);
        if (c.type == kTreadmill) {
            EXPECT_EQ(moved->getParameter("speed", "km/h"), c.speed);
            EXPECT_EQ(moved->getParameter("incline", "%"), c.incline);
        } else {
            EXPECT_EQ(moved->getParameter("workload", "watts"), c.workload);
        }
        window->close();
        const std::string zip = temp.file("copia.zip");
        try {
            ErgoDatabase->archiveStudies({std::to_string(id)}, zip.c_str());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the backup is refused: " << e.what();
        }
        EXPECT_TRUE(fileBytes(table) == tableBytes) << "the library is written as it was";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runCase(c);
    }
}

// The weight the study data dialog stores on each desktop of the program's
// languages, typed with either decimal key or pasted with blanks around, or
// not given, and what a cycle-ergometer test on it leaves: the METs of each
// stage, the trend, the maximum and the VO2 of the number typed, as the
// study opened again from its files holds them, and the body-mass index its
// report prints.
TEST_F(StudyRoads, aWeightStoredOnAnyDesktopGivesTheMETsAndTheIndexOfTheNumberTyped)
{
    const struct {
        const char* language;
        const char* locale;
        char separator;  // the one the desktop's boxes store
    } desktops[] = {{"es", "es_ES.UTF-8", ','}, {"it", "it_IT.UTF-8", ','}, {"pt", "pt_BR.UTF-8", ','},
                    {"en", "en_US.UTF-8", '.'}};
    const struct {
        const char* entered;
        bool pasted;  // else typed key by key
        std::optional<double> kg;
    } weights[] = {{"72,5", false, 72.5}, {"72.5", false, 72.5}, {"72", false, 72},
                   {"60,9", false, 60.9}, {" 70 ", true, 70},    {"", false, std::nullopt}};
    const double loads[] = {0, 100, 250};
    constexpr double kHeightM = 1.70;

    config().setConfig("adquisition/source", "DEMO");
    {
        const std::string table = databaseFolder + "/PROTOCOLS";
        reftables::TProtocolMap library;
        ASSERT_TRUE(reftables::loadProtocols(table, library));
        TErgoProtocol cycle;
        cycle.setType(TErgoProtocol::ERGOMETER);
        cycle.setMode(TErgoProtocol::STAGE);
        cycle.setName("Ciclo");
        const struct {
            int phase;
            double seconds;
        } stages[] = {{TErgoProtocolStage::REST, 4}, {TErgoProtocolStage::EXERCISE, 6}, {TErgoProtocolStage::EXERCISE, 600}};
        for (size_t i = 0; i < std::size(stages); ++i) {
            TErgoProtocolStage* stage = cycle.insertStage(cycle.getStageCount());
            stage->setPhase(stages[i].phase);
            stage->setDuration(stages[i].seconds);
            stage->setParameter("workload", loads[i], "watts");
        }
        // Never reached: the test ends in the heaviest stage.
        TErgoProtocolStage* recovery = cycle.insertStage(cycle.getStageCount());
        recovery->setPhase(TErgoProtocolStage::RECOVERY);
        recovery->setDuration(60);
        recovery->setParameter("workload", 0, "watts");
        library["Ciclo"] = cycle;
        reftables::saveProtocols(table, library);
    }
    for (const auto& desktop : desktops) {
        TDesktopLocale locale(desktop.locale);
        ASSERT_TRUE(locale.active()) << desktop.locale;
        config().setConfig("language/application", desktop.language);
        window.reset();
        TMainForm& main = start();
        for (const auto& weight : weights) {
            SCOPED_TRACE(std::string("\"") + weight.entered + "\" on " + desktop.locale);
            std::string stored = weight.entered;
            // The boxes turn either decimal key into the desktop's separator;
            // the study's files keep no blanks around a value.
            if (!weight.pasted)
                std::replace_if(stored.begin(), stored.end(), [](char c) { return c == '.' || c == ','; }, desktop.separator);
            stored.erase(0, stored.find_first_not_of(' '));
            stored.erase(stored.find_last_not_of(' ') + 1);
            messages.clear();
            TShortSession session(20);
            main.roads->runSession = std::ref(session);
            dialogs.expect([&weight](QDialog& d) {
                d.findChild<QLineEdit*>("edSurname")->setText("Pesada");
                d.findChild<QLineEdit*>("edName")->setText("Ana");
                d.findChild<TStoredDateEdit*>("dtBirthDate")->setDate(QDate(1964, 4, 12));
                auto* box = d.findChild<QLineEdit*>("edPatientWeight");
                box->clear();
                if (weight.pasted) {
                    QApplication::clipboard()->setText(QString::fromLatin1(weight.entered));
                    box->paste();
                } else {
                    typeKeys(box, QString::fromLatin1(weight.entered));
                }
                auto* height = d.findChild<QLineEdit*>("edPatientHeight");
                height->clear();
                typeKeys(height, QStringLiteral("1.70"));
                return TScriptedDialogs::acceptThroughDialog(d);
            });
            dialogs.expect([](QDialog& d) {
                d.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(TErgoProtocol::ERGOMETER);
                auto* list = d.findChild<QComboBox*>("cbProtocolList");
                list->setCurrentIndex(list->findData(QStringLiteral("Ciclo")));
                EXPECT_GE(list->currentIndex(), 0);
                return TScriptedDialogs::acceptThroughDialog(d);
            });
            main.action("FileNew")->trigger();
            ASSERT_TRUE(dialogs.allRun());
            ASSERT_TRUE(messages.asked().empty()) << messages.texts().join("\n").toStdString();
            TFormStudy* shown = main.activeStudyWindow();
            ASSERT_NE(shown, nullptr);
            const int id = shown->study->id;
            shown->close();

            openThroughDialog(id);
            TFormStudy* opened = main.activeStudyWindow();
            ASSERT_NE(opened, nullptr) << "the study does not open";
            TErgoStudy& study = *opened->study;
            // Stored as the box showed it, whichever figures are read from it.
            EXPECT_EQ(study.demographics["patient/weight"], stored);
            std::vector<double> mets;
            for (const double watts : loads) mets.push_back(weight.kg ? cycleMETs(watts, *weight.kg) : 0.0);
            expectStudyMETs(study, mets);
            const QString index = weight.kg ? formatUserFixed(*weight.kg / (kHeightM * kHeightM), 2) : QStringLiteral("---");
            EXPECT_EQ(reportvalues::bodyMassIndex(study.demographics["patient/weight"], study.demographics["patient/height"])
                          .trimmed(),
                      index);
            opened->close();
        }
    }
}
