/*
 * Implements the centred FIR block filter for short input with short or double output. Both entry
 * points go through convolve, which fills a buffer with the samples the kernel reaches and runs
 * the centred sum, and then narrow the sums to the output type. The padded and sums vectors stay
 * on the object, and each call overwrites them.
 */
#include "signal/TConvolutionFilter.h"

#include "signal/Convolution.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

template <typename In, typename Out>
TConvolutionFilter<In, Out>::TConvolutionFilter(const double* coefficients, int count)
    : coefficients(coefficients, coefficients + std::max(count, 0)), count(std::max(count, 0))
{
    // The test reads the count argument. A negative count is clamped to no taps, and with no taps
    // convolve yields all zeros.
    if (!coefficients && count > 0) throw std::invalid_argument("TConvolutionFilter: no coefficients");
}

template <typename In, typename Out>
void TConvolutionFilter<In, Out>::convolve(const In* previous, const In* current, const In* next,
                                           int length)
{
    const int half = count / 2;
    // Input indices k the kernel reaches, relative to the block's start;
    // padded[k + offset] holds x(k). Only the span actually reached is
    // converted, which matters for the 2-tap wavelet kernel.
    const int lowest = half - count + 1;
    // For 5 taps and 250 samples: half is 2, lowest is -2, highest is 251 and offset is 2. So
    // padded holds 254 values, and the previous block gives only its last two.
    const int highest = length - 1 + half;
    const int offset = -lowest;
    padded.assign(static_cast<std::size_t>(highest - lowest + 1), 0.0);
    auto copy = [&](const In* block, int blockStart) {
        if (!block) return;
        // Clips the block's span [blockStart, blockStart + length - 1] to the reached range. A
        // null block leaves its part at zero.
        const int from = std::max(blockStart, lowest);
        const int to = std::min(blockStart + length - 1, highest);
        for (int k = from; k <= to; ++k) padded[k + offset] = block[k - blockStart];
    };
    copy(previous, -length);
    copy(current, 0);
    copy(next, length);
    sums.resize(static_cast<std::size_t>(length));
    if (count == 0) {
        std::fill(sums.begin(), sums.end(), 0.0);
        return;
    }
    convolution::centred(padded.data() + offset, length, coefficients.data(), count, sums.data());
}

template <typename In, typename Out>
void TConvolutionFilter<In, Out>::filterBlock(const In* block, Out* out, const In* previous,
                                              const In* next, int length)
{
    if (length <= 0) return;
    convolve(previous, block, next, length);
    for (int i = 0; i < length; ++i) {
        if constexpr (std::is_same_v<Out, short>) {
            out[i] = convolution::wrapToShort(sums[i]);
        } else {
            out[i] = sums[i];
        }
    }
}

template <typename In, typename Out>
void TConvolutionFilter<In, Out>::filterWindow(TFilterWindow<In>& window, Out* out)
{
    const int length = window.length;
    if (length <= 0) return;
    convolve(window.previous, window.current, window.next, length);
    for (int i = 0; i < length; ++i) {
        if constexpr (std::is_same_v<Out, short>) {
            out[i] = convolution::saturateToShort(sums[i]);
        } else {
            out[i] = sums[i];
        }
    }
}

// Only these two type pairs are compiled. The header's extern declarations make other files link
// to them.
template class TConvolutionFilter<short, short>;
template class TConvolutionFilter<short, double>;
