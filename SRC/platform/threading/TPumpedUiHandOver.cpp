/*
 * Serves queued steps on the calling thread until a condition holds or a deadline passes.
 */
#include "platform/threading/TPumpedUiHandOver.h"

#include <algorithm>

bool TPumpedUiHandOver::pumpUntil(const TCondition& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        serveQueued();
        if (condition()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // Sleeps at most 5 ms at a time, so a condition met without wake() is still seen.
        waitForWork(std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(5)));
    }
}
