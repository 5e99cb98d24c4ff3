#include "engine/TArrhythmiaAnalysis.h"
#include "engine/TErgoProtocol.h"
#include "engine/TPauseAnalysis.h"
#include "engine/TErgoResultSet.h"
#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/files/AtomicFile.h"
#include "platform/xml/TXmlDocument.h"
#include "signal/BeatTypeLabels.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/StudyFiles.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"
#include "study/TXmlFileErgoEventList.h"
#include "study/TXmlFileErgoReportData.h"
#include "study/TZipFileCreator.h"
#include "support/ErrorText.h"
#include "support/KillAtChange.h"
#include "support/StudyDatabaseFixture.h"
#include "support/TempDir.h"
#include "support/RecordingSummary.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <vector>
#include <filesystem>
#include <map>
#include <utility>
#include <memory>

namespace {

namespace fs = std::filesystem;

// The same database fixture serves the tests of damaged studies.
class StudyOperations : public StudyDatabaseFixture {
protected:
    // A processed study of the database, its files copied into a loose
    // folder under one base name, as an operator brings them to import.
    void copyAProcessedStudyTo(const TTempDir& loose, const std::string& base)
    {
        TErgoStudy* study = newStudy("Importado");
        record(study, 1000);
        study->status = PROCESSED_STUDY;
        db->saveStudy(study);
        db->closeStudy(study);
        for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
            fs::copy_file(db->studyPath(1, ext), loose.file(base + ext));
        }
    }
};

TEST_F(StudyOperations, createdStudyHasItsSixFilesAndHeader)
{
    TErgoStudy* study = newStudy("García");
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->id, 1);
    EXPECT_EQ(study->patientId, 1);
    EXPECT_EQ(fs::file_size(db->studyPath(1, ".ecg")), 4096u);
    EXPECT_EQ(fs::file_size(db->studyPath(1, ".beats")), 0u);
    EXPECT_EQ(study->demographics["patient/surname"], "García");
    EXPECT_EQ(study->demographics.size(), 24u);
    EXPECT_EQ(study->riskFactors.size(), 15u);
    EXPECT_NE(study->getAnalysis("PVC"), nullptr);

    PatientData p;
    ASSERT_TRUE(studyfiles::readPatientFromEcgHeader(db->studyPath(1, ".ecg"), p));
    EXPECT_EQ(fixedtext::read(p.surname), "García");
    const std::string header = readFileBytes(db->studyPath(1, ".ecg"));
    EXPECT_NE(header.find("<channelList count='13'><channel id='0' name='I'/>"), std::string::npos);
    EXPECT_NE(header.find("<gain min='-2.00' max='2.00'/>"), std::string::npos);

    TXmlFileErgoReportData report(db->studyPath(1, ".report"), false);
    EXPECT_EQ(report.getOption("printLead(12)"), "true");
    const std::string text = readFileBytes(db->studyPath(1, ".report"));
    size_t options = 0;
    for (size_t p = text.find("<option "); p != std::string::npos; p = text.find("<option ", p + 1)) ++options;
    EXPECT_EQ(options, 31u);
    db->closeStudy(study);
}

TEST_F(StudyOperations, aStudyIsOpenOnlyOnceAndDeletedOnlyWhenClosed)
{
    TErgoStudy* study = newStudy("Uno");
    EXPECT_EQ(db->openStudy(study->id), study);
    EXPECT_EQ(db->openStudy(99), nullptr);
    EXPECT_FALSE(fs::exists(db->studyPath(99, ".ecg")));
    db->deleteStudy(study->id);
    EXPECT_TRUE(fs::exists(db->studyPath(1, ".study")));
    db->closeStudy(study);
    EXPECT_FALSE(db->isStudyOpen(1));
    db->deleteStudy(1);
    for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
        EXPECT_FALSE(fs::exists(db->studyPath(1, ext))) << ext;
    }
    StudySummary s;
    EXPECT_FALSE(db->getFirstStudy(&s));
    db->deleteStudy(1);  // nothing left: no error
}

TEST_F(StudyOperations, savedStudyReopensWithItsDataIntact)
{
    TErgoStudy* study = newStudy("Fernández");
    const int id = study->id;
    record(study, 5000);
    study->status = PROCESSED_STUDY;
    study->demographics["patient/city"] = "  Córdoba  ";
    study->demographics["patient/surname"] = std::string(45, 'S');
    // A conclusion longer than the index field keeps its rich text whole.
    std::string conclusion = "{\\rtf1\\ansi{\\b Conclusión:} ";
    while (conclusion.size() < 2500) conclusion += "prueba ergom\\'e9trica normal. ";
    conclusion += "}";
    study->demographics["conclusion"] = conclusion;
    study->riskFactors[0].state = 0;
    TErgoProtocol protocol;
    ASSERT_TRUE(db->getProtocol("Bruce", &protocol));
    *study->protocol = protocol;
    db->saveStudy(study);
    db->closeStudy(study);

    auto again = openDatabase(dir);
    TErgoStudy* back = again->openStudy(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->signal->getSampleCount(), 5000);
    EXPECT_EQ(back->beats->getCount(), 3);
    EXPECT_EQ(back->events->count(), 1);
    EXPECT_EQ(back->protocol->getStageCount(), 11);
    EXPECT_EQ(back->riskFactors[0].state, 0);
    EXPECT_EQ(back->demographics["conclusion"], conclusion);
    EXPECT_EQ(back->demographics["patient/city"], "Córdoba");  // PATIENTS holds it trimmed
    EXPECT_EQ(back->demographics["patient/surname"], std::string(49, 'S').substr(0, 45));
    EXPECT_EQ(back->demographics["doctorName"], "Dr. Pérez");
    StudySummary s;
    ASSERT_TRUE(again->getFirstStudy(&s));
    const std::string indexCopy = fixedtext::read(s.conclusion);
    EXPECT_LT(indexCopy.size(), 2000u);
    EXPECT_EQ(std::count(indexCopy.begin(), indexCopy.end(), '{'), std::count(indexCopy.begin(), indexCopy.end(), '}'));
    EXPECT_NE(readFileBytes(dir.file("PATIENTS")).find("<city>C\xF3rdoba</city>"), std::string::npos);
    again->closeStudy(back);
}

// Text pasted from a word processor holds characters ISO-8859-1 lacks: each
// file keeps them as character references and a fresh start reads back what
// was typed, in the study, both indexes, the events, the report data and
// the pick lists; a study imported from those files keeps them too.
TEST_F(StudyOperations, textOutsideLatin1_readsBackAsTypedFromEveryStoredFile)
{
    const std::string typed = "Costo 20 \u20ac, \u201cdolor\u201d \u2013 ST \u2265 1 mm, 5 \u00b5V";
    TErgoStudy* study = newStudy("Ruiz \u2013 Soto");
    const int id = study->id;
    record(study, 1000);
    study->status = PROCESSED_STUDY;
    study->demographics["indication"] = typed;
    study->demographics["patient/city"] = "Montevid\u00e9o \u2265";
    study->events->getEvent(0)->setDescription(typed.c_str());
    study->events->save();
    study->reportData->setUserData("maxHR", typed);
    study->reportData->save();
    db->saveStudy(study);
    db->closeStudy(study);
    db->doctors.push_back(typed);
    db->saveAuxTables();

    // On disk: ISO-8859-1 with references, no '?' in place of a character.
    const std::string studyFile = readFileBytes(db->studyPath(id, ".study"));
    EXPECT_NE(studyFile.find("Costo 20 &#8364;, &#8220;dolor&#8221; &#8211; ST &#8805; 1 mm, 5 \xB5V"), std::string::npos);
    EXPECT_NE(readFileBytes(dir.file("PATIENTS")).find("<surname>Ruiz &#8211; Soto</surname>"), std::string::npos);

    auto again = openDatabase(dir);
    StudySummary s;
    ASSERT_TRUE(again->getFirstStudy(&s));
    EXPECT_EQ(fixedtext::read(s.indication), typed);
    PatientData p;
    ASSERT_TRUE(again->getPatient(s.patientId, &p));
    EXPECT_EQ(fixedtext::read(p.surname), "Ruiz \u2013 Soto");
    EXPECT_EQ(fixedtext::read(p.city), "Montevid\u00e9o \u2265");
    EXPECT_EQ(std::count(again->doctors.begin(), again->doctors.end(), typed), 1);
    TErgoStudy* back = again->openStudy(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->demographics["indication"], typed);
    EXPECT_EQ(back->demographics["patient/surname"], "Ruiz \u2013 Soto");
    ASSERT_EQ(back->events->count(), 1);
    EXPECT_STREQ(back->events->getEvent(0)->getDescription(), typed.c_str());
    EXPECT_EQ(back->reportData->getUserData("maxHR"), typed);
    PatientData fromHeader;
    ASSERT_TRUE(studyfiles::readPatientFromEcgHeader(db->studyPath(id, ".ecg"), fromHeader));
    EXPECT_EQ(fixedtext::read(fromHeader.surname), "Ruiz \u2013 Soto");
    again->closeStudy(back);

    TTempDir loose;
    for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
        fs::copy_file(db->studyPath(id, ext), loose.file(std::string("ext") + ext));
    }
    TTempDir other;
    openDatabase(other)->importStudyFiles(loose.file("ext.*").c_str());
    auto target = openDatabase(other);
    StudySummary imported;
    ASSERT_TRUE(target->getFirstStudy(&imported));
    EXPECT_EQ(fixedtext::read(imported.indication), typed);
    ASSERT_TRUE(target->getPatient(imported.patientId, &p));
    EXPECT_EQ(fixedtext::read(p.surname), "Ruiz \u2013 Soto");
    TErgoStudy* opened = target->openStudy(imported.id);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->demographics["indication"], typed);
    EXPECT_STREQ(opened->events->getEvent(0)->getDescription(), typed.c_str());
    target->closeStudy(opened);
}

