// A test whose files fail under it: a full disk, and the program killed
// while it saves the study at a stage change. The test must go on, the
// operator must be told, and the study must open afterwards with every
// sample the recording had taken.
#include "engine/TErgoManager.h"
#include "engine/TErgoProtocol.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/threading/TPumpedUiHandOver.h"
#include "platform/xml/TXmlDocument.h"
#include "signal/BeatTypeLabels.h"
#include "signal/TBeat.h"
#include "signal/TBeatAverager.h"
#include "signal/TRawFileBeatList.h"
#include "signal/Vector.h"
#include "study/TXmlFileErgoEventList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"
#include "support/RecordingSummary.h"
#include "support/TMemorySource.h"
#include "support/TTestConfiguration.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 250;
constexpr int kChannels = 13;

class TMessages : public IErgoManagerObserver {
public:
    void onData() override {}
    void onBeat(TBeat*) override {}
    void onProtocolStarted() override {}
    void onStageChanged() override
    {
        if (stageChanged) stageChanged();
    }
    void onProtocolFinished() override {}
    void onMessage(const char* text) override { messages.push_back(text); }

    std::vector<std::string> messages;
    std::function<void()> stageChanged;
};

TErgoProtocol stagesOf(double seconds, int count)
{
    TErgoProtocol p;
    p.setName("corto");
    for (int i = 0; i < count; ++i) {
        TErgoProtocolStage* stage = p.insertStage(p.getStageCount());
        stage->setPhase(i == 0 ? TErgoProtocolStage::REST : TErgoProtocolStage::EXERCISE);
        stage->setDuration(seconds);
        stage->setPrintStage(true);
        stage->setParameter("speed", 2.0 + i, "km/h");
        stage->setParameter("incline", 10.0, "%");
    }
    return p;
}

// A database with one new study and a manager running its protocol, fed
// by hand as the acquisition driver would.
class TRunningTest {
public:
    TRunningTest(const std::filesystem::path& folder, const std::filesystem::path& settings, TErgoProtocol protocol)
    {
        uihandover::install(&handOver);
        db = std::make_unique<TVclErgoDatabase>(folder.string(),
                                                std::make_unique<TIniConfiguration>(settings / "DB.ini"));
        ErgoDatabase = db.get();
        PatientData patient;
        fixedtext::store(patient.surname, "Disco");
        db->addPatient(&patient);
        StudySummary s = recordingSummary();
        study = db->createStudy(&s);
        manager = std::make_unique<TErgoManager>(&source, study, &protocol, nullptr);
        manager->observers.push_back(&listener);
        manager->startAcquisition(true);
        manager->startProtocol("20261212160000");
    }
    ~TRunningTest()
    {
        manager->stopAcquisition();
        manager.reset();
        if (study) db->closeStudy(study);
        ErgoDatabase = nullptr;
        uihandover::install(nullptr);
    }

    // A saw tooth that grows through the test, so no stretch of it looks
    // like another (or like zeros), and neither do two stages' averages.
    static short sampleAt(size_t index)
    {
        return static_cast<short>((static_cast<int>(index % 200) - 100) * (1 + static_cast<int>(index / 65000)));
    }

    void feed(double seconds)
    {
        const int n = static_cast<int>(seconds * kRate + 0.5);
        std::vector<short> frames(static_cast<size_t>(n) * kChannels);
        for (size_t i = 0; i < frames.size(); ++i) frames[i] = sampleAt(fed + i);
        fed += frames.size();
        manager->getSignal()->appendData(frames.data(), static_cast<unsigned>(frames.size() * sizeof(short)));
        manager->onData(nullptr);
    }

    // A second of signal with one beat in it, handed over as the detector
    // would.
    void feedBeat()
    {
        feed(1.0);
        TSignal* live = manager->getSignal();
        TBeat beat(0, live);
        beat.time = live->getDuration() - 0.6;
        beat.duration = 0.6;
        beat.setValue(TBeat::bvRR, 1.0);
        beat.setValue(TBeat::bvMeanRR, 1.0);
        beat.setValue(TBeat::bvHeartRate, 60.0);
        for (int lead = 0; lead < kChannels; ++lead) {
            beat.setLeadValue(lead, TBeat::lvFiducial, beat.time + 0.2);
            beat.setLeadValue(lead, TBeat::lvR, beat.time + 0.2);
            beat.setLeadValue(lead, TBeat::lvQRSPolarity, 1.0);
        }
        beat.valid = true;
        manager->onBeat(nullptr, &beat);
    }

