#pragma once
// Listener of the online QRS detector: told of every beat it emits, false
// beats included, after the beat was appended to the detector's beat list.

class TOnlineQRSDetector;
class TBeat;

class IOnlineQRSDetectorObserver {
public:
    virtual ~IOnlineQRSDetectorObserver() = default;
    // The beat's id is the detector's emission number since its start (gap
    // free, false beats included), not a position in any list.
    virtual void onBeat(TOnlineQRSDetector* detector, TBeat* beat) = 0;
};
