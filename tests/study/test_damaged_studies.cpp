// Studies whose files were damaged, edited by hand or built to harm: every
// one is refused with the product's error or opened without what cannot be
// true, never used as it is.
#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "engine/TErgoResultSet.h"
#include "engine/TTrend.h"
#include "engine/TValue.h"
#include "engine/TValueArray.h"
#include "platform/base/NumberText.h"
#include "platform/base/DiskFull.h"
#include "platform/i18n/FileFailureText.h"
#include "platform/base/Errors.h"
#include "platform/files/TFolderLock.h"
#include "platform/i18n/Translation.h"
#include "platform/xml/TXmlDocument.h"
#include "signal/TBeatClass.h"
#include "signal/TRawFileBeatClassification.h"
#include "study/StudyFiles.h"
#include "study/TXmlFileErgoReportData.h"
#include "study/TZipFileCreator.h"
#include "study/TZipFileExtractor.h"
#include "support/DamagedZip.h"
#include "support/ErrorText.h"
#include "support/KillAtChange.h"
#include "support/RowGuards.h"
#include "support/StudyDatabaseFixture.h"
#include "support/SyntheticEcg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <linux/capability.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

namespace fs = std::filesystem;

class DamagedStudies : public StudyDatabaseFixture {
protected:
    // A processed study of 4 s with beats at 0.5, 1.5 and 2.5 s, closed.
    int recordedStudy()
    {
        TErgoStudy* study = newStudy("Dañado");
        const int id = study->id;
        record(study, 1000);
        study->status = PROCESSED_STUDY;
        db->saveStudy(study);
        db->closeStudy(study);
        return id;
    }

    // Replaces one element of the study's index entry in STUDIES.
    void editIndex(const char* element, const std::string& value)
    {
        TXmlDocument doc;
        ASSERT_TRUE(doc.loadFile(dir.file("STUDIES")));
        pugi::xml_node field = xmlnode::firstDescendant(doc.root(), element);
        ASSERT_TRUE(field) << element;
        field.text().set(value.c_str());
        doc.saveFile(dir.file("STUDIES"));
        db = openDatabase(dir);
    }

    // A processed study of a minute of synthetic ECG with a little noise (so
    // that it packs as a real recording does), a beat at each R wave, one
    // class holding them all and an event.
    static constexpr int kFrames = 15000;
    int generatedStudy(const char* surname)
    {
        TErgoStudy* study = newStudy(surname);
        const int id = study->id;
        const std::vector<double> rTimes = synthetic::regularBeats(0.4, 59.0, 0.8);
        std::vector<short> samples;
        samples.reserve(static_cast<size_t>(kFrames) * 13);
        std::uint32_t seed = static_cast<std::uint32_t>(id);
        for (int k = 0; k < kFrames; ++k) {
            const double mv = synthetic::ecgAt(k / 250.0, rTimes);
            for (int lead = 0; lead < 13; ++lead) {
                seed = seed * 1103515245u + 12345u;
                const int noise = static_cast<int>((seed >> 16) % 7) - 3;
                samples.push_back(static_cast<short>(synthetic::toCounts(mv * (0.5 + 0.1 * lead)) + noise));
            }
        }
        study->signal->appendData(samples.data(), static_cast<unsigned>(samples.size() * sizeof(short)));
        std::vector<int32_t> ids;
        for (double r : rTimes) {
            TBeat beat(0, study->signal);
            beat.time = r;
            beat.duration = 0.1;
            study->beats->addBeat(beat);
            ids.push_back(static_cast<int32_t>(ids.size()));
        }
        // As a classification run stores them: the beat records name the class.
        TBeatClass* one = study->classification->newClass(1);
        for (int32_t beatId : ids) one->addBeat(beatId);
        TErgoEvent* e = study->events->addEvent();
        e->position = 1;
        e->duration = 7;
        study->events->save();
        // Each test of its own day and hour, run on a protocol of stages.
        const std::string day = "202612" + std::to_string(10 + id % 20);
        fixedtext::store(study->studyDateTime, day + "101500");
        fixedtext::store(study->recordingDateTime, day + "102000");
        db->getProtocol("Bruce", study->protocol);
        study->status = PROCESSED_STUDY;
        db->saveStudy(study);
        db->closeStudy(study);
        return id;
    }

    static constexpr const char* kStudyExtensions[] = {".study", ".ecg", ".beats", ".class",
                                                       ".averages", ".events", ".report"};

    // Cuts the header text of a recording in the middle, as a write cut
    // short leaves it: the rest of its area is zeros.
    static void cutHeaderText(const std::string& path)
    {
        std::string bytes = readFileBytes(path);
        const size_t end = bytes.find('\0');
        ASSERT_LT(end, 4096u);
        std::fill(bytes.begin() + static_cast<long>(end / 2), bytes.begin() + 4096, '\0');
        writeFileBytes(path, bytes);
    }

    void appendBeat(int id, double time)
    {
        TRawFileSignal<short> signal(db->studyPath(id, ".ecg").c_str(), 13, 250, 4096, 0);
        TRawFileBeatList beats(&signal, db->studyPath(id, ".beats").c_str(), 0);
        TBeat beat(0, &signal);
        beat.time = time;
        beat.duration = 0.1;
        beats.addBeat(beat);
    }
};

// Refused quickly, as damage of the list of studies in the operator's
// words, when the study file cannot give the format either (a start takes
// it from a study file that can); the reader's own account stays for a
// log.
TEST_F(DamagedStudies, anIndexFormatNoUnitRecords_isRefusedQuickly)
{
    const struct {
        const char* element;
        const char* value;
    } cases[] = {
        {"ECGSamplingRate", "100000000"}, {"ECGSamplingRate", "-250"}, {"ECGSamplingRate", "0"},
        {"ECGChannels", "17"},            {"ECGChannels", "0"},        {"ECGChannels", "-3"},
        {"ECGResolution", "64"},          {"ECGGainMin", "3.00"},      {"ECGGainMax", "nan"},
    };
    const int id = recordedStudy();
    const std::string studyFile = db->studyPath(id, ".study");
    const std::string whole = readFileBytes(studyFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.element) + "=" + c.value);
        {
            TXmlDocument doc;
            ASSERT_TRUE(doc.loadText(whole));
            doc.root().child(c.element).text().set(c.value);
            doc.saveFile(studyFile);
        }
        db = openDatabase(dir);
        editIndex(c.element, c.value);
        const auto started = std::chrono::steady_clock::now();
        std::string detail;
        try {
            db->openStudy(id);
        } catch (const EDamagedFile& e) {
            EXPECT_EQ(std::string(e.what()),
                      "No se puede leer el archivo " + dir.file("STUDIES") + ": el archivo está dañado.");
            detail = e.detail();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_EQ(detail.rfind("invalid study index entry 00000001: ", 0), 0u) << detail;
        EXPECT_FALSE(db->isStudyOpen(id));
    }
    writeFileBytes(studyFile, whole);
    editIndex("ECGSamplingRate", "250");
    editIndex("ECGChannels", "13");
    editIndex("ECGResolution", "10");
    editIndex("ECGGainMin", "-2.00");
    editIndex("ECGGainMax", "2.00");
    TErgoStudy* study = db->openStudy(id);
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->signal->getSampleCount(), 1000);
    EXPECT_TRUE(study->openingWarnings.empty());
    db->closeStudy(study);
}

TEST_F(DamagedStudies, beatsBeyondTheRecordingAndClassesNamingNoBeat_areLeftOutAndSaid)
{
    const int id = recordedStudy();
    appendBeat(id, 9.0);  // the recording ends at 4 s
    appendBeat(id, 12.0);
    {
        TErgoStudy* study = db->openStudy(id);
        ASSERT_NE(study, nullptr);
        // Written by a classification run that knew five beats, and a stray id.
        TBeatClass* seven = study->classification->newClass(7);
        for (int32_t beatId : {0, 1, 3, 4, 99}) seven->addBeat(beatId);
        db->closeStudy(study);
    }
    db = openDatabase(dir);
    TErgoStudy* study = db->openStudy(id);
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->beats->getCount(), 3);
    ASSERT_NE(study->classification->getClass(7), nullptr);
    EXPECT_EQ(study->classification->getClass(7)->getBeatCount(), 2);
    EXPECT_EQ(study->openingWarnings,
              (std::vector<std::string>{"La grabación termina a los 00:04; latidos después de su final, no incluidos: 2",
                                        "Latidos inexistentes no incluidos en la clasificación: 3"}));
    db->closeStudy(study);
}

// A recording cut short (to its header, to half its length, as a full disk
// or a copy leaves it) opens saying what the window leaves out; one that a
// pipe replaced is refused at once, naming it, for editing and for a look
// alike, never waited on. Either way, closing without an edit writes
// nothing: the classes keep the beats the recording lost.
TEST_F(DamagedStudies, aRecordingCutOrReplaced_isSaidAtOpeningAndClosingWithoutEditsWritesNothing)
{
    const int id = generatedStudy("Cortado");
    const std::string ecg = db->studyPath(id, ".ecg");
    const std::string whole = readFileBytes(ecg);
    std::vector<double> times;
    {
        TErgoStudy* study = db->openStudy(id);
        ASSERT_NE(study, nullptr);
        TBeat beat;
        for (int i = 0; study->beats->getBeat(i, beat); ++i) times.push_back(beat.time);
        db->closeStudy(study);
    }
    constexpr size_t kHeader = 4096;
    constexpr size_t kFrame = 13 * sizeof(short);
    const size_t halfFrames = (whole.size() - kHeader) / kFrame / 2;
    const struct {
        const char* name;
        std::function<void()> damage;
        double seconds;  // what is left of the recording; below 0 for the pipe
        const char* end;  // where the opening says it ends
    } cases[] = {
        {"cut to its header", [&] { writeFileBytes(ecg, whole.substr(0, kHeader)); }, 0.0, "00:00"},
        {"cut to half", [&] { writeFileBytes(ecg, whole.substr(0, kHeader + halfFrames * kFrame)); },
         halfFrames / 250.0, "00:30"},
        {"a pipe in its place", [&] { ASSERT_EQ(::mkfifo(ecg.c_str(), 0644), 0); }, -1.0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(ecg);
        c.damage();
        db = openDatabase(dir);
        const auto before = folderBytes(dir.path());
        for (const bool lookOnly : {false, true}) {
            SCOPED_TRACE(lookOnly ? "opened to look" : "opened to edit");
            if (c.seconds < 0) {
                EXPECT_EQ(errorText<EAppError>([&] {
                              if (lookOnly) db->openStudyReadOnly(id);
                              else db->openStudy(id);
                          }),
                          "No se puede abrir el archivo " + ecg + ": no es un archivo regular.");
                continue;
            }
            TErgoStudy* study = lookOnly ? db->openStudyReadOnly(id) : db->openStudy(id);
            ASSERT_NE(study, nullptr);
            const auto left = std::count_if(times.begin(), times.end(), [&](double t) { return t > c.seconds; });
            ASSERT_GT(left, 0);
            EXPECT_EQ(study->openingWarnings,
                      (std::vector<std::string>{
                          std::string("La grabación termina a los ") + c.end +
                              "; latidos después de su final, no incluidos: " + std::to_string(left),
                          "Latidos inexistentes no incluidos en la clasificación: " + std::to_string(left)}));
            EXPECT_NO_THROW(db->closeStudy(study));
        }
        EXPECT_EQ(folderBytes(dir.path()), before);
    }
}

// A backup is made to be restored: one that holds a study the restore would
// refuse (its recording missing, cut below its header, not a file, a study
// file that does not read) is not made, and says which study and why; an
// earlier archive of that name stays as it was.
TEST_F(DamagedStudies, aBackupTheRestoreWouldRefuse_isNotMadeAndSaysWhichStudyAndWhy)
{
    recordedStudy();
    const int id = recordedStudy();
    const std::string ecg = db->studyPath(id, ".ecg");
    const std::string recording = readFileBytes(ecg);
    TTempDir backups;
    const std::string archive = backups.file("copia.zip");
    db->archiveStudies({"1"}, archive.c_str());
    const std::string earlier = readFileBytes(archive);
    const std::string prefix = "El estudio 2 no se podría restaurar desde la copia, que no se guarda: ";
    const struct {
        const char* name;
        std::function<void()> damage;
        std::string text;
    } cases[] = {
        {"a missing recording", [] {}, ecg + ": La grabación está vacía o incompleta."},
        {"a recording cut below its header", [&] { writeFileBytes(ecg, recording.substr(0, 100)); },
         ecg + ": La grabación está vacía o incompleta."},
        {"a pipe as the recording", [&] { ASSERT_EQ(::mkfifo(ecg.c_str(), 0644), 0); },
         ecg + ": No es un archivo regular."},
        {"a folder as the recording", [&] { fs::create_directory(ecg); }, ecg + ": No es un archivo regular."},
        {"beat times going backwards",
         [&] {
             writeFileBytes(ecg, recording);
             appendBeat(id, 1.0);
         },
         "No se puede leer el archivo " + db->studyPath(id, ".beats") + ": el archivo está dañado."},
        // As opening says it: the copy of a study opening refuses as damaged
        // is refused in the same words.
        {"a stage of negative duration",
         [&] {
             writeFileBytes(ecg, recording);
             TXmlDocument doc;
             ASSERT_TRUE(doc.loadFile(db->studyPath(id, ".study")));
             pugi::xml_node protocol = doc.root().child("protocol");
             if (!protocol) protocol = doc.root().append_child("protocol");
             protocol.append_child("stage").append_child("duration").text().set("-5");
             doc.saveFile(db->studyPath(id, ".study"));
             EXPECT_EQ(errorText<EAppError>([&] { db->openStudy(id); }),
                       "No se puede leer el archivo " + db->studyPath(id, ".study") + ": el archivo está dañado.");
         },
         "No se puede leer el archivo " + db->studyPath(id, ".study") + ": el archivo está dañado."},
        {"a missing study file",
         [&] {
             writeFileBytes(ecg, recording);
             fs::rename(db->studyPath(id, ".study"), backups.file("aside.study"));
         },
         "Falta el archivo del estudio: " + db->studyPath(id, ".study")},
        // As opening says it: the file is there, and is no file.
        {"a folder as the study file",
         [&] {
             writeFileBytes(ecg, recording);
             fs::create_directory(db->studyPath(id, ".study"));
             EXPECT_EQ(errorText<EAppError>([&] { db->openStudy(id); }),
                       "No se puede abrir el archivo " + db->studyPath(id, ".study") + ": no es un archivo regular.");
         },
         "No se puede abrir el archivo " + db->studyPath(id, ".study") + ": no es un archivo regular."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(ecg);
        c.damage();
        EXPECT_EQ(errorText<EAppError>([&] { db->archiveStudies({"1", "2"}, archive.c_str()); }), prefix + c.text);
        EXPECT_TRUE(readFileBytes(archive) == earlier) << "the earlier archive was replaced";
        // The study file set aside lies beside the backup from then on.
        const bool setAside = c.name == std::string("a missing study file") || c.name == std::string("a folder as the study file");
        EXPECT_EQ(filesIn(backups.path()), setAside ? 2u : 1u);
    }
}

// A backup whose study recording the disk does not give (an I/O error at
// every open of it) is not made, and names the recording and the system's
// cause: the header may be whole, and is not said to be damaged.
TEST_F(DamagedStudies, aBackupWhoseRecordingCannotBeRead_namesTheFileAndTheCause)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    recordedStudy();
    db.reset();
    const std::string ecg = dir.file("00000001.ecg");
    TTempDir backups;
    const std::string archive = backups.file("copia.zip");
    const std::string said = backups.file("said.txt");
    std::unique_ptr<TVclErgoDatabase> running;
    const TKillAtChange run = failCalls(
        TFailedCall::OpenForReading, 1, INT_MAX, EIO, [&] { running = openDatabase(dir); },
        [&] {
            std::string text = "made";
            try {
                running->archiveStudies({"1"}, archive.c_str());
            } catch (const std::exception& e) {
                text = e.what();
            }
            writeFileBytes(said, text);
            ::_exit(0);
        },
        ".ecg");
    ASSERT_EQ(run.exitStatus, 0);
    ASSERT_GT(run.changes, 0) << "no open of the recording was refused";
    EXPECT_EQ(readFileBytes(said), "El estudio 1 no se podría restaurar desde la copia, que no se guarda: No se "
                                   "puede leer el archivo " +
                                       ecg + ": error de entrada/salida del disco.");
    EXPECT_FALSE(fs::exists(archive));
}

// An event file that cannot be read costs the study its events only: it
// opens without them and says where the damaged file was kept, which no
// later save writes over; the next start opens the study as it now is.
// Opened only to be looked at, the study leaves the file where it is.
TEST_F(DamagedStudies, aDamagedEventFile_opensTheStudyWithoutEventsAndKeepsTheFileAside)
{
    const std::string declaration = "<?xml version='1.0' encoding='ISO-8859-1'?>";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"not well-formed", declaration + "<ergoEventList count='1'><event index='0' position='1'"},
        {"without a count", declaration + "<ergoEventList><event index='0' position='1'/></ergoEventList>"},
        {"a count that is no number", declaration + "<ergoEventList count='uno'/>"},
        {"a count no test reaches", declaration + "<ergoEventList count='100000000'/>"},
    };
    const std::string damaged = "El archivo de eventos del estudio está dañado: el estudio se abre sin eventos.\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = recordedStudy();
        const std::string events = db->studyPath(id, ".events");
        writeFileBytes(events, c.bytes);
        db = openDatabase(dir);
        TErgoStudy* study = db->openStudy(id);
        ASSERT_NE(study, nullptr);
        EXPECT_EQ(study->signal->getSampleCount(), 1000);
        EXPECT_EQ(study->beats->getCount(), 3);
        EXPECT_EQ(study->events->count(), 0);
        EXPECT_EQ(study->damagedEventsNote,
                  damaged + "El archivo dañado se conserva aparte como: " + events + ".damaged");
        EXPECT_EQ(readFileBytes(events + ".damaged"), c.bytes);
        study->events->addEvent()->position = 2.5;  // this review's work
        db->closeStudy(study);
        EXPECT_EQ(readFileBytes(events + ".damaged"), c.bytes);

        db = openDatabase(dir);
        study = db->openStudy(id);
        ASSERT_NE(study, nullptr);
        ASSERT_EQ(study->events->count(), 1);
        EXPECT_DOUBLE_EQ(study->events->getEvent(0)->position, 2.5);
        EXPECT_TRUE(study->damagedEventsNote.empty());
        db->closeStudy(study);
    }
    // The same study damaged once more: the file kept before stays, this one
    // takes a name of its own. Read-only, the file stays where it is.
    const int id = recordedStudy();
    const std::string events = db->studyPath(id, ".events");
    writeFileBytes(events + ".damaged", "kept before");
    writeFileBytes(events, cases[0].bytes);
    TErgoStudy* study = db->openStudyReadOnly(id);
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->events->count(), 0);
    EXPECT_EQ(study->damagedEventsNote, damaged + "El archivo dañado se deja como está: " + events);
    db->closeStudy(study);
    EXPECT_EQ(readFileBytes(events), cases[0].bytes);
    EXPECT_FALSE(fs::exists(events + ".damaged2"));
    study = db->openStudy(id);
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->damagedEventsNote,
              damaged + "El archivo dañado se conserva aparte como: " + events + ".damaged2");
    db->closeStudy(study);
    EXPECT_EQ(readFileBytes(events + ".damaged"), "kept before");
    EXPECT_EQ(readFileBytes(events + ".damaged2"), cases[0].bytes);
}

