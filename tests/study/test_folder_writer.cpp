// Who writes a database folder, for a whole run: a program that could not
// write the folder at its start, a writer whose lock file is taken away
// while it runs, and users of one group sharing the folder whatever their
// umask. The other programs are real processes, run as other users where
// the case needs real permissions (root ignores file modes).
#include "engine/TErgoProtocol.h"
#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/i18n/FileFailureText.h"
#include "platform/xml/TXmlDocument.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"
#include "study/TXmlFileErgoEventList.h"
#include "study/TXmlFileErgoReportData.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "study/StudyFiles.h"
#include "support/ErrorText.h"
#include "support/KillAtChange.h"
#include "support/KilledSwap.h"
#include "support/LockFileAlone.h"
#include "support/OtherProgram.h"
#include "support/PauseAtFile.h"
#include "support/SmallDisk.h"
#include "support/StudyDatabaseFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A user the folder is closed to, and two users of one group.
constexpr uid_t kNobody = 65534;
constexpr gid_t kGroup = 64000;
constexpr uid_t kUserX = 64001;
constexpr uid_t kUserY = 64002;

// Runs the other program as that user, with that umask.
TOtherProgram::TSetUp asUser(uid_t uid, gid_t gid, mode_t mask)
{
    return [=] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            throw std::runtime_error("cannot run as another user");
        }
        ::umask(mask);
    };
}

// What a program lists: its study numbers, then its patient numbers, then
// the treadmill protocols it offers.
std::string listsOf(TVclErgoDatabase& db)
{
    std::string out = "studies";
    StudySummary s;
    for (bool ok = db.getFirstStudy(&s); ok; ok = db.getNextStudy(&s)) out += " " + std::to_string(s.id);
    out += "; patients";
    PatientData p;
    for (bool ok = db.getFirstPatient(&p); ok; ok = db.getNextPatient(&p)) out += " " + std::to_string(p.id);
    out += "; protocols";
    for (const char* name = db.getFirstProtocolName(TErgoProtocol::TREADMILL); name != nullptr;
         name = db.getNextProtocolName(TErgoProtocol::TREADMILL)) {
        out += std::string(" ") + name;
    }
    return out;
}

// The other programs' commands, each answering in one line:
// "restore <zip>" the number the restore gives; "add patient" the number
// given; "open <id>" whether the study opens to be written or why not;
// "save <id>" saves a change to the study's comments; "why" why the
// program only reviews the folder (empty while it writes it); "delete
// patient <id>" takes the patient out of the list; "protocol
// <name>" stores a treadmill protocol under that name; "lists" what the
// program lists (listsOf); "rebuild" the same after the lists are made
// again from the studies' files; "reload" the same after the lists are shown
// again (as the open and organizer dialogs show them); "new study" takes
// the new-study road for a patient "Nuevo" and closes the study before
// anything is recorded, answering its number.
std::string acting(TVclErgoDatabase& db, const std::string& command)
{
    if (command.rfind("restore ", 0) == 0) return std::to_string(db.restoreArchive(command.substr(8).c_str()));
    if (command == "add patient" || command == "new study") {
        PatientData patient;
        fixedtext::store(patient.surname, "Nuevo");
        db.addPatient(&patient);
        if (command == "add patient") return std::to_string(patient.id);
        StudySummary s = recordingSummary();
        TErgoStudy* study = db.createStudy(&s);
        const int id = study->id;
        db.closeStudy(study);
        return std::to_string(id);
    }
    if (command == "why") return db.reviewOnlyText();
    if (command.rfind("delete patient ", 0) == 0) {
        db.deletePatient(std::stoi(command.substr(15)));
        return "deleted";
    }
    if (command.rfind("protocol ", 0) == 0) {
        TErgoProtocol protocol;
        db.getProtocol(db.getFirstProtocolName(TErgoProtocol::TREADMILL), &protocol);
        db.setProtocol(command.substr(9).c_str(), &protocol);
        return "set";
    }
    if (command == "lists") return listsOf(db);
    if (command == "rebuild") {
        db.rebuildIndexes([](const std::function<void()>& read) { read(); }, {});
        return listsOf(db);
    }
    if (command == "reload") {
        db.reloadIndexes();
        return listsOf(db);
    }
    const bool open = command.rfind("open ", 0) == 0;
    if (open || command.rfind("save ", 0) == 0) {
        TErgoStudy* study = db.openStudy(std::stoi(command.substr(5)));
        if (study == nullptr) return "(no study)";
        std::string answer = study->readOnly ? "read-only: " + study->readOnlyReason : std::string("writable");
        if (!open) {
            study->demographics["comments"] = "Visto por " + std::to_string(::getuid());
            try {
                db.saveStudy(study);
                answer = "saved";
            } catch (const std::exception& e) {
                answer = std::string("error: ") + e.what();
            }
        }
        db.closeStudy(study);
        return answer;
    }
    return "(unknown command)";
}

// The numbers an index file (its elements') lists now, as the next program
// to read it finds them.
std::set<int> indexedNumbers(const TTempDir& folder, const char* table, const char* element)
{
    std::set<int> numbers;
    TXmlDocument doc;
    if (!doc.loadFile(folder.file(table))) return numbers;
    for (pugi::xml_node n = doc.root().child(element); n; n = n.next_sibling(element)) {
        numbers.insert(n.attribute("id").as_int());
    }
    return numbers;
}

std::set<int> indexedStudies(const TTempDir& folder)
{
    return indexedNumbers(folder, "STUDIES", "study");
}

std::set<int> studiesOnDisk(const TTempDir& folder)
{
    std::set<int> numbers;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        const std::string stem = entry.path().stem().string();
        if (entry.path().extension() == ".study" && stem.size() == 8 &&
            stem.find_first_not_of("0123456789") == std::string::npos) {
            numbers.insert(std::stoi(stem));
        }
    }
    return numbers;
}

// Why a program whose lock file was taken away writes nothing more.
std::string lostLockText(const std::string& lock)
{
    return "Este programa dejó de guardar cambios en la base de datos porque su archivo de bloqueo " + lock +
           " fue borrado o reemplazado mientras la usaba y no pudo volver a tomarlo: otro programa puede estar "
           "modificándola. No guarda ningún cambio más. Para trabajar en ella, cierre todos los programas que la "
           "usan y vuelva a iniciar este.";
}

class FolderWriter : public StudyDatabaseFixture {
protected:
    // Three recorded studies of 4 s in a backup every user may read, made
    // in a folder of their own.
    void SetUp() override
    {
        db = openDatabase(source);
        recordProcessedStudies({"Uno", "Dos", "Tres"});
        db->archiveStudies({"1", "2", "3"}, backup.c_str());
        db.reset();
        ::chmod(staging.path().c_str(), 0755);
        ::chmod(backup.c_str(), 0644);
        // Whoever runs the other programs may write their settings.
        ::chmod(settings.path().c_str(), 0777);
    }

    std::string settingsOf(const char* name) const { return settings.file(name); }

    // Another program that starts on the folder, adds a patient "Nuevo"
    // and makes a study for it, then ends or keeps running; what it
    // answered to each.
    struct TOtherAtWork {
        std::optional<TOtherProgram> program;
        std::string patient;
        std::string study;
    };
    void otherAddsAPatientAndAStudy(const TTempDir& folder, bool endsFirst, TOtherAtWork& other) const
    {
        other.program.emplace(folder.path().string(), settingsOf("other.ini"), acting);
        ASSERT_EQ(other.program->opened(), "open");
        other.patient = other.program->ask("add patient");
        other.study = other.program->ask("new study");
        if (endsFirst) other.program->stop();
    }

    void expectEveryStudyUnderItsOwnPatient(const TTempDir& folder, const TOtherAtWork& other,
                                            const std::string& answer);

    TTempDir source;
    TTempDir staging;
    TTempDir settings;
    const std::string backup = staging.file("backup.zip");
};

// A program started where it cannot write the folder (no write permission
// for its user) only reviews it for its whole run: it says why and what to
// do, and once the folder is opened up, while another program writes it, it
// still writes nothing: the other program's patients are the only ones.
// The lock file the first start left may be writable by the user or not.
TEST_F(FolderWriter, aFolderThatCouldNotBeWrittenAtTheStart_isNeverWrittenInThatRun)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a program as a user the folder is closed to";
    for (const bool lockWritable : {false, true}) {
        SCOPED_TRACE(lockWritable ? "a lock file the user can write" : "a lock file of another user");
        TTempDir folder;
        ASSERT_EQ(openDatabase(folder)->restoreArchive(backup.c_str()), 3);
        ::chmod(folder.file("LOCK").c_str(), lockWritable ? 0666 : 0644);
        ::chmod(folder.path().c_str(), 0755);
        const std::string whyReviewOnly =
            "Este programa abrió la base de datos solo para consulta porque no puede escribir en la carpeta " +
            folder.path().string() +
            " (un disco de solo lectura, o una carpeta en la que este usuario no puede escribir), y no guarda ningún "
            "cambio. Para trabajar en ella, permita a este usuario escribir en la carpeta y vuelva a iniciar este "
            "programa.";

        TOtherProgram closedOut(folder.path().string(), settingsOf("closed.ini"), acting,
                                asUser(kNobody, kNobody, 022));
        ASSERT_EQ(closedOut.opened(), "open");
        EXPECT_EQ(closedOut.ask("why"), whyReviewOnly);
        EXPECT_EQ(closedOut.ask("add patient"), "error: " + whyReviewOnly);
        EXPECT_EQ(closedOut.ask("open 1"), "read-only: " + whyReviewOnly);

        // Opened up; the program that starts now writes the folder.
        ::chmod(folder.path().c_str(), 0777);
        auto writer = openDatabase(folder);
        ASSERT_FALSE(writer->reviewOnly());
        PatientData patient;
        fixedtext::store(patient.surname, "Escritor");
        writer->addPatient(&patient);
        const auto before = folderBytes(folder.path());
        EXPECT_EQ(closedOut.ask("add patient"), "error: " + whyReviewOnly);
        EXPECT_EQ(closedOut.ask("save 2"), "error: " + whyReviewOnly);
        EXPECT_EQ(closedOut.ask("restore " + backup), "error: " + whyReviewOnly);
        EXPECT_EQ(closedOut.ask("why"), whyReviewOnly);
        closedOut.stop();
        EXPECT_TRUE(folderBytes(folder.path()) == before) << "the program closed out at its start wrote the folder";
        writer.reset();

        auto next = openDatabase(folder);
        PatientData stored;
        ASSERT_TRUE(next->getPatient(patient.id, &stored));
        EXPECT_EQ(fixedtext::read(stored.surname), "Escritor");
        int count = 0;
        for (bool ok = next->getFirstPatient(&stored); ok; ok = next->getNextPatient(&stored)) ++count;
        EXPECT_EQ(count, 4);
    }
}

