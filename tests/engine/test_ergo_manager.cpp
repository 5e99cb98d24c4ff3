// The test manager driven by hand: blocks appended to its live signal and
// beats handed to it as the detector would, with a study whose files live
// in a temporary folder and a simulated treadmill or cycle ergometer.
#include "engine/TErgoManager.h"
#include "engine/TErgoProtocol.h"
#include "engine/TErgoResultSet.h"
#include "engine/TSource.h"
#include "engine/TTrend.h"
#include "engine/TValue.h"
#include "engine/TValueArray.h"
#include "platform/base/Errors.h"
#include "platform/controller/TSimulatedErgoController.h"
#include "platform/threading/TPumpedUiHandOver.h"
#include "signal/TBeat.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TXmlFileErgoEventList.h"
#include "support/TTestConfiguration.h"
#include "support/TMemorySource.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Same rate and lead count as the live signal; one second of feed is 250 frames.
constexpr int kRate = 250;
constexpr int kChannels = 13;

class TRecorder : public IErgoManagerObserver {
public:
    void onData() override { ++data; }
    // Copies the beat, since tests inspect it after the call returns.
    void onBeat(TBeat* beat) override { beats.push_back(*beat); }
    void onProtocolStarted() override { events.push_back("started"); }
    void onStageChanged() override { events.push_back("stage"); }
    void onProtocolFinished() override { events.push_back("finished"); }
    void onMessage(const char* text) override { messages.push_back(text); }

    int data = 0;
    std::vector<TBeat> beats;
    std::vector<std::string> events;
    std::vector<std::string> messages;
};

// The six study files as the database makes them for a new study; the
// recording can be put on a device that refuses every write.
struct TStudyFiles {
    explicit TStudyFiles(const TTempDir& dir, const std::string& recording = "")
    {
        // When a recording path is given the signal goes there, and otherwise to s.ecg in the
        // temporary folder.
        study.signal = new TRawFileSignal<short>(recording.empty() ? dir.file("s.ecg").c_str() : recording.c_str(),
                                                 kChannels, kRate, recording.empty() ? 4096 : 0, 1);
        // The same 10 bits and 2 mV gain the manager gives its live signal by default.
        study.signal->setResolution(10);
        study.signal->setGain(-2.0, 2.0);
        study.beats = new TRawFileBeatList(study.signal, dir.file("s.beats").c_str(), 1);
        study.averages = new TRawFileSignal<short>(dir.file("s.averages").c_str(), kChannels, kRate, 0, 1);
        study.averages->setResolution(10);
        study.averages->setGain(-2.0, 2.0);
        // The beat and event lists are built on the recording signal, so that signal must exist
        // first.
        study.events = new TXmlFileErgoEventList(study.signal, dir.file("s.events"), TXmlFileErgoEventList::CREATE);
    }
    ~TStudyFiles()
    {
        // Deleted in reverse order of creation, so the signal outlives the lists built on it.
        delete study.events;
        delete study.averages;
        delete study.beats;
        delete study.signal;
    }

    TErgoStudy study;
};

TErgoProtocolStage& addStage(TErgoProtocol& protocol, int phase, double seconds, double speed = 0.0,
                             double incline = 0.0)
{
    // Inserting at the current count appends the stage at the end.
    TErgoProtocolStage* stage = protocol.insertStage(protocol.getStageCount());
    stage->setPhase(phase);
    stage->setDuration(seconds);
    stage->setPrintStage(true);
    stage->setStageVisible(true);
    // Treadmill stages get speed and incline, an ergometer stage takes its workload in watts from
    // the speed argument, and an ECG protocol's stage gets no parameter.
    if (protocol.getType() == TErgoProtocol::TREADMILL) {
        stage->setParameter("speed", speed, "km/h");
        stage->setParameter("incline", incline, "%");
    } else if (protocol.getType() == TErgoProtocol::ERGOMETER) {
        stage->setParameter("workload", speed, "watts");
    }
    return *stage;
}

// REST 2 s, EXERCISE 3 s at 2.7 km/h and 10 %, EXERCISE 3 s at 5 km/h,
// EXERCISE 3 s at 6 km/h, RECOVERY 4 s at rest.
TErgoProtocol shortTreadmillProtocol()
{
    TErgoProtocol p;
    p.setName("corto");
    addStage(p, TErgoProtocolStage::REST, 2.0);
    addStage(p, TErgoProtocolStage::EXERCISE, 3.0, 2.7, 10.0);
    addStage(p, TErgoProtocolStage::EXERCISE, 3.0, 5.0, 12.0);
    addStage(p, TErgoProtocolStage::EXERCISE, 3.0, 6.0, 14.0);
    addStage(p, TErgoProtocolStage::RECOVERY, 4.0);
    return p;
}

TBeat liveBeat(TSignal* signal, double time, double heartRate, bool valid = true)
{
    TBeat beat(0, signal);
    beat.time = time;
    beat.duration = 0.6;
    // RR and mean RR in seconds: 100 bpm gives 0.6 s; a rate of 0 stores 0 instead of dividing by
    // it.
    beat.setValue(TBeat::bvRR, heartRate > 0 ? 60.0 / heartRate : 0.0);
    beat.setValue(TBeat::bvMeanRR, heartRate > 0 ? 60.0 / heartRate : 0.0);
    beat.setValue(TBeat::bvHeartRate, heartRate);
    // Every lead's fiducial point is 0.2 s after the beat's time, the value a later test sees
    // shifted to study time.
    for (int lead = 0; lead < kChannels; ++lead) beat.setLeadValue(lead, TBeat::lvFiducial, time + 0.2);
    beat.valid = valid;
    // Invalid beats carry class -1 and valid ones class 0.
    beat.classId = valid ? 0 : -1;
    return beat;
}

