#pragma once
// The fixed 35 Hz low-pass over the live ECG that the beat averager reads,
// whatever the operator chose for the displayed ECG. Its output trails the
// live signal by 31 samples.
#include "signal/TBufferedSignal.h"
#include "signal/TConvolutionStreamFilter.h"
#include "signal/TSignal.h"

class TECGLowpassStreamFilter {
public:
    explicit TECGLowpassStreamFilter(TSignal* live);
    ~TECGLowpassStreamFilter();
    TECGLowpassStreamFilter(const TECGLowpassStreamFilter&) = delete;
    TECGLowpassStreamFilter& operator=(const TECGLowpassStreamFilter&) = delete;

    void process();
    TSignal* getOutput() const { return output; }

private:
    TSignal* input;  // not owned
    TConvolutionStreamFilter<short, short>* filter;
    TBufferedSignal<short>* output;
};
