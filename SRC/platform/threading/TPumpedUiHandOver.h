#pragma once
// Hand-over for programs without an event loop (tests, benchmarks, console
// tools): steps wait until the user-interface thread pumps them.
#include "platform/threading/TUiHandOverQueue.h"

#include <chrono>

class TPumpedUiHandOver : public TUiHandOverQueue {
public:
    // Runs the steps queued so far; returns how many ran.
    int pump() { return serveQueued(); }
    // Serves steps until condition answers true or timeout passes; answers
    // whether the condition was met.
    bool pumpUntil(const TCondition& condition, std::chrono::milliseconds timeout);
};
