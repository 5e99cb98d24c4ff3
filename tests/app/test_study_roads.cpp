// File > New and "Datos del estudio" through the real main window, with
// scripted dialogs and messages; the live session is replaced by a short
// headless run of the test manager where a road needs a recording.
#include "ShellFixture.h"

#include "app/TFormProtocolEdit.h"
#include "app/TFormStudyData.h"
#include "app/TStudyRoads.h"
#include "engine/IErgoManagerObserver.h"
#include "engine/TErgoManager.h"
#include "engine/TErgoProtocol.h"
#include "engine/TSimRealTimeSourceDouble.h"
#include "platform/base/FixedText.h"
#include "platform/qt/TQtUiHandOver.h"
#include "review/TFormStudy.h"
#include "signal/TBeat.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

#include <chrono>
#include <stdexcept>

using shelltest::TShellFixture;

namespace {

void fillNewPatient(TScriptedDialogs& dialogs, const char* surname)
{
    dialogs.expect([surname](QDialog& d) {
        d.findChild<QLineEdit*>("edSurname")->setText(surname);
        d.findChild<QLineEdit*>("edName")->setText("Ana");
        d.findChild<QDateEdit*>("dtBirthDate")->setDate(QDate(1964, 4, 12));
        return TScriptedDialogs::acceptThroughDialog(d);
    });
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
    void operator()(TSource* source, TErgoStudy* study, TErgoProtocol* protocol, TErgoController* controller,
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
        m.stopAcquisition();
        manager = nullptr;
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

class StudyRoads : public TShellFixture {
protected:
    void SetUp() override
    {
        TShellFixture::SetUp();
        if (IsSkipped()) return;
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
    main.roads->runSession = [&](TSource*, TErgoStudy* study, TErgoProtocol*, TErgoController*, const QString&) {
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
}
