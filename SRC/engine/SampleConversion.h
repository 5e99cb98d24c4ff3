#pragma once
// Conversion of a physical value (millivolts) to the integer counts of an
// acquisition unit. The demo recording is replayed through exactly this
// conversion, so every tool that compares its own view of demo.ecg with what
// the live signal received (detection and classification benches, tests) must
// call these functions rather than re-derive the arithmetic: a different
// order of the multiplications can move a value across a count boundary.

namespace sampleconv {

// Counts per unit of the physical value: 2^(bitsPerSample - 1) / gain, so that
// +gain maps to full scale (512 / gain for 10-bit samples).
double countsPerUnit(double gain, int bitsPerSample);

// The signed sample limits of a converter of bitsPerSample bits (1 to 32):
// -2^(B-1) and 2^(B-1) - 1.
long long lowestCount(int bitsPerSample);
long long highestCount(int bitsPerSample);

// Saturating conversion of an already scaled value: below the lower limit
// gives the lower limit, above the upper limit gives the upper limit, any
// other value is truncated toward zero. A NaN (a corrupt recording) reads 0
// rather than invoking an undefined conversion.
int saturate(double scaled, int bitsPerSample);

// saturate(value * countsPerUnit(gain, bitsPerSample), bitsPerSample): the
// conversion of one recorded value, as the demo source applies it.
int toCounts(double value, double gain, int bitsPerSample);

}  // namespace sampleconv
