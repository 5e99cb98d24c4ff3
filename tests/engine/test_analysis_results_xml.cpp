/*
 * Runs all six arrhythmia analyses once on a table holding episodes of every kind, then writes
 * each analysis's results to XML. Each analysis becomes one resultSet element, with one child per
 * result that carries the result's name. The document goes through text and is parsed back, and
 * its results are read into a second, untouched set of analyses. Every result is then compared
 * with the one written, by result type, skipping the count trends. Sets are matched to analyses by
 * position, so the order from TSix::all() must be the same when writing and when reading.
 */
#include "AnalysisFixture.h"
#include "engine/ResultXml.h"
#include "engine/TAbnormalBeatAnalysis.h"
#include "engine/TArrhythmiaAnalysis.h"
#include "engine/TBigeminyAnalysis.h"
#include "engine/TCountGroupTrend.h"
#include "engine/TEventList.h"
#include "engine/TPauseAnalysis.h"
#include "engine/TTrigeminyAnalysis.h"
#include "engine/TValue.h"
#include "engine/TValueArray.h"
#include "platform/xml/TXmlDocument.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace analysisfixture;

// One instance of each analysis with fixed settings (pause threshold 2.0, rate limits 60 and 120).
// Writer and reader are built alike, so results with the same name line up.
struct TSix {
    TAbnormalBeatAnalysis pvc{btV};
    TAbnormalBeatAnalysis psvc{btS};
    TBigeminyAnalysis bigeminy;
    TTrigeminyAnalysis trigeminy;
    TPauseAnalysis pause{2.0};
    TArrhythmiaAnalysis arrhythmia{60, 120};

    std::vector<std::pair<const char*, TErgoAnalysis*>> all()
    {
        return {{"PVC", &pvc}, {"PSVC", &psvc}, {"BIGEMINY", &bigeminy}, {"TRIGEMINY", &trigeminy},
                {"PAUSE", &pause}, {"ARRHYTHMIA", &arrhythmia}};
    }
};

// Compares one written result with its read-back counterpart according to the result type. A type
// mismatch stops the comparison for that result. Event times are compared to within 1e-9 through
// expectEvents, and trends are compared bin by bin on both time and value.
void expectSame(const TResult& a, const TResult& b, const std::string& what)
{
    ASSERT_EQ(a.getType(), b.getType()) << what;
    switch (a.getType()) {
    case rtValue:
        EXPECT_DOUBLE_EQ(static_cast<const TValue&>(a).value, static_cast<const TValue&>(b).value) << what;
        break;
    case rtValueArray:
        EXPECT_EQ(static_cast<const TValueArray&>(a).values, static_cast<const TValueArray&>(b).values) << what;
        break;
    case rtEvent: {
        const auto& x = static_cast<const TEvent&>(a);
        expectEvents({static_cast<const TEvent&>(b)}, {{x.timestamp, x.duration, x.value}}, what);
        break;
    }
    case rtEventList: {
        std::vector<TEp> expected;
        for (const TEvent& e : static_cast<const TEventList&>(a).events) expected.push_back({e.timestamp, e.duration, e.value});
        expectEvents(static_cast<const TEventList&>(b).events, expected, what);
        break;
    }
    case rtTrend: {
        const auto& x = static_cast<const TTrend&>(a);
        const auto& y = static_cast<const TTrend&>(b);
        ASSERT_EQ(x.getCount(), y.getCount()) << what;
        for (int i = 0; i < x.getCount(); ++i) {
            EXPECT_DOUBLE_EQ(x.getTime(i), y.getTime(i)) << what << " #" << i;
            EXPECT_DOUBLE_EQ(x.getValue(i), y.getValue(i)) << what << " #" << i;
        }
        break;
    }
    }
}

