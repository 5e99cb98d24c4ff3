// Changes that write several files (a study's save, a patient added,
// changed or deleted, a new study, the study's end), refused part-way by
// the system in a real second process (a rename, an open, a write or a sync
// failing) and by a disk that really fills up: a change said refused
// leaves the lists in memory and every file as stored, one said saved is in
// every file. What the next change of the same run writes, the next start,
// the next opening and a rebuild of the indexes show it.
#include "platform/base/DiskFull.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/i18n/FileFailureText.h"
#include "study/StudyFiles.h"
#include "study/TXmlFileErgoReportData.h"
#include "support/KillAtChange.h"
#include "support/LockFileAlone.h"
#include "support/OtherProgram.h"
#include "support/SmallDisk.h"
#include "support/StudyDatabaseFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What the child tells its parent by its exit status.
enum TSaid { kRefused = 10, kSaved = 11, kNextChangeRefused = 12 };

const char* const kConclusion = "Isquemia inducible";
const char* const kComments = "Dolor en el esfuerzo";
const char* const kCity = "Rosario";
const char* const kDate = "20261109083000";

// What an action says: "done", or the words of what it threw.
std::string outcome(const std::function<void()>& work)
{
    try {
        work();
        return std::string("done");
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

enum class TAction { StudySaved, StudyEnded, PatientAdded, PatientChanged, PatientDeleted, NewStudy };

// Three processed studies, each with its patient (numbers 1 to 3), and a
// patient without a study (number 4): the patient of a study comes back
// from its recording's header when the patient index lacks it.
class RefusedChanges : public StudyDatabaseFixture {
protected:
    void SetUp() override
    {
        StudyDatabaseFixture::SetUp();
        recordProcessedStudies({"Uno", "Dos", "Tres"});
        PatientData p;
        fixedtext::store(p.surname, "Suelto");
        db->addPatient(&p);
        db.reset();
    }

    std::unique_ptr<TVclErgoDatabase> start(const fs::path& folder) const
    {
        return std::make_unique<TVclErgoDatabase>(folder.string(),
                                                  std::make_unique<TIniConfiguration>(config.path() / "DB.ini"));
    }

    // A new study as the new-study road makes it: the patient, then the
    // study.
    static TErgoStudy* newStudyRoad(TVclErgoDatabase& base, const char* surname)
    {
        PatientData p;
        fixedtext::store(p.name, "Eva");
        fixedtext::store(p.surname, surname);
        base.addPatient(&p);
        StudySummary s = recordingSummary();
        fixedtext::store(s.studyDateTime, "20261212101500");
        return base.createStudy(&s);
    }

    // The program of the change, with the study it changes open: one of
    // the stored studies, or one whose test has just recorded.
    struct TRun {
        std::unique_ptr<TVclErgoDatabase> db;
        TErgoStudy* study = nullptr;
        int studyId = 0;
        size_t listedBefore = 0;
    };

    // What the parent knows of the child's run: the studies listed before
    // the change (numbered from 1), and the study it changes.
    static TRun runOn(TAction action, size_t listed)
    {
        TRun run;
        run.listedBefore = listed;
        if (action == TAction::StudySaved) run.studyId = 1;
        if (action == TAction::StudyEnded) run.studyId = static_cast<int>(listed) + 2;
        return run;
    }

    void prepare(TAction action, TRun& run, const fs::path& folder) const
    {
        run.db = start(folder);
        run.listedBefore = listedStudies(*run.db).size();
        if (action == TAction::StudySaved) run.study = run.db->openStudy(1);
        if (action == TAction::StudyEnded) {
            run.study = newStudyRoad(*run.db, "Cuatro");
            record(run.study, 1000);
        }
        if (run.study) run.studyId = run.study->id;
    }

    // The change itself; throws when it is refused.
    static void change(TAction action, TRun& run)
    {
        TVclErgoDatabase& base = *run.db;
        switch (action) {
        case TAction::StudyEnded:
            // What the end of a test stores: its status and what the
            // operator wrote at its end.
            run.study->status = ACQUIRED_STUDY;
            [[fallthrough]];
        case TAction::StudySaved: {
            auto& d = run.study->demographics;
            const auto stored = d;
            d["conclusion"] = kConclusion;
            d["comments"] = kComments;
            d["patient/city"] = kCity;
            try {
                base.saveStudy(run.study);
            } catch (...) {
                // As the study data dialog and the conclusion editor do.
                d = stored;
                run.study->status = action == TAction::StudyEnded ? NEW_STUDY : PROCESSED_STUDY;
                throw;
            }
            return;
        }
        case TAction::PatientAdded: {
            PatientData p;
            fixedtext::store(p.surname, "Nuevo");
            base.addPatient(&p);
            return;
        }
        case TAction::PatientChanged: {
            PatientData p;
            if (!base.getPatient(1, &p)) throw std::logic_error("patient 1");
            fixedtext::store(p.city, kCity);
            base.updatePatient(&p);
            return;
        }
        case TAction::PatientDeleted:
            base.deletePatient(4);
            return;
        case TAction::NewStudy:
            run.study = newStudyRoad(base, "Nuevo");
            return;
        }
    }

    // The next change of the same run, which writes both lists whole from
    // memory; a new study refused is tried again, as the operator does.
    static void nextChange(TAction action, TRun& run, bool refused)
    {
        TVclErgoDatabase& base = *run.db;
        if (action == TAction::NewStudy) {
            if (refused) change(action, run);
            base.closeStudy(run.study);
            run.study = nullptr;
        }
        PatientData p;
        if (!base.getPatient(3, &p)) throw std::runtime_error("patient 3");
        fixedtext::store(p.phoneNumber, "555");
        base.updatePatient(&p);
        base.deleteStudy(3);
    }

    static int patientsNamed(TVclErgoDatabase& base, const char* surname)
    {
        int found = 0;
        PatientData p;
        for (bool more = base.getFirstPatient(&p); more; more = base.getNextPatient(&p)) {
            if (fixedtext::read(p.surname) == surname) ++found;
        }
        return found;
    }

    static std::vector<int> listedStudies(TVclErgoDatabase& base)
    {
        std::vector<int> ids;
        StudySummary s;
        for (bool more = base.getFirstStudy(&s); more; more = base.getNextStudy(&s)) ids.push_back(s.id);
        return ids;
    }

    // What a study's stored texts are, as the next opening shows them:
    // all typed, or none.
    static void expectStudyTexts(TVclErgoDatabase& base, int id, bool saved, const char* when)
    {
        SCOPED_TRACE(when);
        TErgoStudy* s = base.openStudy(id);
        ASSERT_NE(s, nullptr);
        auto& d = s->demographics;
        EXPECT_EQ(d["conclusion"] == kConclusion, saved) << d["conclusion"];
        EXPECT_EQ(d["comments"] == kComments, saved) << d["comments"];
        EXPECT_EQ(d["patient/city"] == kCity, saved) << d["patient/city"];
        base.closeStudy(s);
    }

    // The folder as the next start of the program finds it, after the
    // change (said saved or refused) and the next change.
    void expectStored(TAction action, const TRun& run, const fs::path& folder, bool saved) const
    {
        EXPECT_EQ(temporaryFilesIn(folder), std::vector<std::string>{});
        {
            auto next = start(folder);
            PatientData p;
            ASSERT_TRUE(next->getPatient(3, &p));
            EXPECT_EQ(fixedtext::read(p.phoneNumber), "555") << "the next change";
            const std::vector<int> listed = listedStudies(*next);
            EXPECT_EQ(std::count(listed.begin(), listed.end(), 3), 0) << "the next change";
            switch (action) {
            case TAction::StudySaved:
            case TAction::StudyEnded:
                expectStudyTexts(*next, run.studyId, saved, "the next opening");
                break;
            case TAction::PatientAdded:
                EXPECT_EQ(patientsNamed(*next, "Nuevo"), saved ? 1 : 0);
                break;
            case TAction::PatientChanged:
                ASSERT_TRUE(next->getPatient(1, &p));
                EXPECT_EQ(fixedtext::read(p.city) == kCity, saved);
                break;
            case TAction::PatientDeleted:
                EXPECT_EQ(next->getPatient(4, &p), !saved);
                break;
            case TAction::NewStudy: {
                // Refused, tried again: one study and one record either way.
                EXPECT_EQ(patientsNamed(*next, "Nuevo"), 1);
                EXPECT_EQ(listed.size(), run.listedBefore);
                const int id = listed.back();
                ASSERT_TRUE(next->getPatient(id, &p));
                EXPECT_EQ(fixedtext::read(p.surname), "Nuevo");
                for (int n = id + 1; n < id + 4; ++n) {
                    EXPECT_FALSE(fs::exists(next->studyPath(n, ".study"))) << n;
                    EXPECT_FALSE(fs::exists(next->studyPath(n, ".ecg"))) << n;
                }
                break;
            }
            }
        }
        if (action != TAction::StudySaved && action != TAction::StudyEnded) return;
        // The indexes made again from the studies' files and headers.
        auto rebuilt = start(folder);
        rebuilt->rebuildStudyIndex();
        rebuilt->rebuildPatientIndex();
        expectStudyTexts(*rebuilt, run.studyId, saved, "after a rebuild");
    }

    struct TCase {
        const char* name;
        TAction action;
    };
    static constexpr TCase kCases[] = {
        {"a study's data saved", TAction::StudySaved},   {"a test's end stored", TAction::StudyEnded},
        {"a patient added", TAction::PatientAdded},      {"a patient changed", TAction::PatientChanged},
        {"a patient deleted", TAction::PatientDeleted}, {"a new study", TAction::NewStudy},
    };
};

TEST_F(RefusedChanges, aCallOfTheChangeFailing_leavesItWholeOrNotAtAll)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    const struct {
        const char* name;
        TFailedCall call;
    } calls[] = {{"rename", TFailedCall::Rename},
                 {"open for writing", TFailedCall::OpenForWriting},
                 {"write", TFailedCall::Write},
                 {"sync", TFailedCall::Sync}};
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const auto& call : calls) {
            SCOPED_TRACE(call.name);
            // How many calls of that kind the change makes: each of them
            // fails in turn.
            TRun counted;
            TTempDir countFolder;
            fs::copy(dir.path(), countFolder.path(), fs::copy_options::recursive);
            const TKillAtChange count = failCalls(
                call.call, INT_MAX, INT_MAX, EIO, [&] { prepare(c.action, counted, countFolder.path()); },
                [&] {
                    change(c.action, counted);
                    ::_exit(kSaved);
                });
            ASSERT_EQ(count.exitStatus, kSaved);
            ASSERT_GT(count.changes, 0);
            for (int n = 1; n <= count.changes; ++n) {
                SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(count.changes));
                TTempDir folder;
                fs::copy(dir.path(), folder.path(), fs::copy_options::recursive);
                TRun run;
                const TKillAtChange outcome = failCalls(
                    call.call, n, n, EIO, [&] { prepare(c.action, run, folder.path()); },
                    [&] {
                        bool refused = false;
                        try {
                            change(c.action, run);
                        } catch (const std::exception&) {
                            refused = true;
                        }
                        try {
                            nextChange(c.action, run, refused);
                        } catch (const std::exception&) {
                            ::_exit(kNextChangeRefused);
                        }
                        ::_exit(refused ? kRefused : kSaved);
                    });
                ASSERT_TRUE(outcome.exitStatus == kRefused || outcome.exitStatus == kSaved)
                    << "exit status " << outcome.exitStatus;
                expectStored(c.action, runOn(c.action, 3), folder.path(), outcome.exitStatus == kSaved);
            }
        }
    }
}