    TTestConfiguration configuration;
    TPumpedUiHandOver handOver;
    TMemorySource source;
    std::unique_ptr<TVclErgoDatabase> db;
    TErgoStudy* study = nullptr;
    std::unique_ptr<TErgoManager> manager;
    TMessages listener;
    size_t fed = 0;
};

class RecordingSurvival : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerBeatTypeLabels(); }

    // What a new program finds: the tables parse and the study opens.
    TErgoStudy* reopen(std::unique_ptr<TVclErgoDatabase>& db, int id)
    {
        db = std::make_unique<TVclErgoDatabase>(folder.path().string(),
                                                std::make_unique<TIniConfiguration>(settings.path() / "DB.ini"));
        return db->openStudy(id);
    }

    TTempDir folder;
    TTempDir settings;
};

TEST_F(RecordingSurvival, aFullDisk_isToldOnceWhileTheStagesGoOn)
{
    int id = 0;
    {
        TRunningTest run(folder.path(), settings.path(), stagesOf(2.0, 6));
        id = run.study->id;
        run.feed(1.0);
        // The disk fills: not a byte more can be written, not even a new
        // study file at the stage change.
        withFileSizeLimit(0, [&] {
            for (int i = 0; i < 25; ++i) run.feed(0.2);
        });
        EXPECT_EQ(run.manager->getCurrentStage(), 3) << "6 s of test: the treadmill moved on";
        ASSERT_EQ(run.listener.messages.size(), 1u);
        EXPECT_EQ(run.listener.messages[0].rfind(TErgoManager::recordingFailedMessage, 0), 0u);
        EXPECT_EQ(run.study->signal->getSampleCount(), kRate);
        // Room again: the backlog is written and the next stage change saves.
        for (int i = 0; i < 15; ++i) run.feed(0.2);
        EXPECT_EQ(run.manager->getCurrentStage(), 4);
        EXPECT_EQ(run.study->signal->getSampleCount(), 9 * kRate);
        EXPECT_EQ(run.listener.messages.size(), 1u);
    }
    std::unique_ptr<TVclErgoDatabase> db;
    TErgoStudy* study = reopen(db, id);
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->signal->getSampleCount(), 9 * kRate);
    EXPECT_EQ(study->protocol->getStageCount(), 4) << "the stages closed so far, from the last save";
    db->closeStudy(study);
}

// Each closed stage's averaged beat of every lead, as the manager held it
// when the stage closed.
using TStageAverages = std::vector<std::vector<double>>;

TStageAverages averagesNow(TErgoManager& manager)
{
    TStageAverages leads;
    TBeatAverager* averager = manager.getAverager();
    for (int i = 0; i < kChannels; ++i) {
        const Vector average = averager->getAverage(i);
        leads.emplace_back(average.data, average.data + averager->getLength());
    }
    return leads;
}

// What a watched run records, kept beyond the run for the study opened
// again afterwards.
struct TWatchedRun {
    int id = 0;
    int startSample = 0;
    int samples = 0;
    std::vector<TStageAverages> stages;
};

// Follows a run's stages and records its first 5 s, one beat a second.
void watch(TRunningTest& run, TWatchedRun& watched)
{
    watched.id = run.study->id;
    watched.startSample = run.manager->getStartSample();
    run.listener.stageChanged = [&run, &watched] { watched.stages.push_back(averagesNow(*run.manager)); };
    for (int i = 0; i < 5; ++i) run.feedBeat();
}

