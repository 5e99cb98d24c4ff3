// The index files of a folder of a busy laboratory's decade: a change costs
// what it changed and the writing of the files, never a document of every
// entry made again; the files it writes are the same bytes a document of
// every entry would be; and a start keeps no more than the entries' texts.
// A long test's study file: opening it reads each of its numbers once.
#include "engine/ResultXml.h"
#include "engine/TErgoResultSet.h"
#include "engine/TTrend.h"
#include "platform/base/FixedText.h"
#include "platform/xml/TXmlDocument.h"
#include "study/StudyFiles.h"
#include "support/CountedNew.h"
#include "support/LiveTrends.h"
#include "support/StudyDatabaseFixture.h"
#include "support/ThreadClock.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

class LargeFolder : public StudyDatabaseFixture {
protected:
    // The two index files as a document made of every listed entry writes
    // them, entry after entry.
    std::string studyIndexOfEveryEntry()
    {
        TXmlDocument doc;
        TXmlDocument::create(doc, "studyTable");
        StudySummary s;
        for (bool ok = db->getFirstStudy(&s); ok; ok = db->getNextStudy(&s)) {
            pugi::xml_node e = doc.root().append_child("study");
            studyfiles::writeStudyElement(e, s);
            e.append_child("protocol").append_attribute("type") =
                studyfiles::trimmed(fixedtext::read(s.protocolType)).c_str();
        }
        return doc.toText();
    }
    std::string patientIndexOfEveryEntry()
    {
        TXmlDocument doc;
        TXmlDocument::create(doc, "patientTable");
        PatientData p;
        for (bool ok = db->getFirstPatient(&p); ok; ok = db->getNextPatient(&p)) {
            studyfiles::writePatientElement(doc.root().append_child("patient"), p);
        }
        return doc.toText();
    }
    // The index files of a folder of studies processed and concluded, each
    // with its own patient, as the program writes them, and each study's
    // study file (empty: a start looks at no file of a processed study, and
    // takes out of the list one none of whose files is there); the database
    // is closed first, as a start finds them.
    void writeIndexes(int count)
    {
        TXmlDocument studies;
        TXmlDocument::create(studies, "studyTable");
        TXmlDocument patients;
        TXmlDocument::create(patients, "patientTable");
        for (int id = 1; id <= count; ++id) {
            StudySummary s = recordingSummary();
            s.id = s.patientId = id;
            s.status = PROCESSED_STUDY;
            fixedtext::store(s.studyDateTime, "20261212101500");
            fixedtext::store(s.doctorName, "Dr. Pérez");
            fixedtext::store(s.conclusion, "{\\rtf1\\ansi Prueba ergométrica suficiente, sin cambios del ST.}");
            pugi::xml_node e = studies.root().append_child("study");
            studyfiles::writeStudyElement(e, s);
            e.append_child("protocol").append_attribute("type") = "TREADMILL";
            PatientData p;
            p.id = id;
            fixedtext::store(p.name, "Ana María");
            fixedtext::store(p.surname, "García " + std::to_string(id));
            fixedtext::store(p.city, "Córdoba");
            studyfiles::writePatientElement(patients.root().append_child("patient"), p);
            char name[32];
            std::snprintf(name, sizeof name, "%08d.study", id);
            std::ofstream(dir.file(name));
        }
        db.reset();
        studies.saveFile(dir.file("STUDIES"));
        patients.saveFile(dir.file("PATIENTS"));
    }
    void expectIndexesOfEveryEntry(const std::string& after)
    {
        EXPECT_TRUE(sameBytes(readFileBytes(dir.file("STUDIES")), studyIndexOfEveryEntry())) << after;
        EXPECT_TRUE(sameBytes(readFileBytes(dir.file("PATIENTS")), patientIndexOfEveryEntry())) << after;
    }
};