// The lock file is deleted, renamed or replaced (a sync tool writing a copy
// and renaming it over the name) while the first program writes the folder.
// Where the folder itself is locked, a second program only reviews however
// the two go, and the first writes on. Where the lock file alone guards
// it, either the first program makes a change before a second one starts,
// and takes the lock again, so the second only reviews; or the second
// starts first and writes, and the first stops writing and says why. Never
// do both write: after every change the index lists every study in the
// folder, and the next start opens them all.
TEST_F(FolderWriter, aLockFileTakenAwayWhileTheWriterRuns_neverMakesTwoWriters)
{
    const std::string heldElsewhere =
        "Este programa abrió la base de datos solo para consulta porque otro programa la estaba usando cuando se "
        "inició, y no guarda ningún cambio. Para trabajar en ella, cierre el otro programa si sigue abierto y vuelva "
        "a iniciar este.";
    for (const TLockTakenAway& way : lockTakenAwayWays()) {
        for (const auto& [firstChangesFirst, folderLocked] : {std::pair{true, true}, std::pair{false, true},
                                                              std::pair{true, false}, std::pair{false, false}}) {
            SCOPED_TRACE(std::string(way.what) +
                         (firstChangesFirst ? ", the first program changes first" : ", the second starts first") +
                         (folderLocked ? ", the folder locked" : ", the lock file alone"));
            std::optional<TLockFileAlone> lockFileAlone;
            if (!folderLocked) lockFileAlone.emplace();
            TTempDir folder;
            const std::string lock = folder.file("LOCK");
            TOtherProgram first(folder.path().string(), settingsOf("first.ini"), acting);
            ASSERT_EQ(first.opened(), "open");
            ASSERT_EQ(first.ask("restore " + backup), "3");
            way.takeAway(lock);

            std::unique_ptr<TVclErgoDatabase> second;
            if (folderLocked && !firstChangesFirst) {
                second = openDatabase(folder);
                EXPECT_TRUE(second->inUseByAnotherProgram());
                EXPECT_EQ(errorText<EAppError>([&] { second->restoreArchive(backup.c_str()); }), heldElsewhere);
                EXPECT_EQ(first.ask("restore " + backup), "6");
                EXPECT_EQ(first.ask("why"), "");
            } else if (firstChangesFirst) {
                EXPECT_EQ(first.ask("add patient"), "4");
                second = openDatabase(folder);
                EXPECT_TRUE(second->inUseByAnotherProgram());
                EXPECT_EQ(errorText<EAppError>([&] { second->restoreArchive(backup.c_str()); }), heldElsewhere);
                EXPECT_EQ(first.ask("restore " + backup), "7");
            } else {
                second = openDatabase(folder);
                EXPECT_FALSE(second->reviewOnly());
                EXPECT_EQ(second->restoreArchive(backup.c_str()), 6);
                EXPECT_EQ(first.ask("restore " + backup), "error: " + lostLockText(lock));
                EXPECT_EQ(first.ask("add patient"), "error: " + lostLockText(lock));
                EXPECT_EQ(first.ask("save 1"), "error: " + lostLockText(lock));
                EXPECT_EQ(first.ask("why"), lostLockText(lock));
                PatientData patient;
                EXPECT_NO_THROW(second->addPatient(&patient));
            }
            EXPECT_EQ(indexedStudies(folder), studiesOnDisk(folder));
            EXPECT_EQ(studiesOnDisk(folder).size(), 6u);
            first.stop();
            second.reset();

            auto next = openDatabase(folder);
            StudySummary s;
            std::set<int> listed;
            for (bool ok = next->getFirstStudy(&s); ok; ok = next->getNextStudy(&s)) listed.insert(s.id);
            EXPECT_EQ(listed, studiesOnDisk(folder));
            for (int id : listed) {
                TErgoStudy* study = next->openStudy(id);
                ASSERT_NE(study, nullptr) << "study " << id;
                EXPECT_FALSE(study->readOnly) << "study " << id;
                EXPECT_EQ(study->signal->getSampleCount(), 1000) << "study " << id;
                next->closeStudy(study);
            }
        }
    }
}

