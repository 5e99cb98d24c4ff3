#pragma once
// Every beat whose RR interval exceeds a limit is a pause, reported as the
// span from the previous beat's fiducial point to this one's.
#include "engine/TErgoAnalysis.h"

class TCountGroupTrend;
class TEventList;
class TValue;

class TPauseAnalysis : public TErgoAnalysis {
public:
    explicit TPauseAnalysis(double intervalSeconds);

    void reset() override;
    void processBeat(const TBeat* beat) override;
    // A pause belongs to the beat that ends it: nothing is ever under way.
    void finish() override {}

    double interval;  // s; the arrhythmia view captions its list with it

private:
    TValue* pauseCount;
    TCountGroupTrend* pausesPerHour;
    TEventList* pauseEvents;
};
