#pragma once
// Moves the byte stream of an acquisition source into a live signal. The
// source and the signal are not owned; the source outlives the driver. A
// driver runs once: to acquire again the owner builds a new one.
#include "engine/IErgoDriverObserver.h"

#include <atomic>
#include <list>
#include <vector>

class TSignal;
class TSource;

class TErgoDriver {
public:
    TErgoDriver(TSource* source, TSignal* signal);
    virtual ~TErgoDriver();
    TErgoDriver(const TErgoDriver&) = delete;
    TErgoDriver& operator=(const TErgoDriver&) = delete;

    virtual void start() = 0;
    virtual void stop() = 0;

    // Tell every observer, in order of registration.
    void notifyData();
    void notifyStopped();
    void notifyError(const char* message);

    TSource* getSource() const { return source; }
    TSignal* getSignal() const { return signal; }

    // The owner registers an observer by appending it; observers stay for
    // the driver's life.
    std::list<IErgoDriverObserver*> observers;
    // One entry per channel of the signal: non-zero mutes the channel (its
    // samples arrive as 0). Written by the owner on the user-interface
    // thread, read by the worker once per block; atomic bytes keep that
    // lock-free sharing defined.
    std::vector<std::atomic<unsigned char>> clearLeads;

protected:
    TSource* source;
    TSignal* signal;
};
