/*
 * Tracks at most one episode at a time, bradycardia or tachycardia, by comparing each beat's heart
 * rate with the two limits. A beat that no longer meets the open episode's condition ends it
 * through endEpisode, and that same beat may then open an episode of either kind. An episode
 * lasting at least minimumEpisode seconds goes into the event list of its kind and adds to that
 * kind's hourly trends of episode count and beat count. reset() gives the trends 24 one-hour bins
 * and must come before a pass; finish() closes an open episode at the last beat's end.
 */
#include "engine/TArrhythmiaAnalysis.h"

#include "engine/TCountGroupTrend.h"
#include "engine/TEventList.h"
#include "engine/TSumGroupTrend.h"
#include "signal/TBeat.h"

#include <algorithm>

TArrhythmiaAnalysis::TArrhythmiaAnalysis(int bradycardiaBPM, int tachycardiaBPM)
    : bradycardiaLimit(bradycardiaBPM),
      tachycardiaLimit(tachycardiaBPM),
      bradyEvents(addResult<TEventList>("BRADY_EVENTS", "Eventos de bradicardia")),
      tachyEvents(addResult<TEventList>("TACHY_EVENTS", "Eventos de taquicardia")),
      bradyCountPerHour(addResult<TCountGroupTrend>("BRADY_COUNT_PER_HOUR", "Cantidad de bradicardias por hora")),
      tachyCountPerHour(addResult<TCountGroupTrend>("TACHY_COUNT_PER_HOUR", "Cantidad de taquicardias por hora")),
      bradyBeatCountPerHour(
          addResult<TSumGroupTrend>("BRADY_BEAT_COUNT_PER_HOUR", "Cantidad de latidos de bradicardia por hora")),
      tachyBeatCountPerHour(
          addResult<TSumGroupTrend>("TACHY_BEAT_COUNT_PER_HOUR", "Cantidad de latidos de taquicardia por hora"))
{
}

void TArrhythmiaAnalysis::reset()
{
    bradyEvents->events.clear();
    tachyEvents->events.clear();
    for (TGroupTrend* trend : {static_cast<TGroupTrend*>(bradyCountPerHour), static_cast<TGroupTrend*>(tachyCountPerHour),
                               static_cast<TGroupTrend*>(bradyBeatCountPerHour),
                               static_cast<TGroupTrend*>(tachyBeatCountPerHour)}) {
        trend->setBins(3600.0, 24);
    }
    episodeBeatCount = 0;
    episodeStart = 0.0;
    episodeKind = ekNone;
    lastBeatEnd = 0.0;
}

void TArrhythmiaAnalysis::processBeat(const TBeat* beat)
{
    const double hr = beat->getValue(TBeat::bvHeartRate);
    const double t = beat->time;
    lastBeatEnd = t + std::max(beat->duration, 0.0);

    // A rate of 0 (none computed yet) ends an episode and never starts one.
    if (episodeKind == ekBradycardia) {
        // The comparison is strict: with a limit of 50, a rate of exactly 50 ends a bradycardia.
        if (hr > 0 && hr < bradycardiaLimit) {
            ++episodeBeatCount;
            return;
        }
        // The beat is not consumed here; it falls through and may open a new episode.
        endEpisode(t);
    } else if (episodeKind == ekTachycardia) {
        if (hr > 0 && hr > tachycardiaLimit) {
            ++episodeBeatCount;
            return;
        }
        endEpisode(t);
    }

    // The beat that ended an episode may start one of the other kind.
    if (!(hr > 0)) return;
    // Tachycardia is tested first, so if the bradycardia limit were set above the tachycardia
    // limit, a rate above both would open a tachycardia.
    if (hr > tachycardiaLimit) {
        episodeKind = ekTachycardia;
    } else if (hr < bradycardiaLimit) {
        episodeKind = ekBradycardia;
    } else {
        return;
    }
    // The opening beat is the episode's first beat, and its time is the episode's start.
    episodeBeatCount = 1;
    episodeStart = t;
}

void TArrhythmiaAnalysis::finish()
{
    endEpisode(lastBeatEnd);
}

void TArrhythmiaAnalysis::endEpisode(double t)
{
    if (episodeKind == ekNone) return;
    // The duration runs to the breaking beat's time. For example, an episode started at 100.0 s
    // and broken at 104.9 s lasts 4.9 s, which is below 5.0, so it is dropped.
    const double d = t - episodeStart;
    if (d >= minimumEpisode) {
        const bool brady = episodeKind == ekBradycardia;
        TEventList* list = brady ? bradyEvents : tachyEvents;
        // The event's value is the number of beats in the episode.
        list->events.emplace_back(list->getDescription(), episodeStart, d, static_cast<double>(episodeBeatCount));
        // Counted in the hour the episode ended, not the one it began.
        (brady ? bradyCountPerHour : tachyCountPerHour)->add(t, 1.0);
        (brady ? bradyBeatCountPerHour : tachyBeatCountPerHour)->add(t, episodeBeatCount);
    }
    // The state is cleared whether or not the episode was recorded.
    episodeKind = ekNone;
    episodeBeatCount = 0;
}
