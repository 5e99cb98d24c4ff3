#pragma once
// Running average, lead by lead, of the regular beats of the last seconds,
// aligned on the R wave of one reference lead: the averaged beat from which
// the ST level and slope are measured.
#include <deque>
#include <vector>

#include "signal/TBeat.h"
#include "signal/Vector.h"

class TSignal;
class TBeatList;

class TBeatAverager {
public:
    TBeatAverager(TSignal* signal, TBeatList* beats, double windowSeconds);
    ~TBeatAverager();
    TBeatAverager(const TBeatAverager&) = delete;
    TBeatAverager& operator=(const TBeatAverager&) = delete;

    void reset();
    // Keeps beat, drops the beats older than the window, and recomputes the
    // averages; false when no kept beat qualifies.
    bool addBeat(const TBeat& beat);
    Vector getAverage(int lead) const;
    int getLength() const { return length; }
    int getTriggerIndex() const { return triggerIndex; }
    int getReferenceLead() const { return referenceLead; }
    int getBeatCount() const { return beatCount; }

private:
    bool computeAverages();
    Vector getWindow(const TBeat& beat, int lead, double r) const;

    double windowSeconds;
    TSignal* signal;
    TBeatList* beatList;
    int length;
    int triggerIndex;
    int referenceLead = 0;
    int beatCount = 0;
    std::vector<Vector> averages;
    std::deque<TBeat> beats;
};
