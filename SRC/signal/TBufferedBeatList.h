#pragma once
// The live detector's beats: a fixed-capacity ring of compact beat records.
// Ids are relative to the oldest beat held; once the ring is full every add
// shifts them down by one.
#include "signal/TBeatList.h"

#include <memory>

class TSignal;

class TBufferedBeatList : public TBeatList {
public:
    TBufferedBeatList(TSignal* signal, int capacity);

    int getCount() override { return count; }
    // Does not clear `out` first: pass a freshly constructed beat.
    bool getBeat(int id, TBeat& out) override;
    int addBeat(const TBeat& beat) override;
    // Ring records are immutable: these do nothing.
    void updateBeat(const TBeat& beat) override;
    void markDeleted(int id) override;
    void markRestored(int id) override;

    int getCapacity() const { return capacity; }

private:
    TSignal* signal;
    int count = 0;
    int channelCount;
    int recordSize;
    std::unique_ptr<unsigned char[]> records;
    int capacity;
    int first = 0;
};
