#pragma once
// A beat list in memory that keeps every beat and rewrites it in place, for
// tests of code that stores class ids in beats (the ring list ignores
// updates, the file list needs a file).
#include <vector>

#include "signal/TBeat.h"
#include "signal/TBeatList.h"

class TMemoryBeatList : public TBeatList {
public:
    explicit TMemoryBeatList(TSignal* signal) : signal(signal) {}

    int getCount() override { return static_cast<int>(beats.size()); }

    bool getBeat(int id, TBeat& out) override
    {
        if (id < 0 || id >= getCount())
            return false;
        out = beats[id];
        out.id = id;
        out.signal = signal;
        return true;
    }

    int addBeat(const TBeat& beat) override
    {
        beats.push_back(beat);
        beats.back().id = getCount() - 1;
        beats.back().signal = signal;
        return getCount() - 1;
    }

    void updateBeat(const TBeat& beat) override
    {
        if (beat.id >= 0 && beat.id < getCount())
            beats[beat.id] = beat;
    }

    void markDeleted(int id) override
    {
        if (id >= 0 && id < getCount()) {
            beats[id].classId = -1;
            beats[id].valid = false;
        }
    }

    void markRestored(int id) override
    {
        if (id >= 0 && id < getCount()) {
            beats[id].classId = 0;
            beats[id].valid = true;
        }
    }

    std::vector<TBeat> beats;

private:
    TSignal* signal;
};
