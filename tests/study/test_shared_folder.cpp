// Two programs on one database folder (the program started twice, or two
// workstations on a shared folder): each keeps its own copy of the indexes,
// so only one may write the folder. The first program is a real second
// process with its own database object; the second is this one.
#include "platform/base/Errors.h"
#include "platform/xml/TXmlDocument.h"
#include "signal/TBeat.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"
#include "support/ErrorText.h"
#include "support/OtherProgram.h"
#include "support/RecordingSummary.h"
#include "support/Sanitized.h"
#include "support/StudyDatabaseFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The first program's commands: "restore <zip>" answers the number the
// restore gives.
std::string restoring(TVclErgoDatabase& db, const std::string& command)
{
    if (command.rfind("restore ", 0) == 0) return std::to_string(db.restoreArchive(command.substr(8).c_str()));
    return "(unknown command)";
}

// The studies whose study file is in the folder, by number.
std::set<int> studiesOnDisk(const fs::path& folder)
{
    std::set<int> numbers;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string stem = entry.path().stem().string();
        if (entry.path().extension() == ".study" && stem.size() == 8 &&
            stem.find_first_not_of("0123456789") == std::string::npos) {
            numbers.insert(std::stoi(stem));
        }
    }
    return numbers;
}

std::set<int> listedStudies(TVclErgoDatabase& db)
{
    std::set<int> numbers;
    StudySummary s;
    for (bool ok = db.getFirstStudy(&s); ok; ok = db.getNextStudy(&s)) numbers.insert(s.id);
    return numbers;
}

class SharedFolder : public StudyDatabaseFixture {
protected:
    // Three recorded studies of 4 s in a backup, made in a folder of their
    // own.
    void SetUp() override
    {
        db = openDatabase(source);
        for (const char* surname : {"Uno", "Dos", "Tres"}) {
            TErgoStudy* study = newStudy(surname);
            record(study, 1000);
            study->status = PROCESSED_STUDY;
            db->saveStudy(study);
            db->closeStudy(study);
        }
        db->archiveStudies({"1", "2", "3"}, backup.c_str());
    }

    std::string otherConfig() const { return config.file("other.ini"); }
    // Every change refused by a program that found another one writing.
    static constexpr const char* kHeldElsewhere =
        "Este programa abrió la base de datos solo para consulta porque otro programa la estaba usando cuando se "
        "inició, y no guarda ningún cambio. Para trabajar en ella, cierre el otro programa si sigue abierto y vuelva "
        "a iniciar este.";
    // Every change refused by a program that could not take the lock.
    static std::string lockRefusal(const std::string& cause)
    {
        return "Este programa abrió la base de datos solo para consulta porque no puede asegurarse de ser el único "
               "que la modifica: " +
               cause +
               ". No guarda ningún cambio. Para trabajar en ella, cierre todos los programas que la usan, borre ese "
               "archivo de bloqueo y vuelva a iniciar este programa.";
    }

    // What the next start finds: every study whose files are in the folder
    // is listed, and opens with its recording.
    void expectEveryStudyListedAndOpens(const TTempDir& folder, size_t count)
    {
        auto next = openDatabase(folder);
        const std::set<int> listed = listedStudies(*next);
        EXPECT_EQ(listed, studiesOnDisk(folder.path()));
        EXPECT_EQ(listed.size(), count);
        for (int id : listed) {
            TErgoStudy* study = nullptr;
            EXPECT_NO_THROW(study = next->openStudy(id)) << "study " << id;
            if (study == nullptr) continue;
            EXPECT_FALSE(study->readOnly) << "study " << id;
            EXPECT_EQ(study->signal->getSampleCount(), 1000) << "study " << id;
            next->closeStudy(study);
        }
    }

    TTempDir source;
    TTempDir staging;
    const std::string backup = staging.file("backup.zip");
};

