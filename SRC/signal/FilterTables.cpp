/*
 * Builds the fixed FIR tables on first use, each into a function-local static, and hands out spans
 * over that storage, so the spans stay valid for the rest of the run. Symmetric tables are stored
 * as their first half, up to the centre tap, and mirrored. Wavelet kernels are mirrored with a
 * sign flip. The baseline table is computed rather than stored.
 */
#include "signal/FilterTables.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace filtertables {

namespace {

// The symmetric tables are written down to their centre and mirrored once,
// so a typing slip cannot break the linear phase the chains' lags rely on.
template <std::size_t Taps, std::size_t Half>
std::array<double, Taps> mirrored(const std::array<double, Half>& first)
{
    // For an odd length the centre is the last stored tap and is written twice with the same
    // value; 109 taps take 55 stored values, the 55th being the centre.
    static_assert(Half == (Taps + 1) / 2);
    std::array<double, Taps> taps{};
    for (std::size_t i = 0; i < Half; ++i) {
        taps[i] = first[i];
        taps[Taps - 1 - i] = first[i];
    }
    return taps;
}

// Wavelet kernels are antisymmetric: the second half is the first negated
// in reverse order.
template <std::size_t Taps>
std::array<double, Taps> antiMirrored(const std::array<double, Taps / 2>& first)
{
    std::array<double, Taps> taps{};
    for (std::size_t i = 0; i < Taps / 2; ++i) {
        taps[i] = first[i];
        taps[Taps - 1 - i] = -first[i];
    }
    return taps;
}

constexpr std::array<double, 55> kNotch50First{
    -0.000532467,  0.0016295622,  0.0012896473,  -0.0004213658, -0.0018740021, -0.0006959577,
    0.0020782683,  0.0024165822,  -0.0010328511, -0.0038652915, -0.0013692518, 0.0039507615,
    0.0044406183,  -0.0018547823, -0.0067241093, -0.0023141524, 0.0065514219,  0.0071918773,
    -0.0029525014, -0.0104640478, -0.0035262502, 0.009834415,   0.0106030284,  -0.0042931413,
    -0.0149495289, -0.0049524857, 0.0136460748,  0.0144932509,  -0.0058020742, -0.0199003666,
    -0.0064980418, 0.0177153836,  0.0185740742,  -0.0073607276, -0.0249166819, -0.0080319171,
    0.0216904111,  0.0224794405,  -0.0088264788, -0.02952541,   -0.0094073014, 0.0251797396,
    0.0258163518,  -0.0100496319, -0.0332444539, -0.0104775022, 0.0278097391,  0.0282224064,
    -0.0108951901, -0.035663472,  -0.0111218609, 0.0292811075,  0.0294245838,  -0.0112673151,
    0.9634976521};

constexpr std::array<double, 55> kNotch60First{
    -0.0013606868, 0.0006180812,  0.0017133061,  0.000142694,   -0.0017947918, -0.0000029493,
    0.0027754058,  0.0006718192,  -0.0033302696, -0.0011814371, 0.0042042314,  0.0021747477,
    -0.0048679275, -0.0033063931, 0.0055444819,  0.0048100412,  -0.0059849253, -0.0065434132,
    0.0062180162,  0.0085579664,  -0.0061002365, -0.0107561316, 0.0055981119,  0.0130971338,
    -0.0046305925, -0.0154724968, 0.0031656817,  0.0177874302,  -0.0011774193, -0.0199173718,
    -0.001323336,  0.0217438104,  0.0043029668,  -0.0231450664, -0.007694622,  0.0240115217,
    0.0114042504,  -0.0242501274, -0.0153113,    0.023792901,   0.0192771138,  -0.0226017566,
    -0.0231474405, 0.020672468,   0.0267658652,  -0.0180368145, -0.0299764976, 0.0147638347,
    0.0326389764,  -0.0109553703, -0.0346335429, 0.0067415144,  0.0358681777,  -0.0022755975,
    0.9637140063};

// The first 31 of 62 taps; an even length has no centre tap, so each value appears exactly twice.
constexpr std::array<double, 31> kLowpass35First{
    0.0001953022,  0.0000328318,  -0.0004334316, -0.0006634275, -0.000031952,  0.0011614112,
    0.0015052129,  -0.0000698603, -0.0024811934, -0.0028458753, 0.0003956266,  0.0046683777,
    0.0048229674,  -0.0011376158, -0.0081027008, -0.0076115107, 0.0025977389,  0.0133806226,
    0.0115071863,  -0.0052993109, -0.0216545159, -0.0171860081, 0.0103600708,  0.0358291405,
    0.0266881186,  -0.021136777,  -0.0665910953, -0.0494241861, 0.0568229703,  0.2108176187,
    0.3238842645};

// The baseline table is defined by its construction rather than typed out:
// an impulse at the centre minus three cascaded 128-tap moving averages,
// each tap rounded to 10 decimal places like the other tables.
std::array<double, 382> makeBaseline()
{
    // Three cascaded boxes of 128 give 128 + 127 + 127 = 382 taps; their integer counts add to
    // 128^3 = 2097152.
    constexpr int kAverage = 128;
    // Cascading box filters of ones gives integer counts; dividing by 128^3
    // = 2^21 at the end is exact, so the only rounding is the final one.
    std::array<double, 382> counts{};
    std::array<double, 382> next{};
    for (int i = 0; i < kAverage; ++i) counts[i] = 1.0;
    int length = kAverage;
    // Two passes over the first box make three boxes in all. In the second pass the highest index
    // reached is 254 + 127 = 381, the last slot of the array.
    for (int pass = 0; pass < 2; ++pass) {
        next.fill(0.0);
        for (int i = 0; i < length; ++i) {
            for (int j = 0; j < kAverage; ++j) next[i + j] += counts[i];
        }
        // After pass 0 the length is 255, and after pass 1 it is 382.
        length += kAverage - 1;
        counts = next;
    }
    std::array<double, 382> taps{};
    for (int n = 0; n < 382; ++n) {
        // Dividing by the total makes the averages add to 1, so with the impulse of 1 the taps add
        // to about zero and DC is removed.
        const double average = counts[n] / 2097152.0;
        const double value = (n == 191 ? 1.0 : 0.0) - average;
        // Rounding to 10 decimals matches the precision of the typed tables.
        taps[n] = std::round(value * 1e10) / 1e10;
    }
    return taps;
}

}  // namespace