double resultValue(TErgoStudy& study, const char* name)
{
    // The named result must exist and be a TValue; a static_cast checks neither.
    return static_cast<TValue*>(study.results->getResult(name))->value;
}

std::vector<double> perStage(TErgoStudy& study, const std::string& name)
{
    return static_cast<TValueArray*>(study.results->getResult(name.c_str()))->values;
}

TTrend& trendOf(TErgoStudy& study, const std::string& name)
{
    return *static_cast<TTrend*>(study.results->getResult(name.c_str()));
}

class ErgoManager : public ::testing::Test {
protected:
    // Installs this pump as the global hand-over before any manager exists, and removes it only
    // after the manager is gone.
    ErgoManager() { uihandover::install(&handOver); }
    ~ErgoManager() override
    {
        // Acquisition is stopped and the manager destroyed in the destructor body, while the study
        // files and hand-over members still exist.
        if (manager) {
            manager->stopAcquisition();
            manager.reset();
        }
        uihandover::install(nullptr);
    }

    void build(TErgoProtocol protocol, TErgoController* controller = nullptr, TStudyFiles* files = nullptr)
    {
        // Uses the fixture's study unless other files are passed.
        TErgoStudy& study = (files ? files : &this->files)->study;
        manager = std::make_unique<TErgoManager>(&source, &study, &protocol, controller);
        // Attached right after construction, before any acquisition starts.
        manager->observers.push_back(&recorder);
    }
    void start(bool qrs = true)
    {
        manager->startAcquisition(qrs);
        // This 14-digit text becomes the study's recording date and time.
        manager->startProtocol("20261212143000");
    }
    // A flat block of `seconds` appended to the live signal and handed to
    // the manager, as the driver does.
    void feed(double seconds)
    {
        // Rounds to whole frames: 0.96 s gives 240 and 9.22 s gives 2305; the added 0.5 stops a
        // product such as 239.999... from losing a frame.
        const int n = static_cast<int>(seconds * kRate + 0.5);
        std::vector<short> frames(static_cast<size_t>(n) * kChannels, 0);
        // Zeros in every lead, appended before onData, the order the driver keeps.
        manager->getSignal()->appendData(frames.data(), static_cast<unsigned>(frames.size() * sizeof(short)));
        manager->onData(nullptr);
    }
    TErgoStudy& study() { return files.study; }

    TTempDir dir;
    TTestConfiguration configuration;
    TPumpedUiHandOver handOver;
    // A unit that is connected and never sends anything: the tests append
    // the blocks themselves.
    TMemorySource source;
    TStudyFiles files{dir};
    TRecorder recorder;
    std::unique_ptr<TErgoManager> manager;
};

TEST(ErgoManagerAverager, includesTheValueJustAdded)
{
    // Window of three: each add returns the mean of the last three values including the new one,
    // so adding 4 gives (2 + 3 + 4) / 3 = 3.
    TErgoManager::TAverager averager(3);
    const double expected[] = {1.0, 1.5, 2.0, 3.0, 4.0};
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(averager.add(i + 1.0), expected[i]) << "value " << i + 1;
    // getLast is the last mean returned, 4 after adding 5, not the last value; the count stops at
    // the window size.
    EXPECT_DOUBLE_EQ(averager.getLast(), 4.0);
    EXPECT_EQ(averager.getCount(), 3);
}

TEST_F(ErgoManager, gainComesFromTheConfigurationWhenPositive)
{
    // Only a positive number is taken; 0, a negative number, text that is not a number or an empty
    // setting leave the default of 2 mV, and the minimum mirrors the maximum.
    const struct {
        const char* text;
        double gain;
    } cases[] = {{"1.5", 1.5}, {"0", 2.0}, {"-2", 2.0}, {"mucho", 2.0}, {"", 2.0}};
    for (const auto& c : cases) {
        configuration.setConfig("adquisition/ECGGain", c.text);
        build(shortTreadmillProtocol());
        EXPECT_DOUBLE_EQ(manager->getSignal()->getGainMax(), c.gain) << c.text;
        EXPECT_DOUBLE_EQ(manager->getSignal()->getGainMin(), -c.gain) << c.text;
        EXPECT_EQ(manager->getSignal()->getResolution(), 10);
        EXPECT_STREQ(manager->getSignal()->getChannel(12)->getName(), "CM5");
        // Each case builds afresh, so the previous manager is destroyed first.
        manager.reset();
    }
}

TEST_F(ErgoManager, stCalculationIsManualUnlessConfiguredOtherwise)
{
    const struct {
        const char* text;
        bool automatic;
    } cases[] = {{"", false}, {"manual", false}, {"MaNuAl", false}, {"auto", true}, {"otro", true}};
    for (const auto& c : cases) {
        configuration.setConfig("process/STCalc", c.text);
        build(shortTreadmillProtocol());
        EXPECT_EQ(manager->isAutomaticST(), c.automatic) << c.text;
        manager.reset();
    }
}

