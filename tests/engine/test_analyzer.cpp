/*
 * Checks the order in which TErgoAnalyzer calls its analyses and observers. A spy analysis and a
 * spy observer append each call they receive to one shared log. Offline runs are checked for the
 * reset, start, per-beat, finish order, the skipping of deleted beats and the progress reports
 * every thousand beats. An online run checks that the analyzer listens to a detector between begin
 * and end, and that observers hear nothing from it.
 */
#include "AnalysisFixture.h"
#include "engine/IErgoAnalyzerObserver.h"
#include "engine/TErgoAnalyzer.h"
#include "signal/TOnlineQRSDetector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace analysisfixture;

// Writes every call it receives into a shared log.
class TSpyAnalysis : public TErgoAnalysis {
public:
    // Holds a reference to the journal, which must outlive the spy.
    TSpyAnalysis(const char* tag, std::vector<std::string>& journal) : name(tag), log(journal) {}
    void reset() override { log.push_back(name + ".reset"); }
    void processBeat(const TBeat* beat) override
    {
        // An entry such as "A.beat1V" records the beat id, plus V when the beat's basic type is
        // ventricular, so the log shows both the order and the classification each analysis saw.
        log.push_back(name + ".beat" + std::to_string(beat->id) + (basicTypeOf(beat) == btV ? "V" : ""));
    }
    void finish() override { log.push_back(name + ".finish"); }

private:
    std::string name;
    std::vector<std::string>& log;
};

class TSpyObserver : public IErgoAnalyzerObserver {
public:
    explicit TSpyObserver(std::vector<std::string>& journal) : log(journal) {}
    void onStart(int beatCount) override { log.push_back("start" + std::to_string(beatCount)); }
    void onProgress(int beatsDone) override { log.push_back("progress" + std::to_string(beatsDone)); }
    void onFinish() override { log.push_back("finish"); }

private:
    std::vector<std::string>& log;
};

using TLog = std::vector<std::string>;

TEST(ErgoAnalyzer, analysesSeeValidBeatsInOrderBetweenStartAndFinish)
{
    struct TCase { const char* what; const char* beats; TLog expected; };
    // The count given to start comes from the class beat lists, which hold only beats with a class
    // id above 0. So "Q Q" starts with 0 yet both beats are analysed, and in "V X V" the deleted
    // beat 1 is neither counted nor passed on.
    const std::vector<TCase> cases = {
        {"empty beat list", "", {"A.reset", "B.reset", "start0", "A.finish", "B.finish", "finish"}},
        {"A before B on every beat", "N V",
         {"A.reset", "B.reset", "start2", "A.beat0", "B.beat0", "A.beat1V", "B.beat1V", "A.finish", "B.finish", "finish"}},
        // Unclassified beats are analysed though they are not in the total.
        {"all unclassified", "Q Q", {"A.reset", "B.reset", "start0", "A.beat0", "B.beat0", "A.beat1", "B.beat1",
                                     "A.finish", "B.finish", "finish"}},
        {"deleted beats are skipped", "V X V",
         {"A.reset", "B.reset", "start2", "A.beat0V", "B.beat0V", "A.beat2V", "B.beat2V", "A.finish", "B.finish",
          "finish"}},
    };
    for (const TCase& c : cases) {
        TLog log;
        TSpyAnalysis a("A", log), b("B", log);
        TSpyObserver observer(log);
        TBeatTable table;
        table.add(rows(c.beats));
        table.observers.push_back(&observer);
        table.run({&a, &b});
        EXPECT_EQ(log, c.expected) << c.what;
        // The analysis keeps the classification that was passed to analyze.
        EXPECT_EQ(a.getClassification(), &table.classification) << c.what;
    }
}

TEST(ErgoAnalyzer, progressEveryThousandBeatsNeverForTheRemainder)
{
    TLog log;
    TLog progress;
    TSpyObserver observer(progress);
    TSpyAnalysis a("A", log);
    TBeatTable table;
    // 2500 valid beats, 1 s apart, are followed by two deleted ones. Progress is reported at 1000
    // and 2000 only, with no report for the last 500 beats or at the end.
    for (int i = 0; i < 2500; ++i) {
        TRow row;
        row.time = i;
        table.add(row);
    }
    table.add(rows("X@2500 X@2501"));
    table.observers.push_back(&observer);
    table.run({&a});
    EXPECT_EQ(progress, (TLog{"start2500", "progress1000", "progress2000", "finish"}));
    EXPECT_EQ(log.size(), 2502u);  // reset, 2500 beats, finish
}

// A detector that finds nothing by itself and emits the beats it is given.
class TBeatFeeder : public TOnlineQRSDetector {
public:
    // Never detects a beat itself; emit hands a beat straight to the detector's observers.
    int detectLead(int, int, int, BeatData*) override { return 0; }
    void emit(TBeat* beat) { notifyBeat(beat); }
    size_t observerCount() const { return observers.size(); }
};

TEST(ErgoAnalyzer, onlineRunObservesTheDetectorUntilEnd)
{
    TLog log;
    TLog progress;
    TSpyObserver observer(progress);
    TSpyAnalysis a("A", log);
    TBeatFeeder detector;
    TErgoAnalyzer analyzer;
    analyzer.addAnalysis(&a);
    analyzer.addObserver(&observer);
    // Beginning with a detector registers the analyzer as that detector's only observer.
    analyzer.begin(nullptr, &detector);
    EXPECT_EQ(detector.observerCount(), 1u);
    TBeat beat;
    beat.id = 7;
    detector.emit(&beat);
    // Validity is the caller's business here.
    beat.valid = false;
    beat.id = 8;
    analyzer.processBeat(&beat);
    analyzer.end();
    EXPECT_EQ(detector.observerCount(), 0u);
    // After end the analyzer is no longer registered, so this beat is not logged a second time.
    detector.emit(&beat);
    EXPECT_EQ(log, (TLog{"A.reset", "A.beat7", "A.beat8", "A.finish"}));
    // Observers hear only of offline runs.
    EXPECT_TRUE(progress.empty());
}

}  // namespace
