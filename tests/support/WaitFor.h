#pragma once
// Waiting on a condition another thread brings about, with a deadline so a
// fault fails the test instead of hanging it. Header-only.
#include <chrono>
#include <functional>
#include <thread>

inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
