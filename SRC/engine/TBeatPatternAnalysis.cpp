/*
 * Maps each beat's basic type to one of three symbols and feeds it through the machine described
 * by the TPattern. Only a reference to that TPattern is kept, so it must outlive the analysis.
 * step() notes the episode's start while in startState and its end while in endState. It then
 * records an episode when the ends table marks the current state and symbol, and moves to the next
 * state. reset() returns the machine to state 0 and gives the per-hour trend 24 one-hour bins.
 */
#include "engine/TBeatPatternAnalysis.h"

#include "engine/TCountGroupTrend.h"
#include "engine/TEventList.h"
#include "engine/TValue.h"
#include "signal/TBeat.h"
#include "signal/TBeatClassification.h"

#include <algorithm>

TBeatPatternAnalysis::TBeatPatternAnalysis(const TPattern& machine, const TNames& names)
    : pattern(machine),
      episodes(addResult<TEventList>(names.events, names.eventsCaption)),
      episodeCount(addResult<TValue>(names.count, names.countCaption)),
      episodesPerHour(addResult<TCountGroupTrend>(names.perHour, names.perHourCaption))
{
}

void TBeatPatternAnalysis::reset()
{
    episodes->events.clear();
    episodeCount->value = 0.0;
    episodesPerHour->setBins(3600.0, 24);
    state = 0;
    input = symOther;
    episodeStart = episodeEnd = 0.0;
    lastBeatEnd = 0.0;
}

uint8_t TBeatPatternAnalysis::symbolOf(const TBeat* beat) const
{
    // An unclassified beat (-1), and any type other than btN or btV, becomes symOther.
    switch (basicTypeOf(beat)) {
    case btN: return symN;
    case btV: return symV;
    default: return symOther;
    }
}

void TBeatPatternAnalysis::processBeat(const TBeat* beat)
{
    lastBeatEnd = beat->time + std::max(beat->duration, 0.0);
    step(symbolOf(beat), beat->time, beat->duration);
}

void TBeatPatternAnalysis::finish()
{
    // A beat of no pattern at the end of the last one closes what is under
    // way with the usual rules; in any other state it changes nothing.
    step(symOther, lastBeatEnd, 0.0);
}

void TBeatPatternAnalysis::step(uint8_t symbol, double t, double w)
{
    input = symbol;
    // The start is moved back by startBeats of this beat's durations. For example, with 1.0, a
    // beat at 20.0 s lasting 0.8 s gives 19.2 s.
    if (state == pattern.startState) episodeStart = t - pattern.startBeats * w;
    // Each beat processed in endState moves the end forward to its own time.
    if (state == pattern.endState) episodeEnd = t;
    if (pattern.ends[state][input]) {
        // The event spans from the noted start to the noted end; its value is always 0.
        episodes->events.emplace_back(episodes->getDescription(), episodeStart, episodeEnd - episodeStart, 0.0);
        episodeCount->value += 1.0;
        episodesPerHour->add(episodeStart, 1.0);
    }
    // The transition comes after recording, so the ends table is indexed by the state held before
    // this beat.
    state = pattern.next[state][input];
}
