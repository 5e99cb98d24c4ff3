#pragma once
// The queue of steps waiting for the user-interface thread, shared by every
// hand-over: workers enqueue a step and block on it; the user-interface
// thread runs the queued steps in order when served. Implementations only
// say how the user-interface thread learns that a step is waiting (an event
// loop wake-up, or nothing when a test pumps by hand).
#include "platform/threading/IUiHandOver.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

class TUiHandOverQueue : public IUiHandOver {
public:
    // The constructing thread is taken as the user-interface thread.
    TUiHandOverQueue();
    ~TUiHandOverQueue() override;
    TUiHandOverQueue(const TUiHandOverQueue&) = delete;
    TUiHandOverQueue& operator=(const TUiHandOverQueue&) = delete;

    void runOnUiThread(const TStep& step) override;
    void serveUntil(const TCondition& finished) override;
    void wake() override;

    bool isUiThread() const { return std::this_thread::get_id() == uiThread_; }

protected:
    // Runs every step queued so far on the calling (user-interface) thread;
    // returns how many ran. Steps queued by a step wait for the next call.
    int serveQueued();
    // Called on the worker after a step was queued, without the lock held.
    virtual void onStepQueued() {}
    // Waits on the user-interface thread until a step is queued, wake() is
    // called or timeout passes.
    template <class Duration>
    void waitForWork(Duration timeout)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [this] { return !queue_.empty() || woken_; });
        woken_ = false;
    }

private:
    struct TPending {
        TStep step;
        bool done = false;
        std::exception_ptr error;
    };

    std::thread::id uiThread_;
    std::mutex mutex_;
    std::condition_variable changed_;  // queue grew, a step finished, or wake()
    std::deque<std::shared_ptr<TPending>> queue_;
    bool woken_ = false;
};
