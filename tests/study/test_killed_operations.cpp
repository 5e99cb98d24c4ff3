// Kills at every change that one action makes to the files: before each
// open for writing, write, rename and removal in turn the program is killed,
// and the folder it left is started again as the next start finds it.
#include "platform/config/TIniConfiguration.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"
#include "study/TZipFileExtractor.h"
#include "support/KillAtChange.h"
#include "support/RecordingSummary.h"
#include "support/StudyDatabaseFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::unique_ptr<TVclErgoDatabase> startOn(const fs::path& folder, const fs::path& settings)
{
    return std::make_unique<TVclErgoDatabase>(folder.string(),
                                              std::make_unique<TIniConfiguration>(settings / "DB.ini"));
}

// The folder as the kill left it, second names included: a swap's mark is
// a second name of a file, which a copy of each name on its own would
// split into two files.
void copyFolder(const fs::path& from, const fs::path& to)
{
    std::map<std::pair<dev_t, ino_t>, fs::path> copied;
    for (const auto& entry : fs::directory_iterator(from)) {
        struct stat file {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &file), 0) << entry.path();
        const fs::path target = to / entry.path().filename();
        const auto [first, isNew] = copied.try_emplace({file.st_dev, file.st_ino}, target);
        if (isNew) {
            fs::copy_file(entry.path(), target);
        } else {
            fs::create_hard_link(first->second, target);
        }
    }
}

// What the next start finds in a folder that a killed program left, as the
// operator meets it: no study listed twice, every listed study opens and
// has its patient's record, named, and no temporary file nor any file of a
// number without its study file is left; the same once the indexes are
// rebuilt from the studies' own files ("Restablecer datos"), which list
// nothing the start did not: a whole study is never left hidden. Answers
// the numbers listed after the rebuild.
std::vector<int> expectWholeStudies(const fs::path& folder, const fs::path& settings)
{
    auto next = startOn(folder, settings);
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        std::vector<int> listed;
        std::vector<int> patients;
        StudySummary s;
        for (bool ok = next->getFirstStudy(&s); ok; ok = next->getNextStudy(&s)) {
            listed.push_back(s.id);
            patients.push_back(s.patientId);
        }
        for (int id : patients) {
            PatientData patient;
            EXPECT_TRUE(next->getPatient(id, &patient)) << "no patient " << id;
            EXPECT_NE(fixedtext::read(patient.surname), "") << "patient " << id;
        }
        const std::set<int> once(listed.begin(), listed.end());
        EXPECT_EQ(once.size(), listed.size()) << "a study is listed twice";
        for (int id : once) {
            TErgoStudy* study = nullptr;
            EXPECT_NO_THROW(study = next->openStudy(id)) << "study " << id;
            EXPECT_NE(study, nullptr) << "study " << id;
            if (study) next->closeStudy(study);
        }
        std::set<int> onDisk;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
            // Up to the first dot: a file set aside ("00000001.events.damaged")
            // is a file of its number too.
            const std::string stem = name.substr(0, name.find('.'));
            if (stem.size() == 8 && stem.find_first_not_of("0123456789") == std::string::npos) {
                EXPECT_TRUE(fs::exists(folder / (stem + ".study"))) << name << " is left without its study file";
                onDisk.insert(std::stoi(stem));
            }
        }
        return std::make_pair(listed, onDisk);
    };
    const std::vector<int> atStart = check("at the next start").first;
    next->rebuildStudyIndex();
    next->rebuildPatientIndex();
    const auto [listed, onDisk] = check("after the index is rebuilt");
    EXPECT_EQ(std::set<int>(listed.begin(), listed.end()), onDisk) << "files of a study that is not listed";
    EXPECT_EQ(std::set<int>(atStart.begin(), atStart.end()), std::set<int>(listed.begin(), listed.end()))
        << "a study the next start left hidden";
    return listed;
}

class KilledStudyOperations : public StudyDatabaseFixture {
protected:
    void SetUp() override
    {
        if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
        StudyDatabaseFixture::SetUp();
    }

    // Runs action on a copy of the database folder, killed at its first
    // change, then its second, and so on until it ends unkilled; check
    // looks at each folder left. Answers how many kills there were.
    int killAtEveryChange(const std::function<void(TVclErgoDatabase&)>& action,
                          const std::function<void(const fs::path& folder, const fs::path& settings)>& check)
    {
        int kills = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE("killed at change " + std::to_string(n));
            TTempDir run;
            TTempDir runSettings;
            copyFolder(dir.path(), run.path());
            std::unique_ptr<TVclErgoDatabase> killed;
            const TKillAtChange outcome =
                killAtChange(n, [&] { killed = startOn(run.path(), runSettings.path()); }, [&] { action(*killed); });
            if (!outcome.killed) {
                EXPECT_TRUE(outcome.finished) << "the action failed unkilled";
                break;
            }
            ++kills;
            if (pidTakenAgain(outcome.pid)) continue;
            check(run.path(), runSettings.path());
            // The first kill that leaves a fault tells it.
            if (HasFailure()) break;
        }
        EXPECT_GT(kills, 0) << "the action changed no file";
        return kills;
    }
};

