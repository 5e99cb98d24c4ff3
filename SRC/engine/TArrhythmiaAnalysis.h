#pragma once
// Episodes of bradycardia and tachycardia: stretches of beats whose heart
// rate stays strictly below (above) a limit for at least 5 s.
#include "engine/TErgoAnalysis.h"

#include <cstdint>

class TCountGroupTrend;
class TEventList;
class TSumGroupTrend;

class TArrhythmiaAnalysis : public TErgoAnalysis {
public:
    TArrhythmiaAnalysis(int bradycardiaBPM, int tachycardiaBPM);

    void reset() override;
    void processBeat(const TBeat* beat) override;
    void finish() override;

    // bpm; the arrhythmia view captions its lists with them.
    int32_t bradycardiaLimit;
    int32_t tachycardiaLimit;

    // Episodes shorter than this are dropped without trace.
    static constexpr double minimumEpisode = 5.0;

private:
    enum TKind : uint8_t { ekNone = 0, ekBradycardia = 1, ekTachycardia = 2 };

    // Ends the episode under way at time t, recording it when long enough.
    void endEpisode(double t);

    TEventList* bradyEvents;
    TEventList* tachyEvents;
    TCountGroupTrend* bradyCountPerHour;
    TCountGroupTrend* tachyCountPerHour;
    TSumGroupTrend* bradyBeatCountPerHour;
    TSumGroupTrend* tachyBeatCountPerHour;
    int32_t episodeBeatCount = 0;
    double episodeStart = 0.0;
    uint8_t episodeKind = ekNone;
    double lastBeatEnd = 0.0;
};