// A disk with room for the study file or a patient's record but not for
// an index (a folder of some dozens of studies), and every room between
// none and enough: the change is whole or refused, and the next change,
// made once the disk has room again, stores nothing said refused.
TEST_F(RefusedChanges, aDiskThatFillsUp_leavesTheChangeWholeOrNotAtAll)
{
    // Enough studies that each index is larger than a study file.
    db = openDatabase(dir);
    for (int i = 0; i < 40; ++i) db->closeStudy(newStudyRoad(*db, "Lista"));
    for (int i = 0; i < 100; ++i) {
        PatientData p;
        fixedtext::store(p.surname, "Sin estudio");
        fixedtext::store(p.address, "Avenida de los Constituyentes 1234");
        db->addPatient(&p);
    }
    db.reset();
    ASSERT_GT(fs::file_size(dir.file("STUDIES")), fs::file_size(dir.file("00000001.study")) + 8192);
    ASSERT_GT(fs::file_size(dir.file("PATIENTS")), fs::file_size(dir.file("00000001.study")) + 4096);
    TTempDir mount;
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.name);
        bool savedOnce = false;
        for (off_t room = 0; !savedOnce; room += 4096) {
            SCOPED_TRACE("room " + std::to_string(room));
            ASSERT_LT(room, 4 << 20) << "never saved";
            const TSmallDisk disk(mount.path(), "size=16m");
            if (!disk.mounted()) GTEST_SKIP() << "no file system of its own could be mounted (needs root)";
            const fs::path folder = mount.path() / "db";
            fs::copy(dir.path(), folder, fs::copy_options::recursive);
            TRun run;
            prepare(c.action, run, folder);
            disk.leaveBytes(room);
            bool refused = false;
            try {
                change(c.action, run);
            } catch (const std::exception&) {
                refused = true;
            }
            fs::remove(mount.path() / "filler");
            ASSERT_NO_THROW(nextChange(c.action, run, refused));
            // Closed as the operator leaves it, the refused change given up.
            if (run.study != nullptr) run.db->closeStudy(run.study);
            run.db.reset();
            savedOnce = !refused;
            expectStored(c.action, run, folder, !refused);
        }
    }
}

}  // namespace

namespace {

// "Restablecer datos", run as the open-study dialog runs it (the files read
// aside, then both indexes written), in a real second process whose calls
// of one kind fail in turn with an input/output error. Stored before it: a
// study whose patient number was typed (the rebuild gives every study its
// own number), and a patient's surname changed in the patient list (the
// rebuild takes the header's). Said done, the next start lists every whole
// study and both lists as rebuilt; said refused, both index files are as
// stored, byte for byte, and the next change of the run writes nothing of
// the refused rebuild.
class RefusedRebuild : public RefusedChanges {
protected:
    void SetUp() override
    {
        RefusedChanges::SetUp();
        db = openDatabase(dir);
        TErgoStudy* second = db->openStudy(2);
        ASSERT_NE(second, nullptr);
        second->patientId = 4;
        db->saveStudy(second);
        db->closeStudy(second);
        PatientData p;
        ASSERT_TRUE(db->getPatient(1, &p));
        fixedtext::store(p.surname, "Primero");
        db->updatePatient(&p);
        db.reset();
    }

    static std::string bytesOf(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // Runs the rebuild in a child whose n-th call of that kind fails, then
    // (unless n is INT_MAX: the calls of the rebuild alone are counted) the
    // next change of the same run; answers what the rebuild said (kSaved,
    // kRefused), its words, and the two index files as the rebuild left
    // them.
    struct TOutcome {
        int exitStatus = -1;
        int calls = 0;
        std::string said;
        std::string studies;
        std::string patients;
        // The studies listed right after the rebuild.
        std::string listed;
    };
    TOutcome rebuildFailing(TFailedCall call, int n, const fs::path& folder) const
    {
        TRun run;
        const fs::path left = folder.parent_path() / "left";
        const TKillAtChange outcome = failCalls(
            call, n, n, EIO, [&] { run.db = start(folder); },
            [&] {
                TSaid said = kSaved;
                try {
                    run.db->rebuildIndexes([](const std::function<void()>& read) { read(); }, {});
                } catch (const std::exception& e) {
                    std::ofstream(left.string() + ".said") << e.what();
                    said = kRefused;
                }
                if (n == INT_MAX) ::_exit(said);
                // The list the open-study dialog shows then.
                std::ofstream listed(left.string() + ".listed");
                for (int id : listedStudies(*run.db)) listed << id << ' ';
                listed.close();
                std::ofstream(left.string() + ".studies") << bytesOf(folder / "STUDIES");
                std::ofstream(left.string() + ".patients") << bytesOf(folder / "PATIENTS");
                try {
                    nextChange(TAction::StudySaved, run, false);
                } catch (const std::exception&) {
                    ::_exit(kNextChangeRefused);
                }
                ::_exit(said);
            });
        TOutcome out;
        out.exitStatus = outcome.exitStatus;
        out.calls = outcome.changes;
        out.said = bytesOf(left.string() + ".said");
        out.studies = bytesOf(left.string() + ".studies");
        out.patients = bytesOf(left.string() + ".patients");
        out.listed = bytesOf(left.string() + ".listed");
        return out;
    }

    // The folder as the next start finds it after the next change: the
    // rebuild in it whole (every study listed under its own number, the
    // header's patients), or nothing of it (what the lists in memory
    // held, which the next change wrote, as stored).
    void expectOneChange(const fs::path& folder, bool rebuilt) const
    {
        auto next = start(folder);
        std::vector<int> listed = listedStudies(*next);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<int>{1, 2})) << "study 3 deleted by the next change";
        StudySummary entry;
        bool found = next->getFirstStudy(&entry);
        while (found && entry.id != 2) found = next->getNextStudy(&entry);
        ASSERT_TRUE(found);
        EXPECT_EQ(entry.patientId, rebuilt ? 2 : 4);
        PatientData p;
        ASSERT_TRUE(next->getPatient(1, &p));
        EXPECT_EQ(fixedtext::read(p.surname), rebuilt ? "Uno" : "Primero");
        ASSERT_TRUE(next->getPatient(3, &p));
        EXPECT_EQ(fixedtext::read(p.phoneNumber), "555") << "the next change";
    }
};

// Each open of the rebuild (the folder's listings, every file of every
// study, the indexes and their temporary files) and each of its renames
// failing in turn.
TEST_F(RefusedRebuild, eachOpenOrRenameFailing_rebuildsBothListsOrLeavesBothAsStored)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    const std::string storedStudies = bytesOf(dir.path() / "STUDIES");
    const std::string storedPatients = bytesOf(dir.path() / "PATIENTS");
    const struct {
        const char* name;
        TFailedCall call;
    } calls[] = {{"open", TFailedCall::Open}, {"rename", TFailedCall::Rename}};
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        TTempDir countFolder;
        fs::copy(dir.path(), countFolder.path() / "db", fs::copy_options::recursive);
        const TOutcome count = rebuildFailing(call.call, INT_MAX, countFolder.path() / "db");
        ASSERT_EQ(count.exitStatus, kSaved) << count.said;
        ASSERT_GT(count.calls, 0);
        int refused = 0;
        for (int n = 1; n <= count.calls; ++n) {
            SCOPED_TRACE(std::string(call.name) + " " + std::to_string(n) + " of " + std::to_string(count.calls));
            TTempDir folder;
            const fs::path db = folder.path() / "db";
            fs::copy(dir.path(), db, fs::copy_options::recursive);
            const TOutcome outcome = rebuildFailing(call.call, n, db);
            ASSERT_TRUE(outcome.exitStatus == kRefused || outcome.exitStatus == kSaved)
                << "exit status " << outcome.exitStatus;
            const bool done = outcome.exitStatus == kSaved;
            if (done) {
                EXPECT_EQ(outcome.listed, "1 2 3 ") << "said done, every whole study listed";
            } else {
                ++refused;
                std::printf("%s %d of %d refused: %s\n", call.name, n, count.calls, outcome.said.c_str());
                EXPECT_NE(outcome.said, "");
                EXPECT_EQ(outcome.studies, storedStudies) << "STUDIES as stored, byte for byte";
                EXPECT_EQ(outcome.patients, storedPatients) << "PATIENTS as stored, byte for byte";
            }
            expectOneChange(db, done);
        }
        EXPECT_GT(refused, 0) << "no failing call refused the rebuild";
    }
}

}  // namespace

namespace {

// The starting report options of new studies, chosen in a run: stored at
// once, so the next start's new study has them whatever ends the run; a
// choice the folder refuses (a full disk, a failing disk, the lock lost
// for a while or to another program) is said with its cause, and the
// defaults stay as stored, in memory and in the file, for this run and the
// next start alike.
class StartingReportOptions : public RefusedChanges {
protected:
    static constexpr const char* kKey = "printProtocolTable";

    static void choose(TVclErgoDatabase& base)
    {
        base.setDefaultReportOptions({{kKey, "false"}, {"fullDisclosureHeightFactor", "1.5"}});
    }

