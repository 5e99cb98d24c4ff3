/*
 * Stores each beat as a fixed-size encoded record in one ring array of capacity records, sized by
 * the signal's channel count; getBeat and addBeat both map an id to slot (first + id) % capacity,
 * with first the oldest record.
 */
#include "signal/TBufferedBeatList.h"

#include "signal/BeatRecord.h"
#include "signal/TSignal.h"

#include <stdexcept>

TBufferedBeatList::TBufferedBeatList(TSignal* signal_, int capacity_)
    : signal(signal_), capacity(capacity_)
{
    if (!signal || capacity <= 0) {
        throw std::invalid_argument("TBufferedBeatList: a signal and a positive capacity");
    }
    channelCount = signal->getChannelCount();
    recordSize = beatrecord::recordSize(channelCount);
    records = std::make_unique<unsigned char[]>(static_cast<size_t>(capacity) * recordSize);
}

bool TBufferedBeatList::getBeat(int id, TBeat& out)
{
    if (id < 0 || id >= count) {
        return false;
    }
    // Capacity 4, first 3 and id 2 give slot 1; the long long sum keeps first + id from
    // overflowing int.
    const int slot = static_cast<int>((static_cast<long long>(first) + id) % capacity);
    out.set(id, signal);
    beatrecord::decode(records.get() + static_cast<size_t>(slot) * recordSize, out, channelCount,
                       beatrecord::ringSlopeSentinel);
    return true;
}

int TBufferedBeatList::addBeat(const TBeat& beat)
{
    const int slot = static_cast<int>((static_cast<long long>(first) + count) % capacity);
    beatrecord::encode(beat, records.get() + static_cast<size_t>(slot) * recordSize, channelCount,
                       beatrecord::ringSlopeSentinel);
    if (count < capacity) {
        ++count;
    } else {
        // Full: the new record overwrote the oldest slot, so first advances and the returned id
        // stays capacity - 1.
        first = (first + 1) % capacity;
    }
    return count - 1;
}

void TBufferedBeatList::updateBeat(const TBeat&) {}

void TBufferedBeatList::markDeleted(int) {}

void TBufferedBeatList::markRestored(int) {}
