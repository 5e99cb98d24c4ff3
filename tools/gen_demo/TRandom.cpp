/*
 * Fills the four words of xoshiro256** state from successive splitmix64 outputs of the seed.
 * Uniform and normal deviates are built from that stream, so the values depend only on the seed
 * and the order of calls.
 */
#include "TRandom.h"

#include <cmath>

namespace demogen {

namespace {

uint64_t splitmix64(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

uint64_t rotl(uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

} // namespace

TRandom::TRandom(uint64_t seed)
{
    // The seed is a by-value copy that splitmix64 advances, so each state word is different.
    for (uint64_t& word : s_)
        word = splitmix64(seed);
}

uint64_t TRandom::next()
{
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

double TRandom::uniform()
{
    // The top 53 bits times 2^-53 give at most 1 - 2^-53, never 1.
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

double TRandom::gaussian()
{
    // The second value of the previous pair is returned before any new draw.
    if (hasSpare_) {
        hasSpare_ = false;
        return spare_;
    }
    // Marsaglia's polar method: both values of a pair used, no trigonometry
    // (the generator draws about five million of them).
    double u, v, s;
    do {
        u = 2.0 * uniform() - 1.0;
        v = 2.0 * uniform() - 1.0;
        s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);
    const double k = std::sqrt(-2.0 * std::log(s) / s);
    spare_ = v * k;
    hasSpare_ = true;
    return u * k;
}

} // namespace demogen
