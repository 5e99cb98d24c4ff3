/*
 * Checks how results are written to and read back from the study file's XML. elementTag picks each
 * kind's tag, writeResult fills that element, and writeResultSet writes every result of a set by
 * name in byte order. Numbers go out with six significant digits and a dot, whatever the active
 * locale, and each list ends every number with a space. readResultSet and readResult read them
 * back. Elements with an unknown name, a tag that does not fit the kind, or a count out of range
 * are skipped. Short lists are read only as far as they go, and a count that is no integer throws
 * EAppError.
 */
#include "engine/ResultXml.h"
#include "engine/TErgoResultSet.h"
#include "engine/TEventList.h"
#include "engine/TSumGroupTrend.h"
#include "engine/TCountGroupTrend.h"
#include "engine/TValue.h"
#include "engine/TValueArray.h"
#include "platform/base/Errors.h"
#include "platform/xml/TXmlDocument.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// A result written into its own element and serialised, as the study file does.
std::string elementText(const TResult& result, const char* name = "R")
{
    TXmlDocument doc;
    // The result element is placed under a resultSet root, as writeResultSet would place it.
    TXmlDocument::create(doc, "resultSet", false);
    pugi::xml_node e = doc.root().append_child(resultxml::elementTag(result.getType()));
    e.append_attribute("name") = name;
    resultxml::writeResult(e, result);
    std::string text = doc.toText();
    const std::string open = "<resultSet>";
    // Keeps the text after "<resultSet>" and drops the last 12 characters, the length of
    // "</resultSet>", so only the result element itself is compared.
    return text.substr(text.find(open) + open.size(), text.size() - text.find(open) - open.size() - 12);
}

// Parses `<resultSet>children</resultSet>` and returns the document.
void parse(TXmlDocument& doc, const std::string& children)
{
    // A failed ASSERT here ends only parse, not the calling test.
    ASSERT_TRUE(doc.loadText("<?xml version='1.0' encoding='ISO-8859-1'?><ergoStudy><resultSet>" + children +
                             "</resultSet></ergoStudy>"));
}

TEST(ResultXml, eachKindIsWrittenInCFormatsWhateverTheLocale)
{
    // The expected texts use dots, so a locale with a comma decimal separator must not change what
    // is written.
    TCommaLocale comma;
    TValue value;
    value.value = 1234567.0;
    TValueArray array;
    array.values = {1.5, -0.25, 100.0};
    TValueArray emptyArray;
    TEvent event("", 1234.5678, 0.5, 3.0);
    TEventList list;
    list.events = {TEvent("", 10.0, 2.0, 2.0), TEvent("", 100.25, 4.0, 4.0)};
    TTrend trend;
    trend.add(1234.5678, 0.00001);
    TSumGroupTrend bins;
    bins.setBins(3600.0, 2);
    bins.add(3700.0, 9.0);

    struct Case { const TResult* result; const char* xml; };
    for (const Case& c : {
             // 1234567 with six significant digits is written as 1.23457e+06; an event's 1234.5678
             // likewise becomes 1234.57.
             Case{&value, "<valueResult name='R' value='1.23457e+06'/>"},
             Case{&array, "<valueArrayResult name='R' count='3'><values>1.5 -0.25 100 </values></valueArrayResult>"},
             Case{&emptyArray, "<valueArrayResult name='R' count='0'><values/></valueArrayResult>"},
             Case{&event, "<eventResult name='R' timestamp='1234.57' duration='0.5' value='3'/>"},
             Case{&list, "<eventListResult name='R' count='2'><timestamps>10 100.25 </timestamps>"
                         "<durations>2 4 </durations><values>2 4 </values></eventListResult>"},
             Case{&trend, "<trendResult name='R' count='1'><timestamps>1234.57 </timestamps>"
                          "<values>1e-05 </values></trendResult>"},
             // A group trend is written bin by bin: bin starts and contents.
             Case{&bins, "<trendResult name='R' count='2'><timestamps>0 3600 </timestamps>"
                         "<values>0 9 </values></trendResult>"}}) {
        EXPECT_EQ(elementText(*c.result), c.xml);
    }
}