// A study whose damaged event files were set aside, twice, takes them with
// it when it is deleted: no file of its number is left, while the study
// beside it keeps all of its own.
TEST_F(DamagedStudies, aDeletedStudy_takesTheEventFilesSetAsideWithIt)
{
    const int id = recordedStudy();
    const int other = recordedStudy();
    for (int time = 0; time < 2; ++time) {
        writeFileBytes(db->studyPath(id, ".events"), "<?xml version='1.0'?><ergoEventList count='1'><event");
        TErgoStudy* study = db->openStudy(id);
        ASSERT_NE(study, nullptr);
        ASSERT_FALSE(study->damagedEventsNote.empty());
        db->closeStudy(study);
    }
    ASSERT_TRUE(fs::exists(db->studyPath(id, ".events.damaged2")));
    const auto filesOf = [&](int number) {
        const std::string prefix = fs::path(db->studyPath(number, ".")).filename().string();
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> others = filesOf(other);
    db->deleteStudy(id);
    EXPECT_EQ(filesOf(id), std::vector<std::string>{});
    EXPECT_EQ(filesOf(other), others);
    EXPECT_EQ(others.size(), 7u);
}

TEST_F(DamagedStudies, aTruncatedBeatFile_dropsTheClassEntriesOfTheLostBeats)
{
    const int id = recordedStudy();
    {
        TErgoStudy* study = db->openStudy(id);
        TBeatClass* three = study->classification->newClass(3);
        for (int32_t beatId : {0, 1, 2}) three->addBeat(beatId);
        db->closeStudy(study);
    }
    const std::string beats = db->studyPath(id, ".beats");
    fs::resize_file(beats, fs::file_size(beats) * 5 / 6);  // two and a half records
    TErgoStudy* study = db->openStudy(id);
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->beats->getCount(), 2);
    EXPECT_EQ(study->classification->getClass(3)->getBeatCount(), 2);
    EXPECT_EQ(study->openingWarnings.size(), 1u);
    db->closeStudy(study);
}

TEST_F(DamagedStudies, beatTimesGoingBackwards_refuseTheStudy)
{
    const int id = recordedStudy();
    appendBeat(id, 1.0);  // after the beat at 2.5 s
    EXPECT_EQ(errorText<EAppError>([&] { db->openStudy(id); }),
              "No se puede leer el archivo " + db->studyPath(id, ".beats") + ": el archivo está dañado.");
    EXPECT_FALSE(db->isStudyOpen(id));
}

TEST_F(DamagedStudies, aHostileValue_isQuotedOnlyInPart)
{
    const int id = recordedStudy();
    TXmlDocument doc;
    ASSERT_TRUE(doc.loadFile(db->studyPath(id, ".study")));
    pugi::xml_node factor = xmlnode::firstDescendant(doc.root(), "state");
    ASSERT_TRUE(factor);
    factor.text().set(std::string(300000, '7').c_str());
    doc.saveFile(db->studyPath(id, ".study"));
    // Said in the program's words; the reader's account, for a log, repeats
    // the value only in part.
    EXPECT_EQ(errorText<EAppError>([&] { db->openStudy(id); }),
              "No se puede leer el archivo " + db->studyPath(id, ".study") + ": el archivo está dañado.");
    std::string detail;
    try {
        studyfiles::checkStudyValues(doc.root(), db->studyPath(id, ".study"));
    } catch (const EDamagedFile& e) {
        detail = e.detail();
    }
    EXPECT_LT(detail.size(), 200u) << detail.substr(0, 300);
    EXPECT_NE(detail.find("riskFactor state '7777"), std::string::npos) << detail.substr(0, 300);
}

TEST_F(DamagedStudies, aClassificationThatCannotBeSaved_isReportedAtClose)
{
    const int id = recordedStudy();
    TErgoStudy* study = db->openStudy(id);
    ASSERT_NE(study, nullptr);
    const std::string stored = readFileBytes(db->studyPath(id, ".class"));
    study->classification->newClass(5)->setLabel(1, nullptr);
    std::string text;
    // A refusal for want of room keeps its cause for the window to say, in
    // the operator's words: the text says only what was not saved.
    withFileSizeLimit(1000, [&] { text = errorText<EDiskFullError>([&] { db->closeStudy(study); }); });
    EXPECT_EQ(text, "No se guardó la clasificación de los latidos.");
    EXPECT_FALSE(db->isStudyOpen(id)) << "the study is closed all the same";
    EXPECT_EQ(readFileBytes(db->studyPath(id, ".class")), stored);
    study = db->openStudy(id);
    ASSERT_NE(study, nullptr);
    db->closeStudy(study);
}

TEST_F(DamagedStudies, aStudyReviewedWithoutEdits_closesOnAFullDiskWritingNothing)
{
    const int id = recordedStudy();
    const auto before = folderBytes(dir.path());
    TErgoStudy* study = db->openStudy(id);
    ASSERT_NE(study, nullptr);
    withFileSizeLimit(0, [&] { EXPECT_NO_THROW(db->closeStudy(study)); });
    EXPECT_FALSE(db->isStudyOpen(id));
    EXPECT_EQ(folderBytes(dir.path()), before);
}

TEST_F(DamagedStudies, editedEventsThatCannotBeSaved_areNamedAtClose)
{
    const int id = recordedStudy();
    TErgoStudy* study = db->openStudy(id);
    ASSERT_NE(study, nullptr);
    const std::string stored = readFileBytes(db->studyPath(id, ".events"));
    study->events->addEvent()->position = 2.0;
    std::string text;
    withFileSizeLimit(0, [&] { text = errorText<ETextError>([&] { db->closeStudy(study); }); });
    EXPECT_EQ(text.rfind("No se guardaron los eventos.", 0), 0u) << text;
    EXPECT_EQ(text.find("clasificación"), std::string::npos) << "the unchanged classes were not written";
    EXPECT_FALSE(db->isStudyOpen(id));
    EXPECT_EQ(readFileBytes(db->studyPath(id, ".events")), stored);
}

// --- read-only studies --------------------------------------------------------

// A study only looked at opens from its files as they are, shows what it
// holds, refuses every edit and save with one message and writes nothing.
TEST_F(DamagedStudies, aStudyOnlyLookedAt_refusesEditsAndWritesNothing)
{
    const int id = recordedStudy();
    const auto before = folderBytes(dir.path());
    TErgoStudy* study = db->openStudyReadOnly(id);
    ASSERT_NE(study, nullptr);
    EXPECT_TRUE(study->readOnly);
    EXPECT_EQ(study->signal->getSampleCount(), 1000);
    EXPECT_EQ(study->beats->getCount(), 3);
    EXPECT_EQ(study->events->count(), 1);
    const std::string refused = TErgoStudy::readOnlyMessage;
    const int first = 0;
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"delete a beat", [&] { study->deleteBeat(0); }},
        {"restore a beat", [&] { study->undeleteBeat(0); }},
        {"reclassify a beat", [&] { study->reclassifyBeats(&first, 1, "Normal"); }},
        {"relabel a class", [&] { study->reclassifyClass(0, "Normal"); }},
        {"save the study", [&] { db->saveStudy(study); }},
        {"save a new event",
         [&] {
             study->events->addEvent();
             study->events->save();
         }},
        {"save the report options", [&] { study->reportData->save(); }},
    };
    for (const auto& [what, edit] : edits) EXPECT_EQ(errorText<EAppError>(edit), refused) << what;
    EXPECT_NO_THROW(db->closeStudy(study));
    EXPECT_EQ(folderBytes(dir.path()), before);
}

// Why a program that could not write its folder at its start refuses every
// change of its run.
std::string readOnlyFolderText(const fs::path& folder)
{
    return "Este programa abrió la base de datos solo para consulta porque no puede escribir en la carpeta " +
           folder.string() +
           " (un disco de solo lectura, o una carpeta en la que este usuario no puede escribir), y no guarda ningún "
           "cambio. Para trabajar en ella, permita a este usuario escribir en la carpeta y vuelva a iniciar este "
           "programa.";
}

// Runs check in a child process that sees the folder read-only: a read-only
// bind mount in a mount namespace of its own when run as root (whom file
// modes do not stop), the folder's write permission taken away otherwise.
// Answers the child's exit status; 77 when no read-only view could be had.
int withReadOnlyFolder(const fs::path& folder, const std::function<int()>& check)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0) {
            const char* path = folder.c_str();
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(path, path, nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(nullptr, path, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
                ::_exit(77);
            }
        } else if (::chmod(folder.c_str(), 0555) != 0) {
            ::_exit(77);
        }
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (::geteuid() != 0) ::chmod(folder.c_str(), 0755);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST_F(DamagedStudies, aStudyOnReadOnlyMedia_opensForReviewAndRefusesEdits)
{
    const int id = recordedStudy();
    db.reset();
    const auto before = folderBytes(dir.path());
    // Each step that fails ends the child with its own number.
    const int status = withReadOnlyFolder(dir.path(), [&] {
        try {
            auto readOnly = openDatabase(dir);
            TErgoStudy* study = readOnly->openStudy(id);
            if (!study || !study->readOnly) return 1;
            if (study->signal->getSampleCount() != 1000 || study->beats->getCount() != 3) return 2;
            if (errorText<EAppError>([&] { study->deleteBeat(0); }) != readOnlyFolderText(dir.path())) return 3;
            readOnly->closeStudy(study);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 4;
        }
        return 0;
    });
    if (status == 77) GTEST_SKIP() << "no read-only view of the folder could be made";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(folderBytes(dir.path()), before);
}

// --- restore -------------------------------------------------------------------

class DamagedArchives : public DamagedStudies {
protected:
    // An archive naming study 1 and holding the given files under their names.
    std::string archive(const std::vector<std::pair<std::string, std::string>>& entries,
                        const std::string& comment = "[ergoArchive]\nStudyID=1\n \n")
    {
        TTempDir& staging = stagingDir;
        TZipFileCreator zip;
        for (const auto& [name, bytes] : entries) {
            writeFileBytes(staging.file(name), bytes);
            zip.AddFile(staging.file(name));
        }
        zip.SetComment(comment);
        const std::string path = staging.file("archive.zip");
        zip.SaveToFile(path);
        return path;
    }

    TTempDir stagingDir;
};

TEST_F(DamagedArchives, anArchiveWithoutTheStudyFile_leavesNothingBehind)
{
    const int id = recordedStudy();
    const std::string zip = archive({{"00000001.ecg", readFileBytes(db->studyPath(id, ".ecg"))},
                                     {"00000001.beats", readFileBytes(db->studyPath(id, ".beats"))}});
    TTempDir other;
    auto target = openDatabase(other);
    const size_t before = filesIn(other.path());
    EXPECT_EQ(errorText<EAppError>([&] { target->restoreArchive(zip.c_str()); }),
              "Falta el archivo del estudio: 00000001.study");
    ASSERT_EQ(target->lastRestore.studies.size(), 1u);
    EXPECT_EQ(target->lastRestore.studies[0].fault, TRestoreFault::DamagedArchive);
    EXPECT_EQ(target->lastRestore.studies[0].patient, "Ana Dañado");
    EXPECT_EQ(filesIn(other.path()), before);
    StudySummary s;
    EXPECT_FALSE(target->getFirstStudy(&s));
}

TEST_F(DamagedArchives, anEntryNoStudyFileCouldBe_isRefusedBeforeAnythingIsWritten)
{
    const int id = recordedStudy();
    const std::string zip = archive({{"00000001.study", readFileBytes(db->studyPath(id, ".study"))},
                                     {"00000001.events", std::string(40u << 20, '\0')}});
    ASSERT_LT(fs::file_size(zip), 1u << 20);
    TTempDir other;
    auto target = openDatabase(other);
    const size_t before = filesIn(other.path());
    EXPECT_EQ(errorText<EAppError>([&] { target->restoreArchive(zip.c_str()); }),
              "00000001.events: El archivo no es válido.");
    EXPECT_EQ(filesIn(other.path()), before);
}

TEST_F(DamagedArchives, aStudyThatCannotBeOpened_isTakenOutOfTheIndexAgain)
{
    const int id = recordedStudy();
    appendBeat(id, 1.0);  // beat times going backwards
    archiveAsFound({id}, stagingDir.file("bad.zip"));
    TTempDir other;
    auto target = openDatabase(other);
    const size_t before = filesIn(other.path());
    EXPECT_THROW(target->restoreArchive(stagingDir.file("bad.zip").c_str()), EAppError);
    EXPECT_EQ(filesIn(other.path()), before);
    StudySummary s;
    EXPECT_FALSE(target->getFirstStudy(&s));
    PatientData p;
    EXPECT_FALSE(target->getFirstPatient(&p));
}

TEST_F(DamagedArchives, anArchiveRepeatingOneStudy_restoresItOnce)
{
    const int id = recordedStudy();
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
        files.emplace_back(std::string("00000001") + ext, readFileBytes(db->studyPath(id, ext)));
    }
    std::string comment = "[ergoArchive]";
    for (int i = 0; i < 6000; ++i) comment += i % 100 ? "\nStudyID=1" : "\nStudyID=001";  // under 64 KB
    const std::string zip = archive(files, comment + "\n \n");
    TTempDir other;
    auto target = openDatabase(other);
    EXPECT_EQ(target->restoreArchive(zip.c_str()), 1);
    std::vector<int> listed;
    StudySummary s;
    for (bool ok = target->getFirstStudy(&s); ok; ok = target->getNextStudy(&s)) listed.push_back(s.id);
    EXPECT_EQ(listed, std::vector<int>{1});
    EXPECT_FALSE(fs::exists(target->studyPath(2, ".ecg")));
}

// A restore that fails for want of room keeps every study restored whole
// before the failure (listed at the next start too), clears the one that
// failed, stops there, and says the cause, naming the archive's entry and
// the folder to free, with what came in and what did not.
TEST_F(DamagedArchives, aRestoreThatFails_keepsTheStudiesRestoredBeforeAndSaysWhich)
{
    const int good = recordedStudy();
    const int bad = recordedStudy();
    const int after = recordedStudy();
    // The first study's recording fits under the limit below, the second's not.
    fs::resize_file(db->studyPath(good, ".ecg"), 4096 + 700 * 26);
    db->archiveStudies({std::to_string(good), std::to_string(bad), std::to_string(after)},
                       stagingDir.file("half.zip").c_str());
    TTempDir other;
    auto target = openDatabase(other);
    std::string text;
    withFileSizeLimit(28000, [&] {
        text = errorText<EAppError>([&] { target->restoreArchive(stagingDir.file("half.zip").c_str()); });
    });
    EXPECT_EQ(text, "Cannot write file \"00000002.ecg\"");
    const TRestoreReport& report = target->lastRestore;
    EXPECT_EQ(report.stopped, TRestoreFault::DiskFull);
    EXPECT_EQ(report.fullFolder, other.path().string());
    ASSERT_EQ(report.studies.size(), 3u);
    EXPECT_EQ(report.studies[0].newNumber, 1);
    EXPECT_EQ(report.studies[1].fault, TRestoreFault::DiskFull);
    EXPECT_EQ(report.studies[2].fault, TRestoreFault::NotReached);
    EXPECT_EQ(report.studies[2].patient, "Ana Dañado");
    auto restarted = openDatabase(other);
    std::vector<int> listed;
    StudySummary s;
    for (bool ok = restarted->getFirstStudy(&s); ok; ok = restarted->getNextStudy(&s)) listed.push_back(s.id);
    EXPECT_EQ(listed, std::vector<int>{1});
    PatientData p;
    ASSERT_TRUE(restarted->getPatient(1, &p));
    EXPECT_EQ(fixedtext::read(p.surname), "Dañado");
    EXPECT_FALSE(restarted->getPatient(2, &p));
    TErgoStudy* study = restarted->openStudy(1);
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->signal->getSampleCount(), 700);
    restarted->closeStudy(study);
    for (const char* ext : kStudyExtensions) EXPECT_FALSE(fs::exists(restarted->studyPath(2, ext))) << ext;
}

