#pragma once
// How long the user-interface thread went without turning its event loop,
// and how much of that time it was held by the program rather than by the
// machine.
#include "support/ThreadClock.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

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
