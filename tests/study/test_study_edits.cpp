#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/i18n/FileFailureText.h"
#include "signal/BeatTypeLabels.h"
#include "signal/TBeatClassification.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"
#include "support/KillAtChange.h"
#include "support/RecordingSummary.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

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
        if (!study) return;
        study->removeObserver(&counter);
        db->closeStudy(study);
    }

    // Closes the study, stored, and lets the folder go, for a test that
    // opens it in other database objects; answers the study's number.
    int closeStudy()
    {
        const int id = study->id;
        study->removeObserver(&counter);
        db->closeStudy(study);
        study = nullptr;
        db.reset();
        return id;
    }
    std::string settingsFile() const { return (config.path() / "DB.ini").string(); }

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

// Where the stored files disagree about a beat: each beat must be held by
// exactly one class, the one its record names (the false beats for a false
// beat). Empty when the two files tell one story.
std::string disagreements(TErgoStudy& study)
{
    TBeatClassification& cls = *study.classification;
    const int count = study.beats->getCount();
    std::vector<std::vector<int32_t>> holders(static_cast<size_t>(count));
    std::vector<TBeatClass*> all{cls.falseBeatClass(), cls.unclassifiedClass()};
    for (TBeatClass* c = cls.firstClass(); c; c = cls.nextClass()) all.push_back(c);
    for (TBeatClass* c : all) {
        std::vector<int32_t> ids(static_cast<size_t>(c->getBeatCount()));
        c->getBeatIds(ids.data());
        for (int32_t id : ids) holders.at(static_cast<size_t>(id)).push_back(c->getId());
    }
    std::string found;
    TBeat b;
    for (int id = 0; id < count; ++id) {
        study.beats->getBeat(id, b);
        const std::vector<int32_t> named{b.classId};
        if (holders[id] != named) {
            found += "beat " + std::to_string(id) + ": record " + std::to_string(b.classId) + ", held by";
            for (int32_t h : holders[id]) found += " " + std::to_string(h);
            found += "; ";
        }
    }
    return found;
}

