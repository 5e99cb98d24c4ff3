/*
 * Counts beats whose basic type equals the one given at construction and groups consecutive
 * matching beats into a run. Any other beat closes the run, and so does finish(). A closed run is
 * recorded as a pair when it holds two beats, or as a run when it holds three or more, with its
 * start, duration and beat count. The constructor creates the results once. reset() must run
 * before the first processBeat of each pass: it empties them, gives the per-hour trends 24
 * one-hour bins and gives the per-minute trend 1440 one-minute bins.
 */
#include "engine/TAbnormalBeatAnalysis.h"

#include "engine/TCountGroupTrend.h"
#include "engine/TEventList.h"
#include "engine/TValue.h"
#include "signal/TBeat.h"

#include <algorithm>

namespace {

constexpr double kHour = 3600.0;
constexpr int kHoursPerDay = 24;
constexpr double kMinute = 60.0;
constexpr int kMinutesPerDay = 1440;

}  // namespace

TAbnormalBeatAnalysis::TAbnormalBeatAnalysis(int basicBeatType)
    : totalCount(addResult<TValue>("TOTAL_COUNT", "Cantidad total de latidos")),
      pairCount(addResult<TValue>("PAIR_COUNT", "Cantidad de pares")),
      runCount(addResult<TValue>("RUN_COUNT", "Cantidad de taquicardias")),
      maxRun(addResult<TEvent>("MAX_RUN", "Taquicardia más larga")),
      totalCountPerHour(addResult<TCountGroupTrend>("TOTAL_COUNT_PER_HOUR", "Cantidad total de latidos por hora")),
      pairCountPerHour(addResult<TCountGroupTrend>("PAIR_COUNT_PER_HOUR", "Cantidad de pares por hora")),
      runCountPerHour(addResult<TCountGroupTrend>("RUN_COUNT_PER_HOUR", "Cantidad de taquicardias por hora")),
      eventsPerMinute(addResult<TCountGroupTrend>("EVENTS_PER_MINUTE", "Cantidad de eventos por minuto")),
      pairEvents(addResult<TEventList>("PAIR_EVENTS", "Eventos de par")),
      runEvents(addResult<TEventList>("RUN_EVENTS", "Eventos de taquicardia")),
      beatType(basicBeatType)
{
}

void TAbnormalBeatAnalysis::reset()
{
    totalCount->value = 0.0;
    pairCount->value = 0.0;
    runCount->value = 0.0;
    // A zero value lets the first run of three or more beats become the longest.
    maxRun->timestamp = maxRun->duration = maxRun->value = 0.0;
    for (TCountGroupTrend* perHour : {totalCountPerHour, pairCountPerHour, runCountPerHour}) {
        perHour->setBins(kHour, kHoursPerDay);
    }
    eventsPerMinute->setBins(kMinute, kMinutesPerDay);
    pairEvents->events.clear();
    runEvents->events.clear();
    runLength = 0;
    runStart = 0.0;
    lastBeatEnd = 0.0;
}

void TAbnormalBeatAnalysis::processBeat(const TBeat* beat)
{
    const double t = beat->time;
    // A negative duration counts as zero, so the end never falls before the beat's own time;
    // finish() closes an open run there.
    lastBeatEnd = t + std::max(beat->duration, 0.0);
    if (basicTypeOf(beat) == beatType) {
        // Post-increment: only the first beat of a run (length 0) notes the start, and the third
        // matching beat in a row leaves runLength at 3.
        if (runLength++ == 0) runStart = t;
        totalCount->value += 1.0;
        totalCountPerHour->add(t, 1.0);
        return;
    }
    // Any other beat closes the run at its own time, including an unclassified one that gives -1,
    // so the run's duration reaches the breaking beat's start.
    closeRun(t);
}

void TAbnormalBeatAnalysis::finish()
{
    closeRun(lastBeatEnd);
}

void TAbnormalBeatAnalysis::closeRun(double t)
{
    const int32_t n = runLength;
    if (n == 0) return;
    // For example, a run started at 10.0 s and broken by a beat at 12.4 s lasts 2.4 s.
    const double d = t - runStart;
    if (n == 2) {
        pairCount->value += 1.0;
        pairCountPerHour->add(runStart, 1.0);
        pairEvents->events.emplace_back(pairEvents->getDescription(), runStart, d, 2.0);
    } else if (n >= 3) {
        runCount->value += 1.0;
        runCountPerHour->add(runStart, 1.0);
        // Strictly longer: of two runs of equal length the earlier stays.
        if (n > maxRun->value) {
            maxRun->timestamp = runStart;
            maxRun->duration = d;
            maxRun->value = n;
        }
        runEvents->events.emplace_back(runEvents->getDescription(), runStart, d, static_cast<double>(n));
    }
    // This is also reached when n is 1, so the per-minute trend counts isolated beats, pairs and
    // runs alike, each at the run's start.
    eventsPerMinute->add(runStart, 1.0);
    // Only the length is cleared; runStart is overwritten by the next run's first beat.
    runLength = 0;
}
