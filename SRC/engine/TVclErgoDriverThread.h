#pragma once
// The acquisition thread: polls the source, takes whole frames (at most one
// second per pass), mutes the cleared leads and hands each block to the
// user-interface thread in two synchronous steps, append then notify. Created
// suspended; resume starts it.
#include "platform/threading/IUiHandOver.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TSignal;
class TSource;

class TVclErgoDriverThread {
public:
    using THandler = std::function<void()>;

    TVclErgoDriverThread(TSource* source, TSignal* signal, const std::vector<std::atomic<unsigned char>>* clearLeads,
                         IUiHandOver& handOver);
    // A running thread is asked to end and joined (serving its hand-overs);
    // one never started is simply discarded.
    ~TVclErgoDriverThread();
    TVclErgoDriverThread(const TVclErgoDriverThread&) = delete;
    TVclErgoDriverThread& operator=(const TVclErgoDriverThread&) = delete;

    void resume();
    // Asks the body to end after its current pass.
    void terminate();
    // On the user-interface thread: waits until the body has ended, serving
    // its hand-overs meanwhile.
    void waitFor();
    bool isStarted() const { return thread.joinable(); }
    bool isFinished() const { return finished.load(); }

    // The first hand-over step, on the user-interface thread.
    void appendBlock();

    // Bound by the driver; an unassigned handler is skipped.
    THandler OnData;
    THandler OnStopped;
    THandler OnError;

    // Text of the last error, read by the driver's OnError step.
    const std::string& getErrorText() const { return errorText; }

private:
    void execute();
    void handOver(const THandler& step);
    void sleepFor(std::chrono::milliseconds duration);

    TSource* source;
    TSignal* signal;
    const std::vector<std::atomic<unsigned char>>* clearLeads;
    IUiHandOver& uiHandOver;
    std::vector<char> buffer;
    int bytesRead = 0;
    std::string errorText;

    std::thread thread;
    std::atomic<bool> terminated{false};
    std::atomic<bool> finished{false};
    std::mutex sleepLock;
    std::condition_variable sleepWake;
};