// A study recorded in a folder open to its group, by a user whose umask
// closes new files to everyone else: every file the recording made, and
// those the save and closing wrote, are open to the group as the folder is.
TEST_F(FolderWriter, aStudyRecordedInAGroupFolder_leavesEveryFileOpenToTheGroupWhateverTheUmask)
{
    TTempDir folder;
    ::chmod(folder.path().c_str(), 0770);
    {
        // The umask is the whole process's: given back however the recording ends.
        const struct TUmask {
            mode_t kept = ::umask(077);
            ~TUmask() { ::umask(kept); }
        } closedToOthers;
        db = openDatabase(folder);
        recordProcessedStudies({"Grupo"});
        db.reset();
    }
    std::set<std::string> recording;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        struct stat file {};
        ASSERT_EQ(::stat(entry.path().c_str(), &file), 0);
        EXPECT_EQ(file.st_mode & 0777, 0660u) << entry.path();
        if (entry.path().stem() == "00000001") recording.insert(entry.path().extension().string());
    }
    EXPECT_EQ(recording, (std::set<std::string>{".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}));
}

// A program has a study open when its lock file is deleted and another
// program takes the folder and saves the same study. Each write of the
// open study is then refused with the words of a lost lock before anything
// of it is written or made (a beat edit, the events, the report data); the
// closing says only what the review held unsaved (an event not stored yet)
// and writes nothing, not through a file's own closing either: the other
// program's save stands, and the folder is as the other program left it.
TEST_F(FolderWriter, aStudyOpenWhenTheLockIsLost_writesNothingMoreAndTheClosingSaysOnlyWhatWasNotSaved)
{
    // The road of a lock file that alone guards the folder: one taken away
    // lets another program in.
    const TLockFileAlone lockFileAlone;
    TTempDir folder;
    auto first = openDatabase(folder);
    ASSERT_EQ(first->restoreArchive(backup.c_str()), 3);
    TErgoStudy* study = first->openStudy(1);
    ASSERT_NE(study, nullptr);
    ASSERT_FALSE(study->readOnly);
    const std::string lock = folder.file("LOCK");
    ASSERT_TRUE(fs::remove(lock));
    TOtherProgram other(folder.path().string(), settingsOf("other.ini"), acting);
    ASSERT_EQ(other.opened(), "open");
    EXPECT_EQ(other.ask("save 1"), "saved");
    const auto before = folderBytes(folder.path());
    const std::string lost = lostLockText(lock);

    EXPECT_EQ(errorText<EAppError>([&] { study->deleteBeat(0); }), lost);
    EXPECT_FALSE(study->beats->editPending()) << "nothing of the edit was made";
    EXPECT_EQ(errorText<EAppError>([&] { study->undeleteBeat(0); }), lost);
    study->reportData->setOption("printProtocolTable", "false");
    EXPECT_EQ(errorText<EAppError>([&] { study->reportData->save(); }), lost);
    study->events->addEvent()->setDescription("Dolor");
    EXPECT_EQ(errorText<EAppError>([&] { study->events->save(); }), lost);
    EXPECT_EQ(errorText<ETextError>([&] { first->closeStudy(study); }), "No se guardaron los eventos. (" + lost + ")");
    EXPECT_FALSE(first->isStudyOpen(1));
    EXPECT_EQ(folderBytes(folder.path()), before);
}

// The writer's lock file is deleted; another program starts, takes the
// folder, brings in three studies, adds a patient and a protocol, and ends.
// The first program takes the lock again at the name and reads the files
// again before it shows its lists or changes a file, so its lists show the
// other's work, and every file it then writes, read back by the next
// program, keeps both programs' work (its new patient takes a number of its
// own).
TEST_F(FolderWriter, aWriterThatTakesItsLockAgain_keepsWhatAnotherProgramWroteMeanwhile)
{
    // The road of a lock file that alone guards the folder: one taken away
    // lets another program in.
    const TLockFileAlone lockFileAlone;
    for (const bool shownFirst : {true, false}) {
        SCOPED_TRACE(shownFirst ? "its lists shown before it changes" : "changed at once");
        TTempDir folder;
        TOtherProgram first(folder.path().string(), settingsOf("first.ini"), acting);
        ASSERT_EQ(first.opened(), "open");
        ASSERT_EQ(first.ask("restore " + backup), "3");
        fs::remove(folder.file("LOCK"));
        {
            auto second = openDatabase(folder);
            ASSERT_FALSE(second->reviewOnly());
            EXPECT_EQ(second->restoreArchive(backup.c_str()), 6);
            EXPECT_EQ(acting(*second, "add patient"), "7");
            EXPECT_EQ(acting(*second, "protocol Del otro"), "set");
        }
        if (shownFirst) {
            const std::string shown = first.ask("reload");
            EXPECT_NE(shown.find("studies 1 2 3 4 5 6; patients 1 2 3 4 5 6 7; protocols "), std::string::npos)
                << shown;
            EXPECT_NE(shown.find(" Del otro"), std::string::npos) << shown;
        }
        EXPECT_EQ(first.ask("restore " + backup), "10");
        EXPECT_EQ(first.ask("add patient"), "11");
        EXPECT_EQ(first.ask("protocol Propio"), "set");

        // The next program, read-only while the first one holds the folder,
        // lists what the files say and adds nothing of its own.
        auto next = openDatabase(folder);
        ASSERT_TRUE(next->inUseByAnotherProgram());
        const std::string lists = listsOf(*next);
        EXPECT_EQ(indexedStudies(folder), studiesOnDisk(folder));
        EXPECT_NE(lists.find("studies 1 2 3 4 5 6 8 9 10; patients 1 2 3 4 5 6 7 8 9 10 11; protocols "),
                  std::string::npos)
            << lists;
        EXPECT_NE(lists.find(" Del otro"), std::string::npos) << lists;
        EXPECT_NE(lists.find(" Propio"), std::string::npos) << lists;
        EXPECT_EQ(first.ask("lists"), lists);
    }
}

// A write that asks nothing first (a road that forgot to, as one added
// later might) is refused all the same where every file is made and put in
// place: in a folder replaced at its path (moved away, another in its place
// whose lock file is the very file this program holds, as a copy made with
// hard links has it), and in a folder whose lock another program took.
// Nothing of it lands in the folder at the path.
TEST_F(FolderWriter, aWriteThatAsksNothing_isRefusedInAReplacedFolderAndAfterALostLock)
{
    // The road of a lock file that alone guards the folder: one taken away
    // lets another program in.
    const TLockFileAlone lockFileAlone;
    const struct {
        const char* what;
        bool replaced;
    } faults[] = {{"the folder replaced at its path", true}, {"the lock taken by another program", false}};
    const struct {
        const char* what;
        std::function<void(TErgoStudy&)> write;
    } writes[] = {
        {"the class file", [](TErgoStudy& s) { s.classification->save(); }},
        {"the event file",
         [](TErgoStudy& s) {
             s.events->beforeWrite = nullptr;
             s.events->addEvent()->setDescription("Dolor");
             s.events->save();
         }},
        {"the report data",
         [](TErgoStudy& s) {
             s.reportData->beforeWrite = nullptr;
             s.reportData->setOption("printProtocolTable", "false");
             s.reportData->save();
         }},
    };
    for (const auto& fault : faults) {
        for (const auto& write : writes) {
            SCOPED_TRACE(std::string(fault.what) + ", " + write.what);
            TTempDir folder;
            const fs::path away = folder.path().string() + ".away";
            auto first = openDatabase(folder);
            ASSERT_EQ(first->restoreArchive(backup.c_str()), 3);
            TErgoStudy* study = first->openStudy(1);
            ASSERT_NE(study, nullptr);
            std::optional<TOtherProgram> other;
            if (fault.replaced) {
                fs::rename(folder.path(), away);
                fs::create_directory(folder.path());
                fs::create_hard_link(away / "LOCK", folder.file("LOCK"));
            } else {
                ASSERT_TRUE(fs::remove(folder.file("LOCK")));
                other.emplace(folder.path().string(), settingsOf("other.ini"), acting);
                ASSERT_EQ(other->opened(), "open");
            }
            const auto before = folderBytes(folder.path());
            EXPECT_ANY_THROW(write.write(*study));
            EXPECT_TRUE(folderBytes(folder.path()) == before) << "written in a folder this program does not hold";
            try {
                first->closeStudy(study);
            } catch (const std::exception&) {
                // What the refused write left unsaved.
            }
            first.reset();
            other.reset();
            if (fault.replaced) {
                fs::remove_all(folder.path());
                fs::rename(away, folder.path());
            }
        }
    }
}

// Each of the studies (by number) opens with its recording of 4 s.
void expectEachOpensRecorded(TVclErgoDatabase& db, const std::map<int, std::string>& studies)
{
    for (const auto& [id, surname] : studies) {
        try {
            TErgoStudy* study = db.openStudy(id);
            ASSERT_NE(study, nullptr) << "study " << id;
            EXPECT_EQ(study->signal->getSampleCount(), 1000) << "study " << id;
            db.closeStudy(study);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "study " << id << ": " << e.what();
        }
    }
}

// The surname each study the next program lists belongs to, by study
// number, as the patient index names it; "(header: <surname>)" beside it
// when the study's own recording names another patient (a study whose
// files were written over by another's).
std::map<int, std::string> listedSurnames(const TTempDir& folder, TVclErgoDatabase& db)
{
    std::map<int, std::string> out;
    StudySummary s;
    std::vector<StudySummary> listed;
    for (bool ok = db.getFirstStudy(&s); ok; ok = db.getNextStudy(&s)) listed.push_back(s);
    for (const StudySummary& study : listed) {
        PatientData patient;
        std::string surname = db.getPatient(study.patientId, &patient) ? fixedtext::read(patient.surname) : "(none)";
        char name[32];
        std::snprintf(name, sizeof name, "%08d.ecg", study.id);
        PatientData recorded;
        if (!studyfiles::readPatientFromEcgHeader(folder.file(name), recorded)) {
            surname += " (no recording)";
        } else if (fixedtext::read(recorded.surname) != surname) {
            surname += " (header: " + fixedtext::read(recorded.surname) + ")";
        }
        out[study.id] = surname;
    }
    return out;
}

// After both programs, at a fresh start: the studies from before and the
// other program's are listed under their own patients, each opens and
// still names its own patient in its recording after, no listed study
// names another, and the other program's patient is listed.
void FolderWriter::expectEveryStudyUnderItsOwnPatient(const TTempDir& folder, const TOtherAtWork& other,
                                                      const std::string& answer)
{
    auto next = openDatabase(folder);
    ASSERT_FALSE(next->reviewOnly());
    ASSERT_EQ(other.patient.find_first_not_of("0123456789"), std::string::npos) << other.patient;
    ASSERT_EQ(other.study.find_first_not_of("0123456789"), std::string::npos) << other.study;
    std::map<int, std::string> expected = {{1, "Uno"}, {2, "Dos"}, {3, "Tres"}};
    expected[std::stoi(other.study)] = "Nuevo";
    for (const auto& [id, surname] : expected) {
        TErgoStudy* study = next->openStudy(id);
        EXPECT_NE(study, nullptr) << "study " << id << ": " << answer;
        if (study != nullptr) next->closeStudy(study);
    }
    const std::map<int, std::string> surnames = listedSurnames(folder, *next);
    for (const auto& [id, surname] : expected) {
        const auto listed = surnames.find(id);
        EXPECT_TRUE(listed != surnames.end() && listed->second == surname)
            << "study " << id << " not listed under " << surname << ": " << answer;
    }
    for (const auto& [id, surname] : surnames) {
        EXPECT_EQ(surname.find('('), std::string::npos) << "study " << id << ": " << surname;
    }
    PatientData patient;
    ASSERT_TRUE(next->getPatient(std::stoi(other.patient), &patient)) << answer;
    EXPECT_EQ(fixedtext::read(patient.surname), "Nuevo");
    EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{}) << answer;
}

// The first program restores five studies, or imports one, and is held
// while it fills the files of a study, before the first of them (its
// number chosen, no file holding it yet), or as it writes the indexes of a
// study whose files are all in place; meanwhile its lock file is deleted
// and a second program takes the folder and restores three studies of its
// own. Either the second program ends first and the first takes the lock
// again, reads the lists again and goes on under a number the second left
// it (the files being filled held theirs; without them it chooses the
// number again); or the second still holds the folder and the first stops,
// removing nothing, in the words of a lost lock, saying brought in the
// study that was whole on disk. Every study of both is listed once, under
// its own patient, and none is written over: the next program lists what
// the folder holds.
TEST_F(FolderWriter, aRestoreOrImportAcrossALostLock_listsEveryStudyOfBothOnceAndReplacesNone)
{
    // The road of a lock file that alone guards the folder: one taken away
    // lets another program in.
    const TLockFileAlone lockFileAlone;
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    TTempDir mine;
    db = openDatabase(mine);
    recordProcessedStudies({"Primero", "Segundo", "Tercero", "Cuarto", "Quinto"});
    const std::string myBackup = staging.file("mine.zip");
    db->archiveStudies({"1", "2", "3", "4", "5"}, myBackup.c_str());
    db.reset();
    const std::string myStudy = mine.file("00000001.*");
    // What the first program answers: the numbers the restore says it
    // brought in, then its failure ("error: " and the text); the import's
    // "imported" and its notes.
    const auto restoring = [&](TVclErgoDatabase& d) {
        std::string failure;
        try {
            d.restoreArchive(myBackup.c_str());
        } catch (const std::exception& e) {
            failure = std::string("; error: ") + e.what();
        }
        std::string answer = "brought in";
        for (const TRestoredStudy& study : d.lastRestore.studies) {
            if (study.newNumber != 0) answer += " " + std::to_string(study.newNumber);
        }
        return answer + failure;
    };
    const auto importing = [&](TVclErgoDatabase& d) {
        d.importStudyFiles(myStudy.c_str());
        std::string answer = "imported";
        for (const std::string& note : d.lastImportNotes) answer += "; " + note;
        return answer;
    };

    using TSurnames = std::multiset<std::string>;
    const TSurnames all = {"Primero", "Segundo", "Tercero", "Cuarto", "Quinto", "Uno", "Dos", "Tres"};
    const struct {
        const char* what;
        bool otherEndsFirst;
        std::function<std::string(TVclErgoDatabase&)> work;
        // The file the first program is held at, and what the other
        // program's restore answers.
        const char* heldAt;
        const char* otherAnswer;
        // What the first program answers ("LOST" stands for the lost
        // lock's words).
        const char* answer;
        TSurnames surnames;
    } cases[] = {
        {"a restore held filling a study, the other program ending first", true, restoring, "00000003.ecg.tmp", "6",
         "brought in 1 2 3 7 8", all},
        {"a restore held filling a study, the other program holding the folder", false, restoring,
         "00000003.ecg.tmp", "6", "brought in 1 2; error: LOST", {"Primero", "Segundo", "Uno", "Dos", "Tres"}},
        {"a restore held before a study's first file, the other program ending first", true, restoring,
         "00000003.study.tmp", "5", "brought in 1 2 6 7 8", all},
        {"a restore held before a study's first file, the other program holding the folder", false, restoring,
         "00000003.study.tmp", "5", "brought in 1 2; error: LOST", {"Primero", "Segundo", "Uno", "Dos", "Tres"}},
        {"a restore held at the indexes of a whole study, the other program ending first", true, restoring,
         "PATIENTS.tmp", "4", "brought in 1 5 6 7 8", all},
        {"a restore held at the indexes of a whole study, the other program holding the folder", false, restoring,
         "PATIENTS.tmp", "4", "brought in 1; error: LOST", {"Primero", "Uno", "Dos", "Tres"}},
        {"an import held filling the study, the other program ending first", true, importing, "00000001.ecg.tmp",
         "4", "imported", {"Primero", "Uno", "Dos", "Tres"}},
        {"an import held filling the study, the other program holding the folder", false, importing,
         "00000001.ecg.tmp", "4", "error: LOST", {"Uno", "Dos", "Tres"}},
        {"an import held before the study's first file, the other program ending first", true, importing,
         "00000001.study.tmp", "3", "imported", {"Primero", "Uno", "Dos", "Tres"}},
        {"an import held at the indexes of the whole study, the other program holding the folder", false, importing,
         "PATIENTS.tmp", "4", "imported; LOST", {"Primero", "Uno", "Dos", "Tres"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTempDir folder;
        const std::string lock = folder.file("LOCK");
        std::unique_ptr<TVclErgoDatabase> first;
        std::optional<TOtherProgram> other;
        const TPausedWork run = pauseAtFile(
            c.heldAt, [&] { first = openDatabase(folder); }, [&] { return c.work(*first); },
            [&] {
                ASSERT_TRUE(fs::remove(lock));
                other.emplace(folder.path().string(), settingsOf("other.ini"), acting);
                ASSERT_EQ(other->opened(), "open");
                EXPECT_EQ(other->ask("restore " + backup), c.otherAnswer);
                if (c.otherEndsFirst) other->stop();
            });
        ASSERT_TRUE(run.paused) << run.answer;
        std::string answer = c.answer;
        if (const size_t at = answer.find("LOST"); at != std::string::npos) answer.replace(at, 4, lostLockText(lock));
        EXPECT_EQ(run.answer, answer);
        other.reset();

        EXPECT_EQ(indexedStudies(folder), studiesOnDisk(folder));
        auto next = openDatabase(folder);
        ASSERT_FALSE(next->reviewOnly());
        const std::map<int, std::string> listed = listedSurnames(folder, *next);
        TSurnames surnames;
        std::string shown;
        std::set<int> numbers;
        for (const auto& [id, surname] : listed) {
            surnames.insert(surname);
            numbers.insert(id);
            shown += " " + std::to_string(id) + ":" + surname;
        }
        EXPECT_EQ(surnames, c.surnames) << shown;
        EXPECT_EQ(numbers, studiesOnDisk(folder)) << shown;
        expectEachOpensRecorded(*next, listed);
    }
}

// The numbers that name a file of the folder (a study's files, their
// temporary files and the damaged event files set aside).
std::set<int> numbersWithFiles(const TTempDir& folder)
{
    std::set<int> numbers;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 9 && name[8] == '.' && name.find_first_not_of("0123456789") == 8) {
            numbers.insert(std::stoi(name.substr(0, 8)));
        }
    }
    return numbers;
}

// A restore is held at each of its file calls in turn (each file made or
// opened for writing, each rename and link, the moment after its last check
// of the lock before a file is put in place); meanwhile its lock file is
// deleted and another program takes the folder and makes a new study, left
// unrecorded. The other program then ends, and the restore goes on and
// brings the study in; or it holds the folder, and the restore stops in the
// words of a lost lock. Both programs end, and the next start lists the
// other program's study with its patient and its seven files, and the study
// the restore said it brought in under its own patient, and no other: what
// the restore left of a study it did not bring in is gone, however far it
// got.
TEST_F(FolderWriter, aRestoreHeldAtEachFileCallWhileAnotherProgramTakesTheFolder_losesNothingAtTheNextStart)
{
    // The road of a lock file that alone guards the folder: one taken away
    // lets another program in.
    const TLockFileAlone lockFileAlone;
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    const std::string oneStudy = staging.file("one.zip");
    openDatabase(source)->archiveStudies({"2"}, oneStudy.c_str());
    // The restore's answer: each study brought in as "<number>:<surname>",
    // then its failure.
    const auto restoring = [&](TVclErgoDatabase& d) {
        std::string failure;
        try {
            d.restoreArchive(oneStudy.c_str());
        } catch (const std::exception& e) {
            failure = std::string("; error: ") + e.what();
        }
        std::string answer = "brought in";
        for (const TRestoredStudy& study : d.lastRestore.studies) {
            if (study.newNumber == 0) continue;
            answer += " " + std::to_string(study.newNumber) + ":" + study.patient.substr(study.patient.rfind(' ') + 1);
        }
        return answer + failure;
    };
    for (const bool otherEndsFirst : {true, false}) {
        int held = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::string(otherEndsFirst ? "the other program ending first" : "the other program holding "
                                                                                          "the folder") +
                         ", held at file call " + std::to_string(n));
            TTempDir folder;
            const std::string lock = folder.file("LOCK");
            std::unique_ptr<TVclErgoDatabase> first;
            std::optional<TOtherProgram> other;
            std::string othersStudy;
            const TPausedWork run = pauseAtFile(
                folder.path().string() + "/", n, [&] { first = openDatabase(folder); },
                [&] { return restoring(*first); },
                [&] {
                    ASSERT_TRUE(fs::remove(lock));
                    other.emplace(folder.path().string(), settingsOf("other.ini"), acting);
                    ASSERT_EQ(other->opened(), "open");
                    othersStudy = other->ask("new study");
                    if (otherEndsFirst) other->stop();
                });
            if (!run.paused) break;
            ++held;
            other.reset();
            ASSERT_TRUE(!othersStudy.empty() && othersStudy.find_first_not_of("0123456789") == std::string::npos)
                << othersStudy;
            const int othersNumber = std::stoi(othersStudy);
            std::map<int, std::string> said;
            const std::string saidPart = run.answer.substr(0, run.answer.find(';'));
            ASSERT_EQ(saidPart.rfind("brought in", 0), 0u) << run.answer;
            std::istringstream words(saidPart.substr(10));
            for (std::string word; words >> word;) said[std::stoi(word)] = word.substr(word.find(':') + 1);
            // Held at its last call, the restore has nothing left to write
            // when it goes on.
            if (otherEndsFirst) {
                EXPECT_EQ(run.answer, saidPart) << "every study brought in";
                EXPECT_EQ(said.size(), 1u) << run.answer;
            } else if (run.answer != saidPart) {
                EXPECT_EQ(run.answer, saidPart + "; error: " + lostLockText(lock));
            }

            auto next = openDatabase(folder);
            ASSERT_FALSE(next->reviewOnly());
            std::map<int, std::string> expected = said;
            expected[othersNumber] = "Nuevo";
            EXPECT_EQ(listedSurnames(folder, *next), expected) << run.answer;
            std::set<int> numbers;
            for (const auto& [id, surname] : expected) numbers.insert(id);
            EXPECT_EQ(numbersWithFiles(folder), numbers) << "files left at a number no study is listed under";
            for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
                EXPECT_TRUE(fs::is_regular_file(next->studyPath(othersNumber, ext))) << ext;
            }
            for (const auto& [id, surname] : expected) {
                try {
                    TErgoStudy* study = next->openStudy(id);
                    ASSERT_NE(study, nullptr) << "study " << id;
                    EXPECT_EQ(study->signal->getSampleCount(), id == othersNumber ? 0 : 1000) << "study " << id;
                    next->closeStudy(study);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "study " << id << ": " << e.what();
                }
            }
        }
        EXPECT_GT(held, 10) << "the restore was held at too few file calls";
    }
}

