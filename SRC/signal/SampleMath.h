#pragma once
// Conversions between physical values, doubles and stored counts that every
// signal class shares. They exist because the plain C casts are undefined for
// values out of range (a double beyond int, a shift by 32 or more), and a
// filter or a hostile file can produce exactly those values.
#include <cmath>
#include <cstdint>
#include <limits>

namespace samplemath {

// Truncates toward zero like a cast to int, but a value beyond the int range
// clamps to the nearest limit and NaN gives 0 instead of undefined behaviour.
inline int truncateToInt(double v)
{
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return std::numeric_limits<int>::max();
    }
    if (v <= -2147483648.0) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(v);
}

// A short signal stores a double by truncating it toward zero and keeping
// the low 16 bits (wrapping, not saturating), as the recorders always have.
inline short lowBitsToShort(double v)
{
    const auto bits = static_cast<std::uint32_t>(truncateToInt(v));
    return static_cast<short>(static_cast<std::uint16_t>(bits & 0xFFFFu));
}

// Number of distinct counts of a converter with `bits` significant bits:
// 2^bits for 1..31. Anything else (0, negative, or the 64 that double rings
// carry) gives 1, which makes a ring's lsb equal to the gain span; that value
// is never used for double rings. Never shift by 32 or more.
inline std::int64_t resolutionCounts(int bits)
{
    if (bits <= 0 || bits >= 32) {
        return 1;
    }
    return std::int64_t{1} << bits;
}

} // namespace samplemath
