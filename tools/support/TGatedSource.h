#pragma once
// A replay source held at a frame count that the script driving it moves on:
// the acquisition then reads the recording in blocks of exactly what the
// script let through, whatever the machine's speed and load, and sees exactly
// the samples up to each moment of the script (a blood pressure, a stage
// change, a picture), so every run records the same test, beat for beat.
// The count runs over every frame delivered since the gate was made, across
// restarts of the inner source (a new acquisition on the same source).
#include "engine/TSource.h"

#include <algorithm>
#include <atomic>

class TGatedSource : public TSource {
public:
    explicit TGatedSource(TSource& inner) : inner(inner) {}

    // Lets the acquisition read up to this many frames in all.
    void openUntil(long long frames) { limitFrames.store(frames); }

    void start() override { inner.start(); }
    bool isOk() override { return inner.isOk(); }
    int getErrorCode() override { return inner.getErrorCode(); }
    // Nothing until the whole rest up to the gate is there.
    int getAvailable() override
    {
        const long long rest = room();
        return inner.getAvailable() >= rest ? static_cast<int>(rest) : 0;
    }
    int read(char* buffer, int bytes) override
    {
        const int n = inner.read(buffer, static_cast<int>(std::min<long long>(bytes, room())));
        if (n > 0) deliveredBytes += n;
        return n;
    }
    void stop() override { inner.stop(); }
    int getChannelCount() override { return inner.getChannelCount(); }
    int getSampleRate() override { return inner.getSampleRate(); }
    int getBytesPerSample() override { return inner.getBytesPerSample(); }
    int getBitsPerSample() override { return inner.getBitsPerSample(); }

private:
    long long room()
    {
        const long long frameBytes = static_cast<long long>(inner.getChannelCount()) * inner.getBytesPerSample();
        return std::max(0LL, limitFrames.load() * frameBytes - deliveredBytes.load());
    }

    TSource& inner;
    std::atomic<long long> limitFrames{0};
    std::atomic<long long> deliveredBytes{0};
};
