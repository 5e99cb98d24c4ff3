// Generated signals: blocks computed on demand by a centred FIR from the
// source blocks around them. The point of these tests is that a view built
// block by block is indistinguishable from filtering the whole signal at
// once, including at block borders and at the two ends.
#include "signal/TConvolutionFilter.h"
#include "signal/TGeneratedSignal.h"
#include "signal/TRawFileSignal.h"

#include "SignalFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Whole-signal reference: the centred sum over the whole channel, zeros
// outside [0, n).
std::vector<double> filterWhole(const std::vector<int>& x, const std::vector<double>& taps)
{
    const int n = static_cast<int>(x.size());
    const int count = static_cast<int>(taps.size());
    std::vector<double> y(n);
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int j = 0; j < count; ++j) {
            const int k = i + count / 2 - j;
            sum = sum + (k >= 0 && k < n ? x[k] : 0) * taps[j];
        }
        y[i] = sum;
    }
    return y;
}

double wobble(int c, int i)
{
    return 3000.0 * std::sin(0.13 * i + c) + 700.0 * std::sin(0.9 * i) + (i % 17) * 40 - c * 100;
}

TEST(GeneratedSignal, blocksEqualTheWholeSignalFilteredAtOnce)
{
    struct Case { const char* name; std::vector<double> taps; };
    const std::vector<Case> cases{
        {"identity", {0.0, 1.0, 0.0}},
        {"first difference", {-2.0, 2.0}},
        {"odd smoother", {0.25, 0.5, 0.25}},
        {"kernel as long as two blocks", std::vector<double>(33, 1.0 / 33)},
        {"asymmetric even", {0.1, -0.4, 0.9, 0.3, -0.2, 0.05}},
    };
    constexpr int kBlock = 16, kBlocks = 5;
    for (const Case& c : cases) {
        TProbeRing source(kBlock, kBlock * 8, 2, 250);
        appendFrames(source, 0, kBlock * kBlocks, wobble);
        TConvolutionFilter<short, double> filter(c.taps.data(), static_cast<int>(c.taps.size()));
        TGeneratedSignal<short, double> view(&source, &filter);
        for (int ch = 0; ch < 2; ++ch) {
            const std::vector<double> expected = filterWhole(readAll(source, ch, kBlock * kBlocks), c.taps);
            std::vector<double> got(kBlock * kBlocks + 6);
            view.getSamples(ch, -3, static_cast<int>(got.size()), got.data());
            for (int i = 0; i < kBlock * kBlocks; ++i)
                ASSERT_EQ(got[i + 3], expected[i]) << c.name << " channel " << ch << " sample " << i;
            EXPECT_EQ(got[0], 0.0) << c.name;
            EXPECT_EQ(got.back(), 0.0) << c.name;
        }
        EXPECT_EQ(source.heldLocks(), 0) << c.name << ": a source block stayed locked";
    }
}

TEST(GeneratedSignal, shortOutputClipsAndTruncatesTowardZero)
{
    TProbeRing source(4, 16, 1, 250);
    const std::vector<int> values{20000, -20000, -27, 27, 0, 1, 2, 3};
    appendFrames(source, 0, 8, [&](int, int i) { return values[i]; });
    struct Case { double tap; int index; int expected; };
    for (const Case& c : {Case{2.0, 0, 32767}, Case{2.0, 1, -32768}, Case{0.1, 2, -2}, Case{0.1, 3, 2}}) {
        TConvolutionFilter<short, short> filter(&c.tap, 1);
        TGeneratedSignal<short, short> view(&source, &filter);
        EXPECT_EQ(view.getSample(0, c.index), c.expected) << c.tap << " x " << values[c.index];
    }
}

TEST(GeneratedSignal, doubleOutputIsExactInBulkAndTruncatedOneByOne)
{
    TProbeRing source(4, 16, 1, 250);
    appendFrames(source, 0, 8, [](int, int i) { return i == 2 ? -27 : 0; });
    const double tap = 0.1;
    TConvolutionFilter<short, double> filter(&tap, 1);
    TGeneratedSignal<short, double> view(&source, &filter);
    double exact = 0.0;
    view.getSamples(0, 2, 1, &exact);
    EXPECT_DOUBLE_EQ(exact, -2.7);
    EXPECT_EQ(view.getSample(0, 2), -2);
}

TEST(GeneratedSignal, followsTheSourceAndAnswersZeroBeyondCompleteBlocks)
{
    TProbeRing source(8, 64, 1, 250);
    appendFrames(source, 0, 20, [](int, int i) { return 100 + i; });
    const double identity[] = {0.0, 1.0, 0.0};
    TConvolutionFilter<short, short> filter(identity, 3);
    TGeneratedSignal<short, short> view(&source, &filter);
    EXPECT_EQ(view.getSampleCount(), 20);
    EXPECT_EQ(view.getBlockCount(), 2);
    // Samples 16..19 are counted but their block is not complete yet, like
    // the tail of a recording that is still being written.
    EXPECT_EQ(view.getSample(0, 15), 115);
    EXPECT_EQ(view.getSample(0, 17), 0);
    double tail[2] = {-1, -1};
    view.getSamples(0, 16, 2, tail);
    EXPECT_EQ(tail[0], 0.0);
    EXPECT_EQ(tail[1], 0.0);

    appendFrames(source, 20, 8, [](int, int i) { return 100 + i; });
    EXPECT_EQ(view.getSampleCount(), 28);
    EXPECT_EQ(view.getBlockCount(), 3);
    EXPECT_EQ(view.getSample(0, 17), 117);
    EXPECT_EQ(view.getSample(-1, 3), 0);
    EXPECT_EQ(view.getSample(0, -1), 0);
}

