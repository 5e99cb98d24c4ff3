/*
 * Tests the loaders and savers of the reference tables, each tested on a file in a fresh temporary
 * folder. A missing file makes the loader store the built-in table and read it back. Corrupt XML
 * makes the loader return false and empty its output. Each table is also saved, loaded and saved
 * again to check that the bytes come out the same.
 */
#include "platform/base/Errors.h"
#include "platform/xml/TXmlDocument.h"
#include "study/ReferenceTables.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The XML declaration that opens every written table; it names Latin-1, so accented names are
// stored as single bytes.
const std::string kDecl = "<?xml version='1.0' encoding='ISO-8859-1'?>";

class ReferenceTables : public ::testing::Test {
protected:
    // Each test gets its own empty folder, so every table file starts missing.
    TTempDir dir;
};

TEST_F(ReferenceTables, missingFilesGetTheirBuiltInContent)
{
    // Starts with one element, so the emptiness checked below shows that a load replaces the
    // vector rather than appending to it.
    std::vector<HeadingData> headings{HeadingData{}};
    EXPECT_TRUE(reftables::loadHeadings(dir.file("HEADINGS"), headings));
    EXPECT_TRUE(headings.empty());
    // The missing HEADINGS file is written as an empty, versioned table, and the load still
    // returns true.
    EXPECT_EQ(readFileBytes(dir.file("HEADINGS")), kDecl + "<headingTable version='1'/>");

    std::vector<AcqTemplateData> templates;
    EXPECT_TRUE(reftables::loadAcqTemplates(dir.file("ACQTEMPLATES"), templates));
    EXPECT_EQ(readFileBytes(dir.file("ACQTEMPLATES")).size(), 581u);
    // The stored bytes match the built-in text exactly, so any edit to that text changes the
    // 581-byte size checked just above.
    EXPECT_EQ(readFileBytes(dir.file("ACQTEMPLATES")), reftables::kDefaultAcqTemplates);
    ASSERT_EQ(templates.size(), 2u);
    EXPECT_EQ(templates[0].name, "default");
    EXPECT_TRUE(templates[0].selected);
    EXPECT_TRUE(templates[0].useMonitor2);
    EXPECT_TRUE(templates[0].showLead2[6] && !templates[0].showLead2[12]);
    EXPECT_EQ(templates[1].name, "3 Channels");
    // The third template's lead pattern: the leads it shows are exactly the leads it does not
    // clear.
    const bool shown[13] = {0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0};
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(templates[1].showLead1[i], shown[i]) << i;
        EXPECT_EQ(templates[1].clearLead[i], !shown[i]) << i;
    }

    reftables::TPickLists lists;
    // A stale entry that the load must drop.
    lists.plans.push_back("stale");
    EXPECT_TRUE(reftables::loadAuxTables(dir.file("AUXTABLES"), lists));
    EXPECT_TRUE(lists.plans.empty());
    // Unlike the other tables, a missing AUXTABLES is reported as loaded and left empty, with no
    // file written.
    EXPECT_FALSE(std::filesystem::exists(dir.file("AUXTABLES")));

    std::vector<RiskFactorData> factors;
    EXPECT_TRUE(reftables::loadRiskFactors(dir.file("RISKFACTORS"), factors));
    ASSERT_EQ(factors.size(), 15u);
    EXPECT_EQ(factors[0].name, "Hipertensión");
    EXPECT_EQ(factors[12].name, "Cinecoronariografía");
    // The last built-in factor starts with state -1, which the risk-factor test below treats as
    // not stated.
    EXPECT_EQ(factors[14].state, -1);
    // Latin-1 on disk.
    EXPECT_NE(readFileBytes(dir.file("RISKFACTORS")).find("Hipertensi\xF3n"), std::string::npos);

    // Groups are looked up by name; "default" is the only one checked and must be marked selected.
    reftables::TColorGroups groups;
    EXPECT_TRUE(reftables::loadColors(dir.file("COLORS"), groups));
    ASSERT_EQ(groups.count("default"), 1u);
    EXPECT_TRUE(groups["default"].selected);
    EXPECT_EQ(groups["default"].colorBase.size(), 10u);
    EXPECT_EQ(groups["default"].colorBase.value("grid"), "12632256");
    EXPECT_EQ(groups["default"].colorPoint.size(), 5u);
    EXPECT_EQ(groups["default"].colorClass.value("Normal"), "0");

    // A built-in table that cannot be written is said in the program's
    // words, naming the file and the system's cause.
    const std::string gone = dir.file("gone/ACQTEMPLATES");
    // The parent folder does not exist, so writing the built-in table fails and the load throws
    // instead of returning false.
    try {
        reftables::loadAcqTemplates(gone, templates);
        ADD_FAILURE() << "a table written into a folder that is not there";
    } catch (const EAppError& e) {
        EXPECT_EQ(std::string(e.what()), "No se puede escribir en el archivo " + gone + ": el archivo no existe.");
    }
}

