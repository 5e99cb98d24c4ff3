// The RTF reader: the parser's events on ordinary and hostile texts, and the
// runs of formatted text the content reader makes of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/rtf/TRTFContentReader.h"
#include "reports/rtf/TRTFParser.h"

namespace {

// Events as one line: T:text, W:word or W:word=parameter, B, E.
std::string trace(const std::string& rtf, bool* recognised = nullptr)
{
    // Each callback appends one token, so the returned string lists the events in the order the
    // parser raised them.
    std::string out;
    // Tokens are joined by single spaces, with no leading space, so an input that raises no event
    // gives an empty string.
    auto add = [&](const std::string& item) { out += (out.empty() ? "" : " ") + item; };
    TRTFParser parser(rtf);
    parser.OnBeginGroup = [&] { add("B"); };
    parser.OnEndGroup = [&] { add("E"); };
    parser.OnControlWord = [&](const std::string& word, bool has, int parameter) {
        add("W:" + word + (has ? "=" + std::to_string(parameter) : ""));
    };
    parser.OnContent = [&](const std::string& text) { add("T:" + text); };
    // Parse reports whether the header was recognised; the result is stored only when the caller
    // passes somewhere to put it.
    const bool ok = parser.Parse();
    if (recognised) *recognised = ok;
    return out;
}

// The name becomes the test-name suffix through the naming lambda of the instantiation, so it must
// be a valid gtest identifier and unique among the cases.
struct TParserCase {
    const char* name;
    std::string rtf;
    std::string events;
};

class RtfParserEvents : public testing::TestWithParam<TParserCase> {};

// Across the cases the header words rtf1 and ansi never appear as events, and the outermost group
// raises no B but does raise its closing E. For example "{\rtf1\ansi Hola\par}" traces as "T:Hola
// W:par E".
TEST_P(RtfParserEvents, reportsEventsInTextOrder_forEachInput)
{
    bool recognised = false;
    EXPECT_EQ(trace(GetParam().rtf, &recognised), GetParam().events);
    EXPECT_TRUE(recognised);
}

// Parameters are clamped to plus or minus 32767, so -40000 gives -32767 and an overlong digit run
// gives 32767. A hex escape with two digits carries its value as the parameter (e1 is 225); with
// one digit it has no parameter.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RtfParserEvents,
    testing::Values(
        TParserCase{"paragraph", "{\\rtf1\\ansi Hola\\par}", "T:Hola W:par E"},
        TParserCase{"textEndingGroupIsKept", "{\\rtf1\\ansi a{\\b x}b\\par}",
                    "T:a B W:b T:x E T:b W:par E"},
        TParserCase{"zeroParameter", "{\\rtf1\\ansi\\b0 x}", "W:b=0 T:x E"},
        TParserCase{"spaceAfterParameterConsumed", "{\\rtf1\\ansi\\fs20  x}", "W:fs=20 T: x E"},
        TParserCase{"negativeParameterSaturates", "{\\rtf1\\ansi\\fs-40000 x}", "W:fs=-32767 T:x E"},
        TParserCase{"longDigitRunSaturates", "{\\rtf1\\ansi\\fs99999999999999999999999 x}",
                    "W:fs=32767 T:x E"},
        TParserCase{"loneMinus", "{\\rtf1\\ansi\\li- x}", "W:li T:x E"},
        TParserCase{"hexEscape", "{\\rtf1\\ansi\\'e1}", "W:\\'=225 E"},
        TParserCase{"hexEscapeOneDigit", "{\\rtf1\\ansi\\'e}", "W:\\' E"},
        TParserCase{"escapedLiterals", "{\\rtf1\\ansi a\\\\b\\{c\\}}", "T:a\\b{c} E"},
        TParserCase{"ignorableDestinationMark", "{\\rtf1\\ansi{\\*\\generator x;}}",
                    "B W:\\* W:generator T:x; E E"},
        TParserCase{"tildeSymbol", "{\\rtf1\\ansi a\\~b}", "T:a W:\\~ T:b E"},
        TParserCase{"sourceLineBreaksDropped", "{\\rtf1\\ansi a\r\nb}", "T:ab E"},
        TParserCase{"backslashLineBreakIsParagraph", "{\\rtf1\\ansi a\\\nb}", "T:a W:par T:b E"},
        TParserCase{"textAfterLastParagraph", "{\\rtf1\\ansi a\\par b}", "T:a W:par T:b E"},
        TParserCase{"rawStructuralLookingBytesAreText", "{\\rtf1\\ansi \xDC\xFB\xFD}",
                    "T:\xDC\xFB\xFD E"},
        TParserCase{"unclosedGroupsCloseAtTheEnd", "{\\rtf1\\ansi{\\b abc", "B W:b T:abc E E"},
        TParserCase{"backslashAtTheEnd", "{\\rtf1\\ansi a\\", "T:a W: E"},
        TParserCase{"nonCharacterSetWordIsContent", "{\\rtf1\\deff0 x}", "W:deff=0 T:x E"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RtfParser, refusesWithoutEvents_whenTheHeaderIsMissing)
{
    // Rejected inputs include a bare text, a group without the header word, and "\rtfx1", where
    // the word is not rtf followed by a number.
    for (const std::string text : {"", "{", "Hola", "{\\pard x\\par}", "{\\rtfx1 a}"}) {
        // Starting at true shows that a false result came from Parse and was not just left unset.
        bool recognised = true;
        const std::string events = trace(text, &recognised);
        EXPECT_FALSE(recognised) << text;
        // No event fires for a rejected input, so sinks never see a partial document.
        EXPECT_EQ(events, "") << text;
    }
}

TEST(RtfParser, keepsVersionAndCharacterSet_fromTheHeader)
{
    TRTFParser parser("{\\rtf1\\ansi x}");
    ASSERT_TRUE(parser.Parse());
    // The version is the parameter of \rtf and the character set is the control word that follows
    // it.
    EXPECT_EQ(parser.version(), 1);
    EXPECT_EQ(parser.characterSet(), "ansi");
}

TEST(RtfParser, balancesGroupEvents_whenNestingIsFarDeeperThanAnyStack)
{
    // The test name says this nesting is far deeper than any stack. The parser still has to finish
    // and keep its group events balanced.
    const int depth = 200000;
    const std::string rtf = "{\\rtf1\\ansi " + std::string(depth, '{') + "x" + std::string(depth, '}') + "}";
    int begins = 0, ends = 0;
    std::string text;
    TRTFParser parser(rtf);
    parser.OnBeginGroup = [&] { ++begins; };
    parser.OnEndGroup = [&] { ++ends; };
    parser.OnContent = [&](const std::string& t) { text += t; };
    ASSERT_TRUE(parser.Parse());
    EXPECT_EQ(begins, depth);
    // Only the inner groups raise B, but every group, the outer one included, raises E, so ends
    // exceeds begins by one.
    EXPECT_EQ(ends, depth + 1);
    EXPECT_EQ(text, "x");
}

// Runs as "text" with the formatting that differs from the defaults in
// brackets: b bold, i italic, u underline, sN size in half points, fName,
// c#BBGGRR colour; "|" paragraph mark, "/" line break.
class TRunTrace : public IRTFContentSink {
public:
    std::string out;
    void onRTFText(const std::string& text, const TRTFTextAttributes& a) override
    {
        std::string tags;
        if (a.bold) tags += "b";
        if (a.italic) tags += "i";
        if (a.underline) tags += "u";
        // Only values that differ from the defaults are tagged, so a plain run prints as a bare
        // quoted text.
        if (a.fontSize != TRTFTextAttributes::defaultFontSize) tags += "s" + std::to_string(a.fontSize);
        if (!a.fontName.empty()) tags += "f" + a.fontName;
        if (a.color != TRTFTextAttributes::automaticColor) {
            char hex[16];
            // Colour prints as six hex digits with red in the low byte: \red255 in the table gives
            // c#0000FF.
            std::snprintf(hex, sizeof hex, "%06X", a.color);
            tags += std::string("c#") + hex;
        }
        out += "\"" + text + "\"" + (tags.empty() ? "" : "[" + tags + "]");
    }
    void onRTFParagraph(const TRTFTextAttributes&) override { out += "|"; }
    void onRTFLineBreak(const TRTFTextAttributes&) override { out += "/"; }
};

std::string runs(const std::string& rtf)
{
    TRTFContentReader reader(rtf);
    TRunTrace sink;
    // A failed read is recorded, not fatal, so the case still compares whatever runs were
    // produced.
    EXPECT_TRUE(reader.read(sink)) << rtf;
    return sink.out;
}

struct TRunCase {
    const char* name;
    std::string rtf;
    std::string runs;
};

class RtfContentRuns : public testing::TestWithParam<TRunCase> {};

TEST_P(RtfContentRuns, givesScopedRuns_forEachInput)
{
    EXPECT_EQ(runs(GetParam().rtf), GetParam().runs);
}

// The font table, colour table and generator destination must yield no text. Font 1's name carries
// a hex escape, which is checked in decoded form further down.
const std::string richEditHeader =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang3082{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}"
    "{\\f1\\fnil Bah\\'e1;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
    "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n";

// Unicode escapes with negative parameters are read as value plus 65536: -3913 gives U+F0B7, and
// -10179 followed by -8704 form the surrogate pair for U+1F600. In each case the single fallback
// character after the escape is skipped.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RtfContentRuns,
    testing::Values(
        TRunCase{"richEditDocument", richEditHeader + "\\pard\\f0\\fs20 Hola\\par\r\n}", "\"Hola\"[s20fArial]|"},
        TRunCase{"headerTablesNeverPrint", richEditHeader + "\\pard x\\par}", "\"x\"[fArial]|"},
        TRunCase{"boldScopedToItsGroup", "{\\rtf1\\ansi a{\\b b}c\\par}", "\"a\"\"b\"[b]\"c\"|"},
        TRunCase{"switchOffWithZero", "{\\rtf1\\ansi \\b a\\b0 b}", "\"a\"[b]\"b\""},
        TRunCase{"plainResets", "{\\rtf1\\ansi \\b\\i\\fs40 a\\plain b}", "\"a\"[bis40]\"b\""},
        TRunCase{"textEndingAGroupIsKept", "{\\rtf1\\ansi {\\i fin}}", "\"fin\"[i]"},
        TRunCase{"textAfterLastParagraphIsKept", "{\\rtf1\\ansi uno\\par dos}", "\"uno\"|\"dos\""},
        TRunCase{"hexEscapeDecoded", "{\\rtf1\\ansi Card\\'edaca}", "\"Card\"\"\xC3\xAD\"\"aca\""},
        TRunCase{"unicodeEscapeSkipsFallback", "{\\rtf1\\ansi \\u8364?5}", "\"\xE2\x82\xAC\"\"5\""},
        TRunCase{"negativeUnicodeEscape", "{\\rtf1\\ansi\\uc1 \\u-3913?}", "\"\xEF\x82\xB7\""},
        TRunCase{"surrogatePairJoined", "{\\rtf1\\ansi \\u-10179?\\u-8704?}", "\"\xF0\x9F\x98\x80\""},
        TRunCase{"rawHighBytesAreCharacters", "{\\rtf1\\ansi \xDC\xFB\xFD}", "\"\xC3\x9C\xC3\xBB\xC3\xBD\""},
        TRunCase{"colourFromTable", "{\\rtf1\\ansi{\\colortbl ;\\red255\\green0\\blue0;}\\cf1 r\\cf0 n}",
                 "\"r\"[c#0000FF]\"n\""},
        TRunCase{"tabAndLineBreak", "{\\rtf1\\ansi a\\tab b\\line c}", "\"a\"\"\t\"\"b\"/\"c\""},
        TRunCase{"unknownIgnorableDestinationSkipped", "{\\rtf1\\ansi {\\*\\unknown secreto}visible}",
                 "\"visible\""},
        TRunCase{"zeroOrNegativeSizeIgnored", "{\\rtf1\\ansi \\fs0 a\\fs-5 b}", "\"a\"\"b\""},
        TRunCase{"unclosedGroupsStillRead", "{\\rtf1\\ansi {\\b uno\\par {\\i dos", "\"uno\"[b]|\"dos\"[bi]"},
        TRunCase{"emptyBody", "{\\rtf1\\ansi}", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RtfContentReader, keepsFontNamesOutOfTheText_andDecodesThem)
{
    TRTFContentReader reader(richEditHeader + "x}");
    TRunTrace sink;
    ASSERT_TRUE(reader.read(sink));
    // The font names are collected from the table, indexed by their \f number, and none of the
    // table text reaches the sink.
    ASSERT_EQ(reader.fontNames().size(), 2u);
    EXPECT_EQ(reader.fontNames().at(1), "Bah\xC3\xA1");
    // The body never selects \f0, so the Arial tag comes from \deff0 as the default font.
    EXPECT_EQ(sink.out, "\"x\"[fArial]");
}

TEST(RtfContentReader, readsEveryWordAndRestoresFormatting_whenNestingPassesItsStateSlots)
{
    // The test name says this depth passes the reader's state slots. Every word must still be
    // read, and each closing brace must restore the formatting in force before its group opened.
    const int depth = 150;
    std::string rtf = "{\\rtf1\\ansi {\\b ";
    for (int i = 0; i < depth; ++i) rtf += "{\\i w" + std::to_string(i) + " ";
    rtf += std::string(depth, '}') + "} after\\par}";
    TRTFContentReader reader(rtf);
    TRunTrace sink;
    ASSERT_TRUE(reader.read(sink));
    // The reported depth counts the bold group plus the 150 italic groups. The outermost rtf group
    // is not counted.
    EXPECT_EQ(reader.deepestGroup(), static_cast<std::size_t>(depth + 1));
    for (int i = 0; i < depth; ++i) EXPECT_NE(sink.out.find("\"w" + std::to_string(i) + " \""), std::string::npos) << i;
    // An untagged " after" shows that bold and italic ended when their groups closed, even beyond
    // the slotted depth.
    EXPECT_NE(sink.out.find("\" after\"|"), std::string::npos) << "formatting leaked out of the groups";
}

TEST(RtfContentReader, refusesPlainText_withoutRuns)
{
    TRTFContentReader reader("Conclusión normal");
    TRunTrace sink;
    // Without the header the read fails before any callback, so the sink stays empty.
    EXPECT_FALSE(reader.read(sink));
    EXPECT_EQ(sink.out, "");
}

} // namespace