// A backup of three studies whose second study was damaged in the archive
// or before it was made, or whose files contradict each other: that study is
// refused, naming the archive's entry and the cause, and cleared; the other
// two come in, are listed at the next start and hold the archive's own
// bytes. The refused study is named as the archive holds it.
TEST_F(DamagedArchives, aDamagedOrSelfContradictingStudyInABackup_isRefusedAloneAndTheOthersComeInWhole)
{
    for (const char* surname : {"Uno", "Dos", "Tres"}) generatedStudy(surname);
    const std::string backup = stagingDir.file("backup.zip");
    db->archiveStudies({"1", "2", "3"}, backup.c_str());
    const std::string damaged = stagingDir.file("damaged.zip");
    // A backup made while the second study's files were damaged; they are
    // put back afterwards.
    const auto backupWith = [&](const std::function<void()>& damage) {
        std::map<std::string, std::string> kept;
        for (const char* ext : kStudyExtensions) kept[ext] = readFileBytes(db->studyPath(2, ext));
        damage();
        archiveAsFound({1, 2, 3}, damaged);
        for (const auto& [ext, bytes] : kept) writeFileBytes(db->studyPath(2, ext.c_str()), bytes);
    };
    const auto headerDamaged = [&](size_t offset) {
        return [&, offset] {
            fs::copy_file(backup, damaged, fs::copy_options::overwrite_existing);
            damagedzip::alterLocalHeader(damaged, "00000002.ecg", offset);
        };
    };
    // The second study's file with one text replaced.
    const auto studyFileWith = [&](const std::string& from, const std::string& to) {
        return [&, from, to] {
            backupWith([&] {
                std::string text = readFileBytes(db->studyPath(2, ".study"));
                const size_t at = text.find(from);
                ASSERT_NE(at, std::string::npos) << from;
                writeFileBytes(db->studyPath(2, ".study"), text.replace(at, from.size(), to));
            });
        };
    };
    using F = TRestoreFault;
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::string cause;
        TRestoreFault fault;
        // As the damaged archive still tells it: a recording that is
        // another study's does not name this study's patient.
        std::string patient;
    };
    const std::string badRate =
        "00000002.study: La frecuencia de muestreo o el número de canales no coinciden con los de la grabación.";
    // A value no study has: refused as opening refuses it, in its words.
    const std::string damagedStudyFile = "No se puede leer el archivo 00000002.study: el archivo está dañado.";
    // An entry the archive cannot give back as it claims is said damaged,
    // never in the archive reader's words.
    const std::string damagedRecording = "No se puede leer el archivo 00000002.ecg: el archivo está dañado.";
    const Case cases[] = {
        {"64 bytes altered inside the recording's deflated data",
         [&] {
             fs::copy_file(backup, damaged, fs::copy_options::overwrite_existing);
             ASSERT_GT(damagedzip::alterToEndEarly(damaged, "00000002.ecg"), 0u);
         },
         damagedRecording, F::DamagedArchive, "Ana Dos"},
        {"the recording's deflated data cut short",
         [&] {
             damagedzip::rewriteEntry(backup, damaged, "00000002.ecg", [](damagedzip::TStoredEntry& e) {
                 e.deflated.resize(e.deflated.size() / 2);
             });
         },
         damagedRecording, F::DamagedArchive, "Ana Dos"},
        {"the recording's local header signature damaged", headerDamaged(0), damagedRecording,
         F::DamagedArchive, ""},
        {"the recording's local header claiming another size", headerDamaged(18),
         damagedRecording, F::DamagedArchive, ""},
        {"a size no recording has",
         [&] {
             damagedzip::rewriteEntry(backup, damaged, "00000002.ecg",
                                      [](damagedzip::TStoredEntry& e) { e.size = 3000u << 20; });
         },
         "00000002.ecg: El archivo no es válido.", F::DamagedArchive, "Ana Dos"},
        {"beat times going backwards before a sound backup", [&] { backupWith([&] { appendBeat(2, 1.0); }); },
         "No se puede leer el archivo 00000002.beats: el archivo está dañado.", F::InvalidData, "Ana Dos"},
        {"a study file of a sampling rate no unit records",
         studyFileWith("<ECGSamplingRate>250<", "<ECGSamplingRate>0<"), damagedStudyFile, F::InvalidData, "Ana Dos"},
        {"a study file of 500 Hz over a recording of 250",
         studyFileWith("<ECGSamplingRate>250<", "<ECGSamplingRate>500<"), badRate + " (500 Hz, 13 / 250 Hz, 13)",
         F::InvalidData, "Ana Dos"},
        {"a study file of 12 channels over a recording of 13", studyFileWith("<ECGChannels>13<", "<ECGChannels>12<"),
         badRate + " (250 Hz, 12 / 250 Hz, 13)", F::InvalidData, "Ana Dos"},
        {"another patient's recording",
         [&] {
             backupWith([&] {
                 fs::copy_file(db->studyPath(3, ".ecg"), db->studyPath(2, ".ecg"), fs::copy_options::overwrite_existing);
             });
         },
         "00000002.ecg: Las fechas de la grabación no son las del estudio: la grabación es de otro estudio.",
         F::InvalidData, ""},
        {"a recording header that cannot be read",
         [&] { backupWith([&] { cutHeaderText(db->studyPath(2, ".ecg")); }); },
         "00000002.ecg: La cabecera de la grabación está dañada.", F::InvalidData, ""},
        {"two entries of one name",
         [&] {
             TZipFileCreator zip;
             for (int id : {1, 2, 3}) {
                 for (const char* ext : kStudyExtensions) zip.AddFile(db->studyPath(id, ext));
                 if (id == 2) {
                     // Another study's file under the same name in capitals.
                     fs::copy_file(db->studyPath(3, ".study"), stagingDir.file("00000002.STUDY"),
                                   fs::copy_options::overwrite_existing);
                     zip.AddFile(stagingDir.file("00000002.STUDY"));
                 }
             }
             zip.SetComment("[ergoArchive]\nStudyID=1\nStudyID=2\nStudyID=3\n \n");
             zip.SaveToFile(damaged);
         },
         "Hay más de un archivo con este nombre: 00000002.study", F::InvalidData, "Ana Dos"},
        {"two entries of one name, another study's first",
         [&] {
             TZipFileCreator zip;
             for (int id : {1, 2, 3}) {
                 if (id == 2) {
                     fs::copy_file(db->studyPath(3, ".study"), stagingDir.file("00000002.STUDY"),
                                   fs::copy_options::overwrite_existing);
                     zip.AddFile(stagingDir.file("00000002.STUDY"));
                 }
                 for (const char* ext : kStudyExtensions) zip.AddFile(db->studyPath(id, ext));
             }
             zip.SetComment("[ergoArchive]\nStudyID=1\nStudyID=2\nStudyID=3\n \n");
             zip.SaveToFile(damaged);
         },
         "Hay más de un archivo con este nombre: 00000002.study", F::InvalidData, "Ana Dos"},
        {"a stage of negative duration", studyFileWith("<duration>180.0<", "<duration>-63<"),
         damagedStudyFile, F::InvalidData, "Ana Dos"},
        {"a stage of endless duration", studyFileWith("<duration>180.0<", "<duration>1e308<"),
         damagedStudyFile, F::InvalidData, "Ana Dos"},
        {"a stage of no duration", studyFileWith("<duration>180.0<", "<duration>nan<"),
         damagedStudyFile, F::InvalidData, "Ana Dos"},
        {"a status no study has", studyFileWith("PROCESSED_STUDY", "BOGUS"),
         damagedStudyFile, F::InvalidData, "Ana Dos"},
        {"a recording date no clock gives", studyFileWith("20261212102000", "99999999999999"),
         damagedStudyFile, F::InvalidData, "Ana Dos"},
    };
    // The archive's own files of the studies that come in.
    std::map<std::string, std::string> archived;
    {
        TZipFileExtractor zip(backup);
        for (const char* number : {"00000001", "00000003"}) {
            for (const char* ext : kStudyExtensions) {
                const std::string entry = number + std::string(ext);
                ASSERT_TRUE(zip.LocateAndExtractFile(entry, stagingDir.file("x")));
                archived[entry] = readFileBytes(stagingDir.file("x"));
            }
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        TTempDir other;
        auto target = openDatabase(other);
        EXPECT_EQ(errorText<EAppError>([&] { target->restoreArchive(damaged.c_str()); }), c.cause);
        const TRestoreReport& report = target->lastRestore;
        EXPECT_EQ(report.stopped, TRestoreFault::None);
        ASSERT_EQ(report.studies.size(), 3u);
        EXPECT_EQ(report.studies[0].newNumber, 1);
        EXPECT_EQ(report.studies[0].patient, "Ana Uno");
        EXPECT_EQ(report.studies[1].archiveNumber, 2);
        EXPECT_EQ(report.studies[1].newNumber, 0);
        EXPECT_EQ(report.studies[1].fault, c.fault);
        EXPECT_EQ(report.studies[1].detail, c.cause);
        EXPECT_EQ(report.studies[1].patient, c.patient);
        EXPECT_EQ(report.studies[1].studyDateTime, "20261212101500");
        EXPECT_EQ(report.studies[2].newNumber, 2);
        EXPECT_EQ(report.studies[2].patient, "Ana Tres");
        target.reset();
        auto restarted = openDatabase(other);
        std::vector<int> listed;
        StudySummary s;
        for (bool ok = restarted->getFirstStudy(&s); ok; ok = restarted->getNextStudy(&s)) listed.push_back(s.id);
        EXPECT_EQ(listed, (std::vector<int>{1, 2}));
        // The archive's studies 1 and 3 under the numbers 1 and 2.
        for (const auto& [id, number] : {std::pair{1, "00000001"}, std::pair{2, "00000003"}}) {
            for (const char* ext : kStudyExtensions) {
                std::string restored = readFileBytes(restarted->studyPath(id, ext));
                std::string original = archived[number + std::string(ext)];
                if (std::string(ext) == ".study") continue;  // rewritten with the new numbers
                if (std::string(ext) == ".ecg") {
                    // The header names the new numbers; the samples are the archive's.
                    restored.erase(0, 4096);
                    original.erase(0, 4096);
                }
                EXPECT_TRUE(restored == original) << id << ext;
            }
            TErgoStudy* study = restarted->openStudy(id);
            ASSERT_NE(study, nullptr);
            EXPECT_EQ(study->signal->getSampleCount(), kFrames);
            EXPECT_TRUE(study->openingWarnings.empty());
            restarted->closeStudy(study);
        }
        PatientData p;
        ASSERT_TRUE(restarted->getPatient(2, &p));
        EXPECT_EQ(fixedtext::read(p.surname), "Tres");
        for (const char* ext : kStudyExtensions) EXPECT_FALSE(fs::exists(restarted->studyPath(3, ext))) << ext;
    }
}

// What opening takes in part (a recording that ends before its last beats,
// as a kill or a full disk leaves it; a class file cut short; averaged beats
// of another size; a beat file whose last record was cut) comes in from a
// backup made by the program as opening takes it, with what opening leaves
// out said for that study; the files are the archive's, the class file
// mended as opening mends it.
TEST_F(DamagedArchives, aStudyOpeningTakesInPart_isRestoredAsOpeningTakesItAndSaidSo)
{
    for (const char* surname : {"Uno", "Dos", "Tres"}) generatedStudy(surname);
    const std::string backup = stagingDir.file("partial.zip");
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::vector<std::string> notes;
        int beats;
        bool classMended;
    };
    const Case cases[] = {
        {"a recording that ends before its last beats",
         // 30.4 s of whole frames and part of the next, as a kill leaves it.
         [&] { fs::resize_file(db->studyPath(2, ".ecg"), 4096 + (kFrames / 2 + 100) * 26 + 7); },
         {"La grabación termina a los 00:30; latidos después de su final, no incluidos: 36",
          "Latidos inexistentes no incluidos en la clasificación: 36"},
         38, true},
        {"a class file cut short",
         [&] { fs::resize_file(db->studyPath(2, ".class"), fs::file_size(db->studyPath(2, ".class")) - 10); }, {},
         74, true},
        {"averaged beats of another size", [&] { writeFileBytes(db->studyPath(2, ".averages"), std::string(100, '\1')); },
         {}, 74, false},
        {"a beat file whose last record was cut",
         [&] { fs::resize_file(db->studyPath(2, ".beats"), fs::file_size(db->studyPath(2, ".beats")) - 3); },
         {"Latidos inexistentes no incluidos en la clasificación: 1"}, 73, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> kept;
        for (const char* ext : kStudyExtensions) kept[ext] = readFileBytes(db->studyPath(2, ext));
        c.damage();
        db->archiveStudies({"1", "2", "3"}, backup.c_str());
        std::map<std::string, std::string> archived;
        for (const char* ext : kStudyExtensions) archived[ext] = readFileBytes(db->studyPath(2, ext));
        for (const auto& [ext, bytes] : kept) writeFileBytes(db->studyPath(2, ext.c_str()), bytes);

        TTempDir other;
        auto target = openDatabase(other);
        EXPECT_EQ(target->restoreArchive(backup.c_str()), 3);
        const TRestoreReport& report = target->lastRestore;
        ASSERT_EQ(report.studies.size(), 3u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(report.studies[i].newNumber, i + 1);
        EXPECT_EQ(report.studies[1].patient, "Ana Dos");
        EXPECT_EQ(report.studies[1].notes, c.notes);
        EXPECT_TRUE(report.studies[0].notes.empty());
        target.reset();
        auto restarted = openDatabase(other);
        std::vector<int> listed;
        StudySummary s;
        for (bool ok = restarted->getFirstStudy(&s); ok; ok = restarted->getNextStudy(&s)) listed.push_back(s.id);
        EXPECT_EQ(listed, (std::vector<int>{1, 2, 3}));
        for (const char* ext : kStudyExtensions) {
            std::string restored = readFileBytes(restarted->studyPath(2, ext));
            std::string original = archived[ext];
            if (std::string(ext) == ".study") continue;  // rewritten with the new numbers
            if (std::string(ext) == ".class" && c.classMended) continue;
            if (std::string(ext) == ".ecg") {
                restored.erase(0, 4096);
                original.erase(0, 4096);
            }
            EXPECT_TRUE(restored == original) << ext;
        }
        TErgoStudy* study = restarted->openStudy(2);
        ASSERT_NE(study, nullptr);
        EXPECT_EQ(study->beats->getCount(), c.beats);
        EXPECT_TRUE(study->openingWarnings.empty() || !c.notes.empty());
        int classified = 0;
        for (TBeatClass* k = study->classification->firstClass(); k; k = study->classification->nextClass()) {
            classified += k->getBeatCount();
        }
        if (c.name != std::string("a class file cut short")) {
            EXPECT_EQ(classified, c.beats);
        }
        restarted->closeStudy(study);
    }
}

// A study whose event file is damaged opens without its events; its backup
// and its loose files come in the same way, by restore and by import: the
// study without events, the damaged file kept aside beside it, and both
// said. The next start lists and opens it.
TEST_F(DamagedArchives, aDamagedEventFile_isRestoredAndImportedAsOpeningTakesIt)
{
    for (const char* surname : {"Uno", "Dos", "Tres"}) generatedStudy(surname);
    const std::string damagedEvents =
        "<?xml version='1.0' encoding='ISO-8859-1'?><ergoEventList count='1'><event index='0' position='1'";
    writeFileBytes(db->studyPath(2, ".events"), damagedEvents);
    const std::string backup = stagingDir.file("backup.zip");
    db->archiveStudies({"1", "2", "3"}, backup.c_str());
    TTempDir loose;
    for (const char* ext : kStudyExtensions) fs::copy_file(db->studyPath(2, ext), loose.file(std::string("rec") + ext));
    const std::string recording = readFileBytes(db->studyPath(2, ".ecg")).substr(4096);

    const struct {
        const char* road;
        std::function<std::vector<std::string>(TVclErgoDatabase&)> bringIn;
        int number;  // the study's number in the target
    } roads[] = {
        {"restore",
         [&](TVclErgoDatabase& target) {
             EXPECT_EQ(target.restoreArchive(backup.c_str()), 3);
             EXPECT_EQ(target.lastRestore.studies.size(), 3u);
             return target.lastRestore.studies.size() == 3 ? target.lastRestore.studies[1].notes
                                                            : std::vector<std::string>{};
         },
         2},
        {"import",
         [&](TVclErgoDatabase& target) {
             target.importStudyFiles(loose.file("rec.*").c_str());
             return target.lastImportNotes;
         },
         1},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        TTempDir other;
        std::vector<std::string> notes;
        {
            auto target = openDatabase(other);
            ASSERT_NO_THROW(notes = road.bringIn(*target));
        }
        auto restarted = openDatabase(other);
        const std::string events = restarted->studyPath(road.number, ".events");
        EXPECT_EQ(notes, (std::vector<std::string>{
                             "El archivo de eventos del estudio está dañado: el estudio se abre sin eventos.",
                             "El archivo dañado se conserva aparte como: " + events + ".damaged"}));
        EXPECT_EQ(readFileBytes(events + ".damaged"), damagedEvents);
        StudySummary s;
        bool listed = restarted->getFirstStudy(&s);
        while (listed && s.id != road.number) listed = restarted->getNextStudy(&s);
        ASSERT_TRUE(listed);
        PatientData p;
        ASSERT_TRUE(restarted->getPatient(s.patientId, &p));
        EXPECT_EQ(fixedtext::read(p.surname), "Dos");
        TErgoStudy* study = restarted->openStudy(road.number);
        ASSERT_NE(study, nullptr);
        EXPECT_EQ(study->events->count(), 0);
        EXPECT_TRUE(study->damagedEventsNote.empty());
        EXPECT_EQ(study->signal->getSampleCount(), kFrames);
        EXPECT_TRUE(readFileBytes(restarted->studyPath(road.number, ".ecg")).substr(4096) == recording);
        restarted->closeStudy(study);
    }
}

// A folder the program cannot write to is said as such, not as a full disk.
TEST_F(DamagedArchives, aRestoreIntoAReadOnlyFolder_saysSo)
{
    recordedStudy();
    db->archiveStudies({"1"}, stagingDir.file("one.zip").c_str());
    TTempDir other;
    openDatabase(other).reset();
    const std::string zip = stagingDir.file("one.zip");
    const std::string expected = readOnlyFolderText(other.path());
    const int status = withReadOnlyFolder(other.path(), [&] {
        try {
            auto target = openDatabase(other);
            const std::string text = errorText<EAppError>([&] { target->restoreArchive(zip.c_str()); });
            if (text != expected) {
                std::fprintf(stderr, "%s\n", text.c_str());
                return 1;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        }
        return 0;
    });
    if (status == 77) GTEST_SKIP() << "no read-only view of the folder could be made";
    EXPECT_EQ(status, 0);
}

// --- import ------------------------------------------------------------------

class DamagedImports : public DamagedStudies {
protected:
    // The study files of a recorded study in a folder of their own, as
    // "rec.<extension>".
    void looseCopy(int id)
    {
        for (const char* ext : kStudyExtensions) {
            fs::copy_file(db->studyPath(id, ext), loose.file(std::string("rec") + ext));
        }
    }
    // Gives the loose study file another status.
    void setStatus(int status)
    {
        const std::string path = loose.file("rec.study");
        StudySummary summary;
        ASSERT_TRUE(studyfiles::readStudySummary(path, summary));
        summary.status = status;
        TErgoStudy contents;
        studyfiles::readStudyContents(path, contents);
        studyfiles::writeStudyFile(path, summary, &contents);
    }
    // The studies listed, and the files of the folder a study's number
    // names (under their own names or temporary ones).
    static std::string held(TVclErgoDatabase& d, const std::string& folder)
    {
        int listed = 0;
        StudySummary s;
        for (bool more = d.getFirstStudy(&s); more; more = d.getNextStudy(&s)) ++listed;
        std::string files;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) files += " " + name;
        }
        return std::to_string(listed) + " listed," + files;
    }
    // What a restore of the backup, or an import of the loose copy, says:
    // its words, then (for a restore) where it stopped, if asked, and each
    // study's fault with its words.
    std::string restoreOrImportSaying(TVclErgoDatabase& d, bool restores, const std::string& backup, bool withStop)
    {
        std::string said = "(no error)";
        try {
            if (restores) {
                d.restoreArchive(backup.c_str());
            } else {
                d.importStudyFiles(loose.file("rec.*").c_str());
            }
        } catch (const std::exception& e) {
            said = e.what();
        }
        if (restores) {
            if (withStop)
                said += "\nstopped " + std::to_string(int(d.lastRestore.stopped)) + ": " + d.lastRestore.stopDetail;
            for (const TRestoredStudy& s : d.lastRestore.studies) {
                if (s.fault != TRestoreFault::None) said += "\nfault " + std::to_string(int(s.fault)) + ": " + s.detail;
            }
        }
        return said;
    }
    TTempDir loose;
    TTempDir stagingFolder;
};

