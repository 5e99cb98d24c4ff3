/*
 * Exercises the protocol table: loading PROTOCOLS, how a protocol element is read, and what gets
 * written back. Loading a folder with no file writes the built-in library to it. The reader fills
 * defaults for absent fields and drops values that do not fit the protocol's type. Saving stores
 * durations with one decimal and workloads in watts. Saving refuses stage values the next reading
 * would call damaged, and a later protocol with a repeated name replaces the earlier one.
 */
#include "platform/base/Errors.h"
#include "platform/xml/TXmlDocument.h"
#include "study/ReferenceTables.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// A Latin-1 declaration goes at the front of hand-written files, matching the encoding of the
// files the program writes.
const std::string kDecl = "<?xml version='1.0' encoding='ISO-8859-1'?>";

// Wraps one protocol element in a protocolTable root and reads its first child. A parse failure is
// only an EXPECT, so the reader still runs on whatever the document holds.
TErgoProtocol readOne(const std::string& element)
{
    TXmlDocument doc;
    EXPECT_TRUE(doc.loadText("<protocolTable>" + element + "</protocolTable>"));
    TErgoProtocol p;
    reftables::readProtocolElement(doc.root().first_child(), p);
    return p;
}

TEST(ProtocolTable, builtInLibraryHasElevenProtocolsWithTheirStages)
{
    TTempDir dir;
    reftables::TProtocolMap protocols;
    ASSERT_TRUE(reftables::loadProtocols(dir.file("PROTOCOLS"), protocols));
    // The folder starts empty, so loading writes the built-in text byte for byte before it reads
    // it.
    EXPECT_EQ(readFileBytes(dir.file("PROTOCOLS")), reftables::defaultProtocolsText());
    ASSERT_EQ(protocols.size(), 11u);
    struct Case { const char* name; int type; int mode; int stages; };
    const Case cases[] = {
        {"Bruce", TErgoProtocol::TREADMILL, TErgoProtocol::STAGE, 11},  // although stageCount says 9
        {"Balke-Ware", TErgoProtocol::TREADMILL, TErgoProtocol::STAGE, 29},
        {"Bruce modificado", TErgoProtocol::TREADMILL, TErgoProtocol::STAGE, 11},
        {"Naughton", TErgoProtocol::TREADMILL, TErgoProtocol::STAGE, 11},
        {"Ramp", TErgoProtocol::TREADMILL, TErgoProtocol::RAMP, 2},
        {"Who", TErgoProtocol::ERGOMETER, TErgoProtocol::STAGE, 12},
        {"Astrand (hombre)", TErgoProtocol::ERGOMETER, TErgoProtocol::STAGE, 9},
        {"Astrand (mujer)", TErgoProtocol::ERGOMETER, TErgoProtocol::STAGE, 9},
        {"ECG", TErgoProtocol::ECG, TErgoProtocol::STAGE, 1},
        {"Dipiridamol", TErgoProtocol::GENERIC, TErgoProtocol::STAGE, 12},
        {"Dobutamina", TErgoProtocol::GENERIC, TErgoProtocol::STAGE, 12},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(protocols.count(c.name), 1u) << c.name;
        const TErgoProtocol& p = protocols[c.name];
        EXPECT_EQ(p.getType(), c.type) << c.name;
        EXPECT_EQ(p.getMode(), c.mode) << c.name;
        EXPECT_EQ(p.getStageCount(), c.stages) << c.name;
        EXPECT_FALSE(p.getAutoPrint()) << c.name;
    }
    const TErgoProtocol& bruce = protocols["Bruce"];
    // Stages are indexed from zero: stage 0 is the file's order='1' REST stage, and Bruce's index
    // 10 is its eleventh and last stage, the recovery.
    EXPECT_DOUBLE_EQ(bruce.getStage(1)->getParameter("speed", "km/h"), 2.7);
    EXPECT_DOUBLE_EQ(bruce.getStage(7)->getParameter("incline", "%"), 22.0);
    EXPECT_EQ(bruce.getStage(10)->getPhase(), TErgoProtocolStage::RECOVERY);
    EXPECT_TRUE(bruce.getStage(0)->getPrintStage() && bruce.getStage(0)->getStageVisible());
    EXPECT_DOUBLE_EQ(protocols["Balke-Ware"].getStage(25)->getParameter("incline", "%"), 25.0);
    EXPECT_DOUBLE_EQ(protocols["Astrand (mujer)"].getStage(7)->getDuration(), 120.0);
    EXPECT_STREQ(protocols["Dobutamina"].getStage(10)->getComment(), "Dosis 10");
    EXPECT_STREQ(protocols["Dipiridamol"].getStage(0)->getComment(), "Pre-infusión");
    const std::string text = readFileBytes(dir.file("PROTOCOLS"));
    // The file's Bruce element says stageCount='9' but holds 11 stage elements, and 11 are read,
    // so the count comes from the stage elements, not from the attribute.
    EXPECT_NE(text.find("<protocol type='TREADMILL' mode='STAGE' name='Bruce' stageCount='9'><stage order='1'>"
                        "<phase>REST</phase><duration>300.0</duration><speed>0.0</speed><incline>0.0</incline></stage>"),
              std::string::npos);
    // On disk the comment's ó is one Latin-1 byte, as the declaration says, while the reader hands
    // back the UTF-8 text checked above.
    EXPECT_NE(text.find("Pre-infusi\xF3n"), std::string::npos);
}

