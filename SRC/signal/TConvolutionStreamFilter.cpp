#include "signal/TConvolutionStreamFilter.h"

#include "signal/Convolution.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>

namespace {

// Frames computed per pass. A long backlog (a chain created over a signal
// that already holds minutes) is worked off in chunks of bounded memory.
constexpr int kChunk = 4096;

}  // namespace

template <typename In, typename Out>
TConvolutionStreamFilter<In, Out>::TConvolutionStreamFilter(const double* coefficients, int count)
    : coefficients(coefficients, coefficients + std::max(count, 0)), count(std::max(count, 0))
{
    if (!coefficients && count > 0)
        throw std::invalid_argument("TConvolutionStreamFilter: no coefficients");
}

template <typename In, typename Out>
void TConvolutionStreamFilter<In, Out>::process()
{
    if (!input || !output || count == 0) return;
    const int half = count / 2;
    const int n = input->getSampleCount();
    const int channels = input->getChannelCount();
    sums.resize(static_cast<std::size_t>(channels));
    frame.resize(static_cast<std::size_t>(channels));
    std::vector<Out*> pointers(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c) pointers[c] = &frame[c];

    while (produced < n - half) {
        const int frames = std::min(kChunk, n - half - produced);
        // Input indices reached by this chunk, the earliest tap first.
        const int lowest = produced + half - count + 1;
        const int span = frames + count - 1;
        history.resize(static_cast<std::size_t>(span));
        for (int c = 0; c < channels; ++c) {
            // getSamples gives 0.0 before the start and for samples a ring no
            // longer holds; truncation makes a double input read like
            // getSample does.
            input->getSamples(c, lowest, span, history.data());
            for (double& x : history) x = std::trunc(x);
            sums[c].resize(static_cast<std::size_t>(frames));
            convolution::centred(history.data() + (count - 1 - half), frames, coefficients.data(), count,
                                 sums[c].data());
        }
        for (int f = 0; f < frames; ++f) {
            for (int c = 0; c < channels; ++c) {
                if constexpr (std::is_same_v<Out, short>) {
                    frame[c] = convolution::wrapToShort(sums[c][f]);
                } else {
                    frame[c] = sums[c][f];
                }
            }
            output->appendData(pointers.data(), 1);
            ++produced;
        }
    }
}

template class TConvolutionStreamFilter<short, short>;
template class TConvolutionStreamFilter<short, double>;