TEST_F(StudyOperations, savingWritesThePatientOfTheStudyNotTheRecordNumberedLikeIt)
{
    TErgoStudy* first = newStudy("Primera");
    db->closeStudy(first);
    TErgoStudy* study = newStudy("Segunda");
    const int id = study->id;
    // The study data dialog moved the study to the first patient.
    study->patientId = 1;
    ASSERT_NE(id, 1);
    study->demographics["patient/surname"] = "Corregida";
    db->saveStudy(study);
    db->closeStudy(study);

    PatientData p;
    ASSERT_TRUE(db->getPatient(1, &p));
    EXPECT_EQ(fixedtext::read(p.surname), "Corregida");
    ASSERT_TRUE(db->getPatient(id, &p));
    EXPECT_EQ(fixedtext::read(p.surname), "Segunda") << "the record numbered like the study is left alone";
    TErgoStudy* back = db->openStudy(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->demographics["patient/surname"], "Corregida") << "the edit survives reopening";

    // A patient number without a record gets one at the save.
    back->patientId = 77;
    back->demographics["patient/surname"] = "Nueva";
    db->saveStudy(back);
    ASSERT_TRUE(db->getPatient(77, &p));
    EXPECT_EQ(fixedtext::read(p.surname), "Nueva");
    db->closeStudy(back);
}

TEST_F(StudyOperations, aStudyCutShortMidTestKeepsItsRecording)
{
    TErgoStudy* study = newStudy("Crash");
    record(study, 3000);
    db->saveStudy(study);  // saved during the test: still NEW_STUDY
    // The program dies here: nothing is closed.
    const int id = study->id;
    auto restarted = openDatabase(dir);
    TErgoStudy* back = restarted->openStudy(id);
    ASSERT_NE(back, nullptr);
    // Recorded, so stored as any recorded study from this opening on; not
    // processed, for its beats were never classified.
    EXPECT_EQ(back->status, ACQUIRED_STUDY);
    StudySummary entry;
    bool found = restarted->getFirstStudy(&entry);
    while (found && entry.id != id) found = restarted->getNextStudy(&entry);
    ASSERT_TRUE(found);
    EXPECT_EQ(entry.status, ACQUIRED_STUDY);
    EXPECT_EQ(back->signal->getSampleCount(), 3000);
    EXPECT_EQ(back->beats->getCount(), 3);
    EXPECT_EQ(back->events->count(), 1);
    PatientData p;
    EXPECT_TRUE(studyfiles::readPatientFromEcgHeader(restarted->studyPath(id, ".ecg"), p));
    restarted->closeStudy(back);
    db->closeStudy(study);  // the "crashed" run's objects, freed only for the leak checker
}

// A save during a test that the disk refused the study file, the program
// then gone: the recording's own header, rewritten in place before the
// study file, still holds the test's date, which the next opening stores
// with the study as a fresh start reads it.
TEST_F(StudyOperations, aRecordedStudyWhoseStudyFileWasRefusedKeepsItsRecordingDate)
{
    TErgoStudy* study = newStudy("Lleno");
    record(study, 3000);
    fixedtext::store(study->recordingDateTime, "20261213101500");
    const int id = study->id;
    const std::string path = db->studyPath(id, ".study");
    const std::string created = readFileBytes(path);
    // No file can take the study file's place.
    fs::remove(path);
    fs::create_directory(path);
    EXPECT_ANY_THROW(db->saveStudy(study));
    fs::remove(path);
    writeFileBytes(path, created);
    {
        auto restarted = openDatabase(dir);
        TErgoStudy* back = restarted->openStudy(id);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(fixedtext::read(back->recordingDateTime), "20261213101500");
        restarted->closeStudy(back);
    }
    auto fresh = openDatabase(dir);
    StudySummary entry;
    bool found = fresh->getFirstStudy(&entry);
    while (found && entry.id != id) found = fresh->getNextStudy(&entry);
    ASSERT_TRUE(found);
    EXPECT_EQ(entry.status, ACQUIRED_STUDY);
    EXPECT_EQ(fixedtext::read(entry.recordingDateTime), "20261213101500");
    EXPECT_EQ(fixedtext::read(entry.ECGSampleFormat), "signed short");
    db->closeStudy(study);  // the gone run's objects, freed only for the leak checker
}