// Each folder the program could not show as it is, is refused naming the
// operator's file and the reason, and the target database (a study already
// in it) is the same, byte for byte, afterwards: no file, no number and no
// index entry is left behind.
TEST_F(DamagedImports, aDamagedFolder_isRefusedWithTheOperatorsFileAndTheReason)
{
    const auto file = [this](const char* ext) { return loose.file(std::string("rec") + ext); };
    const std::string emptyRecording = "La grabación está vacía o incompleta.";
    const std::string notRegular = "No es un archivo regular.";
    const std::string badHeader = "La cabecera de la grabación está dañada.";
    // A value no study has: refused as opening refuses it, in its words.
    const std::string damaged = "No se puede leer el archivo " + file(".study") + ": el archivo está dañado.";
    struct Case {
        const char* name;
        std::function<void(int)> damage;
        std::string text;
    };
    const Case cases[] = {
        {"a lone recording",
         [&](int) {
             for (const char* ext : kStudyExtensions)
                 if (std::string(ext) != ".ecg") fs::remove(file(ext));
         },
         "Falta el archivo del estudio: " + file(".study")},
        {"no study file", [&](int) { fs::remove(file(".study")); }, "Falta el archivo del estudio: " + file(".study")},
        // As opening says it.
        {"an unreadable study file", [&](int) { writeFileBytes(file(".study"), "<ergoStudy><broken"); }, damaged},
        {"beat times going backwards",
         [&](int id) {
             appendBeat(id, 1.0);
             looseCopy(id);
         },
         "No se puede leer el archivo " + file(".beats") + ": el archivo está dañado."},
        {"a class whose beat count runs past the file's end",
         [&](int) {
             // The first record's count, after its number and its label.
             std::string bytes = readFileBytes(file(".class"));
             ASSERT_GT(bytes.size(), 72u);
             writeFileBytes(file(".class"), bytes.replace(68, 4, std::string("\xff\xff\xff\x7f", 4)));
         },
         "No se puede leer el archivo " + file(".class") + ": el archivo está dañado."},
        {"an empty recording", [&](int) { writeFileBytes(file(".ecg"), ""); }, file(".ecg") + ": " + emptyRecording},
        {"a recording cut inside its header", [&](int) { fs::resize_file(file(".ecg"), 2000); },
         file(".ecg") + ": " + emptyRecording},
        {"a study file of 500 Hz over a recording of 250",
         [&](int) {
             StudySummary summary;
             ASSERT_TRUE(studyfiles::readStudySummary(file(".study"), summary));
             fixedtext::store(summary.ECGSamplingRate, "500");
             TErgoStudy contents;
             studyfiles::readStudyContents(file(".study"), contents);
             studyfiles::writeStudyFile(file(".study"), summary, &contents);
         },
         file(".study") +
             ": La frecuencia de muestreo o el número de canales no coinciden con los de la grabación. "
             "(500 Hz, 13 / 250 Hz, 13)"},
        {"another patient's recording under the same name",
         [&](int) {
             TErgoStudy* another = newStudy("Otro");
             fixedtext::store(another->studyDateTime, "20250101090000");
             record(another, 1000);
             db->saveStudy(another);
             const int anotherId = another->id;
             db->closeStudy(another);
             fs::copy_file(db->studyPath(anotherId, ".ecg"), file(".ecg"), fs::copy_options::overwrite_existing);
             db->deleteStudy(anotherId);
         },
         file(".ecg") + ": Las fechas de la grabación no son las del estudio: la grabación es de otro estudio."},
        {"a recording header cut short", [&](int) { cutHeaderText(file(".ecg")); }, file(".ecg") + ": " + badHeader},
        {"a recording header of garbage",
         [&](int) {
             std::string ecg = readFileBytes(file(".ecg"));
             writeFileBytes(file(".ecg"), ecg.replace(0, 4096, std::string(4096, 'x')));
         },
         file(".ecg") + ": " + badHeader},
        {"an empty recording header",
         [&](int) {
             std::string ecg = readFileBytes(file(".ecg"));
             writeFileBytes(file(".ecg"), ecg.replace(0, 4096, std::string(4096, '\0')));
         },
         file(".ecg") + ": " + badHeader},
        {"two recordings whose names differ in letter case",
         [&](int) { fs::copy_file(file(".ecg"), loose.file("rec.ECG")); },
         "Hay más de un archivo con este nombre: " + file(".ecg")},
        {"a status no study has",
         [&](int) {
             std::string text = readFileBytes(file(".study"));
             const size_t at = text.find("PROCESSED_STUDY");
             ASSERT_NE(at, std::string::npos);
             writeFileBytes(file(".study"), text.replace(at, 15, "BOGUS"));
         },
         damaged},
        {"a stage of negative duration",
         [&](int) {
             TXmlDocument doc;
             ASSERT_TRUE(doc.loadFile(file(".study")));
             pugi::xml_node protocol = doc.root().child("protocol");
             if (!protocol) protocol = doc.root().append_child("protocol");
             protocol.append_child("stage").append_child("duration").text().set("-63");
             doc.saveFile(file(".study"));
         },
         damaged},
        {"a test date that is no date",
         [&](int) {
             TXmlDocument doc;
             ASSERT_TRUE(doc.loadFile(file(".study")));
             ASSERT_TRUE(doc.root().child("studyDateTime"));
             doc.root().child("studyDateTime").text().set("abc");
             doc.saveFile(file(".study"));
         },
         damaged},
        {"a processed study without its beats", [&](int) { fs::remove(file(".beats")); },
         "Falta el archivo del estudio: " + file(".beats")},
        {"a FIFO as the recording",
         [&](int) {
             fs::remove(file(".ecg"));
             ASSERT_EQ(::mkfifo(file(".ecg").c_str(), 0644), 0);
         },
         file(".ecg") + ": " + notRegular},
        {"a FIFO as the beats",
         [&](int) {
             fs::remove(file(".beats"));
             ASSERT_EQ(::mkfifo(file(".beats").c_str(), 0644), 0);
         },
         // Left out, as every entry that is not a regular file, and said
         // as such: the processed study needs it.
         file(".beats") + ": " + notRegular},
        {"a sampling rate of 0",
         [&](int) {
             StudySummary summary;
             ASSERT_TRUE(studyfiles::readStudySummary(file(".study"), summary));
             fixedtext::store(summary.ECGSamplingRate, "0");
             TErgoStudy contents;
             studyfiles::readStudyContents(file(".study"), contents);
             studyfiles::writeStudyFile(file(".study"), summary, &contents);
         },
         damaged},
    };
    const int present = recordedStudy();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int source = recordedStudy();
        for (const auto& entry : fs::directory_iterator(loose.path())) fs::remove(entry.path());
        // Some cases damage the source study before copying it.
        const std::string name = c.name;
        if (name != "beat times going backwards") looseCopy(source);
        c.damage(source);
        TTempDir other;
        auto target = openDatabase(other);
        for (const char* ext : kStudyExtensions) {
            fs::copy_file(db->studyPath(present, ext), other.file(std::string("00000001") + ext));
        }
        target->rebuildStudyIndex();
        target->rebuildPatientIndex();
        const auto before = folderBytes(other.path());
        std::string text;
        try {
            target->importStudyFiles(loose.file("rec.*").c_str());
            text = "(no error)";
        } catch (const std::exception& e) {
            text = e.what();
        }
        // The index entry is named by the source's own number.
        std::string expected = c.text;
        if (const size_t at = expected.find("%08d"); at != std::string::npos) {
            char number[16];
            std::snprintf(number, sizeof number, "%08d", source);
            expected.replace(at, 4, number);
        }
        EXPECT_EQ(text, expected);
        EXPECT_EQ(folderBytes(other.path()), before);
        std::vector<int> listed;
        StudySummary s;
        for (bool ok = target->getFirstStudy(&s); ok; ok = target->getNextStudy(&s)) listed.push_back(s.id);
        EXPECT_EQ(listed, std::vector<int>{1});
        EXPECT_EQ(target->nextId(), 2) << "no number is used up";
        db->deleteStudy(source);
    }
}

// Runs check in a child process that file modes stop: root gives up the
// rights that pass over them. Answers the child's exit status; 77 when the
// rights could not be given up.
int withFileModesEnforced(const std::function<int()>& check)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0) {
            __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
            if (::syscall(SYS_capget, &header, data) != 0) ::_exit(77);
            for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
                data[0].effective &= ~(1u << cap);
                data[0].permitted &= ~(1u << cap);
            }
            if (::syscall(SYS_capset, &header, data) != 0) ::_exit(77);
        }
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A folder or a study file the program may not read is said so, naming it,
// and nothing is left behind.
TEST_F(DamagedImports, anUnreadableFolderOrFile_isSaidSo)
{
    looseCopy(recordedStudy());
    const struct {
        std::string locked;
        mode_t mode;
        std::string text;
    } cases[] = {
        {loose.path().string(), 0755,
         "No se puede leer la carpeta " + loose.path().string() + ": este usuario no tiene permiso."},
        {loose.file("rec.ecg"), 0644,
         "No se puede abrir el archivo " + loose.file("rec.ecg") + ": este usuario no tiene permiso."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locked);
        TTempDir other;
        openDatabase(other).reset();
        const auto before = folderBytes(other.path());
        ASSERT_EQ(::chmod(c.locked.c_str(), 0), 0);
        const int status = withFileModesEnforced([&] {
            auto target = openDatabase(other);
            std::string text = "(no error)";
            try {
                target->importStudyFiles(loose.file("rec.*").c_str());
            } catch (const std::exception& e) {
                text = e.what();
            }
            if (text == c.text) return 0;
            std::fprintf(stderr, "%s\n", text.c_str());
            return 1;
        });
        ::chmod(c.locked.c_str(), c.mode);
        if (status == 77) GTEST_SKIP() << "file modes cannot be enforced here";
        EXPECT_EQ(status, 0);
        // The folder's lock file names the program that opened it last (the
        // child): only the import must have left nothing.
        auto after = folderBytes(other.path());
        after.erase(TFolderLock::kFileName);
        auto expected = before;
        expected.erase(TFolderLock::kFileName);
        EXPECT_EQ(after, expected);
    }
}

// A folder of the operator's whose listing the disk refuses (an
// input/output error, a share that lost its server) is said with the
// disk's cause, not as a folder without a study, and nothing is brought in;
// the import again brings the study in.
TEST_F(DamagedImports, aFolderTheDiskWillNotList_isSaidWithTheCause)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    looseCopy(recordedStudy());
    TTempDir other;
    std::unique_ptr<TVclErgoDatabase> target;
    const std::vector<std::string> told = toldByFailingChild(
        {{TFailedCall::Open, 1, 1, EIO, loose.path().string()}}, [&] { target = openDatabase(other); },
        [&] {
            std::vector<std::string> said;
            for (int round = 0; round < 2; ++round) {
                std::string text = "(no error)";
                try {
                    target->importStudyFiles(loose.file("rec.*").c_str());
                } catch (const std::exception& e) {
                    text = e.what();
                }
                StudySummary s;
                int listed = 0;
                for (bool more = target->getFirstStudy(&s); more; more = target->getNextStudy(&s)) ++listed;
                said.push_back(text + " / " + std::to_string(listed) + " listed");
            }
            return said;
        });
    ASSERT_EQ(told.size(), 2u) << (told.empty() ? "" : told[0]);
    EXPECT_EQ(told[0], "No se puede leer la carpeta " + loose.path().string() +
                           ": error de entrada/salida del disco. / 0 listed");
    EXPECT_EQ(told[1], "(no error) / 1 listed") << "the import again";
}

// A study file that cannot be read is named with the cause, in the
// operator's words, when the study is opened: a class or averaged-beat
// file that was lost, and files another user keeps to himself (mode 0600).
TEST_F(DamagedStudies, aStudyFileThatCannotBeRead_isNamedWithTheCause)
{
    const int id = recordedStudy();
    const std::string folder = db->getFolder();
    const auto path = [&](const char* ext) {
        char name[32];
        std::snprintf(name, sizeof name, "/%08d%s", id, ext);
        return folder + name;
    };
    for (const char* ext : {".class", ".averages"}) {
        SCOPED_TRACE(ext);
        const std::string kept = readFileBytes(path(ext));
        fs::remove(path(ext));
        EXPECT_EQ(errorText<EAppError>([&] { db->openStudy(id); }),
                  "No se puede abrir el archivo " + path(ext) + ": el archivo no existe.");
        writeFileBytes(path(ext), kept);
    }
    db.reset();
    // Files of another user: only root can give a file away.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    for (const char* ext : {".events", ".class", ".ecg", ".report"}) {
        SCOPED_TRACE(ext);
        ASSERT_EQ(::chown(path(ext).c_str(), 4321, 4321), 0) << std::strerror(errno);
        ASSERT_EQ(::chmod(path(ext).c_str(), 0600), 0);
        const std::string expected = "No se puede abrir el archivo " + path(ext) + ": este usuario no tiene permiso.";
        const int status = withFileModesEnforced([&] {
            auto other = openDatabase(dir);
            const std::string text = errorText<EAppError>([&] { other->openStudy(id); });
            if (text == expected) return 0;
            std::fprintf(stderr, "%s\n", text.c_str());
            return 1;
        });
        ASSERT_EQ(::chown(path(ext).c_str(), ::geteuid(), ::getegid()), 0);
        ASSERT_EQ(::chmod(path(ext).c_str(), 0644), 0);
        if (status == 77) GTEST_SKIP() << "file modes cannot be enforced here";
        EXPECT_EQ(status, 0);
    }
}

namespace {

// The numbers a database lists, in its order.
std::vector<int> listedNumbers(TVclErgoDatabase& db)
{
    std::vector<int> listed;
    StudySummary s;
    for (bool ok = db.getFirstStudy(&s); ok; ok = db.getNextStudy(&s)) listed.push_back(s.id);
    return listed;
}

StudySummary listedEntry(TVclErgoDatabase& db, int id)
{
    StudySummary s;
    for (bool ok = db.getFirstStudy(&s); ok; ok = db.getNextStudy(&s)) {
        if (s.id == id) return s;
    }
    return {};
}

// A study file as a hand left it: its root element changed by edit.
void editStudyFile(const std::string& path, const std::function<void(pugi::xml_node)>& edit)
{
    TXmlDocument doc;
    ASSERT_TRUE(doc.loadFile(path)) << path;
    edit(doc.root());
    doc.saveFile(path);
}

void setStudyFileText(pugi::xml_node root, const char* element, const char* text)
{
    pugi::xml_node field = root.child(element);
    if (!field) field = root.append_child(element);
    field.text().set(text);
}

}  // namespace

// "Restablecer datos" over a study file damaged in each way a disk or a hand
// leaves one, or its report data, or over a study file gone or that is no
// file: the study stays listed, as its entry stood when a file cannot be
// read and from its file when only its number is damaged (which opening
// passes over), and the next start lists it too. Opening one that cannot be
// read says so with the file, in the program's words, writes nothing (the
// list keeps its own values, never the damaged ones) and says the same at
// every opening.
TEST_F(DamagedStudies, aListedStudyWhoseFileIsDamaged_staysListedThroughARebuildAndOpeningSaysWhy)
{
    recordProcessedStudies({"Uno", "Dos", "Tres"});
    const std::string studyFile = db->studyPath(2, ".study");
    const std::string whole = readFileBytes(studyFile);
    const StudySummary listed = listedEntry(*db, 2);
    const size_t number = whole.find("id='2'");
    ASSERT_NE(number, std::string::npos) << whole.substr(0, 200);
    const auto writing = [](std::string bytes) {
        return [bytes](const std::string& path) { writeFileBytes(path, bytes); };
    };
    const auto edited = [&](std::function<void(pugi::xml_node)> edit) {
        return [&whole, edit](const std::string& path) {
            writeFileBytes(path, whole);
            editStudyFile(path, edit);
        };
    };
    const auto dated = [&](const char* element, const char* text) {
        return edited([=](pugi::xml_node root) { setStudyFileText(root, element, text); });
    };
    const std::string damaged = "No se puede leer el archivo %1: el archivo está dañado.";
    const std::string irregular = "No se puede abrir el archivo %1: no es un archivo regular.";
    const struct {
        const char* name;
        const char* file;
        std::function<void(const std::string&)> damage;
        // What opening says, %1 the file; empty when the study opens.
        std::string said;
    } cases[] = {
        {"a damaged number", ".study", writing(std::string(whole).replace(number, 6, "id='2x'")), ""},
        {"cut in half", ".study", writing(whole.substr(0, whole.size() / 2)), damaged},
        {"empty", ".study", writing(""), damaged},
        {"no XML at all", ".study", writing("estudio\n"), damaged},
        {"report data cut", ".report", writing("<reportData><option key='"), damaged},
        {"another root element", ".study", edited([](pugi::xml_node root) { root.set_name("ergoFile"); }), damaged},
        {"a test date that is no date", ".study", dated("studyDateTime", "abc"), damaged},
        {"a test date past the calendar", ".study", dated("studyDateTime", "20261345999999"), damaged},
        {"a recording date that is no date", ".study", dated("recordingDateTime", "abc"), damaged},
        {"a stage of negative duration", ".study",
         edited([](pugi::xml_node root) {
             pugi::xml_node protocol = root.child("protocol");
             if (!protocol) protocol = root.append_child("protocol");
             protocol.append_child("stage").append_child("duration").text().set("-5");
         }),
         damaged},
        {"no study file", ".study", [](const std::string& path) { fs::remove(path); },
         "No se puede abrir el archivo %1: el archivo no existe."},
        {"a folder as the study file", ".study", [](const std::string& path) { fs::create_directory(path); },
         irregular},
        {"a link to nothing as the study file", ".study",
         [](const std::string& path) { fs::create_symlink(path + ".gone", path); }, irregular},
        {"a pipe as the study file", ".study",
         [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << std::strerror(errno); },
         irregular},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string damagedFile = db->studyPath(2, c.file);
        const std::string stored = readFileBytes(damagedFile);
        db.reset();
        fs::remove(damagedFile);
        c.damage(damagedFile);
        // As the open-study dialog rebuilds, and as the study organizer does
        // after a delete.
        for (const bool dialog : {true, false}) {
            SCOPED_TRACE(dialog ? "the dialog's rebuild" : "the organizer's rebuild");
            db = openDatabase(dir);
            if (dialog) {
                db->rebuildIndexes([](const std::function<void()>& read) { read(); }, {});
            } else {
                db->rebuildStudyIndex();
                db->rebuildPatientIndex();
            }
            for (const char* when : {"after the rebuild", "at the next start"}) {
                SCOPED_TRACE(when);
                if (std::string_view(when) != "after the rebuild") {
                    db.reset();
                    db = openDatabase(dir);
                }
                EXPECT_EQ(listedNumbers(*db), (std::vector<int>{1, 2, 3}));
                const StudySummary entry = listedEntry(*db, 2);
                EXPECT_EQ(fixedtext::read(entry.studyDateTime), fixedtext::read(listed.studyDateTime));
                EXPECT_EQ(fixedtext::read(entry.recordingDateTime), fixedtext::read(listed.recordingDateTime));
                EXPECT_EQ(fixedtext::read(entry.doctorName), fixedtext::read(listed.doctorName));
                EXPECT_EQ(entry.patientId, listed.patientId);
                EXPECT_EQ(entry.status, listed.status);
            }
            db.reset();
        }
        db = openDatabase(dir);
        for (const char* ext : kStudyExtensions) {
            if (std::string_view(ext) == c.file) continue;
            EXPECT_TRUE(fs::exists(db->studyPath(2, ext))) << ext << " went";
        }
        if (c.said.empty()) {
            const TRowStudyClosed rowStudy(*db, 2);
            // The number is taken from the file's name: the one inside is
            // passed over, never read.
            TErgoStudy* study = nullptr;
            EXPECT_EQ(errorText<std::exception>([&] { study = db->openStudy(2); }), "(no error)")
                << "the number is not taken from the file's name";
            ASSERT_NE(study, nullptr);
            EXPECT_EQ(study->demographics["doctorName"], fixedtext::read(listed.doctorName));
            db->closeStudy(study);
        } else {
            const TRowStudyClosed rowStudy(*db, 2);
            std::string expected = c.said;
            expected.replace(expected.find("%1"), 2, damagedFile);
            const std::string index = readFileBytes(dir.file("STUDIES"));
            EXPECT_EQ(errorText<std::exception>([&] { db->openStudy(2); }), expected) << "opened for changes";
            EXPECT_TRUE(readFileBytes(dir.file("STUDIES")) == index) << "the list was written at the opening";
            EXPECT_FALSE(db->isStudyOpen(2));
            EXPECT_EQ(errorText<std::exception>([&] { db->openStudy(2); }), expected) << "opened again";
            EXPECT_EQ(errorText<std::exception>([&] { db->openStudyReadOnly(2); }), expected) << "opened to review";
            EXPECT_EQ(fixedtext::read(listedEntry(*db, 2).studyDateTime), fixedtext::read(listed.studyDateTime));
        }
        db.reset();
        fs::remove_all(damagedFile);
        writeFileBytes(damagedFile, stored);
        db = openDatabase(dir);
    }
    // In every language of the program.
    writeFileBytes(studyFile, "");
    for (const auto& [language, words] : {std::pair{"en", "The file %1 cannot be read: the file is damaged."},
                                          {"it", "Impossibile leggere il file %1: il file è danneggiato."},
                                          {"pt", "Não é possível ler o arquivo %1: o arquivo está danificado."}}) {
        SCOPED_TRACE(language);
        const TRowLanguage rowLanguage(language);
        const TRowStudyClosed rowStudy(*db, 2);
        std::string expected = words;
        expected.replace(expected.find("%1"), 2, studyFile);
        EXPECT_EQ(errorText<std::exception>([&] { db->openStudy(2); }), expected);
    }
    writeFileBytes(studyFile, whole);
    // A study no list had is listed from its file when opening takes it (a
    // damaged number); one that cannot be read stays unlisted, with its
    // files, as a start leaves it.
    db.reset();
    TXmlDocument index;
    ASSERT_TRUE(index.loadFile(dir.file("STUDIES")));
    index.root().remove_child(index.root().find_child_by_attribute("study", "id", "2"));
    index.saveFile(dir.file("STUDIES"));
    const std::string unlisted = readFileBytes(dir.file("STUDIES"));
    for (const auto* c : {&cases[0], &cases[2], &cases[6]}) {
        SCOPED_TRACE(std::string("not listed, ") + c->name);
        writeFileBytes(dir.file("STUDIES"), unlisted);
        c->damage(studyFile);
        db = openDatabase(dir);
        db->rebuildIndexes([](const std::function<void()>& read) { read(); }, {});
        EXPECT_EQ(listedNumbers(*db), (c->said.empty() ? std::vector<int>{1, 2, 3} : std::vector<int>{1, 3}));
        for (const char* ext : kStudyExtensions) EXPECT_TRUE(fs::exists(db->studyPath(2, ext))) << ext;
        db.reset();
    }
}