// A view over a recording that is still growing (the live ring, or the
// .ecg being written, whose last partial block is served too): blocks read
// before their neighbourhood was complete must not stay cached with the
// zeros they saw then.
TEST(GeneratedSignal, blocksReadBeforeTheSourceGrewAreComputedAgain)
{
    const std::vector<double> taps{0.2, -0.5, 1.0, 0.3, -0.1};  // reaches two samples each way
    auto value = [](int c, int i) { return 50.0 * i - 3.0 * c * i + (i % 5) * 11; };
    TTempDir dir;
    TProbeRing ring(16, 256, 2, 250);
    TRawFileSignal<short> file(dir.file("growing.ecg").c_str(), 2, 250, 4096, 1);
    for (TSignal* source : {static_cast<TSignal*>(&ring), static_cast<TSignal*>(&file)}) {
        TConvolutionFilter<short, double> filter(taps.data(), static_cast<int>(taps.size()));
        TGeneratedSignal<short, double> view(source, &filter);
        int fed = 0;
        for (int chunk : {20, 12, 1, 15, 16, 3, 29}) {
            appendFrames(*source, fed, chunk, value);
            fed += chunk;
            // What a view shows at every point of the recording so far must
            // be what filtering the recording so far (zeros past the blocks
            // served) gives.
            const int served = source->getBlockCount() * source->getBlockSize();
            std::vector<int> x = readAll(*source, 1, std::min(served, fed));
            x.resize(served, 0);
            const std::vector<double> expected = filterWhole(x, taps);
            std::vector<double> got(served);
            view.getSamples(1, 0, served, got.data());
            for (int i = 0; i < served; ++i)
                ASSERT_EQ(got[i], expected[i]) << (source == &ring ? "ring" : "file") << " after " << fed << " at " << i;
        }
    }
}

TEST(GeneratedSignal, secondStageGrowsWithTheSourceToo)
{
    TProbeRing source(8, 64, 1, 250);
    const double identity[] = {0.0, 1.0, 0.0};
    TConvolutionFilter<short, short> filter(identity, 3);
    TGeneratedSignal<short, short> first(&source, &filter);
    TGeneratedSignal<short, short> second(&first, &filter);
    appendFrames(source, 0, 24, [](int, int i) { return i * 3; });
    EXPECT_EQ(second.getSampleCount(), 24);
    EXPECT_EQ(second.getBlockCount(), 3);
    EXPECT_EQ(second.getSample(0, 23), 69);
}

TEST(GeneratedSignal, copiesTheSourceLookAndUnregistersWhenDestroyed)
{
    TProbeRing source(8, 64, 3, 500);
    source.setResolution(10);
    source.setGain(-2.0, 2.0);
    const double identity[] = {0.0, 1.0, 0.0};
    TConvolutionFilter<short, short> filter(identity, 3);
    {
        TGeneratedSignal<short, short> view(&source, &filter);
        EXPECT_EQ(source.observerCount(), 1u);
        EXPECT_EQ(view.getChannelCount(), 3);
        EXPECT_EQ(view.getSamplingRate(), 500);
        EXPECT_EQ(view.getResolution(), 10);
        EXPECT_DOUBLE_EQ(view.getLsb(), 0.00390625);
        EXPECT_DOUBLE_EQ(view.getGainMax(), 2.0);
        EXPECT_STREQ(view.getChannel(2)->getName(), "");
    }
    EXPECT_EQ(source.observerCount(), 0u);
    // The live signal keeps growing after the view is gone.
    appendFrames(source, 0, 16, [](int, int i) { return i; });
    EXPECT_EQ(source.getSampleCount(), 16);
}

TEST(ConvolutionFilter, filterBlockUsesGivenNeighboursAndWraps)
{
    const double taps[] = {-2.0, 2.0};
    TConvolutionFilter<short, short> diff(taps, 2);
    const short previous[4] = {1, 2, 3, 4};
    const short block[4] = {10, 20, 30, 40};
    const short next[4] = {-5, 0, 0, 0};
    short out[4];
    diff.filterBlock(block, out, previous, next, 4);
    EXPECT_EQ(out[0], -20);
    EXPECT_EQ(out[3], 90);  // uses the next block's first sample
    diff.filterBlock(block, out, previous, nullptr, 4);
    EXPECT_EQ(out[3], 80);  // no next block: zeros
    const double big[] = {2.0, 0.5};
    TConvolutionFilter<short, short> wrap(big, 2);
    const short input[4] = {1, 20000, 0, 0};
    wrap.filterBlock(input, out, nullptr, nullptr, 4);
    EXPECT_EQ(out[0], -25536);  // 40000.5 kept to its low 16 bits
}

}  // namespace
