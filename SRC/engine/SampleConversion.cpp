#include "engine/SampleConversion.h"

#include <cmath>

namespace sampleconv {

namespace {

// Widths outside 1..32 would make the shifts below undefined; a converter
// never has them, so clamping only keeps a bad argument harmless.
int clampBits(int bitsPerSample)
{
    return bitsPerSample < 1 ? 1 : (bitsPerSample > 32 ? 32 : bitsPerSample);
}

}  // namespace

double countsPerUnit(double gain, int bitsPerSample)
{
    return std::ldexp(1.0, bitsPerSample - 1) / gain;
}

long long lowestCount(int bitsPerSample)
{
    return -(1LL << (clampBits(bitsPerSample) - 1));
}

long long highestCount(int bitsPerSample)
{
    return (1LL << (clampBits(bitsPerSample) - 1)) - 1;
}

int saturate(double scaled, int bitsPerSample)
{
    if (std::isnan(scaled)) return 0;
    const long long low = lowestCount(bitsPerSample);
    const long long high = highestCount(bitsPerSample);
    if (scaled < static_cast<double>(low)) return static_cast<int>(low);
    if (scaled > static_cast<double>(high)) return static_cast<int>(high);
    return static_cast<int>(scaled);  // truncation toward zero
}

int toCounts(double value, double gain, int bitsPerSample)
{
    return saturate(value * countsPerUnit(gain, bitsPerSample), bitsPerSample);
}

}  // namespace sampleconv
