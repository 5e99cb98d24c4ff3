// Studies whose files were damaged, edited by hand or built to harm: every
// one is refused with the product's error or opened without what cannot be
// true, never used as it is.
#include "platform/base/Errors.h"
#include "platform/xml/TXmlDocument.h"
#include "signal/TBeatClass.h"
#include "signal/TRawFileBeatClassification.h"
#include "study/TZipFileCreator.h"
#include "support/ErrorText.h"
#include "support/StudyDatabaseFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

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
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.element) + "=" + c.value);
        db = openDatabase(dir);
        editIndex(c.element, c.value);
        const auto started = std::chrono::steady_clock::now();
        const std::string text = errorText<EAppError>([&] { db->openStudy(id); });
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_EQ(text.rfind("invalid study index entry 00000001: ", 0), 0u) << text;
        EXPECT_FALSE(db->isStudyOpen(id));
    }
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
        const int32_t ids[] = {0, 1, 3, 4, 99};
        study->classification->newClass(7)->setBeatIds(5, ids);
        db->closeStudy(study);
    }
    db = openDatabase(dir);
    TErgoStudy* study = db->openStudy(id);
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->beats->getCount(), 3);
    ASSERT_NE(study->classification->getClass(7), nullptr);
    EXPECT_EQ(study->classification->getClass(7)->getBeatCount(), 2);
    EXPECT_EQ(study->openingWarnings, (std::vector<std::string>{
                                          "2 beats beyond the end of the recording were left out",
                                          "3 class entries naming no beat were left out"}));
    db->closeStudy(study);
}

TEST_F(DamagedStudies, aTruncatedBeatFile_dropsTheClassEntriesOfTheLostBeats)
{
    const int id = recordedStudy();
    {
        TErgoStudy* study = db->openStudy(id);
        const int32_t ids[] = {0, 1, 2};
        study->classification->newClass(3)->setBeatIds(3, ids);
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
    const std::string text = errorText<EAppError>([&] { db->openStudy(id); });
    EXPECT_NE(text.find("beat 3 out of order"), std::string::npos) << text;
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
    const std::string text = errorText<EAppError>([&] { db->openStudy(id); });
    EXPECT_LT(text.size(), 100u) << text.substr(0, 200);
    EXPECT_NE(text.find("is not a valid integer value"), std::string::npos);
}

TEST_F(DamagedStudies, aClassificationThatCannotBeSaved_isReportedAtClose)
{
    const int id = recordedStudy();
    TErgoStudy* study = db->openStudy(id);
    ASSERT_NE(study, nullptr);
    const std::string stored = readFileBytes(db->studyPath(id, ".class"));
    study->classification->newClass(5)->setLabel(1, nullptr);
    std::string text;
    withFileSizeLimit(1000, [&] { text = errorText<ETextError>([&] { db->closeStudy(study); }); });
    EXPECT_EQ(text, "error writing file");
    EXPECT_FALSE(db->isStudyOpen(id)) << "the study is closed all the same";
    EXPECT_EQ(readFileBytes(db->studyPath(id, ".class")), stored);
    study = db->openStudy(id);
    ASSERT_NE(study, nullptr);
    db->closeStudy(study);
}

// --- restore -------------------------------------------------------------------

class DamagedArchives : public DamagedStudies {
protected:
    // An archive naming study 1 and holding the given files under their names.
    std::string archive(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        TTempDir& staging = stagingDir;
        TZipFileCreator zip;
        for (const auto& [name, bytes] : entries) {
            writeFileBytes(staging.file(name), bytes);
            zip.AddFile(staging.file(name));
        }
        zip.SetComment("[ergoArchive]\nStudyID=1\n \n");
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
              "No se pudieron restaurar los estudios: 1");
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
    EXPECT_EQ(errorText<EAppError>([&] { target->restoreArchive(zip.c_str()); }), "El archivo no es válido.");
    EXPECT_EQ(filesIn(other.path()), before);
}

TEST_F(DamagedArchives, aStudyThatCannotBeOpened_isTakenOutOfTheIndexAgain)
{
    const int id = recordedStudy();
    appendBeat(id, 1.0);  // beat times going backwards
    db->archiveStudies({"1"}, stagingDir.file("bad.zip").c_str());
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

}  // namespace