// A file system of a few megabytes mounted on a folder while the object
// lives: a disk that really fills up. Only root may mount one.
class TSmallDisk {
public:
    explicit TSmallDisk(const fs::path& where) : where_(where)
    {
        mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=4m") == 0;
    }
    ~TSmallDisk()
    {
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    // Takes every byte still free.
    void fill() const
    {
        std::FILE* f = std::fopen((where_ / "filler").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        std::fclose(f);
    }

private:
    fs::path where_;
    bool mounted_ = false;
};

// The study date the operator typed, saved onto a disk that refuses the
// study file: the recording's header and the study file still tell the
// same story, which the next start lists and which the study's backup
// brings back whole into another database.
TEST_F(StudyOperations, aDateEditTheDiskRefused_leavesOneStoryThatTheBackupBringsBack)
{
    const char* const listed = "20261212101500";
    const char* const recorded = "20261212102000";
    const char* const typed = "20261201090000";
    const struct {
        const char* name;
        bool fullDisk;  // else a file size limit
    } cases[] = {{"a file size limit", false}, {"a full disk", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir folder;
        const TSmallDisk disk(folder.path());
        if (c.fullDisk && !disk.mounted()) {
            std::printf("skipped '%s': no file system of its own could be mounted\n", c.name);
            continue;
        }
        db = openDatabase(folder);
        TErgoStudy* study = newStudy("Fecha");
        const int id = study->id;
        record(study, 1000);
        fixedtext::store(study->recordingDateTime, recorded);
        db->getProtocol("Bruce", study->protocol);
        study->status = PROCESSED_STUDY;
        db->saveStudy(study);
        ASSERT_GT(fs::file_size(db->studyPath(id, ".study")), 4096u);

        fixedtext::store(study->studyDateTime, typed);
        const auto save = [&] { EXPECT_ANY_THROW(db->saveStudy(study)); };
        if (c.fullDisk) {
            disk.fill();
            save();
        } else {
            // The header's area fits under the limit; a new study file not.
            withFileSizeLimit(4096, save);
        }
        studyfiles::TEcgHeaderListing header;
        ASSERT_TRUE(studyfiles::readEcgHeaderListing(db->studyPath(id, ".ecg"), header));
        EXPECT_EQ(header.studyDateTime, listed);
        EXPECT_EQ(header.recordingDateTime, recorded);
        StudySummary stored;
        ASSERT_TRUE(studyfiles::readStudySummary(db->studyPath(id, ".study"), stored));
        EXPECT_EQ(fixedtext::read(stored.studyDateTime), listed);
        // Room again before the study is closed and backed up.
        fs::remove(folder.file("filler"));
        db->closeStudy(study);

        StudySummary entry;
        ASSERT_TRUE(openDatabase(folder)->getFirstStudy(&entry)) << "at the next start";
        EXPECT_EQ(fixedtext::read(entry.studyDateTime), listed);
        const std::string backup = config.file("backup.zip");
        db->archiveStudies({std::to_string(id)}, backup.c_str());
        db.reset();
        TTempDir other;
        EXPECT_EQ(openDatabase(other)->restoreArchive(backup.c_str()), 1);
        auto restarted = openDatabase(other);
        TErgoStudy* back = restarted->openStudy(1);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(fixedtext::read(back->studyDateTime), listed);
        EXPECT_EQ(fixedtext::read(back->recordingDateTime), recorded);
        EXPECT_EQ(back->signal->getSampleCount(), 1000);
        EXPECT_EQ(back->demographics["patient/surname"], "Fecha");
        restarted->closeStudy(back);
    }
}

// A backup made by the version before, whose save wrote the header before
// it found the disk without room for the study file: the header holds the
// study date typed then, the study file the one the program listed. A
// recording that names the same study and the same recording date is that
// study's and comes back with the listed date; one of another recording
// date is another study's and stays refused.
TEST_F(StudyOperations, aBackupWhoseHeaderHoldsAStudyDateNeverStored_comesBackUnlessItIsAnotherRecording)
{
    const struct {
        const char* name;
        const char* headerRecording;
        bool restored;
    } cases[] = {
        {"the same recording", "20261212102000", true},
        {"another recording", "20261212113000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir folder;
        db = openDatabase(folder);
        TErgoStudy* study = newStudy("Anterior");
        const int id = study->id;
        record(study, 1000);
        fixedtext::store(study->recordingDateTime, "20261212102000");
        study->status = PROCESSED_STUDY;
        db->saveStudy(study);
        // What that save left: the header written from the edited study,
        // the study file never.
        fixedtext::store(study->studyDateTime, "20261201090000");
        fixedtext::store(study->recordingDateTime, c.headerRecording);
        const std::string header = db->buildEcgHeader(study);
        study->signal->writeHeader(header.c_str(), static_cast<int>(header.size()) + 1);
        db->closeStudy(study);
        const std::string backup = config.file("before.zip");
        archiveAsFound({id}, backup);
        TTempDir other;
        auto target = openDatabase(other);
        std::string text = "(no error)";
        try {
            target->restoreArchive(backup.c_str());
        } catch (const std::exception& e) {
            text = e.what();
        }
        if (!c.restored) {
            EXPECT_EQ(text, "00000001.ecg: Las fechas de la grabación no son las del estudio: la grabación es de "
                            "otro estudio.");
            continue;
        }
        EXPECT_EQ(text, "(no error)");
        auto restarted = openDatabase(other);
        TErgoStudy* back = restarted->openStudy(1);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(fixedtext::read(back->studyDateTime), "20261212101500");
        restarted->closeStudy(back);
        studyfiles::TEcgHeaderListing restoredHeader;
        ASSERT_TRUE(studyfiles::readEcgHeaderListing(other.file("00000001.ecg"), restoredHeader));
        EXPECT_EQ(restoredHeader.studyDateTime, "20261212101500");
    }
}

TEST_F(StudyOperations, archivesRestoreUnderNewNumbersWithNewPatients)
{
    TErgoStudy* a = newStudy("Primero");
    record(a, 1000);
    a->status = PROCESSED_STUDY;
    db->saveStudy(a);
    db->closeStudy(a);
    TErgoStudy* b = newStudy("Segundo");
    db->saveStudy(b);
    db->closeStudy(b);
    fs::remove(db->studyPath(2, ".class"));
    const std::string zip = dir.file("archive.zip");
    db->archiveStudies({"1", "002"}, zip.c_str());
    if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("unzip -tqq '" + zip + "' >/dev/null").c_str()), 0);
    }

    TTempDir other;
    auto target = openDatabase(other);
    for (int i = 0; i < 40; ++i) {
        PatientData filler;
        target->addPatient(&filler);  // the highest number in use is now 40
    }
    EXPECT_EQ(target->restoreArchive(zip.c_str()), 42);
    TErgoStudy* restored = target->openStudy(41);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->patientId, 41);
    EXPECT_EQ(restored->signal->getSampleCount(), 1000);
    EXPECT_EQ(restored->demographics["patient/surname"], "Primero");
    target->closeStudy(restored);
    PatientData p;
    ASSERT_TRUE(target->getPatient(42, &p));
    EXPECT_EQ(fixedtext::read(p.surname), "Segundo");
}

TEST_F(StudyOperations, restoreRefusesBadArchivesAndReportsSkippedStudies)
{
    TErgoStudy* a = newStudy("Uno");
    db->saveStudy(a);
    db->closeStudy(a);
    writeFileBytes(db->studyPath(1, ".study"), "<ergoStudy><broken>");
    archiveAsFound({1}, dir.file("bad.zip"));
    TTempDir other;
    auto target = openDatabase(other);
    EXPECT_EQ(errorText<EAppError>([&] { target->restoreArchive(dir.file("bad.zip").c_str()); }),
              "No se puede leer el archivo 00000001.study: el archivo está dañado.");
    ASSERT_EQ(target->lastRestore.studies.size(), 1u);
    EXPECT_EQ(target->lastRestore.studies[0].fault, TRestoreFault::InvalidData);
    EXPECT_FALSE(fs::exists(target->studyPath(1, ".ecg")));  // its extracted files are removed

    db->archiveStudies({}, dir.file("empty.zip").c_str());
    EXPECT_EQ(target->restoreArchive(dir.file("empty.zip").c_str()), 0);
    EXPECT_THROW(db->archiveStudies({"x"}, dir.file("x.zip").c_str()), EAppError);
    EXPECT_FALSE(fs::exists(dir.file("x.zip")));
}

TEST_F(StudyOperations, importTakesExactlyTheStudyFilesOfTheBaseName)
{
    TTempDir loose;
    copyAProcessedStudyTo(loose, "rec[1]");
    writeFileBytes(loose.file("rec[1].old"), "not a study file");
    writeFileBytes(loose.file("rec1.ecg"), "another recording");

    TTempDir other;
    auto target = openDatabase(other);
    target->importStudyFiles(loose.file("rec[1].*").c_str());
    PatientData p;
    ASSERT_TRUE(studyfiles::readPatientFromEcgHeader(target->studyPath(1, ".ecg"), p));
    EXPECT_EQ(fixedtext::read(p.surname), "Importado");
    EXPECT_TRUE(target->getPatient(1, &p));
    TErgoStudy* imported = target->openStudy(1);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->signal->getSampleCount(), 1000);
    EXPECT_EQ(imported->demographics["patient/surname"], "Importado");
    target->closeStudy(imported);
    EXPECT_FALSE(fs::exists(target->studyPath(1, ".old")));
}

// The bytes this process has handed to the system for writing so far.
unsigned long long bytesWritten()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    unsigned long long value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") return value;
    }
    return 0;
}

// An import onto a disk without room says so, naming the database's
// folder, and leaves the database as it was, at the next start too. Files
// larger than the disk's free space are refused before anything is copied:
// a recording of many gigabytes is not copied in to find out.
TEST_F(StudyOperations, importOntoAFullDisk_isSaidWithTheDatabaseFolder_andLeavesNothing)
{
    TTempDir loose;
    copyAProcessedStudyTo(loose, "rec");
    TTempDir other;
    auto target = openDatabase(other);
    const size_t files = filesIn(other.path());
    const struct {
        const char* name;
        unsigned long limit;  // bytes a file may take
        bool refusedBeforeCopying;
    } cases[] = {
        {"the copy runs out of room", 2048, false},
        // The limit only stops a copy that should not have begun.
        {"the files are larger than the free space", 1 << 20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refusedBeforeCopying) {
            fs::resize_file(loose.file("rec.ecg"), fs::space(other.path()).available + (1ull << 30));
        }
        std::string text = "(no error)";
        std::string folder;
        const unsigned long long before = bytesWritten();
        withFileSizeLimit(c.limit, [&] {
            try {
                target->importStudyFiles(loose.file("rec.*").c_str());
            } catch (const EDiskFullError& e) {
                text = e.what();
                folder = e.folder();
            } catch (const std::exception& e) {
                text = std::string("not said as a full disk: ") + e.what();
            }
        });
        const unsigned long long written = bytesWritten() - before;
        EXPECT_EQ(text.rfind("Cannot write file \"" + (other.path() / "00000001.").string(), 0), 0u) << text;
        EXPECT_EQ(folder, other.path().string());
        if (c.refusedBeforeCopying) {
            EXPECT_LT(written, 65536u) << "nothing copied";
        }
        EXPECT_EQ(filesIn(other.path()), files);
        StudySummary listed;
        EXPECT_FALSE(target->getFirstStudy(&listed));
        EXPECT_FALSE(openDatabase(other)->getFirstStudy(&listed)) << "at the next start";
    }
}

TEST_F(StudyOperations, renamingASignalFileNeverLosesTheTarget)
{
    writeFileBytes(db->studyPath(10000001, ".ecg"), "target");
    EXPECT_FALSE(db->renameSignalFile(10000002, 10000001));
    EXPECT_EQ(readFileBytes(db->studyPath(10000001, ".ecg")), "target");
    writeFileBytes(db->studyPath(10000003, ".ecg"), "source");
    EXPECT_TRUE(db->renameSignalFile(10000003, 10000001));
    EXPECT_EQ(readFileBytes(db->studyPath(10000001, ".ecg")), "source");
    EXPECT_TRUE(db->deleteSignalFile(10000001));
    EXPECT_FALSE(db->deleteSignalFile(10000001));
}

