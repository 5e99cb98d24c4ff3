/*
 * Tests TXmlFileErgoReportData, which keeps report options and user data as XML in a file inside a
 * fixture's temporary directory. The tests cover creating a file, copying the thirty-one keys of
 * reportOptionKeys from a defaults file into a study file, falling back to default values,
 * tolerating repeated or stray elements, and writing the file only through save(). Files are
 * compared byte for byte, so the exact order of the saved elements matters.
 */
#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "study/TXmlFileErgoReportData.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Every saved file starts with this declaration, and whole-file comparisons depend on it.
const std::string kDecl = "<?xml version='1.0' encoding='ISO-8859-1'?>";

class ReportData : public ::testing::Test {
protected:
    TTempDir dir;
};

TEST_F(ReportData, newStudyTakesOverTheThirtyOneOptionsInKeyOrder)
{
    TXmlFileErgoReportData defaults(dir.file("DefaultReportOptions"), true);
    // Constructing with true writes the empty document at once, before any save.
    EXPECT_EQ(readFileBytes(dir.file("DefaultReportOptions")), kDecl + "<ergoReport/>");
    defaults.setOption("printFullDisclosure", "true");
    defaults.setOption("printTwoColumns", "true");  // not carried over

    TXmlFileErgoReportData study(dir.file("00000001.report"), true);
    for (const std::string& key : TErgoReportData::reportOptionKeys()) study.setOption(key, defaults.getOption(key));
    study.save();
    ASSERT_EQ(TErgoReportData::reportOptionKeys().size(), 31u);

    const std::string text = readFileBytes(dir.file("00000001.report"));
    size_t count = 0;
    // Searching again from one past each hit counts every "<option " opening tag.
    for (size_t p = text.find("<option "); p != std::string::npos; p = text.find("<option ", p + 1)) ++count;
    EXPECT_EQ(count, 31u);
    // Only options are copied, so no userData element may appear in the file.
    EXPECT_EQ(text.find("userData"), std::string::npos);
    // Byte order of the keys: upper case first, printLead(10) before printLead(2).
    EXPECT_LT(text.find("HideECGMeasurement"), text.find("fullDisclosureEndTime"));
    // Keys are compared as bytes, and '1' sorts before '2', so "printLead(10)" comes before
    // "printLead(2)".
    EXPECT_LT(text.find("printLead(10)"), text.find("printLead(2)"));
    EXPECT_NE(text.find("<option key='printFullDisclosure'>true</option>"), std::string::npos);

    TXmlFileErgoReportData reread(dir.file("00000001.report"), false);
    EXPECT_EQ(reread.getOption("printTwoColumns"), "");
    EXPECT_EQ(reread.getOption("printFullDisclosure"), "true");
}

TEST_F(ReportData, defaultsAndStoredValues)
{
    TXmlFileErgoReportData r(dir.file("r"), true);
    struct Case { const char* key; const char* def; };
    // getOption falls back to getDefaultOption for unset keys, and a key with no default gives "".
    for (const Case& c : {Case{"printLead(15)", "true"}, Case{"printLead(16)", ""},
                          Case{"fullDisclosureHeightFactor", "2.5"}, Case{"printTwoColumns", ""}}) {
        EXPECT_EQ(r.getDefaultOption(c.key), c.def) << c.key;
        EXPECT_EQ(r.getOption(c.key), c.def) << c.key;
    }
    r.setOption("printAveragedBeats", "");
    EXPECT_EQ(r.getOption("printAveragedBeats"), "");  // stored empty beats the default
    EXPECT_FALSE(r.hasUserData("maxHR"));
    EXPECT_EQ(r.getUserData("maxHR"), "");
    // Removing a key that is absent is accepted without effect.
    r.removeUserData("maxHR");
    r.setUserData("maxHR", "171");
    EXPECT_TRUE(r.hasUserData("maxHR"));
}

TEST_F(ReportData, readerTakesTheFirstOfRepeatedKeysAndIgnoresStrayElements)
{
    // The root name is not checked. Only direct children with a key are read, the first of a
    // repeated key wins, and nested text is joined, so "v" and "w" give "vw".
    writeFileBytes(dir.file("x.report"),
                   kDecl + "<anything><option key='a'>1</option><option key='a'>2</option><option>nokey</option>"
                           "<userData key='u'>v<b>w</b></userData><other key='z'>9</other>"
                           "<wrap><option key='deep'>x</option></wrap></anything>");
    TXmlFileErgoReportData r(dir.file("x.report"), false);
    EXPECT_EQ(r.getOption("a"), "1");
    EXPECT_EQ(r.getUserData("u"), "vw");
    EXPECT_EQ(r.getOption("z"), "");
    EXPECT_EQ(r.getOption("deep"), "");
    // Saving renames the root to ergoReport, writes userData before options, and drops every
    // element that was ignored.
    r.save();
    EXPECT_EQ(readFileBytes(dir.file("x.report")),
              kDecl + "<ergoReport><userData key='u'>vw</userData><option key='a'>1</option></ergoReport>");
}

TEST_F(ReportData, unsavedChangesLeaveTheFileAndFailuresAreReported)
{
    {
        TXmlFileErgoReportData r(dir.file("keep"), true);
        r.setOption("printLead(3)", "false");
    }
    // An option set but never saved leaves the created file unchanged.
    EXPECT_EQ(readFileBytes(dir.file("keep")), kDecl + "<ergoReport/>");

    TXmlFileErgoReportData absent(dir.file("absent"), false);
    // A missing file opened with false gives defaults instead of throwing.
    EXPECT_EQ(absent.getOption("printLead(0)"), "true");

    writeFileBytes(dir.file("bad"), "<ergoReport><option key='a'>");
    EXPECT_THROW(TXmlFileErgoReportData(dir.file("bad"), false), EParserError);
    // A file that cannot be made says so with the system's cause, for the
    // operator to be told why in the program's words.
    EXPECT_THROW(TXmlFileErgoReportData(dir.file("no/dir/file"), true), EWriteError);
}

}  // namespace
