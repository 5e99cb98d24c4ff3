#pragma once
// The acquisition driver with its worker thread. stop, called on the
// user-interface thread, keeps serving the worker's hand-overs while it
// waits, so a hand-over under way completes and the owner's handlers may run
// inside stop.
#include "engine/TErgoDriver.h"
#include "engine/TVclErgoDriverThread.h"

#include <memory>

class IUiHandOver;

class TVclErgoDriver : public TErgoDriver {
public:
    // Hands over through the program's installed hand-over.
    TVclErgoDriver(TSource* source, TSignal* signal);
    TVclErgoDriver(TSource* source, TSignal* signal, IUiHandOver& handOver);
    ~TVclErgoDriver() override;

    // Starts the worker thread.
    void start() override;
    // Asks the worker to end and waits for it, serving its hand-overs.
    void stop() override;

private:
    std::unique_ptr<TVclErgoDriverThread> thread;
};