// The names in a folder, each after a blank.
std::string namesIn(const TTempDir& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) names.insert(entry.path().filename().string());
    std::string out;
    for (const std::string& name : names) out += " " + name;
    return out;
}

// On a network share, an import (and a restore, which brings a study in
// the same way) is held at each of its file calls in turn while the folder
// is swapped at its path (moved away, an empty one put there, as a share
// that dropped under its mount point); it then goes on, and the folder is
// put back once it ends. Nothing lands in the folder that lay at the path.
// The folder's next start lists the study exactly when the road said it
// came in, under its own patient, with no file left at a number no study is
// listed under; after a refusal the operator's retry brings it in once.
TEST_F(FolderWriter, aStudyBroughtInWhileTheFolderIsSwappedAtItsPath_isListedExactlyWhenSaidIn)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    const TLockFileAlone lockFileAlone;
    const std::string looseStudy = source.file("00000001.*");
    const std::string oneStudy = staging.file("one.zip");
    openDatabase(source)->archiveStudies({"1"}, oneStudy.c_str());
    // Each road's answer, and the numbers it said it brought in.
    using TBroughtIn = std::pair<std::string, std::set<int>>;
    const struct {
        const char* what;
        std::function<TBroughtIn(TVclErgoDatabase&)> bringIn;
    } roads[] = {
        {"an import",
         [&](TVclErgoDatabase& d) {
             try {
                 d.importStudyFiles(looseStudy.c_str());
             } catch (const std::exception& e) {
                 return TBroughtIn{std::string("error: ") + e.what(), {}};
             }
             std::string answer = "imported";
             for (const std::string& note : d.lastImportNotes) answer += "; " + note;
             // The first number free in the folders below.
             return TBroughtIn{answer, {4}};
         }},
        {"a restore",
         [&](TVclErgoDatabase& d) {
             std::string answer = "restored";
             try {
                 d.restoreArchive(oneStudy.c_str());
             } catch (const std::exception& e) {
                 answer = std::string("error: ") + e.what();
             }
             std::set<int> numbers;
             for (const TRestoredStudy& study : d.lastRestore.studies) {
                 if (study.newNumber != 0) numbers.insert(study.newNumber);
             }
             return TBroughtIn{answer, numbers};
         }},
    };
    for (const auto& road : roads) {
        int held = 0;
        int saidIn = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::string(road.what) + ", held at file call " + std::to_string(n));
            TTempDir folder;
            ASSERT_EQ(openDatabase(folder)->restoreArchive(backup.c_str()), 3);
            const fs::path away = folder.path().string() + ".away";
            std::unique_ptr<TVclErgoDatabase> first;
            const TPausedWork run = pauseAtFile(
                folder.path().string() + "/", n, [&] { first = openDatabase(folder); },
                [&] {
                    const TBroughtIn said = road.bringIn(*first);
                    std::string answer = said.first + " |";
                    for (const int id : said.second) answer += " " + std::to_string(id);
                    return answer;
                },
                [&] {
                    fs::rename(folder.path(), away);
                    fs::create_directory(folder.path());
                });
            if (!run.paused) break;
            ++held;
            EXPECT_EQ(namesIn(folder), "") << "written in the folder that lay at the path";
            fs::remove_all(folder.path());
            fs::rename(away, folder.path());

            std::map<int, std::string> expected = {{1, "Uno"}, {2, "Dos"}, {3, "Tres"}};
            std::istringstream saidNumbers(run.answer.substr(run.answer.rfind('|') + 1));
            for (int id = 0; saidNumbers >> id;) expected[id] = "Uno";
            const bool broughtIn = expected.size() > 3;
            if (broughtIn) ++saidIn;
            std::set<int> numbers;
            for (const auto& [id, surname] : expected) numbers.insert(id);
            auto next = openDatabase(folder);
            ASSERT_FALSE(next->reviewOnly());
            EXPECT_EQ(listedSurnames(folder, *next), expected) << run.answer;
            EXPECT_EQ(numbersWithFiles(folder), numbers) << run.answer << "\nin the folder:" << namesIn(folder);
            expectEachOpensRecorded(*next, expected);
            if (broughtIn) continue;
            // The operator tries again.
            EXPECT_EQ(road.bringIn(*next).second.size(), 1u);
            const std::map<int, std::string> again = listedSurnames(folder, *next);
            EXPECT_EQ(std::count_if(again.begin(), again.end(), [](const auto& s) { return s.second == "Uno"; }), 2)
                << run.answer;
        }
        EXPECT_GT(held, 10) << "the road was held at too few file calls";
        EXPECT_GT(saidIn, 0) << "no held road was said to have brought its study in";
    }
}

// An import and a restore, held at each of their file calls in turn while
// another folder is put at the folder's path (the folder moved away, an
// empty one in its place, as a share that dropped under its mount point):
// whatever step the folder went at, the road that does not bring the study
// in says the folder was moved or replaced, in the words every change is
// refused with then. The copies it made, read and checked lay out of its
// sight: it never blames the operator's files or the backup.
TEST_F(FolderWriter, aFolderSwappedAtItsPathAtAnyStepOfAnImportOrARestore_isSaidAsTheFolderNeverAsTheSource)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    const std::string looseStudy = source.file("00000001.*");
    const std::string oneStudy = staging.file("one.zip");
    openDatabase(source)->archiveStudies({"1"}, oneStudy.c_str());
    const std::string restoreFaults[] = {"none", "damaged backup", "unreadable backup", "invalid data",
                                         "full disk", "failed", "not reached"};
    const struct {
        const char* what;
        // The answer: "in" when the study came in, else what was said.
        std::function<std::string(TVclErgoDatabase&)> bringIn;
    } roads[] = {
        {"an import",
         [&](TVclErgoDatabase& d) {
             try {
                 d.importStudyFiles(looseStudy.c_str());
             } catch (const std::exception& e) {
                 return std::string("error: ") + e.what();
             }
             std::string answer = "in";
             for (const std::string& note : d.lastImportNotes) answer += " | " + note;
             return answer;
         }},
        {"a restore",
         [&](TVclErgoDatabase& d) {
             std::string answer = "in";
             try {
                 d.restoreArchive(oneStudy.c_str());
             } catch (const std::exception& e) {
                 answer = std::string("error: ") + e.what();
             }
             for (const TRestoredStudy& study : d.lastRestore.studies) {
                 answer += " | " + (study.newNumber != 0 ? std::string("brought in")
                                                         : restoreFaults[static_cast<int>(study.fault)] + ": " +
                                                               study.detail);
             }
             return answer;
         }},
    };
    // What blames the operator's files or the backup, or is no text of the
    // program's.
    const char* const blames[] = {"vacía o incompleta", "no existe",      "error opening file", "no es válido",
                                  "no son válidos",     "dañad",          "Falta el archivo",   "damaged backup",
                                  "invalid data",       "Cannot",         source.path().c_str()};
    // Both the folder's own lock and the lock file alone (a share).
    for (const bool share : {false, true}) {
        std::optional<TLockFileAlone> lockFileAlone;
        if (share) lockFileAlone.emplace();
        for (const auto& road : roads) {
            int held = 0;
            int saidSwapped = 0;
            for (int n = 1;; ++n) {
                SCOPED_TRACE(std::string(road.what) + (share ? " on a share" : " on a local disk") +
                             ", held at file call " + std::to_string(n));
                TTempDir folder;
                ASSERT_EQ(openDatabase(folder)->restoreArchive(backup.c_str()), 3);
                const fs::path away = folder.path().string() + ".away";
                std::unique_ptr<TVclErgoDatabase> first;
                const TPausedWork run = pauseAtFile(
                    folder.path().string() + "/", n, [&] { first = openDatabase(folder); },
                    [&] { return road.bringIn(*first); },
                    [&] {
                        fs::rename(folder.path(), away);
                        fs::create_directory(folder.path());
                    });
                if (!run.paused) break;
                ++held;
                fs::remove_all(folder.path());
                fs::rename(away, folder.path());
                const std::string swapped =
                    "Este programa no guarda cambios en la base de datos porque la carpeta " + folder.path().string() +
                    " ya no es la que abrió: fue movida o reemplazada (una carpeta compartida que se desconectó, un "
                    "disco que se desmontó). Los vuelve a guardar cuando esa carpeta esté otra vez en su lugar; si no "
                    "vuelve, cierre este programa y vuelva a iniciarlo.";
                for (const char* blame : blames) EXPECT_EQ(run.answer.find(blame), std::string::npos) << run.answer;
                if (run.answer.rfind("in", 0) == 0 && run.answer.find("not reached") == std::string::npos &&
                    run.answer.find(swapped) == std::string::npos) {
                    // Brought in before the folder went, with nothing left
                    // to write.
                    continue;
                }
                ++saidSwapped;
                EXPECT_NE(run.answer.find(swapped), std::string::npos) << run.answer;
                // Each study not brought in is said so, and only so.
                for (size_t at = run.answer.find(" | "); at != std::string::npos; at = run.answer.find(" | ", at + 3)) {
                    const std::string part = run.answer.substr(at + 3, run.answer.find(" | ", at + 3) - at - 3);
                    if (part == "brought in" || part == "not reached: " || part == swapped) continue;
                    EXPECT_EQ(part, "failed: " + swapped) << run.answer;
                }
            }
            EXPECT_GT(held, 10) << "the road was held at too few file calls";
            EXPECT_GT(saidSwapped, 5) << "the road was said refused at too few file calls";
        }
    }
}

// The files of a folder named as a new study's creation marker.
std::vector<std::string> creationMarkers(const TTempDir& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        if (name.find(".creation.tmp") != std::string::npos) out.push_back(name);
    }
    return out;
}

// The files of the new study being made at number 4 (the first free one
// of the folders the creation tests make), its marker among them, each
// after a blank.
std::string creationsFilesIn(const TTempDir& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("00000004.", 0) == 0) names.insert(name);
    }
    std::string out;
    for (const std::string& name : names) out += " " + name;
    return out;
}

// Each creation marker in the folder made to name another computer as its
// writer, as one written across a share does; the file itself, and so its
// lock, stays.
void nameAnotherComputer(const TTempDir& folder)
{
    for (const std::string& name : creationMarkers(folder)) {
        std::string text = readFileBytes(folder.file(name));
        const size_t host = text.find("\nhost ");
        ASSERT_NE(host, std::string::npos) << text;
        text.replace(host + 6, text.find('\n', host + 1) - host - 6, "otro-equipo");
        std::fstream file(folder.file(name), std::ios::in | std::ios::out | std::ios::binary);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
}

// Every patient the program lists, by number, with the surname.
std::map<int, std::string> listedPatients(TVclErgoDatabase& db)
{
    std::map<int, std::string> out;
    PatientData patient;
    for (bool ok = db.getFirstPatient(&patient); ok; ok = db.getNextPatient(&patient)) {
        out[patient.id] = fixedtext::read(patient.surname);
    }
    return out;
}

// A new study is made (its patient added first, as the new-study road
// does) and held at each of its file calls in turn; meanwhile the lock file
// is deleted or replaced, and a second program starts, tries to add a
// patient and to make a study, and ends or keeps running. Where the folder's
// own lock guards it, the second program only reviews, in the words of a
// folder in use, and the creation goes on to its end. Where the lock file
// alone guards it, the second program takes the folder: it adds its patient
// and makes its study, never listing, taking or removing the files of the
// creation going on; the first is refused at its next file or list in the
// program's words, and takes away what it made of the study, or it
// finishes, as far as it got before the second took the folder. After both,
// and after a fresh start, every listed study opens under its own patient,
// no study or patient of either program is lost or given to another, no
// file lies at a number no study is listed under and no creation marker is
// left.
// Each road of the lock is a test of its own, so that shares of the run
// take them apart: each holds a real process at every file call.
class FolderWriterCreation : public FolderWriter, public testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Roads, FolderWriterCreation, testing::Values(0, 1));

