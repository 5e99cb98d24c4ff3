/*
 * Makes demo studies by replaying the demo recording through the acquisition engine into a new
 * database, then classifies their beats. prepareDemoStudy reuses a folder whose marker file names
 * a study; otherwise it empties the folder and calls record. record creates the patient and study,
 * then runs the test in one-second gated steps, adding pressures and stage changes at fixed times.
 * It then copies the unclassified files to the recorded folder, reopens the study and classifies
 * it. restoreRecordedStudy copies those unclassified files back so a caller can classify the study
 * again.
 */
#include "DemoStudy.h"
#include "ProtocolStarter.h"
#include "TGatedSource.h"
#include "TreadmillProtocol.h"

#include "engine/TErgoManager.h"
#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "engine/TSimRealTimeSourceDouble.h"
#include "platform/base/FixedText.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/controller/TSimulatedErgoController.h"
#include "platform/threading/TPumpedUiHandOver.h"
#include "signal/BeatTypeLabels.h"
#include "signal/TBeat.h"
#include "signal/TBeatClassification.h"
#include "signal/TBeatClusterizer.h"
#include "signal/TECGWaveletTransform.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// These must agree with the channel count and sampling rate written as text into the study summary
// in record.
constexpr int kChannels = 13;
constexpr int kRate = 250;

// A short Bruce-like protocol over the demo's 3 minutes of rest and 9 of
// exercise.
const TTreadmillStage kPlan[] = {
    {TErgoProtocolStage::REST, 150, 0, 0},        {TErgoProtocolStage::EXERCISE, 120, 2.7, 10},
    {TErgoProtocolStage::EXERCISE, 180, 4.0, 12}, {TErgoProtocolStage::EXERCISE, 150, 5.4, 14},
    {TErgoProtocolStage::EXERCISE, 180, 6.7, 16}, {TErgoProtocolStage::EXERCISE, 180, 8.0, 18},
    {TErgoProtocolStage::EXERCISE, 180, 8.8, 20}, {TErgoProtocolStage::RECOVERY, 120, 0, 0},
};

// Seconds of monitoring before the test starts (8 s at 250 Hz).
constexpr long long kMonitoringFrames = 8 * kRate;

// The resting ECG: the first half minute of the demo's rest, one stage.
constexpr double kRestingSeconds = 30;
// Thirty seconds of a single rest stage, so the resting study ends inside the demo's rest period.
const TTreadmillStage kRestingPlan[] = {{TErgoProtocolStage::REST, kRestingSeconds, 0, 0}};