// A study brought in (restored from an archive, imported from loose files)
// and killed at any moment: the next start and a rebuild of the index after
// it list every study once, each opens, and the studies that were there
// before are all still there. Killed once its study file is in place but
// before the indexes name it, the study is listed by the next start with
// its patient, so the operator has no cause to bring it in again; one who
// restores it again all the same gets it under a new number as any restore
// gives it, listed, and "Restablecer datos" shows no other copy.
class KilledStudyBroughtIn : public KilledStudyOperations {
protected:
    void SetUp() override
    {
        KilledStudyOperations::SetUp();
        if (IsSkipped()) return;
        recordProcessedStudies({"Uno", "Dos", "Tres"});
        db->archiveStudies({"1"}, source.file("uno.zip").c_str());
        for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
            fs::copy_file(db->studyPath(1, ext), source.file(std::string("rec") + ext));
        }
        db.reset();
    }

    void killAtEveryChangeOf(const char* road, const std::function<void(TVclErgoDatabase&)>& action)
    {
        const int kills = killAtEveryChange(action, [&](const fs::path& folder, const fs::path& settings) {
            const std::vector<int> listed = expectWholeStudies(folder, settings);
            for (int id : {1, 2, 3}) EXPECT_NE(std::count(listed.begin(), listed.end(), id), 0) << id;
            EXPECT_LE(listed.size(), 4u) << "the study brought in is listed more than once";
            // The operator's second restore, after a start, where the
            // killed one left its study.
            if (listed.size() < 4) return;
            auto again = startOn(folder, settings);
            ASSERT_GT(again->restoreArchive(source.file("uno.zip").c_str()), 0);
            std::set<int> shown;
            StudySummary s;
            for (bool ok = again->getFirstStudy(&s); ok; ok = again->getNextStudy(&s)) shown.insert(s.id);
            EXPECT_EQ(shown.size(), listed.size() + 1);
            again->rebuildStudyIndex();
            std::set<int> rebuilt;
            for (bool ok = again->getFirstStudy(&s); ok; ok = again->getNextStudy(&s)) rebuilt.insert(s.id);
            EXPECT_EQ(rebuilt, shown) << "a copy the list did not show";
        });
        std::printf("%s killed at %d changes\n", road, kills);
    }

    TTempDir source;
};

TEST_F(KilledStudyBroughtIn, restoreKilledAtEveryChange_leavesEveryStudyWholeAndListedOnce)
{
    killAtEveryChangeOf("restore",
                        [&](TVclErgoDatabase& killed) { killed.restoreArchive(source.file("uno.zip").c_str()); });
}

TEST_F(KilledStudyBroughtIn, importKilledAtEveryChange_leavesEveryStudyWholeAndListedOnce)
{
    killAtEveryChangeOf("import", [&](TVclErgoDatabase& killed) { killed.importStudyFiles(source.file("rec.*").c_str()); });
}

// A delete killed at any moment: nothing listed that does not open, the
// other study untouched, and the deleted one either whole and listed or
// gone with all its files, the damaged event file its opening set aside
// among them.
TEST_F(KilledStudyOperations, deleteKilledAtEveryChange_listsOnlyStudiesThatOpen)
{
    recordProcessedStudies({"Uno", "Dos"});
    {
        std::ofstream(db->studyPath(1, ".events")) << "<?xml version='1.0'?><ergoEventList count='1'><event";
    }
    db->closeStudy(db->openStudy(1));
    ASSERT_TRUE(fs::exists(db->studyPath(1, ".events.damaged")));
    db.reset();
    const int kills = killAtEveryChange([](TVclErgoDatabase& killed) { killed.deleteStudy(1); },
                                        [](const fs::path& folder, const fs::path& settings) {
                                            const std::vector<int> listed = expectWholeStudies(folder, settings);
                                            EXPECT_NE(std::count(listed.begin(), listed.end(), 2), 0);
                                        });
    std::printf("delete killed at %d changes\n", kills);
}

