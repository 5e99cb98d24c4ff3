// The quadratic-spline wavelet scales as the lead detector and the beat
// clusterizer read them: a step (a QRS slope) gives one negative lobe at the
// slope, a peak gives a zero crossing from negative to positive at the peak,
// a flat line gives nothing.
#include "signal/FilterTables.h"
#include "signal/TECGWaveletTransform.h"

#include "SignalFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kHalf[4] = {1, 3, 7, 15};

std::vector<double> scaleValues(TSignal& scale, int count)
{
    std::vector<double> out(count);
    scale.getSamples(0, 0, count, out.data());
    return out;
}

TEST(WaveletTransform, onlyFourScales)
{
    TProbeRing source(16, 64, 1, 250);
    TECGWaveletTransform<short> transform(&source);
    EXPECT_EQ(transform.getScale(4), nullptr);
    EXPECT_EQ(transform.getScale(-1), nullptr);
    for (int k = 0; k < 4; ++k) ASSERT_NE(transform.getScale(k), nullptr);
    EXPECT_EQ(source.observerCount(), 4u);
}

TEST(WaveletTransform, stepGivesOneNegativeLobeAtTheSlope)
{
    constexpr int n = 64;
    TProbeRing source(16, 64, 1, 250);
    appendFrames(source, 0, n, [](int, int i) { return i >= 10 ? 100 : 0; });
    TECGWaveletTransform<short> transform(&source);

    const std::vector<double> s0 = scaleValues(*transform.getScale(0), n);
    const std::vector<double> s1 = scaleValues(*transform.getScale(1), n);
    // Past the last sample counts as zero, so the end of the recording is
    // a falling step; only look where the kernels see no end.
    for (int i = 0; i < n - 16; ++i) EXPECT_EQ(s0[i], i == 9 ? -200.0 : 0.0) << "scale 0 at " << i;
    const double lobe[] = {-25, -100, -150, -100, -25};
    for (int i = 0; i < n - 16; ++i) EXPECT_EQ(s1[i], i >= 7 && i <= 11 ? lobe[i - 7] : 0.0) << "scale 1 at " << i;

    // Coarser scales: a single negative lobe around the step, widening with
    // the scale, its extremum at the slope, nothing positive.
    for (int k = 2; k < 4; ++k) {
        const std::vector<double> s = scaleValues(*transform.getScale(k), n);
        int minimum = 0;
        for (int i = 0; i < n - 32; ++i) {
            EXPECT_LE(s[i], 0.0) << "scale " << k << " at " << i;
            if (s[i] < s[minimum]) minimum = i;
            const bool inLobe = i >= 10 - kHalf[k] && i <= 9 + kHalf[k] - 1;
            if (!inLobe) {
                EXPECT_EQ(s[i], 0.0) << "scale " << k << " at " << i;
            }
        }
        EXPECT_NEAR(minimum, 9, 1) << "scale " << k;
    }
}

TEST(WaveletTransform, peakShowsAsZeroCrossingAtThePeak)
{
    constexpr int n = 96, p = 40;
    struct Case { const char* name; double (*value)(int); };
    const Case cases[] = {
        {"impulse", [](int i) { return i == p ? 1000.0 : 0.0; }},
        {"smooth wave", [](int i) { return 1000.0 * std::exp(-0.5 * std::pow((i - p) / 4.0, 2)); }},
    };
    for (const Case& c : cases) {
        TProbeRing source(16, 128, 1, 250);
        appendFrames(source, 0, n, [&](int, int i) { return c.value(i); });
        TECGWaveletTransform<short> transform(&source);
        for (int k = 0; k < 4; ++k) {
            const std::vector<double> s = scaleValues(*transform.getScale(k), n);
            EXPECT_LT(s[p - 1], 0.0) << c.name << " scale " << k;
            EXPECT_GT(s[p], 0.0) << c.name << " scale " << k;
            // The two lobes mirror each other around the peak.
            for (int d = 0; d < kHalf[k]; ++d)
                EXPECT_DOUBLE_EQ(s[p - 1 - d], -s[p + d]) << c.name << " scale " << k << " offset " << d;
        }
    }
}

TEST(WaveletTransform, constantGivesZeroExceptWhereKernelsPassTheEnds)
{
    constexpr int n = 128;
    TProbeRing source(32, 128, 2, 250);
    appendFrames(source, 0, n, [](int c, int) { return c == 0 ? 1234 : -77; });
    TECGWaveletTransform<short> transform(&source);
    for (int k = 0; k < 4; ++k) {
        for (int ch = 0; ch < 2; ++ch) {
            std::vector<double> s(n);
            transform.getScale(k)->getSamples(ch, 0, n, s.data());
            for (int i = kHalf[k]; i < n - kHalf[k]; ++i) EXPECT_EQ(s[i], 0.0) << k << "," << ch << "," << i;
            // Scale 0 reads only samples i and i + 1, never before the start.
            if (k > 0) {
                EXPECT_NE(s[0], 0.0) << "scale " << k << " sees the zeros before the start";
            }
            EXPECT_NE(s[n - 1], 0.0) << "scale " << k << " sees the zeros after the end";
        }
    }
}

TEST(WaveletTransform, scalesEqualTheWholeSignalTransformAndFollowGrowth)
{
    constexpr int kBlock = 16;
    TProbeRing source(kBlock, 256, 1, 250);
    auto value = [](int, int i) { return 2000.0 * std::sin(0.21 * i) + 300.0 * std::cos(1.3 * i); };
    appendFrames(source, 0, 3 * kBlock, value);
    TECGWaveletTransform<short> transform(&source);
    appendFrames(source, 3 * kBlock, 3 * kBlock, value);
    const int n = 6 * kBlock;
    const std::vector<int> x = readAll(source, 0, n);
    for (int k = 0; k < 4; ++k) {
        TSignal& scale = *transform.getScale(k);
        ASSERT_EQ(scale.getSampleCount(), n);
        const auto taps = filtertables::waveletKernel(k);
        const int count = static_cast<int>(taps.size());
        const std::vector<double> s = scaleValues(scale, n);
        for (int i = 0; i < n; ++i) {
            double sum = 0.0;
            for (int j = 0; j < count; ++j) {
                const int at = i + count / 2 - j;
                sum = sum + (at >= 0 && at < n ? x[at] : 0) * taps[j];
            }
            ASSERT_EQ(s[i], sum) << "scale " << k << " sample " << i;
            ASSERT_EQ(scale.getSample(0, i), static_cast<int>(sum)) << "scale " << k << " sample " << i;
        }
    }
    EXPECT_EQ(source.heldLocks(), 0);
}

}  // namespace
