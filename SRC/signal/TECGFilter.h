#pragma once
// The configured cleaning of a recording for viewing and printing: an
// optional noise stage (50/60 Hz notch or 35 Hz low-pass) and an optional
// baseline-wander stage, each a generated signal, so only the blocks a view
// draws are ever filtered. The configuration is read once, when the chain is
// built; a view that wants a changed setting builds a new chain.
#include "signal/TConvolutionFilter.h"
#include "signal/TGeneratedSignal.h"
#include "signal/TSignal.h"

class TECGFilter {
public:
    explicit TECGFilter(TSignal* input);
    ~TECGFilter();
    TECGFilter(const TECGFilter&) = delete;
    TECGFilter& operator=(const TECGFilter&) = delete;

    void rebuild();
    // The last stage, or the input itself when both stages are off.
    TSignal* getOutput() const { return output; }

private:
    void clear();

    TSignal* input;  // not owned
    TConvolutionFilter<short, short>* baselineFilter = nullptr;
    TConvolutionFilter<short, short>* noiseFilter = nullptr;
    TGeneratedSignal<short, short>* baselineSignal = nullptr;
    TGeneratedSignal<short, short>* noiseSignal = nullptr;
    TSignal* output;
};
