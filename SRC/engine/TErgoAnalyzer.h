#pragma once
// Feeds beats to a list of analyses over a stored classification in one
// pass (analyze), or beat by beat between begin and end.
#include <vector>

class IErgoAnalyzerObserver;
class TBeat;
class TBeatClassification;
class TErgoAnalysis;

class TErgoAnalyzer {
public:
    TErgoAnalyzer() = default;
    TErgoAnalyzer(const TErgoAnalyzer&) = delete;
    TErgoAnalyzer& operator=(const TErgoAnalyzer&) = delete;
    virtual ~TErgoAnalyzer() = default;

    // Neither list owns its entries; there is no removal.
    void addAnalysis(TErgoAnalysis* analysis);
    void addObserver(IErgoAnalyzerObserver* observer);

    void begin(TBeatClassification* classification);
    // Every analysis in the order added; the beat's validity is the caller's.
    void processBeat(const TBeat* beat);
    void end();

    // One pass over the classification's beat list, valid beats only,
    // reading into a single reused beat record.
    void analyze(TBeatClassification* classification);

private:
    std::vector<TErgoAnalysis*> analyses;
    std::vector<IErgoAnalyzerObserver*> observers;
};
