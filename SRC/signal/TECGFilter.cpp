/*
 * Builds and owns the viewing chain over a recording from the configured stages. Each enabled
 * stage gets a convolution filter and a generated signal, noise first and baseline over whatever
 * came before, and output is left at the last one. copyLook gives each stage the input's
 * resolution, gain and lead names.
 */
#include "signal/TECGFilter.h"

#include "signal/EcgFilterSettings.h"
#include "signal/FilterTables.h"

namespace {

// A filtered view reads in the recording's own units and lead names.
void copyLook(const TSignal& from, TSignal& to)
{
    to.setResolution(from.getResolution());
    to.setGain(from.getGainMin(), from.getGainMax());
    for (int c = 0; c < from.getChannelCount() && c < to.getChannelCount(); ++c)
        to.getChannel(c)->setName(from.getChannel(c)->getName());
}

}  // namespace

TECGFilter::TECGFilter(TSignal* input) : input(input), output(input)
{
    try {
        rebuild();
    } catch (...) {
        clear();
        throw;
    }
}

TECGFilter::~TECGFilter()
{
    clear();
}

void TECGFilter::clear()
{
    // Signals go before the filters they use, and the later stage before
    // the one it observes.
    delete baselineSignal;
    delete noiseSignal;
    delete baselineFilter;
    delete noiseFilter;
    baselineSignal = nullptr;
    noiseSignal = nullptr;
    baselineFilter = nullptr;
    noiseFilter = nullptr;
}

void TECGFilter::rebuild()
{
    // A signal returned by getOutput before this call is deleted here, unless it was the input.
    clear();
    const ecgfilter::TStages stages = ecgfilter::configuredStages();
    output = input;
    if (!stages.noise.empty()) {
        noiseFilter = new TConvolutionFilter<short, short>(stages.noise.data(),
                                                           static_cast<int>(stages.noise.size()));
        noiseSignal = new TGeneratedSignal<short, short>(input, noiseFilter);
        copyLook(*input, *noiseSignal);
        output = noiseSignal;
    }
    if (stages.baseline) {
        const auto taps = filtertables::baseline();
        baselineFilter = new TConvolutionFilter<short, short>(taps.data(), static_cast<int>(taps.size()));
        // Built over output, which is the noise signal when that stage exists.
        baselineSignal = new TGeneratedSignal<short, short>(output, baselineFilter);
        copyLook(*input, *baselineSignal);
        output = baselineSignal;
    }
}
