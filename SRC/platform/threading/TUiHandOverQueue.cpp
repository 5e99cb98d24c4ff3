#include "platform/threading/TUiHandOverQueue.h"

#include <chrono>
#include <stdexcept>

namespace {

IUiHandOver* installed = nullptr;

// serveUntil re-checks its condition at least this often, so a condition that
// turns true without a wake() (a worker that forgot it) still ends the wait.
constexpr std::chrono::milliseconds kServePoll{5};

}  // namespace

namespace uihandover {

IUiHandOver& current()
{
    if (!installed) throw std::logic_error("no user-interface hand-over installed");
    return *installed;
}

void install(IUiHandOver* handOver)
{
    installed = handOver;
}

}  // namespace uihandover

TUiHandOverQueue::TUiHandOverQueue() : uiThread_(std::this_thread::get_id()) {}

TUiHandOverQueue::~TUiHandOverQueue() = default;

void TUiHandOverQueue::runOnUiThread(const TStep& step)
{
    if (isUiThread()) {
        step();
        return;
    }
    auto pending = std::make_shared<TPending>();
    pending->step = step;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(pending);
    }
    changed_.notify_all();
    onStepQueued();
    std::exception_ptr error;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return pending->done; });
        // Taken out under the lock: from here only this thread owns the
        // exception, whichever thread drops the pending step last.
        error = std::move(pending->error);
    }
    if (error) std::rethrow_exception(error);
}

int TUiHandOverQueue::serveQueued()
{
    std::deque<std::shared_ptr<TPending>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
    }
    for (const auto& pending : batch) {
        // The step runs without the lock: it may open a modal loop that
        // serves further steps, or take as long as the operator needs.
        std::exception_ptr error;
        try {
            pending->step();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            pending->error = std::move(error);
            pending->done = true;
        }
        changed_.notify_all();
    }
    return static_cast<int>(batch.size());
}

void TUiHandOverQueue::serveUntil(const TCondition& finished)
{
    for (;;) {
        serveQueued();
        if (finished()) return;
        waitForWork(kServePoll);
    }
}

void TUiHandOverQueue::wake()
{
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}