TEST_F(StudyOperations, headerAlwaysFitsItsArea)
{
    TErgoStudy* study = newStudy("Largo");
    for (const char* key : {"patient/address", "patient/city", "patient/state", "institutionName", "doctorName",
                            "referringDoctorName", "patient/personID", "patient/hospitalID"}) {
        study->demographics[key] = std::string(600, 'x');
    }
    db->saveStudy(study);
    PatientData p;
    EXPECT_TRUE(studyfiles::readPatientFromEcgHeader(db->studyPath(study->id, ".ecg"), p));
    EXPECT_FALSE(fixedtext::read(p.address).empty());
    db->closeStudy(study);
}

}  // namespace

namespace {

// Every text the operator types into the patient's and the study's boxes
// (49 characters each) goes into the header whole, in any script: Latin
// text as ISO-8859-1 as before, byte for byte; text whose references would
// not fit the area as UTF-8, which the declaration names. The header is read
// back whole, and so is the patient the next start reads.
TEST_F(StudyOperations, everyTypedFieldGoesIntoTheHeaderWhole)
{
    const struct {
        const char* name;
        std::string letter;
        const char* encoding;
    } scripts[] = {
        {"Latin", "\u00f1", "ISO-8859-1"},
        {"Greek", "\u03c0", "UTF-8"},
        {"Chinese", "\u4e2d", "UTF-8"},
        {"beyond the first plane", "\U00020000", "UTF-8"},
    };
    const char* const typedKeys[] = {"patient/name",           "patient/surname", "patient/personID",
                                     "patient/hospitalID",     "patient/socialSecurity", "patient/address",
                                     "patient/city",           "patient/state",   "patient/phoneNumber",
                                     "institutionName",        "doctorName",      "referringDoctorName"};
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.name);
        std::string text;
        for (int i = 0; i < 49; ++i) text += script.letter;
        std::string gender;
        for (int i = 0; i < 9; ++i) gender += script.letter;
        TErgoStudy* study = newStudy("Largo");
        const int id = study->id;
        for (const char* key : typedKeys) study->demographics[key] = text;
        study->demographics["patient/gender"] = gender;
        study->demographics["patient/birthDate"] = "31/12/1999 23:5";
        for (const char* key : {"patient/age", "patient/weight", "patient/height", "patient/trainingZoneMax",
                                "patient/trainingZoneSubMax"}) {
            study->demographics[key] = "123456789";
        }
        db->saveStudy(study);
        db->closeStudy(study);

        const std::string header = readFileBytes(db->studyPath(id, ".ecg")).substr(0, 4096);
        const std::string declaration = std::string("<?xml version='1.0' encoding='") + script.encoding + "'?>";
        EXPECT_EQ(header.compare(0, declaration.size(), declaration), 0) << header.substr(0, 60);
        PatientData fromHeader;
        ASSERT_TRUE(studyfiles::readPatientFromEcgHeader(db->studyPath(id, ".ecg"), fromHeader));
        auto again = openDatabase(dir);
        PatientData listed;
        ASSERT_TRUE(again->getPatient(id, &listed));
        for (const PatientData* p : {&fromHeader, &listed}) {
            for (const std::string& field : {fixedtext::read(p->name), fixedtext::read(p->surname),
                                             fixedtext::read(p->personID), fixedtext::read(p->address),
                                             fixedtext::read(p->phoneNumber)}) {
                EXPECT_EQ(field, text);
            }
            EXPECT_EQ(fixedtext::read(p->gender), gender);
        }
        TXmlDocument doc;
        std::string area;
        ASSERT_TRUE(studyfiles::readEcgHeaderText(db->studyPath(id, ".ecg"), area));
        ASSERT_TRUE(doc.loadText(area));
        EXPECT_EQ(xmlnode::childText(doc.root(), "institution"), text);
        EXPECT_EQ(xmlnode::childText(doc.root(), "referringDoctorName"), text);
    }
}

// A header the last version wrote, its patient cut to what its area took
// ("Παπαδοπούλου-Καραγιαννοπο", 25 of 49 letters), still opens; rebuilding
// the patient index from it keeps the whole texts the index lists.
TEST_F(StudyOperations, aHeaderTheLastVersionCut_opensAndNeverPutsItsCutTextOverTheWholeOne)
{
    const std::string whole = "Παπαδοπούλου-Καραγιαννοπούλου Αικατερίνη Ευαγγελί";
    TErgoStudy* study = newStudy("Corto");
    const int id = study->id;
    study->demographics["patient/surname"] = whole;
    study->demographics["patient/city"] = whole;
    db->saveStudy(study);
    db->closeStudy(study);
    // What the last version wrote: each value cut to 50 bytes, in ISO-8859-1.
    std::string area;
    ASSERT_TRUE(studyfiles::readEcgHeaderText(db->studyPath(id, ".ecg"), area));
    TXmlDocument doc;
    ASSERT_TRUE(doc.loadText(area));
    for (pugi::xml_node field : xmlnode::elementChildren(doc.root().child("patient"))) {
        const std::string value = xmlnode::textContent(field);
        field.remove_children();
        field.append_child(pugi::node_pcdata).set_value(std::string(fixedtext::cutUtf8(value, 50)).c_str());
    }
    std::string old = doc.toText();
    ASSERT_EQ(old.compare(0, 43, "<?xml version='1.0' encoding='ISO-8859-1'?>"), 0);
    old.resize(4096, '\0');
    std::string bytes = readFileBytes(db->studyPath(id, ".ecg"));
    bytes.replace(0, 4096, old);
    writeFileBytes(db->studyPath(id, ".ecg"), bytes);

    const std::string cut = std::string(fixedtext::cutUtf8(whole, 50));
    PatientData fromHeader;
    ASSERT_TRUE(studyfiles::readPatientFromEcgHeader(db->studyPath(id, ".ecg"), fromHeader));
    EXPECT_EQ(fixedtext::read(fromHeader.surname), cut);
    db->rebuildStudyIndex();
    db->rebuildPatientIndex();
    auto again = openDatabase(dir);
    PatientData p;
    ASSERT_TRUE(again->getPatient(id, &p));
    EXPECT_EQ(fixedtext::read(p.surname), whole);
    EXPECT_EQ(fixedtext::read(p.city), whole);
    EXPECT_EQ(fixedtext::read(p.name), "Ana");
    TErgoStudy* opened = again->openStudy(id);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->demographics["patient/surname"], whole);
    again->closeStudy(opened);
}

TEST_F(StudyOperations, analysesAreAttachedWithTheConfiguredLimits)
{
    struct Case { const char* pause; const char* tachy; double interval; int tachycardia; };
    const Case cases[] = {
        {"", "", 2.0, 120}, {"0", "130.9", 2.0, 130}, {"-1", "x", 2.0, 120}, {"word", "0", 2.0, 120},
        {"3.5", "150", 3.5, 150},
    };
    for (const Case& c : cases) {
        db->setConfig("analysis/arrhythmia/pauseInterval", c.pause);
        db->setConfig("analysis/arrhythmia/tachycardiaBPMLimit", c.tachy);
        TErgoStudy* study = newStudy("Limites");
        std::vector<std::string> names;
        for (const auto& [name, analysis] : study->analyses) names.push_back(name);
        EXPECT_EQ(names, (std::vector<std::string>{"ARRHYTHMIA", "BIGEMINY", "PAUSE", "PSVC", "PVC", "TRIGEMINY"}));
        EXPECT_DOUBLE_EQ(static_cast<TPauseAnalysis*>(study->getAnalysis("PAUSE"))->interval, c.interval) << c.pause;
        auto* rate = static_cast<TArrhythmiaAnalysis*>(study->getAnalysis("ARRHYTHMIA"));
        EXPECT_EQ(rate->tachycardiaLimit, c.tachycardia) << c.tachy;
        EXPECT_EQ(rate->bradycardiaLimit, 60);
        db->closeStudy(study);
    }
}

struct TDoneCounter : IErgoStudyObserver {
    int done = 0;
    void onBeatsChanged(TErgoStudy*) override {}
    void onAnalysisDone(TErgoStudy*) override { ++done; }
};

TEST_F(StudyOperations, analysisRunMarksTheStudyUpToDate)
{
    TErgoStudy* study = newStudy("Analizado");
    record(study, 2000);
    TDoneCounter counter;
    study->addObserver(&counter);
    study->analyzed = false;
    study->analyze(nullptr);
    EXPECT_TRUE(study->analyzed);
    EXPECT_EQ(counter.done, 1);
    EXPECT_FALSE(study->getAnalysis("PVC")->getResults().empty());
    study->removeObserver(&counter);
    db->closeStudy(study);
}

}  // namespace