// Whether a study holds every sample the test fed, from its protocol start,
// and each stage's averaged beat in its own slot; failures name the first
// place that differs.
void expectEverythingStored(TErgoStudy& study, const TWatchedRun& watched)
{
    const int samples = watched.samples;
    const std::vector<TStageAverages>& stages = watched.stages;
    ASSERT_EQ(study.signal->getSampleCount(), samples);
    std::vector<double> lead(static_cast<size_t>(samples));
    for (int c = 0; c < kChannels; ++c) {
        study.signal->getSamples(c, 0, samples, lead.data());
        int wrong = 0;
        int firstWrong = -1;
        for (int i = 0; i < samples; ++i) {
            const short acquired = TRunningTest::sampleAt(static_cast<size_t>(watched.startSample + i) * kChannels + c);
            if (lead[static_cast<size_t>(i)] != acquired && wrong++ == 0) firstWrong = i;
        }
        EXPECT_EQ(wrong, 0) << "lead " << c << " differs from sample " << firstWrong;
    }
    ASSERT_EQ(study.protocol->getStageCount(), static_cast<int>(stages.size()));
    const int length = stages.empty() ? 0 : static_cast<int>(stages[0][0].size());
    ASSERT_EQ(study.averages->getSampleCount(), length * static_cast<int>(stages.size()));
    for (size_t k = 0; k < stages.size(); ++k) {
        for (int c = 0; c < kChannels; ++c) {
            std::vector<double> stored(static_cast<size_t>(length));
            study.averages->getSamples(c, static_cast<int>(k) * length, length, stored.data());
            for (int i = 0; i < length; ++i)
                ASSERT_NEAR(stored[static_cast<size_t>(i)], stages[k][static_cast<size_t>(c)][static_cast<size_t>(i)], 1.0)
                    << "stage " << k << " lead " << c << " sample " << i;
        }
    }
    ASSERT_EQ(study.events->count(), static_cast<int>(stages.size())) << "one end-of-stage event per stage";
}

// The disk stays full longer than the live ring holds (81.92 s): every
// sample and every stage's averaged beat waits in memory and reaches the
// study, in its place, when space comes back; the operator is told once and
// the episode lasts until all of it is written.
TEST_F(RecordingSurvival, aFullDiskLongerThanTheLiveRing_losesNoSampleAndNoStage)
{
    struct TCase {
        int outageSeconds;
        int stagesClosedInOutage;
    };
    for (const TCase& c : {TCase{140, 4}, TCase{600, 20}}) {
        SCOPED_TRACE(std::to_string(c.outageSeconds) + " s full");
        TTempDir runFolder;
        TTempDir runSettings;
        TWatchedRun watched;
        const std::vector<TStageAverages>& stages = watched.stages;
        {
            TRunningTest run(runFolder.path(), runSettings.path(), stagesOf(30.0, 40));
            watch(run, watched);
            bool failedThroughout = true;
            withFileSizeLimit(0, [&] {
                for (int i = 0; i < c.outageSeconds; ++i) {
                    run.feedBeat();
                    failedThroughout = failedThroughout && run.manager->isRecordingFailed();
                }
                std::printf("%d s full: %zu stages closed, %.1f s of ECG and %d beats waiting in %zu bytes\n",
                            c.outageSeconds, stages.size(), run.manager->getUnwrittenTime(),
                            run.manager->getUnwrittenBeatCount(), run.manager->getUnwrittenBytes());
            });
            EXPECT_TRUE(failedThroughout) << "the notice stays while anything acquired is unwritten";
            EXPECT_EQ(stages.size(), static_cast<size_t>(c.stagesClosedInOutage));
            EXPECT_EQ(run.study->signal->getSampleCount(), 5 * kRate);
            // Room again: the next block writes the backlog.
            run.feedBeat();
            EXPECT_FALSE(run.manager->isRecordingFailed());
            EXPECT_EQ(run.listener.messages.size(), 1u) << "told once for the episode";
            watched.samples = run.manager->getSignal()->getSampleCount() - watched.startSample;
            SCOPED_TRACE("while the test runs");
            expectEverythingStored(*run.study, watched);
            std::printf("%d s full: %d samples of %d acquired stored, %d averaged beats for %zu stages\n",
                        c.outageSeconds, run.study->signal->getSampleCount(), watched.samples,
                        run.study->averages->getSampleCount() / run.manager->getAverager()->getLength(), stages.size());
        }
        for (size_t k = 1; k < stages.size(); ++k) EXPECT_NE(stages[k], stages[k - 1]) << "stages told apart";
        auto db = std::make_unique<TVclErgoDatabase>(runFolder.path().string(),
                                                     std::make_unique<TIniConfiguration>(runSettings.path() / "DB.ini"));
        TErgoStudy* study = db->openStudy(watched.id);
        ASSERT_NE(study, nullptr);
        SCOPED_TRACE("opened again");
        expectEverythingStored(*study, watched);
        db->closeStudy(study);
    }
}

