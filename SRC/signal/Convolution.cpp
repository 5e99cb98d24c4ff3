#include "signal/Convolution.h"

namespace convolution {

namespace {

// Outputs are computed in tiles: each tile keeps one running sum per output
// and walks the taps once, so the sums stay in registers and the compiler
// can work on several outputs at a time without changing the order in which
// any single sum is added.
template <int Tile>
void tile(const double* x, int i, int half, const double* taps, int count, double* out)
{
    double acc[Tile] = {};
    const double* base = x + i + half;
    for (int j = 0; j < count; ++j) {
        const double c = taps[j];
        const double* xs = base - j;
        for (int t = 0; t < Tile; ++t) acc[t] += c * xs[t];
    }
    for (int t = 0; t < Tile; ++t) out[i + t] = acc[t];
}

}  // namespace

void centred(const double* x, int n, const double* taps, int count, double* out)
{
    const int half = count / 2;
    int i = 0;
    for (; i + 8 <= n; i += 8) tile<8>(x, i, half, taps, count, out);
    // Live hand-overs are a dozen frames: a half tile keeps them vectorised.
    for (; i + 4 <= n; i += 4) tile<4>(x, i, half, taps, count, out);
    for (; i < n; ++i) {
        double sum = 0.0;
        const double* base = x + i + half;
        for (int j = 0; j < count; ++j) sum += taps[j] * base[-j];
        out[i] = sum;
    }
}

}  // namespace convolution
