#include "platform/base/Errors.h"
#include "platform/config/TIniConfiguration.h"
#include "signal/BeatTypeLabels.h"
#include "signal/TBeatClassification.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"
#include "support/TempDir.h"
#include "support/RecordingSummary.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct TCounter : IErgoStudyObserver {
    int beatsChanged = 0;
    int analysisDone = 0;
    void onBeatsChanged(TErgoStudy*) override { ++beatsChanged; }
    void onAnalysisDone(TErgoStudy*) override { ++analysisDone; }
};

// A stored study with six beats one second apart: beats 0-1 unclassified,
// 2-3 in class 3, 4 alone in class 7, 5 in class 3. Lead 0 carries R waves
// (R at the beat time + 0.01 s), the other leads only fiducial points.
class StudyEdits : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static bool registered = false;
        if (!registered) registerBeatTypeLabels();
        registered = true;
    }

    void SetUp() override
    {
        db = std::make_unique<TVclErgoDatabase>(dir.path().string(),
                                                std::make_unique<TIniConfiguration>(config.path() / "DB.ini"));
        StudySummary s = recordingSummary();
        study = db->createStudy(&s);
        std::vector<short> frames(250 * 8 * 13, 0);
        study->signal->appendData(frames.data(), static_cast<unsigned>(frames.size() * sizeof(short)));
        for (int i = 0; i < 6; ++i) {
            TBeat b(0, study->signal);
            b.time = 1.0 + i;
            b.duration = 0.1;
            b.valid = true;
            b.setValue(TBeat::bvRR, i == 0 ? 0.0 : 1.0);
            for (int c = 0; c < 13; ++c) b.setLeadValue(c, TBeat::lvFiducial, b.time + 0.02 * (c + 1));
            b.setLeadValue(0, TBeat::lvR, b.time + 0.01);
            study->beats->addBeat(b);
        }
        TBeatClassification& cls = *study->classification;
        cls.unclassifiedClass()->addBeat(0);
        cls.unclassifiedClass()->addBeat(1);
        TBeatClass* three = cls.newClass(3);
        cls.labelClass(3, TBeatClassification::getBasicTypeLabel(btN));
        for (int id : {2, 3, 5}) three->addBeat(id);
        cls.newClass(7)->addBeat(4);
        study->addObserver(&counter);
    }

    void TearDown() override
    {
        study->removeObserver(&counter);
        db->closeStudy(study);
    }

    TBeat beat(int id)
    {
        TBeat b;
        EXPECT_TRUE(study->beats->getBeat(id, b));
        return b;
    }

    TTempDir dir;
    TTempDir config;
    std::unique_ptr<TVclErgoDatabase> db;
    TErgoStudy* study = nullptr;
    TCounter counter;
};

TEST_F(StudyEdits, deletingABeatJoinsItsNeighboursRR)
{
    // The RR of beat 3 becomes the smallest positive distance from beat 1:
    // lead 0 has R waves in both (2.0 s); other leads fiducial points (2.0 s).
    study->deleteBeat(2);
    EXPECT_EQ(beat(2).classId, -1);
    EXPECT_FALSE(beat(2).valid);
    EXPECT_NEAR(beat(3).getValue(TBeat::bvRR), 2.0, 1e-9);
    EXPECT_EQ(study->classification->getClass(3)->getBeatCount(), 2);
    EXPECT_EQ(study->classification->falseBeatClass()->getBeatCount(), 1);
    EXPECT_FALSE(study->analyzed);
    EXPECT_EQ(counter.beatsChanged, 1);

    study->deleteBeat(2);  // already deleted: nothing
    study->deleteBeat(99);
    EXPECT_EQ(counter.beatsChanged, 1);
}

TEST_F(StudyEdits, deletingTheFirstAndLastBeats)
{
    study->deleteBeat(0);
    EXPECT_DOUBLE_EQ(beat(1).getValue(TBeat::bvRR), 0.0);
    study->deleteBeat(4);  // only beat of class 7
    EXPECT_EQ(study->classification->getClass(7), nullptr);
    EXPECT_NEAR(beat(5).getValue(TBeat::bvRR), 2.0, 1e-9);  // now measured from beat 3
    study->deleteBeat(5);  // the last valid beat: no RR changes anywhere
    EXPECT_NEAR(beat(3).getValue(TBeat::bvRR), 1.0, 1e-9);
    EXPECT_EQ(study->classification->getClass(3)->getBeatCount(), 2);
    const int many[] = {0, 4, 5};
    const int before = counter.beatsChanged;
    study->deleteBeats(many, 3);  // all deleted already: no notification
    EXPECT_EQ(counter.beatsChanged, before);
}

TEST_F(StudyEdits, undeletedBeatComesBackUnclassifiedWithFreshRR)
{
    study->deleteBeat(3);
    study->undeleteBeat(3);
    EXPECT_EQ(beat(3).classId, 0);
    EXPECT_TRUE(beat(3).valid);
    EXPECT_NEAR(beat(3).getValue(TBeat::bvRR), 1.0, 1e-9);
    EXPECT_NEAR(beat(4).getValue(TBeat::bvRR), 1.0, 1e-9);
    EXPECT_EQ(study->classification->unclassifiedClass()->getBeatCount(), 3);
    EXPECT_EQ(study->classification->falseBeatClass()->getBeatCount(), 0);
    const int before = counter.beatsChanged;
    study->undeleteBeat(3);  // not deleted: nothing
    EXPECT_EQ(counter.beatsChanged, before);
}

TEST_F(StudyEdits, reclassifiedBeatsShareOneNewClass)
{
    const int ids[] = {1, 4, 5};
    const char* ventricular = TBeatClassification::getBasicTypeLabel(btV);
    study->reclassifyBeats(ids, 3, ventricular);
    EXPECT_EQ(study->classification->getClass(7), nullptr);  // emptied source class
    const int newId = beat(1).classId;
    EXPECT_EQ(newId, 8);
    EXPECT_EQ(beat(4).classId, newId);
    EXPECT_EQ(study->classification->getClass(newId)->getBeatCount(), 3);
    EXPECT_EQ(study->classification->getClass(newId)->getType(), btV);
    EXPECT_EQ(counter.beatsChanged, 1);

    EXPECT_THROW(study->reclassifyBeat(2, "no such label"), ETextError);
    EXPECT_EQ(beat(2).classId, 3);  // a refused label moves nothing
}

TEST_F(StudyEdits, relabellingClassesAlwaysMarksTheAnalysesStale)
{
    study->analyzed = true;
    study->reclassifyClass(42, TBeatClassification::getBasicTypeLabel(btS));
    EXPECT_FALSE(study->analyzed);
    EXPECT_EQ(counter.beatsChanged, 1);
    const int classes[] = {3, 7};
    study->reclassifyClasses(classes, 2, TBeatClassification::getBasicTypeLabel(btS));
    EXPECT_EQ(study->classification->getClass(7)->getType(), btS);
    study->reclassifyClasses(nullptr, 0, TBeatClassification::getBasicTypeLabel(btS));
    EXPECT_EQ(counter.beatsChanged, 3);
}

}  // namespace
