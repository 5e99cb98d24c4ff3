#pragma once
// Small signals for the filter tests: a short ring filled from per-channel
// sample functions, with access to what the block cache holds so a test can
// see that every lock was given back.
#include "signal/TBufferedSignal.h"

#include <cstddef>
#include <functional>
#include <vector>

class TProbeRing : public TBufferedSignal<short> {
public:
    using TBufferedSignal<short>::TBufferedSignal;

    std::size_t observerCount() const { return observers.size(); }
    // Locks still held on any block of any channel.
    int heldLocks() const
    {
        int held = 0;
        for (const auto& table : blockTables)
            for (const auto& entry : table) held += entry.lockCount;
        return held;
    }
};

// Appends `count` frames; channel c, sample i is value(c, i) clipped to 16 bits.
inline void appendFrames(TSignal& ring, int first, int count, const std::function<double(int, int)>& value)
{
    const int channels = ring.getChannelCount();
    std::vector<std::vector<short>> data(channels, std::vector<short>(count));
    std::vector<short*> pointers(channels);
    for (int c = 0; c < channels; ++c) {
        for (int k = 0; k < count; ++k) {
            double v = value(c, first + k);
            v = v > 32767 ? 32767 : (v < -32768 ? -32768 : v);
            data[c][k] = static_cast<short>(v);
        }
        pointers[c] = data[c].data();
    }
    ring.appendData(pointers.data(), count);
}

// Every sample of a channel, read one by one.
inline std::vector<int> readAll(TSignal& signal, int channel, int count)
{
    std::vector<int> out(count);
    for (int i = 0; i < count; ++i) out[i] = signal.getSample(channel, i);
    return out;
}
