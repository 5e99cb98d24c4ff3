/*
 * Tests a database kept as files in one folder: each test writes files into a temporary folder,
 * starts the database with open() and checks what it lists or writes back. A start fills an empty
 * folder with built-in tables. It rebuilds the study index from study and recording files when the
 * index is missing or does not parse, and builds patients from recording headers. Cursors walk
 * names and records through paired first/next calls. New study and patient numbers are drawn above
 * the highest number found in the folder.
 */
#include "engine/TErgoProtocol.h"
#include "platform/base/Errors.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/xml/TXmlDocument.h"
#include "study/ReferenceTables.h"
#include "study/StudyFiles.h"
#include "study/TVclErgoDatabase.h"
#include "support/ErrorText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// Every table the database writes starts with exactly this declaration, so the tests compare whole
// files with it prepended.
const std::string kDecl = "<?xml version='1.0' encoding='ISO-8859-1'?>";

// Each test gets a fresh database folder in dir and keeps DB.ini in config, so the settings file
// lies outside the folder under test.
class FolderDatabase : public ::testing::Test {
protected:
    // Each call is a new start of the program on the same folder, reading whatever earlier starts
    // and the test left there.
    std::unique_ptr<TVclErgoDatabase> open()
    {
        return std::make_unique<TVclErgoDatabase>(
            dir.path().string(), std::make_unique<TIniConfiguration>(config.path() / "DB.ini"));
    }
    void writeStudyFile(int id, const char* extra = "")
    {
        char name[32];
        // Study files are named by the number zero-padded to eight digits, e.g. id 7 gives
        // 00000007.study.
        std::snprintf(name, sizeof name, "%08d.study", id);
        // Gives patient 99 and a processed status; extra is spliced in before the closing tag to
        // add elements.
        writeFileBytes(dir.file(name), kDecl + "<ergoStudy version='1' id='" + std::to_string(id) +
                                           "'><patientId>99</patientId><status>PROCESSED_STUDY</status>" + extra +
                                           "</ergoStudy>");
    }
    TTempDir dir;
    TTempDir config;
};

TEST_F(FolderDatabase, freshFolderGetsTheBuiltInTables)
{
    { auto db = open(); }
    EXPECT_EQ(readFileBytes(dir.file("STUDIES")), kDecl + "<studyTable version='1'/>");
    EXPECT_EQ(readFileBytes(dir.file("PATIENTS")), kDecl + "<patientTable version='1'/>");
    EXPECT_EQ(readFileBytes(dir.file("PROTOCOLS")), reftables::defaultProtocolsText());
    EXPECT_EQ(readFileBytes(dir.file("RISKFACTORS")), reftables::defaultRiskFactorsText());
    EXPECT_EQ(readFileBytes(dir.file("COLORS")), reftables::defaultColorsText());
    EXPECT_EQ(readFileBytes(dir.file("ACQTEMPLATES")), reftables::kDefaultAcqTemplates);
    EXPECT_EQ(readFileBytes(dir.file("HEADINGS")), kDecl + "<headingTable version='1'/>");
    EXPECT_EQ(readFileBytes(dir.file("DefaultReportOptions")), kDecl + "<ergoReport/>");
    EXPECT_FALSE(std::filesystem::exists(dir.file("AUXTABLES")));

    // A second start reads what the first wrote, byte for byte unchanged.
    const std::string protocols = readFileBytes(dir.file("PROTOCOLS"));
    auto db = open();
    EXPECT_EQ(db->riskFactors.size(), 15u);
    EXPECT_EQ(db->acqTemplates.size(), 2u);
    ASSERT_NE(db->getColorGroup("default"), nullptr);
    // Color group names are matched case-sensitively, unlike the color keys inside a group, which
    // the last test reads in another case.
    EXPECT_EQ(db->getColorGroup("Default"), nullptr);
    EXPECT_EQ(readFileBytes(dir.file("PROTOCOLS")), protocols);
}

TEST_F(FolderDatabase, missingFolderEndsTheStart)
{
    // Built directly, so the constructor itself must throw when the folder does not exist.
    EXPECT_ANY_THROW(TVclErgoDatabase((dir.path() / "absent").string(),
                                      std::make_unique<TIniConfiguration>(config.path() / "DB.ini")));
}