// A new study (its patient added first, as the new-study road does) killed
// at any moment: the next start lists no half study and leaves nothing of
// it behind, its creation marker included; a study listed before the kill
// is listed and opens. So too where the marker's process number is given to
// a live process that is no creation (this test's own, which started before
// it), where the marker says it was written on another computer (a share),
// and where it is empty, as the build before wrote markers.
TEST_F(KilledStudyOperations, creationKilledAtEveryChange_leavesNoHalfStudyAndNothingBehind)
{
    recordProcessedStudies({"Uno"});
    db.reset();
    // A marker killed before its writer was written in it is one of the
    // build before: only its name tells, as before.
    const struct {
        const char* what;
        bool named;
        std::function<void(const fs::path& marker)> change;
    } markers[] = {
        {"the marker as the kill left it", false, [](const fs::path&) {}},
        {"the marker's number that of a live process of another kind", true,
         [](const fs::path& marker) {
             const std::string name = marker.filename().string();
             const size_t number = name.find(".tmp") + 4;
             fs::rename(marker, marker.parent_path() / (name.substr(0, number) + std::to_string(::getpid()) +
                                                        name.substr(name.find('.', number))));
         }},
        {"the marker written on another computer", true,
         [](const fs::path& marker) {
             std::string text = readFileBytes(marker.string());
             const size_t host = text.find("\nhost ");
             ASSERT_NE(host, std::string::npos) << text;
             text.replace(host + 6, text.find('\n', host + 1) - host - 6, "otro-equipo");
             writeFileBytes(marker.string(), text);
         }},
        {"the marker as the build before wrote it", false, [](const fs::path& marker) { fs::resize_file(marker, 0); }},
    };
    int leftMarker = 0;
    const int kills = killAtEveryChange(
        [](TVclErgoDatabase& killed) {
            PatientData patient;
            fixedtext::store(patient.surname, "Corte");
            killed.addPatient(&patient);
            StudySummary s = recordingSummary();
            killed.closeStudy(killed.createStudy(&s));
        },
        [&](const fs::path& folder, const fs::path& settings) {
            std::vector<fs::path> left;
            for (const auto& entry : fs::directory_iterator(folder)) {
                if (entry.path().filename().string().find(".creation.tmp") != std::string::npos) {
                    left.push_back(entry.path());
                }
            }
            const bool named = !left.empty() && std::all_of(left.begin(), left.end(), [](const fs::path& path) {
                return fs::file_size(path) > 0;
            });
            if (named) ++leftMarker;
            for (const auto& marker : markers) {
                if ((left.empty() && &marker != &markers[0]) || (marker.named && !named)) continue;
                SCOPED_TRACE(marker.what);
                TTempDir copy;
                copyFolder(folder, copy.path());
                for (const fs::path& path : left) marker.change(copy.path() / path.filename());
                const std::vector<int> listed = expectWholeStudies(copy.path(), settings);
                EXPECT_NE(std::count(listed.begin(), listed.end(), 1), 0);
            }
        });
    EXPECT_GT(leftMarker, 5) << "the creation was killed with its named marker in the folder too few times";
    std::printf("creation killed at %d changes\n", kills);
}

// A backup killed at any moment, written over an earlier archive or as a
// first one: the archive of that name is the earlier one or the new one,
// whole, or (a first one) none; the next backup to that name leaves no
// trace of the one killed.
TEST_F(KilledStudyOperations, backupKilledAtEveryChange_leavesTheEarlierArchiveOrTheNewOneWhole)
{
    recordProcessedStudies({"Uno", "Dos"});
    TTempDir earlierFolder;
    db->archiveStudies({"1"}, earlierFolder.file("arch.zip").c_str());
    const std::string earlier = readFileBytes(earlierFolder.file("arch.zip"));
    const std::string earlierComment = "[ergoArchive]\nStudyID=1\n \n";
    const std::string newComment = "[ergoArchive]\nStudyID=1\nStudyID=2\n \n";
    for (const bool overEarlier : {true, false}) {
        SCOPED_TRACE(overEarlier ? "over an earlier archive" : "a first archive");
        TTempDir target;
        const std::string archive = target.file("arch.zip");
        int kills = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE("killed at change " + std::to_string(n));
            for (const auto& entry : fs::directory_iterator(target.path())) fs::remove(entry.path());
            if (overEarlier) writeFileBytes(archive, earlier);
            std::unique_ptr<TVclErgoDatabase> killed;
            const TKillAtChange outcome = killAtChange(
                n, [&] { killed = openDatabase(dir); }, [&] { killed->archiveStudies({"1", "2"}, archive.c_str()); });
            if (!outcome.killed) {
                EXPECT_TRUE(outcome.finished);
                break;
            }
            ++kills;
            if (pidTakenAgain(outcome.pid)) continue;
            if (!fs::exists(archive)) {
                EXPECT_FALSE(overEarlier) << "the earlier archive is gone";
            } else {
                try {
                    TZipFileExtractor zip(archive);
                    EXPECT_TRUE(zip.GetComment() == earlierComment || zip.GetComment() == newComment)
                        << zip.GetComment();
                    EXPECT_EQ(zip.GetFileCount(), zip.GetComment() == earlierComment ? 7 : 14);
                    TTempDir out;
                    for (int i = 0; i < zip.GetFileCount(); ++i) zip.ExtractNextFile(out.file(std::to_string(i)));
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "the archive does not open whole: " << e.what();
                }
            }
            db->archiveStudies({"1", "2"}, archive.c_str());
            EXPECT_EQ(filesIn(target.path()), 1u) << "the killed backup left a file behind";
            if (HasFailure()) break;
        }
        EXPECT_GT(kills, 0);
        std::printf("backup %s killed at %d changes\n", overEarlier ? "over an earlier archive" : "as a first archive",
                    kills);
    }
}

}  // namespace