TEST_F(ErgoManager, calipersAndPredictionsAtConstruction)
{
    study().demographics["patient/trainingZoneMax"] = "170.5";
    study().demographics["patient/trainingZoneSubMax"] = "145";
    build(shortTreadmillProtocol());
    EXPECT_EQ(manager->isoOffset, -12);
    EXPECT_EQ(manager->jOffset, 10);
    EXPECT_EQ(manager->stOffset, 30);
    // The J-to-ST distance is (stOffset - jOffset) samples at 4 ms each: (30 - 10) * 4 = 80, then
    // (31 - 10) * 4 = 84, then (31 - 12) * 4 = 76.
    EXPECT_EQ(manager->getJToSTDistance(), 80);
    ++manager->stOffset;
    EXPECT_EQ(manager->getJToSTDistance(), 84);
    ++manager->jOffset;
    ++manager->jOffset;
    EXPECT_EQ(manager->getJToSTDistance(), 76);
    // The demographic texts are parsed into the predicted rates when the manager is built.
    EXPECT_DOUBLE_EQ(resultValue(study(), "PREDICTED_MAX_BPM"), 170.5);
    EXPECT_DOUBLE_EQ(resultValue(study(), "PREDICTED_SUBMAX_BPM"), 145.0);
}

TEST_F(ErgoManager, stageMETsFollowTheWalkingRunningAndCycleEquations)
{
    TErgoProtocol treadmill;
    addStage(treadmill, TErgoProtocolStage::EXERCISE, 60, 5.0, 0.0);
    addStage(treadmill, TErgoProtocolStage::EXERCISE, 60, 4.99, 0.0);
    addStage(treadmill, TErgoProtocolStage::EXERCISE, 60, 2.7, 10.0);
    // The fastest and steepest stage an entry takes: 99.9 mph up 99.9 %.
    addStage(treadmill, TErgoProtocolStage::EXERCISE, 60).setParameter("speed", 99.9, "mph");
    treadmill.getStage(3)->setParameter("incline", 99.9, "%");
    build(treadmill);
    // Walking below 5 km/h and running from it, with v in m/min: 83.33 m/min runs, (0.2 * 83.33 +
    // 3.5) / 3.5 = 5.7619; 4.99 km/h walks, (0.1 * 83.17 + 3.5) / 3.5 = 3.3762; and 2.7 km/h at 10
    // % gives (4.5 + 1.8 * 45 * 0.1 + 3.5) / 3.5 = 4.6.
    EXPECT_NEAR(manager->getStageMETs(0), 5.7619, 1e-4);
    EXPECT_NEAR(manager->getStageMETs(1), 3.3762, 1e-4);
    EXPECT_NEAR(manager->getStageMETs(2), 4.6, 1e-9);
    const double fastest = 99.9 * 1.609344 * 1000 / 60;
    // Miles per hour are converted at 1.609344 km per mile, and this speed takes the running
    // equation.
    EXPECT_NEAR(manager->getStageMETs(3), (0.2 * fastest + 0.9 * fastest * 0.999 + 3.5) / 3.5, 1e-9);
    // An index past the last stage gives 0.
    EXPECT_DOUBLE_EQ(manager->getStageMETs(4), 0.0);
    manager.reset();

    TErgoProtocol cycle;
    cycle.setType(TErgoProtocol::ERGOMETER);
    addStage(cycle, TErgoProtocolStage::EXERCISE, 60, 100.0);
    // Cycle METs are (10.8 * watts / kg + 7) / 3.5, so 100 W at 70 kg gives (15.43 + 7) / 3.5 =
    // 6.41; a weight that is not a single finite number gives 0, as do 0 and 0.5.
    const struct {
        const char* weight;
        double mets;
    } cases[] = {{"70", (10.8 * 100 / 70 + 7) * 2 / 7},
                 {"1", (10.8 * 100 / 1 + 7) * 2 / 7},
                 // As the study data dialog stores it on a Spanish desktop
                 // and on an English one, blanks around it or not.
                 {"72,5", (10.8 * 100 / 72.5 + 7) * 2 / 7},
                 {"72.5", (10.8 * 100 / 72.5 + 7) * 2 / 7},
                 {"60,9", (10.8 * 100 / 60.9 + 7) * 2 / 7},
                 {" 70 ", (10.8 * 100 / 70 + 7) * 2 / 7},
                 // Not one number: no weight, as the report's index has none.
                 {"abc", 0.0},
                 {"72 kg", 0.0},
                 {"72,5,1", 0.0},
                 {"1e999", 0.0},
                 {"", 0.0},
                 {"0", 0.0},
                 // Lighter than any person, as only an earlier build stored:
                 // per kilogram of it the load is no number.
                 {"0.5", 0.0},
                 {"1e-310", 0.0}};
    for (const auto& c : cases) {
        study().demographics["patient/weight"] = c.weight;
        build(cycle);
        EXPECT_NEAR(manager->getStageMETs(0), c.mets, 1e-9) << c.weight;
        manager.reset();
    }

    TErgoProtocol ecg;
    ecg.setType(TErgoProtocol::ECG);
    // An ECG protocol's stage has no parameters and no METs.
    addStage(ecg, TErgoProtocolStage::EXERCISE, 60);
    build(ecg);
    EXPECT_DOUBLE_EQ(manager->getStageMETs(0), 0.0);
}