std::span<const double> notch50Hz()
{
    static const std::array<double, 109> taps = mirrored<109>(kNotch50First);
    return taps;
}

std::span<const double> notch60Hz()
{
    static const std::array<double, 109> taps = mirrored<109>(kNotch60First);
    return taps;
}

std::span<const double> lowpass35Hz()
{
    // The mirroring is done inline, copying tap i to both i and 61 - i.
    static const std::array<double, 62> taps = [] {
        std::array<double, 62> t{};
        for (std::size_t i = 0; i < 31; ++i) {
            t[i] = kLowpass35First[i];
            t[61 - i] = kLowpass35First[i];
        }
        return t;
    }();
    return taps;
}

std::span<const double> baseline()
{
    static const std::array<double, 382> taps = makeBaseline();
    return taps;
}

std::span<const double> waveletKernel(int k)
{
    // k0 and k1 are typed out in full and are already antisymmetric, as are k2 and k3 after
    // antiMirrored.
    static const std::array<double, 2> k0{-2.0, 2.0};
    static const std::array<double, 6> k1{-0.25, -0.75, -0.5, 0.5, 0.75, 0.25};
    static const std::array<double, 14> k2 = antiMirrored<14>(
        {-1.0 / 32, -3.0 / 32, -3.0 / 16, -5.0 / 16, -11.0 / 32, -9.0 / 32, -1.0 / 8});
    static const std::array<double, 30> k3 = antiMirrored<30>(
        {-1.0 / 256, -3.0 / 256, -3.0 / 128, -5.0 / 128, -15.0 / 256, -21.0 / 256, -7.0 / 64,
         -9.0 / 64, -41.0 / 256, -43.0 / 256, -21.0 / 128, -19.0 / 128, -31.0 / 256, -21.0 / 256,
         -1.0 / 32});
    switch (k) {
    case 0: return k0;
    case 1: return k1;
    case 2: return k2;
    case 3: return k3;
    // Any k other than 0 to 3 gets an empty span, which the caller must check before filtering.
    default: return {};
    }
}

}  // namespace filtertables
