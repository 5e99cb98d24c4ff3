#pragma once
// Synchronous hand-over of a step from a worker thread to the user-interface
// thread. Signals, observers and everything they drive live on the
// user-interface thread and take no locks, so a worker that produced data
// (the acquisition thread) runs the append and the notifications there and
// waits until they are done. The user-interface thread must keep serving
// steps whenever it waits for such a worker, or the two block each other.
#include <functional>

class IUiHandOver {
public:
    using TStep = std::function<void()>;
    using TCondition = std::function<bool()>;

    virtual ~IUiHandOver() = default;

    // Runs step on the user-interface thread and returns when it has run.
    // An exception thrown by the step is thrown again here, on the caller's
    // thread. Called on the user-interface thread itself, it runs the step at
    // once.
    virtual void runOnUiThread(const TStep& step) = 0;

    // On the user-interface thread: serves pending and arriving steps until
    // finished() answers true. finished is checked after every step served,
    // after every wake() and at least every few milliseconds.
    virtual void serveUntil(const TCondition& finished) = 0;

    // Any thread: makes a waiting serveUntil check its condition now (a
    // worker calls it as its last act, so joining it costs no latency).
    virtual void wake() = 0;
};

namespace uihandover {

// The hand-over of the running program, installed by whoever owns the
// user-interface thread (the application's start-up, a test); throws
// std::logic_error while none is installed.
IUiHandOver& current();
// Installs (nullptr removes) the hand-over; the caller keeps ownership and
// removes it before destroying it.
void install(IUiHandOver* handOver);

}  // namespace uihandover
