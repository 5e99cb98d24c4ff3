// A whole exercise test without a window, as the session screen runs it:
// the demo recording through the demo source, the acquisition thread and the
// hand-over into a test manager with QRS processing on, a treadmill protocol
// on the simulated treadmill, the protocol started on the first beat with a
// rate, stages advanced by time and by command, blood pressures entered, the
// protocol ended; then the study marked processed, saved, closed, opened
// again and analysed. Everything is checked against the demo's ground truth.
#include "engine/TErgoAnalysis.h"
#include "engine/TErgoManager.h"
#include "engine/TErgoProtocol.h"
#include "engine/TErgoResultSet.h"
#include "engine/SampleConversion.h"
#include "engine/TSimRealTimeSourceDouble.h"
#include "engine/TTrend.h"
#include "engine/TValue.h"
#include "engine/TValueArray.h"
#include "platform/base/FixedText.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/controller/TSimulatedErgoController.h"
#include "platform/threading/TPumpedUiHandOver.h"
#include "signal/BeatTypeLabels.h"
#include "signal/TBeatClass.h"
#include "signal/TBeatClassification.h"
#include "signal/TBeatClusterizer.h"
#include "signal/TECGWaveletTransform.h"
#include "signal/TBeat.h"
#include "signal/TBufferedBeatList.h"
#include "signal/TBufferedSignal.h"
#include "signal/TOnlineWaveletQRSDetector.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"
#include "study/TXmlFileErgoEventList.h"
#include "support/TempDir.h"
#include "support/TMemorySource.h"
#include "support/RecordingSummary.h"
#include "../../tools/support/ProtocolStarter.h"
#include "../../tools/support/TreadmillProtocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The beat labels are registered once per program, as the main window does;
// every suite here needs them.
static void registerLabelsOnce()
{
    static const bool registered = (registerBeatTypeLabels(), true);
    (void)registered;
}

// Readable controller calls in failure messages.
void PrintTo(const TSimulatedErgoController::TCall& call, std::ostream* out)
{
    *out << call.operation;
    if (!call.name.empty()) *out << "(" << call.name << ", " << call.value << ")";
}

namespace {

constexpr int kChannels = 13;
constexpr int kRate = 250;

struct TTruthBeat {
    int sample;
    char symbol;
    double st[kChannels];  // mV
};

std::vector<TTruthBeat> readTruth(const std::string& path)
{
    std::vector<TTruthBeat> beats;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string field;
        TTruthBeat beat{};
        std::getline(fields, field, ',');
        beat.sample = std::stoi(field);
        std::getline(fields, field, ',');
        beat.symbol = field.empty() ? '?' : field[0];
        for (int skip = 0; skip < 3; ++skip) std::getline(fields, field, ',');
        for (double& st : beat.st) {
            std::getline(fields, field, ',');
            st = std::stod(field);
        }
        beats.push_back(beat);
    }
    return beats;
}

class TClassificationProgress : public IBeatClassificatorObserver {
public:
    void onProgress(TBeatClassificator*, const char* phase, double) override
    {
        if (phases.empty() || phases.back() != phase) phases.push_back(phase);
    }
    std::vector<std::string> phases;
};

// Stages made for the test, over the demo's rest (3 min) and exercise (9 min);
// no stage ends on one of the demo's own workload changes, where the heart
// rate turns.
const TTreadmillStage kPlan[] = {
    {TErgoProtocolStage::REST, 150, 0, 0},        // ends by time at 150 s
    {TErgoProtocolStage::EXERCISE, 120, 2.7, 10}, // by time at 270 s
    {TErgoProtocolStage::EXERCISE, 180, 4.0, 12}, // by command at 340 s
    {TErgoProtocolStage::EXERCISE, 150, 5.4, 14}, // by time at 490 s
    {TErgoProtocolStage::EXERCISE, 180, 6.7, 16}, // by command at 640 s
    {TErgoProtocolStage::EXERCISE, 180, 8.0, 18}, // to recovery at 690 s
    {TErgoProtocolStage::EXERCISE, 180, 8.8, 20}, // skipped
    {TErgoProtocolStage::RECOVERY, 120, 0, 0},    // ended at 700 s
};
// The stages as run, with the study time at which each ended.
const int kRunStages[] = {0, 1, 2, 3, 4, 5, 7};
const double kStageEnds[] = {150, 270, 340, 490, 640, 690, 700};