TEST(ResultXml, resultSetRoundTripsThroughAFile)
{
    TCommaLocale comma;
    TErgoResultSet written;
    static_cast<TValue*>(written.getResult("MAX_BPM"))->value = 171.0;
    static_cast<TValue*>(written.getResult("MAX_METS"))->value = 12.345678;
    static_cast<TValueArray*>(written.getResult("BPM_PER_STAGE"))->values = {72, 95, 120.5};
    auto* st = static_cast<TTrend*>(written.getResult("STLEVEL_TREND(10)"));
    st->add(1234.5678, -12.0);
    st->add(1235.5, 3.25);

    TXmlDocument doc;
    TXmlDocument::create(doc, "ergoStudy");
    pugi::xml_node element = resultxml::writeResultSet(doc.root(), written);
    // All 82 results are written, the unset ones too, starting with the first name in byte order.
    EXPECT_EQ(xmlnode::elementChildren(element).size(), 82u);
    EXPECT_STREQ(xmlnode::elementChildren(element)[0].attribute("name").value(), "BPM_PER_STAGE");

    TXmlDocument back;
    ASSERT_TRUE(back.loadText(doc.toText()));
    TErgoResultSet read;
    resultxml::readResultSet(back.root(), read);
    EXPECT_DOUBLE_EQ(static_cast<TValue*>(read.getResult("MAX_BPM"))->value, 171.0);
    // Six significant digits are what the file keeps.
    EXPECT_DOUBLE_EQ(static_cast<TValue*>(read.getResult("MAX_METS"))->value, 12.3457);
    EXPECT_EQ(static_cast<TValueArray*>(read.getResult("BPM_PER_STAGE"))->values, (std::vector<double>{72, 95, 120.5}));
    // A result absent from the written values reads back empty.
    EXPECT_TRUE(static_cast<TValueArray*>(read.getResult("SYS_BP_PER_STAGE"))->values.empty());
    const auto* stBack = static_cast<TTrend*>(read.getResult("STLEVEL_TREND(10)"));
    ASSERT_EQ(stBack->getCount(), 2);
    EXPECT_DOUBLE_EQ(stBack->getTime(0), 1234.57);
    EXPECT_DOUBLE_EQ(stBack->getValue(0), -12.0);
    EXPECT_DOUBLE_EQ(stBack->getTime(1), 1235.5);
    EXPECT_EQ(static_cast<TTrend*>(read.getResult("STLEVEL_TREND(1)"))->getCount(), 0);
}

// The set writes the times that trends share once and copies the text:
// every trend must still get its own times, whether it stands with the
// others, lags a point behind them or has parted from them.
TEST(ResultXml, trendsSharingTimesEachWriteTheirOwn)
{
    TErgoResultSet set;
    const auto trend = [&](const char* name) { return static_cast<TTrend*>(set.getResult(name)); };
    for (int beat = 0; beat < 5; ++beat) {
        const double t = 60.0 + 0.844 * beat;
        for (const char* name : {"STLEVEL_TREND(0)", "STLEVEL_TREND(1)", "STSLOPE_TREND(0)", "BPM_TREND", "METS_TREND"}) {
            trend(name)->add(t, beat * 0.1);
        }
        // This trend stops one beat early and so lags the others by a point.
        if (beat < 4) trend("STSLOPE_TREND(1)")->add(t, -1.0);                  // one point behind
        // At beat 2 this trend takes 60 + 0.844 * 2 + 0.004 = 61.692 instead of 61.688, and parts
        // from the shared times there.
        trend("STLEVEL_TREND(2)")->add(beat == 2 ? t + 0.004 : t, 2.0);     // parts at the third
    }
    TXmlDocument doc;
    TXmlDocument::create(doc, "ergoStudy");
    pugi::xml_node element = resultxml::writeResultSet(doc.root(), set);
    // Each element copied out alone must serialise exactly as its result written on its own, so
    // any text copied from shared times matches what the trend itself holds.
    for (pugi::xml_node child : xmlnode::elementChildren(element)) {
        const char* name = child.attribute("name").value();
        TXmlDocument alone;
        TXmlDocument::create(alone, "x", false);
        alone.root().append_copy(child);
        const std::string whole = alone.toText();
        // Skips "<x>" (3 characters) and drops "</x>" (4 characters) from the end.
        EXPECT_EQ(whole.substr(whole.find("<x>") + 3, whole.size() - whole.find("<x>") - 7),
                  elementText(*set.getResult(name), name));
    }
    // Answers the timestamps text of the trendResult with this name, or "absent" when none has it.
    const auto timesOf = [&](const char* name) {
        for (pugi::xml_node n : xmlnode::descendants(element, "trendResult")) {
            if (std::string_view(n.attribute("name").value()) == name) return xmlnode::childText(n, "timestamps");
        }
        return std::string("absent");
    };
    // Four times, one short of the others, with none borrowed from the fifth beat.
    EXPECT_EQ(timesOf("STSLOPE_TREND(1)"), "60 60.844 61.688 62.532 ");
    // The third time is the trend's own 61.692, not the shared 61.688.
    EXPECT_EQ(timesOf("STLEVEL_TREND(2)"), "60 60.844 61.692 62.532 63.376 ");
    EXPECT_EQ(timesOf("STSLOPE_TREND(0)"), "60 60.844 61.688 62.532 63.376 ");
}

