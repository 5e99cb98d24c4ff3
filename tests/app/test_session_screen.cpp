// The live session screen driven as the operator drives it: the demo
// recording at test pacing, the simulated treadmill, monitoring, "Iniciar",
// the protocol started on the first beat, stages by time, N and R, blood
// pressures, a stage comment, events through the event editor, strips
// printed into a PDF printer, and the end of the test after the prompt, with
// the study checked on disk.
#include "app/TFormSession.h"
#include "DemoStudy.h"
#include "displays/TLinearEcgDisplay.h"
#include "displays/TSignalMonitorDisplay.h"
#include "displays/TTrendChart.h"
#include "engine/IErgoManagerObserver.h"
#include "engine/TErgoManager.h"
#include "engine/TErgoProtocolStage.h"
#include "engine/TErgoResultSet.h"
#include "engine/TSimRealTimeSourceDouble.h"
#include "engine/TTrend.h"
#include "engine/TValueArray.h"
#include "platform/config/TIniFile.h"
#include "platform/i18n/Translation.h"
#include "platform/controller/TSimulatedErgoController.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TQtUiHandOver.h"
#include "reports/engine/TfrPrinting.h"
#include "reports/engine/TfrReport.h"
#include "reports/objects/ReportObjects.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/objects/TfrSignalView.h"
#include "review/TFormEventEditor.h"
#include "review/TFrameConclusionView.h"
#include "review/TFrameTableView.h"
#include "signal/TBeatAverager.h"
#include "signal/TRawFileBeatList.h"
#include "signal/Vector.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TXmlFileErgoEventList.h"
#include "support/Built.h"
#include "support/qt/ItemMeasures.h"
#include "support/qt/StageComments.h"
#include "support/RecordingSummary.h"
#include "support/Sanitized.h"
#include "support/TempDir.h"
#include "support/qt/TScriptedDialogs.h"
#include "support/qt/TScriptedMessages.h"
#include "support/qt/TTestPrintSystem.h"
#include "support/qt/TTestDatabase.h"
#include "support/qt/TurnClock.h"
#include "support/qt/UserNumbers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr int kChannels = 13;

TErgoProtocol shortProtocol()
{
    struct TPlan {
        int phase;
        double seconds, speed, incline;
    };
    const TPlan plan[] = {{TErgoProtocolStage::REST, 12, 0, 0},
                          {TErgoProtocolStage::EXERCISE, 60, 2.7, 10},
                          {TErgoProtocolStage::EXERCISE, 60, 4.0, 12},
                          {TErgoProtocolStage::EXERCISE, 60, 5.4, 14},
                          {TErgoProtocolStage::RECOVERY, 60, 0, 0}};
    TErgoProtocol p;
    p.setName("Prueba corta");
    p.setAutoPrint(true);
    for (const TPlan& s : plan) {
        TErgoProtocolStage* stage = p.insertStage(p.getStageCount());
        stage->setPhase(s.phase);
        stage->setDuration(s.seconds);
        stage->setPrintStage(s.phase == TErgoProtocolStage::REST);
        stage->setStageVisible(true);
        stage->setParameter("speed", s.speed, "km/h");
        stage->setParameter("incline", s.incline, "%");
    }
    return p;
}

// Everything the test acquired, beside the screen: every live sample from the
// protocol's start, read on each block before the live ring drops it, and
// each closed stage's averaged beats as the manager held them.
class TAcquisitionWitness : public IErgoManagerObserver {
public:
    explicit TAcquisitionWitness(TErgoManager* manager) : manager(manager), next(manager->getStartSample()), leads(kChannels) {}
    void onData() override { capture(); }
    // The end of the test closes its last stage: what the live signal holds
    // then is the whole test.
    void capture()
    {
        TSignal* live = manager->getSignal();
        const int end = manager->isProtocolRunning() ? live->getSampleCount() : next;
        if (end <= next) return;
        for (int c = 0; c < kChannels; ++c) {
            std::vector<double>& lead = leads[static_cast<size_t>(c)];
            lead.resize(lead.size() + static_cast<size_t>(end - next));
            live->getSamples(c, next, end - next, lead.data() + lead.size() - static_cast<size_t>(end - next));
        }
        next = end;
    }
    void onBeat(TBeat* beat) override { beatTimes.push_back(beat->time); }
    void onProtocolStarted() override {}
    void onStageChanged() override
    {
        capture();
        std::vector<std::vector<double>> stage;
        for (int i = 0; i < kChannels; ++i) {
            const Vector average = manager->getAverager()->getAverage(i);
            stage.emplace_back(average.data, average.data + manager->getAverager()->getLength());
        }
        stages.push_back(std::move(stage));
    }
    void onProtocolFinished() override {}
    void onMessage(const char* text) override { messages.push_back(text); }

    // Compares a stored study with what was acquired: the first difference
    // of each lead, and each stage's averaged beat in its own slot.
    void expectStoredIn(TErgoStudy& stored) const
    {
        const int samples = static_cast<int>(leads[0].size());
        ASSERT_EQ(stored.signal->getSampleCount(), samples) << "every acquired sample, none made up";
        std::vector<double> lead(static_cast<size_t>(samples));
        for (int c = 0; c < kChannels; ++c) {
            stored.signal->getSamples(c, 0, samples, lead.data());
            const auto differs = std::mismatch(lead.begin(), lead.end(), leads[static_cast<size_t>(c)].begin());
            EXPECT_EQ(differs.first - lead.begin(), samples) << "lead " << c << ": the first sample that differs";
        }
        ASSERT_EQ(stored.protocol->getStageCount(), static_cast<int>(stages.size()));
        const int length = manager == nullptr || stages.empty() ? 0 : static_cast<int>(stages[0][0].size());
        ASSERT_EQ(stored.averages->getSampleCount(), length * static_cast<int>(stages.size()));
        std::vector<double> average(static_cast<size_t>(length));
        for (size_t k = 0; k < stages.size(); ++k) {
            for (int c = 0; c < kChannels; ++c) {
                stored.averages->getSamples(c, static_cast<int>(k) * length, length, average.data());
                for (int i = 0; i < length; ++i)
                    ASSERT_NEAR(average[static_cast<size_t>(i)], stages[k][static_cast<size_t>(c)][static_cast<size_t>(i)], 1.0)
                        << "stage " << k << " lead " << c;
            }
        }
    }

    TErgoManager* manager;
    int next;
    std::vector<std::vector<double>> leads;
    // The beats heard, on the test's clock.
    std::vector<double> beatTimes;
    std::vector<std::vector<std::vector<double>>> stages;
    std::vector<std::string> messages;
};

class SessionScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerReportObjects(); }

    void SetUp() override
    {
        ASSERT_BUILT(demoRecordingPath());
        uihandover::install(&handOver);
        StudySummary summary = recordingSummary();
        fixedtext::store(summary.patientAge, "55");
        fixedtext::store(summary.patientTrainingZoneMax, "165");
        fixedtext::store(summary.patientTrainingZoneSubMax, "140");
        fixedtext::store(summary.studyDateTime, "20261212150000");
        study = db->createStudy(&summary);
        studyId = study->id;
        source = std::make_unique<TSimRealTimeSourceDouble>(demoRecordingPath().c_str(), kChannels, 250, 2.0, 2, 10, 0);
        source->setPacing(60);
        controller = TErgoController::createController(TSimulatedErgoController::TREADMILL_NAME, "/dev/ttyUSB0");
        treadmill = TSimulatedErgoController::lastCreated();
        pdfPath = (scratch.path() / "strip.pdf").string();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdfPath));
    }
    void TearDown() override
    {
        form.reset();
        if (controller != nullptr) TErgoController::freeController(controller);
        if (study != nullptr) db->closeStudy(study);
        uihandover::install(nullptr);
    }

    TFormSession& makeForm()
    {
        form = std::make_unique<TFormSession>(nullptr, source.get(), study, &protocol, controller);
        form->setPrinter(&printer);
        form->resize(1400, 900);
        return *form;
    }
    template <typename T>
    T* child(const char* name)
    {
        T* found = form->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(const char* name) { return child<QLabel>(name)->text(); }
    // The study saved and closed as the new-study road does after the
    // screen, then opened in a fresh database object as the next start does.
    void expectStoredAfterTheRoad(const TAcquisitionWitness& witness)
    {
        db->saveStudy(study);
        db->closeStudy(study);
        study = nullptr;
        TVclErgoDatabase fresh(db.databaseFolder, std::make_unique<TIniConfiguration>(scratch.path() / "DB.ini"));
        TErgoStudy* reopened = fresh.openStudy(studyId);
        ASSERT_NE(reopened, nullptr);
        witness.expectStoredIn(*reopened);
        fresh.closeStudy(reopened);
    }
    // The screen shown, "Iniciar" pressed and a few seconds recorded, with a
    // witness of all that is acquired from the protocol's start.
    std::unique_ptr<TAcquisitionWitness> startWatchedTest()
    {
        TFormSession& screen = makeForm();
        screen.show();
        child<QPushButton>("btStart")->click();
        EXPECT_TRUE(waitFor([&] { return screen.getManager()->isProtocolRunning(); }));
        auto witness = std::make_unique<TAcquisitionWitness>(screen.getManager());
        screen.getManager()->observers.push_back(witness.get());
        EXPECT_TRUE(waitFor([&] { return recorded() > 3.0; }));
        return witness;
    }
    bool waitFor(const std::function<bool()>& condition, int ms = 20000)
    {
        return QTest::qWaitFor(condition, ms);
    }
    double recorded() const { return study->signal->getDuration(); }
    static void key(QWidget* target, char c)
    {
        QTest::keyClick(target, static_cast<Qt::Key>(QChar(c).toUpper().unicode()), Qt::NoModifier);
    }

    TTestDatabase db;
    TQtUiHandOver handOver;
    TScriptedMessages messageBoxes;
    TScriptedDialogs dialogBoxes;
    TTempDir scratch;
    TErgoStudy* study = nullptr;
    int studyId = 0;
    TErgoProtocol protocol = shortProtocol();
    std::unique_ptr<TSimRealTimeSourceDouble> source;
    TErgoController* controller = nullptr;
    TSimulatedErgoController* treadmill = nullptr;
    std::string pdfPath;
    QPrinter printer{QPrinter::HighResolution};
    std::unique_ptr<TFormSession> form;
};

// Fills the event editor and presses its OK, so its own checks run.
TScriptedDialogs::TStep editEvent(const QString& description, int action)
{
    return [description, action](QDialog& dialog) {
        auto& editor = static_cast<TFormEventEditor&>(dialog);
        if (!description.isNull()) dialog.findChild<QLineEdit*>("edDescription")->setText(description);
        editor.action = action;
        // The editor takes the action its buttons show when it is accepted.
        if (auto* choice = dialog.findChild<QRadioButton*>(QString("rgAction%1").arg(action))) choice->setChecked(true);
        return TScriptedDialogs::acceptThroughDialog(dialog);
    };
}

}  // namespace