    // What the next start gives a new study (and holds as its defaults):
    // "chosen" or "stored" (the built-in ones the folder started with).
    std::string nextStartGives(const fs::path& folder) const
    {
        auto next = start(folder);
        const std::string defaults = next->getDefaultReportOption(kKey) + " " +
                                     next->getDefaultReportOption("fullDisclosureHeightFactor");
        TErgoStudy* study = newStudyRoad(*next, "Nuevo");
        const std::string given =
            study->reportData->getOption(kKey) + " " + study->reportData->getOption("fullDisclosureHeightFactor");
        next->closeStudy(study);
        if (given != defaults) return "a new study not given the defaults: " + given + " / " + defaults;
        return given == "false 1.5" ? "chosen" : given == "true 2.5" ? "stored" : given;
    }
};

TEST_F(StartingReportOptions, chosen_areStoredAtOnceWithoutWaitingForTheExit)
{
    TTempDir folder;
    fs::copy(dir.path(), folder.path(), fs::copy_options::recursive);
    auto running = start(folder.path());
    choose(*running);
    // Read while the run goes on, then as the run ended by a kill leaves it.
    EXPECT_EQ(start(folder.path())->getDefaultReportOption(kKey), "false");
    const std::string written = readFileBytes(folder.file("DefaultReportOptions"));
    running.reset();
    EXPECT_EQ(readFileBytes(folder.file("DefaultReportOptions")), written) << "the exit wrote them again";
    EXPECT_EQ(nextStartGives(folder.path()), "chosen");
}

TEST_F(StartingReportOptions, refusedByTheFolder_areSaidAndStayAsStored)
{
    // The road of a lock file that alone guards the folder: one taken away
    // lets another program in.
    const TLockFileAlone lockFileAlone;
    TTempDir mount;
    const TSmallDisk disk(mount.path(), "size=16m");
    if (!disk.mounted()) GTEST_SKIP() << "no file system of its own could be mounted (needs root)";
    const fs::path folder = mount.path() / "db";
    const std::string lock = (folder / "LOCK").string();
    const std::string tableAgain =
        "El cambio no se guardó: este programa perdió por un tiempo el archivo de bloqueo de la base de datos y otro "
        "programa pudo modificar la tabla mientras tanto. La tabla se leyó de nuevo tal como está guardada; repita el "
        "cambio.";
    std::unique_ptr<TOtherProgram> other;
    const struct {
        const char* name;
        std::function<void()> come;
        std::function<void(const std::exception&)> said;
        // Whether the same choice made again in the run, the fault gone, is
        // stored.
        bool storedOnceMended;
    } faults[] = {
        {"the disk full", [&] { disk.fillBytes(); },
         [&](const std::exception& e) {
             const auto* full = dynamic_cast<const EDiskFullError*>(&e);
             ASSERT_NE(full, nullptr) << e.what();
             EXPECT_EQ(full->folder(), folder.string());
         },
         true},
        {"the lock deleted and taken again", [&] { fs::remove(lock); },
         [&](const std::exception& e) { EXPECT_EQ(e.what(), tableAgain); }, true},
        {"the lock taken by another program",
         [&] {
             fs::remove(lock);
             other = std::make_unique<TOtherProgram>(folder.string(), (config.path() / "other.ini").string());
             ASSERT_EQ(other->opened(), "open");
         },
         [&](const std::exception& e) {
             EXPECT_NE(std::string(e.what()).find(lock), std::string::npos) << e.what();
         },
         false},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        fs::remove_all(folder);
        fs::copy(dir.path(), folder, fs::copy_options::recursive);
        auto running = start(folder);
        const std::string stored = readFileBytes((folder / "DefaultReportOptions").string());
        f.come();
        try {
            choose(*running);
            ADD_FAILURE() << "the choice was said stored";
        } catch (const std::exception& e) {
            f.said(e);
        }
        EXPECT_EQ(running->getDefaultReportOption(kKey), "true") << "the refused choice stays for this run";
        EXPECT_EQ(readFileBytes((folder / "DefaultReportOptions").string()), stored);
        EXPECT_EQ(temporaryFilesIn(folder), std::vector<std::string>{});
        fs::remove(mount.path() / "filler");
        if (f.storedOnceMended) {
            EXPECT_NO_THROW(choose(*running));
            EXPECT_EQ(running->getDefaultReportOption(kKey), "false");
        }
        running.reset();
        other.reset();
        EXPECT_EQ(nextStartGives(folder), f.storedOnceMended ? "chosen" : "stored");
    }
}

// The calls of a write a failing disk refuses, each in turn.
const struct {
    const char* name;
    TFailedCall call;
} kFailingDiskCalls[] = {{"open for writing", TFailedCall::OpenForWriting},
                         {"write", TFailedCall::Write},
                         {"sync", TFailedCall::Sync},
                         {"rename", TFailedCall::Rename}};

// A disk that fails the table's write, its sync or its renaming into place
// (an input/output error): the refusal carries the system's cause and the
// folder, for the operator to be told both.
TEST_F(StartingReportOptions, aFailingDisk_isSaidWithItsCauseAndTheFolder)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    enum { kSaidWithCause = 30, kSaidOtherwise = 31, kChangedInMemory = 32 };
    for (const auto& c : kFailingDiskCalls) {
        SCOPED_TRACE(c.name);
        TTempDir folder;
        fs::copy(dir.path(), folder.path(), fs::copy_options::recursive);
        const std::string stored = readFileBytes(folder.file("DefaultReportOptions"));
        std::unique_ptr<TVclErgoDatabase> running;
        const TKillAtChange outcome = failCalls(
            c.call, 1, INT_MAX, EIO, [&] { running = start(folder.path()); },
            [&] {
                int said = kSaved;
                try {
                    choose(*running);
                } catch (const EWriteError& e) {
                    said = e.error() == EIO && e.folder() == folder.path().string() ? kSaidWithCause : kSaidOtherwise;
                } catch (const std::exception&) {
                    said = kSaidOtherwise;
                }
                if (said != kSaved && running->getDefaultReportOption(kKey) != "true") said = kChangedInMemory;
                ::_exit(said);
            });
        EXPECT_EQ(outcome.exitStatus, kSaidWithCause);
        EXPECT_EQ(readFileBytes(folder.file("DefaultReportOptions")), stored);
        EXPECT_EQ(nextStartGives(folder.path()), "stored");
    }
}

}  // namespace

namespace {

// A backup whose archive a failing disk refuses (an input/output error at
// its making, a write, its sync or its renaming into place) says the
// system's cause and the archive's folder, never a bare failure to write.
TEST_F(RefusedChanges, aBackupOnAFailingDisk_isSaidWithItsCauseAndTheArchivesFolder)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    enum { kSaidWithCause = 30, kSaidOtherwise = 31 };
    for (const auto& c : kFailingDiskCalls) {
        SCOPED_TRACE(c.name);
        TTempDir backup;
        const std::string archive = backup.file("copia.zip");
        std::unique_ptr<TVclErgoDatabase> running;
        const TKillAtChange outcome = failCalls(
            c.call, 1, INT_MAX, EIO, [&] { running = start(dir.path()); },
            [&] {
                int said = kSaved;
                try {
                    running->archiveStudies({"1", "2"}, archive.c_str());
                } catch (const EWriteError& e) {
                    said = e.error() == EIO && e.folder() == backup.path().string() ? kSaidWithCause : kSaidOtherwise;
                } catch (const std::exception&) {
                    said = kSaidOtherwise;
                }
                ::_exit(said);
            });
        EXPECT_EQ(outcome.exitStatus, kSaidWithCause);
        EXPECT_EQ(filesIn(backup.path()), 0u);
    }
}

}  // namespace

namespace {

// A change refused whose putting back is refused too (the disk fails the
// index and then the rename or the write that would put the study file or
// the recording's header back): what the program says is what the files
// hold, as the next start opens the study, and the study in memory shows
// the same; it never says "not saved" of what the next opening shows.
class KeptChanges : public RefusedChanges {
protected:
    static constexpr int kKept = 40;

    // What the child was told and what its study showed after, one line
    // each, for the parent to compare with the next start.
    struct TTold {
        std::string words;
        std::string conclusion, comments, city, date;
    };

    static void tell(const fs::path& notes, const std::string& words, TErgoStudy* study)
    {
        std::ofstream out(notes / "told", std::ios::binary);
        out << words << '\0';
        if (study) {
            auto& d = study->demographics;
            out << d["conclusion"] << '\0' << d["comments"] << '\0' << d["patient/city"] << '\0'
                << fixedtext::read(study->studyDateTime) << '\0';
        }
    }

    static TTold told(const fs::path& notes)
    {
        std::ifstream in(notes / "told", std::ios::binary);
        TTold t;
        std::getline(in, t.words, '\0');
        std::getline(in, t.conclusion, '\0');
        std::getline(in, t.comments, '\0');
        std::getline(in, t.city, '\0');
        std::getline(in, t.date, '\0');
        return t;
    }

    // The stored texts of study 1 as the next start opens them.
    TTold nextOpening(const fs::path& folder) const
    {
        auto next = start(folder);
        TErgoStudy* s = next->openStudy(1);
        if (s == nullptr) return {};
        auto& d = s->demographics;
        TTold shown{"", d["conclusion"], d["comments"], d["patient/city"], fixedtext::read(s->studyDateTime)};
        next->closeStudy(s);
        return shown;
    }