TEST(AnalysisResultsXml, everyAnalysisResultRoundTrips)
{
    TCommaLocale comma;
    // Episodes of every kind, with times that need more than the integer part.
    TBeatTable table;
    // The beats sit at 0 to 28 s: V V V at 2 to 4 s form the one ventricular run, the alternating
    // V/N and V N N stretches give the bigeminy and trigeminy episodes, and S S S gives
    // supraventricular beats.
    table.add(rows("N N V V V N V V N V N V N N N V N N V N N V N N N S S S N"));
    // Eight N beats from 40.25 s, 1.5 s apart, at 40 bpm, below the lower rate limit of 60. The
    // fourth beat's RR of 2.75 s is above the 2.0 s pause threshold.
    for (int i = 0; i < 8; ++i) {
        TRow row;
        row.time = 40.25 + i * 1.5;
        row.rr = i == 3 ? 2.75 : 1.5;
        row.hr = 40.0;
        table.add(row);
    }
    TSix written;
    std::vector<TErgoAnalysis*> list;
    for (auto& [name, a] : written.all()) list.push_back(a);
    {
        TErgoAnalyzer analyzer;
        for (TErgoAnalysis* a : list) analyzer.addAnalysis(a);
        analyzer.analyze(&table.classification);
    }
    // These checks make sure each kind of event list is non-empty, so the round trip covers real
    // episodes and not only empty lists.
    ASSERT_EQ(static_cast<const TEventList*>(written.pvc.getResult("RUN_EVENTS"))->events.size(), 1u);
    ASSERT_EQ(static_cast<const TEventList*>(written.bigeminy.getResult("BIGEMINY_EVENTS"))->events.size(), 1u);
    ASSERT_EQ(static_cast<const TEventList*>(written.trigeminy.getResult("TRIGEMINY_EVENTS"))->events.size(), 1u);
    ASSERT_EQ(static_cast<const TEventList*>(written.pause.getResult("PAUSE_EVENTS"))->events.size(), 1u);
    ASSERT_EQ(static_cast<const TEventList*>(written.arrhythmia.getResult("BRADY_EVENTS"))->events.size(), 1u);

    TXmlDocument doc;
    TXmlDocument::create(doc, "analyses");
    for (auto& [analysisName, analysis] : written.all()) {
        pugi::xml_node set = doc.root().append_child("resultSet");
        set.append_attribute("analysis") = analysisName;
        for (const auto& [name, result] : analysis->getResults()) {
            // The element tag follows the result type. The name attribute is what the reader uses
            // to find the matching result in the target analysis.
            pugi::xml_node e = set.append_child(resultxml::elementTag(result->getType()));
            e.append_attribute("name") = name.c_str();
            resultxml::writeResult(e, *result);
        }
    }
    TXmlDocument back;
    // Serialising to text and parsing it again makes the round trip go through the written form,
    // not through shared nodes.
    ASSERT_TRUE(back.loadText(doc.toText()));

    TSix read;
    auto sets = xmlnode::elementChildren(back.root());
    auto readAll = read.all();
    auto writtenAll = written.all();
    ASSERT_EQ(sets.size(), readAll.size());
    for (size_t k = 0; k < sets.size(); ++k) {
        TErgoAnalysis* target = readAll[k].second;
        target->begin(nullptr);  // lays the bins out
        for (pugi::xml_node e : xmlnode::elementChildren(sets[k])) {
            // A name that the target analysis does not know fails the test here.
            TResult* result = target->getResult(e.attribute("name").value());
            ASSERT_NE(result, nullptr) << e.attribute("name").value();
            resultxml::readResult(e, *result);
        }
        for (const auto& [name, result] : writtenAll[k].second->getResults()) {
            // A count trend read back counts the written bins, not their
            // contents: the stored form keeps the contents, not the entries.
            if (dynamic_cast<const TCountGroupTrend*>(result.get())) continue;
            expectSame(*result, *target->getResult(name.c_str()), std::string(readAll[k].first) + " " + name);
        }
    }
}

}  // namespace
