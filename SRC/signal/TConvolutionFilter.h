#pragma once
// A centred FIR block filter: output i is the sum over the taps j of
// coefficient j times input i + count/2 - j, reaching into the neighbour
// blocks at the borders, so a filtered recording has no seams between
// blocks. Samples further than one block away count as zeros.
#include "signal/TFilter.h"

#include <vector>

template <typename In, typename Out>
class TConvolutionFilter : public TFilter<In, Out> {
public:
    TConvolutionFilter(const double* coefficients, int count);

    // Short output wraps to its low 16 bits here; nothing in the system
    // computes blocks this way, generated signals use filterWindow.
    void filterBlock(const In* block, Out* out, const In* previous, const In* next,
                     int length) override;
    // Short output is clipped to the 16-bit range.
    void filterWindow(TFilterWindow<In>& window, Out* out) override;

    int getCount() const { return count; }
    const double* getCoefficients() const { return coefficients.data(); }

private:
    // Copies the samples the kernel reaches into `padded` (zeros where no
    // block is given) and runs the centred sum into `sums`.
    void convolve(const In* previous, const In* current, const In* next, int length);

    std::vector<double> coefficients;
    int count;
    std::vector<double> padded;  // scratch, reused between blocks
    std::vector<double> sums;
};

extern template class TConvolutionFilter<short, short>;
extern template class TConvolutionFilter<short, double>;