    static std::string cityInHeader(const fs::path& folder)
    {
        PatientData p;
        if (!studyfiles::readPatientFromEcgHeader((folder / "00000001.ecg").string(), p)) return "?";
        return fixedtext::read(p.city);
    }
};

TEST_F(KeptChanges, aSaveWhosePuttingBackIsRefused_isSaidAsTheFilesHoldIt)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    TTempDir base;
    fs::copy(dir.path(), base.path(), fs::copy_options::recursive);
    std::string storedConclusion, storedComments, storedCity;
    {
        const TTold stored = nextOpening(base.path());
        storedConclusion = stored.conclusion;
        storedComments = stored.comments;
        storedCity = stored.city;
    }
    ASSERT_NE(storedCity, kCity);
    const auto at = [](const fs::path& folder, const char* name) { return (folder / name).string(); };
    const struct {
        const char* name;
        // The change: the conclusion and the observations with the city, or
        // the city alone.
        bool studyTexts;
        // Whether the last write of the save, the header put back, is
        // refused.
        bool headerPutBackRefused;
        // The index whose rename is refused, and the file whose put back
        // (its second rename) is refused too, if any.
        const char* refusedIndex;
        const char* putBackRefused;
        std::function<std::string(const fs::path&)> words;
        bool studyTextsShown;
        std::string cityInHeader;
        // Whether any file keeps the change; none does, the save is refused
        // as one that changed nothing.
        bool kept = true;
    } cases[] = {
        {"the conclusion and the observations kept in the study file", true, false, "STUDIES", ".study",
         [&](const fs::path& f) {
             return "No se puede escribir en el archivo " + at(f, "STUDIES") +
                    ": error de entrada/salida del disco.\n"
                    "El cambio quedó guardado en el archivo del estudio " + at(f, "00000001.study") +
                    ": no se pudo devolverlo a como estaba.\n"
                    "Los datos del paciente no se guardaron en la lista de pacientes.";
         },
         true, storedCity},
        {"the conclusion and the observations kept in the list of studies and so in the study file", true, false,
         "PATIENTS", "STUDIES",
         [&](const fs::path& f) {
             return "No se puede escribir en el archivo " + at(f, "PATIENTS") +
                    ": error de entrada/salida del disco.\n"
                    "El cambio quedó guardado en el archivo del estudio " + at(f, "00000001.study") +
                    " y en la lista de estudios: no se pudo devolver la lista a como estaba.\n"
                    "Los datos del paciente no se guardaron en la lista de pacientes.";
         },
         true, storedCity},
        {"the city kept in the recording's header", false, true, "PATIENTS", nullptr,
         [&](const fs::path& f) {
             return "No se puede escribir en el archivo " + at(f, "PATIENTS") +
                    ": error de entrada/salida del disco.\n"
                    "La cabecera de la grabación " + at(f, "00000001.ecg") +
                    " quedó con el cambio: no se pudo devolverla a como estaba.\n"
                    "Los datos del paciente no se guardaron en la lista de pacientes.";
         },
         false, kCity},
        // The study file holds no city: put back or not, it holds what it
        // held, and the header went back.
        {"the city alone, the study file's putting back refused", false, false, "PATIENTS", ".study",
         [&](const fs::path& f) { return f.string() + ": error de entrada/salida del disco"; }, false, storedCity,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto change = [&](TRun& run) {
            auto& d = run.study->demographics;
            const auto stored = d;
            char date[sizeof run.study->studyDateTime];
            std::copy(std::begin(run.study->studyDateTime), std::end(run.study->studyDateTime), date);
            if (c.studyTexts) {
                d["conclusion"] = kConclusion;
                d["comments"] = kComments;
                fixedtext::store(run.study->studyDateTime, kDate);
            }
            d["patient/city"] = kCity;
            try {
                run.db->saveStudy(run.study);
            } catch (const EChangeKept& e) {
                // As the study data dialog does: the study's own data stay
                // when its file keeps them, else they go back; the patient
                // is as the save left it.
                if (!e.studyFileKept()) {
                    for (const char* key : {"conclusion", "comments"}) d[key] = stored.at(key);
                }
                throw;
            } catch (const std::exception&) {
                // A save refused with every file as it was: all goes back.
                d = stored;
                std::copy(std::begin(date), std::end(date), run.study->studyDateTime);
                throw;
            }
        };
        // The rename on the index refused, then the study file's put back
        // (its second rename) when two renames are.
        std::vector<TCallFailure> failures{{TFailedCall::Rename, 1, 1, EIO, c.refusedIndex}};
        if (c.putBackRefused) failures.push_back({TFailedCall::Rename, 2, 2, EIO, c.putBackRefused});
        if (c.headerPutBackRefused) {
            // How many writes the save makes when the header goes back: the
            // last of them puts it back.
            TTempDir countFolder;
            fs::copy(base.path(), countFolder.path(), fs::copy_options::recursive);
            TRun counted;
            std::vector<TCallFailure> counting = failures;
            counting.push_back({TFailedCall::Write, INT_MAX, INT_MAX, EIO});
            const TKillAtChange count = failCalls(
                counting, [&] { prepare(TAction::StudySaved, counted, countFolder.path()); },
                [&] {
                    try {
                        change(counted);
                    } catch (const std::exception&) {
                    }
                    ::_exit(kSaved);
                });
            ASSERT_EQ(count.exitStatus, kSaved);
            // Every call counted is a write but the rename refused.
            const int writes = count.changes - 1;
            ASSERT_GT(writes, 0);
            failures.push_back({TFailedCall::Write, writes, writes, EIO});
        }
        TTempDir folder;
        fs::copy(base.path(), folder.path(), fs::copy_options::recursive);
        TTempDir notes;
        TRun run;
        const TKillAtChange outcome = failCalls(
            failures, [&] { prepare(TAction::StudySaved, run, folder.path()); },
            [&] {
                try {
                    change(run);
                } catch (const EChangeKept& e) {
                    tell(notes.path(), e.what(), run.study);
                    ::_exit(kKept);
                } catch (const EWriteError& e) {
                    // A refusal the window words with the folder and the cause.
                    tell(notes.path(), e.folder() + ": " + filefailure::causeText(e.error()), run.study);
                    ::_exit(kRefused);
                } catch (const std::exception& e) {
                    tell(notes.path(), e.what(), run.study);
                    ::_exit(kRefused);
                }
                ::_exit(kSaved);
            });
        const TTold said = told(notes.path());
        ASSERT_EQ(outcome.exitStatus, c.kept ? kKept : kRefused) << said.words;
        EXPECT_EQ(said.words, c.words(folder.path()));
        if (std::string_view(c.refusedIndex) != "STUDIES") {
            auto next = start(folder.path());
            StudySummary listed;
            ASSERT_TRUE(next->getFirstStudy(&listed));
            EXPECT_EQ(fixedtext::read(listed.comments), said.comments) << "the list of studies at the next start";
            EXPECT_EQ(fixedtext::read(listed.studyDateTime), said.date) << "the list of studies at the next start";
        }
        // The next start opens the study as the words say, and as the study
        // in memory showed it.
        const TTold shown = nextOpening(folder.path());
        EXPECT_EQ(shown.conclusion, c.studyTextsShown ? kConclusion : storedConclusion);
        EXPECT_EQ(shown.comments, c.studyTextsShown ? kComments : storedComments);
        EXPECT_EQ(shown.city, storedCity) << "the patient list";
        EXPECT_EQ(said.conclusion, shown.conclusion);
        EXPECT_EQ(said.comments, shown.comments);
        EXPECT_EQ(said.city, shown.city);
        EXPECT_EQ(said.date, shown.date);
        EXPECT_EQ(shown.date == kDate, c.studyTextsShown);
        EXPECT_EQ(cityInHeader(folder.path()), c.cityInHeader);
        EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{});
        // The next start lists what the study opens with; a list whose own
        // write was refused takes it at the study's next opening.
        {
            auto next = start(folder.path());
            StudySummary listed;
            ASSERT_TRUE(next->getFirstStudy(&listed));
            EXPECT_EQ(fixedtext::read(listed.comments), shown.comments) << "the list of studies";
            EXPECT_EQ(fixedtext::read(listed.studyDateTime), shown.date) << "the list of studies";
        }
        // The next change of the study stores what it shows, in every file.
        {
            auto next = start(folder.path());
            TErgoStudy* s = next->openStudy(1);
            ASSERT_NE(s, nullptr);
            s->demographics["indication"] = "Control";
            next->saveStudy(s);
            next->closeStudy(s);
        }
        auto rebuilt = start(folder.path());
        rebuilt->rebuildStudyIndex();
        rebuilt->rebuildPatientIndex();
        TErgoStudy* s = rebuilt->openStudy(1);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->demographics["conclusion"], shown.conclusion) << "after a rebuild";
        EXPECT_EQ(s->demographics["comments"], shown.comments) << "after a rebuild";
        EXPECT_EQ(s->demographics["patient/city"], shown.city) << "after a rebuild";
        rebuilt->closeStudy(s);
    }
}

// A look at the list of studies just after its swap failing (the disk
// fails the look at what the swap put aside), alone and with the swap back
// refused too: the save is refused with the disk's cause (never as a lost
// lock), the study file goes back, and neither the program, reading its
// lists again, nor the next start lists the refused change.
TEST_F(KeptChanges, aFailedLookAtTheListOfStudiesAfterItsSwap_isSaidWithItsCauseAndListsNothingOfTheChange)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    for (const bool swapBackRefused : {false, true}) {
        SCOPED_TRACE(swapBackRefused ? "the swap back refused too" : "the look alone");
        TTempDir folder;
        fs::copy(dir.path(), folder.path(), fs::copy_options::recursive);
        const std::string storedStudyFile = readFileBytes(folder.path() / "00000001.study");
        const TTold stored = nextOpening(folder.path());
        // The first look at the list's temporary file is at its own new
        // file, the second at what the swap put aside; the first rename on
        // the list swaps, the second swaps back.
        std::vector<TCallFailure> failures{{TFailedCall::Look, 2, 2, EIO, "", "STUDIES.tmp"}};
        if (swapBackRefused) failures.push_back({TFailedCall::Rename, 2, 2, EIO, "STUDIES"});
        TTempDir notes;
        TRun run;
        const TKillAtChange outcome = failCalls(
            failures, [&] { prepare(TAction::StudySaved, run, folder.path()); },
            [&] {
                run.study->demographics["conclusion"] = kConclusion;
                run.study->demographics["comments"] = kComments;
                std::string words = "saved";
                try {
                    run.db->saveStudy(run.study);
                } catch (const EWriteError& e) {
                    words = "refused: " + filefailure::causeText(e.error());
                } catch (const std::exception& e) {
                    words = std::string("other: ") + e.what();
                }
                run.db->reloadIndexes();
                StudySummary listed;
                std::string comments = run.db->getFirstStudy(&listed) ? fixedtext::read(listed.comments) : "?";
                tell(notes.path(), words + "\n" + comments, nullptr);
                ::_exit(kRefused);
            });
        ASSERT_EQ(outcome.exitStatus, kRefused);
        EXPECT_EQ(told(notes.path()).words, "refused: " + filefailure::causeText(EIO) + "\n" + stored.comments)
            << "the words, then the list as the program reads it again";
        EXPECT_EQ(readFileBytes(folder.path() / "00000001.study"), storedStudyFile);
        auto next = start(folder.path());
        StudySummary listed;
        ASSERT_TRUE(next->getFirstStudy(&listed));
        EXPECT_EQ(fixedtext::read(listed.comments), stored.comments) << "the list of studies at the next start";
        EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{});
    }
}

