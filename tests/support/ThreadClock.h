#pragma once
// What a thread spent of the wall's time: its own work, and the time it was
// held (working or blocked on something: a sleep, a lock, a disk) rather
// than waiting, ready to run, while another program had the processor. A
// loaded machine stretches neither.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

// The processor time the calling thread has used so far, in milliseconds.
inline double threadWorkMs()
{
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
}

// How long the calling thread has waited, ready to run, for a processor, in
// milliseconds: the kernel's run-queue delay (the second field of the
// thread's schedstat). It grows only while the thread could run and another
// program had the core; a thread asleep, waiting on a lock or on a service,
// adds nothing to it. Zero where the kernel keeps no such account, so the
// measures below fall back to the wall's clock: strict, never lenient.
inline double threadQueuedMs()
{
    std::FILE* in = std::fopen("/proc/thread-self/schedstat", "r");
    if (in == nullptr) return 0;
    unsigned long long running = 0, queued = 0;
    const int read = std::fscanf(in, "%llu %llu", &running, &queued);
    std::fclose(in);
    return read == 2 ? static_cast<double>(queued) / 1e6 : 0;
}

// One instant on the calling thread: the wall's clock and the time the
// thread had spent waiting for a processor so far.
struct TThreadInstant {
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
    double queuedMs = threadQueuedMs();

    // How long the thread was held between an earlier instant and this one:
    // the wall's time less what it waited for a processor. Work on the
    // thread and every blocked wait there (a sleep, a print service that does
    // not answer, a slow disk, a lock) count; a busy machine's turns do not.
    double heldSince(const TThreadInstant& earlier) const
    {
        const double wall = std::chrono::duration<double, std::milli>(at - earlier.at).count();
        return std::max(0.0, wall - (queuedMs - earlier.queuedMs));
    }
};