namespace {

TEST_F(StudyOperations, indexAndStudyFilesRoundTripByteForByte)
{
    TErgoStudy* study = newStudy("Vuelta");
    record(study, 800);
    study->status = PROCESSED_STUDY;
    study->demographics["comments"] = "Sin <síntomas> & \"quejas\"";
    db->saveStudy(study);
    const std::string studyFile = readFileBytes(db->studyPath(study->id, ".study"));
    const std::string studies = readFileBytes(dir.file("STUDIES"));
    const std::string patients = readFileBytes(dir.file("PATIENTS"));
    const std::string ecg = readFileBytes(db->studyPath(study->id, ".ecg"));
    db->closeStudy(study);

    // A fresh start reads everything back; saving again writes the same bytes.
    auto again = std::make_unique<TVclErgoDatabase>(dir.path().string(),
                                                    std::make_unique<TIniConfiguration>(config.path() / "DB.ini"));
    TErgoStudy* back = again->openStudy(1);
    ASSERT_NE(back, nullptr);
    again->saveStudy(back);
    EXPECT_TRUE(sameBytes(readFileBytes(db->studyPath(1, ".study")), studyFile));
    EXPECT_TRUE(sameBytes(readFileBytes(dir.file("STUDIES")), studies));
    EXPECT_TRUE(sameBytes(readFileBytes(dir.file("PATIENTS")), patients));
    EXPECT_TRUE(sameBytes(readFileBytes(db->studyPath(1, ".ecg")), ecg));

    // A shorter header leaves zeros where the longer text stood, and the
    // samples after the header area are untouched.
    back->demographics["patient/name"] = "";
    back->demographics["doctorName"] = "";
    again->saveStudy(back);
    const std::string shorter = readFileBytes(db->studyPath(1, ".ecg"));
    ASSERT_EQ(shorter.size(), ecg.size());
    EXPECT_TRUE(sameBytes(shorter.substr(4096), ecg.substr(4096)));
    const size_t end = shorter.find('\0');
    EXPECT_LT(end, ecg.find('\0'));
    EXPECT_EQ(shorter.find_first_not_of('\0', end), 4096u);
    again->closeStudy(back);
}

// A stage change saves the study while neither its index entry nor its
// patient changed: the index files are then left as they are (a stand-in
// text shows whether they were written), and written again once they did.
TEST_F(StudyOperations, indexesAreRewrittenOnlyWhenTheirEntryChanged)
{
    TErgoStudy* study = newStudy("Etapa");
    record(study, 800);
    db->saveStudy(study);
    const std::string studies = readFileBytes(dir.file("STUDIES"));
    const std::string patients = readFileBytes(dir.file("PATIENTS"));
    // A table rewritten is a new file at the name (and one another hand
    // wrote over is never written over again): which file lies there tells.
    const TFileIdentity studiesFile = atomicfile::identityOf(dir.file("STUDIES"));
    const TFileIdentity patientsFile = atomicfile::identityOf(dir.file("PATIENTS"));

    db->saveStudy(study);
    EXPECT_TRUE(atomicfile::identityOf(dir.file("STUDIES")) == studiesFile);
    EXPECT_TRUE(atomicfile::identityOf(dir.file("PATIENTS")) == patientsFile);

    const std::string comments = study->demographics["comments"];
    study->demographics["comments"] = "Dolor precordial";
    db->saveStudy(study);
    const std::string changed = readFileBytes(dir.file("STUDIES"));
    EXPECT_NE(changed.find("<comments>Dolor precordial</comments>"), std::string::npos);
    EXPECT_TRUE(atomicfile::identityOf(dir.file("PATIENTS")) == patientsFile);

    study->demographics["comments"] = comments;
    study->demographics["patient/city"] = "Rosario";
    db->saveStudy(study);
    EXPECT_TRUE(sameBytes(readFileBytes(dir.file("STUDIES")), studies));
    EXPECT_NE(readFileBytes(dir.file("PATIENTS")).find("<city>Rosario</city>"), std::string::npos);
    EXPECT_NE(readFileBytes(dir.file("PATIENTS")), patients);
    db->closeStudy(study);
}

}  // namespace

namespace {

// A new study (its patient added first, as the new-study road does) in a
// child process killed with SIGKILL as it enters its nth change of a file:
// the kill lands at that call of the creation in every build, however fast
// it runs. Answers whether it was killed (else the creation ended whole).
bool killedWhileCreatingAStudy(const fs::path& folder, const fs::path& settings, int n)
{
    std::unique_ptr<TVclErgoDatabase> db;
    const TKillAtChange outcome = killAtChange(
        n, [&] { db = std::make_unique<TVclErgoDatabase>(folder.string(),
                                                          std::make_unique<TIniConfiguration>(settings / "DB.ini")); },
        [&] {
            PatientData patient;
            fixedtext::store(patient.surname, "Corte");
            db->addPatient(&patient);
            StudySummary s = recordingSummary();
            db->closeStudy(db->createStudy(&s));
        });
    EXPECT_TRUE(outcome.killed || outcome.finished) << "the creation failed unkilled";
    return outcome.killed;
}

// Study numbers that have files in the folder but no entry in the index.
std::vector<int> unlistedNumbers(TVclErgoDatabase& db)
{
    std::set<int> listed;
    StudySummary s;
    for (bool ok = db.getFirstStudy(&s); ok; ok = db.getNextStudy(&s)) listed.insert(s.id);
    std::set<int> unlisted;
    for (const auto& entry : fs::directory_iterator(db.getFolder())) {
        const std::string stem = entry.path().stem().string();
        if (stem.size() != 8 || stem.find_first_not_of("0123456789") != std::string::npos) continue;
        if (!listed.count(std::stoi(stem))) unlisted.insert(std::stoi(stem));
    }
    return {unlisted.begin(), unlisted.end()};
}

TEST_F(StudyOperations, killedWhileCreatingAStudy_nextOpenLeavesNoUnlistedFiles)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    unsigned kills = 0;
    unsigned leftBehind = 0;  // kills that cut a creation short
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed at change " + std::to_string(n));
        TTempDir runFolder;
        TTempDir runSettings;
        if (!killedWhileCreatingAStudy(runFolder.path(), runSettings.path(), n)) break;
        ++kills;
        // What the killed program left, seen without the clearing at open:
        // the index as stored against the files in the folder.
        std::set<int> listedBefore;
        {
            TXmlDocument doc;
            if (doc.loadFile(runFolder.file("STUDIES"))) {
                for (pugi::xml_node n : xmlnode::elementChildren(doc.root())) {
                    StudySummary s;
                    studyfiles::readStudyElement(n, s);
                    listedBefore.insert(s.id);
                }
            }
        }
        bool unlistedBefore = false;
        for (const auto& entry : fs::directory_iterator(runFolder.path())) {
            const std::string stem = entry.path().stem().string();
            if (stem.size() == 8 && stem.find_first_not_of("0123456789") == std::string::npos) {
                unlistedBefore = unlistedBefore || !listedBefore.count(std::stoi(stem));
            }
        }
        leftBehind += unlistedBefore;

        auto reopened = std::make_unique<TVclErgoDatabase>(
            runFolder.path().string(), std::make_unique<TIniConfiguration>(runSettings.path() / "DB.ini"));
        EXPECT_EQ(unlistedNumbers(*reopened), std::vector<int>{}) << "the next open clears the cut creation";
        StudySummary s;
        for (bool ok = reopened->getFirstStudy(&s); ok; ok = reopened->getNextStudy(&s)) {
            TErgoStudy* study = nullptr;
            ASSERT_NO_THROW(study = reopened->openStudy(s.id)) << "study " << s.id;
            ASSERT_NE(study, nullptr);
            reopened->closeStudy(study);
        }
    }
    EXPECT_GT(leftBehind, 0u) << "no kill landed inside a creation";
    std::printf("kills inside a study creation: %u of %u\n", leftBehind, kills);
}

// A study in the index is never taken for a leftover, nor are unlisted files
// that hold a recording (they came from elsewhere and are the operator's),
// nor the whole file set of a new study not recorded yet (another program's,
// whose index entry a program that had lost the folder's lock wrote over):
// whole, with their study file, they are listed.
TEST_F(StudyOperations, clearingAtOpen_keepsListedStudiesAndUnlistedWholeStudies)
{
    TErgoStudy* empty = newStudy("Vacio");  // listed, no sample yet
    db->closeStudy(empty);
    TErgoStudy* recorded = newStudy("Grabado");
    record(recorded, 500);
    db->saveStudy(recorded);
    db->closeStudy(recorded);
    for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
        fs::copy_file(db->studyPath(2, ext), db->studyPath(7, ext));  // unlisted, recorded
        fs::copy_file(db->studyPath(1, ext), db->studyPath(9, ext));  // unlisted, new and whole
    }
    db = openDatabase(dir);
    EXPECT_TRUE(fs::exists(db->studyPath(1, ".ecg")));
    EXPECT_TRUE(fs::exists(db->studyPath(7, ".ecg")));
    EXPECT_EQ(unlistedNumbers(*db), std::vector<int>{});
    EXPECT_TRUE(fs::exists(db->studyPath(9, ".study")));
    EXPECT_TRUE(fs::exists(db->studyPath(9, ".ecg")));
    TErgoStudy* adopted = db->openStudy(9);
    ASSERT_NE(adopted, nullptr);
    EXPECT_EQ(adopted->signal->getSampleCount(), 0);
    db->closeStudy(adopted);
}