// Whether the manager's view of the test holds every sample fed from the
// protocol's start and every beat, one a second, as long as the test's
// clock; failures name the first place that differs.
void expectTheTestAsFed(TRunningTest& run, const TWatchedRun& watched, int beats)
{
    TSignal* test = run.manager->getTestSignal();
    const int samples = run.manager->getSignal()->getSampleCount() - watched.startSample;
    ASSERT_EQ(test->getSampleCount(), samples);
    EXPECT_DOUBLE_EQ(test->getDuration(), run.manager->getTestTime());
    ASSERT_EQ(test->getChannelCount(), kChannels);
    std::vector<double> lead(static_cast<size_t>(samples) + 4);
    for (int c = 0; c < kChannels; ++c) {
        // Two samples either side of the test read as 0.
        test->getSamples(c, -2, samples + 4, lead.data());
        int wrong = 0;
        int firstWrong = -1;
        for (int i = -2; i < samples + 2; ++i) {
            const bool inside = i >= 0 && i < samples;
            const short fed = inside ? TRunningTest::sampleAt(static_cast<size_t>(watched.startSample + i) * kChannels + c) : 0;
            if ((lead[static_cast<size_t>(i + 2)] != fed || test->getSample(c, i) != fed) && wrong++ == 0) firstWrong = i;
        }
        EXPECT_EQ(wrong, 0) << "lead " << c << " differs from sample " << firstWrong;
    }
    TBeatList* list = run.manager->getTestBeats();
    ASSERT_EQ(list->getCount(), beats);
    TBeat first;
    ASSERT_TRUE(list->getBeat(0, first));
    for (int id = 0; id < beats; ++id) {
        TBeat beat;
        ASSERT_TRUE(list->getBeat(id, beat));
        EXPECT_EQ(beat.id, id);
        EXPECT_NEAR(beat.time, first.time + id, 1e-3) << "beat " << id;
    }
    TBeat last;
    EXPECT_FALSE(list->getBeat(beats, last));
    ASSERT_TRUE(list->getBeatAt(test->getDuration() - 0.3, last)) << "the newest beat is found by its time";
    EXPECT_EQ(last.id, beats - 1);
}

// What the session's strip shows and its printed strips are cut from: the
// test as the manager holds it. On a working disk it is the study's
// recording; while the disk is full, shorter or longer than the live ring
// holds, the refused part reads from the manager's memory, and once written
// from the disk again, always sample for sample as fed.
TEST_F(RecordingSurvival, theTestAsHeld_readsEverySampleAndBeatWrittenOrNot)
{
    for (const int outageSeconds : {0, 30, 140}) {
        SCOPED_TRACE(std::to_string(outageSeconds) + " s full");
        TTempDir runFolder;
        TTempDir runSettings;
        TWatchedRun watched;
        TRunningTest run(runFolder.path(), runSettings.path(), stagesOf(30.0, 40));
        watch(run, watched);
        int beats = 5;
        if (outageSeconds > 0) {
            withFileSizeLimit(0, [&] {
                for (int i = 0; i < outageSeconds; ++i, ++beats) run.feedBeat();
                ASSERT_TRUE(run.manager->isRecordingFailed());
                SCOPED_TRACE("while the disk is full");
                expectTheTestAsFed(run, watched, beats);
            });
        } else {
            for (int i = 0; i < 140; ++i, ++beats) run.feedBeat();
            EXPECT_EQ(run.manager->getTestSignal()->getSampleCount(), run.study->signal->getSampleCount());
            EXPECT_EQ(run.manager->getTestBeats()->getCount(), run.study->beats->getCount());
        }
        run.feedBeat();
        ++beats;
        ASSERT_FALSE(run.manager->isRecordingFailed());
        SCOPED_TRACE("written");
        expectTheTestAsFed(run, watched, beats);
    }
}