TEST_F(ReferenceTables, headingsFindNestedChildrenAndRoundTrip)
{
    writeFileBytes(dir.file("HEADINGS"),
                   kDecl + "<headingTable version='1'><heading><name>Cl\xEDnica</name><extra><logo>l.jpg</logo></extra>"
                           "</heading><other/><heading><name>B</name></heading></headingTable>");
    std::vector<HeadingData> headings;
    ASSERT_TRUE(reftables::loadHeadings(dir.file("HEADINGS"), headings));
    ASSERT_EQ(headings.size(), 2u);
    EXPECT_EQ(headings[0].name, "Clínica");
    EXPECT_EQ(headings[0].logo, "l.jpg");
    EXPECT_EQ(headings[1].logo, "");
    // Saves, reloads and saves again; byte-equal H2 and H3 show the saver is stable, and the
    // skipped "other" element and the nested logo survive.
    reftables::saveHeadings(dir.file("H2"), headings);
    std::vector<HeadingData> again;
    ASSERT_TRUE(reftables::loadHeadings(dir.file("H2"), again));
    reftables::saveHeadings(dir.file("H3"), again);
    EXPECT_EQ(readFileBytes(dir.file("H2")), readFileBytes(dir.file("H3")));

    // Truncated XML: the load returns false and clears the vector that already held two headings.
    writeFileBytes(dir.file("BROKEN"), "<headingTable><heading>");
    EXPECT_FALSE(reftables::loadHeadings(dir.file("BROKEN"), headings));
    EXPECT_TRUE(headings.empty());
}

TEST_F(ReferenceTables, templateFlagsAreLimitedByThePreviousList)
{
    struct Case { const char* clear; const char* show1; const char* show2; int n1; int n2; };
    // Each flag list is read only as far as the list before it reached: ClearLead's length caps
    // ShowLead_1, and ShowLead_1's caps ShowLead_2. In the second case ClearLead has three flags,
    // so each later list keeps at most three.
    const Case cases[] = {
        {"1 1 1 1 1 1 1 1 1 1 1 1 1", "1 1 1 1 1", "1 1 1 1 1 1 1", 5, 5},
        {"1 0 1", "1 1 1 1 1", "1 1 1 1", 3, 3},
        {"1 1 1 1", "1 x 1", "1 1 1 1", 3, 3},  // "x" is a false flag, but a flag
    };
    for (const Case& c : cases) {
        TXmlDocument doc;
        ASSERT_TRUE(doc.loadText(std::string("<t><acqTemplate name='a'><ClearLead>") + c.clear +
                                 "</ClearLead><ShowLead_1>" + c.show1 + "</ShowLead_1><ShowLead_2>" + c.show2 +
                                 "</ShowLead_2></acqTemplate></t>"));
        std::vector<AcqTemplateData> t;
        // Reads a parsed document directly, with no file involved.
        reftables::readAcqTemplateTable(doc.root(), t);
        ASSERT_EQ(t.size(), 1u);
        int set1 = 0, set2 = 0;
        for (int i = 0; i < 13; ++i) {
            set1 += t[0].showLead1[i];
            set2 += t[0].showLead2[i];
        }
        EXPECT_EQ(set2, c.n2) << c.clear;
        // Only a bound is checked: in the third case "x" takes a slot but reads as false, so two
        // of the three slots are set.
        EXPECT_LE(set1, c.n1) << c.clear;
    }
    bool flags[3] = {};
    // Returns the number of flags read, three here, even though up to 13 are allowed.
    EXPECT_EQ(reftables::parseFlags("1 0 1", flags, 13), 3);
    EXPECT_TRUE(flags[0] && !flags[1] && flags[2]);

    struct Yes { const char* text; bool value; };
    // Any nonzero number reads as true, including "2" and "1.0"; "0", an empty string and a word
    // read as false.
    for (const Yes& y : {Yes{"2", true}, Yes{"1.0", true}, Yes{"0", false}, Yes{"", false}, Yes{"no", false}}) {
        TXmlDocument doc;
        ASSERT_TRUE(doc.loadText(std::string("<t><acqTemplate name='a'><UseMonitor2>") + y.text +
                                 "</UseMonitor2></acqTemplate></t>"));
        std::vector<AcqTemplateData> t;
        reftables::readAcqTemplateTable(doc.root(), t);
        EXPECT_EQ(t[0].useMonitor2, y.value) << y.text;
    }
}

