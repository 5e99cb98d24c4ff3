#pragma once
// The configured cleaning of the live ECG: the same noise and baseline
// stages as TECGFilter, run as stream filters into rings each time data
// arrives. With both default stages (50 Hz notch and baseline) the output
// trails the live signal by 54 + 191 = 245 samples (0.98 s at 250 Hz).
#include "signal/TBufferedSignal.h"
#include "signal/TConvolutionStreamFilter.h"
#include "signal/TSignal.h"

class TECGStreamFilter {
public:
    explicit TECGStreamFilter(TSignal* live);
    ~TECGStreamFilter();
    TECGStreamFilter(const TECGStreamFilter&) = delete;
    TECGStreamFilter& operator=(const TECGStreamFilter&) = delete;

    void rebuild();
    // Filters whatever arrived since the last call, stage by stage.
    void process();
    TSignal* getOutput() const { return output; }

private:
    void clear();

    TSignal* input;  // not owned
    TConvolutionStreamFilter<short, short>* baselineFilter = nullptr;
    TConvolutionStreamFilter<short, short>* noiseFilter = nullptr;
    TBufferedSignal<short>* baselineSignal = nullptr;
    TBufferedSignal<short>* noiseSignal = nullptr;
    TSignal* output;
};
