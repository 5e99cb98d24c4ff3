#pragma once
// Beats in time order addressed by position (the beat's id). The time
// searches halve the range, so they rely on beats being appended in order.
#include "signal/TBeat.h"

class TBeatList {
public:
    virtual ~TBeatList() = default;

    virtual int getCount() = 0;
    // False when id < 0 or id >= count.
    virtual bool getBeat(int id, TBeat& out) = 0;
    virtual bool getNextBeat(int id, TBeat& out);
    virtual bool getPreviousBeat(int id, TBeat& out);
    virtual bool getFirstBeat(TBeat& out);
    virtual bool getLastBeat(TBeat& out);
    // The id given to the appended beat.
    virtual int addBeat(const TBeat& beat) = 0;
    // Rewrites the stored beat at the beat's id.
    virtual void updateBeat(const TBeat& beat) = 0;
    // Stores class id -1 (a false beat) or 0 (restored, unclassified).
    virtual void markDeleted(int id) = 0;
    virtual void markRestored(int id) = 0;

    // The beat with time <= t < time + duration.
    bool getBeatAt(double t, TBeat& out);
    // The first beat whose time is greater than t.
    bool getBeatAfter(double t, TBeat& out);
    // The last beat whose time is less than t.
    bool getBeatBefore(double t, TBeat& out);
};