TEST_P(FolderWriterCreation, aCreationHeldAtEachFileCallWhileItsLockFileIsTakenAway_losesNothingOfEitherProgram)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    const std::string heldElsewhere =
        "Este programa abrió la base de datos solo para consulta porque otro programa la estaba usando cuando se "
        "inició, y no guarda ningún cambio. Para trabajar en ella, cierre el otro programa si sigue abierto y vuelva "
        "a iniciar este.";
    const std::string patientKept =
        "El estudio no se creó, pero su paciente quedó en la lista de pacientes: no se pudo quitarlo de ella.";
    // "patient <number>; created <number>", or the refusal: "patient
    // <number>; error: <text>" once the patient is added, else "error:
    // <text>".
    // Where the road stands between its patient and its study: the file
    // the test holds it at there.
    const std::string patientPlaced = staging.file("patient placed");
    const auto creating = [&](TVclErgoDatabase& d) {
        PatientData patient;
        fixedtext::store(patient.surname, "Primero");
        std::string answer;
        try {
            d.addPatient(&patient);
            answer = "patient " + std::to_string(patient.id) + "; ";
            std::ofstream{patientPlaced};
            StudySummary s = recordingSummary();
            TErgoStudy* study = d.createStudy(&s);
            const int id = study->id;
            d.closeStudy(study);
            return answer + "created " + std::to_string(id);
        } catch (const std::exception& e) {
            return answer + "error: " + e.what();
        }
    };
    const auto number = [](const std::string& text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos ? std::stoi(text) : 0;
    };
    const std::string systemTexts[] = {std::strerror(ENOLCK), std::strerror(ESTALE)};
    const struct {
        const char* what;
        bool lockFileAlone;
    } roads[] = {{"the folder's own lock", false}, {"the lock file alone", true}};
    {
        const auto& road = roads[GetParam()];
        std::optional<TLockFileAlone> lockFileAlone;
        if (road.lockFileAlone) lockFileAlone.emplace();
        for (const TLockTakenAway& way : lockTakenAwayWays()) {
            for (const bool otherEndsFirst : {true, false}) {
                int held = 0;
                int refused = 0;
                // Held first just after its patient is placed, before the
                // study begins; then at each file call of the road.
                for (int n = 0;; ++n) {
                    SCOPED_TRACE(std::string(road.what) + ", the lock file " + way.what +
                                 (otherEndsFirst ? ", the other program ending first" : ", the other program running") +
                                 (n == 0 ? std::string(", held just after its patient is placed")
                                         : ", held at file call " + std::to_string(n)));
                    TTempDir folder;
                    ASSERT_EQ(openDatabase(folder)->restoreArchive(backup.c_str()), 3);
                    const std::string lock = folder.file("LOCK");
                    std::unique_ptr<TVclErgoDatabase> first;
                    TOtherAtWork other;
                    std::string creationsFiles;
                    const TPausedWork run = pauseAtFile(
                        n == 0 ? patientPlaced : folder.path().string() + "/", std::max(n, 1),
                        [&] { first = openDatabase(folder); }, [&] { return creating(*first); },
                        [&] {
                            way.takeAway(lock);
                            // With the lock file renamed, the creation
                            // stands for one on another computer that shares
                            // the folder: its marker names another.
                            if (std::string(way.what) == "renamed") nameAnotherComputer(folder);
                            const std::string before = creationsFilesIn(folder);
                            otherAddsAPatientAndAStudy(folder, otherEndsFirst, other);
                            // The other program's start took nothing of
                            // the creation going on.
                            EXPECT_EQ(creationsFilesIn(folder), before);
                        });
                    if (!run.paused) break;
                    ++held;
                    other.program.reset();
                    if (!road.lockFileAlone) {
                        EXPECT_EQ(other.patient, "error: " + heldElsewhere);
                        EXPECT_EQ(other.study, "error: " + heldElsewhere);
                        EXPECT_EQ(run.answer, "patient 4; created 4");
                    } else {
                        EXPECT_NE(number(other.patient), 0) << other.patient;
                        EXPECT_NE(number(other.study), 0) << other.study;
                        for (const std::string& system : systemTexts) {
                            EXPECT_EQ(run.answer.find(system), std::string::npos) << run.answer;
                        }
                    }
                    // What each program said it made, and so what the
                    // folder must hold.
                    std::map<int, std::string> studies = {{1, "Uno"}, {2, "Dos"}, {3, "Tres"}};
                    std::map<int, std::string> patients = studies;
                    int firstsPatient = 0;
                    if (run.answer.rfind("patient ", 0) == 0) firstsPatient = std::stoi(run.answer.substr(8));
                    if (const size_t at = run.answer.find("created "); at != std::string::npos) {
                        studies[std::stoi(run.answer.substr(at + 8))] = "Primero";
                    } else {
                        ++refused;
                    }
                    const bool firstsPatientStays = run.answer.find("created ") != std::string::npos ||
                                                    run.answer.find(patientKept) != std::string::npos;
                    if (firstsPatient != 0 && firstsPatientStays) patients[firstsPatient] = "Primero";
                    for (const int others : {number(other.patient), number(other.study)}) {
                        if (others != 0) patients[others] = "Nuevo";
                    }
                    if (number(other.study) != 0) studies[number(other.study)] = "Nuevo";
                    std::set<int> numbers;
                    for (const auto& [id, surname] : studies) numbers.insert(id);
                    // The refused creation took its files away itself.
                    EXPECT_EQ(creationMarkers(folder), std::vector<std::string>{}) << run.answer;
                    EXPECT_EQ(numbersWithFiles(folder), numbers) << run.answer << "\nin the folder:" << namesIn(folder);

                    auto next = openDatabase(folder);
                    ASSERT_FALSE(next->reviewOnly());
                    EXPECT_EQ(listedSurnames(folder, *next), studies) << run.answer;
                    EXPECT_EQ(listedPatients(*next), patients) << run.answer;
                    EXPECT_EQ(numbersWithFiles(folder), numbers) << "files left at a number no study is listed under";
                    for (const auto& [id, surname] : studies) {
                        try {
                            TErgoStudy* study = next->openStudy(id);
                            ASSERT_NE(study, nullptr) << "study " << id;
                            EXPECT_FALSE(study->readOnly) << "study " << id;
                            next->closeStudy(study);
                        } catch (const std::exception& e) {
                            ADD_FAILURE() << "study " << id << ": " << e.what();
                        }
                    }
                }
                EXPECT_GT(held, 10) << "the creation was held at too few file calls";
                if (road.lockFileAlone) {
                    EXPECT_GT(refused, 3) << "the creation was refused at too few file calls";
                }
            }
        }
    }
}

