#include "engine/TSimRealTimeSourceDoubleBuffer.h"

#include <algorithm>
#include <cstring>

void TSimRealTimeSourceDoubleBuffer::write(const void* data, int count)
{
    if (count <= 0) return;
    std::lock_guard guard(lock_);
    const char* bytes = static_cast<const char*>(data);
    bytes_.insert(bytes_.end(), bytes, bytes + count);
    available_.fetch_add(count, std::memory_order_release);
}

int TSimRealTimeSourceDoubleBuffer::read(char* data, unsigned count)
{
    std::lock_guard guard(lock_);
    const size_t queued = bytes_.size() - head_;
    const size_t n = std::min<size_t>(count, queued);
    if (n > 0) std::memcpy(data, bytes_.data() + head_, n);
    head_ += n;
    // Drop what was read once it outweighs what waits, so the queue costs
    // memory in proportion to its backlog, not to the length of the run.
    if (head_ == bytes_.size()) {
        bytes_.clear();
        head_ = 0;
    } else if (head_ > 4096 && head_ > bytes_.size() / 2) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    available_.fetch_sub(static_cast<int>(n), std::memory_order_release);
    return static_cast<int>(n);
}