TEST(ProtocolTable, readerDefaultsAndIgnoredValues)
{
    // The element has no mode, autoPrint, phase, printStage or stageVisible, so each reads as its
    // default: STAGE, false, REST, true and true. Speed is not kept for an ergometer, while its
    // workload is.
    const TErgoProtocol noMode = readOne("<protocol type='ERGOMETER' name='x'><stage><workload>50</workload>"
                                         "<speed>9</speed></stage></protocol>");
    EXPECT_EQ(noMode.getMode(), TErgoProtocol::STAGE);
    EXPECT_FALSE(noMode.getAutoPrint());
    ASSERT_EQ(noMode.getStageCount(), 1);
    EXPECT_EQ(noMode.getStage(0)->getPhase(), TErgoProtocolStage::REST);
    EXPECT_TRUE(noMode.getStage(0)->getPrintStage());
    EXPECT_TRUE(noMode.getStage(0)->getStageVisible());
    EXPECT_DOUBLE_EQ(noMode.getStage(0)->getParameter("workload", "watts"), 50.0);
    EXPECT_EQ(noMode.getStage(0)->getParameters().count("speed"), 0u);

    // For a treadmill the workload is the value dropped. printStage 0 reads as false.
    const TErgoProtocol tread = readOne("<protocol type='TREADMILL' mode='RAMP' name='t'><autoPrint>1</autoPrint>"
                                        "<stage><phase>EXERCISE</phase><duration>61.26</duration><speed>3</speed>"
                                        "<workload>80</workload><printStage>0</printStage><stageVisible>x</stageVisible>"
                                        "</stage></protocol>");
    EXPECT_TRUE(tread.getAutoPrint());
    EXPECT_EQ(tread.getMode(), TErgoProtocol::RAMP);
    EXPECT_EQ(tread.getStage(0)->getParameters().count("workload"), 0u);
    EXPECT_FALSE(tread.getStage(0)->getPrintStage());
    EXPECT_TRUE(tread.getStage(0)->getStageVisible());  // not a number: as if absent

    TTempDir dir;
    reftables::TProtocolMap map{{"t", tread}};
    // A dropped workload is not written back either.
    reftables::saveProtocols(dir.file("P"), map);
    EXPECT_EQ(readFileBytes(dir.file("P")).find("workload"), std::string::npos);
    reftables::TProtocolMap back;
    ASSERT_TRUE(reftables::loadProtocols(dir.file("P"), back));
    EXPECT_DOUBLE_EQ(back["t"].getStage(0)->getDuration(), 61.3);  // one decimal on disk
    reftables::saveProtocols(dir.file("P2"), back);
    // The second save, made from the reloaded and already rounded duration, writes a file of the
    // same size as the first.
    EXPECT_EQ(readFileBytes(dir.file("P")).size(), readFileBytes(dir.file("P2")).size());
}

