/*
 * Owns one convolution kernel per scale, built from the wavelet table, and one generated signal of
 * doubles over the input per kernel. getScale hands out the signals. If building throws, clear
 * frees the slots filled so far; the empty slots are still null.
 */
#include "signal/TECGWaveletTransform.h"

#include "signal/FilterTables.h"

template <typename T>
TECGWaveletTransform<T>::TECGWaveletTransform(TSignal* signal)
{
    try {
        for (int k = 0; k < scaleCount; ++k) {
            const auto taps = filtertables::waveletKernel(k);
            kernels[k] = new TConvolutionFilter<T, double>(taps.data(), static_cast<int>(taps.size()));
        }
        for (int k = 0; k < scaleCount; ++k) scales[k] = new TGeneratedSignal<T, double>(signal, kernels[k]);
    } catch (...) {
        clear();
        throw;
    }
}

template <typename T>
TECGWaveletTransform<T>::~TECGWaveletTransform()
{
    clear();
}

template <typename T>
void TECGWaveletTransform<T>::clear()
{
    for (int k = 0; k < scaleCount; ++k) {
        // Each scale is deleted before the kernel it filters with.
        delete scales[k];
        delete kernels[k];
        scales[k] = nullptr;
        kernels[k] = nullptr;
    }
}

template <typename T>
TSignal* TECGWaveletTransform<T>::getScale(int index)
{
    if (index < 0 || index >= scaleCount) return nullptr;
    return scales[index];
}

template class TECGWaveletTransform<short>;
