// Pictures of the live session screen: one test run on the demo recording
// (simulated treadmill, a short treadmill protocol) into a scratch database,
// photographed before "Iniciar", during the second exercise stage on each
// tab, and its dialogs. The replay is let through a second at a time and the
// screen acts only between seconds, so every run and every language shows
// the same test at the same sample.
#include "TScreenRegistry.h"

#include "DemoConclusion.h"
#include "TGatedSource.h"
#include "TreadmillProtocol.h"

#include "app/TFormSession.h"
#include "app/TSessionConfig.h"
#include "displays/TSignalMonitorDisplay.h"
#include "engine/IErgoManagerObserver.h"
#include "engine/TErgoManager.h"
#include "engine/TErgoProtocolStage.h"
#include "engine/TSimRealTimeSourceDouble.h"
#include "platform/base/FixedText.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/config/TIniFile.h"
#include "platform/controller/TErgoController.h"
#include "platform/controller/TSimulatedErgoController.h"
#include "platform/qt/PrintSystem.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TDialogRunner.h"
#include "platform/qt/TMessageService.h"
#include "platform/qt/TQtUiHandOver.h"
#include "review/TFormEventEditor.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

std::map<std::string, QImage> pictures;

constexpr int kRate = 250;

const TTreadmillStage kPlan[] = {
    {TErgoProtocolStage::REST, 150, 0, 0},        {TErgoProtocolStage::EXERCISE, 120, 2.7, 10},
    {TErgoProtocolStage::EXERCISE, 180, 4.0, 12}, {TErgoProtocolStage::EXERCISE, 150, 5.4, 14},
    {TErgoProtocolStage::EXERCISE, 180, 6.7, 16}, {TErgoProtocolStage::RECOVERY, 120, 0, 0}};

void pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) throw std::runtime_error("the session did not get there in time");
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Lets the replay through one block at a time and waits until the screen
// has been told of it (drawn, detected, recorded) before the next: what the
// screen holds between blocks depends on the script alone, never on how
// fast the machine is.
class TReplayGate : public IErgoManagerObserver {
public:
    explicit TReplayGate(TGatedSource& source) : source(source) {}

    // Counts the blocks of this manager (a new one after "Iniciar").
    void follow(TErgoManager& manager) { manager.observers.push_back(this); }
    void step(long long frames)
    {
        const long wanted = handed + 1;
        opened += frames;
        source.openUntil(opened);
        pumpUntil([&] { return handed >= wanted; }, 60000);
    }

    void onData() override { ++handed; }
    void onBeat(TBeat*) override {}
    void onProtocolStarted() override {}
    void onStageChanged() override {}
    void onProtocolFinished() override {}
    void onMessage(const char*) override {}

private:
    TGatedSource& source;
    long long opened = 0;
    long handed = 0;
};

QImage settle(TScreenContext& context, QWidget& widget)
{
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    return context.grab(widget, widget.size());
}

