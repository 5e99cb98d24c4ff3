#include "signal/Convolution.h"
#include "signal/FilterTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 250.0;

// Amplitude gain of a table at f Hz: a long sine goes through the centred
// sum and the steady part of the output is fitted with a sine and a cosine
// of the same frequency (least squares, so partial cycles do not bias it).
double gainAt(std::span<const double> taps, double f)
{
    const int count = static_cast<int>(taps.size());
    const int margin = count;
    const int n = 5000;  // 20 s: four cycles even at 0.2 Hz
    std::vector<double> x(n + 2 * margin);
    const double w = 2.0 * std::numbers::pi * f / kRate;
    for (int k = 0; k < static_cast<int>(x.size()); ++k) x[k] = std::sin(w * (k - margin));
    std::vector<double> y(n);
    convolution::centred(x.data() + margin, n, taps.data(), count, y.data());
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (int k = 0; k < n; ++k) {
        const double s = std::sin(w * k), c = std::cos(w * k);
        ss += s * s; sc += s * c; cc += c * c; ys += y[k] * s; yc += y[k] * c;
    }
    const double det = ss * cc - sc * sc;
    if (std::abs(det) < 1e-9) return std::abs(y[n / 2]);  // f = 0: the sine is flat
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return std::hypot(a, b);
}

double dcGain(std::span<const double> taps)
{
    double sum = 0;
    for (double t : taps) sum += t;
    return sum;
}

struct TBand {
    const char* table;
    std::span<const double> taps;
    double from, to, step;  // Hz
    double minGain, maxGain;
};

TEST(FilterTables, frequencyResponseMeetsItsBands)
{
    const auto n50 = filtertables::notch50Hz();
    const auto n60 = filtertables::notch60Hz();
    const auto lp = filtertables::lowpass35Hz();
    const auto bl = filtertables::baseline();
    // Tolerances: the design figures are rounded to their last digit (the
    // notch ripple reaches 0.99748), the stop bands are upper bounds. Bands
    // end below 125 Hz, where a sampled sine is all zeros.
    const std::vector<TBand> bands{
        {"notch50 passes below 45 Hz", n50, 0.5, 45.0, 0.5, 0.9974, 1.0026},
        {"notch50 passes above 55 Hz", n50, 55.0, 124.5, 0.5, 0.9974, 1.0026},
        {"notch50 removes 50 Hz", n50, 50.0, 50.0, 1, 0.0, 5e-5},
        {"notch50 at 49 Hz", n50, 49.0, 49.0, 1, 0.11, 0.15},
        {"notch50 at 51 Hz", n50, 51.0, 51.0, 1, 0.11, 0.15},
        {"notch50 at 48 Hz", n50, 48.0, 48.0, 1, 0.41, 0.45},
        {"notch50 at 52 Hz", n50, 52.0, 52.0, 1, 0.41, 0.45},
        {"notch50 -3 dB low", n50, 47.1, 47.1, 1, 0.68, 0.73},
        {"notch50 -3 dB high", n50, 52.9, 52.9, 1, 0.68, 0.73},
        {"notch60 passes below 55 Hz", n60, 0.5, 55.0, 0.5, 0.9976, 1.0024},
        {"notch60 passes above 65 Hz", n60, 65.0, 124.5, 0.5, 0.9976, 1.0024},
        {"notch60 removes 60 Hz", n60, 60.0, 60.0, 1, 0.0, 5e-5},
        {"notch60 -3 dB low", n60, 57.1, 57.1, 1, 0.68, 0.73},
        {"notch60 -3 dB high", n60, 62.9, 62.9, 1, 0.68, 0.73},
        {"lowpass passes the QRS band", lp, 0.5, 35.0, 0.25, 0.9993, 1.0013},
        {"lowpass at 40 Hz", lp, 40.0, 40.0, 1, 0.77, 0.80},
        {"lowpass half at 42.5 Hz", lp, 42.5, 42.5, 1, 0.49, 0.51},
        {"lowpass at 45 Hz", lp, 45.0, 45.0, 1, 0.20, 0.225},
        {"lowpass stops from 50 Hz", lp, 50.0, 124.5, 0.5, 0.0, 0.001},
        {"baseline at 0.5 Hz", bl, 0.5, 0.5, 1, 0.26, 0.30},
        {"baseline half near 0.72 Hz", bl, 0.72, 0.72, 1, 0.48, 0.52},
        {"baseline at 1 Hz", bl, 1.0, 1.0, 1, 0.74, 0.78},
        {"baseline at 1.5 Hz", bl, 1.5, 1.5, 1, 0.97, 0.99},
        {"baseline passes from 2 Hz", bl, 2.0, 124.5, 0.25, 0.985, 1.015},
        {"baseline removes slow wander", bl, 0.05, 0.3, 0.05, 0.0, 0.12},
    };
    for (const TBand& band : bands) {
        for (double f = band.from; f <= band.to + 1e-9; f += band.step) {
            const double g = gainAt(band.taps, f);
            EXPECT_GE(g, band.minGain) << band.table << " at " << f << " Hz";
            EXPECT_LE(g, band.maxGain) << band.table << " at " << f << " Hz";
        }
    }
}