// A look the disk fails (an input/output error), where a look at another
// hand's file would find it: the lists just before their swaps, the list of
// studies just after its swap with the swap back refused too, the lock file
// before the change, the study file at the opening. Each is said as the
// disk's error with its cause, never as another hand's file, a lost lock or
// a file that is not there; a save after it goes on in the same run (the
// lock still this program's, its own list left aside put back first), and
// the next start holds that save and nothing of the refused one.
TEST_F(KeptChanges, aLookTheDiskFails_isSaidAsADiskErrorAndTheNextSaveGoesOn)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    const auto at = [](const fs::path& folder, const char* name) { return (folder / name).string(); };
    // The save of the conclusion, the observations and the city, refused
    // and put back by the caller as the study data dialog does; or the
    // opening of the study.
    const auto save = [](TRun& run) {
        auto& d = run.study->demographics;
        const auto stored = d;
        d["conclusion"] = kConclusion;
        d["comments"] = kComments;
        d["patient/city"] = kCity;
        try {
            run.db->saveStudy(run.study);
        } catch (...) {
            d = stored;
            throw;
        }
    };
    const auto outcome = [](const std::function<void()>& work) {
        try {
            work();
            return std::string("done");
        } catch (const EWriteError& e) {
            return filefailure::writeText(e.path(), e.error());
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    };
    // How many looks at the lock file the save makes while the disk fails
    // them from the first-th on: all of them (1), and the next save's
    // looks are the disk's again; or none (INT_MAX), the last being at the
    // last file the save puts in place.
    const auto looksAtTheLock = [&](const fs::path& base, int first) {
        TTempDir counted;
        fs::copy(base, counted.path(), fs::copy_options::recursive);
        TRun run;
        const TKillAtChange count = failCalls(
            {{TFailedCall::Look, first, INT_MAX, EIO, "/LOCK"}},
            [&] { prepare(TAction::StudySaved, run, counted.path()); },
            [&] {
                outcome([&] { save(run); });
                ::_exit(kRefused);
            });
        return count.changes;
    };
    const auto lockFileUnread = [&](const fs::path& f) {
        return "Este cambio no se guardó porque no se puede leer el archivo de bloqueo " + at(f, "LOCK") +
               " de la base de datos: error de entrada/salida del disco. Vuelva a hacerlo; este programa leerá otra "
               "vez el archivo de bloqueo.";
    };
    const struct {
        const char* name;
        std::function<std::vector<TCallFailure>(const fs::path& folder)> failures;
        bool opening;
        std::function<std::string(const fs::path&)> words;
        // Where the lock file alone guards the folder (a share).
        bool lockFileAlone = false;
    } cases[] = {
        {"the list of studies just before its swap",
         [](const fs::path&) { return std::vector<TCallFailure>{{TFailedCall::Look, 1, 1, EIO, "/STUDIES"}}; }, false,
         [&](const fs::path& f) {
             return "No se puede escribir en el archivo " + at(f, "STUDIES") + ": error de entrada/salida del disco.";
         }},
        {"the list of patients just before its swap",
         [](const fs::path&) { return std::vector<TCallFailure>{{TFailedCall::Look, 1, 1, EIO, "/PATIENTS"}}; }, false,
         [&](const fs::path& f) {
             return "No se puede escribir en el archivo " + at(f, "PATIENTS") + ": error de entrada/salida del disco.";
         }},
        // The first look at the list's temporary file is at its own new
        // file, the second at what the swap put aside; the first rename on
        // the list swaps, the second swaps back.
        {"the list of studies just after its swap, the swap back refused",
         [](const fs::path&) {
             return std::vector<TCallFailure>{{TFailedCall::Look, 2, 2, EIO, "", "STUDIES.tmp"},
                                              {TFailedCall::Rename, 2, 2, EIO, "/STUDIES"}};
         },
         false,
         [&](const fs::path& f) {
             return "No se puede escribir en el archivo " + at(f, "STUDIES") + ": error de entrada/salida del disco.";
         }},
        {"the lock file before the change",
         [&](const fs::path& f) {
             return std::vector<TCallFailure>{{TFailedCall::Look, 1, looksAtTheLock(f, 1), EIO, "/LOCK"}};
         },
         false, lockFileUnread},
        {"the lock file before the change, the lock file alone guarding the folder",
         [&](const fs::path& f) {
             return std::vector<TCallFailure>{{TFailedCall::Look, 1, looksAtTheLock(f, 1), EIO, "/LOCK"}};
         },
         false, lockFileUnread, true},
        {"the lock file as the list of patients is put in place, the lock file alone guarding the folder",
         [&](const fs::path& f) {
             const int last = looksAtTheLock(f, INT_MAX);
             return std::vector<TCallFailure>{{TFailedCall::Look, last, last, EIO, "/LOCK"}};
         },
         false,
         [&](const fs::path& f) {
             return "No se puede escribir en el archivo " + at(f, "PATIENTS") + ": error de entrada/salida del disco.";
         },
         true},
        {"the study file at the opening",
         [](const fs::path&) {
             return std::vector<TCallFailure>{{TFailedCall::Look, 1, INT_MAX, EIO, "/00000001.study"}};
         },
         true,
         [&](const fs::path& f) {
             return "No se puede abrir el archivo " + at(f, "00000001.study") + ": error de entrada/salida del disco.";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<TLockFileAlone> lockFileAlone;
        if (c.lockFileAlone) lockFileAlone.emplace();
        TTempDir folder;
        fs::copy(dir.path(), folder.path(), fs::copy_options::recursive);
        const TTold stored = nextOpening(folder.path());
        const std::vector<TCallFailure> failures = c.failures(folder.path());
        ASSERT_GT(failures.front().last, 0) << "the lock file was never looked at";
        TTempDir notes;
        TRun run;
        const TKillAtChange done = failCalls(
            failures, [&] { prepare(c.opening ? TAction::PatientAdded : TAction::StudySaved, run, folder.path()); },
            [&] {
                std::string words;
                std::string next = "-";
                if (c.opening) {
                    words = outcome([&] { run.db->openStudy(1); });
                } else {
                    words = outcome([&] { save(run); });
                    next = outcome([&] {
                        run.study->demographics["indication"] = "Control";
                        run.db->saveStudy(run.study);
                    });
                }
                tell(notes.path(), words + "\n" + next, nullptr);
                ::_exit(kRefused);
            });
        ASSERT_EQ(done.exitStatus, kRefused);
        EXPECT_EQ(told(notes.path()).words, c.words(folder.path()) + "\n" + (c.opening ? "-" : "done"))
            << "the words, then the next save";
        EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{});
        auto next = start(folder.path());
        StudySummary listed;
        ASSERT_TRUE(next->getFirstStudy(&listed));
        EXPECT_EQ(fixedtext::read(listed.comments), stored.comments) << "the list of studies at the next start";
        TErgoStudy* s = next->openStudy(1);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->demographics["conclusion"], stored.conclusion);
        EXPECT_EQ(s->demographics["patient/city"], stored.city);
        EXPECT_EQ(s->demographics["indication"] == "Control", !c.opening) << "the next save";
        next->closeStudy(s);
        EXPECT_EQ(cityInHeader(folder.path()), stored.city);
    }

    // Then every look the start, the opening and the save make at the lock
    // file, the lists and the study file, each failed alone, by the name or
    // at the file open: the action goes on, or is refused in the disk's own
    // words naming the file looked at; the files stay as they were; the
    // next change of the same run goes on (in the study it kept open), and
    // the next start holds it.
    enum class TRoad { Start, Opening, Save };
    const struct {
        const char* name;
        TRoad road;
    } roads[] = {{"the start", TRoad::Start}, {"the opening", TRoad::Opening}, {"the save", TRoad::Save}};
    const struct {
        const char* name;
        TFailedCall kind;
    } looks[] = {{"by its name", TFailedCall::Look}, {"at the file open", TFailedCall::LookAtOpenFile}};
    const char* const lookedAt[] = {"LOCK", "STUDIES", "PATIENTS", "00000001.study"};
    const char* const kept[] = {"STUDIES", "PATIENTS", "00000001.study", "00000001.ecg"};
    const auto filesOf = [&](const fs::path& f) {
        std::string bytes;
        for (const char* name : kept) bytes += readFileBytes(f / name) + '\0';
        return bytes;
    };
    const auto diskWords = [&](const fs::path& f, const char* name) {
        std::vector<std::string> words{"done"};
        for (const char* text : {"No se puede escribir en el archivo ", "No se puede abrir el archivo ",
                                 "No se puede leer el archivo "}) {
            words.push_back(text + at(f, name) + ": error de entrada/salida del disco.");
        }
        if (std::string_view(name) == "LOCK") words.push_back(lockFileUnread(f));
        return words;
    };
    const TTold stored = nextOpening(dir.path());
    for (const auto& road : roads) {
        int looksOnTheRoad = 0;
        for (const auto& look : looks) {
            for (const char* name : lookedAt) {
                const std::string pathEnd = std::string("/") + name;
                // The run until the action, and the action, whose looks
                // alone are counted and failed.
                const auto before = [&](TRun& run, const fs::path& f) {
                    if (road.road == TRoad::Start) return;
                    run.db = start(f);
                    if (road.road == TRoad::Save) run.study = run.db->openStudy(1);
                };
                const auto act = [&](TRun& run, const fs::path& f) {
                    return outcome([&] {
                        switch (road.road) {
                        case TRoad::Start: run.db = start(f); break;
                        case TRoad::Opening: run.study = run.db->openStudy(1); break;
                        case TRoad::Save: save(run); break;
                        }
                    });
                };
                int count = 0;
                {
                    TTempDir counted;
                    fs::copy(dir.path(), counted.path(), fs::copy_options::recursive);
                    TRun run;
                    count = failCalls({{look.kind, INT_MAX, INT_MAX, EIO, pathEnd}},
                                      [&] { before(run, counted.path()); },
                                      [&] {
                                          act(run, counted.path());
                                          ::_exit(kRefused);
                                      })
                                .changes;
                }
                looksOnTheRoad += count;
                for (int n = 1; n <= count; ++n) {
                    SCOPED_TRACE(std::string(road.name) + ", look " + std::to_string(n) + " at " + name + " " +
                                 look.name);
                    TTempDir folder;
                    fs::copy(dir.path(), folder.path(), fs::copy_options::recursive);
                    const std::string files = filesOf(folder.path());
                    TTempDir notes;
                    TRun run;
                    const TKillAtChange done = failCalls(
                        {{look.kind, n, n, EIO, pathEnd}}, [&] { before(run, folder.path()); },
                        [&] {
                            const std::string words = act(run, folder.path());
                            const bool unchanged = filesOf(folder.path()) == files;
                            const std::string next = outcome([&] {
                                if (!run.db) throw std::runtime_error("no program");
                                if (!run.study) run.study = run.db->openStudy(1);
                                if (!run.study) throw std::runtime_error("no study");
                                run.study->demographics["indication"] = "Control";
                                run.study->demographics["patient/city"] = "Salta";
                                run.db->saveStudy(run.study);
                            });
                            tell(notes.path(), words + "\n" + (unchanged ? "kept" : "changed") + "\n" + next, nullptr);
                            ::_exit(kRefused);
                        });
                    ASSERT_EQ(done.exitStatus, kRefused);
                    std::istringstream said(told(notes.path()).words);
                    std::string words, filesSaid, next;
                    std::getline(said, words);
                    std::getline(said, filesSaid);
                    std::getline(said, next);
                    const std::vector<std::string> allowed = diskWords(folder.path(), name);
                    EXPECT_NE(std::find(allowed.begin(), allowed.end(), words), allowed.end()) << words;
                    const bool saved = road.road == TRoad::Save && words == "done";
                    EXPECT_EQ(filesSaid, saved ? "changed" : "kept") << "the files after the action";
                    EXPECT_EQ(next, "done") << "the next change";
                    EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{});
                    auto nextStart = start(folder.path());
                    StudySummary listed;
                    ASSERT_TRUE(nextStart->getFirstStudy(&listed));
                    EXPECT_EQ(fixedtext::read(listed.comments), saved ? kComments : stored.comments)
                        << "the list of studies at the next start";
                    TErgoStudy* s = nextStart->openStudy(1);
                    ASSERT_NE(s, nullptr);
                    EXPECT_EQ(s->demographics["conclusion"], saved ? kConclusion : stored.conclusion);
                    EXPECT_EQ(s->demographics["indication"], "Control") << "the next change";
                    EXPECT_EQ(s->demographics["patient/city"], "Salta") << "the next change";
                    nextStart->closeStudy(s);
                }
            }
        }
        EXPECT_GT(looksOnTheRoad, 0) << road.name;
    }
}

