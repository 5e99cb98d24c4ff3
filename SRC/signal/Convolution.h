#pragma once
// The centred FIR sum shared by the block filters and the stream filters.
//
// Both must give the same number for the same output sample, whether it is
// computed inside a block, at a block border or one frame at a time, so
// every path goes through this one loop, which adds the products of each
// output in tap order (tap 0 first).
#include <cstdint>

namespace convolution {

// out[i] = sum over j = 0..count-1 of taps[j] * x[i + half - j], for
// i = 0..n-1, with half = count / 2. x must be readable from
// x[half - count + 1] to x[n - 1 + half].
void centred(const double* x, int n, const double* taps, int count, double* out);

// A block filter's short output: clipped to the 16-bit range, otherwise
// truncated toward zero.
inline short saturateToShort(double sum)
{
    if (sum >= 32767.0) return 32767;
    if (sum < -32768.0) return -32768;
    return static_cast<short>(static_cast<int>(sum));
}

// A stream filter's short output: truncated toward zero and cut to its low
// 16 bits, as the live chain has always stored it.
inline short wrapToShort(double sum)
{
    // Sums of counts through these tables stay far inside 64 bits; the clamp
    // only keeps a corrupt input from making the conversion undefined.
    if (!(sum > -9.0e18)) sum = -9.0e18;
    if (sum > 9.0e18) sum = 9.0e18;
    return static_cast<short>(static_cast<std::uint16_t>(static_cast<std::int64_t>(sum)));
}

}  // namespace convolution