// Where the lock file alone guards the folder: the new-study road is held
// just after its patient is placed, its lock file is deleted, and another
// program takes that patient out of the list (the operator's organizer),
// then makes a patient and a study of its own, or a patient alone, which
// takes the number the first program's patient had; and ends. The first
// program takes the lock again and reads the lists again: without its very
// patient (another record at that number is not it) it makes no study, and
// says why in the program's words. The other program's patient and study
// are listed as it made them, and nothing of the refused study is left.
TEST_F(FolderWriter, aNewStudyWhosePatientAnotherProgramTookOut_isRefusedInTheProgramsWords)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    const TLockFileAlone lockFileAlone;
    const std::string patientPlaced = staging.file("patient placed");
    const struct {
        const char* what;
        const char* othersCommand;
        std::map<int, std::string> studies;
    } cases[] = {
        {"a patient and a study", "new study", {{1, "Uno"}, {2, "Dos"}, {3, "Tres"}, {4, "Nuevo"}}},
        {"a patient without a study", "add patient", {{1, "Uno"}, {2, "Dos"}, {3, "Tres"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("the other program makes ") + c.what);
        TTempDir folder;
        ASSERT_EQ(openDatabase(folder)->restoreArchive(backup.c_str()), 3);
        std::unique_ptr<TVclErgoDatabase> first;
        std::string others;
        const TPausedWork run = pauseAtFile(
            patientPlaced, 1, [&] { first = openDatabase(folder); },
            [&] {
                PatientData patient;
                fixedtext::store(patient.surname, "Primero");
                first->addPatient(&patient);
                std::ofstream{patientPlaced};
                StudySummary s = recordingSummary();
                TErgoStudy* study = first->createStudy(&s);
                first->closeStudy(study);
                return "created " + std::to_string(study->id);
            },
            [&] {
                ASSERT_TRUE(fs::remove(folder.file("LOCK")));
                TOtherProgram other(folder.path().string(), settingsOf("other.ini"), acting);
                ASSERT_EQ(other.opened(), "open");
                EXPECT_EQ(other.ask("delete patient 4"), "deleted");
                others = other.ask(c.othersCommand);
            });
        fs::remove(patientPlaced);
        ASSERT_TRUE(run.paused);
        EXPECT_EQ(run.answer,
                  "error: Este cambio no se guardó: otro programa pudo modificar la base de datos mientras este "
                  "programa no tenía su archivo de bloqueo. Vuelva a hacerlo; este programa leerá antes la base de "
                  "datos otra vez.");
        // The number the first program's patient had, free again.
        ASSERT_EQ(others, "4");
        auto next = openDatabase(folder);
        EXPECT_EQ(listedSurnames(folder, *next), c.studies);
        EXPECT_EQ(listedPatients(*next), (std::map<int, std::string>{{1, "Uno"}, {2, "Dos"}, {3, "Tres"}, {4, "Nuevo"}}));
        std::set<int> numbers;
        for (const auto& [id, surname] : c.studies) numbers.insert(id);
        EXPECT_EQ(numbersWithFiles(folder), numbers) << namesIn(folder);
    }
}

// A line through a pipe, and back; empty once the other end is gone.
void sendLine(int fd, const std::string& line)
{
    const std::string text = line + "\n";
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::string readLine(int fd)
{
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

// Where the lock file alone guards the folder: a new study is made by a copy
// of the program in another process namespace of this computer (a
// sandboxed or container copy, with process numbers and a /proc of its
// own), held just after its study file is placed; meanwhile its lock file
// is deleted and another program starts here, adds a patient and makes a
// study, and ends. The creation's marker names a process number that is
// another process here; its lock is held: the start takes nothing of the
// creation going on. After both, every study either program said made
// opens under its own patient, no file lies at a number no study is listed
// under and no marker is left.
TEST_F(FolderWriter, aCreationInAnotherProcessNamespace_isKeptByAStartThatCannotSeeItsProcess)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    const TLockFileAlone lockFileAlone;
    TTempDir folder;
    ASSERT_EQ(openDatabase(folder)->restoreArchive(backup.c_str()), 3);
    int toTest[2];
    int toCopy[2];
    ASSERT_EQ(::pipe(toTest), 0);
    ASSERT_EQ(::pipe(toCopy), 0);
    const pid_t copy = ::fork();
    ASSERT_GE(copy, 0);
    if (copy == 0) {
        // The sandbox: a process namespace whose first process only holds
        // it open, and the program's copy the second, with its own /proc.
        ::close(toTest[0]);
        ::close(toCopy[1]);
        if (::unshare(CLONE_NEWPID) != 0) {
            sendLine(toTest[1], std::string("skip: no new process namespace (") + std::strerror(errno) + ")");
            ::_exit(0);
        }
        const pid_t first = ::fork();
        if (first == 0) {
            for (;;) ::pause();
        }
        std::unique_ptr<TVclErgoDatabase> program;
        const TPausedWork run = pauseAtFile(
            folder.file("00000004.ecg"), 1,
            [&] {
                if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    ::mount("proc", "/proc", "proc", 0, nullptr) != 0) {
                    throw std::runtime_error(std::string("skip: no /proc of its own (") + std::strerror(errno) + ")");
                }
                program = openDatabase(folder);
            },
            [&] {
                PatientData patient;
                fixedtext::store(patient.surname, "Primero");
                std::string answer;
                try {
                    program->addPatient(&patient);
                    answer = "patient " + std::to_string(patient.id) + "; ";
                    StudySummary summary = recordingSummary();
                    TErgoStudy* study = program->createStudy(&summary);
                    const int id = study->id;
                    program->closeStudy(study);
                    return answer + "created " + std::to_string(id);
                } catch (const std::exception& e) {
                    return answer + "error: " + e.what();
                }
            },
            [&] {
                sendLine(toTest[1], "held");
                readLine(toCopy[0]);
            });
        ::kill(first, SIGKILL);
        ::waitpid(first, nullptr, 0);
        std::string answer = run.answer;
        std::replace(answer.begin(), answer.end(), '\n', ' ');
        sendLine(toTest[1], (run.paused ? "answer " : "unheld ") + answer);
        ::_exit(0);
    }
    ::close(toTest[1]);
    ::close(toCopy[0]);
    std::string said = readLine(toTest[0]);
    std::string before;
    TOtherAtWork other;
    if (said == "held") {
        before = creationsFilesIn(folder);
        EXPECT_EQ(creationMarkers(folder).size(), 1u) << before;
        ASSERT_TRUE(fs::remove(folder.file("LOCK")));
        otherAddsAPatientAndAStudy(folder, true, other);
        // The other program's start took nothing of the creation going on.
        EXPECT_EQ(creationsFilesIn(folder), before);
        sendLine(toCopy[1], "go on");
        said = readLine(toTest[0]);
    }
    ::close(toTest[0]);
    ::close(toCopy[1]);
    ::waitpid(copy, nullptr, 0);
    if (said.rfind("skip: ", 0) == 0 || said.find("error: skip: ") != std::string::npos) {
        GTEST_SKIP() << "this machine gives no process namespace with its own /proc: " << said;
    }
    ASSERT_EQ(said.rfind("answer ", 0), 0u) << said;
    const std::string answer = said.substr(7);
    // What each program said it made, and so what the folder must hold.
    std::map<int, std::string> studies = {{1, "Uno"}, {2, "Dos"}, {3, "Tres"}};
    std::map<int, std::string> patients = studies;
    ASSERT_EQ(answer.rfind("patient 4; ", 0), 0u) << answer;
    if (const size_t at = answer.find("created "); at != std::string::npos) {
        studies[std::stoi(answer.substr(at + 8))] = "Primero";
        patients[4] = "Primero";
    }
    patients[std::stoi(other.patient)] = "Nuevo";
    patients[std::stoi(other.study)] = "Nuevo";
    studies[std::stoi(other.study)] = "Nuevo";
    std::set<int> numbers;
    for (const auto& [id, surname] : studies) numbers.insert(id);
    EXPECT_EQ(creationMarkers(folder), std::vector<std::string>{}) << answer;
    auto next = openDatabase(folder);
    ASSERT_FALSE(next->reviewOnly());
    EXPECT_EQ(listedSurnames(folder, *next), studies) << answer;
    for (const auto& [id, surname] : patients) {
        PatientData patient;
        EXPECT_TRUE(next->getPatient(id, &patient) && fixedtext::read(patient.surname) == surname)
            << "patient " << id << " is not " << surname << ": " << answer;
    }
    EXPECT_EQ(numbersWithFiles(folder), numbers) << answer << "\nin the folder:" << namesIn(folder);
    for (const auto& [id, surname] : studies) {
        try {
            TErgoStudy* study = next->openStudy(id);
            EXPECT_NE(study, nullptr) << "study " << id;
            if (study != nullptr) next->closeStudy(study);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "study " << id << ": " << e.what();
        }
    }
}

// Where the lock file alone guards the folder: a new study is held at each
// of its file calls while its lock file is deleted and another program
// starts and rebuilds the lists from the studies' files ("Restablecer
// datos"). A creation under way is nobody's study yet: the rebuild neither
// lists it nor takes its patient from its recording, so the creation,
// refused, takes its files away without leaving an entry that cannot open.
TEST_F(FolderWriter, aRebuildWhileAnotherProgramCreatesAStudy_listsNothingOfTheCreation)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    const TLockFileAlone lockFileAlone;
    const auto creating = [](TVclErgoDatabase& d) {
        PatientData patient;
        fixedtext::store(patient.surname, "Primero");
        try {
            d.addPatient(&patient);
            StudySummary s = recordingSummary();
            TErgoStudy* study = d.createStudy(&s);
            const int id = study->id;
            d.closeStudy(study);
            return "created " + std::to_string(id);
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
    };
    int held = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("held at file call " + std::to_string(n));
        TTempDir folder;
        ASSERT_EQ(openDatabase(folder)->restoreArchive(backup.c_str()), 3);
        std::unique_ptr<TVclErgoDatabase> first;
        std::string rebuilt;
        bool underWay = false;
        const TPausedWork run = pauseAtFile(
            folder.path().string() + "/", n, [&] { first = openDatabase(folder); },
            [&] { return creating(*first); },
            [&] {
                // Under way once any file of it lies in the folder until
                // STUDIES lists it, and all that while under its marker,
                // made before the first of them.
                underWay = !creationsFilesIn(folder).empty() && indexedStudies(folder).count(4) == 0;
                if (underWay) {
                    EXPECT_EQ(creationMarkers(folder).size(), 1u) << creationsFilesIn(folder);
                }
                ASSERT_TRUE(fs::remove(folder.file("LOCK")));
                TOtherProgram other(folder.path().string(), settingsOf("other.ini"), acting);
                ASSERT_EQ(other.opened(), "open");
                rebuilt = other.ask("rebuild");
            });
        if (!run.paused) break;
        ++held;
        // A creation under way when the other program took the folder
        // is not listed by it, whole or not (once listed, the study is
        // closed with its files written, and the rebuild lists it).
        if (underWay) {
            EXPECT_EQ(rebuilt.substr(0, rebuilt.find(';')), "studies 1 2 3") << rebuilt;
        }
        std::map<int, std::string> studies = {{1, "Uno"}, {2, "Dos"}, {3, "Tres"}};
        std::set<int> numbers = {1, 2, 3};
        if (const size_t at = run.answer.find("created "); at != std::string::npos) {
            studies[std::stoi(run.answer.substr(at + 8))] = "Primero";
            numbers.insert(std::stoi(run.answer.substr(at + 8)));
        }
        auto next = openDatabase(folder);
        ASSERT_FALSE(next->reviewOnly());
        EXPECT_EQ(listedSurnames(folder, *next), studies) << run.answer;
        EXPECT_EQ(numbersWithFiles(folder), numbers) << run.answer << "\nin the folder:" << namesIn(folder);
        EXPECT_EQ(creationMarkers(folder), std::vector<std::string>{}) << run.answer;
        for (const auto& [id, surname] : studies) {
            try {
                TErgoStudy* study = next->openStudy(id);
                ASSERT_NE(study, nullptr) << "study " << id;
                next->closeStudy(study);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "study " << id << ": " << e.what();
            }
        }
    }
    EXPECT_GT(held, 10) << "the creation was held at too few file calls";
}

// What the first program does in the table tests: adds the patient
// "Primero" and, for a new study, makes one for it. Answers what it made.
std::string addFirstsPatient(TVclErgoDatabase& first, bool newStudy)
{
    PatientData patient;
    fixedtext::store(patient.surname, "Primero");
    first.addPatient(&patient);
    if (!newStudy) return "added " + std::to_string(patient.id);
    StudySummary s = recordingSummary();
    TErgoStudy* study = first.createStudy(&s);
    const std::string out = "created " + std::to_string(study->id);
    first.closeStudy(study);
    return out;
}

// What a road says of a failure: its text, and for a write refused, the
// cause the road words it with.
std::string said(const std::exception& e)
{
    std::string out = e.what();
    const auto cause = [&](const std::exception& refusal) {
        if (const auto* write = dynamic_cast<const EWriteError*>(&refusal)) {
            out += " | " + filefailure::causeText(write->error());
        }
    };
    cause(e);
    if (const auto* kept = dynamic_cast<const EChangeKept*>(&e)) {
        try {
            std::rethrow_exception(kept->refusal());
        } catch (const std::exception& refusal) {
            out += " | ";
            out += refusal.what();
            cause(refusal);
        }
    }
    return out;
}

// Where the lock file alone guards the folder, a new study, an import and a
// restore are each held at each of their file calls in turn while the lock
// file is deleted and another program takes the folder, adds a patient and
// makes a study, then ends or keeps running. Whatever each road says of
// it is in the program's words, never the system's text for the error the
// folder's own check gives a refused write.
class FolderWriterLostLockRoad : public FolderWriter, public testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Roads, FolderWriterLostLockRoad, testing::Values(0, 1, 2));

TEST_P(FolderWriterLostLockRoad, aRoadHeldAtEachFileCallAcrossALostLock_saysItInTheProgramsWords)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    const TLockFileAlone lockFileAlone;
    TTempDir loose;
    {
        auto d = openDatabase(loose);
        ASSERT_EQ(d->restoreArchive(backup.c_str()), 3);
    }
    const std::string looseStudy = loose.file("00000001.*");
    const struct {
        const char* what;
        std::function<std::string(TVclErgoDatabase&)> work;
    } roads[] = {
        {"a new study",
         [&](TVclErgoDatabase& d) {
             try {
                 return acting(d, "new study");
             } catch (const std::exception& e) {
                 return said(e);
             }
         }},
        {"an import",
         [&](TVclErgoDatabase& d) {
             try {
                 d.importStudyFiles(looseStudy.c_str());
                 return std::string("imported");
             } catch (const std::exception& e) {
                 return said(e);
             }
         }},
        {"a restore",
         [&](TVclErgoDatabase& d) {
             std::string out = "restored";
             try {
                 d.restoreArchive(backup.c_str());
             } catch (const std::exception& e) {
                 out = said(e);
             }
             if (d.lastRestore.stopError != 0) out += " | " + filefailure::causeText(d.lastRestore.stopError);
             for (const TRestoredStudy& study : d.lastRestore.studies) out += " | " + study.detail;
             return out;
         }},
    };
    const std::string systemTexts[] = {std::strerror(ENOLCK), std::strerror(ESTALE)};
    {
        const auto& road = roads[GetParam()];
        for (const bool otherEndsFirst : {true, false}) {
            int held = 0;
            for (int n = 1;; ++n) {
                SCOPED_TRACE(std::string(road.what) +
                             (otherEndsFirst ? ", the other program ending first" : ", the other program running") +
                             ", held at file call " + std::to_string(n));
                TTempDir folder;
                std::unique_ptr<TVclErgoDatabase> first;
                TOtherAtWork other;
                const TPausedWork run = pauseAtFile(
                    folder.path().string() + "/", n, [&] { first = openDatabase(folder); },
                    [&] { return road.work(*first); },
                    [&] {
                        ASSERT_TRUE(fs::remove(folder.file("LOCK")));
                        otherAddsAPatientAndAStudy(folder, otherEndsFirst, other);
                    });
                if (!run.paused) break;
                ++held;
                for (const std::string& system : systemTexts) {
                    EXPECT_EQ(run.answer.find(system), std::string::npos) << run.answer;
                }
            }
            EXPECT_GT(held, 3) << "the road was held at too few file calls";
        }
    }
}

// The study and patient numbers a program lists.
std::pair<std::set<int>, std::set<int>> listedNumbers(TVclErgoDatabase& db)
{
    std::pair<std::set<int>, std::set<int>> out;
    StudySummary s;
    for (bool ok = db.getFirstStudy(&s); ok; ok = db.getNextStudy(&s)) out.first.insert(s.id);
    PatientData p;
    for (bool ok = db.getFirstPatient(&p); ok; ok = db.getNextPatient(&p)) out.second.insert(p.id);
    return out;
}

std::string numbersText(const std::set<int>& numbers)
{
    std::string out;
    for (const int n : numbers) out += (out.empty() ? "" : " ") + std::to_string(n);
    return out;
}

