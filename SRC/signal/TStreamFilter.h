#pragma once
// A filter over a growing signal: each process() turns the input samples
// that arrived since the last call into output frames appended to another
// signal (a ring), for the live chains of a running test.
#include "signal/TSignal.h"

class TStreamFilter {
public:
    virtual ~TStreamFilter() = default;
    virtual void process() = 0;

    void setInput(TSignal* signal) { input = signal; }
    void setOutput(TSignal* signal) { output = signal; }
    TSignal* getInput() const { return input; }
    TSignal* getOutput() const { return output; }
    int getProduced() const { return produced; }

protected:
    TStreamFilter() = default;

    TSignal* input = nullptr;   // not owned
    TSignal* output = nullptr;  // not owned
    int produced = 0;           // output frames so far; only grows
};
