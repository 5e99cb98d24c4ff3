#pragma once
// The demo recording converted once to the unit's frames (10 bits at 2 mV,
// through the demo source's own conversion) and served in a loop. Unpaced,
// it hands out a few seconds at every read, as fast as the live road takes
// them (the demo source's reader would run ahead and pile the recording up
// in its queue, which measures the queue instead of the road). Paced at real
// time, frame n becomes available exactly at start + n / 250 s, so a
// benchmark knows when each frame arrived.
#include "engine/SampleConversion.h"
#include "engine/TSource.h"
#include "platform/base/LittleEndian.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

class TLoopedDemoSource : public TSource {
public:
    static constexpr int kChannels = 13;
    static constexpr int kRate = 250;
    using TClock = std::chrono::steady_clock;

    explicit TLoopedDemoSource(const std::string& path, bool realTime = false) : realTime(realTime)
    {
        std::ifstream in(path, std::ios::binary);
        unsigned char raw[8];
        while (in.read(reinterpret_cast<char*>(raw), 8)) {
            const int counts = sampleconv::toCounts(le::getF64(raw), 2.0, 10);
            frames.push_back(static_cast<char>(counts & 0xFF));
            frames.push_back(static_cast<char>((counts >> 8) & 0xFF));
        }
        frames.resize(frames.size() / kFrameBytes * kFrameBytes);
    }
    void start() override
    {
        std::lock_guard guard(lock);
        startTime = TClock::now();
        served = 0;
    }
    bool isOk() override { return !frames.empty(); }
    int getErrorCode() override { return 0; }
    int getAvailable() override
    {
        if (!realTime) return 4 * kRate * kFrameBytes;  // a few seconds, as a unit delivers
        std::lock_guard guard(lock);
        const double elapsed = std::chrono::duration<double>(TClock::now() - startTime).count();
        const long long due = static_cast<long long>(elapsed * kRate);
        return static_cast<int>(std::clamp(due - served, 0LL, 4LL * kRate) * kFrameBytes);
    }
    int read(char* buffer, int count) override
    {
        std::lock_guard guard(lock);
        for (int done = 0; done < count;) {
            const int n = std::min(count - done, static_cast<int>(frames.size() - position));
            std::memcpy(buffer + done, frames.data() + position, static_cast<size_t>(n));
            done += n;
            position = (position + static_cast<size_t>(n)) % frames.size();
        }
        served += count / kFrameBytes;
        return count;
    }
    void stop() override {}
    int getChannelCount() override { return kChannels; }
    int getSampleRate() override { return kRate; }
    int getBytesPerSample() override { return 2; }
    int getBitsPerSample() override { return 10; }

    // When frame n (from the start) became available, paced at real time.
    TClock::time_point arrival(long long frame) const
    {
        return startTime + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(
                               static_cast<double>(frame + 1) / kRate));
    }

private:
    static constexpr int kFrameBytes = 2 * kChannels;
    std::mutex lock;
    std::vector<char> frames;
    size_t position = 0;
    bool realTime;
    TClock::time_point startTime = TClock::now();
    long long served = 0;
};