// The walking or running equation, worked out here independently.
double treadmillMETs(double kmh, double percent)
{
    const double metresPerMinute = kmh * 1000.0 / 60.0;
    const double grade = percent / 100.0;
    const double vo2 = metresPerMinute >= 83.3333 ? 0.2 * metresPerMinute + 0.9 * metresPerMinute * grade + 3.5
                                                  : 0.1 * metresPerMinute + 1.8 * metresPerMinute * grade + 3.5;
    return vo2 / 3.5;
}

// What the detector still holds back when a stage ends: its one second of
// latency and the wait for the next complex. The test's end holds nothing
// back: the detector is finished there.
constexpr double kLatency = 1.5;
// A complex this close to the end of a recording is cut by it: the slopes
// that tell it are not all recorded.
constexpr double kCutComplex = 0.2;

// The stage's heart rate worked out from the ground truth as the live road
// works it out from the beats it detects: each beat's rate is 60 over the
// mean of the eight normal RR intervals before it, smoothed over the stage's
// beats (each new rate weighs a fifth), starting from the first beat's rate.
double truthStageRate(const std::vector<TTruthBeat>& truth, double from, double to)
{
    std::vector<double> rrs;
    double smoothed = 0.0;
    bool seeded = false;
    for (size_t i = 1; i < truth.size(); ++i) {
        const double time = static_cast<double>(truth[i].sample) / kRate;
        if (time > to) break;
        if (rrs.size() >= 8 && time >= from) {
            double sum = 0.0;
            for (size_t k = rrs.size() - 8; k < rrs.size(); ++k) sum += rrs[k];
            const double rate = 60.0 / (sum / 8.0);
            smoothed = seeded ? 0.8 * smoothed + 0.2 * rate : rate;
            seeded = true;
        }
        if (truth[i].symbol == 'N' && truth[i - 1].symbol == 'N') {
            rrs.push_back(static_cast<double>(truth[i].sample - truth[i - 1].sample) / kRate);
        }
    }
    return smoothed;
}

std::vector<double>& arrayOf(TErgoStudy* study, const std::string& name)
{
    return static_cast<TValueArray*>(study->results->getResult(name.c_str()))->values;
}

// One start per stage: on the study's time line (each start the sum of the
// durations before it) a stage starts where the end-of-stage event of the
// stage before ends, and the last one ends with the recording.
void expectOneStartPerStage(TErgoStudy* study, double recordingSeconds, double lastStageTolerance)
{
    const TErgoProtocol& run = *study->protocol;
    const int count = run.getStageCount();
    ASSERT_EQ(study->events->count(), count);
    for (int k = 0; k + 1 < count; ++k) {
        const TErgoEvent* closing = study->events->getEvent(k);
        EXPECT_DOUBLE_EQ(run.getStageStartTime(k + 1), closing->position + closing->duration) << "stage " << k + 1;
    }
    ASSERT_GT(count, 0);
    EXPECT_NEAR(run.getStageStartTime(count - 1) + run.getStage(count - 1)->getDuration(), recordingSeconds,
                lastStageTolerance);
}

// The demo recording and its reference beats beside a fresh database that
// the live road writes into through the hand-over.
class DemoTestDatabase {
protected:
    // False where the demo recording is not built.
    bool openDemoDatabase()
    {
        recording = std::string(ORVANTA_BIN_DIR) + "/demo.ecg";
        truthPath = std::string(ORVANTA_BIN_DIR) + "/demo.truth.csv";
        if (!std::filesystem::exists(recording) || !std::filesystem::exists(truthPath)) {
            return false;
        }
        db = std::make_unique<TVclErgoDatabase>(folder.path().string(),
                                                std::make_unique<TIniConfiguration>(settings.path() / "DB.ini"));
        ErgoDatabase = db.get();
        uihandover::install(&handOver);
        return true;
    }
    void closeDemoDatabase()
    {
        uihandover::install(nullptr);
        ErgoDatabase = nullptr;
    }

