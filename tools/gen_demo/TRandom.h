#pragma once
// The demo recording must come out byte for byte the same on every build, so
// the generator carries its own generator and its own normal deviates instead
// of the standard distributions, whose algorithms differ between libraries.
#include <cstdint>

namespace demogen {

// xoshiro256** seeded through splitmix64.
class TRandom {
public:
    explicit TRandom(uint64_t seed);

    uint64_t next();
    // Uniform in [0, 1), 53 bits.
    double uniform();
    // Standard normal deviate.
    double gaussian();

private:
    uint64_t s_[4];
    bool hasSpare_ = false;
    double spare_ = 0.0;
};

} // namespace demogen
