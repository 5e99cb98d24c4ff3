#pragma once
// Counts the beats of one basic type (ventricular for "PVC",
// supraventricular for "PSVC") and groups consecutive ones into isolated
// beats, pairs (two) and runs (three or more).
#include "engine/TErgoAnalysis.h"

#include <cstdint>

class TCountGroupTrend;
class TEvent;
class TEventList;
class TValue;

class TAbnormalBeatAnalysis : public TErgoAnalysis {
public:
    explicit TAbnormalBeatAnalysis(int basicBeatType);

    void reset() override;
    void processBeat(const TBeat* beat) override;
    void finish() override;

    int getBeatType() const { return beatType; }

private:
    // Records the run under way as ended by a beat starting at `t`.
    void closeRun(double t);

    TValue* totalCount;
    TValue* pairCount;
    TValue* runCount;
    TEvent* maxRun;
    TCountGroupTrend* totalCountPerHour;
    TCountGroupTrend* pairCountPerHour;
    TCountGroupTrend* runCountPerHour;
    TCountGroupTrend* eventsPerMinute;
    TEventList* pairEvents;
    TEventList* runEvents;
    int32_t runLength = 0;
    double runStart = 0.0;
    int32_t beatType;
    double lastBeatEnd = 0.0;
};