// A start removes only what the program made itself: files without their
// study file that no stopped restore, import or delete left (the
// operator's results of a study whose study file is lost, a recording cut
// to its header) stay as they are, unlisted, and their number is never
// given again; a pipe, folder, link, socket or device under a study file's
// name is left alone, beside a creation cut short whose own files go.
TEST_F(StudyOperations, start_keepsFilesItCannotPlaceAndEntriesThatAreNotRegularFiles)
{
    recordProcessedStudies({"Uno"});
    db->closeStudy(newStudy("Nuevo"));  // 2: a header-only recording
    fs::copy_file(db->studyPath(2, ".ecg"), db->studyPath(5, ".ecg"));
    for (const char* ext : {".class", ".averages", ".events", ".report"}) {
        fs::copy_file(db->studyPath(1, ext), db->studyPath(5, ext));
    }
    // 6: a creation cut short, its other names taken by entries of every
    // kind but a regular file; 7: such entries alone.
    fs::copy_file(db->studyPath(2, ".study"), db->studyPath(6, ".study"));
    std::map<std::string, fs::file_type> entries;
    const auto special = [&](int n, std::map<std::string, fs::file_type>& made) {
        ASSERT_EQ(::mkfifo(db->studyPath(n, ".ecg").c_str(), 0644), 0);
        made[db->studyPath(n, ".ecg")] = fs::file_type::fifo;
        fs::create_directory(db->studyPath(n, ".beats"));
        made[db->studyPath(n, ".beats")] = fs::file_type::directory;
        fs::create_symlink(db->studyPath(1, ".class"), db->studyPath(n, ".class"));
        made[db->studyPath(n, ".class")] = fs::file_type::symlink;
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string socketPath = db->studyPath(n, ".events");
        ASSERT_LT(socketPath.size(), sizeof address.sun_path);
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(sock);
        made[socketPath] = fs::file_type::socket;
        // A device needs the right to make one, which a container may not give.
        if (::mknod(db->studyPath(n, ".averages").c_str(), S_IFCHR | 0644, ::makedev(1, 3)) == 0) {
            made[db->studyPath(n, ".averages")] = fs::file_type::character;
        }
        if (n == 7) {
            fs::create_directory(db->studyPath(n, ".study"));
            made[db->studyPath(n, ".study")] = fs::file_type::directory;
        }
    };
    for (int n : {6, 7}) special(n, entries);
    std::map<std::string, std::string> kept;
    for (const char* ext : {".ecg", ".class", ".averages", ".events", ".report"}) {
        kept[db->studyPath(5, ext)] = readFileBytes(db->studyPath(5, ext));
    }
    db = openDatabase(dir);
    for (const auto& [path, bytes] : kept) {
        ASSERT_TRUE(fs::is_regular_file(path)) << path << " was removed";
        EXPECT_EQ(readFileBytes(path), bytes) << path;
    }
    for (const auto& [path, type] : entries) {
        EXPECT_EQ(fs::symlink_status(path).type(), type) << path << " was not left alone";
    }
    EXPECT_FALSE(fs::exists(db->studyPath(6, ".study"))) << "the creation cut short stays";
    EXPECT_TRUE(fs::exists(db->studyPath(1, ".class"))) << "the file a link names";
    EXPECT_EQ(unlistedNumbers(*db), (std::vector<int>{5, 6, 7}));
    TErgoStudy* next = newStudy("Siguiente");
    EXPECT_EQ(next->id, 8) << "a number whose files stay is given again";
    db->closeStudy(next);
}

}  // namespace


namespace {

// What a database lists: its studies (number, patient, status, comments)
// and its patients (number, surname), in index order.
std::vector<std::string> listing(TVclErgoDatabase& db)
{
    std::vector<std::string> lines;
    StudySummary s;
    for (bool ok = db.getFirstStudy(&s); ok; ok = db.getNextStudy(&s)) {
        lines.push_back("study " + std::to_string(s.id) + " patient " + std::to_string(s.patientId) + " status " +
                        std::to_string(s.status) + " " + fixedtext::read(s.comments));
    }
    PatientData p;
    for (bool ok = db.getFirstPatient(&p); ok; ok = db.getNextPatient(&p)) {
        lines.push_back("patient " + std::to_string(p.id) + " " + fixedtext::read(p.surname));
    }
    return lines;
}

// Every road that adds or changes an index entry, taken one after the other
// on one database: after each, a database started afresh on the same folder
// lists what the running one lists, and opens every study it lists.
TEST_F(StudyOperations, everyRoadThatChangesTheIndex_isListedAtTheNextStart)
{
    TTempDir source;
    auto other = openDatabase(source);
    {
        // The source of the import and the archives: a processed study.
        PatientData p;
        fixedtext::store(p.surname, "Origen");
        other->addPatient(&p);
        StudySummary s = recordingSummary();
        TErgoStudy* study = other->createStudy(&s);
        record(study, 1000);
        study->status = PROCESSED_STUDY;
        other->saveStudy(study);
        other->closeStudy(study);
    }
    TTempDir loose;
    for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
        fs::copy_file(other->studyPath(1, ext), loose.file(std::string("rec") + ext));
    }
    other->archiveStudies({"1"}, source.file("one.zip").c_str());
    // The study of the archive, then a number that reads as 0: the restore
    // fails after the first study came in.
    {
        TZipFileCreator zip;
        for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
            zip.AddFile(other->studyPath(1, ext));
        }
        zip.SetComment("[ergoArchive]\nStudyID=1\nStudyID=0\n \n");
        zip.SaveToFile(source.file("half.zip"));
    }

    int opened = 0;
    const std::vector<std::pair<const char*, std::function<void()>>> roads = {
        {"new study", [&] { db->closeStudy(newStudy("Nuevo")); }},
        {"protocol start",
         [&] {
             TErgoStudy* study = db->openStudy(1);
             TErgoProtocol protocol;
             ASSERT_TRUE(db->getProtocol("Bruce", &protocol));
             *study->protocol = protocol;
             study->demographics["protocolType"] = "Bruce";
             db->saveStudy(study);
             db->closeStudy(study);
         }},
        {"stage save",
         [&] {
             TErgoStudy* study = db->openStudy(1);
             record(study, 500);
             db->saveStudy(study);
             study->status = PROCESSED_STUDY;
             study->demographics["comments"] = "Etapa 2";
             db->saveStudy(study);
             db->closeStudy(study);
         }},
        {"import", [&] { db->importStudyFiles(loose.file("rec.*").c_str()); }},
        {"restore", [&] { EXPECT_GT(db->restoreArchive(source.file("one.zip").c_str()), 0); }},
        {"restore failing half-way",
         [&] { EXPECT_THROW(db->restoreArchive(source.file("half.zip").c_str()), EAppError); }},
        {"delete", [&] { db->deleteStudy(1); }},
        {"patient edit",
         [&] {
             PatientData p;
             ASSERT_TRUE(db->getPatient(2, &p));
             fixedtext::store(p.surname, "Corregido");
             db->updatePatient(&p);
             TErgoStudy* study = db->openStudy(3);
             study->demographics["patient/surname"] = "Editado";
             db->saveStudy(study);
             db->closeStudy(study);
         }},
    };
    for (const auto& [name, road] : roads) {
        SCOPED_TRACE(name);
        road();
        const std::vector<std::string> running = listing(*db);
        auto restarted = openDatabase(dir);
        EXPECT_EQ(listing(*restarted), running);
        StudySummary s;
        std::vector<int> ids;
        for (bool ok = restarted->getFirstStudy(&s); ok; ok = restarted->getNextStudy(&s)) ids.push_back(s.id);
        for (int id : ids) {
            TErgoStudy* study = restarted->openStudy(id);
            ASSERT_NE(study, nullptr) << id;
            ++opened;
            restarted->closeStudy(study);
        }
    }
    const std::vector<std::string> expected = {
        "study 2 patient 2 status 2 ",          "study 3 patient 3 status 2 ",
        "study 4 patient 4 status 2 ",          "patient 1 Nuevo",
        "patient 2 Corregido",                  "patient 3 Editado",
        "patient 4 Origen",
    };
    EXPECT_EQ(listing(*openDatabase(dir)), expected);
    EXPECT_GT(opened, 0);
}

}  // namespace