TEST_F(SessionScreen, wholeTestFromMonitoringToTheStudyOnDisk)
{
    TFormSession& screen = makeForm();
    screen.show();
    auto* btStart = child<QPushButton>("btStart");
    auto* ecgDisplay0 = child<TLinearEcgDisplay>("ecgDisplay0");
    auto* ecgDisplay1 = child<TSignalMonitorDisplay>("ecgDisplay1");

    // Monitoring: the ECG flows, nothing is detected or recorded.
    ASSERT_TRUE(waitFor([&] { return screen.getManager()->getSignal()->getDuration() > 3.0; }));
    EXPECT_TRUE(btStart->isEnabled());
    EXPECT_FALSE(child<QPushButton>("btEnd")->isEnabled());
    EXPECT_EQ(recorded(), 0.0);
    EXPECT_EQ(text("lbStage"), "---");

    // The operator blanks aVR before "Iniciar": the detecting manager keeps it.
    screen.getManager()->setClearLead(3, true);
    btStart->click();
    EXPECT_FALSE(btStart->isEnabled());
    EXPECT_NE(screen.getManager()->getClearLeads()[3], 0);
    EXPECT_EQ(screen.getManager()->getClearLeads()[2], 0);

    // The first beat with a rate starts the protocol.
    ASSERT_TRUE(waitFor([&] { return screen.getManager()->isProtocolRunning(); }));
    EXPECT_EQ(text("lbStage"), QString::fromUtf8("1º Reposo"));
    EXPECT_TRUE(child<QPushButton>("btEnd")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("btRecovery")->isEnabled());
    EXPECT_FALSE(child<QPlainTextEdit>("memoComment")->isReadOnly());
    EXPECT_EQ(text("lbStageDuration"), "00:12");

    // The rest stage ends by time; its end prints a strip (auto print).
    ASSERT_TRUE(waitFor([&] { return study->protocol->getStageCount() == 1; }));
    EXPECT_EQ(text("lbStage"), QString::fromUtf8("1º Esfuerzo"));
    EXPECT_EQ(text("lbSpeed"), userNumber("2.7 km/h"));
    EXPECT_EQ(text("lbIncline"), userNumber("10.0 %"));
    EXPECT_TRUE(child<QPushButton>("btRecovery")->isEnabled());
    ASSERT_TRUE(std::filesystem::exists(pdfPath)) << "the end of the rest stage printed nothing";
    {
        const auto* strip = dynamic_cast<const TfrSignalView*>(screen.stripReport().findObject("CurrentStripGraphic"));
        ASSERT_NE(strip, nullptr);
    }
    std::filesystem::remove(pdfPath);

    // Stage clock and gauge move with the recording.
    ASSERT_TRUE(waitFor([&] { return recorded() > 20.0; }));
    QTest::qWait(50);
    EXPECT_GT(child<QProgressBar>("gaugeStageProgress")->value(), 0);
    EXPECT_LE(child<QProgressBar>("gaugeStageProgress")->value(), 100);
    EXPECT_NE(text("lbBPM"), "---");

    // Pressures: 119/120 refused, 140/90 recorded.
    auto* edSys = child<QLineEdit>("edSysBP");
    auto* edDia = child<QLineEdit>("edDiaBP");
    auto* bbPressure = child<QPushButton>("bbPressure");
    EXPECT_TRUE(edSys->isEnabled());
    edSys->setText("119");
    edDia->setText("120");
    ASSERT_TRUE(bbPressure->isEnabled());
    bbPressure->click();
    EXPECT_EQ(messageBoxes.texts().last(), QString::fromUtf8("Valores de presión inválidos"));
    auto* sysTrend = dynamic_cast<TTrend*>(study->results->getResult("SYS_BP_TREND"));
    ASSERT_NE(sysTrend, nullptr);
    EXPECT_EQ(sysTrend->getCount(), 0);
    edSys->clear();
    QTest::keyClicks(edSys, "140");
    edDia->clear();
    QTest::keyClicks(edDia, "90");
    bbPressure->click();
    ASSERT_EQ(sysTrend->getCount(), 1);
    EXPECT_EQ(sysTrend->getValue(0), 140.0);
    EXPECT_FALSE(bbPressure->isEnabled());

    // The stage comment goes to the current stage.
    auto* memo = child<QPlainTextEdit>("memoComment");
    memo->setFocus();
    memo->selectAll();
    QTest::keyClicks(memo, "Sin dolor");
    auto* btComment = child<QPushButton>("btCommentUpdate");
    ASSERT_TRUE(btComment->isEnabled());
    btComment->click();
    EXPECT_FALSE(btComment->isEnabled());

    // N: the next exercise stage at once.
    key(ecgDisplay1, 'n');
    EXPECT_EQ(study->protocol->getStageCount(), 2);
    EXPECT_EQ(text("lbStage"), QString::fromUtf8("2º Esfuerzo"));
    EXPECT_EQ(text("lbSpeed"), userNumber("4.0 km/h"));

    // Space: an event over the strip's window, saved with its description.
    ASSERT_TRUE(waitFor([&] { return recorded() > 30.0; }));
    dialogBoxes.expect(editEvent(QString::fromUtf8("Depresión ST"), 0));
    const double shownStart = ecgDisplay0->startTime;
    const double shownSpan = ecgDisplay0->viewSpan;
    QTest::keyClick(ecgDisplay1, Qt::Key_Space);
    ASSERT_TRUE(dialogBoxes.allRun());
    const int events = study->events->count();
    ASSERT_GE(events, 3);
    TErgoEvent* marked = study->events->getEvent(events - 1);
    EXPECT_STREQ(marked->getDescription(), "Depresión ST");
    EXPECT_NEAR(marked->position, shownStart, 1.0);
    EXPECT_NEAR(marked->duration, shownSpan, 1.0);

    // A double click on a monitor marks the monitor's last span of recording.
    auto* ecgDisplay2 = child<TSignalMonitorDisplay>("ecgDisplay2");
    dialogBoxes.expect(editEvent(QString::fromUtf8("Monitor"), 0));
    const double clickedAt = recorded();
    QTest::mouseDClick(ecgDisplay2, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    ASSERT_TRUE(dialogBoxes.allRun());
    ASSERT_EQ(study->events->count(), events + 1);
    EXPECT_NEAR(study->events->getEvent(events)->position, clickedAt - ecgDisplay2->viewSpan, 1.0);
    EXPECT_NEAR(study->events->getEvent(events)->duration, ecgDisplay2->viewSpan, 1.0);

    // The print button prints the strip shown: same clock, same samples.
    dialogBoxes.expect(editEvent(QString(), 1));
    const double printStart = ecgDisplay0->startTime;
    child<QToolButton>("tbPrint")->click();
    ASSERT_TRUE(dialogBoxes.allRun());
    EXPECT_EQ(study->events->count(), events + 1) << "printing alone saves no event";
    ASSERT_TRUE(std::filesystem::exists(pdfPath));
    EXPECT_GT(std::filesystem::file_size(pdfPath), 1000u);
    TfrReport& report = screen.stripReport();
    ASSERT_EQ(report.preparedPageCount(), 1);
    const TfrSignalView* printed = nullptr;
    for (const auto& object : report.preparedPage(0).objects) {
        if (object->name() == "CurrentStripGraphic") printed = dynamic_cast<const TfrSignalView*>(object.get());
    }
    ASSERT_NE(printed, nullptr);
    EXPECT_DOUBLE_EQ(printed->startTime, printStart);
    EXPECT_NEAR(printed->viewTime, 7.511, 0.001);
    ASSERT_EQ(printed->leadCount, kChannels);
    const int first = study->signal->timeToSample(printStart);
    ASSERT_GT(printed->sampleCount, 1000);
    for (int lead : {1, 7}) {
        for (int k : {0, printed->sampleCount / 2, printed->sampleCount - 1}) {
            EXPECT_EQ(printed->leadSamples(lead)[k], study->signal->getSample(lead, first + k))
                << "lead " << lead << " sample " << k;
        }
    }

    // R: straight to recovery.
    key(ecgDisplay1, 'r');
    EXPECT_EQ(text("lbStage"), QString::fromUtf8("1º Recuperación"));
    EXPECT_FALSE(child<QPushButton>("btRecovery")->isEnabled());
    key(ecgDisplay1, 'r');  // nothing outside an exercise stage
    EXPECT_EQ(study->protocol->getStageCount(), 3);

    // A conclusion typed on the screen.
    auto* conclusion = child<QTextEdit>("richEditText");
    QTest::keyClicks(conclusion, "Prueba negativa");

    // Esc: No keeps the test running, Yes ends it.
    ASSERT_TRUE(waitFor([&] { return recorded() > 40.0; }));
    messageBoxes.clear();
    messageBoxes.answer(messages::mbNo);
    QTest::keyClick(ecgDisplay1, Qt::Key_Escape);
    ASSERT_EQ(messageBoxes.texts(), QStringList{"Desea finalizar el protocolo?"});
    EXPECT_EQ(messageBoxes.asked().front().caption, QString::fromUtf8("Atención"));
    EXPECT_TRUE(screen.isVisible());
    EXPECT_TRUE(screen.getManager()->isProtocolRunning());
    messageBoxes.answer(messages::mbYes);
    QTest::keyClick(ecgDisplay1, Qt::Key_Escape);
    EXPECT_FALSE(screen.isVisible());
    EXPECT_EQ(screen.result(), QDialog::Accepted);
    EXPECT_TRUE(screen.wasRecorded());
    EXPECT_FALSE(screen.getManager()->isProtocolRunning());
    // Beats still handed over while the screen is closing start nothing.
    QTest::qWait(300);
    EXPECT_FALSE(screen.getManager()->isProtocolRunning());
    form.reset();

    // The study as the new-study road finds it, closed and opened again.
    EXPECT_NE(study->demographics["conclusion"].find("Prueba negativa"), std::string::npos);
    db->saveStudy(study);
    db->closeStudy(study);
    study = db->openStudy(studyId);
    ASSERT_NE(study, nullptr);
    ASSERT_EQ(study->protocol->getStageCount(), 4);  // rest, two exercise, recovery
    EXPECT_STREQ(study->protocol->getStage(1)->getComment(), "Sin dolor");
    EXPECT_EQ(study->averages->getSampleCount(), 4 * 200);
    EXPECT_EQ(study->events->count(), events + 3) << "the monitor's event and the ends of the last two stages";
    bool found = false;
    for (int i = 0; i < study->events->count(); ++i)
        found = found || std::string(study->events->getEvent(i)->getDescription()) == "Depresión ST";
    EXPECT_TRUE(found);
    EXPECT_NE(study->demographics["conclusion"].find("Prueba negativa"), std::string::npos);

    // The treadmill got the stages in km/h.
    bool sawSpeed = false;
    for (const auto& call : treadmill->calls())
        sawSpeed = sawSpeed || (call.name == "speed" && std::abs(call.value - 4.0) < 1e-9);
    EXPECT_TRUE(sawSpeed);

    // The screen remembered its settings, the blanked lead among them.
    const TIniFile settings(TIniFile::pathForRegistryKey("Software\\Quorix\\Orvanta Zurizarozu"));
    EXPECT_EQ(settings.readValue("FormSession", "ClearLead[3]").value_or(""), "1");
    EXPECT_EQ(settings.readValue("FormSession", "ClearLead[2]").value_or(""), "0");
    EXPECT_EQ(settings.readValue("FormSession", "AutoStep").value_or(""), "1");
    EXPECT_EQ(settings.readValue("FormSession", "EcgDisplayChannel").value_or(""), "0");
}

// A pressure beyond the up-downs' highest is one slip of the keyboard: it is
// refused where it is typed, as an invalid pressure, and nothing of it is
// recorded. The highest the session takes is recorded with the double
// product at the heart rate of the moment, and the test ended opens at the
// next start with every value as it was recorded.
TEST_F(SessionScreen, aPressureBeyondTheUpDownsIsRefusedAndTheHighestTakenOpensAsRecorded)
{
    TFormSession& screen = makeForm();
    screen.show();
    child<QPushButton>("btStart")->click();
    ASSERT_TRUE(waitFor([&] { return screen.getManager()->isProtocolRunning(); }));
    ASSERT_TRUE(waitFor([&] { return recorded() > 15.0 && screen.getManager()->getHeartRate() > 0; }));
    auto* edSys = child<QLineEdit>("edSysBP");
    auto* edDia = child<QLineEdit>("edDiaBP");
    auto* bbPressure = child<QPushButton>("bbPressure");
    auto* sysTrend = dynamic_cast<TTrend*>(study->results->getResult("SYS_BP_TREND"));
    auto* dpTrend = dynamic_cast<TTrend*>(study->results->getResult("DP_TREND"));
    ASSERT_NE(sysTrend, nullptr);
    ASSERT_NE(dpTrend, nullptr);
    const struct {
        const char* systolic;
        const char* diastolic;
    } refused[] = {{"999", "80"}, {"301", "80"}, {"999", "999"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(std::string(r.systolic) + "/" + r.diastolic);
        messageBoxes.clear();
        edSys->selectAll();
        QTest::keyClicks(edSys, r.systolic);
        edDia->selectAll();
        QTest::keyClicks(edDia, r.diastolic);
        ASSERT_TRUE(bbPressure->isEnabled());
        bbPressure->click();
        EXPECT_EQ(messageBoxes.texts(), QStringList{QString::fromUtf8("Valores de presión inválidos")});
        EXPECT_EQ(sysTrend->getCount(), 0);
        EXPECT_EQ(edSys->text(), QString::fromUtf8(r.systolic)) << "the edit keeps its text";
    }
    messageBoxes.clear();
    edSys->selectAll();
    QTest::keyClicks(edSys, "300");
    edDia->selectAll();
    QTest::keyClicks(edDia, "300");
    const double heartRate = screen.getManager()->getHeartRate();
    bbPressure->click();
    EXPECT_TRUE(messageBoxes.texts().isEmpty());
    ASSERT_EQ(sysTrend->getCount(), 1);
    EXPECT_EQ(sysTrend->getValue(0), 300.0);
    ASSERT_EQ(dpTrend->getCount(), 1);
    EXPECT_DOUBLE_EQ(dpTrend->getValue(0), heartRate * 300);

    // Into the next stage, which closes this one with its pressures.
    key(child<TSignalMonitorDisplay>("ecgDisplay1"), 'n');
    ASSERT_TRUE(waitFor([&] { return recorded() > 20.0; }));
    messageBoxes.answer(messages::mbYes);
    QTest::keyClick(child<TSignalMonitorDisplay>("ecgDisplay1"), Qt::Key_Escape);
    ASSERT_TRUE(screen.wasRecorded());
    form.reset();
    const auto dpPerStage = dynamic_cast<TValueArray*>(study->results->getResult("DP_PER_STAGE"))->values;
    const auto sysPerStage = dynamic_cast<TValueArray*>(study->results->getResult("SYS_BP_PER_STAGE"))->values;
    EXPECT_NE(std::find(sysPerStage.begin(), sysPerStage.end(), 300.0), sysPerStage.end());
    const double dp = dpTrend->getValue(0);
    db->saveStudy(study);
    db->closeStudy(study);
    study = nullptr;
    TVclErgoDatabase fresh(db.databaseFolder, std::make_unique<TIniConfiguration>(scratch.path() / "DB.ini"));
    TErgoStudy* reopened = nullptr;
    try {
        reopened = fresh.openStudy(studyId);
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    ASSERT_NE(reopened, nullptr);
    const auto* stored = dynamic_cast<TTrend*>(reopened->results->getResult("DP_TREND"));
    ASSERT_EQ(stored->getCount(), 1);
    EXPECT_NEAR(stored->getValue(0), dp, 1e-3 * dp) << "written with six digits";
    EXPECT_EQ(dynamic_cast<TValueArray*>(reopened->results->getResult("DP_PER_STAGE"))->values.size(),
              dpPerStage.size());
    fresh.closeStudy(reopened);
}

TEST_F(SessionScreen, closingBeforeTheProtocolAsksNothingAndKeepsTheConclusion)
{
    TFormSession& screen = makeForm();
    screen.show();
    QTest::keyClicks(child<QTextEdit>("richEditText"), "Paciente no colabora");
    // Space, N and R do nothing before the protocol runs.
    QTest::keyClick(child<TSignalMonitorDisplay>("ecgDisplay1"), Qt::Key_Space);
    key(child<TSignalMonitorDisplay>("ecgDisplay1"), 'n');
    EXPECT_TRUE(dialogBoxes.shown().isEmpty());
    child<QPushButton>("btStart")->click();
    screen.close();
    EXPECT_FALSE(screen.isVisible());
    EXPECT_TRUE(messageBoxes.asked().empty());
    EXPECT_FALSE(screen.wasRecorded());
    EXPECT_NE(study->demographics["conclusion"].find("Paciente no colabora"), std::string::npos);
}

TEST_F(SessionScreen, unitsAreReadWhenShownAndMessagesShowAsWritten)
{
    db->setConfig("workingUnits/treadmillSpeed", "km/h");
    TFormSession& screen = makeForm();
    // Changed after the screen was made: the label and the value follow.
    db->setConfig("workingUnits/treadmillSpeed", "mph");
    screen.show();
    child<QPushButton>("btStart")->click();
    ASSERT_TRUE(waitFor([&] { return study->protocol->getStageCount() == 1; }));
    EXPECT_EQ(text("lbSpeed"), userNumber("1.7 mph"));
    bool sawSpeed = false;
    for (const auto& call : treadmill->calls())
        sawSpeed = sawSpeed || (call.name == "speed" && std::abs(call.value - 2.7) < 1e-9);
    EXPECT_TRUE(sawSpeed) << "the treadmill runs at the stage's own speed";

    // Without a printer the operator is told so, and nothing fails.
    {
        const TTestPrintSystem noPrinters;
        screen.setPrinter(nullptr);
        messageBoxes.clear();
        dialogBoxes.expect(editEvent(QString(), 1));
        child<QToolButton>("tbPrint")->click();
        ASSERT_TRUE(waitFor([&] { return !messageBoxes.asked().empty(); }));
        EXPECT_EQ(messageBoxes.texts(), QStringList{"No hay ninguna impresora instalada."});
        EXPECT_EQ(messageBoxes.asked().front().owner, &screen);
    }

    messageBoxes.clear();
    screen.showManagerMessage(TErgoManager::controllerLostMessage);
    ASSERT_EQ(messageBoxes.asked().size(), 1u);
    EXPECT_EQ(messageBoxes.asked()[0].text, QString::fromUtf8(TErgoManager::controllerLostMessage));
    EXPECT_EQ(messageBoxes.asked()[0].caption, QString::fromUtf8("Atención"));
    EXPECT_EQ(messageBoxes.asked()[0].buttons, messages::mbOK);
}

// What the live display hears from the manager, beside the screen.
class TBeatWitness : public IErgoManagerObserver {
public:
    void onData() override {}
    void onBeat(TBeat* beat) override { times.push_back(beat->time); }
    void onProtocolStarted() override {}
    void onStageChanged() override {}
    void onProtocolFinished() override {}
    void onMessage(const char* text) override { messages.push_back(text); }
    std::vector<double> times;
    std::vector<std::string> messages;
};

// The disk fills during the test (a file-size limit): the clock and the
// heart rate go on, the operator is told once on the screen without a box,
// and when space comes back every beat of the episode is written, in order.
TEST_F(SessionScreen, aFullDiskEpisodeKeepsTheLiveScreenAndEveryBeat)
{
    TFormSession& screen = makeForm();
    screen.show();
    child<QPushButton>("btStart")->click();
    ASSERT_TRUE(waitFor([&] { return screen.getManager()->isProtocolRunning() && recorded() > 3.0; }));
    TBeatWitness witness;
    TErgoManager* manager = screen.getManager();
    manager->observers.push_back(&witness);
    auto* notice = child<QLabel>("lbRecordingFailed");
    EXPECT_TRUE(notice->isHidden());
    const double episodeStart = recorded();
    const QString clockBefore = text("lbProtocolTimer");
    size_t beatsBefore = 0;
    bool noticeShown = false;
    QString noticeText;
    double live = 0.0;
    withFileSizeLimit(0, [&] {
        beatsBefore = witness.times.size();
        const double from = manager->getSignal()->getDuration();
        EXPECT_TRUE(waitFor([&] { return manager->getSignal()->getDuration() > from + 12.0; }));
        live = manager->getSignal()->getDuration() - from;
        noticeShown = !notice->isHidden();
        noticeText = notice->text();
    });
    const size_t episodeBeats = witness.times.size() - beatsBefore;
    EXPECT_GT(live, 12.0);
    EXPECT_GT(episodeBeats, 8u) << "the live display heard of the beats while the disk was full";
    EXPECT_TRUE(noticeShown) << "the operator is told on the screen";
    // The cause in the operator's words, with the folder to free: never the
    // file layer's English.
    const std::string folder = std::filesystem::path(db->studyPath(studyId, ".ecg")).parent_path().string();
    EXPECT_EQ(noticeText, QString::fromUtf8("Error al grabar el estudio en el disco: el disco está lleno, no se puede grabar en la carpeta ") +
                              QString::fromStdString(folder))
        << noticeText.toStdString();
    EXPECT_TRUE(messageBoxes.asked().empty()) << "no box stops the live screen";
    // Room again: the backlog and the beats that waited reach the study.
    ASSERT_TRUE(waitFor([&] { return notice->isHidden(); }));
    EXPECT_NE(text("lbProtocolTimer"), clockBefore);
    ASSERT_TRUE(waitFor([&] { return recorded() > episodeStart + live + 3.0; }));
    EXPECT_EQ(witness.messages.size(), 1u) << "told once for the episode";
    manager->observers.remove(&witness);
    messageBoxes.answer(messages::mbYes);
    screen.close();
    ASSERT_TRUE(screen.wasRecorded());

    // Every beat the display heard is in the study, in order, read back
    // by a fresh open.
    db->closeStudy(study);
    study = db->openStudy(studyId);
    ASSERT_NE(study, nullptr);
    std::vector<double> written;
    for (int id = 0; id < study->beats->getCount(); ++id) {
        TBeat beat;
        ASSERT_TRUE(study->beats->getBeat(id, beat));
        EXPECT_EQ(beat.id, id);
        if (!written.empty()) {
            EXPECT_GT(beat.time, written.back()) << id;
        }
        written.push_back(beat.time);
    }
    size_t kept = 0;
    for (double t : witness.times)
        kept += std::any_of(written.begin(), written.end(), [t](double w) { return std::abs(w - t) < 1e-6; });
    std::printf("beats heard during the test: %zu (%zu while the disk was full), kept in the study: %zu\n",
                witness.times.size(), episodeBeats, kept);
    EXPECT_EQ(kept, witness.times.size());
    EXPECT_GE(study->signal->getDuration(), episodeStart + live + 3.0) << "no stretch of the recording is missing";
}

// Minutes and seconds of a clock label.
int clockSeconds(const QString& clock)
{
    const QStringList parts = clock.split(':');
    return parts.size() == 2 ? parts[0].trimmed().toInt() * 60 + parts[1].toInt() : -1;
}

// The disk stays full for 140 s of test, longer than the live ring holds:
// the clocks run on, the stages change, the operator is told once and the
// notice stays until every sample and every stage's averaged beats are on
// disk, in their places, as a fresh database reads them.
TEST_F(SessionScreen, aFullDiskLongerThanTheLiveRingKeepsTheClockAndEverySample)
{
    const std::unique_ptr<TAcquisitionWitness> watching = startWatchedTest();
    TAcquisitionWitness& witness = *watching;
    TFormSession& screen = *form;
    TErgoManager* manager = screen.getManager();
    auto* notice = child<QLabel>("lbRecordingFailed");
    auto testTime = [&] { return manager->getSignal()->sampleToTime(manager->getSignal()->getSampleCount() - manager->getStartSample()); };
    int clockChanges = 0;
    int largestLag = 0;
    bool noticeKept = true;
    withFileSizeLimit(0, [&] {
        const double from = testTime();
        QString shown = text("lbProtocolTimer");
        EXPECT_TRUE(waitFor([&] {
            if (text("lbProtocolTimer") != shown) {
                shown = text("lbProtocolTimer");
                ++clockChanges;
            }
            largestLag = std::max(largestLag, static_cast<int>(testTime()) - clockSeconds(shown));
            if (testTime() > from + 5.0) noticeKept = noticeKept && !notice->isHidden();
            return testTime() > from + 140.0;
        }, 60000));
        EXPECT_EQ(manager->getCurrentStage(), 3) << "the treadmill moved on through the stages";
        EXPECT_NEAR(clockSeconds(text("lbStageTimer")), testTime() - 132.0, 2.0);
    });
    EXPECT_GT(clockChanges, 100) << "the protocol clock ran through the outage";
    EXPECT_LE(largestLag, 2) << "the clock shows the test's time, not what reached the disk";
    EXPECT_TRUE(noticeKept) << "the notice stays while anything acquired is unwritten";
    EXPECT_TRUE(messageBoxes.asked().empty()) << "no box stops the live screen";
    // Room again: everything waiting is written and the notice goes.
    ASSERT_TRUE(waitFor([&] { return notice->isHidden(); }));
    EXPECT_EQ(witness.messages.size(), 1u) << "told once for the episode";
    messageBoxes.answer(messages::mbYes);
    screen.close();
    ASSERT_TRUE(screen.wasRecorded());
    EXPECT_EQ(messageBoxes.asked().size(), 1u) << "nothing was left to ask about";
    manager->observers.remove(&witness);
    std::printf("140 s full: %zu samples acquired, %d stored; %zu stages, %d averaged beats stored\n",
                witness.leads[0].size(), study->signal->getSampleCount(), witness.stages.size(),
                study->averages->getSampleCount() / manager->getAverager()->getLength());

    expectStoredAfterTheRoad(witness);
}

// The first difference between a stretch of a signal and the acquired
// samples of each lead, from sample first on; count when none differs.
int firstDifference(TSignal& shown, const TAcquisitionWitness& witness, int lead, int first, int count)
{
    const std::vector<double>& acquired = witness.leads[static_cast<size_t>(lead)];
    for (int k = 0; k < count; ++k) {
        const size_t i = static_cast<size_t>(first + k);
        if (i >= acquired.size() || shown.getSample(lead, first + k) != acquired[i]) return k;
    }
    return count;
}

// The strip under the monitors shows the acquired ECG of its window and a
// mark for every beat heard in it.
void expectStripShowsWhatWasAcquired(TLinearEcgDisplay& strip, const TAcquisitionWitness& witness)
{
    TSignal* shown = strip.getSignal();
    ASSERT_NE(shown, nullptr);
    const double testTime = witness.manager->getTestTime();
    // A block appended and not yet processed may stand between them.
    EXPECT_NEAR(shown->getDuration(), testTime, 1.5) << "the strip reaches the test's newest block";
    // Scrolled by the newest beat, whatever the detector's lag on a busy
    // machine.
    ASSERT_FALSE(witness.beatTimes.empty());
    const double newest = witness.beatTimes.back();
    EXPECT_TRUE(newest > strip.startTime && newest < strip.startTime + strip.viewSpan)
        << "the newest beat heard, at " << newest << " s, is in the window from " << strip.startTime << " s";
    const int first = shown->timeToSample(strip.startTime);
    const int count = shown->timeToSample(strip.viewSpan);
    for (int lead : {1, 7})
        EXPECT_EQ(firstDifference(*shown, witness, lead, first, count), count) << "lead " << lead;
    TBeatList* marks = strip.getBeatList();
    ASSERT_NE(marks, nullptr);
    std::vector<double> marked;
    TBeat beat;
    for (bool found = marks->getBeatAfter(strip.startTime, beat); found && beat.time < strip.startTime + strip.viewSpan;
         found = marks->getNextBeat(beat.id, beat))
        marked.push_back(beat.time);
    std::vector<double> heard;
    for (double t : witness.beatTimes)
        if (t > strip.startTime && t < strip.startTime + strip.viewSpan) heard.push_back(t);
    EXPECT_GE(heard.size(), 3u);
    ASSERT_EQ(marked.size(), heard.size()) << "a mark for every beat heard in the window";
    for (size_t k = 0; k < heard.size(); ++k) EXPECT_NEAR(marked[k], heard[k], 1e-6) << k;
}

// The title of the strip last printed, as the report prepared it.
QString printedTitle(TFormSession& screen)
{
    TfrReport& report = screen.stripReport();
    if (report.preparedPageCount() < 1) return {};
    for (const auto& object : report.preparedPage(report.preparedPageCount() - 1).objects) {
        const auto* memo = dynamic_cast<const TfrMemoView*>(object.get());
        if (memo != nullptr && memo->name() == "MemoDescription") return memo->text();
    }
    return {};
}

// The strip last printed, as the report prepared it.
const TfrSignalView* printedStrip(TFormSession& screen)
{
    TfrReport& report = screen.stripReport();
    if (report.preparedPageCount() < 1) return nullptr;
    for (const auto& object : report.preparedPage(report.preparedPageCount() - 1).objects) {
        if (object->name() == "CurrentStripGraphic") return dynamic_cast<const TfrSignalView*>(object.get());
    }
    return nullptr;
}

// A printed strip holds the acquired samples from its start on, every
// lead, and the marks of the beats heard in it.
void expectPrintedAsAcquired(const TfrSignalView& printed, const TAcquisitionWitness& witness)
{
    ASSERT_EQ(printed.leadCount, kChannels);
    ASSERT_GT(printed.sampleCount, 1000);
    const int first = static_cast<int>(printed.startTime * 250 + 0.5);
    for (int lead = 0; lead < kChannels; ++lead) {
        const std::vector<double>& acquired = witness.leads[static_cast<size_t>(lead)];
        ASSERT_LE(static_cast<size_t>(first + printed.sampleCount), acquired.size());
        int k = 0;
        while (k < printed.sampleCount && printed.leadSamples(lead)[k] == acquired[static_cast<size_t>(first + k)]) ++k;
        EXPECT_EQ(k, printed.sampleCount) << "lead " << lead << ": the first printed sample that differs";
    }
    const auto heard = std::count_if(witness.beatTimes.begin(), witness.beatTimes.end(), [&](double t) {
        return t >= printed.startTime && t < printed.startTime + printed.viewTime - 0.5;
    });
    EXPECT_GE(printed.markCount(), heard) << "the beats of the printed stretch are marked";
    EXPECT_GE(heard, 3);
}

// The disk stays full for 140 s of test, longer than the live ring holds:
// the strip under the monitors goes on showing the ECG and beat marks of
// the moment, and a strip printed during the outage and the automatic strip
// at the end of a stage closed in it hold the ECG of their own moments,
// sample for sample as acquired.
TEST_F(SessionScreen, aFullDiskLongerThanTheLiveRingKeepsTheStripAndItsPrintsLive)
{
    // The first exercise stage ends at 72 s, inside the outage, and prints.
    protocol.getStage(1)->setPrintStage(true);
    const std::unique_ptr<TAcquisitionWitness> watching = startWatchedTest();
    TAcquisitionWitness& witness = *watching;
    TFormSession& screen = *form;
    TErgoManager* manager = screen.getManager();
    auto* strip = child<TLinearEcgDisplay>("ecgDisplay0");
    withFileSizeLimit(0, [&] {
        ASSERT_TRUE(waitFor([&] { return manager->getCurrentStage() == 2; }, 60000));
        {
            SCOPED_TRACE("the end of the first exercise stage");
            const TfrSignalView* printed = printedStrip(screen);
            ASSERT_NE(printed, nullptr);
            EXPECT_NEAR(printed->startTime, 72.0 - printed->viewTime - 7.0, 1.5) << "placed by the test's clock";
            expectPrintedAsAcquired(*printed, witness);
        }
        ASSERT_TRUE(waitFor([&] { return manager->getTestTime() > 100.0; }, 60000));
        {
            SCOPED_TRACE("the strip at 100 s");
            expectStripShowsWhatWasAcquired(*strip, witness);
        }
        dialogBoxes.expect(editEvent(QString(), 1));
        const double printStart = strip->startTime;
        child<QToolButton>("tbPrint")->click();
        ASSERT_TRUE(dialogBoxes.allRun());
        {
            SCOPED_TRACE("printed at 100 s");
            const TfrSignalView* printed = printedStrip(screen);
            ASSERT_NE(printed, nullptr);
            EXPECT_DOUBLE_EQ(printed->startTime, printStart);
            expectPrintedAsAcquired(*printed, witness);
        }
        ASSERT_TRUE(waitFor([&] { return manager->getTestTime() > 140.0; }, 60000));
        SCOPED_TRACE("the strip at 140 s");
        ASSERT_TRUE(manager->isRecordingFailed());
        expectStripShowsWhatWasAcquired(*strip, witness);
    });
    // Room again: the strip reads the same test from the disk.
    ASSERT_TRUE(waitFor([&] { return !manager->isRecordingFailed(); }));
    QTest::qWait(200);
    {
        SCOPED_TRACE("written again");
        expectStripShowsWhatWasAcquired(*strip, witness);
    }
    messageBoxes.answer(messages::mbYes);
    screen.close();
    ASSERT_TRUE(screen.wasRecorded());
    manager->observers.remove(&witness);
    expectStoredAfterTheRoad(witness);
}

// The disk refuses the recording's own growth first, as it does in a real
// outage (samples are written before beats): the notice names the cause and
// the folder in the operator's language, never the file layer's English. An
// event saved and printed ("Ambas") in the outage is held, the notice says
// so, the strip prints, and the event reaches the disk with the room.
TEST_F(SessionScreen, aFullDiskNoticeNamesCauseAndFolderAndAnEventWaitsWhileItsStripPrints)
{
    const std::unique_ptr<TAcquisitionWitness> watching = startWatchedTest();
    TErgoManager* manager = form->getManager();
    auto* notice = child<QLabel>("lbRecordingFailed");
    const std::string ecg = db->studyPath(studyId, ".ecg");
    const QString folder = QString::fromStdString(std::filesystem::path(ecg).parent_path().string());
    struct TCase {
        const char* language;
        QString text;
        QString held;
    };
    const TCase cases[] = {
        {"es",
         QString::fromUtf8("Error al grabar el estudio en el disco: el disco está lleno, no se puede grabar en la "
                           "carpeta ") + folder,
         QString::fromUtf8("El evento se grabará en cuanto haya espacio en el disco.")},
        {"en", "Error writing the study to disk: the disk is full; nothing can be written in the folder " + folder,
         "The event will be written as soon as there is room on the disk."},
    };
    auto* strip = child<TLinearEcgDisplay>("ecgDisplay0");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.language);
        i18n::setLanguage(c.language);
        ASSERT_TRUE(notice->isHidden());
        QString shown, withEvent;
        const QString description = QString("Retenido ") + c.language;
        double printStart = -1.0;
        const TfrSignalView* printed = nullptr;
        // Room for the files as they are and no byte more: the recording,
        // by far the largest, is the first whose append is refused.
        withFileSizeLimit(static_cast<unsigned long>(std::filesystem::file_size(ecg)), [&] {
            EXPECT_TRUE(waitFor([&] { return !notice->isHidden(); }));
            shown = notice->text();
            // No room for the small event list either.
            withFileSizeLimit(0, [&] {
                dialogBoxes.expect(editEvent(description, 2));
                printStart = strip->startTime;
                QTest::keyClick(child<TSignalMonitorDisplay>("ecgDisplay1"), Qt::Key_Space);
                EXPECT_TRUE(dialogBoxes.allRun());
                withEvent = notice->text();
                printed = printedStrip(*form);
            });
        });
        EXPECT_EQ(shown, c.text) << shown.toStdString();
        EXPECT_EQ(withEvent, c.text + "\n" + c.held) << withEvent.toStdString();
        EXPECT_TRUE(messageBoxes.asked().empty()) << messageBoxes.texts().join(" | ").toStdString();
        ASSERT_NE(printed, nullptr) << "the strip is printed all the same";
        EXPECT_DOUBLE_EQ(printed->startTime, printStart);
        EXPECT_TRUE(waitFor([&] { return notice->isHidden() && !manager->isRecordingFailed(); }));
        EXPECT_NE(readFileBytes(db->studyPath(studyId, ".events")).find(description.toStdString()), std::string::npos)
            << "the held event is written with the room";
    }
    i18n::setLanguage("es");
    messageBoxes.answer(messages::mbYes);
    form->close();
    ASSERT_TRUE(form->wasRecorded());
    manager->observers.remove(watching.get());
    expectStoredAfterTheRoad(*watching);
}

// A message service that frees the disk while a given box is open, as the
// operator does before answering it.
class TDiskFreeingMessages : public TScriptedMessages {
public:
    int show(const messages::TMessage& message) override
    {
        if (static_cast<int>(asked().size()) + 1 == freeOnAsk) setrlimit(RLIMIT_FSIZE, &room);
        if (stagePanel != nullptr) stagesShown.push_back(stagePanel->text());
        return TScriptedMessages::show(message);
    }
    // 1 for the first box.
    int freeOnAsk = 0;
    // The stage panel, read as each box shows.
    QLabel* stagePanel = nullptr;
    QStringList stagesShown;
    struct rlimit room {};
};

// Finish while the disk is still full: the operator is told how much of the
// test is not on disk, may free space and try again, and the study then
// holds everything.
TEST_F(SessionScreen, finishingOnAFullDiskTellsWhatIsUnwrittenAndWritesItOnRetry)
{
    TDiskFreeingMessages boxes;
    getrlimit(RLIMIT_FSIZE, &boxes.room);
    const std::unique_ptr<TAcquisitionWitness> watching = startWatchedTest();
    TAcquisitionWitness& witness = *watching;
    TFormSession& screen = *form;
    TErgoManager* manager = screen.getManager();
    const int written = study->signal->getSampleCount();
    boxes.stagePanel = child<QLabel>("lbStage");
    withFileSizeLimit(0, [&] {
        const double from = manager->getSignal()->getDuration();
        ASSERT_TRUE(waitFor([&] { return manager->getSignal()->getDuration() > from + 25.0; }));
        ASSERT_EQ(text("lbStage"), QString::fromUtf8("1º Esfuerzo"));
        // Yes to the end, Yes to a retry while still full, and on the
        // second telling the operator frees space before answering Yes.
        boxes.answer(messages::mbYes);
        boxes.answer(messages::mbYes);
        boxes.answer(messages::mbYes);
        boxes.freeOnAsk = 3;
        screen.close();
    });
    ASSERT_TRUE(screen.wasRecorded());
    manager->observers.remove(&witness);
    const QStringList asked = boxes.texts();
    ASSERT_EQ(asked.size(), 3) << asked.join(" | ").toStdString();
    EXPECT_EQ(asked[1], asked[2]) << "the retry found the disk still full";
    // The test's end closes its stage and enters none: while the boxes are
    // up the panel still names the stage that ran.
    EXPECT_EQ(boxes.stagesShown, QStringList(3, QString::fromUtf8("1º Esfuerzo")));
    const QRegularExpressionMatch told =
        QRegularExpression("(\\d+) s de ECG, (\\d+) latidos, los latidos promedio de (\\d+) etapas, el archivo del estudio "
                           "con la tabla de etapas y las tendencias y la lista de eventos\\.\n")
            .match(asked[1]);
    ASSERT_TRUE(told.hasMatch()) << asked[1].toStdString();
    const int unwritten = static_cast<int>(witness.leads[0].size()) - written;
    EXPECT_EQ(told.captured(1).toInt(), (unwritten + 249) / 250) << "how much ECG is not on disk";
    EXPECT_GT(told.captured(2).toInt(), 10);
    EXPECT_EQ(told.captured(3).toInt(), 2) << "the stage closed in the outage and the last one";

    expectStoredAfterTheRoad(witness);
}

TEST_F(SessionScreen, rememberedSettingsComeBack)
{
    {
        TIniFile settings(TIniFile::pathForRegistryKey("Software\\Quorix\\Orvanta Zurizarozu"));
        settings.writeValue("FormSession", "UseMonitor2", "0");
        settings.writeValue("FormSession", "ShowTables", "0");
        settings.writeValue("FormSession", "EcgDisplayChannel", "7");
        settings.writeValue("FormSession", "ShowLead_1[4]", "0");
        settings.writeValue("FormSession", "ClearLead[5]", "1");
    }
    TFormSession& screen = makeForm();
    screen.show();
    EXPECT_FALSE(child<TSignalMonitorDisplay>("ecgDisplay2")->isVisible());
    EXPECT_FALSE(child<QWidget>("Panel5")->isVisible());
    EXPECT_TRUE(child<QWidget>("Panel1")->isVisible());
    auto* strip = child<TLinearEcgDisplay>("ecgDisplay0");
    EXPECT_TRUE(strip->getVisibleChannel(7));
    EXPECT_FALSE(strip->getVisibleChannel(1));
    EXPECT_FALSE(child<TSignalMonitorDisplay>("ecgDisplay1")->getVisibleChannel(4));
    EXPECT_NE(screen.getManager()->getClearLeads()[5], 0);
    // A monitor alone takes the panel's width.
    auto* monitor = child<TSignalMonitorDisplay>("ecgDisplay1");
    EXPECT_EQ(monitor->width(), child<QWidget>("panelMonitor")->width() - 4);
}

TEST_F(SessionScreen, leadTemplatesScalesAndZoomActOnTheDisplays)
{
    AcqTemplateData limbs;
    limbs.name = "Miembros";
    for (int lead = 0; lead < 6; ++lead) limbs.showLead1[static_cast<size_t>(lead)] = true;
    limbs.clearLead[12] = true;
    limbs.useMonitor2 = false;
    AcqTemplateData all;
    all.name = "Completo";
    all.showLead1.fill(true);
    all.showLead2.fill(true);
    all.useMonitor2 = true;
    all.selected = true;
    db->acqTemplates = {limbs, all};
    TFormSession& screen = makeForm();
    screen.show();
    auto* menu = child<QMenu>("ppTemplates");
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Miembros");
    EXPECT_TRUE(menu->actions()[1]->isChecked());

    menu->actions()[0]->trigger();
    auto* monitor1 = child<TSignalMonitorDisplay>("ecgDisplay1");
    EXPECT_FALSE(child<TSignalMonitorDisplay>("ecgDisplay2")->isVisible());
    EXPECT_TRUE(monitor1->getVisibleChannel(5));
    EXPECT_FALSE(monitor1->getVisibleChannel(6));
    EXPECT_NE(screen.getManager()->getClearLeads()[12], 0);
    EXPECT_TRUE(db->acqTemplates[0].selected);
    EXPECT_FALSE(db->acqTemplates[1].selected);
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    EXPECT_FALSE(menu->actions()[1]->isChecked());
    EXPECT_EQ(monitor1->width(), child<QWidget>("panelMonitor")->width() - 4);

    // The display settings dialog runs modally through the runner.
    dialogBoxes.expect([](QDialog&) { return int(QDialog::Rejected); });
    child<QToolButton>("tb3C")->click();
    EXPECT_EQ(dialogBoxes.shown().size(), 1);

    // Gain, paper speed and zoom reach all three displays.
    child<QComboBox>("cbScale")->setCurrentText("20");
    child<QComboBox>("cbTimeScale")->setCurrentText("50");
    for (const char* name : {"ecgDisplay0", "ecgDisplay1", "ecgDisplay2"}) {
        auto* display = child<TPaperDisplay>(name);
        EXPECT_DOUBLE_EQ(display->getHeightUnit(), 0.5) << name;
        EXPECT_DOUBLE_EQ(display->getWidthUnit(), 0.5) << name;
    }
    // The strip shows the one lead chosen over it.
    child<QComboBox>("comboEcgDisplayChannel")->setCurrentIndex(8);
    auto* strip = child<TLinearEcgDisplay>("ecgDisplay0");
    EXPECT_TRUE(strip->getVisibleChannel(8));
    EXPECT_EQ(strip->getVisibleChannelCount(), 1);
    const double before = monitor1->getViewTime();
    child<QToolButton>("btZoomIn")->click();
    EXPECT_DOUBLE_EQ(monitor1->getViewTime(), 0.75 * before);
    EXPECT_DOUBLE_EQ(child<TSignalMonitorDisplay>("ecgDisplay2")->getViewTime(), 0.75 * before);
}

TEST_F(SessionScreen, hostsTheStageTableAndConclusionViews)
{
    TFormSession& screen = makeForm();
    screen.show();
    auto* table = screen.findChild<TFrameTableView*>("tableView");
    auto* conclusion = screen.findChild<TFrameConclusionView*>("conclusionView");
    ASSERT_NE(table, nullptr);
    ASSERT_NE(conclusion, nullptr);
    ASSERT_NE(table->pnEdit, nullptr);
    EXPECT_TRUE(table->pnEdit->isHidden());
    EXPECT_TRUE(conclusion->btSave == nullptr || !conclusion->btSave->isVisible());
}

// The comments typed during the test read whole in the stage table the
// screen shows on its tables page: their column takes the room the figures
// leave, at a laptop's 1280 x 800 and a full-HD 1920 x 1080, in Portuguese
// and English, rather than "Dispneia leve, sem dor …" beside empty room.
TEST_F(SessionScreen, stageTableCommentsTakeTheRoomTheFiguresLeave)
{
    ASSERT_BUILT(built::catalogue("pt"));
    TFormSession& screen = makeForm();
    screen.show();
    auto* ecgDisplay1 = child<TSignalMonitorDisplay>("ecgDisplay1");
    child<QPushButton>("btStart")->click();
    ASSERT_TRUE(waitFor([&] { return screen.getManager()->isProtocolRunning(); }));
    for (const QString& comment : {stagecomments::kPortuguese, stagecomments::kEnglish}) {
        auto* memo = child<QPlainTextEdit>("memoComment");
        memo->setFocus();
        memo->selectAll();
        // Letter by letter, accented ones too, as a keyboard types them.
        for (const QChar letter : comment)
            QTest::sendKeyEvent(QTest::Click, memo, Qt::Key_unknown, QString(letter), Qt::NoModifier);
        child<QPushButton>("btCommentUpdate")->click();
        key(ecgDisplay1, 'n');
    }
    ASSERT_GE(study->protocol->getStageCount(), 2);
    auto* pages = screen.findChild<QTabWidget*>();
    ASSERT_NE(pages, nullptr);
    pages->setCurrentWidget(child<QWidget>("tabSheetTables"));
    auto* table = screen.findChild<TFrameTableView*>("tableView");
    ASSERT_NE(table, nullptr);
    // In the screen's own larger font too.
    for (const auto& size : stagecomments::kScreens) {
        SCOPED_TRACE(std::string(size.language) + " at " + std::to_string(size.width) + "x" + std::to_string(size.height));
        i18n::setLanguage(size.language);
        table->retranslate();
        screen.fitToScreen(size.width, size.height);
        screen.resize(size.width, size.height - 64);
        QApplication::processEvents();
        ASSERT_TRUE(table->lvGeneral->isVisible());
        EXPECT_EQ(stagecomments::faults(*table->lvGeneral, size).join(" | ").toStdString(), "");
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

// During the test the stage table is rebuilt at every stage and comment
// while the monitor page shows: its tables are measured when their page is
// shown, not at each rebuild, and then read whole.
TEST_F(SessionScreen, stageTablesBehindTheMonitorAreMeasuredWhenShown)
{
    TFormSession& screen = makeForm();
    screen.show();
    auto* table = screen.findChild<TFrameTableView*>("tableView");
    ASSERT_NE(table, nullptr);
    QTableWidget* tables[] = {table->lvGeneral, table->lvSTLevel, table->lvSTSlope};
    std::vector<itemmeasures::TMeasures*> measures;
    for (QTableWidget* t : tables) measures.push_back(new itemmeasures::TMeasures(*t));
    ASSERT_FALSE(table->lvGeneral->isVisible());
    child<QPushButton>("btStart")->click();
    ASSERT_TRUE(waitFor([&] { return screen.getManager()->isProtocolRunning(); }));
    auto* memo = child<QPlainTextEdit>("memoComment");
    memo->setFocus();
    memo->selectAll();
    for (const QChar letter : stagecomments::kPortuguese)
        QTest::sendKeyEvent(QTest::Click, memo, Qt::Key_unknown, QString(letter), Qt::NoModifier);
    child<QPushButton>("btCommentUpdate")->click();
    child<QPushButton>("btNextStage")->click();
    QApplication::processEvents();
    ASSERT_GE(textfits::columnHolding(*table->lvGeneral, stagecomments::kPortuguese), 0);
    for (int t = 0; t < 3; ++t) EXPECT_EQ(measures[t]->count, 0) << tables[t]->objectName().toStdString();
    auto* pages = screen.findChild<QTabWidget*>();
    ASSERT_NE(pages, nullptr);
    pages->setCurrentWidget(child<QWidget>("tabSheetTables"));
    QApplication::processEvents();
    ASSERT_TRUE(table->lvGeneral->isVisible());
    EXPECT_GT(measures[0]->count, 0);
    const int comments = textfits::columnHolding(*table->lvGeneral, stagecomments::kPortuguese);
    EXPECT_EQ(textfits::freeTextFaults(*table->lvGeneral, comments).join(" | ").toStdString(), "");
}

// One word for one unit: the caption over the live heart rate is the title
// of the heart-rate column of the stage table the screen hosts.
TEST_F(SessionScreen, heartRateCaptionNamesItsUnitAsTheStageTableDoes)
{
    TFormSession& screen = makeForm();
    auto* table = screen.findChild<TFrameTableView*>("tableView");
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->lvSTLevel->horizontalHeaderItem(1), nullptr);
    EXPECT_EQ(text("lbBPMName"), table->lvSTLevel->horizontalHeaderItem(1)->text());
    EXPECT_EQ(text("lbBPMName"), "FC (ppm)");
}

// The screen as the new-study road shows it, maximized, on a laptop's
// 1280 x 800, an office's 1280 x 1024 and a small 1024 x 768 screen, in each
// language: it asks for no more room than the screen leaves it under a title
// bar and a desktop panel, and every caption and value of the command bar
// reads whole, the widest a test shows among them.
TEST_F(SessionScreen, fitsTheScreensItIsMadeForWithEveryValueWhole_inEveryLanguage)
{
    ASSERT_BUILT(built::catalogue("pt"));
    // A title bar and a desktop panel take this much of a screen's height.
    constexpr int kDesktopHeight = 64;
    const struct {
        int width, height;
    } screens[] = {{1280, 800}, {1280, 1024}, {1024, 768}};
    const char* const shown[] = {"btStart", "btNextStage", "btRecovery", "btEnd", "lbSysBP", "lbDiaBP", "bbPressure",
                                 "btCommentUpdate", "lbECGTimer", "lbProtocol", "lbElapsedName", "lbProtocolTimer",
                                 "lbStage", "lbStageTimer", "lbStageDuration", "lbSpeedName", "lbSpeed",
                                 "lbInclineName", "lbIncline", "lbBPMName", "lbBPM", "lbMaxName", "lbMaxBPM",
                                 "lbSubMaxName", "lbSubMaxBPM"};
    for (const char* language : {"es", "en", "it", "pt"}) {
        i18n::setLanguage(language);
        for (const auto& screen : screens) {
            SCOPED_TRACE(std::string(language) + " at " + std::to_string(screen.width) + "x" +
                         std::to_string(screen.height));
            form.reset();
            TFormSession& session = makeForm();
            session.fitToScreen(screen.width, screen.height);
            child<QLabel>("lbECGTimer")->setText(session::clockText(59 * 60 + 59));
            child<QLabel>("lbProtocolTimer")->setText(session::clockText(59 * 60 + 59));
            child<QLabel>("lbStage")->setText(session::stageLabel(false, 12, qtr("Recuperación")));
            child<QLabel>("lbSpeed")->setText(session::parameterText(12.5, "km/h"));
            child<QLabel>("lbIncline")->setText(session::parameterText(25, "%"));
            child<QLabel>("lbBPM")->setText("288");
            child<QLabel>("lbMaxBPM")->setText("188");
            child<QLabel>("lbSubMaxBPM")->setText("160");
            session.show();
            QApplication::processEvents();
            const QSize least = session.minimumSizeHint();
            EXPECT_LE(least.width(), screen.width);
            EXPECT_LE(least.height(), screen.height - kDesktopHeight);
            session.resize(screen.width, screen.height - kDesktopHeight);
            QApplication::processEvents();
            ASSERT_EQ(session.width(), screen.width);
            for (const char* name : shown) {
                auto* control = child<QWidget>(name);
                ASSERT_NE(control, nullptr);
                const QString text = qobject_cast<QLabel*>(control) ? qobject_cast<QLabel*>(control)->text()
                                                                    : qobject_cast<QPushButton*>(control)->text();
                const QRect place(control->mapTo(&session, QPoint(0, 0)), control->size());
                EXPECT_GE(control->width(), control->sizeHint().width()) << name << " \"" << text.toStdString() << "\" cut";
                EXPECT_LE(place.right(), session.width() - 1) << name << " off the screen";
            }
        }
    }
    form.reset();
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

// Every text of the screen grows and shrinks with it, by the screen's width
// over 1280: the captions, the event hint, the figures of the heart-rate
// gauges and bars, the units under the ECG and the figures on the axes of
// the trend charts; none is drawn under 8 pixels, where a small screen would
// otherwise leave the smallest. Heights are the fonts' pixel sizes, as the
// toolkit draws them on this screen.
TEST_F(SessionScreen, everyTextScalesWithTheScreenAndNoneIsUnderEightPixels)
{
    constexpr int kSmallestPixels = 8;
    // Every named control's face, and the face of each chart's axes.
    const auto textsAt = [&](int width, int height) {
        form.reset();
        TFormSession& session = makeForm();
        session.fitToScreen(width, height);
        session.show();
        QApplication::processEvents();
        std::map<std::string, int> shown;
        for (QWidget* w : session.findChildren<QWidget*>()) {
            if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
            const std::string name = w->objectName().toStdString();
            shown.emplace(name, QFontInfo(w->font()).pixelSize());
            if (auto* chart = qobject_cast<TTrendChart*>(w))
                shown.emplace(name + " axes", QFontInfo(chart->getLabelFont()).pixelSize());
        }
        return shown;
    };
    const std::map<std::string, int> designed = textsAt(1280, 1024);
    for (const char* named : {"Label12", "lbHeight", "lbWidth", "lbMx", "lbSmx", "gaugeMaxBPM", "gaugeSubMaxBPM",
                              "trendGraphicBPM axes", "trendGraphicDP axes", "lbBPM", "btStart"})
        EXPECT_TRUE(designed.count(named)) << named;
    const struct {
        int width, height;
    } screens[] = {{1024, 768}, {1920, 1080}};
    for (const auto& screen : screens) {
        const std::map<std::string, int> scaled = textsAt(screen.width, screen.height);
        for (const auto& [name, pixels] : designed) {
            SCOPED_TRACE(name + " at " + std::to_string(screen.width));
            ASSERT_TRUE(scaled.count(name));
            // Point sizes scale; pixels round at both ends.
            const double expected = std::max<double>(kSmallestPixels, pixels * screen.width / 1280.0);
            EXPECT_NEAR(scaled.at(name), expected, 1.5) << "designed " << pixels << " px";
            EXPECT_GE(scaled.at(name), kSmallestPixels);
        }
    }
    form.reset();
}

TEST(SessionScreenConstruction, plainConstructorIsRefused)
{
    EXPECT_THROW(TFormSession form(nullptr), std::logic_error);
}

// A strip the program prints by itself at a stage's end never opens a box
// over the live screen: without a printer, or while the print service does
// not answer, the ECG and the clocks go on and the print notice says which
// strip did not print and why; the strip of the test's end, in a box.
TEST_F(SessionScreen, anAutomaticStripThatCannotPrintNeverStopsTheLiveScreen)
{
    protocol.getStage(1)->setPrintStage(true);
    // The second exercise stage outlasts the checks (ten seconds here); the
    // test ends in it, and its end prints.
    protocol.getStage(2)->setDuration(600);
    protocol.getStage(2)->setPrintStage(true);
    TTestPrintSystem printing({"Consultorio"});
    printing.answer(printsystem::TAnswer::NoPrinter);
    TFormSession& screen = makeForm();
    screen.setPrinter(nullptr);
    screen.show();
    child<QPushButton>("btStart")->click();
    auto* notice = child<QLabel>("lbPrintFailed");
    ASSERT_TRUE(waitFor([&] { return screen.getManager()->isProtocolRunning(); }));
    EXPECT_TRUE(notice->isHidden());

    // The end of the rest stage, on a machine without printers.
    ASSERT_TRUE(waitFor([&] { return notice->isVisible(); }, 60000));
    EXPECT_TRUE(notice->text().contains(QString::fromUtf8("Fin de etapa 1º Reposo")));
    EXPECT_TRUE(notice->text().contains("No hay ninguna impresora instalada.")) << notice->text().toStdString();

    // The end of the first exercise stage, on a print service that hangs.
    printing.answer(printsystem::TAnswer::NotAnswering);
    printing.hold();
    ASSERT_TRUE(waitFor([&] { return printing.waiting() == 1 || printing.heldTooLong(); }, 60000))
        << "the strip reached the print system";
    ASSERT_FALSE(printing.heldTooLong()) << "the live screen waited on the print service";
    // The samples may run ahead of what the screen has shown: both move on.
    const QString clock = text("lbProtocolTimer");
    const int drawn = screen.getManager()->getSignal()->getSampleCount();
    ASSERT_TRUE(waitFor([&] {
        return text("lbProtocolTimer") != clock && screen.getManager()->getSignal()->getSampleCount() > drawn;
    })) << "the clock or the ECG stood still";
    EXPECT_EQ(printing.waiting(), 1) << "still waiting on the print service";
    printing.letGo();
    ASSERT_TRUE(waitFor([&] { return notice->text().contains(QString::fromUtf8("El servicio de impresión no responde.")); }));
    EXPECT_TRUE(notice->text().contains(QString::fromUtf8("Fin de etapa 1º Esfuerzo")));
    EXPECT_TRUE(notice->text().contains(QString::fromUtf8("No se imprimió el trazado.")));
    EXPECT_TRUE(messageBoxes.asked().empty()) << messageBoxes.texts().join(" | ").toStdString();

    // The end of the test's strip is handed over as the screen closes: the
    // notice goes with the screen, so a box says it did not print.
    messageBoxes.answer(messages::mbYes);
    screen.close();
    const QString told =
        QString::fromUtf8("Fin de la prueba \u2014 No se imprimió el trazado. El servicio de impresión no responde.");
    ASSERT_TRUE(waitFor([&] { return messageBoxes.texts().contains(told); }, 10000))
        << messageBoxes.texts().join(" | ").toStdString();
}

// A strip the program prints by itself into the queue of a stopped printer
// is said on the notice as waiting there; once the printer is started the
// strip prints, and the notice no longer says it waits.
TEST_F(SessionScreen, aStripWaitingOnAStoppedPrinterLeavesTheNoticeOnceThePrinterRuns)
{
    protocol.getStage(1)->setPrintStage(true);
    protocol.getStage(2)->setDuration(600);
    TTestPrintSystem printing({"Consultorio"});
    printing.stop("Consultorio");
    TFormSession& screen = makeForm();
    screen.setPrinter(nullptr);
    screen.show();
    child<QPushButton>("btStart")->click();
    auto* notice = child<QLabel>("lbPrintFailed");
    ASSERT_TRUE(waitFor([&] { return notice->isVisible(); }, 60000));
    EXPECT_TRUE(notice->text().contains(QString::fromUtf8(
        "El trazado espera en la cola de la impresora Consultorio, que está detenida: se imprimirá en cuanto la pongan "
        "en marcha.")))
        << notice->text().toStdString();
    // Still stopped, the notice stays.
    QTest::qWait(2500);
    EXPECT_TRUE(notice->isVisible());
    printing.start("Consultorio");
    EXPECT_TRUE(waitFor([&] { return notice->isHidden(); }, 30000)) << notice->text().toStdString();
    EXPECT_TRUE(messageBoxes.asked().empty()) << messageBoxes.texts().join(" | ").toStdString();
    messageBoxes.answer(messages::mbYes);
    screen.close();
}

// A stage's end and the end of the test are printed under their own titles,
// whatever event the operator printed before.
TEST_F(SessionScreen, anAutomaticStripCarriesItsOwnTitle)
{
    // The test ends in the second exercise stage, which prints too.
    for (int stage : {1, 2}) protocol.getStage(stage)->setPrintStage(true);
    protocol.getStage(2)->setDuration(600);
    TFormSession& screen = makeForm();
    screen.show();
    child<QPushButton>("btStart")->click();
    ASSERT_TRUE(waitFor([&] { return screen.getManager()->getCurrentStage() == 1; }, 60000));
    EXPECT_EQ(printedTitle(screen), QString::fromUtf8("Fin de etapa 1º Reposo"));

    dialogBoxes.expect(editEvent("Colgado 2", 1));
    child<QToolButton>("tbPrint")->click();
    ASSERT_TRUE(dialogBoxes.allRun());
    EXPECT_EQ(printedTitle(screen), QString("Colgado 2"));

    ASSERT_TRUE(waitFor([&] { return screen.getManager()->getCurrentStage() == 2; }, 60000));
    EXPECT_EQ(printedTitle(screen), QString::fromUtf8("Fin de etapa 1º Esfuerzo"));

    messageBoxes.answer(messages::mbYes);
    screen.close();
    EXPECT_EQ(printedTitle(screen), QString("Fin de la prueba"));
}

namespace {

// When the live monitor drew its frames and when stages ended, and each turn
// of the user-interface thread's event loop (a timer ticking every 10 ms)
// with the time that thread had waited for a processor by then and the
// processor time it had used.
class TFrameClock : public QObject, public IErgoManagerObserver {
public:
    using TClock = std::chrono::steady_clock;

    struct TTurn {
        TThreadInstant at;
        double workMs = threadWorkMs();
    };
    // Around one stage's end, or over a span.
    struct TAround {
        double held = 0;
        double worked = 0;
        int frames = 0;
        // Of those, the frames drawn after the end itself.
        int framesAfter = 0;
    };

    TFrameClock()
    {
        QObject::connect(&ticker, &QTimer::timeout, [this] { turns.emplace_back(); });
        ticker.start(10);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) frames.push_back(TClock::now());
        return false;
    }
    void onData() override {}
    void onBeat(TBeat*) override {}
    void onProtocolStarted() override {}
    void onStageChanged() override { stageEnds.push_back(TClock::now()); }
    void onProtocolFinished() override {}
    void onMessage(const char*) override {}

    // From a second before a stage's end to two seconds after it (the strip
    // is written meanwhile), between two turns of the loop at the most:
    //  - held, the wall's time less what the thread waited for a processor:
    //    work there and every wait there (a sleep, a print service, a disk);
    //  - worked, the thread's own processor time: work alone, which a busy
    //    machine does not stretch;
    // and how many frames the monitor drew. Every gap that overlaps the span
    // counts whole: a hold that began before it (the observers ahead of this
    // one, the strip's among them, run before the end is noted) is still the
    // end's.
    TAround around(TClock::time_point end) const
    {
        const auto from = end - std::chrono::seconds(1);
        const auto to = end + std::chrono::seconds(2);
        TAround out;
        for (size_t k = 1; k < turns.size(); ++k) {
            if (turns[k].at.at <= from || turns[k - 1].at.at >= to) continue;
            out.held = std::max(out.held, turns[k].at.heldSince(turns[k - 1].at));
            out.worked = std::max(out.worked, turns[k].workMs - turns[k - 1].workMs);
        }
        out.frames = static_cast<int>(
            std::count_if(frames.begin(), frames.end(), [&](TClock::time_point at) { return at >= from && at <= to; }));
        out.framesAfter = static_cast<int>(
            std::count_if(frames.begin(), frames.end(), [&](TClock::time_point at) { return at > end && at <= to; }));
        return out;
    }

    // The most the thread was held between two turns that both fall between
    // from and to: the plain running of the screen, where no stage ends.
    double heldWithin(TClock::time_point from, TClock::time_point to) const
    {
        double held = 0;
        for (size_t k = 1; k < turns.size(); ++k) {
            if (turns[k - 1].at.at < from || turns[k].at.at > to) continue;
            held = std::max(held, turns[k].at.heldSince(turns[k - 1].at));
        }
        return held;
    }

    std::vector<TClock::time_point> frames;
    std::vector<TTurn> turns;
    std::vector<TClock::time_point> stageEnds;

private:
    QTimer ticker;
};

// What a strip's end may add to the most the interface thread works between
// two turns of its loop: far above preparing the strip's page and copying its
// signal there (a few milliseconds), far below writing the strip there (some
// 140 ms of the thread's time, several times that under the sanitizer).
constexpr double kStripWorkAtMostMs = kSanitized ? 200 : 50;

// What a strip's end may add to the most the program holds the interface
// thread, working or waiting: far above what a disk or memory busy with other
// programs makes of the strip's preparation (a few hundred milliseconds at
// the worst seen), far below a wait there on the print service or the disk
// for the strip (seconds).
constexpr double kStripHeldAtMostMs = kSanitized ? 1000 : 500;

}  // namespace

// The live screen draws its frames across the end of a stage that prints a
// strip as across one that does not: the strip is written on a thread of its
// own. The test runs at four times real time, six stages of twelve seconds,
// a strip at the end of the first, third and fifth.
TEST_F(SessionScreen, anAutomaticStripKeepsTheLiveScreensFramesAsWithoutPrinting)
{
    constexpr int kEnds = 6;
    while (protocol.getStageCount() < kEnds + 1) {
        TErgoProtocolStage* added = protocol.insertStage(1);
        added->setPhase(TErgoProtocolStage::EXERCISE);
        added->setStageVisible(true);
        added->setParameter("speed", 2.7, "km/h");
        added->setParameter("incline", 10, "%");
    }
    for (int i = 0; i < kEnds; ++i) {
        protocol.getStage(i)->setDuration(12);
        protocol.getStage(i)->setPrintStage(i % 2 == 0);
    }
    source->setPacing(4);
    TTestPrintSystem printing({"Consultorio"});
    TFormSession& screen = makeForm();
    screen.setPrinter(nullptr);
    TFrameClock clock;
    auto* monitor = child<TSignalMonitorDisplay>("ecgDisplay1");
    monitor->installEventFilter(&clock);
    screen.show();
    child<QPushButton>("btStart")->click();
    ASSERT_TRUE(waitFor([&] { return screen.getManager()->isProtocolRunning(); }));
    TErgoManager* manager = screen.getManager();
    manager->observers.push_back(&clock);
    const TFrameClock::TClock::time_point running = TFrameClock::TClock::now();
    struct TUnwatch {
        TErgoManager* manager;
        QWidget* monitor;
        TFrameClock* clock;
        ~TUnwatch()
        {
            monitor->removeEventFilter(clock);
            std::erase(manager->observers, clock);
        }
    } unwatch{manager, monitor, &clock};
    ASSERT_TRUE(waitFor([&] { return clock.stageEnds.size() == kEnds; }, 60000));
    QTest::qWait(2100);
    ASSERT_TRUE(waitFor([&] { return printing.printed().size() == kEnds / 2; })) << "a strip at each printing stage's end";

    // On average the user-interface thread works no longer between two
    // turns at a strip's end than at a plain one, give or take what the strip
    // may leave there; and no strip's end holds it waiting: the middle of the
    // strips' ends holds it no longer than the screen's plain running before
    // the first stage's end, give or take the same (the middle, as a disk busy
    // with other programs may stall any one end once). Not the plain ends: a
    // stage lasts about as long as a wait on the print service or the disk,
    // and a wait at one end stretches over the next, so a hold at every strip
    // would reach the plain ends too and pass as theirs.
    double withStrip = 0, without = 0;
    std::vector<double> heldWithStrip, heldWithout;
    for (size_t k = 0; k < clock.stageEnds.size(); ++k) {
        const TFrameClock::TAround end = clock.around(clock.stageEnds[k]);
        // Whether the monitor went on drawing past the end, not how often: a
        // machine busy with other programs draws far fewer frames (ten in the
        // three seconds, under the sanitizer beside busy processes), and what
        // the end holds the thread is judged below by the thread's own time.
        EXPECT_GT(end.framesAfter, 0) << "stage end " << k + 1 << ": the monitor drew after it (" << end.frames
                                      << " frames around it)";
        (k % 2 == 0 ? withStrip : without) += end.worked / (kEnds / 2);
        (k % 2 == 0 ? heldWithStrip : heldWithout).push_back(end.held);
        std::printf("stage end %zu (%s): the most the interface thread worked between two turns %.0f ms, was held "
                    "%.0f ms\n",
                    k + 1, k % 2 == 0 ? "strip" : "no strip", end.worked, end.held);
    }
    const auto middle = [](std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    EXPECT_LT(withStrip, without + kStripWorkAtMostMs) << "the live screen worked on the strip";
    ASSERT_FALSE(clock.stageEnds.empty());
    const double plainRunning = clock.heldWithin(running, clock.stageEnds.front() - std::chrono::seconds(1));
    std::printf("before the first stage's end the interface thread was held %.0f ms at the most; the middle of the "
                "strips' ends %.0f ms, of the plain ends %.0f ms\n",
                plainRunning, middle(heldWithStrip), middle(heldWithout));
    EXPECT_LT(middle(heldWithStrip), plainRunning + kStripHeldAtMostMs) << "the live screen waited on the strip";

    messageBoxes.answer(messages::mbYes);
    screen.close();
}

namespace {

// A protocol whose stages print as told ("Imprime"), and how its test ends:
// in its last stage, or by a jump to recovery from the first exercise stage
// over a second one.
struct TStripChoice {
    const char* name;
    std::vector<bool> prints;
    bool jumpToRecovery;
    QStringList strips;
};

void PrintTo(const TStripChoice& c, std::ostream* out)
{
    *out << c.name;
}

class SessionScreenStrips : public SessionScreen, public ::testing::WithParamInterface<TStripChoice> {};

// The titles of the strips handed to the print system, in order.
QStringList stripTitles(const TTestPrintSystem& printing)
{
    const QString marker = QString::fromUtf8("Trazado de ECG: ");
    QStringList titles;
    for (const TTestPrintSystem::TPrinted& printed : printing.printed()) {
        const qsizetype at = printed.job.title.lastIndexOf(marker);
        titles << (at < 0 ? printed.job.title : printed.job.title.mid(at + marker.size()));
    }
    return titles;
}

}  // namespace

// The strip printed at a stage's end, and at the test's end, follows the
// "Imprime" of the stage that closed: not of the stage before the current
// one, which the end of the test (that stays on its last stage) and a jump
// to recovery (that skips stages) would read instead.
TEST_P(SessionScreenStrips, aStagesEndPrintsByTheChoiceOfTheStageThatClosed)
{
    const TStripChoice& c = GetParam();
    protocol = TErgoProtocol();
    protocol.setName("Imprime por etapa");
    protocol.setAutoPrint(true);
    const int count = static_cast<int>(c.prints.size());
    for (int i = 0; i < count; ++i) {
        TErgoProtocolStage* stage = protocol.insertStage(i);
        stage->setPhase(i == 0           ? TErgoProtocolStage::REST
                        : i == count - 1 ? TErgoProtocolStage::RECOVERY
                                         : TErgoProtocolStage::EXERCISE);
        // Stages end by time on the road to the last one; the operator ends
        // the test, or jumps, long before a stage of ten minutes does.
        stage->setDuration(i == 0 || (!c.jumpToRecovery && i < count - 1) ? 12 : 600);
        stage->setPrintStage(c.prints[static_cast<size_t>(i)]);
        stage->setStageVisible(true);
        stage->setParameter("speed", i == 0 || i == count - 1 ? 0.0 : 2.7, "km/h");
        stage->setParameter("incline", i == 0 || i == count - 1 ? 0.0 : 10.0, "%");
    }
    TTestPrintSystem printing({"Consultorio"});
    TFormSession& screen = makeForm();
    screen.setPrinter(nullptr);
    screen.show();
    child<QPushButton>("btStart")->click();
    ASSERT_TRUE(waitFor([&] { return screen.getManager()->isProtocolRunning(); }));
    if (c.jumpToRecovery) {
        ASSERT_TRUE(waitFor([&] { return screen.getManager()->getCurrentStage() == 1; }, 60000));
        key(child<TSignalMonitorDisplay>("ecgDisplay1"), 'r');
    }
    ASSERT_TRUE(waitFor([&] { return screen.getManager()->getCurrentStage() == count - 1; }, 60000));
    EXPECT_EQ(study->protocol->getStageCount(), c.jumpToRecovery ? 2 : count - 1);
    messageBoxes.answer(messages::mbYes);
    screen.close();
    ASSERT_FALSE(screen.isVisible());
    ASSERT_TRUE(printsystem::settle(30000));
    EXPECT_EQ(stripTitles(printing), c.strips);
    EXPECT_TRUE(messageBoxes.texts() == QStringList{"Desea finalizar el protocolo?"})
        << messageBoxes.texts().join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    LastTwoStagesDiffer, SessionScreenStrips,
    ::testing::Values(
        TStripChoice{"endedInRecoveryThatDoesNotPrint", {false, true, false}, false,
                     {QString::fromUtf8("Fin de etapa 1º Esfuerzo")}},
        TStripChoice{"endedInRecoveryThatPrints", {false, false, true}, false, {QString("Fin de la prueba")}},
        TStripChoice{"jumpFromAStageThatPrints", {false, true, false, false}, true,
                     {QString::fromUtf8("Fin de etapa 1º Esfuerzo")}},
        TStripChoice{"jumpFromAStageThatDoesNotPrint", {false, false, true, true}, true,
                     {QString("Fin de la prueba")}}),
    [](const ::testing::TestParamInfo<TStripChoice>& info) { return std::string(info.param.name); });