// Texts that the writing of an element changes: markup characters, both
// quotes (in the protocol's attribute as well), letters Latin-1 has and
// letters it lacks, a control character, blanks the index trims and an
// empty text.
TEST_F(LargeFolder, theIndexFilesAChangeWritesAreTheDocumentOfEveryEntry)
{
    expectIndexesOfEveryEntry("the start of an empty folder");
    const std::vector<std::string> texts = {
        "García & <Hijos> \"O'Neil\"",
        "Zoë €uro – ✓ 😀 Ελένη",
        "  tab\there\x01" "and after  ",
        "{\\rtf1\\ansi Prueba ergométrica \\'e9 ]]> suficiente.}",
        "",
    };
    std::vector<int> numbers;
    for (const std::string& text : texts) {
        PatientData p;
        fixedtext::store(p.name, text);
        fixedtext::store(p.surname, text);
        fixedtext::store(p.city, text);
        db->addPatient(&p);
        StudySummary s = recordingSummary(text.c_str());
        fixedtext::store(s.studyDateTime, "20261212101500");
        fixedtext::store(s.doctorName, text);
        fixedtext::store(s.indication, text);
        TErgoStudy* study = db->createStudy(&s);
        numbers.push_back(study->id);
        study->demographics["conclusion"] = text;
        study->demographics["patient/address"] = text;
        db->saveStudy(study);
        db->closeStudy(study);
        expectIndexesOfEveryEntry("a new study and its save, text \"" + text + "\"");
    }
    PatientData changed;
    ASSERT_TRUE(db->getPatient(numbers[1], &changed));
    fixedtext::store(changed.phoneNumber, texts[0]);
    db->updatePatient(&changed);
    expectIndexesOfEveryEntry("a patient changed");
    for (const int number : numbers) {
        db->deleteStudy(number);
        db->deletePatient(number);
        expectIndexesOfEveryEntry("study " + std::to_string(number) + " and its patient deleted");
    }

    // The next start lists what was written, and leaves the file as it is.
    const std::string studies = readFileBytes(dir.file("STUDIES"));
    db.reset();
    db = openDatabase(dir);
    StudySummary none;
    EXPECT_FALSE(db->getFirstStudy(&none));
    EXPECT_EQ(readFileBytes(dir.file("STUDIES")), studies);
}

