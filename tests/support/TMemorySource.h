#pragma once
// An acquisition unit held in memory, for the tests and the benchmarks: it
// serves the bytes it was given (once, or over and over), reports as many
// as a unit would have waiting, and can be told to fail. Header-only, so the
// benchmarks can use it without the test support library.
#include "engine/TSource.h"
#include "platform/base/Errors.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

class TMemorySource : public TSource {
public:
    explicit TMemorySource(int channels = 13, int rate = 250, int bits = 10)
        : channels_(channels), rate_(rate), bits_(bits)
    {
    }

    // Appends bytes to what the driver reads next.
    void feed(const std::string& bytes)
    {
        std::lock_guard guard(lock_);
        pending_ += bytes;
    }
    // Serves bytes in an endless loop, never more than mostAvailable at a
    // time (as a unit delivers a few seconds at most).
    void loop(std::string bytes, int mostAvailable)
    {
        std::lock_guard guard(lock_);
        pending_ = std::move(bytes);
        looping_ = !pending_.empty();
        mostAvailable_ = mostAvailable;
    }

    void start() override
    {
        ++starts;
        if (failStart) throw ETextError("no se pudo abrir el archivo");
    }
    bool isOk() override { return ok.load(); }
    int getErrorCode() override { return 0; }
    int getAvailable() override
    {
        std::lock_guard guard(lock_);
        const size_t held = looping_ ? static_cast<size_t>(mostAvailable_) : pending_.size() - position_;
        return static_cast<int>(held);
    }
    int read(char* buffer, int bytes) override
    {
        std::lock_guard guard(lock_);
        ++reads;
        if (looping_) {
            for (int done = 0; done < bytes;) {
                const int n = std::min(bytes - done, static_cast<int>(pending_.size() - position_));
                std::memcpy(buffer + done, pending_.data() + position_, static_cast<size_t>(n));
                done += n;
                position_ = (position_ + static_cast<size_t>(n)) % pending_.size();
            }
            return bytes;
        }
        int n = std::min(bytes, static_cast<int>(pending_.size() - position_));
        if (shortReads) n = std::max(0, n - 1);
        std::memcpy(buffer, pending_.data() + position_, static_cast<size_t>(n));
        position_ += static_cast<size_t>(n);
        return n;
    }
    void stop() override { ++stops; }
    int getChannelCount() override { return channels_; }
    int getSampleRate() override { return rate_; }
    int getBytesPerSample() override { return 2; }
    int getBitsPerSample() override { return bits_; }

    std::atomic<bool> ok{true};
    std::atomic<bool> failStart{false};
    // Each read hands over one byte less than it could: a unit that stalls.
    std::atomic<bool> shortReads{false};
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> reads{0};

private:
    const int channels_;
    const int rate_;
    const int bits_;
    std::mutex lock_;
    std::string pending_;
    size_t position_ = 0;
    bool looping_ = false;
    int mostAvailable_ = 0;
};
