#pragma once
// How long the user-interface thread went without turning its event loop,
// and how much of that time it was held by the program rather than by the
// machine.
#include <QObject>
#include <QTimer>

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

// One instant on the user-interface thread: the wall's clock and the time the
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

// The longest the user-interface thread went without turning its event
// loop, as a timer ticking every 10 ms sees it, on three clocks:
//  - longestMs, the clock on the wall: what the operator waited, however
//    busy the machine.
//  - longestHeldMs, the same gap less the time the thread waited for a
//    processor: what the program itself held the thread, working or waiting
//    on something (a sleep, a service, a disk). A loaded machine does not
//    stretch it; a blocked wait on the thread does, as work does.
//  - longestWorkMs, the thread's own processor time: work alone, which
//    neither a loaded machine nor a disk busy with other programs stretches;
//    it tells work wrongly left on the thread by a tighter limit than a
//    wait can be given.
// Made, read and ticking on the user-interface thread.
class TTurnClock {
public:
    TTurnClock()
    {
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            const TThreadInstant now;
            longest = std::max(longest, wallSince(now));
            longestHeld = std::max(longestHeld, now.heldSince(last));
            const double work = threadWorkMs();
            longestWork = std::max(longestWork, work - lastWork);
            last = now;
            lastWork = work;
        });
        ticker.start(10);
    }
    // Up to now: a thread held since the last tick counts too.
    double longestMs() const { return std::max(longest, wallSince(TThreadInstant{})); }
    double longestHeldMs() const { return std::max(longestHeld, TThreadInstant{}.heldSince(last)); }
    double longestWorkMs() const { return std::max(longestWork, threadWorkMs() - lastWork); }

private:
    double wallSince(const TThreadInstant& now) const
    {
        return std::chrono::duration<double, std::milli>(now.at - last.at).count();
    }

    QTimer ticker;
    TThreadInstant last;
    double lastWork = threadWorkMs();
    double longest = 0;
    double longestHeld = 0;
    double longestWork = 0;
};
