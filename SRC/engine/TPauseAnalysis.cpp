/*
 * Counts pauses beat by beat into a total, hourly bins and an event list; reset must come first,
 * as it lays out the 24 one-hour bins.
 */
#include "engine/TPauseAnalysis.h"

#include "engine/TCountGroupTrend.h"
#include "engine/TEventList.h"
#include "engine/TValue.h"
#include "signal/TBeat.h"

TPauseAnalysis::TPauseAnalysis(double intervalSeconds)
    : interval(intervalSeconds),
      pauseCount(addResult<TValue>("PAUSE_COUNT", "Cantidad total de pausas")),
      pausesPerHour(addResult<TCountGroupTrend>("PAUSE_COUNT_PER_HOUR", "Cantidad total de pausas por hora")),
      pauseEvents(addResult<TEventList>("PAUSE_EVENTS", "Pausas"))
{
}

void TPauseAnalysis::reset()
{
    pauseCount->value = 0.0;
    pausesPerHour->setBins(3600.0, 24);
    pauseEvents->events.clear();
}

void TPauseAnalysis::processBeat(const TBeat* beat)
{
    const double rr = beat->getValue(TBeat::bvRR);
    // A NaN RR never counts.
    if (!(rr > interval)) return;
    pauseCount->value += 1.0;
    pausesPerHour->add(beat->time, 1.0);
    const double fiducial = beat->getLeadValue(0, TBeat::lvFiducial);
    // E.g. fiducial 100.0 s with rr 2.5 s gives an event from 97.5 s lasting 2.5 s, value 2.5.
    pauseEvents->events.emplace_back(pauseEvents->getDescription(), fiducial - rr, rr, rr);
}