// Opens the study in a child process, makes the edit there and kills the
// process with SIGKILL once the edit is stored (from the study's own
// notification, which follows the writes of both files), before the study
// is closed.
bool killedAfterAnEdit(const std::string& folder, const std::string& settings, int id,
                       const std::function<void(TErgoStudy&)>& edit)
{
    struct TKiller : IErgoStudyObserver {
        void onBeatsChanged(TErgoStudy*) override { ::kill(::getpid(), SIGKILL); }
        void onAnalysisDone(TErgoStudy*) override {}
    };
    const pid_t child = ::fork();
    if (child == 0) {
        TVclErgoDatabase db(folder, std::make_unique<TIniConfiguration>(settings));
        TErgoStudy* study = db.openStudy(id);
        TKiller killer;
        if (study) study->addObserver(&killer);
        if (study) edit(*study);
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// "Falso latido", "Reclasificar latido" and "Recuperar latido" killed before
// the study is closed: the next opening finds the edit whole, the beat list
// and the classes in one story, with nothing to mend. (A kill between the
// edit's writes is the next test's.)
TEST_F(StudyEdits, killedBeforeTheStudyIsClosed_theBeatListAndTheClassesTellOneStory)
{
    const char* ventricular = TBeatClassification::getBasicTypeLabel(btV);
    struct TCase {
        const char* name;
        std::function<void(TErgoStudy&)> edit;
        int beat;
        int classWhenWhole;  // -1 false, 0 unclassified, 8 the new class
    } cases[] = {
        {"Falso latido", [](TErgoStudy& s) { s.deleteBeat(2); }, 2, -1},
        {"Reclasificar latido", [&](TErgoStudy& s) { s.reclassifyBeat(2, ventricular); }, 2, 8},
        {"Recuperar latido", [](TErgoStudy& s) { s.undeleteBeat(1); }, 1, 0},
    };
    // Beat 1 is stored false, for the restore.
    study->deleteBeat(1);
    const int id = closeStudy();
    const std::string settings = settingsFile();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir folder;
        std::filesystem::copy(dir.path(), folder.path(), std::filesystem::copy_options::recursive);
        ASSERT_TRUE(killedAfterAnEdit(folder.path().string(), settings, id, c.edit));

        TVclErgoDatabase reopened(folder.path().string(), std::make_unique<TIniConfiguration>(settings));
        TErgoStudy* s = reopened.openStudy(id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(disagreements(*s), "");
        TBeat b;
        ASSERT_TRUE(s->beats->getBeat(c.beat, b));
        EXPECT_EQ(b.classId, c.classWhenWhole);
        if (c.classWhenWhole == 8) {
            const TBeatClass* created = s->classification->getClass(8);
            EXPECT_TRUE(created && created->getType() == btV) << "the new class holds its label";
        }
        EXPECT_EQ(s->mendedBeats, 0);
        reopened.closeStudy(s);
    }
}

// "Falso latido" on a disk with room for the new beat list but not for the
// classes beside it: the edit is refused with the disk's cause, and neither
// file holds any of it (the beat list is not put in place while the classes
// cannot follow); the edit waits in memory. The closing then stores both
// once room is freed, or, the edit given up, leaves both as they were. A
// fresh database, as the next start makes, reads one story from the two.
TEST_F(StudyEdits, aBeatEditTheDiskHasRoomForHalfOf_reachesBothFilesOrNeither)
{
    const int id = closeStudy();
    const std::string settings = settingsFile();
    for (const bool tryAgain : {true, false}) {
        SCOPED_TRACE(tryAgain ? "room freed and tried again" : "given up");
        TTempDir place;
        TSmallDisk disk(place.path() / "disk", "size=4m");
        if (!disk.mounted()) GTEST_SKIP() << "no tmpfs could be mounted (it needs root)";
        const std::string folder = (disk.folder() / "database").string();
        std::filesystem::copy(dir.path(), folder, std::filesystem::copy_options::recursive);
        auto base = std::make_unique<TVclErgoDatabase>(folder, std::make_unique<TIniConfiguration>(settings));
        TErgoStudy* s = base->openStudy(id);
        ASSERT_NE(s, nullptr);
        const std::string beatsFile = base->studyPath(id, ".beats");
        const std::string classFile = base->studyPath(id, ".class");
        const std::string storedBeats = readFileBytes(beatsFile);
        const std::string storedClasses = readFileBytes(classFile);
        // The disk counts whole pages: the beat list's and one more.
        constexpr size_t page = 4096;
        const size_t room = (storedBeats.size() + page - 1) / page * page + page;
        ASSERT_GT(storedClasses.size(), room) << "the classes need more room than the beat list";
        disk.leaveBytes(static_cast<off_t>(room));

        EXPECT_THROW(s->deleteBeat(2), EDiskFullError);
        EXPECT_TRUE(sameBytes(readFileBytes(beatsFile), storedBeats));
        EXPECT_TRUE(sameBytes(readFileBytes(classFile), storedClasses));
        EXPECT_TRUE(s->beats->editPending()) << "the refused edit waits in memory";
        EXPECT_EQ(temporaryFilesIn(folder), std::vector<std::string>{}) << "the refused write left them";
        if (tryAgain) {
            std::filesystem::remove(disk.folder() / "filler");
        } else {
            s->giveUpReviewWork();
        }
        EXPECT_NO_THROW(base->closeStudy(s));
        base.reset();
        if (!tryAgain) {
            EXPECT_TRUE(sameBytes(readFileBytes(beatsFile), storedBeats));
            EXPECT_TRUE(sameBytes(readFileBytes(classFile), storedClasses));
        }

        TVclErgoDatabase fresh(folder, std::make_unique<TIniConfiguration>(settings));
        TErgoStudy* again = fresh.openStudy(id);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(disagreements(*again), "");
        EXPECT_EQ(again->mendedBeats, 0) << "the beat list and the classes tell one story";
        TBeat b;
        ASSERT_TRUE(again->beats->getBeat(2, b));
        EXPECT_EQ(b.classId, tryAgain ? -1 : 3);
        fresh.closeStudy(again);
    }
}

// What the next opening shows of a study's beats: each beat's stored class,
// its RR as stored (ms) and the classes that hold it; each class's label.
struct TShownBeats {
    std::vector<int> classIds;
    std::vector<long> rr;
    std::vector<std::vector<int32_t>> holders;
    std::vector<std::string> classes;
    bool operator==(const TShownBeats&) const = default;
    std::string text() const
    {
        std::string t;
        for (size_t i = 0; i < classIds.size(); ++i) {
            t += "beat " + std::to_string(i) + ": class " + std::to_string(classIds[i]) + ", RR " +
                 std::to_string(rr[i]) + " ms, held by";
            for (int32_t h : holders[i]) t += " " + std::to_string(h);
            t += "; ";
        }
        for (const std::string& c : classes) t += c + "; ";
        return t;
    }
    friend void PrintTo(const TShownBeats& shown, std::ostream* out) { *out << shown.text(); }
};

TShownBeats shownBeats(TErgoStudy& study)
{
    TShownBeats shown;
    TBeatClassification& cls = *study.classification;
    const int count = study.beats->getCount();
    shown.holders.resize(static_cast<size_t>(count));
    std::vector<TBeatClass*> all{cls.falseBeatClass(), cls.unclassifiedClass()};
    for (TBeatClass* c = cls.firstClass(); c; c = cls.nextClass()) {
        all.push_back(c);
        shown.classes.push_back("class " + std::to_string(c->getId()) + " " + c->getLabel());
    }
    for (TBeatClass* c : all) {
        std::vector<int32_t> ids(static_cast<size_t>(c->getBeatCount()));
        c->getBeatIds(ids.data());
        for (int32_t id : ids) shown.holders.at(static_cast<size_t>(id)).push_back(c->getId());
    }
    TBeat b;
    for (int id = 0; id < count; ++id) {
        study.beats->getBeat(id, b);
        shown.classIds.push_back(b.classId);
        shown.rr.push_back(std::lround(b.getValue(TBeat::bvRR) * 1000.0));
    }
    return shown;
}

// A beat edit killed at every change it makes to the files (the opening of
// a file for writing, each write, each rename), each folder opened by a
// fresh database as the next start does: the study shows the edit whole or
// not at all, the RR values included, also for an edit that makes a new
// class. Where the classes hold the edit and the beat list does not yet,
// the opening completes the beat list and says how many beats it placed.
TEST_F(StudyEdits, aBeatEditKilledAtEveryWrite_reachesTheNextOpeningWholeOrNotAtAll)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    const char* ventricular = TBeatClassification::getBasicTypeLabel(btV);
    study->deleteBeat(1);  // stored false, for "Recuperar latido"
    const int id = closeStudy();
    const std::string settings = settingsFile();
    const auto shownIn = [&](const std::filesystem::path& folder, int* mended) {
        TVclErgoDatabase next(folder.string(), std::make_unique<TIniConfiguration>(settings));
        TErgoStudy* s = next.openStudy(id);
        EXPECT_NE(s, nullptr);
        if (!s) return TShownBeats{};
        EXPECT_EQ(disagreements(*s), "");
        if (mended) *mended = s->mendedBeats;
        TShownBeats shown = shownBeats(*s);
        next.closeStudy(s);
        return shown;
    };
    const TShownBeats before = shownIn(dir.path(), nullptr);
    struct TCase {
        const char* name;
        std::function<void(TErgoStudy&)> edit;
    } cases[] = {
        // Every beat of class 3, as "Eliminar grupo" gives them.
        {"Eliminar grupo",
         [](TErgoStudy& s) {
             std::vector<int> ids(static_cast<size_t>(s.classification->getClass(3)->getBeatCount()));
             s.classification->getClass(3)->getBeatIds(ids.data());
             s.deleteBeats(ids.data(), static_cast<int>(ids.size()));
         }},
        {"Falso(s) latido(s)",
         [](TErgoStudy& s) {
             const int ids[] = {0, 3, 4};
             s.deleteBeats(ids, 3);
         }},
        {"Reclasificar latidos(s)",
         [&](TErgoStudy& s) {
             const int ids[] = {0, 2, 4};
             s.reclassifyBeats(ids, 3, ventricular);
         }},
        {"Reclasificar grupo(s)",
         [&](TErgoStudy& s) {
             const int classes[] = {3, 7};
             s.reclassifyClasses(classes, 2, ventricular);
         }},
        {"Recuperar latido", [](TErgoStudy& s) { s.undeleteBeat(1); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir unkilled;
        std::filesystem::copy(dir.path(), unkilled.path(), std::filesystem::copy_options::recursive);
        {
            TVclErgoDatabase whole(unkilled.path().string(), std::make_unique<TIniConfiguration>(settings));
            TErgoStudy* s = whole.openStudy(id);
            ASSERT_NE(s, nullptr);
            c.edit(*s);
            whole.closeStudy(s);
        }
        const TShownBeats after = shownIn(unkilled.path(), nullptr);
        ASSERT_NE(after, before);
        // The beats the edit moves.
        int moved = 0;
        for (size_t i = 0; i < after.classIds.size(); ++i) {
            if (after.classIds[i] != before.classIds[i]) ++moved;
        }
        int kills = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE("killed at change " + std::to_string(n));
            TTempDir run;
            std::filesystem::copy(dir.path(), run.path(), std::filesystem::copy_options::recursive);
            std::unique_ptr<TVclErgoDatabase> killed;
            TErgoStudy* opened = nullptr;
            const TKillAtChange outcome = killAtChange(
                n,
                [&] {
                    killed = std::make_unique<TVclErgoDatabase>(run.path().string(),
                                                                std::make_unique<TIniConfiguration>(settings));
                    opened = killed->openStudy(id);
                },
                [&] { c.edit(*opened); });
            if (!outcome.killed) {
                EXPECT_TRUE(outcome.finished) << "the edit failed unkilled";
                break;
            }
            ++kills;
            int mended = -1;
            const TShownBeats shown = shownIn(run.path(), &mended);
            if (shown == before) {
                EXPECT_EQ(mended, 0);
            } else if (shown == after) {
                EXPECT_TRUE(mended == 0 || mended == moved) << mended << " of " << moved << " beats said";
            } else {
                ADD_FAILURE() << "neither before nor after the edit: " << shown.text() << "\nbefore: " << before.text()
                              << "\nafter: " << after.text();
            }
            if (HasFailure()) break;
        }
        EXPECT_GT(kills, 0);
        std::printf("%s killed at %d changes\n", c.name, kills);
    }
}

// The files a kill or a power cut leaves between an edit's two renames: the
// classes hold the edit, the beat list is as it was. The opening completes
// the beat list as the edit wrote it (each beat's class and the RR values
// the edit computed, those of the false beats included) and says how many
// beats it placed.
TEST_F(StudyEdits, aBeatListLeftBehindItsClasses_isCompletedAsTheEditWroteIt)
{
    study->deleteBeat(1);  // stored false, for the restore
    const std::string classFile = std::filesystem::path(study->classification->getFileName()).filename().string();
    const int id = closeStudy();
    const std::string settings = settingsFile();
    const char* ventricular = TBeatClassification::getBasicTypeLabel(btV);
    const struct {
        const char* name;
        std::function<void(TErgoStudy&)> edit;
        int placed;
    } cases[] = {
        {"Falso latido", [](TErgoStudy& s) { s.deleteBeat(3); }, 1},
        {"Eliminar grupo",
         [](TErgoStudy& s) {
             const int ids[] = {2, 3, 5};
             s.deleteBeats(ids, 3);
         },
         3},
        {"Recuperar latido", [](TErgoStudy& s) { s.undeleteBeat(1); }, 1},
        {"Reclasificar latido(s)",
         [&](TErgoStudy& s) {
             const int ids[] = {0, 4};
             s.reclassifyBeats(ids, 2, ventricular);
         },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir whole;
        TTempDir left;
        std::filesystem::copy(dir.path(), whole.path(), std::filesystem::copy_options::recursive);
        std::filesystem::copy(dir.path(), left.path(), std::filesystem::copy_options::recursive);
        {
            TVclErgoDatabase db(whole.path().string(), std::make_unique<TIniConfiguration>(settings));
            TErgoStudy* s = db.openStudy(id);
            ASSERT_NE(s, nullptr);
            c.edit(*s);
            db.closeStudy(s);
        }
        std::filesystem::copy_file(whole.path() / classFile, left.path() / classFile,
                                   std::filesystem::copy_options::overwrite_existing);
        TShownBeats expected;
        TShownBeats completed;
        int said = 0;
        for (auto* folder : {&whole, &left}) {
            TVclErgoDatabase next(folder->path().string(), std::make_unique<TIniConfiguration>(settings));
            TErgoStudy* s = next.openStudy(id);
            ASSERT_NE(s, nullptr);
            (folder == &whole ? expected : completed) = shownBeats(*s);
            if (folder == &left) said = s->mendedBeats;
            next.closeStudy(s);
        }
        EXPECT_EQ(said, c.placed);
        EXPECT_EQ(completed, expected) << "completed: " << completed.text() << "\nthe edit: " << expected.text();
        // Completed once: the next opening finds one story.
        TVclErgoDatabase again(left.path().string(), std::make_unique<TIniConfiguration>(settings));
        TErgoStudy* s = again.openStudy(id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->mendedBeats, 0);
        again.closeStudy(s);
    }
}

// A beat edit whose second rename (the beat list's, after the classes') the
// system refuses, in a real second process, as a folder remounted read-only
// or a failing disk refuses it: the edit is said refused, and the files are
// as they were before it (the classes put back), never half of it. Given up
// at the closing, it never comes back; stored at the closing, it is whole.
// Where the classes cannot be put back either, or are in place and only
// their stream cannot follow them, the edit stands as they hold it, is not
// said refused, and the next opening shows it whole. A beat list in place
// is stored too: no file that cannot be opened after its rename (a failing
// disk, too many files open) takes the edit back or has the next opening
// mend it. The beat list's new file that cannot be opened before its rename
// refuses the edit whole, said with the file and the cause, at the edit and
// at a closing that cannot store it either.
TEST_F(StudyEdits, aBeatEditWhoseFileCallsFail_leavesBothFilesBeforeOrAfter)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    study->deleteBeat(1);
    const int id = closeStudy();
    const std::string settings = settingsFile();
    const char* ventricular = TBeatClassification::getBasicTypeLabel(btV);
    const auto shownIn = [&](const std::filesystem::path& folder, int* mended) {
        TVclErgoDatabase next(folder.string(), std::make_unique<TIniConfiguration>(settings));
        TErgoStudy* s = next.openStudy(id);
        EXPECT_NE(s, nullptr);
        if (!s) return TShownBeats{};
        EXPECT_EQ(disagreements(*s), "");
        if (mended) *mended = s->mendedBeats;
        TShownBeats shown = shownBeats(*s);
        next.closeStudy(s);
        return shown;
    };
    const TShownBeats before = shownIn(dir.path(), nullptr);
    TTempDir whole;
    std::filesystem::copy(dir.path(), whole.path(), std::filesystem::copy_options::recursive);
    {
        TVclErgoDatabase db(whole.path().string(), std::make_unique<TIniConfiguration>(settings));
        TErgoStudy* s = db.openStudy(id);
        ASSERT_NE(s, nullptr);
        s->reclassifyBeats(std::vector<int>{0, 2, 4}.data(), 3, ventricular);
        db.closeStudy(s);
    }
    const TShownBeats after = shownIn(whole.path(), nullptr);
    ASSERT_NE(after, before);

    enum TThen { GiveUp, StoreAtClosing };
    using enum TFailedCall;
    // The edit's calls in order: the classes' temporary file opened (open
    // 1), the beat list's temporary file made and opened for the list
    // (opens 2, 3), the classes renamed (rename 1) and opened again (open
    // 4), the beat list renamed (rename 2); putting the classes back is
    // rename 3. A case naming a file counts only the calls on it.
    const struct {
        const char* name;
        TFailedCall call;
        const char* file;  // the end of the path whose calls count; "" for every path
        int firstFailed, lastFailed;  // the calls of the edit and its closing refused
        int error;
        bool saidRefused;
        TThen then;
        bool edited;  // what the next opening shows: the edit whole, or none of it
        int completed;  // beats the next opening places from the classes
        bool closingSays = false;  // the closing says the edit was not stored, and why
    } cases[] = {
        {"the beat list refused, given up", Rename, "", 2, 2, EIO, true, GiveUp, false, 0},
        {"the beat list refused, stored at the closing", Rename, "", 2, 2, EIO, true, StoreAtClosing, true, 0},
        {"the classes refused, given up", Rename, "", 1, 1, EIO, true, GiveUp, false, 0},
        {"the beat list and every rename after it refused", Rename, "", 2, 1000, EIO, false, StoreAtClosing, true, 3},
        {"the classes in place but not opened again, given up", OpenForWriting, ".class", 1, 1, EIO, false, GiveUp,
         true, 0},
        {"the beat list in place but not opened again (disk), given up", OpenForWriting, ".beats", 1, 1000, EIO, false,
         GiveUp, true, 0},
        {"the beat list in place but not opened again (too many files), given up", OpenForWriting, ".beats", 1, 1000,
         EMFILE, false, GiveUp, true, 0},
        {"the beat list's new file not opened, given up", OpenForWriting, "", 3, 3, EIO, true, GiveUp, false, 0},
        {"the beat list's new file not opened, stored at the closing", OpenForWriting, "", 3, 3, EIO, true,
         StoreAtClosing, true, 0},
        {"the beat list's new file never opened, not stored at the closing", OpenExisting, "", 1, 1000, EIO, true,
         StoreAtClosing, false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir run;
        std::filesystem::copy(dir.path(), run.path(), std::filesystem::copy_options::recursive);
        std::unique_ptr<TVclErgoDatabase> db;
        TErgoStudy* opened = nullptr;
        // What the child found wrong, for the parent to tell.
        TTempDir notes;
        const auto wrong = [&](const std::string& why) {
            std::ofstream(notes.path() / "wrong") << why;
            throw std::runtime_error(why);
        };
        const TKillAtChange outcome = failCalls(
            c.call, c.firstFailed, c.lastFailed, c.error,
            [&] {
                db = std::make_unique<TVclErgoDatabase>(run.path().string(), std::make_unique<TIniConfiguration>(settings));
                opened = db->openStudy(id);
            },
            [&] {
                bool refused = false;
                try {
                    opened->reclassifyBeats(std::vector<int>{0, 2, 4}.data(), 3, ventricular);
                } catch (const EOpenError& e) {
                    refused = true;
                    // Said with the file and the cause, never the file
                    // classes' bare text.
                    const std::string said = filefailure::text(e);
                    if (said != "No se puede abrir el archivo " + db->studyPath(id, ".beats") +
                                    ": error de entrada/salida del disco.")
                        wrong("the refusal said: " + said);
                } catch (const std::exception&) {
                    refused = true;
                }
                if (refused != c.saidRefused) wrong(refused ? "said refused" : "not said refused");
                // The edit stays shown, refused or not.
                TBeat b;
                opened->beats->getBeat(2, b);
                if (b.classId != 8) wrong("the edit is not shown");
                if (c.then == GiveUp) opened->giveUpReviewWork();
                std::string closingSaid;
                try {
                    db->closeStudy(opened);
                } catch (const std::exception& e) {
                    closingSaid = e.what();
                }
                const std::string notStored =
                    c.closingSays ? "No se guardaron los latidos editados ni su clasificación. (No se puede abrir el "
                                    "archivo " + db->studyPath(id, ".beats") + ": error de entrada/salida del disco.)"
                                  : "";
                if (closingSaid != notStored) wrong("the closing said: " + closingSaid);
            }, c.file);
        std::string why;
        std::getline(std::ifstream(notes.path() / "wrong"), why, '\0');
        if (!outcome.finished) {
            ADD_FAILURE() << why;
            continue;
        }
        int mended = -1;
        EXPECT_EQ(shownIn(run.path(), &mended), c.edited ? after : before);
        EXPECT_EQ(mended, c.completed) << "only a beat list left behind is completed";
        // Given up for good: a second opening shows the same.
        EXPECT_EQ(shownIn(run.path(), nullptr), c.edited ? after : before);
        EXPECT_EQ(temporaryFilesIn(run.path().string()), std::vector<std::string>{});
    }
}

}  // namespace
