#pragma once
// The demo source's byte queue: the reader thread appends converted frames,
// the acquisition thread takes whole frames. Unbounded: the reader keeps
// filling it while a hand-over holds the acquisition thread (a modal box).
#include <atomic>
#include <mutex>
#include <vector>

class TSimRealTimeSourceDoubleBuffer {
public:
    // Appends count bytes.
    void write(const void* data, int count);
    // Removes min(count, queued) bytes from the front into data; answers how
    // many were moved.
    int read(char* data, unsigned count);
    // Bytes queued. Read without the lock: only the reader adds and only the
    // acquisition thread removes, so a later read never finds fewer.
    int getAvailable() const { return available_.load(std::memory_order_acquire); }

private:
    std::mutex lock_;
    std::vector<char> bytes_;
    size_t head_ = 0;  // bytes before head_ were already read
    std::atomic<int> available_{0};
};