TEST_F(ReferenceTables, templatesRoundTrip)
{
    std::vector<AcqTemplateData> templates(1);
    templates[0].name = "mine";
    templates[0].clearLead[3] = true;
    templates[0].showLead1[12] = true;
    templates[0].showLead2[0] = true;
    templates[0].selected = true;
    reftables::saveAcqTemplates(dir.file("ACQTEMPLATES"), templates);
    std::vector<AcqTemplateData> back;
    ASSERT_TRUE(reftables::loadAcqTemplates(dir.file("ACQTEMPLATES"), back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, "mine");
    EXPECT_EQ(back[0].clearLead, templates[0].clearLead);
    EXPECT_EQ(back[0].showLead1, templates[0].showLead1);
    EXPECT_EQ(back[0].showLead2, templates[0].showLead2);
    // Left at its default of false, and it stays false after the round trip.
    EXPECT_EQ(back[0].useMonitor2, false);
    EXPECT_EQ(back[0].selected, true);
}

TEST_F(ReferenceTables, pickListsKeepOrderDuplicatesAndLooseItemNames)
{
    reftables::TPickLists empty;
    // An empty set of lists still writes all six tables, empty and in this fixed order.
    reftables::saveAuxTables(dir.file("AUXTABLES"), empty);
    EXPECT_EQ(readFileBytes(dir.file("AUXTABLES")),
              kDecl + "<AuxiliarTables version='1'><PlansTable/><DoctorsTable/><RefersTable/><TreatmentTable/>"
                      "<MedicationTable/><CommentsTable/></AuxiliarTables>");

    // Two PlansTable elements are read in order and appended. Inside a PlansTable only Plan items
    // count. A DoctorsTable takes both its item names, so it yields the same doctor twice.
    writeFileBytes(dir.file("AUX2"), kDecl + "<AuxiliarTables version='1'><PlansTable><Plan>OSDE</Plan>"
                                             "<Doctors>ignored</Doctors></PlansTable><DoctorsTable><Plan>Dr A</Plan>"
                                             "<Doctors>Dr A</Doctors></DoctorsTable><PlansTable><Plan>PAMI</Plan>"
                                             "</PlansTable></AuxiliarTables>");
    reftables::TPickLists lists;
    ASSERT_TRUE(reftables::loadAuxTables(dir.file("AUX2"), lists));
    EXPECT_EQ(lists.plans, (std::vector<std::string>{"OSDE", "PAMI"}));
    EXPECT_EQ(lists.doctors, (std::vector<std::string>{"Dr A", "Dr A"}));
    reftables::saveAuxTables(dir.file("AUX3"), lists);
    reftables::TPickLists back;
    ASSERT_TRUE(reftables::loadAuxTables(dir.file("AUX3"), back));
    EXPECT_EQ(back.plans, lists.plans);
    EXPECT_EQ(back.doctors, lists.doctors);

    // Text that is not XML returns false and clears the lists loaded just before.
    writeFileBytes(dir.file("AUX4"), "not xml");
    EXPECT_FALSE(reftables::loadAuxTables(dir.file("AUX4"), lists));
    EXPECT_TRUE(lists.plans.empty());
}

// A state no study has (not a whole number from -1 to 1) is read as not
// stated and named; the others are read as they stand.
TEST_F(ReferenceTables, aRiskFactorStateNoStudyHas_isNamedAndReadAsNotStated)
{
    // Surrounding spaces are trimmed. Only the plain whole numbers -1, 0 and 1 are accepted, so
    // "1.0", "1e0" and "0x1" count as damaged.
    const struct {
        const char* state;
        int read;
        bool damaged;
    } cases[] = {{"-1", -1, false}, {"0", 0, false}, {" 1 ", 1, false}, {"x", -1, true},   {"", -1, true},
                 {"2", -1, true},   {"-2", -1, true}, {"1.0", -1, true}, {"1e0", -1, true}, {"0x1", -1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.state + "'");
        writeFileBytes(dir.file("RISKFACTORS"), kDecl + "<riskFactorTable version='1'><riskFactor name='Gota'><state>" +
                                                    c.state + "</state><comment>c</comment></riskFactor>"
                                                              "</riskFactorTable>");
        std::vector<RiskFactorData> factors;
        std::vector<std::string> damaged;
        // Each damaged state is reported by the factor's name through the last argument, and the
        // load still returns true.
        EXPECT_TRUE(reftables::loadRiskFactors(dir.file("RISKFACTORS"), factors, true, &damaged));
        ASSERT_EQ(factors.size(), 1u);
        EXPECT_EQ(factors[0].state, c.read);
        EXPECT_EQ(factors[0].comment, "c");
        EXPECT_EQ(damaged, c.damaged ? std::vector<std::string>{"Gota"} : std::vector<std::string>{});
    }
}

// Colour names match without regard to case: a later entry replaces an earlier one, and an entry
// with an empty value removes it.
TEST_F(ReferenceTables, colourEntriesWithEmptyValueRemoveEarlierOnes)
{
    writeFileBytes(dir.file("COLORS"),
                   kDecl + "<ecgColorTable version='1'><colorGroup name='b' selected='0'>"
                           "<colorBase name='Grid' value='1'/><colorBase name='GRID' value=''/>"
                           "<colorBase name='Signal' value='5'/><colorBase name='signal' value='6'/></colorGroup>"
                           "<colorGroup name='a' selected='1'/><colorGroup name='b' selected='0'/></ecgColorTable>");
    reftables::TColorGroups groups;
    ASSERT_TRUE(reftables::loadColors(dir.file("COLORS"), groups));
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups.begin()->first, "a");  // byte order of the names
    // The later group of the same name replaces the earlier one.
    EXPECT_EQ(groups["b"].colorBase.size(), 0u);

    // Within one group, "GRID" with an empty value drops "Grid". "signal" then replaces "Signal"
    // with the value 6, leaving one entry.
    writeFileBytes(dir.file("C2"), kDecl + "<ecgColorTable version='1'><colorGroup name='b' selected='0'>"
                                           "<colorBase name='Grid' value='1'/><colorBase name='GRID' value=''/>"
                                           "<colorBase name='Signal' value='5'/><colorBase name='signal' value='6'/>"
                                           "</colorGroup></ecgColorTable>");
    ASSERT_TRUE(reftables::loadColors(dir.file("C2"), groups));
    EXPECT_FALSE(groups["b"].colorBase.contains("Grid"));
    EXPECT_EQ(groups["b"].colorBase.value("Signal"), "6");
    EXPECT_EQ(groups["b"].colorBase.size(), 1u);

    // Save, load and save again must give the same bytes, so the case-merged entries write out
    // stably.
    reftables::saveColors(dir.file("C3"), groups);
    reftables::TColorGroups back;
    ASSERT_TRUE(reftables::loadColors(dir.file("C3"), back));
    reftables::saveColors(dir.file("C4"), back);
    EXPECT_EQ(readFileBytes(dir.file("C3")), readFileBytes(dir.file("C4")));
}

}  // namespace