// The looks at the folder's other tables, at a study's events and report
// data, at a file set aside as damaged and at a new study's number, each
// failed alone with an input/output error: the start, the opening or the
// new study is refused in the disk's own words naming the file, nothing is
// written over a stored file (a table's default, an empty set of events, a
// recording made new), and the next action of the same run goes on.
TEST_F(KeptChanges, aLookAtATableOrAStudysOtherFilesTheDiskFails_refusesThatActionAndWritesNothing)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    // Every table as this program writes it, marked so that a default
    // written over it shows; a study whose events and report data are not
    // a new study's.
    TTempDir base;
    fs::copy(dir.path(), base.path(), fs::copy_options::recursive);
    const char* const tables[] = {"RISKFACTORS", "PROTOCOLS",  "HEADINGS", "ACQTEMPLATES",
                                  "COLORS",      "AUXTABLES", "DefaultReportOptions"};
    {
        auto first = start(base.path());
        TErgoStudy* s = first->openStudy(1);
        ASSERT_NE(s, nullptr);
        s->reportData->setUserData("diagnosis", "Angor estable");
        s->reportData->save();
        first->closeStudy(s);
    }
    writeFileBytes((base.path() / "AUXTABLES").string(),
                   "<?xml version='1.0' encoding='ISO-8859-1'?>\n<AuxiliarTables><PlansTable><Plan>Obra social</Plan>"
                   "</PlansTable></AuxiliarTables>\n");
    for (const char* table : tables) {
        const fs::path path = base.path() / table;
        ASSERT_TRUE(fs::is_regular_file(path)) << table;
        writeFileBytes(path.string(), readFileBytes(path.string()) + "<!-- kept -->\n");
    }
    enum class TRoad { Start, Opening, NewStudy };
    const auto at = [](const fs::path& folder, const std::string& name) { return (folder / name).string(); };
    struct TRow {
        std::string name;
        TRoad road;
        // The file whose looks fail, and those that stay as they are.
        std::string looked;
        std::vector<std::string> kept;
        // What the row's folder holds besides.
        std::function<void(const fs::path&)> prepared = [](const fs::path&) {};
    };
    std::vector<TRow> rows;
    for (const char* table : tables) rows.push_back({std::string("the start, the table ") + table, TRoad::Start, table, {table}});
    rows.push_back({"the opening, the study's events", TRoad::Opening, "00000001.events",
                    {"00000001.events", "00000001.report", "00000001.study"}});
    rows.push_back({"the opening, the study's report data", TRoad::Opening, "00000001.report",
                    {"00000001.events", "00000001.report", "00000001.study"}});
    rows.push_back({"the opening, the name its damaged events go aside under", TRoad::Opening,
                    "00000001.events.damaged", {"00000001.events", "00000001.events.damaged"}, [](const fs::path& f) {
                        writeFileBytes((f / "00000001.events").string(), "<eventList count='1'><event");
                        writeFileBytes((f / "00000001.events.damaged").string(), "events set aside before");
                    }});
    // Patient 5 is added as the new-study road adds it; another program
    // then puts a recording at its number.
    rows.push_back({"the new study, its patient's number", TRoad::NewStudy, "00000005.ecg",
                    {"00000005.ecg", "00000005.study"}});
    // Read without a look at the files, which would be counted and failed.
    const auto bytesOf = [](const fs::path& f, const std::vector<std::string>& names) {
        std::string bytes;
        for (const std::string& name : names) {
            std::ifstream in(f / name, std::ios::binary);
            bytes += in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("<none>");
            bytes += '\0';
        }
        return bytes;
    };
    for (const TRow& row : rows) {
        const std::string pathEnd = "/" + row.looked;
        const auto before = [&](TRun& run, const fs::path& f) {
            row.prepared(f);
            if (row.road != TRoad::Start) run.db = start(f);
        };
        // The action, after what it keeps was taken: the words it says.
        const auto act = [&](TRun& run, const fs::path& f, std::string& kept) {
            kept = bytesOf(f, row.kept);
            return outcome([&] {
                switch (row.road) {
                case TRoad::Start:
                    run.db = start(f);
                    // Started, it offers what the tables hold.
                    if (run.db->plans != std::vector<std::string>{"Obra social"}) {
                        throw std::runtime_error("started with a table read as empty");
                    }
                    break;
                case TRoad::Opening:
                    run.study = run.db->openStudy(1);
                    // Opened, it shows what its files hold.
                    if (run.study->events->count() != 1 ||
                        run.study->reportData->getUserData("diagnosis") != "Angor estable") {
                        throw std::runtime_error("opened with its events or its report data empty");
                    }
                    break;
                case TRoad::NewStudy: {
                    PatientData p;
                    fixedtext::store(p.surname, "Cinco");
                    run.db->addPatient(&p);
                    writeFileBytes(at(f, "00000005.ecg"), "another program's recording");
                    kept = bytesOf(f, row.kept);
                    StudySummary s = recordingSummary();
                    TErgoStudy* made = run.db->createStudy(&s);
                    if (made != nullptr) run.db->closeStudy(made);
                    break;
                }
                }
            });
        };
        // Looks counted on the road, none failed; the new study's first
        // look at its number is the one that chooses it.
        int count = 1;
        if (row.road != TRoad::NewStudy) {
            TTempDir counted;
            fs::copy(base.path(), counted.path(), fs::copy_options::recursive);
            TRun run;
            count = failCalls({{TFailedCall::Look, INT_MAX, INT_MAX, EIO, pathEnd}},
                              [&] { before(run, counted.path()); },
                              [&] {
                                  std::string kept;
                                  act(run, counted.path(), kept);
                                  ::_exit(kRefused);
                              })
                        .changes;
            EXPECT_GT(count, 0) << row.name;
        }
        for (int n = 1; n <= count; ++n) {
            SCOPED_TRACE(row.name + ", look " + std::to_string(n));
            TTempDir folder;
            fs::copy(base.path(), folder.path(), fs::copy_options::recursive);
            TTempDir notes;
            TRun run;
            const TKillAtChange done = failCalls(
                {{TFailedCall::Look, n, n, EIO, pathEnd}}, [&] { before(run, folder.path()); },
                [&] {
                    std::string kept;
                    const std::string words = act(run, folder.path(), kept);
                    const bool unchanged = bytesOf(folder.path(), row.kept) == kept;
                    const std::string next = outcome([&] {
                        if (!run.db) run.db = start(folder.path());
                        if (!run.study) run.study = run.db->openStudy(1);
                        if (!run.study) throw std::runtime_error("no study");
                        run.study->demographics["indication"] = "Control";
                        run.db->saveStudy(run.study);
                        run.db->closeStudy(run.study);
                    });
                    tell(notes.path(), words + "\n" + (unchanged ? "kept" : "changed") + "\n" + next, nullptr);
                    ::_exit(kRefused);
                });
            ASSERT_EQ(done.exitStatus, kRefused);
            std::istringstream said(told(notes.path()).words);
            std::string words, filesSaid, next;
            std::getline(said, words);
            std::getline(said, filesSaid);
            std::getline(said, next);
            const std::string disk = ": error de entrada/salida del disco.";
            // Or the action goes on, on a look it needs no answer of.
            const std::vector<std::string> allowed{"No se puede abrir el archivo " + at(folder.path(), row.looked) + disk,
                                                   "No se puede leer el archivo " + at(folder.path(), row.looked) + disk,
                                                   "done"};
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), words), allowed.end()) << words;
            EXPECT_EQ(filesSaid, "kept") << "the files after the action";
            EXPECT_EQ(next, "done") << "the next change";
            EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{});
            // What the next start finds: every table as stored, the study
            // with its events, its report data and the next change.
            for (const char* table : tables) {
                EXPECT_EQ(readFileBytes(at(folder.path(), table)), readFileBytes(at(base.path(), table))) << table;
            }
            auto nextStart = start(folder.path());
            TErgoStudy* s = nextStart->openStudy(1);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->demographics["indication"], "Control") << "the next change";
            if (row.looked != "00000001.events.damaged") {
                EXPECT_EQ(s->events->count(), 1);
                EXPECT_EQ(s->reportData->getUserData("diagnosis"), "Angor estable");
            }
            nextStart->closeStudy(s);
            if (row.road == TRoad::NewStudy) {
                EXPECT_EQ(readFileBytes(at(folder.path(), "00000005.ecg")), "another program's recording");
                StudySummary listed;
                for (bool found = nextStart->getFirstStudy(&listed); found; found = nextStart->getNextStudy(&listed)) {
                    EXPECT_NE(listed.id, 5) << "a study listed at the refused number";
                }
            }
        }
    }
}