// A study file that lacks a text the list holds (written by hand, or by
// another program): opening shows the list's text, as it shows the list's
// date, and a save of another field keeps it in both files.
TEST_F(DamagedStudies, aTextTheStudyFileLacks_opensAsListedAndASaveOfAnotherFieldKeepsIt)
{
    recordProcessedStudies({"Uno"});
    {
        TErgoStudy* study = db->openStudy(1);
        ASSERT_NE(study, nullptr);
        study->demographics["comments"] = "Dolor atípico";
        study->demographics["patient/age"] = "54";
        db->saveStudy(study);
        db->closeStudy(study);
    }
    const std::string studyFile = db->studyPath(1, ".study");
    const std::string whole = readFileBytes(studyFile);
    const std::string index = readFileBytes(dir.file("STUDIES"));
    const struct {
        const char* element;
        const char* key;
        const char* text;
        std::string (*listed)(const StudySummary&);
    } cases[] = {
        {"comments", "comments", "Dolor atípico", [](const StudySummary& e) { return fixedtext::read(e.comments); }},
        {"doctorName", "doctorName", "Dr. Pérez", [](const StudySummary& e) { return fixedtext::read(e.doctorName); }},
        {"patientAge", "patient/age", "54", [](const StudySummary& e) { return fixedtext::read(e.patientAge); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        db.reset();
        writeFileBytes(studyFile, whole);
        writeFileBytes(dir.file("STUDIES"), index);
        TXmlDocument doc;
        ASSERT_TRUE(doc.loadFile(studyFile));
        ASSERT_TRUE(doc.root().remove_child(c.element));
        doc.saveFile(studyFile);
        db = openDatabase(dir);
        TErgoStudy* study = db->openStudy(1);
        ASSERT_NE(study, nullptr);
        EXPECT_EQ(study->demographics[c.key], c.text);
        study->demographics["indication"] = "Control";
        db->saveStudy(study);
        db->closeStudy(study);
        db.reset();
        db = openDatabase(dir);
        EXPECT_EQ(c.listed(listedEntry(*db, 1)), c.text) << "STUDIES";
        ASSERT_TRUE(doc.loadFile(studyFile));
        EXPECT_EQ(xmlnode::childText(doc.root(), c.element), c.text) << "the study file";
        EXPECT_EQ(xmlnode::childText(doc.root(), "indication"), "Control");
    }
}

// A study file left ahead of its list's entry (a kill between the two
// writes of a save) holds another date of the test than the list: the
// study opens with its file's date, and the list takes it at that opening,
// so the list, the window and the next start say one date.
TEST_F(DamagedStudies, aStudyFileAheadOfTheList_isListedAsItOpens)
{
    recordProcessedStudies({"Uno"});
    const std::string studyFile = db->studyPath(1, ".study");
    TXmlDocument doc;
    ASSERT_TRUE(doc.loadFile(studyFile));
    pugi::xml_node date = doc.root().child("studyDateTime");
    ASSERT_TRUE(date);
    date.text().set("20261213101500");
    pugi::xml_node comments = doc.root().child("comments");
    ASSERT_TRUE(comments);
    comments.text().set("Sin dolor");
    doc.saveFile(studyFile);
    db.reset();
    db = openDatabase(dir);
    ASSERT_EQ(fixedtext::read(listedEntry(*db, 1).studyDateTime), "20261212101500");
    TErgoStudy* study = db->openStudy(1);
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(fixedtext::read(study->studyDateTime), "20261213101500");
    EXPECT_EQ(study->demographics["comments"], "Sin dolor");
    EXPECT_EQ(fixedtext::read(listedEntry(*db, 1).studyDateTime), "20261213101500") << "the list beside it";
    db->closeStudy(study);
    db.reset();
    db = openDatabase(dir);
    const StudySummary listed = listedEntry(*db, 1);
    EXPECT_EQ(fixedtext::read(listed.studyDateTime), "20261213101500") << "the next start";
    EXPECT_EQ(fixedtext::read(listed.comments), "Sin dolor") << "the next start";
    // A list that agrees with its study file is not written by an opening.
    const std::string stored = readFileBytes(dir.file("STUDIES"));
    const auto written = fs::last_write_time(dir.file("STUDIES"));
    study = db->openStudy(1);
    ASSERT_NE(study, nullptr);
    db->closeStudy(study);
    EXPECT_EQ(readFileBytes(dir.file("STUDIES")), stored);
    EXPECT_EQ(fs::last_write_time(dir.file("STUDIES")), written);
}

// The list of studies edited by hand or damaged at one study's date (no
// date at all, a date past the calendar): the study stays listed with the
// date its study file holds (none when its study file cannot be read),
// never with the damaged one, and the start says the damage naming the
// list's file and the study; a program that only reviews the folder lists
// and says the same, writing nothing. The writing start writes the list as
// it lists it, as it writes every entry it takes again from a study's
// file; the study opens with its file's date, and the next start has
// nothing to say.
TEST_F(DamagedStudies, aDamagedDateInTheListOfStudies_isNeverListedAndIsSaidNamingTheFile)
{
    recordProcessedStudies({"Uno", "Dos", "Tres"});
    const StudySummary listed = listedEntry(*db, 2);
    const std::string studyFile = db->studyPath(2, ".study");
    const std::string whole = readFileBytes(studyFile);
    db.reset();
    const std::string index = readFileBytes(dir.file("STUDIES"));
    const std::string said =
        "El archivo " + dir.file("STUDIES") + " está dañado: la fecha del estudio 2 (Ana Dos) no se puede leer.";
    const struct {
        const char* name;
        const char* element;
        const char* value;
        bool studyFileReads;
    } cases[] = {
        {"a test date that is no date", "studyDateTime", "abc", true},
        {"a test date past the calendar", "studyDateTime", "20261345999999", true},
        {"a recording date that is no date", "recordingDateTime", "abc", true},
        {"a test date that is no date over a damaged study file", "studyDateTime", "abc", false},
    };
    bool readOnlyViewMissing = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(dir.file("STUDIES"), index);
        writeFileBytes(studyFile, c.studyFileReads ? whole : "");
        {
            TXmlDocument doc;
            ASSERT_TRUE(doc.loadFile(dir.file("STUDIES")));
            pugi::xml_node field = doc.root().find_child_by_attribute("study", "id", "2").child(c.element);
            ASSERT_TRUE(field);
            field.text().set(c.value);
            doc.saveFile(dir.file("STUDIES"));
        }
        const bool testDate = std::string_view(c.element) == "studyDateTime";
        const auto damagedDate = [&](const StudySummary& e) {
            return fixedtext::read(testDate ? e.studyDateTime : e.recordingDateTime);
        };
        const auto otherDate = [&](const StudySummary& e) {
            return fixedtext::read(testDate ? e.recordingDateTime : e.studyDateTime);
        };
        const std::string expected = c.studyFileReads ? damagedDate(listed) : std::string();
        // A program that cannot write the folder lists and says the same,
        // and writes nothing. Each step that fails ends the child with its
        // own number.
        const auto damagedBytes = folderBytes(dir.path());
        const int status = withReadOnlyFolder(dir.path(), [&] {
            auto reviewer = openDatabase(dir);
            if (!reviewer->reviewOnly()) return 1;
            if (listedNumbers(*reviewer) != std::vector<int>{1, 2, 3}) return 2;
            const StudySummary entry = listedEntry(*reviewer, 2);
            if (damagedDate(entry) != expected || otherDate(entry) != otherDate(listed)) return 3;
            if (reviewer->startNotes() != std::vector<std::string>{said}) return 4;
            return 0;
        });
        readOnlyViewMissing = readOnlyViewMissing || status == 77;
        if (status != 77) {
            EXPECT_EQ(status, 0) << "the program that reviews the folder";
        }
        EXPECT_EQ(folderBytes(dir.path()), damagedBytes);
        for (const char* when : {"at the start", "at the next start"}) {
            SCOPED_TRACE(when);
            db = openDatabase(dir);
            EXPECT_EQ(listedNumbers(*db), (std::vector<int>{1, 2, 3}));
            const StudySummary entry = listedEntry(*db, 2);
            EXPECT_EQ(damagedDate(entry), expected);
            EXPECT_EQ(otherDate(entry), otherDate(listed)) << "the list's valid date is kept";
            EXPECT_EQ(db->startNotes(),
                      std::string_view(when) == "at the start" ? std::vector<std::string>{said}
                                                               : std::vector<std::string>{});
            EXPECT_EQ(readFileBytes(dir.file("STUDIES")).find(std::string(">") + c.value + "<"), std::string::npos)
                << "the damaged date stays in the list's file";
            db.reset();
        }
        db = openDatabase(dir);
        const std::string stored = readFileBytes(dir.file("STUDIES"));
        if (c.studyFileReads) {
            for (const bool review : {false, true}) {
                SCOPED_TRACE(review ? "opened to review" : "opened for changes");
                TErgoStudy* study = nullptr;
                const auto open = [&] { study = review ? db->openStudyReadOnly(2) : db->openStudy(2); };
                EXPECT_EQ(errorText<std::exception>(open), "(no error)");
                ASSERT_NE(study, nullptr);
                EXPECT_EQ(fixedtext::read(study->studyDateTime), fixedtext::read(listed.studyDateTime));
                EXPECT_EQ(fixedtext::read(study->recordingDateTime), fixedtext::read(listed.recordingDateTime));
                db->closeStudy(study);
            }
        } else {
            EXPECT_EQ(errorText<std::exception>([&] { db->openStudy(2); }),
                      "No se puede leer el archivo " + studyFile + ": el archivo está dañado.");
        }
        EXPECT_TRUE(readFileBytes(dir.file("STUDIES")) == stored) << "the list was written at the opening";
        db.reset();
    }
    writeFileBytes(studyFile, whole);
    if (readOnlyViewMissing) GTEST_SKIP() << "no read-only view of the folder could be made for the reviewing program";
}

// A start that finds the list of studies unreadable makes it again from
// the studies' files; a listed study whose study file is gone or cut, its
// recording and other files still there, cannot go back into the list. The
// start says its number and why, in the operator's words, and leaves its
// files as they are; the study is not dropped unsaid.
TEST_F(DamagedStudies, aStudyAStartCannotListAgainFromAnUnreadableListOfStudies_isSaidAndItsFilesStay)
{
    recordProcessedStudies({"Uno", "Dos", "Tres"});
    const std::string studyFile = db->studyPath(2, ".study");
    const std::string whole = readFileBytes(studyFile);
    db.reset();
    const std::string index = readFileBytes(dir.file("STUDIES"));
    const std::string damaged = "No se puede leer el archivo " + studyFile + ": el archivo está dañado.";
    const struct {
        const char* name;
        std::function<void()> damage;
        // Why, as the start says it.
        std::string cause;
    } cases[] = {
        {"no study file", [&] { fs::remove(studyFile); }, "Falta el archivo del estudio: " + studyFile},
        {"the study file cut in half", [&] { writeFileBytes(studyFile, whole.substr(0, whole.size() / 2)); }, damaged},
        {"an empty study file", [&] { writeFileBytes(studyFile, ""); }, damaged},
        {"a folder at the study file's name",
         [&] {
             fs::remove(studyFile);
             fs::create_directory(studyFile);
         },
         studyFile + ": No es un archivo regular."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(dir.file("STUDIES"), index.substr(0, index.size() / 2));
        c.damage();
        std::map<std::string, std::string> kept;
        for (const char* ext : kStudyExtensions) {
            const std::string path = dir.file("00000002" + std::string(ext));
            if (std::string_view(ext) != ".study" && fs::exists(path)) kept[ext] = readFileBytes(path);
        }
        ASSERT_GE(kept.size(), 3u) << "the recording and the other files";
        db = openDatabase(dir);
        EXPECT_EQ(listedNumbers(*db), (std::vector<int>{1, 3}));
        EXPECT_EQ(db->startNotes(),
                  std::vector<std::string>{"La lista de estudios " + dir.file("STUDIES") +
                                           " no se pudo leer y se rehízo con los archivos de la carpeta; el estudio 2 "
                                           "(Ana Dos) no se pudo poner en ella y sus archivos quedan en la carpeta tal "
                                           "como están. " +
                                           c.cause});
        for (const auto& [ext, bytes] : kept) {
            EXPECT_TRUE(readFileBytes(dir.file("00000002" + ext)) == bytes) << ext << " changed or went";
        }
        db.reset();
        // Said once: the list the start wrote reads.
        db = openDatabase(dir);
        EXPECT_EQ(db->startNotes(), std::vector<std::string>{});
        db.reset();
        fs::remove_all(studyFile);
        writeFileBytes(studyFile, whole);
    }
    // In every language of the program.
    writeFileBytes(dir.file("STUDIES"), "");
    fs::remove(studyFile);
    for (const auto& [language, words] :
         {std::pair{"en", "The list of studies %1 could not be read and was made again from the folder's files; study 2 "
                          "(Ana Dos) could not be put in it, and its files stay in the folder as they are. "},
          {"it", "Non è stato possibile leggere l'elenco degli esami %1, che è stato ricostruito con i file della "
                 "cartella; non è stato possibile inserirvi l'esame 2 (Ana Dos), i cui file restano nella cartella "
                 "così come sono. "},
          {"pt", "Não foi possível ler a lista de exames %1, que foi refeita com os arquivos da pasta; não foi "
                 "possível incluir nela o exame 2 (Ana Dos), cujos arquivos ficam na pasta como estão. "}}) {
        SCOPED_TRACE(language);
        writeFileBytes(dir.file("STUDIES"), "");
        db = openDatabase(dir);
        const TRowLanguage rowLanguage(language);
        std::string expected = words;
        expected.replace(expected.find("%1"), 2, dir.file("STUDIES"));
        const std::vector<std::string> notes = db->startNotes();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].substr(0, expected.size()), expected);
        db.reset();
    }
    writeFileBytes(studyFile, whole);
}

// A risk factor's state in the folder's RISKFACTORS that no study has is
// judged as a study file's is: the start says it naming the table and the
// factor, in the operator's language, and takes the factor as not stated,
// so the studies made afterwards hold no damage and open; the table stays
// as it is (the program never writes it).
TEST_F(DamagedStudies, aRiskFactorStateTheFolderTableCannotHave_isSaidNamingTheTableAndNeverCopiedIntoAStudy)
{
    const std::string table = dir.file("RISKFACTORS");
    const auto tableWith = [](const std::string& state) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<riskFactorTable><riskFactor name=\"Gota\"><state>0"
               "</state><comment>Leve</comment></riskFactor><riskFactor name=\"Diabetes\"><state>" +
               state + "</state><comment></comment></riskFactor></riskFactorTable>\n";
    };
    const struct {
        const char* state;
        const char* language;
        const char* said;  // nullptr: none
    } cases[] = {
        {"5", "es",
         "El archivo %1 está dañado: el estado del factor de riesgo Diabetes no se puede leer; en los estudios "
         "nuevos queda sin indicar."},
        {"-2", "es", nullptr},
        {"x", "es", nullptr},
        {"", "es", nullptr},
        {"1.5", "en",
         "The file %1 is damaged: the state of the risk factor Diabetes cannot be read; new studies have it as not "
         "stated."},
        {"2", "it",
         "Il file %1 è danneggiato: lo stato del fattore di rischio Diabetes non può essere letto; nei nuovi esami "
         "resta non indicato."},
        {"99999999999", "pt",
         "O arquivo %1 está danificado: o estado do fator de risco Diabetes não pode ser lido; nos novos exames fica "
         "sem indicação."},
    };
    const char* spanish = cases[0].said;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.state + "' " + c.language);
        const std::string written = tableWith(c.state);
        writeFileBytes(table, written);
        db = openDatabase(dir);
        i18n::setLanguage(c.language);
        std::string expected = c.said ? c.said : spanish;
        expected.replace(expected.find("%1"), 2, table);
        EXPECT_EQ(db->startNotes(), std::vector<std::string>{expected});
        i18n::setLanguage("es");

        // The new-study road copies the folder's factors into the study.
        TErgoStudy* study = newStudy("Factores");
        const int id = study->id;
        record(study, 1000);
        study->status = PROCESSED_STUDY;
        db->saveStudy(study);
        db->closeStudy(study);
        db = openDatabase(dir);
        study = nullptr;
        EXPECT_EQ(errorText<EAppError>([&] { study = db->openStudy(id); }), "(no error)");
        if (study) {
            std::vector<std::string> factors;
            for (const RiskFactorData& f : study->riskFactors) {
                factors.push_back(f.name + " " + std::to_string(f.state) + " " + f.comment);
            }
            EXPECT_EQ(factors, (std::vector<std::string>{"Gota 0 Leve", "Diabetes -1 "}));
            db->closeStudy(study);
        }
        EXPECT_TRUE(readFileBytes(table) == written) << "the table stays as it is";
        db->deleteStudy(id);
    }
    // A sound table is said nothing of.
    writeFileBytes(table, tableWith("1"));
    db = openDatabase(dir);
    EXPECT_EQ(db->startNotes(), std::vector<std::string>{});
}

