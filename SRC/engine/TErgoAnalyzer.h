#pragma once
// Feeds beats to a list of analyses: over a stored classification in one
// pass (analyze), or live as an observer of the online QRS detector.
#include "signal/IOnlineQRSDetectorObserver.h"

#include <vector>

class IErgoAnalyzerObserver;
class TBeat;
class TBeatClassification;
class TErgoAnalysis;
class TOnlineQRSDetector;

class TErgoAnalyzer : public IOnlineQRSDetectorObserver {
public:
    TErgoAnalyzer() = default;
    TErgoAnalyzer(const TErgoAnalyzer&) = delete;
    TErgoAnalyzer& operator=(const TErgoAnalyzer&) = delete;
    ~TErgoAnalyzer() override = default;

    void onBeat(TOnlineQRSDetector* detector, TBeat* beat) override;

    // Neither list owns its entries; there is no removal.
    void addAnalysis(TErgoAnalysis* analysis);
    void addObserver(IErgoAnalyzerObserver* observer);

    // With a detector, the analyzer observes it until end().
    void begin(TBeatClassification* classification, TOnlineQRSDetector* beatDetector);
    // Every analysis in the order added; the beat's validity is the caller's.
    void processBeat(const TBeat* beat);
    void end();

    // One pass over the classification's beat list, valid beats only,
    // reading into a single reused beat record.
    void analyze(TBeatClassification* classification);

private:
    TOnlineQRSDetector* detector = nullptr;
    std::vector<TErgoAnalysis*> analyses;
    std::vector<IErgoAnalyzerObserver*> observers;
};
