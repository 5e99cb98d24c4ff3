// Kills at every change that one action makes to the files: before each
// open for writing, write, rename and removal in turn the program is killed,
// and the folder it left is started again as the next start finds it.
#include "platform/config/TIniConfiguration.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"
#include "study/TZipFileExtractor.h"
#include "platform/files/WriterMark.h"
#include "support/KillAtChange.h"
#include "support/KilledSwap.h"
#include "support/RecordingSummary.h"
#include "support/StudyDatabaseFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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

    // The study a delete is tried on, number 1 (study 2, recorded, beside
    // it): a recorded one whose damaged event file its opening set aside,
    // or a new one saved once (a conclusion written) and never recorded,
    // which no start lists from its files alone.
    static constexpr const char* kDeleted[] = {"a recorded study, its damaged event file set aside",
                                               "a new study saved once, never recorded"};
    void storeStudyToDelete(const char* name)
    {
        db.reset();
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
        db = openDatabase(dir);
        if (std::string_view(name) == kDeleted[0]) {
            recordProcessedStudies({"Uno", "Dos"});
            {
                std::ofstream(db->studyPath(1, ".events")) << "<?xml version='1.0'?><ergoEventList count='1'><event";
            }
            db->closeStudy(db->openStudy(1));
            ASSERT_TRUE(fs::exists(db->studyPath(1, ".events.damaged")));
        } else {
            TErgoStudy* study = newStudy("Uno");
            ASSERT_EQ(study->id, 1);
            study->demographics["conclusion"] = "Sin esfuerzo: el paciente no pudo caminar";
            db->saveStudy(study);
            db->closeStudy(study);
            recordProcessedStudies({"Dos"});
        }
        db.reset();
    }

    // The folders a delete of study 1 leaves, killed once the list of
    // studies was written without it and before its mark went: one for
    // each set of files left (the study whole, its study file gone, ...).
    std::vector<std::unique_ptr<TTempDir>> stoppedDeletes()
    {
        std::vector<std::unique_ptr<TTempDir>> left;
        std::set<std::set<std::string>> seen;
        for (int n = 1;; ++n) {
            auto run = std::make_unique<TTempDir>();
            TTempDir runSettings;
            copyFolder(dir.path(), run->path());
            std::unique_ptr<TVclErgoDatabase> killed;
            const TKillAtChange outcome = killAtChange(
                n, [&] { killed = startOn(run->path(), runSettings.path()); }, [&] { killed->deleteStudy(1); });
            if (!outcome.killed) break;
            if (pidTakenAgain(outcome.pid)) continue;
            // The names left, each temporary one as the name it is of.
            std::set<std::string> names;
            for (const auto& entry : fs::directory_iterator(run->path())) {
                const std::string name = entry.path().filename().string();
                names.insert(name.substr(0, name.find(".tmp")) + (name.find(".tmp") == std::string::npos ? "" : "~"));
            }
            // With the list of studies as it was, the study was not being
            // removed yet.
            if (!names.contains("00000001.study~") || seen.contains(names) ||
                readFileBytes((run->path() / "STUDIES").string()) == readFileBytes((dir.path() / "STUDIES").string()))
                continue;
            seen.insert(names);
            left.push_back(std::move(run));
        }
        EXPECT_GE(left.size(), 2u) << "the delete was never killed with its study unlisted and its mark left";
        return left;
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
// among them; the next start says nothing, as it left nothing to say. So
// for a recorded study and for a new study saved once (a conclusion
// written) and never recorded, which no start lists from its files alone:
// killed just after the list of studies was written without it, its files
// are what the stopped delete left, and the next start takes them away.
TEST_F(KilledStudyOperations, deleteKilledAtEveryChange_listsOnlyStudiesThatOpen)
{
    for (const char* name : kDeleted) {
        SCOPED_TRACE(name);
        storeStudyToDelete(name);
        if (HasFatalFailure()) return;
        const int kills = killAtEveryChange(
            [](TVclErgoDatabase& killed) { killed.deleteStudy(1); },
            [](const fs::path& folder, const fs::path& settings) {
                {
                    TTempDir copy;
                    copyFolder(folder, copy.path());
                    EXPECT_EQ(startOn(copy.path(), settings)->startNotes(), std::vector<std::string>{})
                        << "the next start's words";
                }
                const std::vector<int> listed = expectWholeStudies(folder, settings);
                EXPECT_NE(std::count(listed.begin(), listed.end(), 2), 0);
            });
        std::printf("delete of %s killed at %d changes\n", name, kills);
        if (HasFailure()) break;
    }
}

// A start that finishes what a delete killed once the list of studies was
// written without its study left, itself killed at every change it makes:
// the number stays marked until its last file is gone, so the start after
// it lists the study whole or finishes the delete, and has nothing to say.
TEST_F(KilledStudyOperations, aStartFinishingAStoppedDelete_killedAtEveryChange_leavesItToTheNextStart)
{
    for (const char* name : kDeleted) {
        SCOPED_TRACE(name);
        storeStudyToDelete(name);
        if (HasFatalFailure()) return;
        int stopped = 0;
        for (const auto& deleteLeft : stoppedDeletes()) {
            SCOPED_TRACE("the delete's folder " + std::to_string(++stopped));
            int kills = 0;
            for (int n = 1;; ++n) {
                SCOPED_TRACE("the start killed at change " + std::to_string(n));
                TTempDir run;
                TTempDir runSettings;
                copyFolder(deleteLeft->path(), run.path());
                const TKillAtChange outcome =
                    killAtChange(n, [] {}, [&] { startOn(run.path(), runSettings.path()); });
                if (!outcome.killed) break;
                ++kills;
                if (pidTakenAgain(outcome.pid)) continue;
                {
                    TTempDir copy;
                    copyFolder(run.path(), copy.path());
                    EXPECT_EQ(startOn(copy.path(), runSettings.path())->startNotes(), std::vector<std::string>{})
                        << "the next start's words";
                }
                const std::vector<int> listed = expectWholeStudies(run.path(), runSettings.path());
                EXPECT_NE(std::count(listed.begin(), listed.end(), 2), 0);
                if (HasFailure()) break;
            }
            EXPECT_GT(kills, 0) << "the start changed no file";
            std::printf("the start after the delete of %s killed at %d changes\n", name, kills);
            if (HasFailure()) return;
        }
    }
}

// The same start, given one failed look or open (an input/output error)
// at each of its steps in turn: the list of studies or of patients opened,
// and each file of the stopped delete's number looked at and opened. A
// start that cannot look does not decide: refused, or started without
// the study, it leaves the number's files as they are, marked, and a start
// that leaves them says so with the file and the cause. The start after
// it, unfailed, lists and leaves what a start without the failure would:
// the study whole where the delete had not reached its files, nothing of
// its number where it had, and has nothing to say.
TEST_F(KilledStudyOperations, aStartFinishingAStoppedDelete_whoseLookFails_decidesNothingAndSaysSo)
{
    struct TStep {
        std::string name;
        TFailedCall kind;
        std::string pathEnd;
    };
    std::vector<TStep> steps{{"the list of studies opened", TFailedCall::Open, "/STUDIES"},
                             {"the list of patients opened", TFailedCall::Open, "/PATIENTS"}};
    for (const char* ext :
         {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report", ".events.damaged"}) {
        steps.push_back({std::string("looked at: ") + ext, TFailedCall::Look, std::string("/00000001") + ext});
        steps.push_back({std::string("opened: ") + ext, TFailedCall::Open, std::string("/00000001") + ext});
    }
    const auto filesOfTheNumber = [](const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("00000001.")) names.insert(name);
        }
        return names;
    };
    const auto listedBy = [](TVclErgoDatabase& base) {
        std::set<int> listed;
        StudySummary s;
        for (bool ok = base.getFirstStudy(&s); ok; ok = base.getNextStudy(&s)) listed.insert(s.id);
        return listed;
    };
    constexpr int kTold = 10;
    int leftAndSaid = 0;
    for (const char* name : kDeleted) {
        SCOPED_TRACE(name);
        storeStudyToDelete(name);
        if (HasFatalFailure()) return;
        int stopped = 0;
        for (const auto& deleteLeft : stoppedDeletes()) {
            SCOPED_TRACE("the delete's folder " + std::to_string(++stopped));
            // What a start without the failure lists.
            std::set<int> unfailed;
            {
                TTempDir copy;
                TTempDir copySettings;
                copyFolder(deleteLeft->path(), copy.path());
                unfailed = listedBy(*startOn(copy.path(), copySettings.path()));
            }
            int failed = 0;
            for (const TStep& step : steps) {
                int count = 0;
                {
                    TTempDir counted;
                    TTempDir countedSettings;
                    copyFolder(deleteLeft->path(), counted.path());
                    count = failCalls(step.kind, INT_MAX, INT_MAX, EIO, [] {},
                                      [&] {
                                          try {
                                              startOn(counted.path(), countedSettings.path());
                                          } catch (const std::exception&) {
                                          }
                                          ::_exit(kTold);
                                      },
                                      step.pathEnd)
                                .changes;
                }
                for (int n = 1; n <= count; ++n) {
                    SCOPED_TRACE(step.name + ", call " + std::to_string(n));
                    ++failed;
                    TTempDir run;
                    TTempDir runSettings;
                    TTempDir told;
                    copyFolder(deleteLeft->path(), run.path());
                    const TKillAtChange done = failCalls(
                        step.kind, n, n, EIO, [] {},
                        [&] {
                            // Whether it started, whether it lists the
                            // study, and its notes.
                            std::string said;
                            try {
                                auto failing = startOn(run.path(), runSettings.path());
                                said = std::string("started\n") +
                                       (listedBy(*failing).contains(1) ? "listed" : "unlisted");
                                for (const std::string& note : failing->startNotes()) said += "\n" + note;
                            } catch (const std::exception& e) {
                                said = std::string("refused\n") + e.what();
                            }
                            writeFileBytes((told.path() / "said").string(), said);
                            ::_exit(kTold);
                        },
                        step.pathEnd);
                    ASSERT_EQ(done.exitStatus, kTold);
                    const std::string said = readFileBytes((told.path() / "said").string());
                    // Files of the number left by a start that did not
                    // list the study are said, with the file and the
                    // disk's cause.
                    if (said.starts_with("started\nunlisted") && !filesOfTheNumber(run.path()).empty()) {
                        ++leftAndSaid;
                        const std::string cause = ": error de entrada/salida del disco.";
                        EXPECT_NE(said.find(run.path().string() + step.pathEnd + cause), std::string::npos)
                            << "files of an unlisted number left unsaid: " << said;
                    }
                    TTempDir nextSettings;
                    auto next = startOn(run.path(), nextSettings.path());
                    EXPECT_EQ(listedBy(*next), unfailed) << "the start after the failing one; it said: " << said;
                    EXPECT_EQ(next->startNotes(), std::vector<std::string>{}) << "the next start's words";
                    if (!unfailed.contains(1)) {
                        EXPECT_EQ(filesOfTheNumber(run.path()), std::set<std::string>{})
                            << "left at a number no list shows";
                    }
                    for (const auto& entry : fs::directory_iterator(run.path())) {
                        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
                    }
                    if (HasFailure()) return;
                }
            }
            EXPECT_GT(failed, 0) << "no step of the start failed";
            std::printf("the start after the delete of %s failed at %d calls\n", name, failed);
        }
    }
    EXPECT_GT(leftAndSaid, 0) << "no failing start left the number's files";
    std::printf("%d failing starts left the number's files and said so\n", leftAndSaid);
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

// A patient added and killed after the patient index's swap, before its
// mark went, leaves the index it displaced at its temporary name beside
// the mark. The next start finds an empty file at that name instead (one
// left under the name given again): it puts back only a file that reads
// whole as the patient index, so the index at the name, which holds every
// patient, stays, and nothing of the swap is left.
TEST_F(KilledStudyOperations, anEmptyFileAtTheDisplacedIndexsTemporaryName_isNeverPutBackAsTheIndex)
{
    recordProcessedStudies({"Uno"});
    PatientData alone;
    fixedtext::store(alone.surname, "Sin estudio");
    db->addPatient(&alone);
    db.reset();
    int swapped = 0;
    killAtEveryChange(
        [](TVclErgoDatabase& killed) {
            PatientData patient;
            fixedtext::store(patient.surname, "Corte");
            killed.addPatient(&patient);
        },
        [&](const fs::path& folder, const fs::path& settings) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string mark = entry.path().filename().string();
                if (mark.rfind("PATIENTS.tmp", 0) != 0 || mark.size() < 5 || mark.substr(mark.size() - 5) != ".swap") continue;
                const std::string displaced = mark.substr(0, mark.size() - 5);
                if (!fs::exists(folder / displaced) || fs::equivalent(folder / displaced, entry.path())) continue;
                ++swapped;
                TTempDir copy;
                copyFolder(folder, copy.path());
                fs::remove(copy.path() / displaced);
                writeFileBytes((copy.path() / displaced).string(), "");
                auto next = startOn(copy.path(), settings);
                std::set<std::string> surnames;
                PatientData patient;
                for (bool ok = next->getFirstPatient(&patient); ok; ok = next->getNextPatient(&patient)) {
                    surnames.insert(fixedtext::read(patient.surname));
                }
                EXPECT_EQ(surnames, (std::set<std::string>{"Uno", "Sin estudio", "Corte"}));
                for (const auto& left : fs::directory_iterator(copy.path())) {
                    EXPECT_EQ(left.path().filename().string().find(".tmp"), std::string::npos) << left.path();
                }
            }
        });
    EXPECT_GE(swapped, 1) << "never killed between the patient index's swap and its mark's removal";
}

