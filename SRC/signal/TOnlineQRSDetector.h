#pragma once
// Online multi-lead QRS detector: the framework that turns the per-lead
// detections of a growing signal into beats.
//
// A subclass finds complexes lead by lead (detectLead); this class queues the
// detections per lead, fuses those of different leads that belong to one
// heartbeat, builds the beat with its wave times, RR, mean RR and heart rate,
// decides whether it is emitted, held back as premature or discarded, appends
// it to the beat list and tells the observers.
#include <cstdint>
#include <deque>
#include <vector>

#include "signal/TBeat.h"

class TSignal;
class TBeatList;
class Vector;
class IOnlineQRSDetectorObserver;

class TOnlineQRSDetector {
public:
    // Marker of a position that was not found.
    static constexpr int32_t absentPosition = -999999999;
    static bool isPresent(int32_t position) { return position > absentPosition; }

    // One lead's detection of one complex; positions are sample indices of
    // the analysed signal.
    struct BeatData {
        int32_t fiducial;
        int32_t pPeak, qPeak, rPeak, sPeak, tPeak;
        int32_t qrsOnset, qrsEnd;
        int32_t qrsOnsetBound, qrsEndBound;
        int32_t pOnset, pEnd, tOnset, tEnd;
        int16_t pPolarity, qrsPolarity, tPolarity;

        // Every position absent, every polarity 0.
        void clear();
    };

    // Running mean of the last RR intervals. Entries not above 0 are empty
    // slots, so a fresh or reset averager counts nothing.
    class TAverager {
    public:
        explicit TAverager(int capacity);
        // Returns the mean of the entries held before value is stored.
        double add(double value);
        void reset();
        int getCount() const;
        double getMean() const { return mean; }

    private:
        std::vector<double> values;
        double mean = 0.0;
        int capacity;
        int position = 0;
    };

    TOnlineQRSDetector();
    TOnlineQRSDetector(const TOnlineQRSDetector&) = delete;
    TOnlineQRSDetector& operator=(const TOnlineQRSDetector&) = delete;

    // Writes the detections of lead completed within [from, to) into out
    // (room for the signal's block size of records) and returns their number.
    virtual int detectLead(int lead, int from, int to, BeatData* out) = 0;
    virtual ~TOnlineQRSDetector();
    virtual void start(TSignal* signal, double fromTime, double toTime);
    virtual void stop();

    // Hands the samples that arrived since the last call to the lead
    // detectors, a whole step at a time, and emits the beats that could be
    // completed.
    void process();
    // Samples per step: 0.2 s, the pace at which a running test calls
    // process.
    int getStepLength() const;
    // The recording has ended: what it holds beyond the processed samples
    // is handed over too, and the complexes, groups and premature beat that
    // wait for a later one are decided with what was recorded, so every
    // complex recorded gets its beat. Nothing more is processed until the
    // next start.
    void finish();

    double getProcessedTime() const;
    double getLatency() const;

    void addObserver(IOnlineQRSDetectorObserver* observer);
    void removeObserver(IOnlineQRSDetectorObserver* observer);

    // A lead that clips against the rails of the converter: many samples, or
    // several runs, stay within 2 counts of the window's extremes while the
    // extremes lie near the ends of the range.
    static bool isLeadSaturated(const double* window, int size, int rate, int resolution);

    // Not owned; every emitted beat is appended here. While null, detections
    // are consumed and no beat is built.
    TBeatList* beatList = nullptr;

protected:
    // At the end of the recording (finishing) no later detection will come:
    // every queued detection is fused and no group waits for more leads.
    void fuseDetections(BeatData* const* arrays, const int* counts);
    void buildBeat(BeatData* records, const bool* takingPart);
    void notifyBeat(TBeat* beat);

    // The lead's ECG around time t carries a usable signal: not clipped and
    // not flat once low-passed.
    bool isLeadActive(int lead, double t) const;

    TSignal* signal = nullptr;
    int processed = 0;
    int latency = 0;
    // Samples at the end of the signal that the lead detector cannot
    // analyse yet, however long it waits: those its filters have not
    // produced. A finished recording is analysed up to them.
    int lookAhead = 0;
    // Set while finish hands over the end of the recording: detectLead
    // settles every complex it has, the last one included.
    bool finishing = false;
    // finish has run: process does nothing until the next start.
    bool finished = false;
    int nextBeatId = 0;
    int waitCount = 0;
    double fromTime = 0.0;
    double toTime = 0.0;
    std::deque<BeatData> leadQueues[16];
    TBeat lastBeat;
    bool hasLastBeat = false;
    TBeat heldBeat;
    bool hasHeldBeat = false;
    TAverager* rrAverager = nullptr;
    int lastAveragedId = 0;
    std::vector<IOnlineQRSDetectorObserver*> observers;

private:
    // One pass of the lead detectors over [from, to) and the fusion of what
    // they delivered.
    void runPass(int from, int to);
    void emitBeat(TBeat& beat, bool real);
    // Whether a lead with nothing queued is worth waiting for: it has been
    // delivering detections lately and its ECG is active.
    bool couldStillDeliver(int lead, int32_t groupFiducial);

    // Fiducial of the last detection each lead delivered, to tell leads that
    // are detecting from silent or muted ones.
    int32_t lastDelivered[16];
    // Activity of each lead, evaluated at most once per process pass.
    int activityPass = 0;
    int activityCheckedPass[16];
    bool activityCached[16];
    std::vector<BeatData> scratch;
    // The last low-passed activity window of each lead: consecutive beats
    // look at windows that overlap by most of their three seconds, and the
    // filtered values inside both are the same numbers.
    struct TActivityWindow {
        int start = 0;
        bool valid = false;
        std::vector<double> samples;
        std::vector<double> filtered; // the full convolution with the low-pass
    };
    mutable TActivityWindow activityWindows[16];
    // The buffers of the window being made; they trade places with the
    // lead's previous window once it is done.
    mutable TActivityWindow activityScratch;
};
