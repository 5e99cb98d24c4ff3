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
    // Samples of one averaged beat at a sampling rate: what each closed
    // stage adds to a study's averaged beats, lead by lead.
    static int averagedBeatLength(int samplingRate) { return static_cast<int>(0.8 * samplingRate); }
    int getTriggerIndex() const { return triggerIndex; }
    int getReferenceLead() const { return referenceLead; }
    int getBeatCount() const { return beatCount; }

private:
    bool computeAverages();
    // The lead's samples from start (0.3 s before the reference R wave),
    // less their own mean.
    Vector getWindow(int lead, int start) const;

    // The mean-removed windows of every lead of one kept beat, cut at
    // `start`. Every addition averages all kept beats again, so a beat's
    // windows are cut once and reused while its samples cannot change: the
    // whole window had arrived, and the ring still holds it.
    struct TWindows {
        int start = 0;
        long long cutAt = -1; // sample count when cut; -1: none
        std::vector<double> values; // lead by lead, `length` each
    };
    const double* windowsOf(TWindows& cache, int start);
    // Oldest sample the signal still holds given its sample count; the
    // ring signals forget, the others do not.
    long long oldestHeld(long long count) const;

    double windowSeconds;
    TSignal* signal;
    TBeatList* beatList;
    int length;
    int triggerIndex;
    int referenceLead = 0;
    int beatCount = 0;
    std::vector<Vector> averages;
    std::deque<TBeat> beats;
    std::deque<TWindows> windows; // alongside beats
    long long ringSize = 0;       // samples a ring signal holds; 0: no ring
};