// So is a stage value of the folder's PROTOCOLS that no stage has: said
// naming the table and the protocol, and taken as 0 by the studies made on
// it, which open; a sound value of any size is copied as it stands.
TEST_F(DamagedStudies, aStageValueTheFolderProtocolsCannotHave_isSaidNamingTheTableAndNeverCopiedIntoAStudy)
{
    const std::string table = dir.file("PROTOCOLS");
    const std::string sound = readFileBytes(table);
    const std::string said = "El archivo " + table +
                             " está dañado: una etapa del protocolo Bruce tiene un valor que no se puede leer; en los "
                             "estudios nuevos vale 0.";
    const struct {
        const char* element;
        const char* value;
        double copied;
        bool damaged;
    } cases[] = {
        {"speed", "inf", 0, true},       {"speed", "nan", 0, true},          {"incline", "1e999", 0, true},
        {"speed", "abc", 0, true},       {"duration", "-60", 0, true},       {"duration", "1e999", 0, true},
        {"duration", "1e308", 0, true},
        {"speed", "540000", 540000, false}, {"duration", "599999", 599999, false}, {"incline", "-5", -5, false},
        {"speed", "1e308", 1e308, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " '" + c.value + "'");
        {
            TXmlDocument doc;
            ASSERT_TRUE(doc.loadText(sound));
            pugi::xml_node bruce = doc.root().find_child_by_attribute("protocol", "name", "Bruce");
            ASSERT_TRUE(bruce);
            pugi::xml_node stage = bruce.find_child_by_attribute("stage", "order", "2");
            ASSERT_TRUE(stage.child(c.element));
            stage.child(c.element).text().set(c.value);
            doc.saveFile(table);
        }
        const std::string written = readFileBytes(table);
        db = openDatabase(dir);
        EXPECT_EQ(db->startNotes(), c.damaged ? std::vector<std::string>{said} : std::vector<std::string>{});

        // The new-study road copies the chosen protocol into the study.
        TErgoStudy* study = newStudy("Protocolo");
        const int id = study->id;
        record(study, 1000);
        db->getProtocol("Bruce", study->protocol);
        study->status = PROCESSED_STUDY;
        db->saveStudy(study);
        db->closeStudy(study);
        db = openDatabase(dir);
        study = nullptr;
        EXPECT_EQ(errorText<EAppError>([&] { study = db->openStudy(id); }), "(no error)");
        if (study) {
            const TErgoProtocolStage* second = study->protocol->getStage(1);
            const std::string element = c.element;
            EXPECT_EQ(element == "duration" ? second->getDuration()
                                            : second->getParameter(c.element, element == "speed" ? "km/h" : "%"),
                      c.copied);
            db->closeStudy(study);
        }
        EXPECT_TRUE(readFileBytes(table) == written) << "the table stays as it is";
        db->deleteStudy(id);
    }
    writeFileBytes(table, sound);
}