// The last looks on the roads of a change: at the database folder itself as
// the program starts (under the folder's own lock and where the lock file
// alone guards it), at what a list's swap put aside, at a new study's names
// and at a deleted study's files, each failed alone with an input/output
// error. The action goes on, or is refused in the disk's own words with
// the cause (never as a folder this program may not write, a name that
// holds a file or another hand's file), every file as it was; the next
// change of the same run goes on, and the next start lists and opens every
// study.
TEST_F(KeptChanges, theLastLooksTheDiskFails_refuseOnlyTheirActionInTheDisksWords)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    enum class TRoad { Start, Save, NewStudy, Delete };
    struct TRow {
        const char* name;
        TRoad road;
        TFailedCall kind;
        // The looks failed: on a path that ends in pathEnd (the folder's
        // own when empty) and holds pathHolds; the file the words name.
        std::string pathEnd;
        std::string pathHolds;
        std::string named;
        bool lockFileAlone = false;
    };
    const TRow rows[] = {
        {"the start, the folder itself", TRoad::Start, TFailedCall::Look, "", "", ""},
        {"the start, the folder itself, the lock file alone", TRoad::Start, TFailedCall::Look, "", "", "", true},
        {"the start, the folder open", TRoad::Start, TFailedCall::LookAtOpenFile, "", "", ""},
        {"the save, the list of studies its swap put aside", TRoad::Save, TFailedCall::Look, "", "STUDIES.tmp",
         "STUDIES"},
        {"the save, the list of patients its swap put aside", TRoad::Save, TFailedCall::Look, "", "PATIENTS.tmp",
         "PATIENTS"},
        {"the new study, its study file's name", TRoad::NewStudy, TFailedCall::Look, "/00000005.study", "",
         "00000005.study"},
        {"the new study, its recording's name", TRoad::NewStudy, TFailedCall::Look, "/00000005.ecg", "",
         "00000005.ecg"},
        {"the delete, the study file", TRoad::Delete, TFailedCall::Look, "/00000003.study", "", "00000003.study"},
        {"the delete, the recording", TRoad::Delete, TFailedCall::Look, "/00000003.ecg", "", "00000003.ecg"},
    };
    const auto outcome = [](const std::function<void()>& work) {
        try {
            work();
            return std::string("done");
        } catch (const EWriteError& e) {
            return filefailure::writeText(e.path().empty() ? e.folder() : e.path(), e.error());
        } catch (const std::exception& e) {
            const std::string said = filefailure::text(e);
            return said.empty() ? std::string(e.what()) : said;
        }
    };
    // The files of the folder but the lock file, named as the run found
    // them before the action and as a new study's are, read without a
    // look at any (a look would be counted and failed).
    std::vector<std::string> names;
    const auto namesIn = [&](const fs::path& f) {
        names.clear();
        for (const fs::directory_entry& e : fs::directory_iterator(f)) {
            if (e.path().filename() != "LOCK") names.push_back(e.path().filename().string());
        }
        for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
            names.push_back(std::string("00000005") + ext);
        }
    };
    const auto filesOf = [&](const fs::path& f) {
        std::map<std::string, std::string> files;
        for (const std::string& name : names) {
            std::ifstream in(f / name, std::ios::binary);
            files[name] = in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("<none>");
        }
        return files;
    };
    const auto change = [](TRoad road, TRun& run) {
        switch (road) {
        case TRoad::Start:
        case TRoad::Save:
            run.study->demographics["indication"] = "Control";
            run.study->demographics["conclusion"] = kConclusion;
            run.study->demographics["patient/city"] = kCity;
            run.db->saveStudy(run.study);
            break;
        case TRoad::NewStudy: {
            TErgoStudy* made = newStudyRoad(*run.db, "Nuevo");
            if (made != nullptr) run.db->closeStudy(made);
            break;
        }
        case TRoad::Delete: run.db->deleteStudy(3); break;
        }
    };
    for (const TRow& row : rows) {
        std::optional<TLockFileAlone> lockFileAlone;
        if (row.lockFileAlone) lockFileAlone.emplace();
        const auto before = [&](TRun& run, const fs::path& f) {
            if (row.road != TRoad::Start) {
                run.db = start(f);
                if (row.road == TRoad::Save) run.study = run.db->openStudy(1);
            }
            namesIn(f);
        };
        // The action, and the files it found; the words it says.
        const auto act = [&](TRun& run, const fs::path& f, std::map<std::string, std::string>& found) {
            found = filesOf(f);
            if (row.road == TRoad::Start) {
                // Started review-only, it would refuse the next change.
                return outcome([&] { run.db = start(f); });
            }
            return outcome([&] { change(row.road, run); });
        };
        const auto failures = [&](const fs::path& f, int first, int last) {
            return std::vector<TCallFailure>{
                {row.kind, first, last, EIO, row.pathEnd.empty() && row.pathHolds.empty() ? f.string() : row.pathEnd,
                 row.pathHolds}};
        };
        int count = 0;
        {
            TTempDir counted;
            fs::copy(dir.path(), counted.path(), fs::copy_options::recursive);
            TRun run;
            count = failCalls(
                        failures(counted.path(), INT_MAX, INT_MAX), [&] { before(run, counted.path()); },
                        [&] {
                            std::map<std::string, std::string> found;
                            act(run, counted.path(), found);
                            ::_exit(kRefused);
                        })
                        .changes;
        }
        EXPECT_GT(count, 0) << row.name;
        for (int n = 1; n <= count; ++n) {
            SCOPED_TRACE(std::string(row.name) + ", look " + std::to_string(n));
            TTempDir folder;
            fs::copy(dir.path(), folder.path(), fs::copy_options::recursive);
            TTempDir notes;
            TRun run;
            const TKillAtChange done = failCalls(
                failures(folder.path(), n, n), [&] { before(run, folder.path()); },
                [&] {
                    std::map<std::string, std::string> found;
                    const std::string words = act(run, folder.path(), found);
                    const bool kept = filesOf(folder.path()) == found;
                    // After a delete, a change the operator can make whatever
                    // the delete left: a save of another study.
                    const std::string next = outcome([&] {
                        if (!run.db) throw std::runtime_error("no program");
                        if (row.road == TRoad::Start || row.road == TRoad::Delete) run.study = run.db->openStudy(1);
                        change(row.road == TRoad::Delete ? TRoad::Save : row.road, run);
                    });
                    tell(notes.path(), words + "\n" + (kept ? "kept" : "changed") + "\n" + next, nullptr);
                    ::_exit(kRefused);
                });
            ASSERT_EQ(done.exitStatus, kRefused);
            std::istringstream said(told(notes.path()).words);
            std::string words, filesSaid, next;
            std::getline(said, words);
            if (row.road == TRoad::Delete && words.starts_with("No se pudieron")) {
                // The files left, then the cause of each, then who finishes.
                std::string cause, retried;
                std::getline(said, cause);
                std::getline(said, retried);
                words += "\n" + cause + "\n" + retried;
            }
            std::getline(said, filesSaid);
            std::getline(said, next);
            const std::string named = row.named.empty() ? folder.path().string() : (folder.path() / row.named).string();
            const std::string disk = ": error de entrada/salida del disco.";
            const std::vector<std::string> allowed{
                "done",
                "No se puede abrir el archivo " + named + disk,
                "No se puede leer el archivo " + named + disk,
                "No se puede escribir en el archivo " + named + disk,
                "No se pudieron borrar los archivos: " + named + "\nNo se puede abrir el archivo " + named + disk +
                    "\nEl programa volverá a intentar borrarlos cuando se inicie de nuevo.",
            };
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), words), allowed.end()) << words;
            // A delete whose files stayed has taken the study off the list
            // already, and says which stayed and why.
            if (words != "done" && !words.starts_with("No se pudieron")) {
                EXPECT_EQ(filesSaid, "kept") << "the files after the refused action";
            }
            EXPECT_EQ(next, "done") << "the next change";
            // A delete whose files stayed leaves its mark for the next
            // start, which finishes it.
            if (row.road != TRoad::Delete) {
                EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{});
            }
            // The next start lists every study, and opens each; it has
            // nothing to say.
            auto nextStart = start(folder.path());
            const std::vector<int> listed = listedStudies(*nextStart);
            EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{});
            EXPECT_EQ(nextStart->startNotes(), std::vector<std::string>{});
            // The deleted study is listed where its delete was refused
            // before it began, and only there.
            const bool deleteRefused = row.road == TRoad::Delete && words.starts_with("No se puede abrir");
            size_t studies = 3;
            if (row.road == TRoad::NewStudy) studies += words == "done" ? 2 : 1;
            if (row.road == TRoad::Delete && !deleteRefused) studies -= 1;
            EXPECT_EQ(listed.size(), studies);
            for (int id : listed) {
                SCOPED_TRACE("study " + std::to_string(id) + " at the next start");
                TErgoStudy* s = nullptr;
                EXPECT_EQ(outcome([&] { s = nextStart->openStudy(id); }), "done");
                if (s) nextStart->closeStudy(s);
            }
            if (row.road != TRoad::NewStudy) {
                TErgoStudy* s = nextStart->openStudy(1);
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(s->demographics["indication"], "Control") << "the next change";
                nextStart->closeStudy(s);
            }
            if (row.road == TRoad::Delete && !deleteRefused) {
                for (const fs::directory_entry& e : fs::directory_iterator(folder.path())) {
                    EXPECT_FALSE(e.path().filename().string().starts_with("00000003."))
                        << e.path() << " left at a number no list shows";
                }
            }
        }
    }
}

