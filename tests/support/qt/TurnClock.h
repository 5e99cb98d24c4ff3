#pragma once
// How long the user-interface thread went without turning its event loop.
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

// The longest the user-interface thread went without turning its event
// loop, as a timer ticking every 10 ms sees it.
class TTurnClock {
public:
    TTurnClock()
    {
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        });
        last = std::chrono::steady_clock::now();
        ticker.start(10);
    }
    // Up to now: a thread held since the last tick counts too.
    double longestMs() const
    {
        return std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - last).count());
    }

private:
    QTimer ticker;
    std::chrono::steady_clock::time_point last;
    double longest = 0;
};