    std::string recording;
    std::string truthPath;
    TTempDir folder;
    TTempDir settings;
    std::unique_ptr<TVclErgoDatabase> db;
    TPumpedUiHandOver handOver;
};

// Run once with the ST at the operator's calipers (the default) and once with
// the points found on the averaged beats.
class ExerciseTest : public ::testing::TestWithParam<const char*>, protected DemoTestDatabase {
protected:
    static void SetUpTestSuite() { registerLabelsOnce(); }

    void SetUp() override
    {
        ASSERT_TRUE(openDemoDatabase()) << "the demo recording is missing, though the build makes it";
        db->setConfig("process/STCalc", GetParam());
    }
    void TearDown() override { closeDemoDatabase(); }

    TErgoStudy* newStudy()
    {
        PatientData patient;
        fixedtext::store(patient.name, "Marta");
        fixedtext::store(patient.surname, "Iriarte");
        db->addPatient(&patient);
        StudySummary s = recordingSummary();
        fixedtext::store(s.studyDateTime, "20261212145500");
        fixedtext::store(s.patientWeight, "68");
        fixedtext::store(s.patientTrainingZoneMax, "171");
        fixedtext::store(s.patientTrainingZoneSubMax, "145");
        return db->createStudy(&s);
    }
};

TEST_P(ExerciseTest, demoRecordingRunsAWholeTreadmillTest)
{
    const auto wallStart = std::chrono::steady_clock::now();
    TErgoStudy* study = newStudy();
    ASSERT_NE(study, nullptr);
    const int studyId = study->id;

    TSimRealTimeSourceDouble source(recording.c_str(), kChannels, kRate, 2.0, 2, 10, 0);
    // Two hundred times real time keeps the test short and the reader just
    // ahead of the live road, so its queue stays small.
    source.setPacing(200);
    TErgoController* controller = TErgoController::createController(TSimulatedErgoController::TREADMILL_NAME,
                                                                     "/dev/ttyUSB0");
    ASSERT_NE(controller, nullptr);
    auto* treadmill = TSimulatedErgoController::lastCreated();
    ASSERT_NE(treadmill, nullptr);
    TErgoProtocol protocol = treadmillProtocol("Prueba corta", kPlan);
    TProtocolStarter session("20261212150000");

    int startSample = 0;
    int liveCountAtEnd = 0;
    {
        TErgoManager manager(&source, study, &protocol, controller);
        session.manager = &manager;
        manager.observers.push_back(&session);
        manager.startAcquisition(true);

        auto runUntil = [&](double studySeconds) {
            const bool reached = handOver.pumpUntil(
                [&] {
                    return (manager.isProtocolRunning() && study->signal->getDuration() >= studySeconds) ||
                           !session.messages.empty();
                },
                std::chrono::seconds(60));
            ASSERT_TRUE(reached) << "the live road stalled before " << studySeconds << " s";
            ASSERT_TRUE(session.messages.empty()) << session.messages.front();
        };
        runUntil(100);
        manager.addBloodPressure(125, 80);
        runUntil(230);
        manager.addBloodPressure(140, 82);
        runUntil(340);
        manager.nextStage();
        runUntil(400);
        manager.addBloodPressure(155, 84);
        manager.addBloodPressure(150, 86);
        runUntil(600);
        manager.addBloodPressure(175, 88);
        runUntil(640);
        manager.nextStage();
        runUntil(690);
        manager.goToRecovery();
        runUntil(700);
        liveCountAtEnd = manager.getSignal()->getSampleCount();
        startSample = manager.getStartSample();
        manager.endProtocol();
        manager.stopAcquisition();
        EXPECT_EQ(manager.getController(), controller);
    }
    ASSERT_EQ(TSimulatedErgoController::lastCreated(), treadmill);
    const std::vector<TSimulatedErgoController::TCall> calls = treadmill->calls();
    TErgoController::freeController(controller);

    // The recording holds exactly the time run.
    EXPECT_EQ(session.started, 1);
    EXPECT_TRUE(session.finished);
    EXPECT_EQ(study->signal->getSampleCount(), liveCountAtEnd - startSample);
    const double runSeconds = study->signal->getDuration();
    EXPECT_NEAR(runSeconds, 700.0, 1.0);

    // Every stage closed once, with its event and its averaged beats.
    const int stagesRun = static_cast<int>(std::size(kRunStages));
    ASSERT_EQ(study->protocol->getStageCount(), stagesRun);
    EXPECT_EQ(session.stageChanges, stagesRun);
    EXPECT_EQ(study->averages->getSampleCount(), stagesRun * 200);
    const char* const texts[] = {"Fin de etapa 1º Reposo",   "Fin de etapa 1º Esfuerzo", "Fin de etapa 2º Esfuerzo",
                                 "Fin de etapa 3º Esfuerzo", "Fin de etapa 4º Esfuerzo", "Fin de etapa 5º Esfuerzo",
                                 "Fin de etapa 1º Recuperación"};
    ASSERT_EQ(study->events->count(), stagesRun);
    for (int k = 0; k < stagesRun; ++k) {
        EXPECT_STREQ(study->events->getEvent(k)->getDescription(), texts[k]);
        EXPECT_NEAR(study->events->getEvent(k)->position, kStageEnds[k] - 7.0, 1.0);
        EXPECT_NEAR(study->protocol->getStage(k)->getDuration(), kStageEnds[k] - (k ? kStageEnds[k - 1] : 0.0), 1.0);
    }

    expectOneStartPerStage(study, runSeconds, 1e-9);

    // The treadmill was told exactly what the stages ask for.
    using C = TSimulatedErgoController::TCall;
    std::vector<C> expected = {{"start", "", 0}};
    auto settingsOf = [&](int stage) {
        expected.push_back({"setParameter", "speed", kPlan[stage].speed});
        expected.push_back({"setParameter", "incline", kPlan[stage].incline});
        expected.push_back({"commit", "", 0});
    };
    for (int stage : kRunStages) settingsOf(stage);
    expected.push_back({"stop", "", 0});  // the recovery stage at rest
    expected.push_back({"stop", "", 0});  // the end of the protocol
    EXPECT_EQ(calls, expected);

    // The study as the new-study road leaves it: processed and saved, its
    // beats classified, closed (which writes the classes) and opened again.
    study->status = PROCESSED_STUDY;
    db->saveStudy(study);
    TClassificationProgress progress;
    {
        TECGWaveletTransform<short> transform(study->signal);
        TBeatClusterizer clusterizer(&transform, false);
        clusterizer.addObserver(&progress);
        clusterizer.classification = study->classification;
        clusterizer.begin(study->beats, study->signal, nullptr);
        clusterizer.classifyAll();
        clusterizer.end();
    }
    EXPECT_THAT(progress.phases, ::testing::Contains("labeling"));
    db->closeStudy(study);
    study = db->openStudy(studyId);
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->status, PROCESSED_STUDY);
    EXPECT_EQ(study->signal->getSampleCount(), liveCountAtEnd - startSample);
    EXPECT_EQ(study->averages->getSampleCount(), stagesRun * 200);
    EXPECT_EQ(study->events->count(), stagesRun);
    ASSERT_EQ(study->protocol->getStageCount(), stagesRun);
    EXPECT_STREQ(study->recordingDateTime, "20261212150000");
    // The study file keeps durations to a tenth of a second.
    expectOneStartPerStage(study, runSeconds, 0.05);

    // Every beat of the ground truth in the span run was detected: a stored
    // beat's fiducial within 150 ms of it, up to the end of the recording.
    const std::vector<TTruthBeat> truth = readTruth(truthPath);
    const double offset = static_cast<double>(startSample) / kRate;
    std::vector<double> fiducials;
    TBeat beat;
    for (int id = 0; id < study->beats->getCount(); ++id) {
        ASSERT_TRUE(study->beats->getBeat(id, beat));
        fiducials.push_back(beat.getLeadValue(0, TBeat::lvFiducial) + offset);
    }
    ASSERT_TRUE(std::is_sorted(fiducials.begin(), fiducials.end()));
    int expectedBeats = 0;
    std::vector<int> missed;
    int normals = 0;
    int normalsTypedNormal = 0;
    int ventriculars = 0;
    int ventricularsTypedVentricular = 0;
    for (const TTruthBeat& t : truth) {
        const double time = static_cast<double>(t.sample) / kRate;
        if (time < offset + 0.5 || time > offset + runSeconds - kCutComplex) continue;
        ++expectedBeats;
        const auto it = std::lower_bound(fiducials.begin(), fiducials.end(), time - 0.15);
        if (it == fiducials.end() || *it > time + 0.15) {
            missed.push_back(t.sample);
            continue;
        }
        TBeat stored;
        ASSERT_TRUE(study->beats->getBeat(static_cast<int>(it - fiducials.begin()), stored));
        const TBeatClass* beatClass = study->classification->getClass(stored.classId);
        const int type = beatClass ? beatClass->getType() : -1;
        if (t.symbol == 'N') {
            ++normals;
            normalsTypedNormal += type == btN;
        } else if (t.symbol == 'V') {
            ++ventriculars;
            ventricularsTypedVentricular += type == btV;
        }
    }
    // The classes are labelled: the sinus beats end up in normal classes.
    // The classes are labelled: the sinus beats end up in normal classes and
    // the ventricular premature beats in ventricular ones.
    EXPECT_GT(normalsTypedNormal, normals * 95 / 100) << normalsTypedNormal << " of " << normals;
    EXPECT_GT(ventriculars, 0);
    EXPECT_EQ(ventricularsTypedVentricular, ventriculars);
    EXPECT_GT(expectedBeats, 900);
    EXPECT_TRUE(missed.empty()) << missed.size() << " of " << expectedBeats << " beats missed, first at sample "
                                << (missed.empty() ? 0 : missed.front());

    // Per stage: the heart rate against the rate of the ground truth's last
    // beats before the stage end, METs by the formula, and the ST level of
    // every lead at the stage end and as the stage's mean.
    const std::vector<double>& bpm = arrayOf(study, "BPM_PER_STAGE");
    const std::vector<double>& mets = arrayOf(study, "METS_PER_STAGE");
    const std::vector<double>& systolic = arrayOf(study, "SYS_BP_PER_STAGE");
    ASSERT_EQ(bpm.size(), static_cast<size_t>(stagesRun));
    ASSERT_EQ(mets.size(), static_cast<size_t>(stagesRun));
    EXPECT_EQ(systolic, (std::vector<double>{125, 140, 0, 155, 175, 0, 0}));
    double worstRate = 0.0;
    double worstStEnd = 0.0;
    double worstStMean = 0.0;
    for (int k = 0; k < stagesRun; ++k) {
        // Each stage's end-of-stage event ends where the stage ended.
        auto endOf = [&](int stage) { return offset + study->events->getEvent(stage)->position + 7.0; };
        const double stageStart = k ? endOf(k - 1) : offset;
        const double stageEnd = endOf(k);
        // The study file keeps six significant digits.
        const double expectedMETs = treadmillMETs(kPlan[kRunStages[k]].speed, kPlan[kRunStages[k]].incline);
        EXPECT_NEAR(mets[static_cast<size_t>(k)], expectedMETs, 1e-5 * expectedMETs) << "stage " << k;

        const double heldBack = k + 1 < stagesRun ? kLatency : 0.0;
        const double rate = truthStageRate(truth, stageStart, stageEnd - heldBack);
        worstRate = std::max(worstRate, std::abs(bpm[static_cast<size_t>(k)] - std::trunc(rate)));
        // The stage's rate is stored in whole beats per minute, truncated.
        EXPECT_NEAR(bpm[static_cast<size_t>(k)], std::trunc(rate), 2.0) << "stage " << k;

        const TTruthBeat* lastBeat = nullptr;
        std::vector<const TTruthBeat*> stageBeats;
        for (const TTruthBeat& t : truth) {
            const double time = static_cast<double>(t.sample) / kRate;
            if (t.symbol != 'N' || time >= stageEnd - heldBack) continue;
            lastBeat = &t;
            if (time >= stageStart) stageBeats.push_back(&t);
        }
        ASSERT_NE(lastBeat, nullptr);
        for (int lead = 0; lead < kChannels; ++lead) {
            const TTrend& trend = *static_cast<TTrend*>(
                study->results->getResult(("STLEVEL_TREND(" + std::to_string(lead) + ")").c_str()));
            int last = -1;
            for (int i = 0; i < trend.getCount() && trend.getTime(i) + offset < stageEnd; ++i) last = i;
            ASSERT_GE(last, 0);
            const double atEnd = trend.getValue(last) / 10.0;
            worstStEnd = std::max(worstStEnd, std::abs(atEnd - lastBeat->st[lead]));
            EXPECT_NEAR(atEnd, lastBeat->st[lead], 0.05) << "stage " << k << " lead " << lead;

            double truthMean = 0.0;
            for (const TTruthBeat* t : stageBeats) truthMean += t->st[lead];
            truthMean /= static_cast<double>(stageBeats.size());
            const double stageMean =
                arrayOf(study, "STLEVEL_PER_STAGE(" + std::to_string(lead) + ")")[static_cast<size_t>(k)] / 10.0;
            worstStMean = std::max(worstStMean, std::abs(stageMean - truthMean));
            EXPECT_NEAR(stageMean, truthMean, 0.05) << "stage " << k << " lead " << lead;
        }
    }
    std::printf("exercise test, %s ST: %d beats expected, %zu missed; %d of %d normal beats typed N, %d of %d "
                "ventricular typed V; worst heart-rate error %.2f bpm; worst ST error %.4f mV at stage ends, %.4f mV on "
                "stage means\n",
                GetParam(), expectedBeats, missed.size(), normalsTypedNormal, normals, ventricularsTypedVentricular,
                ventriculars, worstRate, worstStEnd, worstStMean);

    // The maxima come from the stages.
    auto valueOf = [&](const char* name) { return static_cast<TValue*>(study->results->getResult(name))->value; };
    EXPECT_DOUBLE_EQ(valueOf("MAX_BPM"), *std::max_element(bpm.begin(), bpm.end()));
    EXPECT_DOUBLE_EQ(valueOf("MAX_SYS_BP"), 175.0);
    EXPECT_DOUBLE_EQ(valueOf("MAX_METS"), *std::max_element(mets.begin(), mets.end()));
    EXPECT_NEAR(valueOf("MAX_VO2"), 3.5 * valueOf("MAX_METS"), 1e-4 * valueOf("MAX_VO2"));
    EXPECT_DOUBLE_EQ(valueOf("PREDICTED_MAX_BPM"), 171.0);

    // The analyses run on the reopened study, as before the study window
    // opens.
    EXPECT_EQ(study->analyses.size(), 6u);
    study->analyzed = false;
    study->analyze(nullptr);
    EXPECT_TRUE(study->analyzed);
    EXPECT_EQ(static_cast<TValue*>(study->getAnalysis("PVC")->getResult("TOTAL_COUNT"))->value, ventriculars);
    db->closeStudy(study);

    // How fast the live road runs is bench_live_road's to tell; here only
    // for a reader of the log.
    const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf("the whole test took %.1f s on the wall clock\n", wallSeconds);
}