TEST(ProtocolTable, ergometerWorkloadsKeepWattsWhateverTheWorkingUnits)
{
    TErgoProtocol p;
    p.setName("e");
    p.setType(TErgoProtocol::ERGOMETER);
    TErgoProtocolStage* s = p.insertStage(0);
    *s = TErgoProtocolStage();
    // 600 kgm/min is converted on saving. The file keeps watts, and reading back in watts gives
    // the same value within 0.05, half of the 0.1 step kept on disk.
    s->setParameter("workload", 600.0, "kgm/min");  // entered by an operator working in kgm/min
    TTempDir dir;
    reftables::saveProtocols(dir.file("P"), {{"e", p}});
    reftables::TProtocolMap back;
    ASSERT_TRUE(reftables::loadProtocols(dir.file("P"), back));
    EXPECT_NEAR(back["e"].getStage(0)->getParameter("workload", "watts"),
                p.getStage(0)->getParameter("workload", "watts"), 0.05);
}

// No writer of a protocol puts down a value the next reading calls damaged:
// a stage holding one is refused in the words of the field it came from,
// before the file is touched, in PROTOCOLS and in a study's file alike.
TEST(ProtocolTable, aStageValueTheNextReadingCallsDamagedIsNeverWritten)
{
    // Each case pairs an infinite, NaN or negative value with the exact refusal text for its
    // field.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int type;
        const char* name;
        double value;
        const char* refusal;
    } cases[] = {
        {TErgoProtocol::ERGOMETER, "workload", inf, "Debe ingresar un valor válido para la carga de trabajo"},
        {TErgoProtocol::ERGOMETER, "workload", -inf, "Debe ingresar un valor válido para la carga de trabajo"},
        {TErgoProtocol::ERGOMETER, "workload", nan, "Debe ingresar un valor válido para la carga de trabajo"},
        {TErgoProtocol::TREADMILL, "speed", inf, "Debe ingresar un valor válido para la velocidad"},
        {TErgoProtocol::TREADMILL, "incline", nan, "Debe ingresar un valor válido para la inclinación"},
        {TErgoProtocol::GENERIC, "duration", inf, "Debe ingresar un valor válido para la duración"},
        {TErgoProtocol::GENERIC, "duration", -1, "Debe ingresar un valor válido para la duración"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        TErgoProtocol p;
        p.setName("x");
        p.setType(c.type);
        TErgoProtocolStage* stage = p.insertStage(0);
        *stage = TErgoProtocolStage();
        // Duration has its own setter; other parameters are set in their field's default units.
        if (std::string(c.name) == "duration") stage->setDuration(c.value);
        else stage->setParameter(c.name, c.value, TErgoProtocolStage::getDefaultUnits(c.name));
        TTempDir dir;
        // A valid empty table is written first, so the check below shows a refused save leaves the
        // existing file byte for byte.
        const std::string before = kDecl + "<protocolTable version='1'/>";
        writeFileBytes(dir.file("P"), before);
        try {
            reftables::saveProtocols(dir.file("P"), {{"x", p}});
            // Reached only when the save did not throw.
            ADD_FAILURE() << "PROTOCOLS written with the value";
        } catch (const EAppError& e) {
            EXPECT_STREQ(e.what(), c.refusal);
        }
        EXPECT_EQ(readFileBytes(dir.file("P")), before);
        TXmlDocument doc;
        TXmlDocument::create(doc, "ergoStudy");
        // The element writer used for a study's file refuses the same stage.
        EXPECT_THROW(reftables::writeProtocolElement(doc.root().append_child("protocol"), p), EAppError);
    }
}

TEST(ProtocolTable, laterProtocolOfTheSameNameWins)
{
    TTempDir dir;
    // Two protocols share the name 'a'; only the later, GENERIC one stays in the map.
    writeFileBytes(dir.file("P"), kDecl + "<protocolTable version='1'><protocol type='ECG' name='a'/>"
                                          "<protocol type='GENERIC' name='a'/></protocolTable>");
    reftables::TProtocolMap map;
    ASSERT_TRUE(reftables::loadProtocols(dir.file("P"), map));
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map["a"].getType(), TErgoProtocol::GENERIC);
}

}  // namespace