// Prefers the build's binary folder when it holds demo.ecg, then the running executable's folder,
// read through /proc/self/exe; if that link can't be read, the current folder.
std::string binFolder()
{
#ifdef ORVANTA_BIN_DIR
    if (fs::exists(fs::path(ORVANTA_BIN_DIR) / "demo.ecg")) return ORVANTA_BIN_DIR;
#endif
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

// Copies every file of the study (named by its 8-digit number) from one
// folder to another, replacing what is there.
void copyStudyFiles(const std::string& from, const std::string& to, int studyId)
{
    char prefix[16];
    // Study 42 gives "00000042.", so only that study's files match; the rfind at position 0 is a
    // starts-with test.
    std::snprintf(prefix, sizeof prefix, "%08d.", studyId);
    fs::create_directories(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
        fs::copy_file(entry.path(), fs::path(to) / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
}

// testSeconds 0: the resting ECG study (protocol of type ECG).
void record(const TDemoStudy& demo, int& studyId, double testSeconds)
{
    // Any testSeconds of zero or less records the resting ECG study, with no controller and a
    // protocol of type ECG.
    const bool resting = testSeconds <= 0;
    TVclErgoDatabase db(demo.databaseFolder,
                        std::make_unique<TIniConfiguration>(fs::path(demo.configFolder) / "DB.ini"));
    TErgoDatabase* previous = ErgoDatabase;
    ErgoDatabase = &db;
    TPumpedUiHandOver handOver;
    uihandover::install(&handOver);
    // Restores the previous global database and removes the hand-over on every exit from record,
    // including the exceptions thrown below.
    struct TRestore {
        TErgoDatabase* previous;
        ~TRestore()
        {
            uihandover::install(nullptr);
            ErgoDatabase = previous;
        }
    } restore{previous};

    PatientData patient;
    fixedtext::store(patient.name, "Marta");
    fixedtext::store(patient.surname, "Iriarte Goñi");
    fixedtext::store(patient.gender, "F");
    fixedtext::store(patient.birthDate, "12/04/1964");
    fixedtext::store(patient.personID, "30456789K");
    fixedtext::store(patient.hospitalID, "HC-20417");
    fixedtext::store(patient.city, "Pamplona");
    db.addPatient(&patient);

    StudySummary s;
    fixedtext::store(s.ECGChannels, "13");
    fixedtext::store(s.ECGSamplingRate, "250");
    fixedtext::store(s.ECGResolution, "10");
    fixedtext::store(s.ECGGainMin, "-2.00");
    fixedtext::store(s.ECGGainMax, "2.00");
    fixedtext::store(s.protocolType, resting ? "ECG" : "TREADMILL");
    fixedtext::store(s.studyDateTime, "20261212101500");
    fixedtext::store(s.patientAge, "62");
    fixedtext::store(s.patientWeight, "68");
    fixedtext::store(s.patientHeight, "1.64");
    fixedtext::store(s.patientTrainingZoneMax, "158");
    fixedtext::store(s.patientTrainingZoneSubMax, "134");
    fixedtext::store(s.institutionName, "Hospital de Navarra");
    fixedtext::store(s.doctorName, "Dr. Echeverría");
    fixedtext::store(s.indication, "Dolor torácico atípico");
    TErgoStudy* study = db.createStudy(&s);
    if (study == nullptr) throw std::runtime_error("the demo study could not be created");
    studyId = study->id;

    TSimRealTimeSourceDouble replay(demo.recordingPath.c_str(), kChannels, kRate, 2.0, 2, 10, 0);
    replay.setPacing(200);
    // The gated source holds the replay back and passes frames only up to the limit given to
    // openUntil.
    TGatedSource source(replay);
    // Only the exercise test drives a simulated treadmill; the resting study passes no controller
    // to the manager.
    TErgoController* controller =
        resting ? nullptr : TErgoController::createController(TSimulatedErgoController::TREADMILL_NAME, "/dev/ttyUSB0");
    TErgoProtocol protocol =
        resting ? treadmillProtocol("ECG de reposo", kRestingPlan) : treadmillProtocol("Bruce corto", kPlan);
    if (resting) protocol.setType(TErgoProtocol::ECG);
    TProtocolStarter starter("20261212101500");
    {
        TErgoManager manager(&source, study, &protocol, controller);
        starter.manager = &manager;
        starter.startsOnBeat = false;
        manager.observers.push_back(&starter);
        manager.startAcquisition(true);
        // Reaches the gate and lets what the acquisition handed over up to
        // it reach this side too, as it would before an operator's click.
        long long gate = 0;
        // Opens the gate one second, kRate frames, at a time and pumps handed-over work until the
        // acquired signal reaches the gate. For example, reach(2000) takes eight steps: 250, 500
        // and so on up to 2000. It throws if a step is not reached within 120 s or if the starter
        // has reported a message. The gate only moves forward, so a smaller target returns at
        // once.
        auto reach = [&](long long frames) {
            while (gate < frames) {
                gate = std::min(frames, gate + kRate);
                source.openUntil(gate);
                const bool reached = handOver.pumpUntil(
                    [&] { return manager.getSignal()->getSampleCount() >= gate || !starter.messages.empty(); },
                    std::chrono::seconds(120));
                if (!reached || !starter.messages.empty()) {
                    throw std::runtime_error("the demo test stalled: " + (starter.messages.empty()
                                                                              ? std::string("no data")
                                                                              : starter.messages.front()));
                }
            }
            // The condition is never true, so this drains the hand-over for 50 ms and lets work
            // queued up to the gate reach this side.
            handOver.pumpUntil([] { return false; }, std::chrono::milliseconds(50));
        };
        // The operator starts the test once the monitor has shown a few
        // seconds: the study's recording starts at that sample exactly.
        reach(kMonitoringFrames);
        manager.startProtocol("20261212101500");
        // Times count from protocol start. For example, runUntil(100) opens to 2000 + 25000 =
        // 27000 frames.
        auto runUntil = [&](double seconds) { reach(kMonitoringFrames + std::llround(seconds * kRate)); };
        if (resting) {
            runUntil(kRestingSeconds);
        } else {
            // The calls must keep rising times. Each pressure or stage change lands at the frame
            // the gate has reached at that moment.
            runUntil(100);
            manager.addBloodPressure(125, 80);
            runUntil(230);
            manager.addBloodPressure(140, 82);
            runUntil(340);
            manager.nextStage();
            runUntil(400);
            manager.addBloodPressure(155, 84);
            runUntil(600);
            manager.addBloodPressure(175, 88);
            runUntil(640);
            manager.nextStage();
            runUntil(690);
            manager.goToRecovery();
            // With the default 700 s this runs to 2000 + 175000 = 177000 frames; a longer
            // testSeconds extends recovery.
            runUntil(std::max(700.0, testSeconds));
        }
        manager.endProtocol();
        manager.stopAcquisition();
    }
    // The manager went out of scope at the closing brace, so nothing uses the controller any more
    // when it is freed here.
    if (controller) TErgoController::freeController(controller);

    study->status = PROCESSED_STUDY;
    db.saveStudy(study);
    // The study as the test left it is kept for the runs that classify it
    // again: the classification is made once, from the unclassified state.
    db.closeStudy(study);
    // Copying before classification keeps the unclassified state, which restoreRecordedStudy puts
    // back.
    copyStudyFiles(demo.databaseFolder, demo.recordedFolder, studyId);
    study = db.openStudy(studyId);
    if (study == nullptr) throw std::runtime_error("the demo study could not be opened again");
    classifyStudy(study);
    db.closeStudy(study);
}

}  // namespace

// The clusterizer reads the signal through a wavelet transform and writes its results into the
// study's own classification object. It needs begin, classifyAll and end in that order.
void classifyStudy(TErgoStudy* study)
{
    TECGWaveletTransform<short> transform(study->signal);
    TBeatClusterizer clusterizer(&transform, false);
    clusterizer.classification = study->classification;
    clusterizer.begin(study->beats, study->signal, nullptr);
    clusterizer.classifyAll();
    clusterizer.end();
}

void restoreRecordedStudy(const TDemoStudy& demo, const std::string& databaseFolder)
{
    // Overwrites the study's files in databaseFolder. Files of other studies are left as they are.
    copyStudyFiles(demo.recordedFolder, databaseFolder, demo.studyId);
}

std::string demoRecordingPath()
{
    return (fs::path(binFolder()) / "demo.ecg").string();
}

const TDemoStudy& programDemoStudy()
{
    // Built once per process. The folder is named after the executable and placed in the current
    // folder, so each program keeps its own copy.
    static const TDemoStudy demo = [] {
        std::error_code ec;
        const std::string program = fs::read_symlink("/proc/self/exe", ec).filename().string();
        return prepareDemoStudy((fs::current_path() / ("demo-study-" + program)).string());
    }();
    return demo;
}

TDemoStudy prepareDemoStudy(const std::string& folder)
{
    return prepareDemoStudy(folder, 700.0);
}

TDemoStudy prepareRestingEcgStudy(const std::string& folder)
{
    return prepareDemoStudy(folder, 0.0);
}

TDemoStudy prepareDemoStudy(const std::string& folder, double testSeconds)
{
    // The program registers the labels once at start-up; a test or tool
    // that has not, gets them here, since no study opens without them.
    try {
        // A lookup that throws is taken to mean that the labels are not registered.
        TBeatClassification::getBasicTypeLabel(0);
    } catch (const std::exception&) {
        registerBeatTypeLabels();
    }
    TDemoStudy demo;
    demo.folder = folder;
    demo.databaseFolder = (fs::path(folder) / "database").string();
    demo.configFolder = (fs::path(folder) / "config").string();
    demo.recordedFolder = (fs::path(folder) / "recorded").string();
    demo.recordingPath = demoRecordingPath();
    const fs::path marker = fs::path(folder) / "demo-study.ready";
    {
        std::ifstream in(marker);
        // A marker with a positive id, together with the recorded folder, means a finished earlier
        // run, so nothing is recorded again.
        if (in >> demo.studyId && demo.studyId > 0 && fs::exists(demo.recordedFolder)) return demo;
    }
    // Checked before anything is deleted, so a missing recording leaves an existing folder
    // untouched.
    if (!fs::exists(demo.recordingPath)) {
        throw std::runtime_error("the demo recording is not built: " + demo.recordingPath);
    }
    // The marker is written last: a run stopped half-way leaves no marker,
    // and the next call starts again from an empty folder.
    fs::remove_all(folder);
    fs::create_directories(demo.databaseFolder);
    fs::create_directories(demo.configFolder);
    // record fills in studyId, which the marker then stores.
    record(demo, demo.studyId, testSeconds);
    std::ofstream out(marker);
    out << demo.studyId << "\n";
    return demo;
}