INSTANTIATE_TEST_SUITE_P(StMeasurement, ExerciseTest, ::testing::Values("manual", "auto"));

// The demo recording's first frames as the demo source delivers them: 10-bit
// counts over plus and minus 2 mV, one array per lead.
std::vector<std::vector<short>> demoCounts(const std::string& path, int frames)
{
    std::vector<std::vector<short>> leads(kChannels, std::vector<short>(static_cast<size_t>(frames)));
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> raw(kChannels * 8);
    for (int f = 0; f < frames && in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
         ++f) {
        for (int c = 0; c < kChannels; ++c) {
            uint64_t bits = 0;
            for (int b = 7; b >= 0; --b) bits = (bits << 8) | raw[static_cast<size_t>(c * 8 + b)];
            double mv = 0.0;
            std::memcpy(&mv, &bits, sizeof mv);
            leads[static_cast<size_t>(c)][static_cast<size_t>(f)] = static_cast<short>(sampleconv::toCounts(mv, 2.0, 10));
        }
    }
    return leads;
}

// The unit's bytes for frames [first, end): interleaved little-endian
// samples of all leads.
std::string unitBytes(const std::vector<std::vector<short>>& leads, int first, int end)
{
    std::string bytes;
    for (int f = first; f < end; ++f) {
        for (int c = 0; c < kChannels; ++c) {
            const auto v = static_cast<uint16_t>(leads[static_cast<size_t>(c)][static_cast<size_t>(f)]);
            bytes.push_back(static_cast<char>(v & 0xFF));
            bytes.push_back(static_cast<char>(v >> 8));
        }
    }
    return bytes;
}