TEST_F(FolderDatabase, nameCursorsWalkInByteOrderByType)
{
    auto db = open();
    std::vector<std::string> names;
    for (const char* n = db->getFirstProtocolName(TErgoProtocol::TREADMILL); n;
         n = db->getNextProtocolName(TErgoProtocol::TREADMILL)) {
        names.push_back(n);
    }
    // Byte order puts a name before its longer extensions, so "Bruce" precedes "Bruce modificado".
    EXPECT_EQ(names, (std::vector<std::string>{"Balke-Ware", "Bruce", "Bruce modificado", "Naughton", "Ramp"}));
    names.clear();
    for (const char* n = db->getFirstProtocolName(TErgoProtocol::ERGOMETER); n;
         n = db->getNextProtocolName(TErgoProtocol::ERGOMETER)) {
        names.push_back(n);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Astrand (hombre)", "Astrand (mujer)", "Who"}));
    EXPECT_STREQ(db->getFirstAcqTemplateName(), "default");
    EXPECT_STREQ(db->getNextAcqTemplateName(), "3 Channels");
    // Past the end the cursor keeps answering null rather than wrapping back to the first name.
    EXPECT_EQ(db->getNextAcqTemplateName(), nullptr);
    EXPECT_EQ(db->getNextAcqTemplateName(), nullptr);
    EXPECT_STREQ(db->getFirstColorGroupName(), "default");
    EXPECT_EQ(db->getNextColorGroupName(), nullptr);

    TErgoProtocol other;
    other.setName("Otro");
    other.setType(TErgoProtocol::GENERIC);
    // The entry is stored under the given key: read back, the protocol is named "Bruce" while its
    // GENERIC type is kept.
    db->setProtocol("Bruce", &other);
    TErgoProtocol back;
    ASSERT_TRUE(db->getProtocol("Bruce", &back));
    EXPECT_STREQ(back.getName(), "Bruce");
    EXPECT_EQ(back.getType(), TErgoProtocol::GENERIC);
    db->deleteProtocol("Bruce");
    EXPECT_FALSE(db->getProtocol("Bruce", &back));
    reftables::TProtocolMap onDisk;
    ASSERT_TRUE(reftables::loadProtocols(dir.file("PROTOCOLS"), onDisk));
    EXPECT_EQ(onDisk.count("Bruce"), 0u);
    // Replacing Bruce added no entry, so after deleting it the file holds one fewer than the
    // built-in table.
    EXPECT_EQ(onDisk.size(), 10u);
}

TEST_F(FolderDatabase, numbersAreDrawnAboveEveryNumberInUse)
{
    writeStudyFile(3);
    writeStudyFile(7);
    writeStudyFile(5);
    auto db = open();
    // Largest study number 7 plus one; the order the files were written (3, 7, 5) plays no part.
    EXPECT_EQ(db->nextId(), 8);

    PatientData a, b;
    fixedtext::store(a.surname, "Uno");
    fixedtext::store(b.surname, "Dos");
    db->addPatient(&a);
    db->addPatient(&b);  // two patients between studies must not share a number
    EXPECT_EQ(a.id, 8);
    EXPECT_EQ(b.id, 9);
    // nextId only reports: the 8 it reported earlier went to the first patient, and now it reports
    // 10.
    EXPECT_EQ(db->nextId(), 10);

    writeFileBytes(dir.file("00000012.ecg"), "");       // files of a study the index lost
    writeFileBytes(dir.file("10000005.ecg"), "");       // a loose numbered signal file
    writeFileBytes(dir.file("00000020.txt"), "");       // not a study file
    // Only 00000012.ecg raises the next number, to 13; the 10000005 signal file and the .txt file
    // would otherwise give 10000006 or 21.
    EXPECT_EQ(db->nextId(), 13);

    PatientData found;
    EXPECT_TRUE(db->getPatient(9, &found));
    EXPECT_EQ(fixedtext::read(found.surname), "Dos");
    EXPECT_FALSE(db->getPatient(42, &found));
    // A lookup by number does not start a cursor, so next finds nothing.
    EXPECT_FALSE(db->getNextPatient(&found));
    PatientData changed = found;
    fixedtext::store(changed.city, "  Rosario  ");
    // The blanks around the city are trimmed when the patient table is written.
    db->updatePatient(&changed);
    EXPECT_NE(readFileBytes(dir.file("PATIENTS")).find("<city>Rosario</city>"), std::string::npos);
    db->deletePatient(8);
    EXPECT_FALSE(db->getPatient(8, &found));
}

// A study file and the recording's header of a study recorded and not
// processed yet, which opening takes as they are.
void writeRecordedStudy(const TTempDir& dir, int id, const std::string& extra = "")
{
    char name[32];
    std::snprintf(name, sizeof name, "%08d", id);
    writeFileBytes(dir.file(name + std::string(".study")),
                   kDecl + "<ergoStudy version='1' id='" + std::to_string(id) +
                       "'><status>ACQUIRED_STUDY</status><ECGSampleFormat>signed short</ECGSampleFormat>"
                       "<ECGSamplingRate>250</ECGSamplingRate><ECGChannels>13</ECGChannels>"
                       "<ECGResolution>12</ECGResolution><ECGGainMin>-5.00</ECGGainMin><ECGGainMax>5.00</ECGGainMax>" +
                       extra + "</ergoStudy>");
    // The recording begins with its header, padded with NUL bytes to a fixed 4096-byte block.
    const std::string header = "<ergoFile version='1'><studyID>" + std::to_string(id) + "</studyID></ergoFile>";
    writeFileBytes(dir.file(name + std::string(".ecg")), header + std::string(4096 - header.size(), '\0'));
}

// Without an index, or with one that does not read, the index is rebuilt
// from the studies that open: a study file that does not parse, one whose
// number is damaged and one whose recording is lost are left out.
TEST_F(FolderDatabase, studyIndexIsRebuiltWhenMissingOrUnreadable)
{
    // \xED is an ISO-8859-1 byte matching the declaration and is read back as "Clínica"; the
    // padded protocol type is trimmed in the rebuilt index.
    writeRecordedStudy(dir, 1, "<institutionName>Cl\xEDnica</institutionName><protocol type=' TREADMILL '/>");
    writeRecordedStudy(dir, 2);
    // A processed study file with no recording, one of those left out of the rebuilt list.
    writeStudyFile(5);
    // Malformed XML, so the rebuild leaves this study out.
    writeFileBytes(dir.file("00000003.study"), "<ergoStudy id='3'><unclosed>");
    writeFileBytes(dir.file("00000004.study"), kDecl + "<ergoStudy id='four'/>");  // a damaged number
    {
        std::unique_ptr<TVclErgoDatabase> db;
        // The number is taken from the file's name: the damaged one inside
        // refuses no start.
        ASSERT_EQ(errorText<std::exception>([&] { db = open(); }), "(no error)")
            << "the start read the number inside the study file, not its file's name";
        StudySummary s;
        ASSERT_TRUE(db->getFirstStudy(&s));
        EXPECT_EQ(s.id, 1);
        EXPECT_EQ(s.patientId, 1);  // the patient of a study file is the study's own number
        EXPECT_EQ(s.status, ACQUIRED_STUDY);
        EXPECT_EQ(fixedtext::read(s.institutionName), "Clínica");
        ASSERT_TRUE(db->getNextStudy(&s));
        EXPECT_EQ(s.id, 2);
        EXPECT_FALSE(db->getNextStudy(&s));
        EXPECT_FALSE(db->getNextStudy(&s));
    }
    const std::string index = readFileBytes(dir.file("STUDIES"));
    EXPECT_NE(index.find("<protocol type='TREADMILL'/></study><study id='2'>"), std::string::npos);

    // A truncated index no longer parses, so this start rebuilds it again from the same files and
    // finds studies 1 and 2.
    writeFileBytes(dir.file("STUDIES"), "<studyTable><study id='1'>");
    auto db = open();
    StudySummary s;
    ASSERT_TRUE(db->getFirstStudy(&s));
    EXPECT_EQ(s.id, 1);
    EXPECT_TRUE(db->getNextStudy(&s));
}

TEST_F(FolderDatabase, indexElementsDoNotLeakFromOneStudyToTheNext)
{
    // The root element's name is not checked: the entries are read as written rather than rebuilt,
    // which is how the missing status reaches its default.
    writeFileBytes(dir.file("STUDIES"),
                   kDecl + "<anyRoot><study id='1'><status>PROCESSED_STUDY</status><comments>uno</comments>"
                           "<protocol type='ECG'/></study><study id='2'><patientId>x</patientId></study></anyRoot>");
    // A file of each (a start takes out of the list a study none of whose
    // files is there).
    writeFileBytes(dir.file("00000001.study"), "");
    // Empty files are enough to keep an entry listed; only the existence of a file counts here.
    writeFileBytes(dir.file("00000002.study"), "");
    auto db = open();
    StudySummary s;
    ASSERT_TRUE(db->getFirstStudy(&s));
    ASSERT_TRUE(db->getNextStudy(&s));
    EXPECT_EQ(s.id, 2);
    // A patient number that is no number is the study's own, as a rebuild
    // of the list gives it, never 0.
    EXPECT_EQ(s.patientId, 2);
    // Study 2 gives no status, comments or protocol, so each falls to its default instead of
    // carrying study 1's values.
    EXPECT_EQ(s.status, NEW_STUDY);
    EXPECT_EQ(fixedtext::read(s.comments), "");
    EXPECT_EQ(fixedtext::read(s.protocolType), "");
}

TEST_F(FolderDatabase, configurationAndReportOptionDefaults)
{
    {
        auto db = open();
        EXPECT_EQ(db->getConfig("filter/noise"), "notch50hz");
        db->setConfig("filter/noise", "lowpass35hz");
        EXPECT_EQ(db->getConfig("filter/noise"), "lowpass35hz");
        // The setting is installed globally for as long as this database lives.
        EXPECT_EQ(config::current().getConfig("filter/noise"), "lowpass35hz");  // the signal classes see it
        db->setConfigBool("show/CM5", true);
        EXPECT_TRUE(db->getConfigBool("show/CM5"));
        EXPECT_EQ(db->getDefaultReportOption("printLead(3)"), "true");
        db->setDefaultReportOption("printLead(3)", "false");
        EXPECT_EQ(db->getDefaultReportOption("printLead(3)"), "false");
    }
    EXPECT_EQ(config::current().getConfig("filter/noise"), "notch50hz");  // uninstalled with the database
    EXPECT_NE(readFileBytes(dir.file("DefaultReportOptions")).find("<option key='printLead(3)'>false</option>"),
              std::string::npos);
}

TEST_F(FolderDatabase, patientsAreRebuiltFromRecordingHeaders)
{
    const std::string header = "<ergoFile version='1'><studyID>4</studyID><patientID>4</patientID>"
                               "<patient><name>Ana</name></patient></ergoFile>";
    // A full header followed by samples; 00000005 holds only the header text and still counts,
    // while 00000006 is cut off and yields no patient.
    writeFileBytes(dir.file("00000004.ecg"), header + std::string(4096 - header.size(), '\0') + "samples");
    writeFileBytes(dir.file("00000005.ecg"), header);  // shorter than a header, same patient
    writeFileBytes(dir.file("00000006.ecg"), "<ergoFile><patient>");
    auto db = open();
    PatientData p;
    // With no PATIENTS file, the start builds the patient list from the headers that parse.
    ASSERT_TRUE(db->getFirstPatient(&p));
    EXPECT_EQ(p.id, 4);
    EXPECT_EQ(fixedtext::read(p.name), "Ana");
    EXPECT_EQ(fixedtext::read(p.surname), "");
    // Two recordings of one patient update one record.
    EXPECT_FALSE(db->getNextPatient(&p));
}

TEST_F(FolderDatabase, referenceTablesSaveThroughTheDatabase)
{
    {
        auto db = open();
        db->plans = {"OSDE"};
        db->saveDoctors();  // every pick list is written whichever is named
        HeadingData h;
        h.name = "Hospital";
        db->headings.push_back(h);
        db->saveHeadings();
        db->acqTemplates[1].selected = true;
        db->saveAcqTemplates();
        // Color keys inside a group are matched regardless of case: set as "Grid", read as "grid".
        db->getColorGroup("default")->colorBase.set("Grid", "255");
        db->saveColors();
    }
    auto db = open();
    // A second start reads back every table the first one saved.
    EXPECT_EQ(db->plans, std::vector<std::string>{"OSDE"});
    ASSERT_EQ(db->headings.size(), 1u);
    EXPECT_EQ(db->headings[0].name, "Hospital");
    EXPECT_TRUE(db->acqTemplates[1].selected);
    EXPECT_EQ(db->getColorGroup("default")->colorBase.value("grid"), "255");
}

}  // namespace
