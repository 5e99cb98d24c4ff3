#pragma once
// The centred FIR filter run over a live signal. Output frame k equals the
// block filter's output at k and is produced as soon as input sample
// k + count/2 exists, so the output trails the input by count/2 samples.
// Each frame is appended on its own (one notification per frame), so
// observers of the output see the same frame-by-frame stream whatever the
// size of the hand-over.
#include "signal/TStreamFilter.h"

#include <vector>

template <typename In, typename Out>
class TConvolutionStreamFilter : public TStreamFilter {
public:
    TConvolutionStreamFilter(const double* coefficients, int count);

    void process() override;

    int getCount() const { return count; }

private:
    std::vector<double> coefficients;
    int count;
    // Scratch reused between calls: the input history of one channel and the
    // output frames of every channel for one chunk.
    std::vector<double> history;
    std::vector<std::vector<double>> sums;
    std::vector<Out> frame;
};

extern template class TConvolutionStreamFilter<short, short>;
extern template class TConvolutionStreamFilter<short, double>;