TEST_F(ErgoManager, startIsRefusedWithoutDetectionOrWithoutStages)
{
    build(shortTreadmillProtocol());
    // Acquisition without QRS processing, so the protocol must refuse to start.
    manager->startAcquisition(false);
    feed(1.0);
    try {
        manager->startProtocol("20261212143000");
        FAIL() << "started without QRS processing";
    } catch (const ETextError& e) {
        EXPECT_STREQ(e.what(), "TErgoManager::startProtocol : QRSProcessing not enabled");
    }
    EXPECT_FALSE(manager->isProtocolRunning());
    EXPECT_STREQ(study().recordingDateTime, "00000000000000");
    manager->stopAcquisition();
    manager.reset();

    // A protocol with no stages is refused as well, and no event is told.
    build(TErgoProtocol());
    manager->startAcquisition(true);
    EXPECT_THROW(manager->startProtocol("20261212143000"), ETextError);
    EXPECT_FALSE(manager->isProtocolRunning());
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(ErgoManager, beatsBeforeTheStartAreDroppedAndLaterOnesMoveToStudyTime)
{
    build(shortTreadmillProtocol());
    manager->startAcquisition(true);
    feed(1.0);
    TSignal* live = manager->getSignal();
    // Before the protocol starts, a valid beat is told with its live time and an invalid one is
    // not told at all.
    TBeat monitored = liveBeat(live, 0.3, 80);
    manager->onBeat(nullptr, &monitored);
    TBeat rejected = liveBeat(live, 0.5, 80, false);
    manager->onBeat(nullptr, &rejected);
    ASSERT_EQ(recorder.beats.size(), 1u);
    EXPECT_DOUBLE_EQ(recorder.beats[0].time, 0.3);

    manager->startProtocol("20261212143000");
    EXPECT_STREQ(study().recordingDateTime, "20261212143000");
    // The protocol starts at the live signal's current end: after 1 s of feed, sample 250.
    EXPECT_EQ(manager->getStartSample(), kRate);
    feed(0.5);
    // At 0.9 s this beat is before the 1.0 s start and is not stored.
    TBeat early = liveBeat(live, 0.9, 80);
    manager->onBeat(nullptr, &early);
    EXPECT_EQ(study().beats->getCount(), 0);

    TBeat first = liveBeat(live, 1.2, 100);
    // Stored beats move to study time: 1.2 s becomes 0.2 s, and its fiducial at 1.4 s becomes 0.4
    // s.
    manager->onBeat(nullptr, &first);
    TBeat falseBeat = liveBeat(live, 1.3, 100, false);
    manager->onBeat(nullptr, &falseBeat);
    TBeat noRate = liveBeat(live, 1.4, 0);
    manager->onBeat(nullptr, &noRate);

    ASSERT_EQ(study().beats->getCount(), 3);
    TBeat stored;
    ASSERT_TRUE(study().beats->getBeat(0, stored));
    EXPECT_NEAR(stored.time, 0.2, 1e-9);
    EXPECT_NEAR(stored.getLeadValue(5, TBeat::lvFiducial), 0.4, 1e-9);
    ASSERT_EQ(recorder.beats.size(), 3u) << "the false beat is stored but not notified";
    EXPECT_EQ(recorder.beats[1].id, 0);
    EXPECT_EQ(recorder.beats[1].signal, study().signal);
    // Ids follow storage order, so the third stored beat has id 2 although the invalid beat before
    // it was not told.
    EXPECT_EQ(recorder.beats[2].id, 2);

    // The stage's smoothed rate starts at its first beat's rate; a beat
    // without a rate leaves it and the rate trend alone but adds a METs point.
    EXPECT_DOUBLE_EQ(manager->getHeartRate(), 100.0);
    EXPECT_EQ(trendOf(study(), "BPM_TREND").getCount(), 1);
    EXPECT_EQ(trendOf(study(), "METS_TREND").getCount(), 2);
    EXPECT_EQ(manager->getStageBeatCount(), 2);
    TBeat second = liveBeat(live, 1.5, 50);
    manager->onBeat(nullptr, &second);
    // A 50 bpm beat brings the smoothed rate from 100 to 90.
    EXPECT_DOUBLE_EQ(manager->getHeartRate(), 90.0);
}

TEST_F(ErgoManager, stagesAdvanceByTimeAndStoreTheirResults)
{
    TSimulatedErgoController treadmill(TErgoController::TREADMILL_TYPE);
    build(shortTreadmillProtocol(), &treadmill);
    start();
    EXPECT_EQ(recorder.events, std::vector<std::string>{"started"});
    TSignal* live = manager->getSignal();

    feed(1.0);
    // A rate of 97.9 during the rest stage, with two pressure readings.
    TBeat beat = liveBeat(live, 0.5, 97.9);
    manager->onBeat(nullptr, &beat);
    manager->addBloodPressure(120, 80);
    manager->addBloodPressure(130, 75);
    feed(0.96);
    EXPECT_EQ(manager->getCurrentStage(), 0);
    feed(0.04);
    EXPECT_EQ(manager->getCurrentStage(), 1) << "the stage ends at the first block that reaches its time";
    // The next stage and its phase both start at 2 s, the rest stage's length.
    EXPECT_EQ(manager->getStageStartTime(), 2);
    EXPECT_EQ(manager->getPhaseStartTime(), 2);
    EXPECT_EQ(manager->getCurrentPhase(), TErgoProtocolStage::EXERCISE);

    // The stage rate is stored as 97 from 97.9, while the double product below multiplies 97.9 by
    // 130; systolic 130 and diastolic 80 are the larger value of each pair.
    EXPECT_EQ(perStage(study(), "BPM_PER_STAGE"), std::vector<double>{97.0});
    EXPECT_EQ(perStage(study(), "SYS_BP_PER_STAGE"), std::vector<double>{130.0});
    EXPECT_EQ(perStage(study(), "DIA_BP_PER_STAGE"), std::vector<double>{80.0});
    EXPECT_DOUBLE_EQ(perStage(study(), "DP_PER_STAGE")[0], 97.9 * 130.0);
    EXPECT_DOUBLE_EQ(perStage(study(), "METS_PER_STAGE")[0], 1.0);
    // ST levels are kept for leads 0 to 12; lead 13 has none.
    EXPECT_EQ(perStage(study(), "STLEVEL_PER_STAGE(12)").size(), 1u);
    EXPECT_TRUE(perStage(study(), "STLEVEL_PER_STAGE(13)").empty());
    // The smoothed rate starts again at 0 for the new stage.
    EXPECT_DOUBLE_EQ(manager->getHeartRate(), 0.0);

    // The study's protocol holds only finished stages, each with the length it actually ran.
    ASSERT_EQ(study().protocol->getStageCount(), 1);
    EXPECT_DOUBLE_EQ(study().protocol->getStage(0)->getDuration(), 2.0);
    EXPECT_STREQ(study().protocol->getName(), "corto");
    EXPECT_EQ(study().averages->getSampleCount(), 200);
    ASSERT_EQ(study().events->count(), 1);
    EXPECT_STREQ(study().events->getEvent(0)->getDescription(), "Fin de etapa 1º Reposo");
    EXPECT_DOUBLE_EQ(study().events->getEvent(0)->position, 0.0);
    EXPECT_DOUBLE_EQ(study().events->getEvent(0)->duration, 7.0);

    // Twelve more seconds reach 14 s: rest to 2 s, three exercise stages of 3 s to 11 s, then
    // recovery.
    for (int i = 0; i < 12; ++i) feed(1.0);
    EXPECT_EQ(manager->getCurrentStage(), 4);
    // The recording holds all 14 s, since the protocol started before any feed.
    EXPECT_EQ(study().signal->getSampleCount(), 14 * kRate);
    manager->endProtocol();
    manager->endProtocol();

    EXPECT_EQ(study().protocol->getStageCount(), 5);
    EXPECT_EQ(study().averages->getSampleCount(), 5 * 200);
    std::vector<std::string> texts;
    for (int i = 0; i < study().events->count(); ++i) texts.push_back(study().events->getEvent(i)->getDescription());
    EXPECT_EQ(texts, (std::vector<std::string>{"Fin de etapa 1º Reposo", "Fin de etapa 1º Esfuerzo",
                                               "Fin de etapa 2º Esfuerzo", "Fin de etapa 3º Esfuerzo",
                                               "Fin de etapa 1º Recuperación"}));
    EXPECT_DOUBLE_EQ(study().events->getEvent(4)->position, 7.0);
    EXPECT_EQ(perStage(study(), "METS_PER_STAGE").size(), 5u);
    EXPECT_DOUBLE_EQ(resultValue(study(), "MAX_BPM"), 97.0);
    EXPECT_DOUBLE_EQ(resultValue(study(), "MAX_SYS_BP"), 130.0);
    // The highest METs belong to stage 3, 6 km/h at 14 %, and VO2 is 3.5 times the METs.
    EXPECT_DOUBLE_EQ(resultValue(study(), "MAX_METS"), perStage(study(), "METS_PER_STAGE")[3]);
    EXPECT_DOUBLE_EQ(resultValue(study(), "MAX_VO2"), 3.5 * resultValue(study(), "MAX_METS"));
    EXPECT_FALSE(manager->isProtocolRunning());
    EXPECT_EQ(recorder.events.back(), "finished");

    using C = TSimulatedErgoController::TCall;
    // In order: start, the rest stage's zero speed and incline, then each stage's parameters
    // followed by a commit.
    const std::vector<C> expected = {
        {"start", "", 0},         {"setParameter", "speed", 0},   {"setParameter", "incline", 0}, {"commit", "", 0},
        {"setParameter", "speed", 2.7}, {"setParameter", "incline", 10}, {"commit", "", 0},
        {"setParameter", "speed", 5},   {"setParameter", "incline", 12}, {"commit", "", 0},
        {"setParameter", "speed", 6},   {"setParameter", "incline", 14}, {"commit", "", 0},
        {"setParameter", "speed", 0},   {"setParameter", "incline", 0},  {"commit", "", 0},
        {"stop", "", 0},          {"stop", "", 0}};
    EXPECT_EQ(treadmill.calls(), expected) << "the recovery stage at rest stops the belt, the end stops it again";
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(ErgoManager, goToRecoverySkipsTheExerciseStagesLeft)
{
    build(shortTreadmillProtocol());
    start();
    feed(1.0);
    manager->nextStage();
    feed(1.0);
    // Stage 1 began by command at 1 s; after another second the jump closes it and goes to stage
    // 4, skipping stages 2 and 3.
    manager->goToRecovery();
    EXPECT_EQ(manager->getCurrentStage(), 4);
    EXPECT_EQ(study().protocol->getStageCount(), 2);
    EXPECT_EQ(perStage(study(), "BPM_PER_STAGE").size(), 2u);
    // Already in recovery, so a second jump and a next stage from the last stage change nothing.
    manager->goToRecovery();
    manager->nextStage();
    EXPECT_EQ(manager->getCurrentStage(), 4) << "the last stage runs until the protocol ends";
    EXPECT_EQ(study().protocol->getStageCount(), 2);
}

// Stages closed in the middle of a second, by command, by time after such a
// start and by a jump to recovery: the study's time line (each start the sum
// of the durations before it) gives every stage the start the stage clock
// gave it, the end-of-stage event of the stage before ends there, and the last
// stage ends with the recording.
TEST_F(ErgoManager, storedStagesStartWhereTheStageClockAndTheEventsPutThem)
{
    TErgoProtocol p;
    addStage(p, TErgoProtocolStage::REST, 20);
    addStage(p, TErgoProtocolStage::EXERCISE, 30, 2.7, 10);
    addStage(p, TErgoProtocolStage::EXERCISE, 30, 4.0, 12);
    addStage(p, TErgoProtocolStage::EXERCISE, 30, 5.4, 14);
    addStage(p, TErgoProtocolStage::RECOVERY, 40);
    build(p);
    start();
    feed(10.5);
    manager->nextStage();  // by command at 10.5 s
    feed(29.2);
    EXPECT_EQ(manager->getCurrentStage(), 1);
    feed(0.6);  // by time at 40.3 s: 30 s after the stage clock's 10 s
    EXPECT_EQ(manager->getCurrentStage(), 2);
    feed(12.3);
    manager->goToRecovery();  // at 52.6 s
    feed(9.22);
    manager->endProtocol();  // at 61.82 s

    const TErgoProtocol& run = *study().protocol;
    // Starts are the stage clock's whole seconds: 10.5 s gives 10, 10 + 30 gives 40, and 52.6 s
    // gives 52.
    const double starts[] = {0.0, 10.0, 40.0, 52.0};
    ASSERT_EQ(run.getStageCount(), 4);
    ASSERT_EQ(study().events->count(), 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(run.getStageStartTime(k), starts[k]) << "stage " << k;
        const TErgoEvent* closing = study().events->getEvent(k);
        // The last stage ends with the recording: 15455 frames fed, 61.82 s, so recovery lasts
        // 9.82 s.
        const double end = k < 3 ? starts[k + 1] : study().signal->getDuration();
        EXPECT_NEAR(closing->position + closing->duration, end, 1e-9) << "the event closing stage " << k;
    }
    EXPECT_NEAR(run.getStageStartTime(3) + run.getStage(3)->getDuration(), study().signal->getDuration(), 1e-9);
}

TEST_F(ErgoManager, goToRecoveryWithoutARecoveryStageAheadDoesNothing)
{
    TErgoProtocol p;
    addStage(p, TErgoProtocolStage::REST, 60);
    addStage(p, TErgoProtocolStage::EXERCISE, 60, 3, 5);
    addStage(p, TErgoProtocolStage::EXERCISE, 60, 4, 5);
    build(p);
    start();
    feed(1.0);
    manager->nextStage();
    // With no recovery stage ahead the jump does nothing, and only stage 0 is stored.
    manager->goToRecovery();
    EXPECT_EQ(manager->getCurrentStage(), 1);
    EXPECT_EQ(study().protocol->getStageCount(), 1);
    manager->endProtocol();
    // Ending stores the current stage as well.
    EXPECT_EQ(study().protocol->getStageCount(), 2);
}

TEST_F(ErgoManager, rampStagesWithoutPrintKeepThePressureMaximaAndAddNoEvent)
{
    TErgoProtocol ramp;
    ramp.setType(TErgoProtocol::ERGOMETER);
    ramp.setMode(TErgoProtocol::RAMP);
    // The first ramp stage is not printed, so closing it adds no event.
    addStage(ramp, TErgoProtocolStage::EXERCISE, 60, 50).setPrintStage(false);
    addStage(ramp, TErgoProtocolStage::EXERCISE, 60, 75);
    addStage(ramp, TErgoProtocolStage::RECOVERY, 60, 0);
    build(ramp);
    // A pressure given before the protocol starts is not stored.
    manager->addBloodPressure(200, 100);
    start();
    feed(1.0);
    manager->addBloodPressure(150, 90);
    manager->nextStage();
    manager->addBloodPressure(140, 85);
    manager->nextStage();
    manager->endProtocol();
    // The second ramp stage keeps the maximum of 150 over its 140 reading, and the recovery stage
    // has none.
    EXPECT_EQ(perStage(study(), "SYS_BP_PER_STAGE"), (std::vector<double>{150, 150, 0}));
    EXPECT_EQ(trendOf(study(), "SYS_BP_TREND").getCount(), 2) << "pressures before the start are ignored";
    std::vector<std::string> texts;
    for (int i = 0; i < study().events->count(); ++i) texts.push_back(study().events->getEvent(i)->getDescription());
    // Ramp events carry only the phase name, with no stage number.
    EXPECT_EQ(texts, (std::vector<std::string>{"Esfuerzo", "Recuperación"}));
}

TEST_F(ErgoManager, aFailedControllerCallIsToldOnceAndTheControllerDropped)
{
    const std::string lost = TErgoManager::controllerLostMessage;
    {
        TSimulatedErgoController treadmill(TErgoController::TREADMILL_TYPE);
        // The third setParameter call, speed 2.7 for the first exercise stage, fails.
        treadmill.failOnCall("setParameter", 3);
        build(shortTreadmillProtocol(), &treadmill);
        start();
        manager->nextStage();
        manager->nextStage();
        manager->endProtocol();
        using C = TSimulatedErgoController::TCall;
        const std::vector<C> expected = {{"start", "", 0},
                                         {"setParameter", "speed", 0},
                                         {"setParameter", "incline", 0},
                                         {"commit", "", 0},
                                         {"setParameter", "speed", 2.7},
                                         {"commit", "", 0}};
        EXPECT_EQ(treadmill.calls(), expected) << "a refused speed skips the incline but still commits";
        EXPECT_EQ(recorder.messages, std::vector<std::string>{lost});
        // After the failure the controller is dropped and not called again.
        EXPECT_EQ(manager->getController(), nullptr);
        manager->stopAcquisition();
        manager.reset();
    }
    recorder.messages.clear();
    {
        // A second study in its own folder, leaving the fixture's files to the first run.
        TTempDir other;
        TStudyFiles otherFiles(other);
        TSimulatedErgoController cycle(TErgoController::ERGOMETER_TYPE);
        // The very first call, start, fails, so the later pause and end make no call.
        cycle.failOnCall("start", 1);
        TErgoProtocol p;
        p.setType(TErgoProtocol::ERGOMETER);
        addStage(p, TErgoProtocolStage::EXERCISE, 60, 75);
        build(p, &cycle, &otherFiles);
        start();
        EXPECT_EQ(cycle.calls().size(), 1u);
        EXPECT_EQ(recorder.messages, std::vector<std::string>{lost});
        manager->setTreadmillPause(true);
        manager->endProtocol();
        EXPECT_EQ(cycle.calls().size(), 1u);
        manager->stopAcquisition();
        manager.reset();
    }
}

TEST_F(ErgoManager, thePausedTreadmillIsHeldAtSpeedZero)
{
    TSimulatedErgoController treadmill(TErgoController::TREADMILL_TYPE);
    build(shortTreadmillProtocol(), &treadmill);
    start();
    manager->nextStage();
    manager->setTreadmillPause(true);
    // Pausing holds the speed at 0 but keeps the stage's incline of 10, and resuming restores 2.7
    // km/h.
    EXPECT_DOUBLE_EQ(treadmill.speed(), 0.0);
    EXPECT_DOUBLE_EQ(treadmill.incline(), 10.0);
    manager->setTreadmillPause(false);
    EXPECT_DOUBLE_EQ(treadmill.speed(), 2.7);
}

TEST_F(ErgoManager, aRecordingThatCannotBeWrittenIsToldToTheOperatorOnce)
{
    TTempDir other;
    // /dev/full refuses every write, so the recording never grows.
    TStudyFiles full(other, "/dev/full");
    build(shortTreadmillProtocol(), nullptr, &full);
    start();
    feed(0.5);
    feed(0.5);
    EXPECT_EQ(full.study.signal->getSampleCount(), 0);
    ASSERT_EQ(recorder.messages.size(), 1u);
    // The operator is told once, with the write error after the fixed prefix, although both blocks
    // failed.
    EXPECT_EQ(recorder.messages[0], std::string(TErgoManager::recordingFailedMessage) + "error writing file");
    EXPECT_EQ(recorder.data, 2) << "the live display goes on";
}

// A full disk through a stage change: the display hears of every beat, the
// operator is told once (a partly written backlog does not end the
// episode), and the beats written later keep their order and ids.
TEST_F(ErgoManager, beatsOfAFullDiskEpisodeReachTheDisplayAndAreWrittenInOrderLater)
{
    build(shortTreadmillProtocol());
    start();
    TSignal* live = manager->getSignal();
    auto beatAt = [&](double time) {
        TBeat beat = liveBeat(live, time, 75);
        manager->onBeat(nullptr, &beat);
    };
    feed(1.0);
    beatAt(0.5);
    // While the limit is 0 nothing more is written, and each beat is still told to the display.
    withFileSizeLimit(0, [&] {
        for (double t : {1.3, 1.8, 2.6, 3.2}) {
            feed(0.5);
            beatAt(t);
        }
    });
    EXPECT_EQ(recorder.beats.size(), 5u) << "the live display hears of every beat";
    // Only the beat from before the limit is in the file.
    EXPECT_EQ(study().beats->getCount(), 1);
    EXPECT_EQ(recorder.messages.size(), 1u);
    EXPECT_TRUE(manager->isRecordingFailed());
    // A little room: part of the backlog goes through, the rest is refused,
    // and that is still the same episode.
    withFileSizeLimit(4096 + 26 * 300, [&] { feed(0.5); });
    EXPECT_EQ(recorder.messages.size(), 1u);
    // Without a limit the backlog is written out and the failure ends.
    feed(0.5);
    EXPECT_FALSE(manager->isRecordingFailed());
    ASSERT_EQ(study().beats->getCount(), 5);
    const double expected[] = {0.5, 1.3, 1.8, 2.6, 3.2};
    for (int id = 0; id < 5; ++id) {
        TBeat written;
        ASSERT_TRUE(study().beats->getBeat(id, written));
        EXPECT_EQ(written.id, id);
        EXPECT_NEAR(written.time, expected[id], 0.005) << id;
    }
    // 1 + 4 * 0.5 + 0.5 + 0.5 = 4 s of feed, all of it in the recording.
    EXPECT_EQ(study().signal->getSampleCount(), 4 * kRate);
    // Written and failing anew: a new episode, told again.
    withFileSizeLimit(0, [&] { feed(0.5); });
    EXPECT_EQ(recorder.messages.size(), 2u);
}

TEST_F(ErgoManager, anEventListThatCannotBeSavedIsToldAndTheStageStillChanges)
{
    TTempDir other;
    TStudyFiles gone(other);
    // The fixture's event list is replaced by one in a folder that is removed afterwards, so
    // saving that list fails.
    delete gone.study.events;
    std::filesystem::create_directory(other.path() / "events");
    gone.study.events = new TXmlFileErgoEventList(gone.study.signal, (other.path() / "events" / "s.events").string(),
                                                  TXmlFileErgoEventList::CREATE);
    std::filesystem::remove_all(other.path() / "events");
    build(shortTreadmillProtocol(), nullptr, &gone);
    start();
    feed(1.0);
    manager->nextStage();
    EXPECT_EQ(manager->getCurrentStage(), 1);
    ASSERT_EQ(recorder.messages.size(), 1u);
    // The message begins with the recording-failed prefix, followed by the error's text.
    EXPECT_EQ(recorder.messages[0].rfind(TErgoManager::recordingFailedMessage, 0), 0u) << recorder.messages[0];
    feed(1.0);
    EXPECT_EQ(gone.study.signal->getSampleCount(), 2 * kRate) << "the recording itself goes on";
}

// A triangle of 8 s in every lead: while it rises, every mean-free window
// of the averaged beat is the same ramp of one count per sample, so the
// caliper readings are known exactly; and it has no complex to detect.
TEST_F(ErgoManager, caliperStKeepsItsOwnCountsPerMeanAndStaysInsideTheBeat)
{
    TErgoProtocol longStages;
    addStage(longStages, TErgoProtocolStage::REST, 60);
    build(longStages);
    start();
    const int n = 6 * kRate;
    std::vector<short> frames(static_cast<size_t>(n) * kChannels);
    for (int i = 0; i < n; ++i) {
        const int phase = i % 2000;
        // Rises one count per sample from -500 for 1000 samples and then falls, a period of 2000
        // samples or 8 s; the 1500 frames fed are on the rising edge up to 4 s.
        const short v = static_cast<short>(phase < 1000 ? -500 + phase : 500 - (phase - 1000));
        for (int c = 0; c < kChannels; ++c) frames[static_cast<size_t>(i) * kChannels + c] = v;
    }
    // Appended directly, since feed would only append zeros.
    manager->getSignal()->appendData(frames.data(), static_cast<unsigned>(frames.size() * sizeof(short)));
    manager->onData(nullptr);
    ASSERT_TRUE(recorder.beats.empty()) << "the triangle must give the detector nothing";

    auto beatAt = [&](double r) {
        TBeat beat = liveBeat(manager->getSignal(), r - 0.15, 75);
        for (int lead = 0; lead < kChannels; ++lead) {
            beat.setLeadValue(lead, TBeat::lvR, r);
            beat.setLeadValue(lead, TBeat::lvQRSPolarity, 1.0);
        }
        manager->onBeat(nullptr, &beat);
    };
    // A 4 mV span over 1024 counts at 10 mm per mV: 0.0390625 mm per count.
    const double mmPerCount = 10.0 * 4.0 / 1024.0;
    // On a ramp of one count per sample, the level is the distance from isoOffset -12 to stOffset
    // 30: 42 counts.
    const double level = 42 * mmPerCount;
    // The slope is 20 counts from jOffset 10 to stOffset 30, over 20 samples or 0.08 s.
    const double slope = 20 * mmPerCount / 0.08;
    // The low-pass output the averager reads is truncated to whole counts.
    const double levelTolerance = mmPerCount;
    const double slopeTolerance = mmPerCount / 0.08;

    // With J at the ST point there is no distance for a slope, so this beat counts only in the
    // level mean.
    manager->jOffset = manager->stOffset;
    beatAt(1.5);
    manager->jOffset = 10;
    beatAt(2.0);
    EXPECT_NEAR(manager->getStLevelMean(4), level, levelTolerance);
    EXPECT_NEAR(manager->getStSlopeMean(4), slope, slopeTolerance) << "the beat without a slope does not count in its mean";
    EXPECT_EQ(trendOf(study(), "STSLOPE_TREND(4)").getCount(), 1);

    // Offsets far outside the beat are pulled back, to -75 and 124.
    manager->isoOffset = -500;
    manager->stOffset = 500;
    beatAt(2.5);
    EXPECT_EQ(manager->isoOffset, -75);
    EXPECT_EQ(manager->stOffset, 124);
    const TTrend& levels = trendOf(study(), "STLEVEL_TREND(4)");
    ASSERT_EQ(levels.getCount(), 3);
    // The third level spans 124 - (-75) = 199 samples, so 199 counts on the ramp.
    EXPECT_NEAR(levels.getValue(2), 199 * mmPerCount, levelTolerance);
}

TEST_F(ErgoManager, monitoringNeverDetectsAndAcquisitionFailuresAreTold)
{
    build(shortTreadmillProtocol());
    manager->startAcquisition(false);
    feed(3.0);
    // One block gives one data notification, and without QRS processing no beat comes.
    EXPECT_EQ(recorder.data, 1);
    EXPECT_TRUE(recorder.beats.empty());
    EXPECT_FALSE(manager->isQRSProcessing());
    // Clearing lead 3 shows in the lead flags, and the others stay 0.
    manager->setClearLead(3, true);
    EXPECT_EQ(manager->getClearLeads()[3], 1);
    EXPECT_EQ(manager->getClearLeads()[2], 0);

    // A lost unit and an acquisition error reach the operator.
    manager->onStopped(nullptr);
    // The error text passes through unchanged, after the fixed message for a lost unit.
    manager->onError(nullptr, "Error: sin datos");
    EXPECT_EQ(recorder.messages, (std::vector<std::string>{TErgoManager::acquisitionLostMessage, "Error: sin datos"}));
}

}  // namespace
