#pragma once
// Base of the beat classifiers: runs one classification (begin, classify
// every beat, end), reports progress, can follow an online QRS detector, and
// at the end gives every ordinary class its basic type and, for undetermined
// classes, a subtype naming its RR behaviour.
#include <cstdint>
#include <vector>

#include "signal/IBeatClassificatorObserver.h"
#include "signal/IOnlineQRSDetectorObserver.h"

class TBeat;
class TBeatClass;
class TBeatClassification;
class TBeatList;
class TOnlineQRSDetector;
class TSignal;

class TBeatClassificator : public IOnlineQRSDetectorObserver {
public:
    TBeatClassificator() = default;
    ~TBeatClassificator() override = default;
    TBeatClassificator(const TBeatClassificator&) = delete;
    TBeatClassificator& operator=(const TBeatClassificator&) = delete;

    // A valid beat is classified; a false one goes to the false-beat class.
    void onBeat(TOnlineQRSDetector* detector, TBeat* beat) override;
    // Puts one beat in a class; returns the class (or cluster) id.
    virtual int32_t classify(const TBeat& beat) = 0;
    virtual void begin(TBeatList* beats, TSignal* signal, TOnlineQRSDetector* detector);
    // Saves the classification, detaches from the detector, labels classes.
    virtual void end();

    void addObserver(IBeatClassificatorObserver* observer) { observers.push_back(observer); }
    void notifyProgress(const char* phase, double percent);
    void classifyAll();
    void labelClasses();
    // Type 0, 1 or 4 of a lone beat from its neighbours' regularity and its
    // narrowest QRS.
    int32_t checkSingleBeat(const TBeat& beat);

    // How one class got its type in the last labelling, for the measuring
    // tools: what decided it and the facts the decision table saw.
    struct TLabelling {
        int32_t classId = 0;
        int32_t type = -1;
        // 1 to 17: the decision table's rule; 0: the reference class; -1:
        // the type of the similar class `similarTo`; -2: the lone-beat check.
        int32_t rule = 0;
        int32_t similarTo = 0;
        double maxCorrelation = 0.0;
        double rrRatio = 0.0;
        double maxWidth = 0.0;
        bool H = false, L = false, P = false, R = false, W = false, N = false, M = false, F = false;
    };
    const std::vector<TLabelling>& getLabelling() const { return labelling; }

    // The classification to fill; set by the caller before begin.
    TBeatClassification* classification = nullptr;
    // When a type's flag is set the labelling never gives that type.
    bool typeBlocked[5] = {false, false, false, false, false};

protected:
    int32_t leadCount() const;

    TBeatList* beats = nullptr;
    TSignal* signal = nullptr;
    TOnlineQRSDetector* detector = nullptr;
    std::vector<IBeatClassificatorObserver*> observers;
    std::vector<TLabelling> labelling;
};