// Where the lock file alone guards the folder, the first program adds a
// patient, or makes a new study (its patient, then its study), and is held
// at each of its calls on one table's path in turn, the moment between the
// folder's last check and the table's rename among them; meanwhile its lock
// file is deleted, and another program starts, adds a patient, makes a
// study, and ends or keeps running. The first program's table never takes
// the place of the other's: its change is refused in its own words, and
// the lists it shows next are what the tables hold. At the next start the
// other program's study is listed under the other program's patient, its
// patients are listed as it wrote them, and the studies from before keep
// their own.
TEST_F(FolderWriter, aTableHeldAtItsRenameWhileAnotherProgramTakesTheFolder_isNeverPutOverTheOthersTable)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    const TLockFileAlone lockFileAlone;
    const std::string systemTexts[] = {std::strerror(ENOLCK), std::strerror(ESTALE)};
    const struct {
        const char* table;
        bool newStudy;
    } cases[] = {{"PATIENTS", false}, {"PATIENTS", true}, {"STUDIES", true}};
    for (const auto& c : cases) {
        for (const bool otherEndsFirst : {true, false}) {
            int held = 0;
            for (int n = 1;; ++n) {
                SCOPED_TRACE(std::string(c.newStudy ? "a new study" : "a patient added") + ", held at call " +
                             std::to_string(n) + " on " + c.table +
                             (otherEndsFirst ? ", the other program ending first" : ", the other program running"));
                TTempDir folder;
                ASSERT_EQ(openDatabase(folder)->restoreArchive(backup.c_str()), 3);
                std::unique_ptr<TVclErgoDatabase> first;
                TOtherAtWork other;
                const TPausedWork run = pauseAtFile(
                    folder.file(c.table), n, [&] { first = openDatabase(folder); },
                    [&] {
                        std::string out;
                        try {
                            out = addFirstsPatient(*first, c.newStudy);
                        } catch (const std::exception& e) {
                            out = "refused: " + said(e);
                        }
                        // The lists as the program shows them next.
                        first->reloadIndexes();
                        const auto [studies, patients] = listedNumbers(*first);
                        return out + " || studies " + numbersText(studies) + "; patients " + numbersText(patients);
                    },
                    [&] {
                        ASSERT_TRUE(fs::remove(folder.file("LOCK")));
                        otherAddsAPatientAndAStudy(folder, otherEndsFirst, other);
                    });
                if (!run.paused) break;
                ++held;
                EXPECT_EQ(run.answer.rfind("refused: ", 0), 0u) << run.answer;
                for (const std::string& system : systemTexts) {
                    EXPECT_EQ(run.answer.find(system), std::string::npos) << run.answer;
                }
                EXPECT_NE(run.answer.find(" || studies " + numbersText(indexedStudies(folder)) + "; patients " +
                                          numbersText(indexedNumbers(folder, "PATIENTS", "patient"))),
                          std::string::npos)
                    << "the lists shown are not the tables: " << run.answer;
                other.program.reset();

                expectEveryStudyUnderItsOwnPatient(folder, other, run.answer);
            }
            EXPECT_GE(held, 2) << "the work was not held at the table's rename";
        }
    }
}

// A table killed between its swap and its swap back, another program's
// table displaced (the road of the lock file alone): held at each call on
// the table while another program takes the folder, adds a patient and
// makes a study, and ends; then killed at its next call on the table.
// The next start puts the other program's table back at its name: every
// study opens under its own patient and no list of the other is lost. So
// too where the next start finds the killed writer's number given to a
// live process that started before it, on this computer or, the swap
// written on another computer of a share, on the computer of the start.
TEST_F(FolderWriter, aTableKilledBetweenItsSwapAndItsSwapBack_losesNoListOfTheOtherProgram)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    const TLockFileAlone lockFileAlone;
    const struct {
        const char* what;
        std::function<void(const fs::path& folder)> change;
    } leftAs[] = {
        {"as the kill left it", [](const fs::path&) {}},
        {"its number that of a live, older process", [](const fs::path& folder) { renumberTemporaryFiles(folder, ::getpid()); }},
        {"written on another computer, its number that of a live, older process here",
         [](const fs::path& folder) {
             swapWrittenOnAnotherComputer(folder);
             renumberTemporaryFiles(folder, ::getpid());
         }},
    };
    const struct {
        const char* table;
        bool newStudy;
    } cases[] = {{"PATIENTS", false}, {"PATIENTS", true}, {"STUDIES", true}};
    for (const auto& c : cases) {
        int killed = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::string(c.newStudy ? "a new study" : "a patient added") + ", held at call " +
                         std::to_string(n) + " on " + c.table);
            TTempDir folder;
            ASSERT_EQ(openDatabase(folder)->restoreArchive(backup.c_str()), 3);
            std::unique_ptr<TVclErgoDatabase> first;
            TOtherAtWork other;
            const TPausedWork run = pauseAtFileThenKill(
                folder.file(c.table), n, [&] { first = openDatabase(folder); },
                [&] {
                    addFirstsPatient(*first, c.newStudy);
                    return std::string("went on to its end");
                },
                [&] {
                    ASSERT_TRUE(fs::remove(folder.file("LOCK")));
                    otherAddsAPatientAndAStudy(folder, true, other);
                });
            if (!run.paused) break;
            if (!run.killed) continue;
            ++killed;
            other.program.reset();
            for (const auto& left : leftAs) {
                SCOPED_TRACE(std::string("the swap ") + left.what);
                TTempDir copy;
                copyFolder(folder.path(), copy.path());
                left.change(copy.path());
                expectEveryStudyUnderItsOwnPatient(copy, other, "killed after call " + std::to_string(n));
            }
        }
        EXPECT_GE(killed, 1) << c.table << ": never killed between its swap and its swap back";
    }
}

// A table put at its name by another hand while this program keeps its
// lock (a sync tool that writes a copy of the file and renames it over the
// name): the change that would write the table is refused, in the
// program's words, and the table is read again, so that the change made
// again keeps what the file at the name holds.
TEST_F(FolderWriter, aTableReplacedAtItsNameWhileTheLockStaysThisPrograms_isReadAgainBeforeItIsWritten)
{
    TTempDir folder;
    auto first = openDatabase(folder);
    ASSERT_EQ(first->restoreArchive(backup.c_str()), 3);
    const std::string patients = folder.file("PATIENTS");
    const std::string copied = readFileBytes(patients);
    writeFileBytes(patients + ".sync", copied);
    fs::rename(patients + ".sync", patients);
    try {
        acting(*first, "add patient");
        ADD_FAILURE() << "the table at the name was written over";
    } catch (const std::exception& e) {
        EXPECT_EQ(said(e), "error creating file | otro programa o una persona reemplazó el archivo mientras este "
                           "programa tenía el bloqueo de la base de datos");
    }
    EXPECT_EQ(readFileBytes(patients), copied);
    EXPECT_EQ(acting(*first, "add patient"), "4");
    EXPECT_EQ(indexedNumbers(folder, "PATIENTS", "patient"), (std::set<int>{1, 2, 3, 4}));
}

// A table held at each of its calls while its folder is swapped at its
// path for a copy: refused as the folder replaced, never as a lost lock,
// and nothing of it lands in either folder.
TEST_F(FolderWriter, aTableHeldAtEachCallWhileItsFolderIsSwappedAtItsPath_isRefusedAsTheFolderReplaced)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    const TLockFileAlone lockFileAlone;
    int held = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("held at call " + std::to_string(n) + " on PATIENTS");
        TTempDir folder;
        ASSERT_EQ(openDatabase(folder)->restoreArchive(backup.c_str()), 3);
        const fs::path away = folder.path().string() + ".away";
        std::unique_ptr<TVclErgoDatabase> first;
        std::map<std::string, std::string> before;
        const TPausedWork run = pauseAtFile(
            folder.file("PATIENTS"), n, [&] { first = openDatabase(folder); },
            [&] {
                try {
                    return "added " + acting(*first, "add patient");
                } catch (const std::exception& e) {
                    return "refused: " + said(e);
                }
            },
            [&] {
                // The copy of what the folder holds for good: not this
                // program's temporary files.
                fs::rename(folder.path(), away);
                fs::create_directory(folder.path());
                for (const auto& entry : fs::directory_iterator(away)) {
                    if (entry.path().filename().string().find(".tmp") != std::string::npos) continue;
                    fs::copy(entry.path(), folder.path() / entry.path().filename());
                }
                before = folderBytes(folder.path());
            });
        if (!run.paused) break;
        ++held;
        EXPECT_EQ(run.answer, "refused: error creating file | " + filefailure::causeText(ESTALE));
        EXPECT_TRUE(folderBytes(folder.path()) == before) << "written in a folder this program does not hold";
        fs::remove_all(folder.path());
        fs::rename(away, folder.path());
        // What it left in its own folder the next start clears.
        ASSERT_FALSE(openDatabase(folder)->reviewOnly());
        EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{});
        EXPECT_EQ(indexedNumbers(folder, "PATIENTS", "patient"), (std::set<int>{1, 2, 3}));
    }
    EXPECT_GE(held, 2) << "the write was not held at its swap";
}

// A listed study whose study file is gone is said so at its opening, and
// nothing is made at its number (the recording, the beats, the classes and
// the rest would stay there for good): a recorded study whose other files
// are there, and a new study none of whose files is.
TEST_F(FolderWriter, aListedStudyWhoseStudyFileIsGone_opensToNothingAndMakesNothing)
{
    TTempDir folder;
    auto d = openDatabase(folder);
    ASSERT_EQ(d->restoreArchive(backup.c_str()), 3);
    ASSERT_EQ(acting(*d, "new study"), "4");
    ASSERT_TRUE(fs::remove(d->studyPath(2, ".study")));
    for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
        fs::remove(d->studyPath(4, ext));
    }
    const auto before = folderBytes(folder.path());
    for (const int id : {2, 4}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(errorText<EAppError>([&] { d->openStudy(id); }),
                  "No se puede abrir el archivo " + d->studyPath(id, ".study") + ": el archivo no existe.");
        EXPECT_TRUE(folderBytes(folder.path()) == before) << "files made at the study's number";
    }
}

// A listed study whose files are all gone is taken out of the list by the
// next start of the program that writes the folder, and said so, naming
// the study by its number and its patient; its patient stays. A program
// that only reviews the folder lists it as the folder's list has it and
// says nothing. A listed study of which some file is left (its recording
// without its study file, or only the event file its opening set aside)
// stays listed, and the organizer's delete takes it away with what is left.
TEST_F(FolderWriter, aListedStudyWhoseFilesAreGone_isTakenOutAtTheStartAndSaid_andOneWithFilesLeftIsDeletedWhole)
{
    TTempDir folder;
    auto d = openDatabase(folder);
    ASSERT_EQ(d->restoreArchive(backup.c_str()), 3);
    ASSERT_EQ(acting(*d, "new study"), "4");
    ASSERT_EQ(acting(*d, "new study"), "5");
    for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
        fs::remove(d->studyPath(3, ext));
        fs::remove(d->studyPath(4, ext));
    }
    writeFileBytes(d->studyPath(3, ".events.damaged"), "<ergoEventList");
    ASSERT_TRUE(fs::remove(d->studyPath(2, ".study")));
    // While d holds the folder, another program only reviews it.
    {
        TOtherProgram reviewer(folder.path().string(), settingsOf("other.ini"), acting);
        ASSERT_EQ(reviewer.opened(), "open");
        EXPECT_EQ(reviewer.ask("lists").substr(0, 20), "studies 1 2 3 4 5; p");
        EXPECT_EQ(indexedStudies(folder), (std::set<int>{1, 2, 3, 4, 5}));
    }
    d.reset();

    d = openDatabase(folder);
    const std::string said = "El estudio 4 (Nuevo) se quitó de la lista de estudios: ninguno de sus archivos está ya "
                             "en la carpeta " +
                             folder.path().string() + ".";
    EXPECT_EQ(d->startNotes(), std::vector<std::string>{said});
    std::set<int> listed;
    StudySummary s;
    for (bool ok = d->getFirstStudy(&s); ok; ok = d->getNextStudy(&s)) listed.insert(s.id);
    EXPECT_EQ(listed, (std::set<int>{1, 2, 3, 5}));
    EXPECT_EQ(indexedStudies(folder), listed);
    PatientData patient;
    ASSERT_TRUE(d->getPatient(4, &patient));
    EXPECT_EQ(fixedtext::read(patient.surname), "Nuevo");
    d.reset();
    d = openDatabase(folder);
    EXPECT_EQ(d->startNotes(), std::vector<std::string>{}) << "said once";

    for (const int id : {2, 3}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(errorText<EAppError>([&] { d->openStudy(id); }),
                  "No se puede abrir el archivo " + d->studyPath(id, ".study") + ": el archivo no existe.");
        EXPECT_NO_THROW(d->deleteStudy(id));
    }
    listed.clear();
    for (bool ok = d->getFirstStudy(&s); ok; ok = d->getNextStudy(&s)) listed.insert(s.id);
    EXPECT_EQ(listed, (std::set<int>{1, 5}));
    EXPECT_EQ(numbersWithFiles(folder), listed) << "files of a deleted study left behind";

    // Thirteen entries without files, as a folder whose files went
    // elsewhere leaves them: the first ten by name, the rest by their count.
    d.reset();
    {
        TXmlDocument doc;
        ASSERT_TRUE(doc.loadFile(folder.file("STUDIES")));
        const pugi::xml_node first = doc.root().first_child();
        for (int id = 100; id < 113; ++id) doc.root().append_copy(first).attribute("id") = id;
        doc.saveFile(folder.file("STUDIES"));
    }
    d = openDatabase(folder);
    const std::vector<std::string> notes = d->startNotes();
    ASSERT_EQ(notes.size(), 11u);
    EXPECT_EQ(notes[9].rfind("El estudio 109 (Ana Uno) se quitó de la lista de estudios", 0), 0u) << notes[9];
    EXPECT_EQ(notes[10], "Y otros 3 estudios, por la misma causa.");
    EXPECT_EQ(indexedStudies(folder), listed);
}