// The first program opens the folder; the second restores the backup while
// the first still runs, then the first restores it, one after the other or
// both at one moment. The next start lists every study whose files are in
// the folder and opens it; a restore that was refused said why.
TEST_F(SharedFolder, twoProgramsRestoring_theNextStartListsEveryStudyInTheFolder)
{
    for (const bool atOneMoment : {false, true}) {
        SCOPED_TRACE(atOneMoment ? "at one moment" : "one after the other");
        TTempDir folder;
        TOtherProgram first(folder.path().string(), otherConfig(), restoring);
        ASSERT_EQ(first.opened(), "open");
        auto second = openDatabase(folder);
        if (atOneMoment) first.send("restore " + backup);
        const std::string refused = errorText<EAppError>([&] { second->restoreArchive(backup.c_str()); });
        const std::string restored = atOneMoment ? first.answer() : first.ask("restore " + backup);
        EXPECT_EQ(restored.rfind("error", 0), std::string::npos) << restored;
        first.stop();
        second.reset();
        if (refused != "(no error)") {
            EXPECT_EQ(refused, kHeldElsewhere);
        }
        expectEveryStudyListedAndOpens(folder, refused == "(no error)" ? 6 : 3);
    }
}

// A study is recorded by the first program (the test runs, stage changes
// save it). The second program lists it and opens it for review: it neither
// marks it processed nor rewrites its files or the index, and the first
// program goes on recording into them.
TEST_F(SharedFolder, aStudyBeingRecorded_isNotRewrittenByASecondProgramOpeningIt)
{
    constexpr int kStageFrames = 1000;
    // Each stage of 4 s brings its samples and a beat a second.
    const auto stage = [](TErgoStudy* study) {
        const double start = study->signal->getDuration();
        std::vector<short> data(static_cast<size_t>(kStageFrames) * 13);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<short>(i % 700 - 350);
        study->signal->appendData(data.data(), static_cast<unsigned>(data.size() * sizeof(short)));
        for (int b = 0; b < 4; ++b) {
            TBeat beat(0, study->signal);
            beat.time = start + 0.5 + b;
            beat.duration = 0.1;
            study->beats->addBeat(beat);
        }
    };
    auto recording = std::make_shared<TErgoStudy*>(nullptr);
    TOtherProgram recorder(dir.path().string(), otherConfig(),
                           [&stage, recording](TVclErgoDatabase& db, const std::string& command) -> std::string {
                               TErgoStudy*& study = *recording;
                               if (command == "start") {
                                   PatientData patient;
                                   fixedtext::store(patient.surname, "Grabando");
                                   db.addPatient(&patient);
                                   StudySummary s = recordingSummary();
                                   study = db.createStudy(&s);
                               } else if (command == "next stage") {
                                   stage(study);
                                   db.saveStudy(study);
                               } else if (command == "end") {
                                   study->status = PROCESSED_STUDY;
                                   db.saveStudy(study);
                                   db.closeStudy(study);
                                   return "ended";
                               }
                               return std::to_string(study->signal->getSampleCount());
                           });
    ASSERT_EQ(recorder.opened(), "open");
    ASSERT_EQ(recorder.ask("start"), "0");
    ASSERT_EQ(recorder.ask("next stage"), std::to_string(kStageFrames));

    const auto before = folderBytes(dir.path());
    {
        auto second = openDatabase(dir);
        ASSERT_EQ(listedStudies(*second), std::set<int>{1});
        TErgoStudy* study = second->openStudy(1);
        ASSERT_NE(study, nullptr);
        EXPECT_EQ(study->signal->getSampleCount(), kStageFrames);
        EXPECT_EQ(study->beats->getCount(), 4);
        second->closeStudy(study);
    }
    EXPECT_EQ(folderBytes(dir.path()), before);

    EXPECT_EQ(recorder.ask("next stage"), std::to_string(2 * kStageFrames));
    EXPECT_EQ(recorder.ask("end"), "ended");
    recorder.stop();
    auto next = openDatabase(dir);
    TErgoStudy* study = next->openStudy(1);
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->status, PROCESSED_STUDY);
    EXPECT_EQ(study->signal->getSampleCount(), 2 * kStageFrames);
    EXPECT_EQ(study->beats->getCount(), 8);
    next->closeStudy(study);
}

