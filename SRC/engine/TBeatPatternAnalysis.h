#pragma once
// Common ground of the bigeminy and trigeminy analyses: a table-driven
// state machine over three beat symbols (normal, ventricular, anything
// else) that records an episode when it leaves an accepting state on a beat
// that breaks the pattern. The two differ only in their tables, the states
// that note the episode's start and end, and how far back the start lies.
#include "engine/TErgoAnalysis.h"

#include <cstdint>

class TCountGroupTrend;
class TEventList;
class TValue;

class TBeatPatternAnalysis : public TErgoAnalysis {
public:
    enum TSymbol : uint8_t { symN = 0, symV = 1, symOther = 2 };
    static constexpr int symbolCount = 3;

    // The machine's fixed description; tables are indexed [state][symbol].
    struct TPattern {
        int stateCount;
        const uint8_t (*next)[symbolCount];
        const bool (*ends)[symbolCount];
        uint8_t startState;      // the beat processed here notes the start...
        double startBeats;       // ...this many of its own durations back
        uint8_t endState;        // the beat processed here notes the end
    };
    struct TNames {
        const char* events;
        const char* eventsCaption;
        const char* count;
        const char* countCaption;
        const char* perHour;
        const char* perHourCaption;
    };

    void reset() override;
    void processBeat(const TBeat* beat) override;
    void finish() override;

    uint8_t getState() const { return state; }

protected:
    TBeatPatternAnalysis(const TPattern& machine, const TNames& names);

private:
    void step(uint8_t symbol, double t, double w);
    uint8_t symbolOf(const TBeat* beat) const;

    const TPattern& pattern;
    TEventList* episodes;
    TValue* episodeCount;
    TCountGroupTrend* episodesPerHour;
    uint8_t state = 0;
    uint8_t input = symOther;
    double episodeStart = 0.0;
    double episodeEnd = 0.0;
    double lastBeatEnd = 0.0;
};