// While a study is being brought in, its number is given to something else
// before the study's files hold it. A file lands at one of the names of the
// number (a sync tool, a program that ignores the folder's lock): the study
// is never put over it, its own files at that number are taken away again,
// and it comes in whole at the next free number; the file that landed stays
// as it is, and no study is refused. Or the lock file is deleted before the
// study's first file is made, and another program takes the folder, adds a
// patient, who gets the number, and ends: the study comes in at a number
// chosen again, and the other program's patient keeps its record.
TEST_F(FolderWriter, aNumberGivenToSomethingElseWhileAStudyComesIn_isNeverWrittenOver)
{
    // The road of a lock file that alone guards the folder: one taken away
    // lets another program in.
    const TLockFileAlone lockFileAlone;
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    TTempDir loose;
    db = openDatabase(loose);
    recordProcessedStudies({"Suelto"});
    db.reset();
    const std::string looseStudy = loose.file("00000001.*");
    const std::string othersBytes = "<ergoReport>del otro programa</ergoReport>";
    const auto restoring = [&](TVclErgoDatabase& d) { return std::to_string(d.restoreArchive(backup.c_str())); };
    const auto importing = [&](TVclErgoDatabase& d) {
        d.importStudyFiles(looseStudy.c_str());
        return std::string("imported");
    };
    const struct {
        const char* what;
        std::function<std::string(TVclErgoDatabase&)> work;
        const char* heldAt;
        // The file that lands, or none: the other program adds a patient.
        const char* landed;
        const char* answer;
        std::set<int> listed;
    } cases[] = {
        {"a restore, a file landing", restoring, "00000002.study.tmp", "00000002.report", "4", {1, 3, 4}},
        {"an import, a file landing", importing, "00000001.study.tmp", "00000001.report", "imported", {2}},
        {"a restore, another program adding a patient", restoring, "00000002.study.tmp", nullptr, "4", {1, 3, 4}},
        {"an import, another program adding a patient", importing, "00000001.study.tmp", nullptr, "imported", {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTempDir folder;
        const std::string landed = c.landed ? folder.file(c.landed) : std::string();
        std::string othersPatient;
        std::unique_ptr<TVclErgoDatabase> first;
        const TPausedWork run = pauseAtFile(
            c.heldAt, [&] { first = openDatabase(folder); }, [&] { return c.work(*first); },
            [&] {
                if (c.landed) {
                    writeFileBytes(landed, othersBytes);
                    return;
                }
                ASSERT_TRUE(fs::remove(folder.file("LOCK")));
                TOtherProgram other(folder.path().string(), settingsOf("other.ini"), acting);
                ASSERT_EQ(other.opened(), "open");
                othersPatient = other.ask("add patient");
            });
        ASSERT_TRUE(run.paused) << run.answer;
        EXPECT_EQ(run.answer, c.answer);
        if (c.landed) {
            EXPECT_EQ(readFileBytes(landed), othersBytes);
        }
        auto next = openDatabase(folder);
        StudySummary s;
        std::set<int> listed;
        for (bool ok = next->getFirstStudy(&s); ok; ok = next->getNextStudy(&s)) listed.insert(s.id);
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(indexedStudies(folder), c.listed);
        if (c.landed) {
            EXPECT_EQ(readFileBytes(landed), othersBytes);
            continue;
        }
        // The number the study was held at went to the other program's
        // patient, whose record stays its own; each study keeps its own
        // patient.
        EXPECT_EQ(othersPatient, c.heldAt == std::string("00000002.study.tmp") ? "2" : "1");
        PatientData patient;
        ASSERT_TRUE(next->getPatient(std::stoi(othersPatient), &patient));
        EXPECT_EQ(fixedtext::read(patient.surname), "Nuevo");
        for (const auto& [id, surname] : listedSurnames(folder, *next)) {
            EXPECT_EQ(surname.find("("), std::string::npos) << "study " << id << ": " << surname;
        }
    }
}

// A table this program read before its lock went away, changed in place as
// an editor changes it after another program wrote the table meanwhile: the
// save is refused with the reason, the table read again (memory holds what
// the folder does) and the file keeps the other program's table; the change
// made again on the table as stored keeps both. Each table the program
// writes from its copy in memory.
TEST_F(FolderWriter, aTableCopyFromBeforeTheLockWasTakenAgain_isNeverWrittenOverTheOtherProgramsTable)
{
    // The road of a lock file that alone guards the folder: one taken away
    // lets another program in.
    const TLockFileAlone lockFileAlone;
    const std::string refusal =
        "El cambio no se guardó: este programa perdió por un tiempo el archivo de bloqueo de la base de datos y otro "
        "programa pudo modificar la tabla mientras tanto. La tabla se leyó de nuevo tal como está guardada; repita el "
        "cambio.";
    const struct {
        const char* table;
        std::function<void(TErgoDatabase&, const std::string&)> add;
        std::function<void(TErgoDatabase&)> save;
        std::function<bool(TErgoDatabase&, const std::string&)> holds;
    } tables[] = {
        {"HEADINGS",
         [](TErgoDatabase& db, const std::string& name) {
             HeadingData h;
             h.name = name;
             db.headings.push_back(h);
         },
         [](TErgoDatabase& db) { db.saveHeadings(); },
         [](TErgoDatabase& db, const std::string& name) {
             return std::any_of(db.headings.begin(), db.headings.end(), [&](const HeadingData& h) { return h.name == name; });
         }},
        {"ACQTEMPLATES",
         [](TErgoDatabase& db, const std::string& name) {
             AcqTemplateData t;
             t.name = name;
             db.acqTemplates.push_back(t);
         },
         [](TErgoDatabase& db) { db.saveAcqTemplates(); },
         [](TErgoDatabase& db, const std::string& name) {
             return std::any_of(db.acqTemplates.begin(), db.acqTemplates.end(),
                                [&](const AcqTemplateData& t) { return t.name == name; });
         }},
        {"AUXTABLES",
         [](TErgoDatabase& db, const std::string& name) { db.doctors.push_back(name); },
         [](TErgoDatabase& db) { db.saveDoctors(); },
         [](TErgoDatabase& db, const std::string& name) {
             return std::count(db.doctors.begin(), db.doctors.end(), name) == 1;
         }},
        {"COLORS",
         [](TErgoDatabase& db, const std::string& name) { db.getColorGroup("default")->colorPoint.set(name, "1"); },
         [](TErgoDatabase& db) { db.saveColors(); },
         [](TErgoDatabase& db, const std::string& name) {
             return db.getColorGroup("default")->colorPoint.value(name) == "1";
         }},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.table);
        TTempDir folder;
        auto first = openDatabase(folder);
        ASSERT_FALSE(first->reviewOnly());
        fs::remove(folder.file("LOCK"));
        TOtherProgram other(folder.path().string(), settingsOf("other.ini"),
                            [&t](TVclErgoDatabase& db, const std::string& name) {
                                t.add(db, name);
                                t.save(db);
                                return std::string("saved");
                            });
        ASSERT_EQ(other.opened(), "open");
        ASSERT_EQ(other.ask("Del otro"), "saved");
        other.stop();
        const std::string written = readFileBytes(folder.file(t.table));

        t.add(*first, "Propio");
        try {
            t.save(*first);
            ADD_FAILURE() << "the copy from before the lock was taken again was written";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), refusal);
        }
        EXPECT_EQ(readFileBytes(folder.file(t.table)), written);
        EXPECT_TRUE(t.holds(*first, "Del otro")) << "memory holds the table as stored";
        EXPECT_FALSE(t.holds(*first, "Propio")) << "memory holds the table as stored";

        t.add(*first, "Propio");
        EXPECT_NO_THROW(t.save(*first));
        first.reset();
        auto next = openDatabase(folder);
        EXPECT_TRUE(t.holds(*next, "Del otro"));
        EXPECT_TRUE(t.holds(*next, "Propio"));
    }
}

// Two users of one group share the folder (its group theirs, open to the
// group), one with umask 077, the other with 022: each starts, opens and
// saves the other's studies, and brings in studies the other then saves. A
// file that still cannot be opened or written (made so by hand) is named,
// with its cause, in the operator's language.
TEST_F(FolderWriter, twoUsersOfOneGroup_openAndSaveEachOthersStudiesWhateverTheirUmask)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run programs as two users of one group";
    TTempDir folder;
    ASSERT_EQ(::chown(folder.path().c_str(), 0, kGroup), 0);
    ::chmod(folder.path().c_str(), 0770);
    const auto run = [&](uid_t user, mode_t mask, const std::function<void(TOtherProgram&)>& work) {
        TOtherProgram program(folder.path().string(),
                              settingsOf(user == kUserX ? "x.ini" : "y.ini"), acting, asUser(user, kGroup, mask));
        ASSERT_EQ(program.opened(), "open") << "user " << user;
        work(program);
    };
    run(kUserX, 077, [&](TOtherProgram& x) { EXPECT_EQ(x.ask("restore " + backup), "3"); });
    run(kUserY, 022, [&](TOtherProgram& y) {
        EXPECT_EQ(y.ask("save 1"), "saved");
        EXPECT_EQ(y.ask("save 2"), "saved");
        EXPECT_EQ(y.ask("restore " + backup), "6");
    });
    run(kUserX, 077, [&](TOtherProgram& x) {
        EXPECT_EQ(x.ask("save 1"), "saved");
        EXPECT_EQ(x.ask("save 4"), "saved");
        EXPECT_EQ(x.ask("add patient"), "7");
    });
    run(kUserY, 022, [&](TOtherProgram& y) {
        EXPECT_EQ(y.ask("save 3"), "saved");
        EXPECT_EQ(y.ask("save 5"), "saved");
    });
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        struct stat file {};
        ASSERT_EQ(::stat(entry.path().c_str(), &file), 0);
        EXPECT_EQ(file.st_mode & 0777, 0660u) << entry.path();
    }

    // Made unreadable to the group by hand: named, with the cause.
    const std::string ecg = folder.file("00000002.ecg");
    ASSERT_EQ(::chown(ecg.c_str(), kUserX, kGroup), 0);
    ::chmod(ecg.c_str(), 0640);
    run(kUserY, 022, [&](TOtherProgram& y) {
        EXPECT_EQ(y.ask("open 2"), "read-only: El estudio está abierto solo para lectura: no se pueden guardar "
                                   "cambios. No se puede escribir en el archivo " +
                                       ecg + ": este usuario no tiene permiso.");
    });
    const std::string studies = folder.file("STUDIES");
    ASSERT_EQ(::chown(studies.c_str(), kUserX, kGroup), 0);
    ::chmod(studies.c_str(), 0600);
    TOtherProgram refused(folder.path().string(), settingsOf("y.ini"), acting, asUser(kUserY, kGroup, 022));
    EXPECT_EQ(refused.opened(), "error: No se puede abrir el archivo " + studies + ": este usuario no tiene permiso.");
}

}  // namespace