struct TDetectedBeat {
    int sample;  // fused fiducial, live sample
    bool valid;
};

// The live detector alone over the same samples, as a recording that goes
// on: the beats it finds with every later complex in view.
class TReferenceBeats : public IOnlineQRSDetectorObserver {
public:
    explicit TReferenceBeats(const std::vector<std::vector<short>>& leads)
        : signal(TErgoManager::liveBlockSize, TErgoManager::liveRingSize, kChannels, kRate), ring(&signal, 200)
    {
        signal.setResolution(10);
        signal.setGain(-2.0, 2.0);
        detector.beatList = &ring;
        detector.addObserver(this);
        detector.start(&signal, 0.0, 0.0);
        const int frames = static_cast<int>(leads[0].size());
        for (int first = 0; first < frames; first += kRate / 20) {
            const int n = std::min(kRate / 20, frames - first);
            std::vector<short*> perLead;
            std::vector<std::vector<short>> copies(kChannels);
            for (int c = 0; c < kChannels; ++c) {
                copies[static_cast<size_t>(c)].assign(leads[static_cast<size_t>(c)].begin() + first,
                                                      leads[static_cast<size_t>(c)].begin() + first + n);
                perLead.push_back(copies[static_cast<size_t>(c)].data());
            }
            signal.appendData(perLead.data(), n);
            if (signal.getDuration() >= detector.getProcessedTime() + detector.getLatency() + 0.2) detector.process();
        }
        detector.stop();
    }
    void onBeat(TOnlineQRSDetector*, TBeat* beat) override
    {
        beats.push_back({signal.timeToSample(beat->getLeadValue(0, TBeat::lvFiducial)), beat->valid});
        times.push_back(beat->time);
    }