// A delete whose look at one of its study's files the disk fails once,
// with each cause a look fails with: the recording, the beats, the classes,
// the averages, the events, the report data, the damaged event file set
// aside, the study file, and the mark the delete leaves until its files are
// gone. The delete is refused with the study listed and whole, or goes on
// and says which file stayed, why, and that the next start removes it; the
// operator does nothing more. The next start, as the program starts, lists
// the study whole or leaves nothing of its number, and has nothing to say.
// Where that start's own looks at the file fail too (the disk still
// failing), it says the same of the file that stayed, and the start after it
// removes it.
TEST_F(KeptChanges, aDeleteWhoseLookAtAFileFails_isFinishedOrListedByTheNextStart)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    TTempDir base;
    fs::copy(dir.path(), base.path(), fs::copy_options::recursive);
    writeFileBytes((base.path() / "00000003.events.damaged").string(), "events set aside before");
    // The mark a delete makes first is an empty file under a name of the
    // study file's temporary files; a disk that takes no new name has the
    // study file set aside under such a name instead.
    const TCallFailure noMark{TFailedCall::OpenForWriting, 1, INT_MAX, EIO, "", "00000003.study.tmp"};
    const struct {
        const char* name;
        std::string pathEnd;
        std::string pathHolds;
        std::vector<TCallFailure> also;
    } files[] = {
        {"the recording", "/00000003.ecg", "", {}},
        {"the beats", "/00000003.beats", "", {}},
        {"the classes", "/00000003.class", "", {}},
        {"the averages", "/00000003.averages", "", {}},
        {"the events", "/00000003.events", "", {}},
        {"the report data", "/00000003.report", "", {}},
        {"the damaged event file set aside", "/00000003.events.damaged", "", {}},
        {"the study file", "/00000003.study", "", {}},
        {"the recording, the disk taking no mark", "/00000003.ecg", "", {noMark}},
        {"the study file, the disk taking no mark", "/00000003.study", "", {noMark}},
        {"the study file set aside, the disk taking no mark", "", "00000003.study.tmp", {noMark}},
    };
    const auto failing = [](const auto& file, int first, int last, int error) {
        std::vector<TCallFailure> failures{{TFailedCall::Look, first, last, error, file.pathEnd, file.pathHolds}};
        failures.insert(failures.end(), file.also.begin(), file.also.end());
        return failures;
    };
    // A temporary name said as the name it is a temporary of.
    const auto untemporary = [](std::string text) {
        const std::string study = "00000003.study";
        for (size_t at = text.find(study + ".tmp"); at != std::string::npos; at = text.find(study + ".tmp", at + 1)) {
            const size_t from = at + study.size();
            const size_t end = text.find_first_not_of("0123456789.", from + 4);
            text.erase(from, (end == std::string::npos ? text.size() : end) - from);
        }
        return text;
    };
    const int errors[] = {EIO, EACCES, ELOOP, ENAMETOOLONG, EOVERFLOW};
    // The files of the study's number, read without a look at any: a
    // digest of each one's bytes.
    const auto studyFiles = [](const fs::path& f) {
        std::map<std::string, size_t> found;
        for (const fs::directory_entry& e : fs::directory_iterator(f)) {
            const std::string name = e.path().filename().string();
            if (name.starts_with("00000003.")) found[name] = std::hash<std::string>{}(readFileBytes(e.path().string()));
        }
        return found;
    };
    const std::string retried = "\nEl programa volverá a intentar borrarlos cuando se inicie de nuevo.";
    const std::string leftText = "No se pudieron borrar los archivos: ";
    // Each cause is said in the program's words, never in the system's.
    for (const int error : errors) {
        EXPECT_NE(filefailure::causeText(error), std::string(std::strerror(error))) << error;
    }
    for (const auto& file : files) {
        int count = 0;
        {
            TTempDir counted;
            fs::copy(base.path(), counted.path(), fs::copy_options::recursive);
            TRun run;
            count = failCalls(failing(file, INT_MAX, INT_MAX, EIO), [&] { run.db = start(counted.path()); },
                              [&] {
                                  outcome([&] { run.db->deleteStudy(3); });
                                  ::_exit(kRefused);
                              })
                        .changes;
        }
        EXPECT_GT(count, 0) << file.name;
        for (const int error : errors) {
            // The disk that takes no mark is a second failure: with one
            // cause.
            if (!file.also.empty() && error != EIO) continue;
            for (int n = 1; n <= count; ++n) {
                SCOPED_TRACE(std::string(file.name) + ", " + filefailure::causeText(error) + ", look " +
                             std::to_string(n));
                TTempDir folder;
                fs::copy(base.path(), folder.path(), fs::copy_options::recursive);
                const std::map<std::string, size_t> stored = studyFiles(folder.path());
                TTempDir notes;
                TRun run;
                const TKillAtChange done = failCalls(
                    failing(file, n, n, error), [&] { run.db = start(folder.path()); },
                    [&] {
                        tell(notes.path(), outcome([&] { run.db->deleteStudy(3); }), nullptr);
                        ::_exit(kRefused);
                    });
                ASSERT_EQ(done.exitStatus, kRefused);
                const std::string words = untemporary(told(notes.path()).words);
                const std::string looked =
                    folder.path().string() + (file.pathEnd.empty() ? "/00000003.study" : file.pathEnd);
                const std::string cause = ": " + filefailure::causeText(error) + ".";
                const std::string refusal = "No se puede abrir el archivo " + looked + cause;
                const bool refused = words == refusal;
                // Without a mark, a study file the disk would not show keeps
                // every file, the study whole: the next start lists it again.
                const bool keptWhole = !file.also.empty() && words == leftText + looked + "\n" + refusal;
                if (!refused && !keptWhole && words != "done") {
                    EXPECT_EQ(words, leftText + looked + "\n" + refusal + retried);
                }
                if (refused || keptWhole) {
                    EXPECT_EQ(studyFiles(folder.path()), stored) << "the files of the study kept";
                }
                // The disk still fails the file at the next start: what
                // stayed is said again, and the study is not listed.
                if (words.starts_with(leftText) && error == EIO && file.pathEnd == "/00000003.ecg") {
                    TTempDir startNotes;
                    const TKillAtChange started = failCalls(
                        {{TFailedCall::Look, 1, INT_MAX, error, file.pathEnd}}, [] {},
                        [&] {
                            std::string said;
                            for (const std::string& note : start(folder.path())->startNotes()) said += note + "\n";
                            tell(startNotes.path(), said, nullptr);
                            ::_exit(kRefused);
                        });
                    ASSERT_EQ(started.exitStatus, kRefused);
                    EXPECT_EQ(told(startNotes.path()).words,
                              leftText + looked + "\n" + refusal + retried + "\n")
                        << "the words of a start whose look at the file fails too";
                }
                // What the operator finds at the next start.
                auto next = start(folder.path());
                const std::vector<int> listed = listedStudies(*next);
                EXPECT_EQ(listed, (refused || keptWhole ? std::vector<int>{1, 2, 3} : std::vector<int>{1, 2}));
                for (int id : listed) {
                    TErgoStudy* s = nullptr;
                    EXPECT_EQ(outcome([&] { s = next->openStudy(id); }), "done") << "study " << id;
                    if (s) next->closeStudy(s);
                }
                EXPECT_EQ(next->startNotes(), std::vector<std::string>{}) << "the words of the next start";
                if (!refused && !keptWhole) {
                    for (const auto& [name, bytes] : studyFiles(folder.path())) {
                        ADD_FAILURE() << name << " left at a number no list shows";
                    }
                }
                EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{});
            }
        }
    }
}

// A save whose recording's header the disk will not give (its reading
// fails) while the list of studies' swap is refused too: the save is
// refused with the header's cause before any file changes, so no file
// holds the change, neither as the next start opens the study nor as
// "Restablecer datos" reads the headers into the patient list.
TEST_F(KeptChanges, aSaveWhoseHeaderCannotBeRead_isRefusedWithNoFileHoldingTheChange)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    TTempDir folder;
    fs::copy(dir.path(), folder.path(), fs::copy_options::recursive);
    const TTold stored = nextOpening(folder.path());
    ASSERT_NE(stored.city, kCity);
    TTempDir notes;
    TRun run;
    const TKillAtChange outcome = failCalls(
        {{TFailedCall::OpenForReading, 1, INT_MAX, EIO, "/00000001.ecg"}, {TFailedCall::Rename, 1, 1, EIO, "/STUDIES"}},
        [&] { prepare(TAction::StudySaved, run, folder.path()); },
        [&] {
            try {
                change(TAction::StudySaved, run);
            } catch (const std::exception& e) {
                tell(notes.path(), e.what(), run.study);
                ::_exit(kRefused);
            }
            ::_exit(kSaved);
        });
    ASSERT_EQ(outcome.exitStatus, kRefused);
    const TTold said = told(notes.path());
    EXPECT_EQ(said.words, "No se puede leer el archivo " + (folder.path() / "00000001.ecg").string() +
                              ": error de entrada/salida del disco.");
    EXPECT_EQ(said.city, stored.city) << "the study in memory";
    EXPECT_EQ(cityInHeader(folder.path()), stored.city) << "the recording's header";
    EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{});
    const TTold shown = nextOpening(folder.path());
    EXPECT_EQ(shown.conclusion, stored.conclusion) << "the next start";
    EXPECT_EQ(shown.comments, stored.comments) << "the next start";
    EXPECT_EQ(shown.city, stored.city) << "the next start";
    auto rebuilt = start(folder.path());
    rebuilt->rebuildIndexes([](const std::function<void()>& read) { read(); }, {});
    PatientData p;
    ASSERT_TRUE(rebuilt->getPatient(1, &p));
    EXPECT_EQ(fixedtext::read(p.city), stored.city) << "the patient list after \"Restablecer datos\"";
    StudySummary listed;
    ASSERT_TRUE(rebuilt->getFirstStudy(&listed));
    EXPECT_EQ(fixedtext::read(listed.comments), stored.comments) << "the list of studies after \"Restablecer datos\"";
}

// A new study refused whose patient cannot be taken out of the patient
// list again: said so, the patient stays listed (once, also when the study
// is tried again in the same run) and no study is.
TEST_F(KeptChanges, aNewStudyWhosePatientCannotBeTakenOut_saysThePatientStays)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    constexpr int kKeptThenMade = 41;
    for (const bool triedAgain : {false, true}) {
        SCOPED_TRACE(triedAgain ? "tried again" : "left");
        TTempDir folder;
        fs::copy(dir.path(), folder.path(), fs::copy_options::recursive);
        TTempDir notes;
        TRun run;
        // The study's index refused, then PATIENTS written without the
        // patient (its first write, the patient added, goes).
        const TKillAtChange outcome = failCalls(
            {{TFailedCall::Rename, 1, 1, EIO, "STUDIES"}, {TFailedCall::Rename, 2, 2, EIO, "PATIENTS"}},
            [&] { prepare(TAction::NewStudy, run, folder.path()); },
            [&] {
                try {
                    change(TAction::NewStudy, run);
                } catch (const EChangeKept& e) {
                    tell(notes.path(), e.what(), nullptr);
                    if (!triedAgain) ::_exit(kKept);
                    try {
                        change(TAction::NewStudy, run);
                        run.db->closeStudy(run.study);
                    } catch (const std::exception&) {
                        ::_exit(kRefused);
                    }
                    ::_exit(kKeptThenMade);
                } catch (const std::exception& e) {
                    tell(notes.path(), e.what(), nullptr);
                    ::_exit(kRefused);
                }
                ::_exit(kSaved);
            });
        const TTold said = told(notes.path());
        ASSERT_EQ(outcome.exitStatus, triedAgain ? kKeptThenMade : kKept) << said.words;
        EXPECT_EQ(said.words, "No se puede grabar en la carpeta " + folder.path().string() +
                                  ": error de entrada/salida del disco\n"
                                  "El estudio no se creó, pero su paciente quedó en la lista de pacientes: no se "
                                  "pudo quitarlo de ella.");
        auto next = start(folder.path());
        EXPECT_EQ(patientsNamed(*next, "Nuevo"), 1);
        const std::vector<int> listed = listedStudies(*next);
        EXPECT_EQ(listed.size(), triedAgain ? 4u : 3u);
        if (triedAgain) {
            StudySummary s;
            for (bool more = next->getFirstStudy(&s); more; more = next->getNextStudy(&s)) {
                if (s.id != listed.back()) continue;
                PatientData p;
                ASSERT_TRUE(next->getPatient(s.patientId, &p));
                EXPECT_EQ(fixedtext::read(p.surname), "Nuevo");
            }
        }
        EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{});
    }
}

}  // namespace
