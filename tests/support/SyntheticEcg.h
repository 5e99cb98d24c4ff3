#pragma once
// A small synthetic ECG for detector, averager and delineator tests: sums of
// Gaussian waves (P, Q, R, S, T) around given R-wave times, in mV, and the
// same turned into 10-bit counts at +-2 mV as the live signal holds them.
#include <cmath>
#include <vector>

namespace synthetic {

struct TWave {
    double offset;     // s from the R wave
    double width;      // s (Gaussian sigma)
    double amplitude;  // mV
};

// A normal beat; T moves closer to the QRS at high rates, as it does.
inline std::vector<TWave> normalBeat(double rr) {
    const double tOffset = rr < 0.6 ? 0.4 * rr + 0.02 : 0.26;
    return {{-0.16, 0.02, 0.12}, {-0.03, 0.008, -0.12}, {0.0, 0.011, 1.0}, {0.03, 0.009, -0.3}, {tOffset, 0.04, 0.3}};
}

// Value in mV at time t of beats at rTimes, each with the normal shape.
inline double ecgAt(double t, const std::vector<double>& rTimes) {
    double v = 0.0;
    for (std::size_t i = 0; i < rTimes.size(); ++i) {
        const double r = rTimes[i];
        if (t < r - 0.5 || t > r + 0.7) continue;
        const double rr = i > 0 ? r - rTimes[i - 1] : 0.8;
        for (const TWave& w : normalBeat(rr)) {
            const double d = (t - r - w.offset) / w.width;
            v += w.amplitude * std::exp(-0.5 * d * d);
        }
    }
    return v;
}

// Regular R waves from first to last (s) every rr seconds.
inline std::vector<double> regularBeats(double first, double last, double rr) {
    std::vector<double> times;
    for (double t = first; t <= last + 1e-9; t += rr) times.push_back(t);
    return times;
}

// 10-bit counts at +-2 mV (256 counts per mV), saturating like the unit.
inline short toCounts(double mv) {
    double c = std::trunc(mv * 256.0);
    if (c > 511) c = 511;
    if (c < -512) c = -512;
    return static_cast<short>(c);
}

// Channels of samples at 250 Hz: lead i carries the ECG times gains[i]
// (0 gives a muted, all-zero lead).
inline std::vector<std::vector<short>> leads(const std::vector<double>& rTimes, const std::vector<double>& gains,
                                             int samples, int rate = 250) {
    std::vector<std::vector<short>> out(gains.size(), std::vector<short>(samples, 0));
    for (int k = 0; k < samples; ++k) {
        const double v = ecgAt(static_cast<double>(k) / rate, rTimes);
        for (std::size_t c = 0; c < gains.size(); ++c) out[c][k] = toCounts(gains[c] * v);
    }
    return out;
}

}  // namespace synthetic
