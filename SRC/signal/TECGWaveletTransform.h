#pragma once
// The dyadic quadratic-spline wavelet transform of a recording, scales 2^1
// to 2^4, as four lazily computed signals of doubles. Each scale is one
// direct FIR kernel (the cascaded filters of the scale) over the input, so
// any block of any scale can be computed without the finer scales. QRS
// slopes show as extremum pairs, wave peaks as zero crossings: a rising
// input gives negative values.
#include "signal/TConvolutionFilter.h"
#include "signal/TGeneratedSignal.h"
#include "signal/TWaveletTransform.h"

#include <array>

template <typename T>
class TECGWaveletTransform : public TWaveletTransform {
public:
    static constexpr int scaleCount = 4;

    explicit TECGWaveletTransform(TSignal* signal);
    ~TECGWaveletTransform() override;
    TECGWaveletTransform(const TECGWaveletTransform&) = delete;
    TECGWaveletTransform& operator=(const TECGWaveletTransform&) = delete;

    // Scale index k is the detail at 2^(k+1); null outside 0..3.
    TSignal* getScale(int index) override;

private:
    void clear();

    std::array<TGeneratedSignal<T, double>*, scaleCount> scales{};
    std::array<TConvolutionFilter<T, double>*, scaleCount> kernels{};
};

extern template class TECGWaveletTransform<short>;