TEST(ResultXml, analysisKindsRoundTrip)
{
    TCommaLocale comma;
    TEventList runs("Eventos de taquicardia");
    runs.events = {TEvent("", 100.0, 4.0, 4.0), TEvent("", 3599.25, 1.5, 3.0)};
    TEvent longest("", 100.0, 4.0, 4.0);
    TSumGroupTrend beats;
    // 21 s falls in bin 0 and 7300 s in bin 2 (7300 / 3600 cuts to 2).
    beats.setBins(3600.0, 24);
    beats.add(21.0, 9.0);
    beats.add(7300.0, 12.0);

    TXmlDocument doc;
    parse(doc, elementText(runs) + elementText(longest) + elementText(beats));
    auto kids = xmlnode::elementChildren(doc.root().child("resultSet"));
    ASSERT_EQ(kids.size(), 3u);

    TEventList runsBack;
    resultxml::readResult(kids[0], runsBack);
    ASSERT_EQ(runsBack.events.size(), 2u);
    EXPECT_DOUBLE_EQ(runsBack.events[1].timestamp, 3599.25);
    EXPECT_DOUBLE_EQ(runsBack.events[1].duration, 1.5);
    EXPECT_DOUBLE_EQ(runsBack.events[1].value, 3.0);

    TEvent longestBack;
    resultxml::readResult(kids[1], longestBack);
    EXPECT_DOUBLE_EQ(longestBack.timestamp, 100.0);
    EXPECT_DOUBLE_EQ(longestBack.value, 4.0);

    // A sum trend laid out the same way folds the written bins back into place.
    TSumGroupTrend beatsBack;
    // The bins are laid out the same way before reading, so each written bin folds back into its
    // own slot.
    beatsBack.setBins(3600.0, 24);
    resultxml::readResult(kids[2], beatsBack);
    for (int i = 0; i < 24; ++i) EXPECT_DOUBLE_EQ(beatsBack.getValue(i), beats.getValue(i)) << i;
}

TEST(ResultXml, shortListsTakeOnlyWhatIsThere)
{
    TXmlDocument doc;
    // Each kind is given lists that are short, unreadable in places, or longer than the count.
    parse(doc,
          "<valueArrayResult name='a' count='4'><values>1 x2 3</values></valueArrayResult>"
          "<eventListResult name='e' count='5'><timestamps>1 2 3</timestamps><durations>4 5</durations>"
          "<values>6 7 8</values></eventListResult>"
          "<trendResult name='t' count='1'><timestamps>1 2</timestamps><values>3 4</values></trendResult>"
          "<valueResult name='v'/>");
    auto kids = xmlnode::elementChildren(doc.root().child("resultSet"));
    TValueArray a;
    resultxml::readResult(kids[0], a);
    // The unreadable "x2" reads as 0 and the fourth value, missing, also reads as 0: the count
    // sets the length.
    EXPECT_EQ(a.values, (std::vector<double>{1, 0, 3, 0}));
    TEventList e;
    resultxml::readResult(kids[1], e);
    // The durations hold only 2 of the 5 counted events, so the shortest list bounds what is read.
    ASSERT_EQ(e.events.size(), 2u);
    EXPECT_DOUBLE_EQ(e.events[1].duration, 5.0);
    EXPECT_DOUBLE_EQ(e.events[1].value, 7.0);
    TTrend t;
    resultxml::readResult(kids[2], t);
    // The count of 1 bounds the trend although two points are written.
    ASSERT_EQ(t.getCount(), 1);
    EXPECT_DOUBLE_EQ(t.getValue(0), 3.0);
    TValue v;
    v.value = 5.0;
    resultxml::readResult(kids[3], v);
    // A value element without a value attribute sets the result to 0, replacing the 5.
    EXPECT_DOUBLE_EQ(v.value, 0.0);
}