// Print pressed during the test with no printer installed: the session's
// warning drawn over the running session, centred on it as the window
// manager puts a box over the window that asked for it.
QImage printWithoutPrinter(TScreenContext& context, TFormSession& session)
{
    struct TCapture : messages::IMessageService {
        std::vector<messages::TMessage> asked;
        int show(const messages::TMessage& message) override
        {
            asked.push_back(message);
            return messages::mbOK;
        }
    } capture;
    // A print system without printers, whatever this machine has.
    struct TNoPrinters : printsystem::IPrintSystem {
        printsystem::TReply printers(QStringList& names, QStringList&) override
        {
            names.clear();
            return {printsystem::TAnswer::NoPrinter, {}, {}};
        }
        printsystem::TReply print(const printsystem::TJob&) override { return {printsystem::TAnswer::NoPrinter, {}, {}}; }
    } noPrinters;
    printsystem::install(&noPrinters);
    // Print first opens the event editor with the action Print; the
    // operator accepts it as it comes.
    struct TAccept : dialogs::IDialogRunner {
        int run(QDialog&) override { return QDialog::Accepted; }
    } accept;
    messages::install(&capture);
    dialogs::install(&accept);
    session.findChild<QToolButton*>("tbPrint")->click();
    try {
        pumpUntil([&] { return !capture.asked.empty(); }, 10000);
    } catch (...) {
        dialogs::install(nullptr);
        messages::install(nullptr);
        printsystem::install(nullptr);
        throw;
    }
    dialogs::install(nullptr);
    messages::install(nullptr);
    printsystem::install(nullptr);
    QImage picture = settle(context, session);
    QMessageBox box(&session);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(capture.asked.front().caption);
    box.setText(capture.asked.front().text);
    box.addButton(qtr("Aceptar"), QMessageBox::AcceptRole);
    const QImage shown = context.grab(box, box.sizeHint());
    box.hide();
    QPainter painter(&picture);
    const QPoint at((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2);
    painter.drawImage(at, shown);
    painter.setPen(QPen(QColor(96, 96, 96), 1));
    painter.drawRect(QRect(at, shown.size()).adjusted(-1, -1, 0, 0));
    return picture;
}

// The disk full for 20 s of the test (no file may grow): the notice over
// the screen, and the strip still showing the ECG of the moment.
QImage fullDisk(TScreenContext& context, TFormSession& session, TReplayGate& gate)
{
    struct TFullDisk {
        struct rlimit room {};
        void (*handler)(int) = nullptr;
        TFullDisk()
        {
            getrlimit(RLIMIT_FSIZE, &room);
            // A refused write fails with EFBIG instead of ending the program.
            handler = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit full = room;
            full.rlim_cur = 0;
            setrlimit(RLIMIT_FSIZE, &full);
        }
        ~TFullDisk()
        {
            setrlimit(RLIMIT_FSIZE, &room);
            std::signal(SIGXFSZ, handler);
        }
    } full;
    for (int second = 0; second < 20; ++second) gate.step(kRate);
    return settle(context, session);
}

void recordSession(TScreenContext& context)
{
    if (!pictures.empty()) return;
    const std::string recording = demoRecordingPath();
    const fs::path folder = fs::path(context.workFolder()) / "session";
    fs::remove_all(folder);
    fs::create_directories(folder / "database");
    TVclErgoDatabase db((folder / "database").string(), std::make_unique<TIniConfiguration>(folder / "DB.ini"));
    TErgoDatabase* previous = ErgoDatabase;
    ErgoDatabase = &db;
    // The screen keeps its settings in the user's folder: the pictures use
    // a scratch one, set up as an operator would have left it (limb leads on
    // the first monitor, chest leads on the second).
    const char* oldHome = std::getenv("XDG_CONFIG_HOME");
    const std::string previousHome = oldHome ? oldHome : "";
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    {
        TIniFile settings(TIniFile::pathForRegistryKey("Software\\Quorix\\Orvanta Zurizarozu"));
        for (int lead = 0; lead < 13; ++lead) {
            settings.writeValue("FormSession", "ShowLead_1[" + std::to_string(lead) + "]", lead < 6 ? "1" : "0");
            settings.writeValue("FormSession", "ShowLead_2[" + std::to_string(lead) + "]",
                                lead >= 6 && lead < 12 ? "1" : "0");
        }
    }
    db.setConfig("process/STCalc", "manual");
    TQtUiHandOver handOver;
    uihandover::install(&handOver);
    struct TRestore {
        TErgoDatabase* previous;
        std::string home;
        ~TRestore()
        {
            uihandover::install(nullptr);
            ErgoDatabase = previous;
            if (home.empty()) {
                unsetenv("XDG_CONFIG_HOME");
            } else {
                setenv("XDG_CONFIG_HOME", home.c_str(), 1);
            }
        }
    } restore{previous, previousHome};

    PatientData patient;
    fixedtext::store(patient.name, "Marta");
    fixedtext::store(patient.surname, "Iriarte Goñi");
    db.addPatient(&patient);
    StudySummary s;
    fixedtext::store(s.ECGChannels, "13");
    fixedtext::store(s.ECGSamplingRate, "250");
    fixedtext::store(s.ECGResolution, "10");
    fixedtext::store(s.ECGGainMin, "-2.00");
    fixedtext::store(s.ECGGainMax, "2.00");
    fixedtext::store(s.protocolType, "TREADMILL");
    fixedtext::store(s.studyDateTime, "20261212101500");
    fixedtext::store(s.patientAge, "62");
    fixedtext::store(s.patientWeight, "68");
    fixedtext::store(s.patientHeight, "164");
    fixedtext::store(s.patientTrainingZoneMax, "158");
    fixedtext::store(s.patientTrainingZoneSubMax, "134");
    s.patientId = patient.id;
    TErgoStudy* study = db.createStudy(&s);
    if (study == nullptr) throw std::runtime_error("no study");

    TSimRealTimeSourceDouble replay(recording.c_str(), 13, kRate, 2.0, 2, 10, 0);
    replay.setPacing(200);
    TGatedSource source(replay);
    TReplayGate gate(source);
    TErgoController* controller =
        TErgoController::createController(TSimulatedErgoController::TREADMILL_NAME, "/dev/ttyUSB0");
    TErgoProtocol protocol = treadmillProtocol("Bruce corto", kPlan);
    {
        TFormSession session(nullptr, &source, study, &protocol, controller);
        session.setWindowTitle("Orvanta Zurizarozu - Marta Iriarte Goñi");
        session.resize(1600, 1000);
        session.show();
        gate.follow(*session.getManager());
        for (int second = 0; second < 9; ++second) gate.step(kRate);
        pictures["session-monitoring"] = settle(context, session);

        // The protocol starts on the first beat with a rate, at the end of
        // the block that brought it.
        session.findChild<QPushButton*>("btStart")->click();
        gate.follow(*session.getManager());
        auto at = [&](double seconds) {
            while (!session.getManager()->isProtocolRunning() || study->signal->getDuration() < seconds)
                gate.step(kRate);
        };
        auto pressure = [&](const char* systolic, const char* diastolic) {
            session.findChild<QLineEdit*>("edSysBP")->setText(systolic);
            session.findChild<QLineEdit*>("edDiaBP")->setText(diastolic);
            session.findChild<QPushButton*>("bbPressure")->click();
        };
        at(60);
        pressure("125", "80");
        at(140);
        pressure("130", "82");
        at(240);
        pressure("145", "84");
        at(300);
        pressure("160", "85");
        auto* memo = session.findChild<QPlainTextEdit*>("memoComment");
        memo->setPlainText(QString::fromUtf8("Buena tolerancia, sin dolor precordial."));
        memo->document()->setModified(true);
        session.findChild<QPushButton*>("btCommentUpdate")->click();
        at(316);
        auto* pages = session.findChild<QTabWidget*>("PageControl1");
        pages->setCurrentIndex(0);
        pictures["session-running"] = settle(context, session);
        pages->setCurrentIndex(2);
        pictures["session-averages"] = settle(context, session);
        pages->setCurrentIndex(3);
        pictures["session-calipers"] = settle(context, session);
        pages->setCurrentIndex(1);
        pictures["session-tables"] = settle(context, session);
        pages->setCurrentIndex(4);
        auto* conclusion = session.findChild<QTextEdit*>("richEditText");
        writeDemoConclusion(*study, context.language(), *conclusion->document());
        pictures["session-conclusion"] = settle(context, session);
        pages->setCurrentIndex(0);
        pictures["session-print-no-printer"] = printWithoutPrinter(context, session);

        TSessionConfig config(&session, session.getManager(), session.findChild<TSignalMonitorDisplay*>("ecgDisplay1"),
                              session.findChild<TSignalMonitorDisplay*>("ecgDisplay2"));
        config.setShowCM5(false);
        config.adjustSize();
        pictures["dialog-session-display"] = settle(context, config);
        config.hide();

        TFormEventEditor editor(&session);
        editor.description = QString::fromUtf8("Extrasístole ventricular");
        editor.startTime = 312.0 / 86400.0;
        editor.endTime = 322.0 / 86400.0;
        editor.showReport = true;
        editor.setActionVisible(true);
        editor.adjustSize();
        pictures["dialog-event-editor"] = settle(context, editor);
        editor.hide();

        pictures["session-full-disk"] = fullDisk(context, session, gate);

        session.getManager()->endProtocol();
        session.hide();
    }
    TErgoController::freeController(controller);
    db.closeStudy(study);
}

std::function<QImage(TScreenContext&)> picture(const std::string& name)
{
    return [name](TScreenContext& context) {
        recordSession(context);
        return pictures.at(name);
    };
}

}  // namespace

void registerSessionScreens(TScreenRegistry& registry)
{
    for (const char* name : {"session-monitoring", "session-running", "session-averages", "session-calipers",
                             "session-tables", "session-print-no-printer", "session-conclusion", "dialog-event-editor",
                             "dialog-session-display", "session-full-disk"})
        registry.add(name, picture(name));
}