// A busy laboratory's decade: 50,000 studies and their patients, the index
// files as the program writes them. Each change of the database costs far
// less than half a second of the thread's work (writing an index file of
// tens of megabytes takes a few tens of milliseconds); a change that makes
// every entry's element again through a document costs seconds.
TEST_F(LargeFolder, aChangeOfFiftyThousandStudiesCostsWhatChanged)
{
    constexpr int kStudies = 50000;
    writeIndexes(kStudies);
    db = openDatabase(dir);

    TErgoStudy* study = nullptr;
    int number = 0;
    struct TChange {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<TChange> changes = {
        {"a new study and its patient",
         [&] {
             study = newStudy("Nueva");
             number = study->id;
         }},
        {"the study saved",
         [&] {
             study->demographics["conclusion"] = "Sin cambios.";
             db->saveStudy(study);
         }},
        {"a patient changed",
         [&] {
             PatientData p;
             ASSERT_TRUE(db->getPatient(kStudies / 2, &p));
             fixedtext::store(p.phoneNumber, "600 000 000");
             db->updatePatient(&p);
         }},
        {"the study deleted",
         [&] {
             db->closeStudy(study);
             db->deleteStudy(number);
         }},
    };
    // A change holds the program's screen for as long as the thread works
    // on it or waits on something (a disk, a lock); a busy machine's turns
    // stretch neither measure. Writing and syncing the changed files takes
    // tens of milliseconds of that wait on a healthy disk.
    for (const TChange& change : changes) {
        const double workedBefore = threadWorkMs();
        const TThreadInstant before;
        change.make();
        const double held = TThreadInstant{}.heldSince(before);
        const double worked = threadWorkMs() - workedBefore;
        std::printf("%s at %d studies: %.0f ms of work, held %.0f ms\n", change.what, kStudies, worked, held);
        EXPECT_LT(worked, 500.0) << change.what;
        EXPECT_LT(held, 2500.0) << change.what;
    }
    PatientData p;
    ASSERT_TRUE(db->getPatient(kStudies / 2, &p));
    EXPECT_EQ(fixedtext::read(p.phoneNumber), "600 000 000");
    StudySummary last;
    ASSERT_TRUE(db->getFirstStudy(&last));
    while (db->getNextStudy(&last)) {
    }
    EXPECT_EQ(last.id, kStudies) << "the deleted study is still listed";
}

// A 30-minute test holds tens of thousands of results' numbers, each
// judged before anything of the study is shown. Taken into the study from
// the one reading the judgement makes, they cost the opening fewer
// allocations than the file has lists of them; judged from one reading of
// each list and read from another, each list was copied twice and its
// numbers gathered anew (846 allocations for these 56 lists).
TEST_F(LargeFolder, aLongTestOpensReadingItsNumbersOnce)
{
    // Two studies of one recording: one without results, one with 30
    // minutes of one point per beat at 150 per minute, as a live test
    // leaves its trends.
    int numbers[2] = {};
    const int beats = 30 * 150;
    for (int which = 0; which < 2; ++which) {
        TErgoStudy* study = newStudy("Larga");
        numbers[which] = study->id;
        record(study, 1000);
        study->status = PROCESSED_STUDY;
        if (which == 1) addLiveTrends(*study->results, beats);
        db->saveStudy(study);
        db->closeStudy(study);
    }
    const auto made = [](const std::function<void()>& work) {
        const long before = countednew::made();
        work();
        return countednew::made() - before;
    };
    const long withoutResults = made([&] { db->closeStudy(db->openStudy(numbers[0])); });
    const long withResults = made([&] { db->closeStudy(db->openStudy(numbers[1])); });

    TErgoStudy* study = db->openStudy(numbers[1]);
    // Each trend's times and values.
    long lists = 0;
    for (const char* name = study->results->getFirstResultName(); name; name = study->results->getNextResultName()) {
        const TResult* result = study->results->getResult(name);
        if (result->getType() == rtTrend && static_cast<const TTrend*>(result)->getCount() > 0) lists += 2;
    }
    const auto& heartRate = *static_cast<const TTrend*>(study->results->getResult("BPM_TREND"));
    EXPECT_EQ(heartRate.getCount(), beats);
    EXPECT_EQ(heartRate.getValue(beats - 1), 150.0 - ((beats - 1) % 11));
    db->closeStudy(study);
    const long results = withResults - withoutResults;
    std::printf("the study opened with %ld allocations, %ld of them for its %ld lists of results\n", withResults,
                results, lists);
    EXPECT_EQ(lists, 56);
    EXPECT_LT(results, lists);
}

// An imported study's results are read once, with the judgement of the
// operator's study file: the study file is written from that reading, and
// the opening that adopts the study takes them from it rather than reading
// them again from the file just written. The folder's study holds the
// operator's results, a 30-minute test's trends, number for number.
TEST_F(LargeFolder, anImportReadsTheStudysResultsOnce)
{
    TErgoStudy* study = newStudy("Larga");
    const int id = study->id;
    record(study, 1000);
    study->status = PROCESSED_STUDY;
    addLiveTrends(*study->results, 30 * 150);
    db->saveStudy(study);
    db->closeStudy(study);
    TTempDir loose;
    for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
        if (std::filesystem::exists(db->studyPath(id, ext))) {
            std::filesystem::copy_file(db->studyPath(id, ext), loose.file(std::string("rec") + ext));
        }
    }
    const auto resultsOf = [](TVclErgoDatabase& folder, int number) {
        TErgoStudy* opened = folder.openStudy(number);
        TXmlDocument doc;
        TXmlDocument::create(doc, "results");
        resultxml::writeResultSet(doc.root(), *opened->results);
        folder.closeStudy(opened);
        return doc.toText();
    };

    TTempDir other;
    auto target = openDatabase(other);
    const unsigned long before = studyfiles::resultReadings();
    ASSERT_NO_THROW(target->importStudyFiles(loose.file("rec.*").c_str()));
    EXPECT_EQ(studyfiles::resultReadings() - before, 1u) << "the results were read more than once";
    target = openDatabase(other);
    const std::string imported = resultsOf(*target, 1);
    EXPECT_NE(imported.find("BPM_TREND"), std::string::npos);
    EXPECT_TRUE(imported == resultsOf(*db, id)) << "the imported study holds other results";
}

