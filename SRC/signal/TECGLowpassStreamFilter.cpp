/*
 * Wires a fixed low-pass stream filter from the live signal into a ring made for it, and owns
 * both. process forwards each call to the filter.
 */
#include "signal/TECGLowpassStreamFilter.h"

#include "signal/FilterTables.h"
#include "signal/StreamRing.h"

#include <memory>

TECGLowpassStreamFilter::TECGLowpassStreamFilter(TSignal* live) : input(live)
{
    const auto taps = filtertables::lowpass35Hz();
    auto lowpass = std::make_unique<TConvolutionStreamFilter<short, short>>(taps.data(), static_cast<int>(taps.size()));
    // Both are held by unique_ptr until set up, so a throw while making the ring also frees the
    // filter.
    std::unique_ptr<TBufferedSignal<short>> ring(streamring::createOutputRing(*input));
    lowpass->setInput(input);
    lowpass->setOutput(ring.get());
    filter = lowpass.release();
    output = ring.release();
}

TECGLowpassStreamFilter::~TECGLowpassStreamFilter()
{
    delete output;
    delete filter;
}

void TECGLowpassStreamFilter::process()
{
    filter->process();
}