// The test ends while the disk is still full: what was not written is
// counted, kept, and written when the operator has freed space.
TEST_F(RecordingSurvival, endedOnAFullDisk_tellsWhatIsUnwrittenAndWritesItLater)
{
    TWatchedRun watched;
    {
        TRunningTest run(folder.path(), settings.path(), stagesOf(10.0, 10));
        watch(run, watched);
        withFileSizeLimit(0, [&] {
            for (int i = 0; i < 20; ++i) run.feedBeat();
            run.manager->endProtocol();
            watched.samples = run.manager->getSignal()->getSampleCount() - watched.startSample;
            EXPECT_FALSE(run.manager->writeUnwritten());
            EXPECT_DOUBLE_EQ(run.manager->getUnwrittenTime(), 20.0);
            EXPECT_EQ(run.manager->getUnwrittenStageCount(), 3);
            EXPECT_GE(run.manager->getUnwrittenBeatCount(), 20);
        });
        // Acquisition goes on after the end; none of it joins the study.
        run.feedBeat();
        EXPECT_TRUE(run.manager->writeUnwritten());
        EXPECT_DOUBLE_EQ(run.manager->getUnwrittenTime(), 0.0);
        EXPECT_EQ(run.manager->getUnwrittenBytes(), 0u);
        expectEverythingStored(*run.study, watched);
        run.study->saveDuringTest();
    }
    std::unique_ptr<TVclErgoDatabase> db;
    TErgoStudy* study = reopen(db, watched.id);
    ASSERT_NE(study, nullptr);
    expectEverythingStored(*study, watched);
    EXPECT_EQ(study->beats->getCount(), 25);
    db->closeStudy(study);
}

// Runs a test in a child process that kills itself with SIGKILL a moment
// after a stage change, while the study is being saved. Answers the sample
// count the child had recorded at that stage change.
int killedAtAStageChange(const std::filesystem::path& folder, const std::filesystem::path& settings,
                         unsigned seed)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::mt19937 random(seed);
        const int killAt = 2 + static_cast<int>(random() % 8);
        const int delayMicroseconds = static_cast<int>(random() % 3000);
        TRunningTest run(folder, settings, stagesOf(0.2, 40));
        int changes = 0;
        run.listener.stageChanged = [&] {
            const int recorded = run.study->signal->getSampleCount();
            if (::write(pipeEnds[1], &recorded, sizeof recorded) != sizeof recorded) ::_exit(2);
            if (++changes != killAt) return;
            // The stage change is announced just before its save: the kill
            // lands somewhere inside it.
            std::thread([delayMicroseconds] {
                std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds));
                ::kill(::getpid(), SIGKILL);
            }).detach();
        };
        for (int i = 0; i < 10000; ++i) run.feed(0.04);
        ::_exit(3);  // never killed
    }
    ::close(pipeEnds[1]);
    int logged = -1;
    int value = 0;
    while (::read(pipeEnds[0], &value, sizeof value) == sizeof value) logged = value;
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) return -2;
    return logged;
}

TEST_F(RecordingSurvival, killedAtAStageChangeSave_opensWithEverySampleLogged)
{
    constexpr unsigned kKills = 30;
    unsigned survived = 0;
    unsigned insideASave = 0;  // a temporary file was left: the kill cut a write short
    for (unsigned seed = 1; seed <= kKills; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TTempDir runFolder;
        TTempDir runSettings;
        const int logged = killedAtAStageChange(runFolder.path(), runSettings.path(), seed);
        ASSERT_GT(logged, 0) << "the child was not killed at a stage change";
        auto temporaries = [&] {
            int n = 0;
            for (const auto& entry : std::filesystem::directory_iterator(runFolder.path())) {
                n += entry.path().filename().string().find(".tmp") != std::string::npos;
            }
            return n;
        };
        if (temporaries() > 0) ++insideASave;
        auto db = std::make_unique<TVclErgoDatabase>(
            runFolder.path().string(), std::make_unique<TIniConfiguration>(runSettings.path() / "DB.ini"));
        StudySummary s;
        ASSERT_TRUE(db->getFirstStudy(&s)) << "STUDIES lost the study";
        TErgoStudy* study = nullptr;
        ASSERT_NO_THROW(study = db->openStudy(s.id));
        ASSERT_NE(study, nullptr);
        EXPECT_GE(study->signal->getSampleCount(), logged);
        TXmlDocument doc;
        EXPECT_TRUE(doc.loadFile(db->studyPath(s.id, ".study")));
        db->closeStudy(study);
        EXPECT_EQ(temporaries(), 0) << "the new program clears what the killed one left";
        ++survived;
    }
    EXPECT_EQ(survived, kKills);
    EXPECT_GT(insideASave, 0u) << "no kill landed inside a save: the delays miss it";
    RecordProperty("kills_survived", static_cast<int>(survived));
    RecordProperty("kills_inside_a_save", static_cast<int>(insideASave));
    std::printf("kills survived: %u of %u, %u of them inside a file replacement\n", survived, kKills, insideASave);
}

}  // namespace