namespace {

// What a restore stopped half-way left in a folder before a study's file
// came in last: the study file of number 4 still names study 1, and a copy
// of a study file lies under a name that is no study number. The rebuilt
// index lists each study once under its own number, and deleting number 4
// takes its files only.
TEST_F(StudyOperations, rebuiltIndex_listsEachStudyFileUnderTheNumberOfItsName)
{
    recordProcessedStudies({"Uno", "Dos", "Tres"});
    for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
        fs::copy_file(db->studyPath(1, ext), db->studyPath(4, ext));
    }
    fs::copy_file(db->studyPath(2, ".study"), dir.file("copia de 00000002.study"));
    // Each step's refusal fails the test naming the step, not as an error
    // escaping it.
    EXPECT_EQ(errorText<std::exception>([&] { db->rebuildStudyIndex(); }), "(no error)") << "the rebuild";
    std::vector<int> listed;
    StudySummary s;
    for (bool ok = db->getFirstStudy(&s); ok; ok = db->getNextStudy(&s)) {
        listed.push_back(s.id);
        EXPECT_EQ(s.patientId, s.id);
    }
    ASSERT_EQ(listed, (std::vector<int>{1, 2, 3, 4})) << "each study listed under the number of its file's name";
    TErgoStudy* study = nullptr;
    ASSERT_EQ(errorText<std::exception>([&] { study = db->openStudy(4); }), "(no error)")
        << "study 4 opened by the number of its file's name";
    ASSERT_NE(study, nullptr) << "study 4 opened by the number of its file's name";
    db->closeStudy(study);

    ASSERT_EQ(errorText<std::exception>([&] { db->deleteStudy(4); }), "(no error)")
        << "study 4 deleted by the number of its file's name";
    for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
        EXPECT_TRUE(fs::exists(db->studyPath(1, ext))) << ext;
        EXPECT_FALSE(fs::exists(db->studyPath(4, ext))) << ext;
    }
    db = openDatabase(dir);
    study = nullptr;
    ASSERT_EQ(errorText<std::exception>([&] { study = db->openStudy(1); }), "(no error)") << "study 1 after the delete";
    ASSERT_NE(study, nullptr) << "study 1 after the delete";
    EXPECT_EQ(study->demographics["patient/surname"], "Uno");
    db->closeStudy(study);
}

}  // namespace

