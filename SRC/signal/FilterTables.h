#pragma once
// The fixed FIR tables the ECG chains and the wavelet transform are built
// from. All four ECG tables are designed for 250 Hz sampling; at any other
// rate their corner frequencies scale with the rate.
#include <span>

namespace filtertables {

// 109-tap notches; they pass DC with a gain of about 1.0025 / 1.0023.
std::span<const double> notch50Hz();
std::span<const double> notch60Hz();
// 62-tap low-pass: flat to 35 Hz, half amplitude at 42.5 Hz, -60 dB from
// 50 Hz, so mains hum and muscle noise go while the QRS band stays.
std::span<const double> lowpass35Hz();
// 382-tap high-pass: a delayed impulse minus three cascaded 128-tap moving
// averages; removes baseline wander below about 0.7 Hz.
std::span<const double> baseline();

// Equivalent FIR kernel of the quadratic-spline wavelet detail at scale
// 2^(k+1), k = 0..3 (2, 6, 14 and 30 taps); empty for any other k.
std::span<const double> waveletKernel(int k);

}  // namespace filtertables