// The bytes of every entry as a change writes them, made straight from its
// texts, are those of the entry's element written through a document: each
// character Latin-1 has and the first it lacks, in the middle of a text and
// alone (a text of blanks is trimmed away), and bytes that are no UTF-8.
TEST(IndexEntryBytes, areTheElementsADocumentWrites)
{
    std::vector<std::string> texts;
    for (char32_t c = 1; c <= 0x3FF; ++c) {
        std::string one;
        if (c < 0x80) {
            one += static_cast<char>(c);
        } else {
            one += static_cast<char>(0xC0 | (c >> 6));
            one += static_cast<char>(0x80 | (c & 0x3F));
        }
        texts.push_back(one);
        texts.push_back("a" + one + "b");
    }
    for (const char* odd : {"\xE2\x82\xAC", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80", "a\xC3", "\xC3(", "\xC0\xAF", "\xED\xA0\x80",
                            "\x80", "\xFF", "]]>", "<!-- -->", "&amp;", "\"'\"", "  tab\there  "}) {
        texts.push_back(odd);
        texts.push_back(std::string("x") + odd + "y");
    }
    size_t quick = 0;
    for (const std::string& text : texts) {
        StudySummary s = recordingSummary();
        s.id = 12;
        s.patientId = 34;
        s.status = PROCESSED_STUDY;
        forEachSummaryText([&](const char*, auto field, bool) { fixedtext::store(s.*field, text); });
        fixedtext::store(s.protocolType, text);
        PatientData p;
        p.id = 34;
        forEachPatientText([&](const char*, auto field) { fixedtext::store(p.*field, text); });

        std::string study;
        TPackedSummary(s).appendElement(study);
        EXPECT_EQ(study, studyfiles::studyIndexElementText(s)) << "text \"" << text << "\"";
        std::string patient;
        TPackedPatient(p).appendElement(patient);
        EXPECT_EQ(patient, studyfiles::patientElementText(p)) << "text \"" << text << "\"";
        std::string made;
        if (studyfiles::appendPatientElementBytes(made, p.id, std::string(fixedtext::read(p.name)) + '\0' +
                                                                  fixedtext::read(p.surname) + '\0')) {
            ++quick;
        }
    }
    // Printable ASCII and the letters of Latin-1's upper half, what nearly
    // every entry holds, are made without a document.
    EXPECT_GE(quick, 2u * (0x7F - 0x20 + 0x100 - 0xA0)) << "of " << texts.size() << " texts";
}

// A start keeps of each entry its texts, not its bytes in the index file
// as well: the memory the opened database holds is a fraction of the
// files' size (with the bytes kept, more than the files).
TEST_F(LargeFolder, theOpenedIndexesHoldLessMemoryThanTheirFiles)
{
    constexpr int kStudies = 10000;
    writeIndexes(kStudies);
    const double files = static_cast<double>(std::filesystem::file_size(dir.file("STUDIES")) +
                                              std::filesystem::file_size(dir.file("PATIENTS")));
    const auto heapInUse = [] {
        const struct mallinfo2 heap = mallinfo2();
        return static_cast<double>(heap.uordblks + heap.hblkhd);
    };
    const double before = heapInUse();
    db = openDatabase(dir);
    const double held = heapInUse() - before;
    std::printf("the opened database holds %.2f MB for index files of %.2f MB\n", held / 1e6, files / 1e6);
    EXPECT_LT(held, 0.5 * files);
    StudySummary last;
    ASSERT_TRUE(db->getFirstStudy(&last));
    while (db->getNextStudy(&last)) {
    }
    EXPECT_EQ(last.id, kStudies);
}

}  // namespace