TEST(ResultXml, hostileElementsAreSkipped)
{
    TErgoResultSet set;
    static_cast<TValue*>(set.getResult("MAX_BPM"))->value = 150.0;
    static_cast<TValueArray*>(set.getResult("BPM_PER_STAGE"))->values = {1.0};
    TXmlDocument doc;
    parse(doc,
          // a name the set does not hold, and no name at all
          "<valueResult name='NO_SUCH' value='1'/><valueResult value='2'/>"
          // a tag that does not fit the named result's kind
          "<trendResult name='MAX_BPM' count='1'><timestamps>1</timestamps><values>2</values></trendResult>"
          "<valueResult name='BPM_TREND' value='3'/>"
          // counts no study can have
          "<valueArrayResult name='BPM_PER_STAGE' count='-3'><values>9</values></valueArrayResult>"
          "<valueArrayResult name='SYS_BP_PER_STAGE' count='2000000000'><values>9</values></valueArrayResult>"
          "<eventListResult name='DIA_BP_PER_STAGE' count='1'/>"
          "<trendResult name='DP_TREND' count='-1'><timestamps>1</timestamps><values>2</values></trendResult>"
          // an unknown tag
          "<blobResult name='MAX_DP' value='4'/>"
          // and one good element after all of them
          "<valueResult name='MAX_METS' value='11.5'/>");
    // Each skipped element must leave its result as it was, and reading must go on to the good
    // element at the end.
    resultxml::readResultSet(doc.root(), set);
    // A trendResult tag naming a value result is skipped, so 150 stays.
    EXPECT_DOUBLE_EQ(static_cast<TValue*>(set.getResult("MAX_BPM"))->value, 150.0);
    EXPECT_EQ(static_cast<TTrend*>(set.getResult("BPM_TREND"))->getCount(), 0);
    // A negative count is skipped, keeping the one value set before.
    EXPECT_EQ(static_cast<TValueArray*>(set.getResult("BPM_PER_STAGE"))->values, std::vector<double>{1.0});
    EXPECT_TRUE(static_cast<TValueArray*>(set.getResult("SYS_BP_PER_STAGE"))->values.empty());
    // An eventListResult tag naming a value array is skipped.
    EXPECT_TRUE(static_cast<TValueArray*>(set.getResult("DIA_BP_PER_STAGE"))->values.empty());
    EXPECT_EQ(static_cast<TTrend*>(set.getResult("DP_TREND"))->getCount(), 0);
    // An unknown tag is skipped and MAX_DP keeps its default of 0.
    EXPECT_DOUBLE_EQ(static_cast<TValue*>(set.getResult("MAX_DP"))->value, 0.0);
    EXPECT_DOUBLE_EQ(static_cast<TValue*>(set.getResult("MAX_METS"))->value, 11.5);
}

TEST(ResultXml, aCountThatIsNoIntegerEndsTheReading)
{
    // Text, an empty string, a fraction and a number past the int range all throw, unlike the
    // negative or oversized counts above, which are integers and are only skipped.
    for (const char* count : {"abc", "", "1.5", "99999999999"}) {
        TErgoResultSet set;
        TXmlDocument doc;
        parse(doc, std::string("<valueArrayResult name='BPM_PER_STAGE' count='") + count + "'/>");
        EXPECT_THROW(resultxml::readResultSet(doc.root(), set), EAppError) << count;
    }
}

TEST(ResultXml, documentWithoutResultSetChangesNothing)
{
    TErgoResultSet set;
    static_cast<TValue*>(set.getResult("MAX_BPM"))->value = 150.0;
    TXmlDocument doc;
    // With no resultSet element there is nothing to read and the set keeps its values.
    ASSERT_TRUE(doc.loadText("<ergoStudy version='1'><protocol/></ergoStudy>"));
    resultxml::readResultSet(doc.root(), set);
    EXPECT_DOUBLE_EQ(static_cast<TValue*>(set.getResult("MAX_BPM"))->value, 150.0);
}

}  // namespace