// While the first program writes the folder, the second refuses every
// change with one reason, naming the folder; it opens studies for review
// only, lists again what the folder holds when asked, takes the files of a
// study the first program is creating at that moment for what they are, and
// leaves the folder as it found it.
TEST_F(SharedFolder, aSecondProgram_refusesEveryChangeAndWritesNothing)
{
    TOtherProgram first(dir.path().string(), otherConfig(), restoring);
    ASSERT_EQ(first.opened(), "open");
    ASSERT_EQ(first.ask("restore " + backup), "3");
    // The first files of a study the first program is creating right now,
    // before its index entry is written.
    for (const char* ext : {".study", ".ecg"}) writeFileBytes(dir.file(std::string("00000004") + ext), "");
    // A whole study the indexes do not list, and a patient the patient
    // index lacks: the program that writes the folder lists them at its
    // next start; this one takes nothing from them onto the disk.
    for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
        fs::copy_file(dir.file(std::string("00000002") + ext), dir.file(std::string("00000005") + ext));
    }
    {
        TXmlDocument patients;
        ASSERT_TRUE(patients.loadFile(dir.file("PATIENTS")));
        patients.root().remove_child(patients.root().find_child_by_attribute("patient", "id", "3"));
        patients.saveFile(dir.file("PATIENTS"));
    }
    const auto before = folderBytes(dir.path());

    auto second = openDatabase(dir);
    PatientData patient;
    patient.id = 1;
    StudySummary summary = recordingSummary();
    TErgoProtocol protocol;
    const std::string import = source.file("00000001.*");
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"add a patient", [&] { second->addPatient(&patient); }},
        {"change a patient", [&] { second->updatePatient(&patient); }},
        {"delete a patient", [&] { second->deletePatient(1); }},
        {"create a study", [&] { second->createStudy(&summary); }},
        {"delete a study", [&] { second->deleteStudy(1); }},
        {"save a protocol", [&] { second->setProtocol("Propio", &protocol); }},
        {"delete a protocol", [&] { second->deleteProtocol("Propio"); }},
        {"save the letterheads", [&] { second->saveHeadings(); }},
        {"save the acquisition templates", [&] { second->saveAcqTemplates(); }},
        {"save the pick lists", [&] { second->saveAuxTables(); }},
        {"save the colours", [&] { second->saveColors(); }},
        {"choose the starting report options", [&] { second->setDefaultReportOption("printLead(3)", "false"); }},
        {"restore a backup", [&] { second->restoreArchive(backup.c_str()); }},
        {"import study files", [&] { second->importStudyFiles(import.c_str()); }},
    };
    for (const auto& c : changes) EXPECT_EQ(errorText<EAppError>(c.change), kHeldElsewhere) << c.what;

    TErgoStudy* study = second->openStudy(1);
    ASSERT_NE(study, nullptr);
    EXPECT_TRUE(study->readOnly);
    EXPECT_EQ(study->signal->getSampleCount(), 1000);
    EXPECT_EQ(errorText<EAppError>([&] { study->deleteBeat(0); }), kHeldElsewhere);
    EXPECT_EQ(errorText<EAppError>([&] { second->saveStudy(study); }), kHeldElsewhere);
    second->closeStudy(study);
    study = second->openStudy(3);
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->demographics["patient/surname"], "Tres");
    second->closeStudy(study);
    second->rebuildStudyIndex();
    second->rebuildPatientIndex();
    EXPECT_EQ(listedStudies(*second), (std::set<int>{1, 2, 3, 5}));
    second.reset();
    EXPECT_EQ(folderBytes(dir.path()), before);
}

// The memory this process holds, in bytes.
long residentBytes()
{
    long pages = 0;
    long resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
    return resident * ::sysconf(_SC_PAGESIZE);
}

