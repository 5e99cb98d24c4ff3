/*
 * Live counterpart of TECGFilter. Each configured stage gets a convolution stream filter that
 * writes into a ring created from the live input, and the baseline stage reads the noise ring when
 * there is one. rebuild discards both rings and what they held.
 */
#include "signal/TECGStreamFilter.h"

#include "signal/EcgFilterSettings.h"
#include "signal/FilterTables.h"
#include "signal/StreamRing.h"

TECGStreamFilter::TECGStreamFilter(TSignal* live) : input(live), output(live)
{
    try {
        rebuild();
    } catch (...) {
        // Frees any partly built stage, because no destructor runs after a constructor throws.
        clear();
        throw;
    }
}

TECGStreamFilter::~TECGStreamFilter()
{
    clear();
}

void TECGStreamFilter::clear()
{
    delete noiseFilter;
    delete baselineFilter;
    delete noiseSignal;
    delete baselineSignal;
    noiseFilter = nullptr;
    baselineFilter = nullptr;
    noiseSignal = nullptr;
    baselineSignal = nullptr;
}

void TECGStreamFilter::rebuild()
{
    clear();
    const ecgfilter::TStages stages = ecgfilter::configuredStages();
    output = input;
    if (!stages.noise.empty()) {
        noiseFilter = new TConvolutionStreamFilter<short, short>(stages.noise.data(),
                                                                 static_cast<int>(stages.noise.size()));
        noiseSignal = streamring::createOutputRing(*input);
        noiseFilter->setInput(input);
        noiseFilter->setOutput(noiseSignal);
        output = noiseSignal;
    }
    if (stages.baseline) {
        const auto taps = filtertables::baseline();
        baselineFilter = new TConvolutionStreamFilter<short, short>(taps.data(), static_cast<int>(taps.size()));
        baselineSignal = streamring::createOutputRing(*input);
        baselineFilter->setInput(output);
        baselineFilter->setOutput(baselineSignal);
        output = baselineSignal;
    }
}

void TECGStreamFilter::process()
{
    // Noise runs first, so in the same call the baseline stage sees the frames noise just
    // appended. The other order would leave those frames for the next call.
    if (noiseFilter) noiseFilter->process();
    if (baselineFilter) baselineFilter->process();
}