// A patient number or a recording format in the list of studies that no
// study has is judged as the study file's own values are: the start lists
// the study under its own patient number and with its study file's format,
// says the damage naming the list's file and the study, and writes the
// entry as it lists it; the study opens with its patient, and the next
// start has nothing to say.
TEST_F(DamagedStudies, aDamagedPatientNumberOrFormatInTheListOfStudies_isMendedFromTheStudyFileAndSaid)
{
    recordProcessedStudies({"Uno", "Dos", "Tres"});
    db.reset();
    const std::string index = readFileBytes(dir.file("STUDIES"));
    const std::string said = "El archivo " + dir.file("STUDIES") +
                             " está dañado: el número de paciente o el formato de la grabación del estudio 2 (Ana "
                             "Dos) no se puede leer.";
    const struct {
        const char* element;
        const char* value;
    } cases[] = {
        {"patientId", "abc"},   {"patientId", ""},         {"patientId", "99999999999"}, {"patientId", "2x"},
        {"ECGSamplingRate", "abc"}, {"ECGSamplingRate", "-5"}, {"ECGSamplingRate", "1e999"}, {"ECGChannels", "nan"},
        {"ECGResolution", ""},  {"ECGGainMax", "inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " '" + c.value + "'");
        {
            TXmlDocument doc;
            ASSERT_TRUE(doc.loadText(index));
            pugi::xml_node field = doc.root().find_child_by_attribute("study", "id", "2").child(c.element);
            ASSERT_TRUE(field);
            field.text().set(c.value);
            doc.saveFile(dir.file("STUDIES"));
        }
        db = openDatabase(dir);
        EXPECT_EQ(db->startNotes(), std::vector<std::string>{said});
        const StudySummary entry = listedEntry(*db, 2);
        EXPECT_EQ(entry.patientId, 2);
        EXPECT_EQ(fixedtext::read(entry.ECGSamplingRate), "250");
        EXPECT_TRUE(readFileBytes(dir.file("STUDIES")) == index) << "the entry is written as it is listed";
        TErgoStudy* study = nullptr;
        EXPECT_EQ(errorText<std::exception>([&] { study = db->openStudy(2); }), "(no error)");
        if (study) {
            EXPECT_EQ(study->demographics["patient/surname"], "Dos");
            db->closeStudy(study);
        }
        db = openDatabase(dir);
        EXPECT_EQ(db->startNotes(), std::vector<std::string>{});
        db.reset();
        writeFileBytes(dir.file("STUDIES"), index);
    }
}

// A start judges each recording format of the list once, and a patient
// number only where it reads as 0; what that saves lists no damaged entry
// as sound and mends no sound one. The entries of a folder's two units
// alternate, and after a sound one of the first unit come two entries
// alike, holding its format's texts but for one damaged value: each is
// mended from its study file and said, and every study opens.
TEST_F(DamagedStudies, aStartJudgesEachFormatOnce_andEveryEntryOnItsOwn)
{
    // Studies 1 to 5 alternate the two units' formats, 250 and 500 Hz;
    // 6 and 7 are of the first unit's, and the rows damage them in the
    // list.
    const char* const surnames[] = {"Uno", "Dos", "Tres", "Cuatro", "Cinco", "Seis", "Siete"};
    const char* const rates[] = {"250", "500", "250", "500", "250", "250", "250"};
    for (int k = 0; k < 7; ++k) {
        PatientData p;
        fixedtext::store(p.name, "Ana");
        fixedtext::store(p.surname, surnames[k]);
        db->addPatient(&p);
        StudySummary s = recordingSummary();
        fixedtext::store(s.ECGSamplingRate, rates[k]);
        fixedtext::store(s.studyDateTime, "20261212101500");
        TErgoStudy* study = db->createStudy(&s);
        ASSERT_EQ(study->id, k + 1);
        record(study, 2000);
        study->status = PROCESSED_STUDY;
        db->saveStudy(study);
        db->closeStudy(study);
    }
    db.reset();
    const std::string index = readFileBytes(dir.file("STUDIES"));
    const auto said = [&](int id) {
        return "El archivo " + dir.file("STUDIES") +
               " está dañado: el número de paciente o el formato de la grabación del estudio " + std::to_string(id) +
               " (Ana " + surnames[id - 1] + ") no se puede leer.";
    };
    const struct {
        const char* element;
        const char* six;
        const char* seven;
        // What the start judges: formats, and patient numbers read as 0.
        unsigned formats;
        unsigned patients;
        std::vector<std::string> notes;
    } cases[] = {
        // Each of the two units' formats once, and each damaged entry.
        {"ECGSamplingRate", "0", "0", 4, 0, {said(6), said(7)}},
        {"ECGChannels", "abc", "abc", 4, 0, {said(6), said(7)}},
        {"ECGResolution", "", "", 4, 0, {said(6), said(7)}},
        {"ECGGainMin", "inf", "inf", 4, 0, {said(6), said(7)}},
        {"ECGGainMax", "-2.00", "-2.00", 4, 0, {said(6), said(7)}},
        // Another text of the first unit's format is a format of its own,
        // judged sound.
        {"ECGSampleFormat", "short", "short", 3, 0, {}},
        // A written 0 is a patient number; one that is no number is not.
        {"patientId", "0", "abc", 2, 2, {said(7)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " '" + c.six + "', '" + c.seven + "'");
        {
            TXmlDocument doc;
            ASSERT_TRUE(doc.loadText(index));
            for (const auto& [id, value] : {std::pair{"6", c.six}, std::pair{"7", c.seven}}) {
                pugi::xml_node field = doc.root().find_child_by_attribute("study", "id", id).child(c.element);
                ASSERT_TRUE(field);
                field.text().set(value);
            }
            doc.saveFile(dir.file("STUDIES"));
        }
        db = openDatabase(dir);
        EXPECT_EQ(db->startNotes(), c.notes);
        EXPECT_EQ(db->formatJudgements(), c.formats);
        EXPECT_EQ(db->patientNumberJudgements(), c.patients);
        for (int id = 1; id <= 7; ++id) {
            SCOPED_TRACE(id);
            const StudySummary entry = listedEntry(*db, id);
            EXPECT_EQ(fixedtext::read(entry.ECGSamplingRate), rates[id - 1]);
            EXPECT_EQ(fixedtext::read(entry.ECGChannels), "13");
            EXPECT_EQ(fixedtext::read(entry.ECGResolution), "10");
            EXPECT_EQ(fixedtext::read(entry.ECGGainMin), "-2.00");
            EXPECT_EQ(fixedtext::read(entry.ECGGainMax), "2.00");
            EXPECT_EQ(entry.patientId, std::string_view(c.element) == "patientId" && id == 6 ? 0 : id);
            const TRowStudyClosed rowStudy(*db, id);
            TErgoStudy* study = nullptr;
            EXPECT_EQ(errorText<std::exception>([&] { study = db->openStudy(id); }), "(no error)");
            if (study) {
                EXPECT_EQ(study->signal->getSamplingRate(), std::stoi(rates[id - 1]));
            }
        }
        db.reset();
        writeFileBytes(dir.file("STUDIES"), index);
    }
}


// What opening and reviewing can show as it is comes in, whatever its
// status, with or without classes and averaged beats, with the patient
// record its header gives. A fresh start lists it.
TEST_F(DamagedImports, aSoundFolder_isImportedAndListedAtTheNextStart)
{
    const auto file = [this](const char* ext) { return loose.file(std::string("rec") + ext); };
    struct Case {
        const char* name;
        std::function<void()> change;
        int patients;
        int samples;
        int beats;
    };
    const Case cases[] = {
        {"a processed study", [] {}, 1, 1000, 3},
        {"an acquired study without classes and averaged beats",
         [&] {
             setStatus(ACQUIRED_STUDY);
             fs::remove(file(".class"));
             fs::remove(file(".averages"));
         },
         1, 1000, 3},
        {"a new study never recorded", [&] {
             setStatus(NEW_STUDY);
             fs::resize_file(file(".ecg"), 4096);
             fs::resize_file(file(".beats"), 0);
         }, 1, 0, 0},
        // What a kill during the recording leaves: opening takes the whole
        // frames and records.
        {"the last frame and the last beat record cut",
         [&] {
             fs::resize_file(file(".ecg"), fs::file_size(file(".ecg")) - 1);
             fs::resize_file(file(".beats"), fs::file_size(file(".beats")) - 3);
         },
         1, 999, 2},
        // What opening takes in part comes in as opening takes it.
        {"a beat past the end of the recording",
         [&] {
             TRawFileSignal<short> signal(file(".ecg").c_str(), 13, 250, 4096, 0);
             TRawFileBeatList beats(&signal, file(".beats").c_str(), 0);
             TBeat beat(0, &signal);
             beat.time = 9.0;  // the recording ends at 4 s
             beat.duration = 0.1;
             beats.addBeat(beat);
         },
         1, 1000, 3},
        {"a cut class file", [&] { fs::resize_file(file(".class"), fs::file_size(file(".class")) - 10); }, 1, 1000, 3},
        {"averaged beats of the wrong size", [&] { writeFileBytes(file(".averages"), std::string(100, '\1')); }, 1,
         1000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int source = recordedStudy();
        for (const auto& entry : fs::directory_iterator(loose.path())) fs::remove(entry.path());
        looseCopy(source);
        c.change();
        TTempDir other;
        auto target = openDatabase(other);
        ASSERT_NO_THROW(target->importStudyFiles(loose.file("rec.*").c_str()));
        auto restarted = openDatabase(other);
        std::vector<int> listed;
        StudySummary s;
        for (bool ok = restarted->getFirstStudy(&s); ok; ok = restarted->getNextStudy(&s)) listed.push_back(s.id);
        EXPECT_EQ(listed, std::vector<int>{1});
        int patients = 0;
        PatientData p;
        for (bool ok = restarted->getFirstPatient(&p); ok; ok = restarted->getNextPatient(&p)) {
            ++patients;
            EXPECT_EQ(fixedtext::read(p.surname), "Dañado");
        }
        EXPECT_EQ(patients, c.patients);
        TErgoStudy* study = restarted->openStudy(1);
        ASSERT_NE(study, nullptr);
        EXPECT_EQ(study->signal->getSampleCount(), c.samples);
        EXPECT_EQ(study->beats->getCount(), c.beats);
        restarted->closeStudy(study);
        db->deleteStudy(source);
    }
}

// Entries under the study's names that are not regular files (a pipe, a
// folder, a socket, a link that leads nowhere, a device) are no study
// files: the scan leaves them out and says so, and the study comes in
// without them, as it would without those files.
TEST_F(DamagedImports, entriesThatAreNotRegularFiles_areLeftOutAndSaid)
{
    const auto file = [this](const char* ext) { return loose.file(std::string("rec") + ext); };
    const int source = recordedStudy();
    looseCopy(source);
    setStatus(ACQUIRED_STUDY);
    for (const char* ext : {".class", ".averages", ".events", ".report"}) fs::remove(file(ext));
    ASSERT_EQ(::mkfifo(file(".class").c_str(), 0644), 0);
    fs::create_directory(file(".averages"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(file(".events").size(), sizeof address.sun_path);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", file(".events").c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(sock);
    fs::create_symlink(loose.file("nowhere"), file(".report"));
    std::vector<std::string> expected;
    for (const char* ext : {".averages", ".class", ".events", ".report"}) {
        expected.push_back("No es un archivo regular, no incluido: " + file(ext));
    }
    // A device needs the right to make one, which a container may not give.
    if (::mknod(loose.file("rec.AVERAGES").c_str(), S_IFCHR | 0644, ::makedev(1, 3)) == 0) {
        expected.push_back("No es un archivo regular, no incluido: " + loose.file("rec.AVERAGES"));
    }
    TTempDir other;
    auto target = openDatabase(other);
    ASSERT_NO_THROW(target->importStudyFiles(loose.file("rec.*").c_str()));
    std::vector<std::string> notes = target->lastImportNotes;
    std::sort(notes.begin(), notes.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(notes, expected);
    auto restarted = openDatabase(other);
    TErgoStudy* study = restarted->openStudy(1);
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->signal->getSampleCount(), 1000);
    EXPECT_EQ(study->beats->getCount(), 3);
    restarted->closeStudy(study);
    EXPECT_EQ(fs::symlink_status(file(".class")).type(), fs::file_type::fifo);
    EXPECT_EQ(fs::symlink_status(file(".events")).type(), fs::file_type::socket);
}

// Texts of the operator's files longer than the fields the study keeps them
// in: an older version's study file in Latin-1 comes in whole, accents and
// all; what is longer is cut to its field and said in the notes of the
// import and of the restore, and the next start reads what the notes say.
TEST_F(DamagedImports, aTextLongerThanItsField_isCutAndSaidByImportAndRestore)
{
    const auto file = [this](const char* ext) { return loose.file(std::string("rec") + ext); };
    // 99 characters, three of them accented: 102 bytes in UTF-8.
    const std::string indication =
        "Dolor torácico atípico al esfuerzo; se solicita ergometría para evaluar la isquemia antes de tratar";
    std::string treatment;
    while (treatment.size() < 2000000) treatment += "Atenolol 50 mg/día. ";
    const std::string surname = "Fernández de Córdoba y Álvarez de Toledo-Mendizábal Ruiz de Alarcón";
    const auto setStudyText = [&](const char* element, const std::string& text) {
        TXmlDocument doc;
        ASSERT_TRUE(doc.loadFile(file(".study")));
        xmlnode::firstDescendant(doc.root(), element).text().set(text.c_str());
        doc.saveFile(file(".study"));
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> notes;
        std::string indication;
        std::string treatment;
        std::string surname;
    };
    const Case cases[] = {
        {"an older version's indication of 99 characters, three accented",
         [&] {
             setStudyText("indication", indication);
             // Written as the older version wrote it: one byte a letter.
             ASSERT_NE(readFileBytes(file(".study")).find("tor\xE1" "cico"), std::string::npos);
         },
         {}, indication, "", "Dañado"},
        {"a treatment of 2 MB",
         [&] { setStudyText("treatment", treatment); },
         {"Texto más largo que su campo, se guardaron sus primeros 99 caracteres: Medicación/tratamiento"}, "",
         // Its first 99 characters: the blank after the fifth dose is the
         // hundredth.
         treatment.substr(0, treatment.find("Atenolol", 90) - 1), "Dañado"},
        {"a surname of 67 characters in the recording's header",
         [&] {
             std::string ecg = readFileBytes(file(".ecg"));
             const std::string header = ecg.substr(0, ecg.find('\0'));
             TXmlDocument doc;
             ASSERT_TRUE(doc.loadText(header));
             xmlnode::firstDescendant(doc.root(), "surname").text().set(surname.c_str());
             std::string text = doc.toText();
             text.resize(4096, '\0');
             ecg.replace(0, 4096, text);
             writeFileBytes(file(".ecg"), ecg);
         },
         {"Texto más largo que su campo, se guardaron sus primeros 49 caracteres: Apellido"}, "", "",
         "Fernández de Córdoba y Álvarez de Toledo-Mendizáb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int source = recordedStudy();
        for (const auto& entry : fs::directory_iterator(loose.path())) fs::remove(entry.path());
        looseCopy(source);
        c.change();
        TTempDir staging;
        TZipFileCreator zip;
        for (const char* ext : kStudyExtensions) {
            fs::copy_file(file(ext), staging.file(std::string("00000001") + ext));
            zip.AddFile(staging.file(std::string("00000001") + ext));
        }
        zip.SetComment("[ergoArchive]\nStudyID=1\n \n");
        zip.SaveToFile(staging.file("backup.zip"));

        TTempDir imported;
        auto target = openDatabase(imported);
        ASSERT_NO_THROW(target->importStudyFiles(file(".*").c_str()));
        EXPECT_EQ(target->lastImportNotes, c.notes);
        TTempDir restored;
        target = openDatabase(restored);
        ASSERT_EQ(target->restoreArchive(staging.file("backup.zip").c_str()), 1);
        ASSERT_EQ(target->lastRestore.studies.size(), 1u);
        EXPECT_EQ(target->lastRestore.studies[0].notes, c.notes);
        target.reset();

        for (const TTempDir* folder : {&imported, &restored}) {
            auto restarted = openDatabase(*folder);
            StudySummary summary;
            ASSERT_TRUE(restarted->getFirstStudy(&summary));
            EXPECT_EQ(fixedtext::read(summary.indication), c.indication);
            EXPECT_EQ(fixedtext::read(summary.treatment), c.treatment);
            PatientData patient;
            ASSERT_TRUE(restarted->getPatient(summary.patientId, &patient));
            EXPECT_EQ(fixedtext::read(patient.surname), c.surname);
            TErgoStudy* study = restarted->openStudy(summary.id);
            ASSERT_NE(study, nullptr);
            EXPECT_EQ(study->demographics["indication"], c.indication);
            EXPECT_EQ(study->demographics["treatment"], c.treatment);
            EXPECT_EQ(study->demographics["patient/surname"], c.surname);
            restarted->closeStudy(study);
        }
        db->deleteStudy(source);
    }
}

// Every value a study file holds passes one judgement on every road: a
// value no test has (a number that is none, one beyond any test, not a
// number, endless, a negative measure) is said naming the file in the
// program's words by opening, backup, import and restore alike, and what
// one of them takes every other takes, showing no impossible value.
TEST_F(DamagedImports, aValueNoTestHas_isSaidNamingTheFileOnEveryRoadOrTakenOnEvery)
{
    const int id = recordedStudy();
    const std::string studyFile = db->studyPath(id, ".study");
    const std::string sound = readFileBytes(studyFile);
    const auto result = [](pugi::xml_node root, const char* tag, const char* name) {
        pugi::xml_node set = root.child("resultSet");
        pugi::xml_node found = set.find_child_by_attribute(tag, "name", name);
        if (found) return found;
        found = set.append_child(tag);
        found.append_attribute("name") = name;
        return found;
    };
    const auto listed = [&](const char* tag, const char* name) {
        return [&, tag, name](pugi::xml_node root, const std::string& v) {
            pugi::xml_node r = result(root, tag, name);
            while (r.first_child()) r.remove_child(r.first_child());
            r.remove_attribute("count");
            r.append_attribute("count") = "1";
            if (std::string_view(tag) == "trendResult") r.append_child("timestamps").text().set("1 ");
            r.append_child("values").text().set(v.c_str());
        };
    };
    const auto valueOf = [](TErgoStudy& study, const char* name) {
        return numtext::formatG(static_cast<const TValue*>(study.results->getResult(name))->value);
    };
    const std::string damaged = "(damaged)";
    struct Case {
        const char* field;
        std::function<void(pugi::xml_node, const std::string&)> set;
        // What the opened study shows of the field.
        std::function<std::string(TErgoStudy&)> shown;
        // For each of values: damaged, or what the study shows once open.
        std::vector<std::string> outcome;
    };
    const std::vector<std::string> values = {"abc", "", "1e999", "99999999999", "nan", "inf", "-5"};
    const Case cases[] = {
        // Not read: the study is opened by the number of its files' names,
        // and the next save writes that number.
        {"the study's own number",
         [](pugi::xml_node root, const std::string& v) { root.attribute("id").set_value(v.c_str()); },
         [](TErgoStudy& study) { return std::to_string(study.id); }, {"1", "1", "1", "1", "1", "1", "1"}},
        {"the status", [](pugi::xml_node root, const std::string& v) { root.child("status").text().set(v.c_str()); },
         nullptr, {damaged, damaged, damaged, damaged, damaged, damaged, damaged}},
        // An empty date is the list's.
        {"the test's date",
         [](pugi::xml_node root, const std::string& v) { root.child("studyDateTime").text().set(v.c_str()); },
         [](TErgoStudy& study) { return fixedtext::read(study.studyDateTime); },
         {damaged, "20261212101500", damaged, damaged, damaged, damaged, damaged}},
        {"a risk factor's state",
         [](pugi::xml_node root, const std::string& v) {
             pugi::xml_node table = root.child("riskFactorTable");
             if (!table) table = root.append_child("riskFactorTable");
             pugi::xml_node factor = table.append_child("riskFactor");
             factor.append_attribute("name") = "Diabetes";
             factor.append_child("state").text().set(v.c_str());
         },
         nullptr, {damaged, damaged, damaged, damaged, damaged, damaged, damaged}},
        {"a result's count",
         [&](pugi::xml_node root, const std::string& v) {
             pugi::xml_node r = result(root, "valueArrayResult", "BPM_PER_STAGE");
             r.remove_attribute("count");
             r.append_attribute("count") = v.c_str();
         },
         nullptr, {damaged, damaged, damaged, damaged, damaged, damaged, damaged}},
        // An empty value is no value: 0, as a study never recorded holds. No
        // size is damage: the session multiplies the heart rate by any
        // pressure typed, and reviews before took any number typed.
        {"the highest heart rate",
         [&](pugi::xml_node root, const std::string& v) {
             pugi::xml_node r = result(root, "valueResult", "MAX_BPM");
             r.remove_attribute("value");
             r.append_attribute("value") = v.c_str();
         },
         [&](TErgoStudy& study) { return valueOf(study, "MAX_BPM"); },
         {damaged, "0", damaged, "1e+11", damaged, damaged, damaged}},
        // METs are worked out from the stage's speed and incline, and a
        // stage may run downhill.
        {"the highest METs",
         [&](pugi::xml_node root, const std::string& v) {
             pugi::xml_node r = result(root, "valueResult", "MAX_METS");
             r.remove_attribute("value");
             r.append_attribute("value") = v.c_str();
         },
         [&](TErgoStudy& study) { return valueOf(study, "MAX_METS"); },
         {damaged, "0", damaged, "1e+11", damaged, damaged, "-5"}},
        {"a heart rate of the trend", listed("trendResult", "BPM_TREND"),
         [](TErgoStudy& study) {
             return std::to_string(static_cast<TTrend*>(study.results->getResult("BPM_TREND"))->getCount());
         },
         {damaged, "0", damaged, "1", damaged, damaged, damaged}},
        // An ST level stands either side of the baseline.
        {"a stage's ST level", listed("valueArrayResult", "STLEVEL_PER_STAGE(0)"),
         [](TErgoStudy& study) {
             return numtext::formatG(
                 static_cast<TValueArray*>(study.results->getResult("STLEVEL_PER_STAGE(0)"))->values.at(0));
         },
         {damaged, "0", damaged, "1e+11", damaged, damaged, "-5"}},
        {"a stage's duration",
         [](pugi::xml_node root, const std::string& v) {
             pugi::xml_node protocol = root.child("protocol");
             if (!protocol) protocol = root.append_child("protocol");
             protocol.append_child("stage").append_child("duration").text().set(v.c_str());
         },
         [](TErgoStudy& study) {
             const int stages = study.protocol->getStageCount();
             return stages == 0 ? std::string("(no stage)")
                                : numtext::formatG(study.protocol->getStage(stages - 1)->getDuration());
         },
         {damaged, "0", damaged, "1e+11", damaged, damaged, damaged}},
    };
    const std::string backupRefused = "El estudio 1 no se podría restaurar desde la copia, que no se guarda: ";
    const std::string backup = stagingFolder.file("copia.zip");
    for (const Case& c : cases) {
        ASSERT_EQ(c.outcome.size(), values.size());
        for (size_t k = 0; k < values.size(); ++k) {
            SCOPED_TRACE(std::string(c.field) + " '" + values[k] + "'");
            // Each row judges its own case: whatever an earlier row left
            // (its study open, its value in the file, an assertion's early
            // exit), this one starts from the sound study.
            [&] {
                const TRowFileBytes rowFile(studyFile, sound);
                const TRowStudyClosed rowStudy(*db, id);
                const bool refused = c.outcome[k] == damaged;
                TXmlDocument doc;
                ASSERT_TRUE(doc.loadText(sound));
                c.set(doc.root(), values[k]);
                doc.saveFile(studyFile);
                const std::string written = readFileBytes(studyFile);

                // Opening.
                if (refused) {
                    EXPECT_EQ(errorText<EAppError>([&] { db->openStudy(id); }),
                              "No se puede leer el archivo " + studyFile + ": el archivo está dañado.");
                    // Opened where it should not: closed as the row ends.
                    EXPECT_FALSE(db->isStudyOpen(id));
                } else {
                    TErgoStudy* study = nullptr;
                    EXPECT_NO_THROW(study = db->openStudy(id));
                    if (study) {
                        EXPECT_EQ(c.shown(*study), c.outcome[k]);
                        db->closeStudy(study);
                    }
                }
                writeFileBytes(studyFile, written);

                // Backup.
                fs::remove(backup);
                EXPECT_EQ(errorText<EAppError>([&] { db->archiveStudies({"1"}, backup.c_str()); }),
                          refused ? backupRefused + "No se puede leer el archivo " + studyFile +
                                        ": el archivo está dañado."
                                  : "(no error)");
                EXPECT_EQ(fs::exists(backup), !refused);

                // Import, from the operator's own folder.
                for (const auto& entry : fs::directory_iterator(loose.path())) fs::remove(entry.path());
                looseCopy(id);
                {
                    TTempDir other;
                    auto target = openDatabase(other);
                    EXPECT_EQ(errorText<EAppError>([&] { target->importStudyFiles(loose.file("rec.*").c_str()); }),
                              refused ? "No se puede leer el archivo " + loose.file("rec.study") +
                                            ": el archivo está dañado."
                                      : "(no error)");
                    StudySummary s;
                    EXPECT_EQ(target->getFirstStudy(&s), !refused);
                }

                // Restore, from a backup made as the version before made it.
                fs::remove(backup);
                archiveAsFound({id}, backup);
                {
                    TTempDir other;
                    auto target = openDatabase(other);
                    EXPECT_EQ(errorText<EAppError>([&] { target->restoreArchive(backup.c_str()); }),
                              refused ? "No se puede leer el archivo 00000001.study: el archivo está dañado."
                                      : "(no error)");
                    ASSERT_EQ(target->lastRestore.studies.size(), 1u);
                    EXPECT_EQ(target->lastRestore.studies[0].newNumber, refused ? 0 : 1);
                    if (refused) {
                        EXPECT_EQ(target->lastRestore.studies[0].fault, TRestoreFault::InvalidData);
                    }
                }
            }();
        }
    }
}

// What a road of this program writes, in this build or in one before whose
// studies the operators hold, opens and shows as stored on every road: the
// start, opening, backup, restore and import. The rows are the writers at
// their limits, each value written by the program's own study writer.
TEST_F(DamagedImports, whatAWriterStored_opensOnEveryRoadAsStored)
{
    const auto values = [](TErgoStudy& study, const char* name) -> std::vector<double>& {
        return static_cast<TValueArray*>(study.results->getResult(name))->values;
    };
    const auto single = [](TErgoStudy& study, const char* name) -> double& {
        return static_cast<TValue*>(study.results->getResult(name))->value;
    };
    // The session: a reading of the pressures, as the test manager stores
    // it (the double product is the heart rate times the systolic), and the
    // stage's figures at its end.
    const auto pressures = [&](TErgoStudy& study, double bpm, double systolic, double diastolic) {
        for (const auto& [name, v] : {std::pair{"SYS_BP_TREND", systolic}, std::pair{"DIA_BP_TREND", diastolic},
                                      std::pair{"DP_TREND", bpm * systolic}}) {
            static_cast<TTrend*>(study.results->getResult(name))->add(30.0, v);
        }
        values(study, "BPM_PER_STAGE") = {bpm};
        values(study, "SYS_BP_PER_STAGE") = {systolic};
        values(study, "DIA_BP_PER_STAGE") = {diastolic};
        values(study, "DP_PER_STAGE") = {bpm * systolic};
        single(study, "MAX_BPM") = bpm;
        single(study, "MAX_SYS_BP") = systolic;
        single(study, "MAX_DIA_BP") = diastolic;
        single(study, "MAX_DP") = bpm * systolic;
    };
    // A stage and its figures as "Modificar datos de etapa" stores them.
    const auto stage = [&](TErgoStudy& study, double seconds, double speed, double incline, double measure) {
        TErgoProtocolStage* first = study.protocol->getStage(1);
        first->setDuration(seconds);
        first->setParameter("speed", speed, "km/h");
        first->setParameter("incline", incline, "%");
        for (const char* name : {"BPM_PER_STAGE", "SYS_BP_PER_STAGE", "DIA_BP_PER_STAGE", "METS_PER_STAGE",
                                 "DP_PER_STAGE", "STSLOPE_PER_STAGE(0)"}) {
            values(study, name) = {0.0, measure};
        }
        values(study, "STLEVEL_PER_STAGE(0)") = {0.0, -measure};
        single(study, "MAX_DP") = measure;
    };
    struct Case {
        const char* writer;
        std::function<void(TErgoStudy&)> write;
    };
    const Case cases[] = {
        // The up-downs' highest pressure at the demo's highest heart rate.
        {"the session at its limits", [&](TErgoStudy& s) { pressures(s, 159, 300, 300); }},
        // Any three digits were taken, and multiplied by a running mean.
        {"the session of the build before: 999 typed", [&](TErgoStudy& s) { pressures(s, 155.38, 999, 80); }},
        {"the stage editor at its limits", [&](TErgoStudy& s) { stage(s, 86400, 99.9, 99.9, 100000); }},
        // The review before took any number typed, exponents too, and any
        // minutes once the duration no longer fit the two-digit mask.
        {"the stage editor of the build before",
         [&](TErgoStudy& s) {
             stage(s, 540000, 540000, 1e12, 1e12);
             values(s, "DP_PER_STAGE") = {0.0, 1e300};
         }},
        // Its minutes typed times 60 were worked in 64-bit integers.
        {"the stage editor of the build before at its most minutes",
         [&](TErgoStudy& s) { s.protocol->getStage(1)->setDuration(9.2e18); }},
        // The protocol editor's four digits of minutes.
        {"the protocol editor's longest stage", [&](TErgoStudy& s) { s.protocol->getStage(1)->setDuration(599999); }},
        {"an ergometer stage of the build before",
         [&](TErgoStudy& s) {
             s.protocol->setType(TErgoProtocol::ERGOMETER);
             s.protocol->getStage(1)->setParameter("workload", 540000, "watts");
         }},
    };
    // What a study shows of every value above.
    const auto shown = [&](TErgoStudy& study) {
        std::string text;
        const TErgoProtocolStage* first = study.protocol->getStage(1);
        if (first == nullptr) return std::string("(no stage)");
        text += numtext::formatG(first->getDuration()) + " s ";
        // The parameters of the protocol's kind, which its file holds.
        const bool treadmill = study.protocol->getType() == TErgoProtocol::TREADMILL;
        for (const auto& [parameter, units] : treadmill ? std::vector{std::pair{"speed", "km/h"}, std::pair{"incline", "%"}}
                                                        : std::vector{std::pair{"workload", "watts"}}) {
            text += numtext::formatG(first->getParameter(parameter, units)) + " " + units + " ";
        }
        for (const char* name : {"BPM_PER_STAGE", "SYS_BP_PER_STAGE", "DIA_BP_PER_STAGE", "METS_PER_STAGE",
                                 "DP_PER_STAGE", "STLEVEL_PER_STAGE(0)", "STSLOPE_PER_STAGE(0)"}) {
            text += name;
            for (double v : values(study, name)) text += " " + numtext::formatG(v);
            text += "; ";
        }
        for (const char* name : {"MAX_BPM", "MAX_SYS_BP", "MAX_DIA_BP", "MAX_DP"}) {
            text += std::string(name) + " " + numtext::formatG(single(study, name)) + "; ";
        }
        for (const char* name : {"SYS_BP_TREND", "DIA_BP_TREND", "DP_TREND"}) {
            const auto* trend = static_cast<const TTrend*>(study.results->getResult(name));
            text += name;
            for (int i = 0; i < trend->getCount(); ++i) text += " " + numtext::formatG(trend->getValue(i));
            text += "; ";
        }
        return text;
    };
    const std::string backup = stagingFolder.file("copia.zip");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        TErgoStudy* study = newStudy("Escritor");
        const int id = study->id;
        record(study, 1000);
        db->getProtocol("Bruce", study->protocol);
        c.write(*study);
        study->status = PROCESSED_STUDY;
        const std::string stored = shown(*study);
        db->saveStudy(study);
        db->closeStudy(study);

        // The start lists it and says nothing of it; opening shows it.
        db = openDatabase(dir);
        EXPECT_EQ(db->startNotes(), std::vector<std::string>{});
        study = nullptr;
        EXPECT_EQ(errorText<EAppError>([&] { study = db->openStudy(id); }), "(no error)");
        if (study) {
            EXPECT_EQ(shown(*study), stored);
            db->closeStudy(study);
        }

        // Backup, and the restore of it into another folder.
        fs::remove(backup);
        EXPECT_EQ(errorText<EAppError>([&] { db->archiveStudies({std::to_string(id)}, backup.c_str()); }),
                  "(no error)");
        {
            TTempDir other;
            auto target = openDatabase(other);
            EXPECT_EQ(errorText<EAppError>([&] { target->restoreArchive(backup.c_str()); }), "(no error)");
            TErgoStudy* restored = nullptr;
            EXPECT_EQ(errorText<EAppError>([&] { restored = target->openStudy(1); }), "(no error)");
            if (restored) {
                EXPECT_EQ(shown(*restored), stored);
                target->closeStudy(restored);
            }
        }

        // Import, from the operator's own folder.
        for (const auto& entry : fs::directory_iterator(loose.path())) fs::remove(entry.path());
        looseCopy(id);
        {
            TTempDir other;
            auto target = openDatabase(other);
            EXPECT_EQ(errorText<EAppError>([&] { target->importStudyFiles(loose.file("rec.*").c_str()); }),
                      "(no error)");
            TErgoStudy* imported = nullptr;
            EXPECT_EQ(errorText<EAppError>([&] { imported = target->openStudy(1); }), "(no error)");
            if (imported) {
                EXPECT_EQ(shown(*imported), stored);
                target->closeStudy(imported);
            }
        }
        db->deleteStudy(id);
    }
}

// A study file this user may not read is said with the cause in the
// program's words by every road, never in the reader's ("error opening
// file"). The system's refusal is given on the real road: every open of
// the study file fails as it does for a file another user keeps.
TEST_F(DamagedImports, aStudyFileThisUserMayNotRead_isSaidWithTheCauseOnEveryRoad)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    const int id = recordedStudy();
    looseCopy(id);
    const std::string studyFile = db->studyPath(id, ".study");
    db.reset();
    TTempDir other;
    openDatabase(other).reset();
    const std::string said = stagingFolder.file("said.txt");
    const struct {
        const char* road;
        std::function<void(TVclErgoDatabase&)> work;
        std::string pathEnd;
        std::string text;
    } cases[] = {
        {"opening", [&](TVclErgoDatabase& d) { d.openStudy(id); }, ".study",
         "No se puede abrir el archivo " + studyFile + ": este usuario no tiene permiso."},
        {"backup", [&](TVclErgoDatabase& d) { d.archiveStudies({"1"}, stagingFolder.file("new.zip").c_str()); },
         ".study",
         "El estudio 1 no se podría restaurar desde la copia, que no se guarda: No se puede abrir el archivo " +
             studyFile + ": este usuario no tiene permiso."},
        {"import", [&](TVclErgoDatabase& d) { d.importStudyFiles(loose.file("rec.*").c_str()); }, "rec.study",
         "No se puede abrir el archivo " + loose.file("rec.study") + ": este usuario no tiene permiso."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        std::unique_ptr<TVclErgoDatabase> running;
        const bool imports = std::string(c.road) == "import";
        const TKillAtChange run = failCalls(
            TFailedCall::OpenForReading, 1, INT_MAX, EACCES, [&] { running = openDatabase(imports ? other : dir); },
            [&] {
                std::string text = "(no error)";
                try {
                    c.work(*running);
                } catch (const std::exception& e) {
                    text = e.what();
                }
                writeFileBytes(said, text);
                ::_exit(0);
            },
            c.pathEnd);
        ASSERT_EQ(run.exitStatus, 0);
        ASSERT_GT(run.changes, 0) << "no open of the study file was refused";
        EXPECT_EQ(readFileBytes(said), c.text);
    }
}

// Each look a backup, an import and a restore takes at a study's files (by
// the name, or at the file open), failed alone with an input/output error:
// the action goes on, or is refused in the disk's own words with the cause,
// never as the program's reader says it ("error reading file") nor as data
// of the study that are not valid; the same action again goes on, and the
// next start of the folder brought into lists and opens every study. Each
// road is a test of its own: every look of all three is too long a test for
// one share of the suite on a busy machine.
class DamagedImportLooks : public DamagedImports, public ::testing::WithParamInterface<int> {};

TEST_P(DamagedImportLooks, aLookTheDiskFails_isSaidInTheDisksWordsAndTheActionAgainGoesOn)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    const int id = recordedStudy();
    looseCopy(id);
    const std::string backup = stagingFolder.file("copia.zip");
    db->archiveStudies({std::to_string(id)}, backup.c_str());
    db.reset();
    const std::string number = "/0000000" + std::to_string(id) + ".";
    enum class TRoad { Backup, Import, Restore };
    const struct {
        const char* name;
        TRoad road;
        std::string pathHolds;
    } roads[] = {{"backup", TRoad::Backup, number}, {"import", TRoad::Import, "/rec."},
                 {"restore", TRoad::Restore, number}};
    const std::pair<const char*, TFailedCall> looks[] = {{"by its name", TFailedCall::Look},
                                                         {"at the file open", TFailedCall::LookAtOpenFile}};
    // The words, then (for a restore) each study's fault and its words.
    const auto act = [&](TRoad road, TVclErgoDatabase& d, const std::string& zip) {
        std::string said = "(no error)";
        try {
            switch (road) {
            case TRoad::Backup: d.archiveStudies({std::to_string(id)}, zip.c_str()); break;
            case TRoad::Import: d.importStudyFiles(loose.file("rec.*").c_str()); break;
            case TRoad::Restore: d.restoreArchive(backup.c_str()); break;
            }
        } catch (const std::exception& e) {
            // As each window says it: the backup's a file's failure in
            // the program's words, the import's and the restore's text.
            const std::string file = road == TRoad::Backup ? filefailure::text(e) : std::string();
            said = file.empty() ? e.what() : file;
        }
        if (road == TRoad::Restore) {
            for (const TRestoredStudy& s : d.lastRestore.studies) {
                if (s.fault != TRestoreFault::None) said += "\nfault " + std::to_string(int(s.fault)) + ": " + s.detail;
            }
        }
        return said;
    };
    const std::string said = stagingFolder.file("said.txt");
    {
        const auto& road = roads[GetParam()];
        for (const auto& [lookName, kind] : looks) {
            const auto before = [&](std::unique_ptr<TVclErgoDatabase>& running, TTempDir& target) {
                running = openDatabase(road.road == TRoad::Backup ? dir : target);
            };
            int count = 0;
            {
                TTempDir target;
                std::unique_ptr<TVclErgoDatabase> running;
                count = failCalls({{kind, INT_MAX, INT_MAX, EIO, "", road.pathHolds}}, [&] { before(running, target); },
                                  [&] {
                                      act(road.road, *running, stagingFolder.file("counted.zip"));
                                      ::_exit(0);
                                  })
                            .changes;
                fs::remove(stagingFolder.file("counted.zip"));
            }
            EXPECT_GT(count, 0) << road.name << " " << lookName;
            for (int n = 1; n <= count; ++n) {
                SCOPED_TRACE(std::string(road.name) + ", look " + std::to_string(n) + " " + lookName);
                TTempDir target;
                std::unique_ptr<TVclErgoDatabase> running;
                const std::string zip = stagingFolder.file("new.zip");
                const TKillAtChange run = failCalls(
                    {{kind, n, n, EIO, "", road.pathHolds}}, [&] { before(running, target); },
                    [&] {
                        const std::string words = act(road.road, *running, zip);
                        const std::string again = act(road.road, *running, stagingFolder.file("again.zip"));
                        writeFileBytes(said, words + "\n--\n" + again);
                        ::_exit(0);
                    });
                ASSERT_EQ(run.exitStatus, 0);
                const std::string text = readFileBytes(said);
                const size_t cut = text.find("\n--\n");
                ASSERT_NE(cut, std::string::npos);
                const std::string words = text.substr(0, cut);
                // A backup refuses on a look it needs (whether a file of
                // the study is there, and is a file); one it goes on past
                // (a size read ahead of the reading) made a copy that holds
                // every file of the study whole, or the copy would restore
                // the study without it.
                if (road.road == TRoad::Backup) {
                    if (words == "(no error)") {
                        TZipFileExtractor copy(zip);
                        for (const char* ext : kStudyExtensions) {
                            const std::string name = "0000000" + std::to_string(id) + ext;
                            const std::string out = stagingFolder.file("entry");
                            fs::remove(out);
                            ASSERT_EQ(copy.CountEntries(name), 1) << name << ": the copy made without it";
                            copy.LocateAndExtractFile(name, out);
                            EXPECT_EQ(readFileBytes(out), readFileBytes(dir.file(name))) << name;
                        }
                    } else {
                        EXPECT_NE(words.find(": error de entrada/salida del disco."), std::string::npos) << words;
                        EXPECT_FALSE(fs::exists(zip)) << "a copy left by a refused backup";
                    }
                } else {
                    EXPECT_TRUE(words == "(no error)" ||
                                words.find(": error de entrada/salida del disco.") != std::string::npos)
                        << words;
                }
                const std::string wrongWords[] = {"error reading file", "error opening file", "no son válidos",
                                                  "fault " + std::to_string(int(TRestoreFault::InvalidData))};
                for (const std::string& wrong : wrongWords) {
                    EXPECT_EQ(words.find(wrong), std::string::npos) << words;
                }
                EXPECT_EQ(text.substr(cut + 4), "(no error)") << "the same action again";
                fs::remove(zip);
                fs::remove(stagingFolder.file("again.zip"));
                if (road.road == TRoad::Backup) continue;
                auto next = openDatabase(target);
                StudySummary listed;
                int studies = 0;
                std::vector<int> ids;
                for (bool more = next->getFirstStudy(&listed); more; more = next->getNextStudy(&listed)) {
                    ids.push_back(listed.id);
                }
                for (int listedId : ids) {
                    ++studies;
                    EXPECT_EQ(errorText<EAppError>([&] {
                                  if (TErgoStudy* s = next->openStudy(listedId)) next->closeStudy(s);
                              }),
                              "(no error)")
                        << "study " << listedId << " at the next start";
                }
                EXPECT_GE(studies, 1) << "the action again";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DamagedImports, DamagedImportLooks, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0 ? "backup" : info.param == 1 ? "import" : "restore");
                         });

// Each look an import and a restore take at the folder's lock file (the
// check made before each of a study's files is made or put in place, and
// before the index is written), failed alone with an input/output error:
// the study comes in whole, or the action is refused in the disk's words,
// naming the lock file and the cause, never as data of the study that are
// not valid; nothing of a refused study is left listed or at a number in
// the folder, and the same action again brings the study in.
class DamagedLockLooks : public DamagedImports, public ::testing::WithParamInterface<bool> {};

TEST_P(DamagedLockLooks, aLookAtTheLockTheDiskFails_refusesInTheDisksWordsAndLeavesNothingHalfIn)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    const bool restores = GetParam();
    const int id = recordedStudy();
    looseCopy(id);
    const std::string backup = stagingFolder.file("copia.zip");
    db->archiveStudies({std::to_string(id)}, backup.c_str());
    db.reset();
    // The words, then (for a restore) each study's fault and its words.
    const auto act = [&](TVclErgoDatabase& d) {
        return restoreOrImportSaying(d, restores, backup, false);
    };
    const std::string said = stagingFolder.file("said.txt");
    const TCallFailure counted{TFailedCall::Look, INT_MAX, INT_MAX, EIO, "/LOCK"};
    int count = 0;
    {
        TTempDir target;
        std::unique_ptr<TVclErgoDatabase> running;
        count = failCalls({counted}, [&] { running = openDatabase(target); },
                          [&] {
                              act(*running);
                              ::_exit(0);
                          })
                    .changes;
    }
    ASSERT_GT(count, 0) << "no look at the lock file";
    int refusals = 0;
    for (int n = 1; n <= count; ++n) {
        SCOPED_TRACE("look " + std::to_string(n) + " of " + std::to_string(count) + " at the lock file");
        TTempDir target;
        std::unique_ptr<TVclErgoDatabase> running;
        const TKillAtChange run = failCalls(
            {{TFailedCall::Look, n, n, EIO, "/LOCK"}}, [&] { running = openDatabase(target); },
            [&] {
                const std::string words = act(*running);
                const std::string first = held(*running, target.path());
                const std::string again = act(*running);
                writeFileBytes(said, words + "\n--\n" + first + "\n--\n" + again + "\n--\n" + held(*running, target.path()));
                ::_exit(0);
            });
        if (run.exitStatus != 0) {
            ADD_FAILURE() << "the child ended by signal or at an assertion";
            continue;
        }
        const std::string text = readFileBytes(said);
        const size_t cut = text.find("\n--\n");
        const size_t cut2 = text.find("\n--\n", cut + 4);
        const size_t cut3 = text.find("\n--\n", cut2 + 4);
        ASSERT_NE(cut3, std::string::npos) << text;
        const std::string words = text.substr(0, cut);
        const std::string first = text.substr(cut + 4, cut2 - cut - 4);
        const std::string again = text.substr(cut2 + 4, cut3 - cut2 - 4);
        const std::string after = text.substr(cut3 + 4);
        if (words == "(no error)") {
            EXPECT_EQ(first.substr(0, 9), "1 listed,") << "came in whole";
            EXPECT_EQ(after.substr(0, 9), "2 listed,");
        } else {
            ++refusals;
            // The lock check's words, or the file's when the lock was
            // read through.
            EXPECT_TRUE(words.find("el archivo de bloqueo " + target.file("LOCK") +
                                   " de la base de datos: error de entrada/salida del disco.") != std::string::npos ||
                        words.find("el archivo " + target.file("LOCK") + ": error de entrada/salida del disco.") !=
                            std::string::npos)
                << words;
            EXPECT_EQ(first, "0 listed,") << "nothing of the refused study is left";
            EXPECT_EQ(after.substr(0, 9), "1 listed,");
        }
        for (const std::string& wrong : {std::string("no son válidos"), std::string("error reading file"),
                                         "fault " + std::to_string(int(TRestoreFault::InvalidData))}) {
            EXPECT_EQ(words.find(wrong), std::string::npos) << words;
        }
        EXPECT_EQ(again, "(no error)") << "the same action again";
        auto next = openDatabase(target);
        std::vector<int> ids;
        StudySummary listed;
        for (bool more = next->getFirstStudy(&listed); more; more = next->getNextStudy(&listed)) ids.push_back(listed.id);
        EXPECT_EQ(ids.size(), words == "(no error)" ? 2u : 1u) << "at the next start";
        for (int listedId : ids) {
            EXPECT_EQ(errorText<EAppError>([&] {
                          if (TErgoStudy* s = next->openStudy(listedId)) next->closeStudy(s);
                      }),
                      "(no error)")
                << "study " << listedId << " at the next start";
        }
    }
    // The check before the study's files refuses on a lock it cannot see.
    EXPECT_GT(refusals, 0);
}

INSTANTIATE_TEST_SUITE_P(DamagedImports, DamagedLockLooks, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "restore" : "import");
                         });

// Each opening and read of a file a restore and an import read (the backup,
// the study file brought in, the settings file), failed alone by the disk
// with an input/output error or a permission this user lacks: the study
// comes in whole, or the action is refused with the disk's error in the
// program's words, naming the file and the cause, in each of the program's
// languages; never as a damaged backup nor as data of the study that are
// not valid, nor in a reader's own English words; and nothing of the
// refused study is listed or left at a number in the folder.
class DamagedReads : public DamagedImports, public ::testing::WithParamInterface<bool> {};

TEST_P(DamagedReads, aFileTheDiskWillNotGive_isSaidAsTheDisksErrorInEveryLanguageAndNothingIsLeft)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    const bool restores = GetParam();
    const int id = recordedStudy();
    ASSERT_EQ(id, 1);
    looseCopy(id);
    const std::string backup = stagingFolder.file("copia.zip");
    db->archiveStudies({std::to_string(id)}, backup.c_str());
    db.reset();
    const std::string settings = (config.path() / "DB.ini").string();
    if (!fs::exists(settings)) writeFileBytes(settings, "[Config]\n");
    const auto act = [&](TVclErgoDatabase& d) {
        return restoreOrImportSaying(d, restores, backup, true);
    };
    const std::vector<const char*> open{"No se puede abrir el archivo %1: %2."};
    const std::vector<const char*> read{"No se puede leer el archivo %1: %2."};
    // The study file's reader takes it in at its opening: a read it fails
    // is said as the opening.
    const std::vector<const char*> openOrRead{open[0], read[0]};
    // The study file in the folder brought into, staged or in place: a
    // restore names it as the backup's entry; an import as the operator's
    // file, or as the folder's once the study's files were in place.
    const auto studyFileNamed = [&](const std::string& target) -> std::vector<std::string> {
        if (restores) return {"00000001.study"};
        return {loose.file("rec.study"), target + "/00000001.study"};
    };
    const auto settingsNamed = [&](const std::string&) -> std::vector<std::string> { return {settings}; };
    const auto backupNamed = [&](const std::string&) -> std::vector<std::string> { return {backup}; };
    const struct {
        const char* what;
        TCallFailure failure;
        std::vector<const char*> words;
        std::function<std::vector<std::string>(const std::string&)> named;
        bool restoreOnly;
    } cases[] = {
        {"opening the backup", {TFailedCall::OpenForReading, 0, 0, EIO, "/copia.zip"}, open, backupNamed, true},
        {"opening the backup", {TFailedCall::OpenForReading, 0, 0, EACCES, "/copia.zip"}, open, backupNamed, true},
        {"reading the backup", {TFailedCall::Read, 0, 0, EIO, "/copia.zip"}, read, backupNamed, true},
        {"opening the study file", {TFailedCall::OpenForReading, 0, 0, EIO, "", "/00000001.study"}, open,
         studyFileNamed, false},
        {"opening the study file", {TFailedCall::OpenForReading, 0, 0, EACCES, "", "/00000001.study"}, open,
         studyFileNamed, false},
        {"reading the study file", {TFailedCall::Read, 0, 0, EIO, "", "/00000001.study"}, openOrRead, studyFileNamed,
         false},
        {"looking at the settings file", {TFailedCall::Look, 0, 0, EIO, "/DB.ini"}, open, settingsNamed, false},
        {"opening the settings file", {TFailedCall::OpenForReading, 0, 0, EIO, "/DB.ini"}, open, settingsNamed, false},
        {"opening the settings file", {TFailedCall::OpenForReading, 0, 0, EACCES, "/DB.ini"}, open, settingsNamed,
         false},
        {"reading the settings file", {TFailedCall::Read, 0, 0, EIO, "/DB.ini"}, read, settingsNamed, false},
    };
    const std::string said = stagingFolder.file("said.txt");
    for (const auto& c : cases) {
        if (c.restoreOnly && !restores) continue;
        TCallFailure failure = c.failure;
        const std::string cause =
            failure.error == EIO ? "error de entrada/salida del disco" : "este usuario no tiene permiso";
        failure.first = failure.last = INT_MAX;
        int count = 0;
        {
            TTempDir target;
            std::unique_ptr<TVclErgoDatabase> running;
            count = failCalls({failure}, [&] { running = openDatabase(target); },
                              [&] {
                                  act(*running);
                                  ::_exit(0);
                              })
                        .changes;
        }
        EXPECT_GT(count, 0) << c.what << ": no such call";
        int refusals = 0;
        // Each call in one language, in turn; every language where the
        // calls are fewer than the languages.
        const std::vector<const char*> languages{"es", "en", "it", "pt"};
        for (int n = 1; n <= count; ++n) {
            std::vector<const char*> these{languages[static_cast<size_t>(n - 1) % languages.size()]};
            if (count < static_cast<int>(languages.size())) these = languages;
            for (const char* language : these) {
                SCOPED_TRACE(std::string(c.what) + ", " + std::strerror(failure.error) + ", call " + std::to_string(n) +
                             " of " + std::to_string(count) + ", " + language);
                failure.first = failure.last = n;
                TTempDir target;
                std::unique_ptr<TVclErgoDatabase> running;
                const TKillAtChange run = failCalls(
                    {failure},
                    [&] {
                        i18n::setLanguage(language);
                        running = openDatabase(target);
                    },
                    [&] {
                        const std::string words = act(*running);
                        writeFileBytes(said, words + "\n--\n" + held(*running, target.path()));
                        ::_exit(0);
                    });
                ASSERT_EQ(run.exitStatus, 0) << "the child ended by signal or at an assertion";
                const std::string text = readFileBytes(said);
                const size_t cut = text.find("\n--\n");
                ASSERT_NE(cut, std::string::npos) << text;
                const std::string words = text.substr(0, cut);
                const std::string left = text.substr(cut + 4);
                if (words.substr(0, 10) == "(no error)" && words.find("\nfault ") == std::string::npos) {
                    EXPECT_EQ(left.substr(0, 9), "1 listed,") << "came in whole";
                    continue;
                }
                ++refusals;
                const std::string because = i18n::translateTo(language, i18n::kDomainDefault, cause.c_str());
                bool saidSo = false;
                for (const char* sentence : c.words) {
                    for (const std::string& file : c.named(target.path().string())) {
                        std::string expected = i18n::translateTo(language, i18n::kDomainDefault, sentence);
                        expected.replace(expected.find("%2"), 2, because);
                        expected.replace(expected.find("%1"), 2, file);
                        saidSo = saidSo || words.find(expected) != std::string::npos;
                    }
                }
                EXPECT_TRUE(saidSo) << words;
                const std::string damaged = i18n::translateTo(language, i18n::kDomainDefault, "el archivo está dañado");
                for (const std::string& wrong :
                     {damaged, std::string("Cannot "), std::string("error reading file"),
                      std::string("error opening file"), "fault " + std::to_string(int(TRestoreFault::InvalidData)),
                      "fault " + std::to_string(int(TRestoreFault::DamagedArchive)),
                      "stopped " + std::to_string(int(TRestoreFault::DamagedArchive))}) {
                    EXPECT_EQ(words.find(wrong), std::string::npos) << wrong << " in: " << words;
                }
                EXPECT_EQ(left, "0 listed,") << "nothing of the refused study is left";
            }
        }
        EXPECT_GT(refusals, 0) << c.what << ": no failure refused the action";
    }
}

INSTANTIATE_TEST_SUITE_P(DamagedImports, DamagedReads, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "restore" : "import");
                         });

// A backup whose comment holds no list of studies is said damaged, naming
// the archive, in the program's words.
TEST_F(DamagedArchives, anArchiveWithoutItsListOfStudies_isSaidDamagedNamingIt)
{
    const int id = recordedStudy();
    const std::string zip = archive({{"00000001.study", readFileBytes(db->studyPath(id, ".study"))}}, "");
    TTempDir other;
    auto target = openDatabase(other);
    const std::string text = "No se puede leer el archivo " + zip + ": el archivo está dañado.";
    EXPECT_EQ(errorText<EAppError>([&] { target->restoreArchive(zip.c_str()); }), text);
    EXPECT_EQ(target->lastRestore.stopped, TRestoreFault::DamagedArchive);
    EXPECT_EQ(target->lastRestore.stopDetail, text);
}

}  // namespace