TEST(FilterTables, dcGainsAreTheStatedSums)
{
    EXPECT_NEAR(dcGain(filtertables::notch50Hz()), 1.0025139199, 1e-9);
    EXPECT_NEAR(dcGain(filtertables::notch60Hz()), 1.0022820769, 1e-9);
    EXPECT_NEAR(dcGain(filtertables::lowpass35Hz()), 1.0, 1e-9);
    // The baseline stage must bring any constant offset to zero.
    EXPECT_NEAR(dcGain(filtertables::baseline()), 0.0, 1e-8);
}

// An impulse comes out centred where it went in and mirrored around it: the
// tables are linear phase, so a centred output has no lag and no skew that
// would move a QRS or tilt an ST segment.
TEST(FilterTables, impulseResponsesAreCentredAndSymmetric)
{
    struct Case { const char* name; std::span<const double> taps; };
    for (const Case& c : {Case{"notch50", filtertables::notch50Hz()},
                          Case{"notch60", filtertables::notch60Hz()}}) {
        const int count = static_cast<int>(c.taps.size());
        const int half = count / 2;
        const int n = 2 * count + 1;
        std::vector<double> x(n + 2 * count, 0.0);
        const int p = count;  // impulse position in the output's frame
        x[count + p] = 1.0;
        std::vector<double> y(n);
        convolution::centred(x.data() + count, n, c.taps.data(), count, y.data());
        int peak = 0;
        for (int i = 0; i < n; ++i)
            if (std::abs(y[i]) > std::abs(y[peak])) peak = i;
        EXPECT_EQ(peak, p) << c.name;
        for (int d = 1; d <= half; ++d) EXPECT_DOUBLE_EQ(y[p - d], y[p + d]) << c.name << " at " << d;
        EXPECT_EQ(y[p - half - 1], 0.0) << c.name;
        EXPECT_EQ(y[p + half + 1], 0.0) << c.name;
    }
    // The baseline stage passes the impulse itself at p and takes away a
    // wander estimate that is mirrored around p - 0.5 (382 averaging taps):
    // half a sample of offset, far below anything an ST measurement sees.
    {
        const auto bl = filtertables::baseline();
        const int count = static_cast<int>(bl.size());
        std::vector<double> x(5 * count, 0.0);
        const int p = 2 * count;
        x[p] = 1.0;
        std::vector<double> y(3 * count);
        convolution::centred(x.data() + count, 3 * count, bl.data(), count, y.data());
        const int q = p - count;
        EXPECT_NEAR(y[q], 0.994140625, 1e-10);
        for (int d = 1; d < count / 2; ++d) EXPECT_NEAR(y[q - 1 - d], y[q + d], 1e-12) << d;
        EXPECT_EQ(y[q - 192], 0.0);
        EXPECT_EQ(y[q + 191], 0.0);
    }
    // The even low-pass has its centre between two samples: the response is
    // mirrored around p - 0.5 and ends within half + 1 samples.
    const auto lp = filtertables::lowpass35Hz();
    const int count = static_cast<int>(lp.size());
    std::vector<double> x(5 * count, 0.0);
    const int p = 2 * count;
    x[p] = 1.0;
    std::vector<double> y(3 * count);
    convolution::centred(x.data() + count, 3 * count, lp.data(), count, y.data());
    const int q = p - count;  // impulse index in y's frame
    for (int d = 0; d < count / 2; ++d) EXPECT_DOUBLE_EQ(y[q - 1 - d], y[q + d]) << d;
    EXPECT_GT(y[q], 0.3);
    EXPECT_EQ(y[q - 32], 0.0);
    EXPECT_EQ(y[q + 31], 0.0);
}

