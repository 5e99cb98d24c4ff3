#pragma once
// How long the user-interface thread went without turning its event loop,
// and how much of that time it spent working.
#include <QObject>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <chrono>

// The processor time the calling thread has used so far, in milliseconds.
inline double threadWorkMs()
{
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
}

// The longest the user-interface thread went without turning its event
// loop, as a timer ticking every 10 ms sees it, on two clocks:
//  - longestMs, the clock on the wall: what the operator waited. A busy
//    machine stretches it however little the thread does, as the thread
//    waits its turn for a core; it tells a wait on something outside the
//    program (a print service that does not answer) from none.
//  - longestWorkMs, the thread's own processor time: only work done on the
//    interface thread itself counts, never a turn lost to other programs.
//    It tells work wrongly left on the interface thread (preparing a long
//    report, writing a strip) from a healthy hand-over on any machine,
//    however loaded.
// Made, read and ticking on the user-interface thread.
class TTurnClock {
public:
    TTurnClock()
    {
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            const double work = threadWorkMs();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            longestWork = std::max(longestWork, work - lastWork);
            last = now;
            lastWork = work;
        });
        last = std::chrono::steady_clock::now();
        lastWork = threadWorkMs();
        ticker.start(10);
    }
    // Up to now: a thread held since the last tick counts too.
    double longestMs() const
    {
        return std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - last).count());
    }
    double longestWorkMs() const { return std::max(longestWork, threadWorkMs() - lastWork); }

private:
    QTimer ticker;
    std::chrono::steady_clock::time_point last;
    double lastWork = 0;
    double longest = 0;
    double longestWork = 0;
};