namespace {

const char* const kStudyFileExtensions[] = {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"};

// What the start finds of studies the indexes do not list, in folders
// restored from a backup of three recorded studies (the patients Ana Uno,
// Ana Dos and Ana Tres, named in their recordings' headers as in the
// index).
class UnlistedStudies : public StudyOperations {
protected:
    void SetUp() override
    {
        StudyOperations::SetUp();
        db = openDatabase(source);
        recordProcessedStudies({"Uno", "Dos", "Tres"});
        db->archiveStudies({"1", "2", "3"}, backup.c_str());
        db.reset();
    }

    void restoreInto(const TTempDir& folder) { ASSERT_EQ(openDatabase(folder)->restoreArchive(backup.c_str()), 3); }

    // Takes the element of that number out of an index file, as a stopped
    // write or a damaged file leaves it.
    static void dropEntry(const std::string& table, int id)
    {
        TXmlDocument doc;
        ASSERT_TRUE(doc.loadFile(table));
        for (pugi::xml_node n : xmlnode::elementChildren(doc.root())) {
            if (n.attribute("id").as_int() == id) doc.root().remove_child(n);
        }
        doc.saveFile(table);
    }

    static std::set<int> listed(TVclErgoDatabase& db)
    {
        std::set<int> numbers;
        StudySummary s;
        for (bool ok = db.getFirstStudy(&s); ok; ok = db.getNextStudy(&s)) numbers.insert(s.id);
        return numbers;
    }

    static std::string surnameOf(TVclErgoDatabase& db, int patientId)
    {
        PatientData p;
        return db.getPatient(patientId, &p) ? fixedtext::read(p.surname) : "(no record)";
    }

    TTempDir source;
    TTempDir staging;
    const std::string backup = staging.file("backup.zip");
};

// A file of study 2 is lost (a damaged disk, a copy that missed one file)
// while its index entry is gone or the whole index is lost. Every start
// lists the studies that open and keeps the files study 2 has left as they
// are, its recording and beats among them, and so does a rebuild of the
// indexes, by the same rule; no new study gets its number.
TEST_F(UnlistedStudies, aStudyMissingAFile_staysOnDiskAsItIsAtEveryStart)
{
    const struct {
        const char* what;
        const char* lost;
        bool wholeIndexLost;
    } cases[] = {
        {"the study file lost with the index", ".study", true},
        {"the study file lost with its index entry", ".study", false},
        {"the beat file lost with its index entry", ".beats", false},
        {"the class file lost with the index", ".class", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTempDir folder;
        restoreInto(folder);
        fs::remove(folder.file(std::string("00000002") + c.lost));
        if (c.wholeIndexLost) {
            fs::remove(folder.file("STUDIES"));
        } else {
            dropEntry(folder.file("STUDIES"), 2);
        }
        std::map<std::string, std::string> left;
        for (const char* ext : kStudyFileExtensions) {
            const std::string path = folder.file(std::string("00000002") + ext);
            if (fs::exists(path)) left[ext] = readFileBytes(path);
        }
        ASSERT_GT(left.at(".ecg").size(), 4096u);
        for (const char* when : {"the first start", "the next start", "a rebuild of the indexes"}) {
            SCOPED_TRACE(when);
            const bool rebuilt = std::string(when) == "a rebuild of the indexes";
            auto next = openDatabase(folder);
            if (rebuilt) {
                next->rebuildStudyIndex();
                next->rebuildPatientIndex();
            }
            EXPECT_EQ(listed(*next), (std::set<int>{1, 3}));
            for (const auto& [ext, bytes] : left) {
                EXPECT_TRUE(sameBytes(readFileBytes(folder.file("00000002" + ext)), bytes)) << ext;
            }
            EXPECT_GT(next->nextId(), 3);
        }
    }
}

// A processed study whose recording is lost with its index entry (its
// recording and beat files removed, or cut to the header and emptied) is
// no creation cut short: its study file holds the test's results, or a
// conclusion, even when it still says the study is new (a test the
// new-study road never marked processed). Every start leaves it and the
// files beside it byte for byte, and a new study gets another number.
TEST_F(UnlistedStudies, aProcessedStudyWhoseRecordingIsLost_staysWithItsResultsAtEveryStart)
{
    const struct {
        const char* what;
        bool removed;
    } losses[] = {
        {"the recording and beat files removed", true},
        {"the recording cut to its header and the beat file emptied", false},
    };
    const struct {
        const char* what;
        const char* status;
        bool results;
        const char* conclusion;
    } studyFiles[] = {
        {"processed, with its results", "PROCESSED_STUDY", true, ""},
        {"still new, with its results", "NEW_STUDY", true, ""},
        {"still new, with a conclusion and no results", "NEW_STUDY", false, "Prueba ergométrica normal."},
    };
    for (const auto& loss : losses) {
        for (const auto& studyFile : studyFiles) {
            SCOPED_TRACE(std::string(loss.what) + "; the study file " + studyFile.what);
            TTempDir folder;
            restoreInto(folder);
            dropEntry(folder.file("STUDIES"), 2);
            for (const char* ext : {".ecg", ".beats"}) {
                const std::string path = folder.file(std::string("00000002") + ext);
                if (loss.removed) {
                    fs::remove(path);
                } else {
                    fs::resize_file(path, std::string(ext) == ".ecg" ? 4096 : 0);
                }
            }
            TXmlDocument doc;
            ASSERT_TRUE(doc.loadFile(folder.file("00000002.study")));
            pugi::xml_node results = xmlnode::firstDescendant(doc.root(), "resultSet");
            ASSERT_FALSE(xmlnode::elementChildren(results).empty()) << "the test's results";
            if (!studyFile.results) {
                while (results.first_child()) results.remove_child(results.first_child());
            }
            const std::pair<const char*, const char*> texts[] = {{"status", studyFile.status},
                                                                 {"conclusion", studyFile.conclusion}};
            for (const auto& [element, text] : texts) {
                ASSERT_TRUE(doc.root().child(element)) << element;
                doc.root().child(element).text().set(text);
            }
            doc.saveFile(folder.file("00000002.study"));

            std::map<std::string, std::string> left;
            for (const char* ext : kStudyFileExtensions) {
                const std::string path = folder.file(std::string("00000002") + ext);
                if (fs::exists(path)) left[ext] = readFileBytes(path);
            }
            for (const char* when : {"the first start", "the next start"}) {
                SCOPED_TRACE(when);
                auto next = openDatabase(folder);
                EXPECT_EQ(listed(*next), (std::set<int>{1, 3}));
                EXPECT_GT(next->nextId(), 3);
            }
            for (const auto& [ext, bytes] : left) {
                EXPECT_TRUE(sameBytes(readFileBytes(folder.file("00000002" + ext)), bytes)) << ext;
            }
            db = openDatabase(folder);
            TErgoStudy* created = newStudy("Nuevo");
            EXPECT_EQ(created->id, 4);
            db->closeStudy(created);
            db.reset();
            EXPECT_TRUE(sameBytes(readFileBytes(folder.file("00000002.study")), left.at(".study")));
        }
    }
}

// "Restablecer datos" takes the patients from the recordings' headers,
// adding those the index lacks and updating those it lists, and keeps every
// record no header names: a patient entered before any study, and the
// patient of a study whose recording is lost (the study itself, which does
// not open, stays listed as its entry stood, as every start keeps it). The
// next start shows the same.
TEST_F(UnlistedStudies, rebuildingThePatientIndex_keepsThePatientsNoHeaderNames)
{
    TTempDir folder;
    restoreInto(folder);
    {
        auto first = openDatabase(folder);
        PatientData waiting;
        fixedtext::store(waiting.name, "Eva");
        fixedtext::store(waiting.surname, "Sin Estudios");
        first->addPatient(&waiting);
        ASSERT_EQ(waiting.id, 4);
        PatientData edited;
        ASSERT_TRUE(first->getPatient(1, &edited));
        fixedtext::store(edited.surname, "Cambiado");
        first->updatePatient(&edited);
        first->deletePatient(3);
    }
    fs::remove(folder.file("00000002.ecg"));
    const std::map<int, std::string> expected = {{1, "Uno"}, {2, "Dos"}, {3, "Tres"}, {4, "Sin Estudios"}};
    const auto patientsOf = [](TVclErgoDatabase& db) {
        std::map<int, std::string> out;
        PatientData p;
        for (bool ok = db.getFirstPatient(&p); ok; ok = db.getNextPatient(&p)) {
            EXPECT_EQ(out.count(p.id), 0u) << "patient " << p.id << " listed twice";
            out[p.id] = fixedtext::read(p.surname);
        }
        return out;
    };
    {
        auto rebuilt = openDatabase(folder);
        rebuilt->rebuildStudyIndex();
        rebuilt->rebuildPatientIndex();
        EXPECT_EQ(patientsOf(*rebuilt), expected) << "after the rebuild";
        EXPECT_EQ(listed(*rebuilt), (std::set<int>{1, 2, 3}));
    }
    auto next = openDatabase(folder);
    EXPECT_EQ(patientsOf(*next), expected) << "at the next start";
    EXPECT_EQ(listed(*next), (std::set<int>{1, 2, 3}));
    EXPECT_EQ(surnameOf(*next, 2), "Dos");
}

// A study whose patient the patient index lacks (a restore stopped before
// it wrote the index, rebuilt since; a damaged index; a record deleted from
// the patient list) is shown with the patient its recording's header
// names, and a change of the test's date saved afterwards keeps that
// patient in the header and gives the index its record again, also when
// the study data were shown without one.
TEST_F(UnlistedStudies, aPatientTheIndexLacks_comesFromTheHeaderAndNoSaveBlanksIt)
{
    const struct {
        const char* what;
        bool lostBeforeTheStart;
        bool deletedWhileRunning;
        bool shownWithoutPatient;
    } cases[] = {
        {"missing from the patient index, the study index lost", true, false, false},
        {"deleted from the patient list while the program runs", false, true, false},
        {"the study data shown without a patient", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTempDir folder;
        restoreInto(folder);
        if (c.lostBeforeTheStart) {
            dropEntry(folder.file("PATIENTS"), 2);
            fs::remove(folder.file("STUDIES"));
        }
        {
            auto next = openDatabase(folder);
            if (c.lostBeforeTheStart) {
                EXPECT_EQ(surnameOf(*next, 2), "Dos") << "the start";
            }
            if (c.deletedWhileRunning) next->deletePatient(2);
            TErgoStudy* study = next->openStudy(2);
            ASSERT_NE(study, nullptr);
            EXPECT_EQ(study->demographics["patient/surname"], "Dos") << "the open";
            if (c.shownWithoutPatient) {
                // What the study data dialog stores when it found no record.
                next->deletePatient(2);
                for (const char* key : {"patient/name", "patient/surname", "patient/gender", "patient/birthDate",
                                        "patient/personID", "patient/hospitalID", "patient/socialSecurity",
                                        "patient/address", "patient/city", "patient/state", "patient/phoneNumber"}) {
                    study->demographics[key] = "";
                }
            }
            fixedtext::store(study->studyDateTime, "20261213091500");
            next->saveStudy(study);
            next->closeStudy(study);
        }
        PatientData header;
        ASSERT_TRUE(studyfiles::readPatientFromEcgHeader(folder.file("00000002.ecg"), header));
        EXPECT_EQ(fixedtext::read(header.name), "Ana");
        EXPECT_EQ(fixedtext::read(header.surname), "Dos");
        auto fresh = openDatabase(folder);
        EXPECT_EQ(surnameOf(*fresh, 2), "Dos");
        TErgoStudy* study = fresh->openStudy(2);
        ASSERT_NE(study, nullptr);
        EXPECT_EQ(fixedtext::read(study->studyDateTime), "20261213091500");
        EXPECT_EQ(study->demographics["patient/name"], "Ana");
        fresh->closeStudy(study);
    }
}

// A restore stopped after study 3's study file came in but before the
// indexes were written leaves a whole study that nothing lists: the next
// start lists it, once, with its patient from its recording's header, and
// writes both indexes so; the start after reads them back.
TEST_F(UnlistedStudies, aWholeStudyLeftUnlisted_isListedAtTheNextStartWithItsPatient)
{
    TTempDir folder;
    restoreInto(folder);
    dropEntry(folder.file("STUDIES"), 3);
    dropEntry(folder.file("PATIENTS"), 3);
    for (const char* when : {"the next start", "the start after"}) {
        SCOPED_TRACE(when);
        auto next = openDatabase(folder);
        EXPECT_EQ(listed(*next), (std::set<int>{1, 2, 3}));
        EXPECT_EQ(surnameOf(*next, 3), "Tres");
        TErgoStudy* study = next->openStudy(3);
        ASSERT_NE(study, nullptr);
        EXPECT_EQ(study->signal->getSampleCount(), 1000);
        next->closeStudy(study);
    }
    EXPECT_NE(readFileBytes(folder.file("STUDIES")).find("<study id='3'>"), std::string::npos);
    EXPECT_NE(readFileBytes(folder.file("PATIENTS")).find("<surname>Tres</surname>"), std::string::npos);
}

// A start takes away what a killed save of the program's own files left:
// regular files named as the temporary files of its tables, study files and
// settings. A file of the operator's named alike, and a pipe, a folder or a
// link under such a name, stay where they are, in the database folder and
// in the settings folder alike. No process has the number 999999999.
TEST_F(StudyOperations, aStart_removesOnlyItsOwnTemporaryFilesOfItsOwnFiles)
{
    recordProcessedStudies({"Uno"});
    db.reset();
    writeFileBytes(dir.file("notas.txt"), "mis notas");
    enum TKind { File, Pipe, Folder, Link };
    const struct {
        const TTempDir& folder;
        const char* name;
        TKind kind;
        bool removed;
    } cases[] = {
        {dir, "HEADINGS.tmp999999999.0", File, true},
        {dir, "00000001.class.tmp999999999.1", File, true},
        {dir, "00000001.study.tmp999999999.2", File, true},
        {dir, "notas.tmp999999999.1", File, false},
        {dir, "00000002.informe.tmp999999999.1", File, false},
        {dir, "00000001.events.tmp999999999.3", Pipe, false},
        {dir, "STUDIES.tmp999999999.4", Folder, false},
        {dir, "PATIENTS.tmp999999999.5", Link, false},
        {config, "DB.ini.tmp999999999.0", File, true},
        {config, "notas.tmp999999999.1", File, false},
        {config, "DB.ini.tmp999999999.2", Pipe, false},
    };
    for (const auto& c : cases) {
        const std::string path = c.folder.file(c.name);
        switch (c.kind) {
        case File: writeFileBytes(path, "x"); break;
        case Pipe: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; break;
        case Folder: fs::create_directory(path); break;
        case Link: fs::create_symlink(dir.file("notas.txt"), path); break;
        }
    }
    db = openDatabase(dir);
    for (const auto& c : cases) {
        std::error_code ec;
        EXPECT_EQ(fs::exists(fs::symlink_status(c.folder.file(c.name), ec)), !c.removed) << c.name;
    }
    EXPECT_EQ(readFileBytes(dir.file("notas.txt")), "mis notas");
    StudySummary s;
    EXPECT_TRUE(db->getFirstStudy(&s) && s.id == 1) << "the study is listed as before";
}

}  // namespace