TEST(FilterTables, baselineIsImpulseMinusTripleAverage)
{
    const auto bl = filtertables::baseline();
    ASSERT_EQ(bl.size(), 382u);
    const double first[] = {-1.0 / 2097152, -3.0 / 2097152, -6.0 / 2097152, -10.0 / 2097152};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(bl[i], first[i], 1e-10) << i;
        EXPECT_NEAR(bl[381 - i], first[i], 1e-10) << i;
    }
    EXPECT_DOUBLE_EQ(bl[191], 0.994140625);
}

// Each wavelet kernel is the high-pass (-2, 2) spread to its scale, cascaded
// with the low-pass (1, 3, 3, 1) / 8 spread to every finer scale.
TEST(FilterTables, waveletKernelsAreTheCascadedSplineFilters)
{
    std::vector<double> h{1.0 / 8, 3.0 / 8, 3.0 / 8, 1.0 / 8};
    auto spread = [](const std::vector<double>& taps, int gap) {
        std::vector<double> out((taps.size() - 1) * gap + 1, 0.0);
        for (std::size_t i = 0; i < taps.size(); ++i) out[i * gap] = taps[i];
        return out;
    };
    auto convolve = [](const std::vector<double>& a, const std::vector<double>& b) {
        std::vector<double> out(a.size() + b.size() - 1, 0.0);
        for (std::size_t i = 0; i < a.size(); ++i)
            for (std::size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
        return out;
    };
    for (int k = 0; k < 4; ++k) {
        std::vector<double> expected = spread({-2.0, 2.0}, 1 << k);
        for (int m = 0; m < k; ++m) expected = convolve(expected, spread(h, 1 << m));
        const auto kernel = filtertables::waveletKernel(k);
        ASSERT_EQ(kernel.size(), expected.size()) << "scale " << k;
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(kernel[i], expected[i]) << k << "," << i;
    }
    EXPECT_TRUE(filtertables::waveletKernel(4).empty());
    EXPECT_TRUE(filtertables::waveletKernel(-1).empty());
}

TEST(Convolution, shortOutputsClipOrWrapAsEachFilterKindStoresThem)
{
    struct Case { double sum; short saturated; short wrapped; };
    for (const Case& c : {Case{40000.0, 32767, -25536}, Case{40000.5, 32767, -25536},
                          Case{-40000.0, -32768, 25536}, Case{-2.7, -2, -2}, Case{2.7, 2, 2},
                          Case{32767.0, 32767, 32767}, Case{-32768.0, -32768, -32768},
                          Case{-32768.5, -32768, -32768}, Case{-32769.0, -32768, 32767}}) {
        EXPECT_EQ(convolution::saturateToShort(c.sum), c.saturated) << c.sum;
        EXPECT_EQ(convolution::wrapToShort(c.sum), c.wrapped) << c.sum;
    }
}

TEST(Convolution, tiledSumEqualsThePlainSumInTapOrder)
{
    const auto taps = filtertables::notch50Hz();
    const int count = static_cast<int>(taps.size());
    const int n = 37;  // not a multiple of the tile
    std::vector<double> x(n + 2 * count);
    for (std::size_t k = 0; k < x.size(); ++k) x[k] = std::sin(0.37 * k) * 1000.0 + static_cast<double>(k % 7);
    std::vector<double> y(n);
    convolution::centred(x.data() + count, n, taps.data(), count, y.data());
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int j = 0; j < count; ++j) sum = sum + x[count + i + count / 2 - j] * taps[j];
        EXPECT_EQ(y[i], sum) << i;  // bit for bit: block and stream paths must agree
    }
}

}  // namespace