// The lines of a creation marker that name its writer, as the program
// writes them.
std::string markerNaming(const std::string& host, const std::string& boot, long pid, unsigned long long start)
{
    return "orvanta-writer 1\nhost " + host + "\nboot " + boot + "\npid " + std::to_string(pid) + "\nstart " +
           std::to_string(start) + "\n";
}

// A new study killed once its study file is in place leaves its marker,
// named; the next start judges the writer the marker names, whose lock is
// not held. A process of this computer and this boot that started at the
// moment the marker names still runs: its creation is kept, neither listed
// nor removed. A marker that names that process by its number but another
// start, another computer or another boot is of a creation stopped: its
// files go, whatever runs at that number here.
TEST_F(KilledStudyOperations, aCreationMarker_isJudgedByTheStartComputerAndBootItNames)
{
    recordProcessedStudies({"Uno"});
    db.reset();
    char hostName[256] = {};
    ASSERT_EQ(::gethostname(hostName, sizeof hostName - 1), 0);
    const std::string host = hostName;
    std::string boot;
    std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), boot);
    ASSERT_FALSE(boot.empty());
    const std::optional<unsigned long long> started = writermark::startOf(::getpid());
    ASSERT_TRUE(started.has_value());
    const struct {
        const char* what;
        std::string text;
        bool kept;
    } markers[] = {
        {"this process", markerNaming(host, boot, ::getpid(), *started), true},
        {"this process's number, another start", markerNaming(host, boot, ::getpid(), *started + 1), false},
        {"this process's number and start, another computer", markerNaming("otro-equipo", boot, ::getpid(), *started),
         false},
        {"this process's number and start, another boot", markerNaming(host, "otro-arranque", ::getpid(), *started),
         false},
    };
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed at change " + std::to_string(n));
        TTempDir run;
        TTempDir runSettings;
        copyFolder(dir.path(), run.path());
        std::unique_ptr<TVclErgoDatabase> killed;
        const TKillAtChange outcome = killAtChange(n, [&] { killed = startOn(run.path(), runSettings.path()); }, [&] {
            PatientData patient;
            fixedtext::store(patient.surname, "Corte");
            killed->addPatient(&patient);
            StudySummary s = recordingSummary();
            killed->closeStudy(killed->createStudy(&s));
        });
        ASSERT_TRUE(outcome.killed) << "the creation ended before its study file was in place";
        std::string marker;
        for (const auto& entry : fs::directory_iterator(run.path())) {
            const std::string name = entry.path().filename().string();
            if (name.find(".creation.tmp") != std::string::npos) marker = name;
        }
        if (marker.empty() || !fs::exists(run.path() / (marker.substr(0, 8) + ".study"))) continue;
        for (const auto& m : markers) {
            SCOPED_TRACE(std::string("the marker naming ") + m.what);
            TTempDir copy;
            copyFolder(run.path(), copy.path());
            writeFileBytes((copy.path() / marker).string(), m.text);
            if (!m.kept) {
                const std::vector<int> listed = expectWholeStudies(copy.path(), runSettings.path());
                EXPECT_EQ(listed, std::vector<int>{1});
                continue;
            }
            std::set<std::string> before;
            for (const auto& entry : fs::directory_iterator(copy.path())) before.insert(entry.path().filename().string());
            auto next = startOn(copy.path(), runSettings.path());
            std::vector<int> listed;
            StudySummary s;
            for (bool ok = next->getFirstStudy(&s); ok; ok = next->getNextStudy(&s)) listed.push_back(s.id);
            EXPECT_EQ(listed, std::vector<int>{1});
            for (const std::string& name : before) {
                if (name.rfind(marker.substr(0, 9), 0) == 0) {
                    EXPECT_TRUE(fs::exists(copy.path() / name)) << name;
                }
            }
        }
        return;
    }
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