// A program that only reviews the folder reads the indexes again when the
// writer has changed them, and only then: not at the first look after its
// own start. Each reading gives the parsed indexes back to the system as
// the start does: a large folder's lists looked at again and again cost no
// memory more each time.
TEST_F(SharedFolder, aReviewOnlyProgram_readsTheIndexesAgainOnlyWhenChangedAndKeepsNoMemoryForIt)
{
    TOtherProgram first(dir.path().string(), otherConfig(), restoring);
    ASSERT_EQ(first.opened(), "open");
    ASSERT_EQ(first.ask("restore " + backup), "3");
    // The patient index of some years of tests, as the writer keeps it.
    const std::string path = dir.file("PATIENTS");
    std::string text = readFileBytes(path);
    const size_t from = text.find("<patient ");
    const size_t to = text.rfind("</patient>") + 10;
    ASSERT_NE(from, std::string::npos);
    std::string many;
    for (int n = 0; n < 20000; ++n) many += text.substr(from, to - from);
    text.insert(to, many);
    writeFileBytes(path, text);

    auto second = openDatabase(dir);
    ASSERT_TRUE(second->reviewOnly());
    const long start = residentBytes();
    PatientData patient;
    ASSERT_TRUE(second->getPatient(3, &patient));
    ASSERT_EQ(fixedtext::read(patient.surname), "Tres");
    // The same file, size and time: no change of the writer's. Read again,
    // it would show the other name.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const size_t name = text.find(">Tres<");
    ASSERT_NE(name, std::string::npos);
    text.replace(name, 6, ">Trez<");
    {
        std::FILE* same = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(same, nullptr);
        std::fwrite(text.data(), 1, text.size(), same);
        std::fclose(same);
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    second->reloadIndexes();
    ASSERT_TRUE(second->getPatient(3, &patient));
    EXPECT_EQ(fixedtext::read(patient.surname), "Tres") << "the indexes were read again though nothing changed";

    for (int round = 0; round < 3; ++round) {
        // The writer replaces the index whole.
        ASSERT_EQ(::unlink(path.c_str()), 0);
        writeFileBytes(path, text);
        second->reloadIndexes();
    }
    ASSERT_TRUE(second->getPatient(3, &patient));
    EXPECT_EQ(fixedtext::read(patient.surname), "Trez") << "a changed index was not read again";
    const long grown = residentBytes() - start;
    std::printf("memory after the start and three readings: %+.1f MB\n", grown / 1048576.0);
    // The sanitizer's allocator holds freed memory back on purpose (to catch
    // a use after free), so what the program gives back shows only without it.
    if (!kSanitized) {
        EXPECT_LT(grown, 4L << 20) << "each reading keeps the parsed index";
    }
}

// A program killed while it writes the folder (SIGKILL: nothing of it runs)
// keeps no one out: the next start writes the folder and lists what the
// killed program stored.
TEST_F(SharedFolder, aProgramKilledWhileItWritesTheFolder_keepsNoOneOut)
{
    TOtherProgram killed(dir.path().string(), otherConfig(), restoring);
    ASSERT_EQ(killed.opened(), "open");
    ASSERT_EQ(killed.ask("restore " + backup), "3");
    killed.kill();
    {
        auto next = openDatabase(dir);
        EXPECT_EQ(next->restoreArchive(backup.c_str()), 6);
    }
    expectEveryStudyListedAndOpens(dir, 6);
}

// What a shared folder meets at its lock file's name. Another program (a
// real second process, as another user where the case says so) opens the
// folder first, this one next; both then restore the backup into it. A
// program that cannot make sure it is the only writer refuses and says why;
// once the operator has removed the lock file as told, the next start lists
// every study whose files are in the folder and opens it, and no file was
// written through the lock file's name.
TEST_F(SharedFolder, aLockFileThatCannotBeUsed_neverLetsTwoProgramsWrite)
{
    // The user a folder shared with everyone meets: "nobody".
    constexpr uid_t kOtherUser = 65534;
    const std::string elsewhere = staging.file("elsewhere.txt");
    const struct {
        const char* what;
        // Puts it at the name; given the lock file's path.
        std::function<void(const std::string&)> make;
        bool asOtherUser;
        // The other program's refusal and this one's ("" when it restores).
        std::string otherRefusal;
        std::string refusal;
        size_t studies;
    } cases[] = {
        {"a folder",
         [](const std::string& lock) { fs::create_directory(lock); },
         false,
         "el archivo de bloqueo %s es una carpeta",
         "el archivo de bloqueo %s es una carpeta",
         3},
        {"a symbolic link",
         [&](const std::string& lock) {
             writeFileBytes(elsewhere, "kept");
             fs::create_symlink(elsewhere, lock);
         },
         false,
         "el archivo de bloqueo %s es un enlace simbólico",
         "el archivo de bloqueo %s es un enlace simbólico",
         3},
        {"a named pipe the other user cannot write",
         [](const std::string& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); },
         true,
         "el archivo de bloqueo %s no es un archivo común",
         "el archivo de bloqueo %s no es un archivo común",
         3},
        {"a lock file of another user",
         [](const std::string& lock) {
             writeFileBytes(lock, "");
             ::chmod(lock.c_str(), 0644);
         },
         true,
         "este usuario no puede escribir en el archivo de bloqueo %s",
         "",
         6},
        {"a second name of a study file",
         [](const std::string& lock) { fs::create_hard_link(fs::path(lock).parent_path() / "00000001.study", lock); },
         false,
         "",
         kHeldElsewhere,
         6},
    };
    std::string leftOut;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asOtherUser && ::geteuid() != 0) {
            leftOut += std::string(leftOut.empty() ? "" : ", ") + c.what;
            continue;
        }
        TTempDir folder;
        TTempDir otherSettings;
        // Whoever may use the folder may write it and its settings.
        ::chmod(folder.path().c_str(), 0777);
        ::chmod(otherSettings.path().c_str(), 0777);
        ASSERT_EQ(openDatabase(folder)->restoreArchive(backup.c_str()), 3);
        // In place of the lock file the sound start left.
        const std::string lock = folder.file("LOCK");
        fs::remove(lock);
        c.make(lock);
        const std::string study = readFileBytes(folder.file("00000001.study"));
        const auto before = folderBytes(folder.path());
        const auto named = [&](std::string text) {
            if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, lock);
            return text.empty() || text == kHeldElsewhere ? text : lockRefusal(text);
        };

        TOtherProgram::TSetUp asOtherUser;
        if (c.asOtherUser) {
            asOtherUser = [] {
                if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) throw std::runtime_error("no other user");
            };
        }
        // A start that hangs fails within seconds.
        TOtherProgram other(folder.path().string(), otherSettings.file("other.ini"), restoring, asOtherUser, 10000);
        EXPECT_EQ(other.opened(), "open");
        if (other.opened() != "open") continue;
        auto self = openDatabase(folder);
        const std::string otherAnswer = other.ask("restore " + backup);
        const std::string refused = errorText<EAppError>([&] { self->restoreArchive(backup.c_str()); });
        other.stop();
        self.reset();
        if (c.otherRefusal.empty()) {
            EXPECT_EQ(otherAnswer.rfind("error", 0), std::string::npos) << otherAnswer;
        } else {
            EXPECT_EQ(otherAnswer, "error: " + named(c.otherRefusal));
        }
        EXPECT_EQ(refused, c.refusal.empty() ? std::string("(no error)") : named(c.refusal));
        if (c.studies == 3) {
            EXPECT_TRUE(folderBytes(folder.path()) == before) << "the folder was written";
        }

        fs::remove_all(lock);
        EXPECT_TRUE(sameBytes(readFileBytes(folder.file("00000001.study")), study));
        if (fs::exists(elsewhere)) {
            EXPECT_EQ(readFileBytes(elsewhere), "kept");
        }
        expectEveryStudyListedAndOpens(folder, c.studies);
    }
    // The other cases ran; the run says it did not check these.
    if (!leftOut.empty()) GTEST_SKIP() << "left out (only root can run a program as another user): " << leftOut;
}

}  // namespace