    std::vector<TDetectedBeat> beats;
    std::vector<double> times;  // each beat's start, live seconds

private:
    TBufferedSignal<short> signal;
    TBufferedBeatList ring;
    TOnlineWaveletQRSDetector<short> detector;
};

// A test ended at a sample of the test's choosing: the demo recording's
// frames served by a unit that sends exactly those, through the acquisition
// thread and the hand-over into a test manager with QRS processing on.
class TestEnd : public ::testing::Test, protected DemoTestDatabase {
protected:
    static void SetUpTestSuite() { registerLabelsOnce(); }

    void SetUp() override
    {
        ASSERT_TRUE(openDemoDatabase()) << "the demo recording is missing, though the build makes it";
    }
    void TearDown() override { closeDemoDatabase(); }
};

TEST_F(TestEnd, endedOneSecondAfterAQrsInTheMiddleOfAStage_storesEveryBeatRecorded)
{
    // The end: one second after a sinus beat of the second stage (150 s to
    // 270 s of the test), well away from its ends. The unit's frames all
    // wait from the start, so the acquisition thread takes them a second at
    // a time; it leaves a rest of 50 ms or less waiting for more, so the end
    // is one that leaves none.
    const std::vector<TTruthBeat> truth = readTruth(truthPath);
    const auto last = std::find_if(truth.begin(), truth.end(), [](const TTruthBeat& t) {
        return t.symbol == 'N' && t.sample >= 215 * kRate && (t.sample % kRate == 0 || t.sample % kRate > kRate / 20);
    });
    ASSERT_NE(last, truth.end());
    const int end = last->sample + kRate;
    const std::vector<std::vector<short>> leads = demoCounts(recording, end + 10 * kRate);
    ASSERT_EQ(leads[0].size(), static_cast<size_t>(end + 10 * kRate));

    PatientData patient;
    fixedtext::store(patient.surname, "Iriarte");
    db->addPatient(&patient);
    StudySummary summary = recordingSummary();
    TErgoStudy* study = db->createStudy(&summary);
    ASSERT_NE(study, nullptr);
    const int studyId = study->id;

    TMemorySource unit;
    unit.feed(unitBytes(leads, 0, end));
    TErgoProtocol protocol = treadmillProtocol("Prueba corta", kPlan);
    TProtocolStarter session("20261212150000");
    int startSample = 0;
    {
        TErgoManager manager(&unit, study, &protocol, nullptr);
        session.manager = &manager;
        manager.observers.push_back(&session);
        manager.startAcquisition(true);
        ASSERT_TRUE(handOver.pumpUntil([&] { return manager.getSignal()->getSampleCount() == end; },
                                       std::chrono::seconds(60)));
        ASSERT_TRUE(manager.isProtocolRunning());
        EXPECT_EQ(manager.getCurrentStage(), 1);
        startSample = manager.getStartSample();
        manager.endProtocol();
        manager.stopAcquisition();
    }
    EXPECT_TRUE(session.messages.empty());
    study->status = PROCESSED_STUDY;
    db->saveStudy(study);
    db->closeStudy(study);

    // What the next start finds.
    db = std::make_unique<TVclErgoDatabase>(folder.path().string(),
                                            std::make_unique<TIniConfiguration>(settings.path() / "DB.ini"));
    ErgoDatabase = db.get();
    study = db->openStudy(studyId);
    ASSERT_NE(study, nullptr);
    ASSERT_EQ(study->signal->getSampleCount(), end - startSample);
    std::vector<TDetectedBeat> stored;
    TBeat beat;
    for (int id = 0; id < study->beats->getCount(); ++id) {
        ASSERT_TRUE(study->beats->getBeat(id, beat));
        stored.push_back({study->signal->timeToSample(beat.getLeadValue(0, TBeat::lvFiducial)) + startSample, beat.valid});
    }
    db->closeStudy(study);
    ASSERT_FALSE(stored.empty());

    auto storedNear = [&](int sample) {
        return std::find_if(stored.begin(), stored.end(), [&](const TDetectedBeat& b) {
            return std::abs(b.sample - sample) <= 0.15 * kRate;
        });
    };
    // The QRS one second before the end has its beat.
    const auto lastStored = storedNear(last->sample);
    ASSERT_NE(lastStored, stored.end()) << "no beat for the QRS at sample " << last->sample << "; the last stored at "
                                        << stored.back().sample << ", the recording ends at " << end;
    EXPECT_TRUE(lastStored->valid);

    // The detector over a recording that goes on finds the same beats: the
    // same ones, bit for bit, up to the seconds the end decides, and a
    // stored beat for each of those.
    const TReferenceBeats reference(leads);
    const double startTime = static_cast<double>(startSample) / kRate;
    size_t matched = 0;
    size_t compared = 0;
    for (size_t i = 0; i < reference.beats.size(); ++i) {
        const TDetectedBeat& r = reference.beats[i];
        if (reference.times[i] < startTime || r.sample >= end - kCutComplex * kRate) continue;
        if (r.sample < end - 3 * kRate) {
            ASSERT_LT(compared, stored.size());
            EXPECT_EQ(stored[compared].sample, r.sample) << "beat " << compared;
            EXPECT_EQ(stored[compared].valid, r.valid) << "beat " << compared;
            ++compared;
            continue;
        }
        const auto it = storedNear(r.sample);
        EXPECT_NE(it, stored.end()) << "the reference beat at sample " << r.sample << " is not stored";
        if (it != stored.end()) {
            EXPECT_EQ(it->valid, r.valid) << r.sample;
        }
        ++matched;
    }
    EXPECT_GE(matched, 3u);
    // And nothing the reference does not find.
    for (const TDetectedBeat& b : stored) {
        EXPECT_TRUE(std::any_of(reference.beats.begin(), reference.beats.end(),
                                [&](const TDetectedBeat& r) { return std::abs(r.sample - b.sample) <= 0.15 * kRate; }))
            << "a stored beat at sample " << b.sample << " that the reference does not find";
    }
    // Every beat of the ground truth from the start on.
    for (const TTruthBeat& t : truth) {
        if (t.sample < startSample + kRate / 2 || t.sample > end - kCutComplex * kRate) continue;
        EXPECT_NE(storedNear(t.sample), stored.end()) << "the beat at sample " << t.sample << " is not stored";
    }
}

}  // namespace
