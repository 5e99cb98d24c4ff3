// Stream filters over a live signal: the same numbers as the block filters,
// available count/2 samples after the input, one frame at a time.
#include "signal/FilterTables.h"
#include "signal/TConvolutionFilter.h"
#include "signal/TConvolutionStreamFilter.h"
#include "signal/TECGLowpassStreamFilter.h"
#include "signal/TGeneratedSignal.h"
#include "signal/TSignalObserver.h"

#include "SignalFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

class TCountingObserver : public TSignalObserver {
public:
    void onAppend() override { ++calls; }
    int calls = 0;
};

double ecgLike(int c, int i)
{
    const int phase = i % 200;  // 75 beats per minute at 250 Hz
    const double qrs = 1500.0 * std::exp(-0.5 * std::pow((phase - 60) / 3.0, 2));
    const double t = 350.0 * std::exp(-0.5 * std::pow((phase - 130) / 12.0, 2));
    return (qrs + t) * (1.0 + 0.1 * c) + 200.0 * std::sin(2 * std::numbers::pi * 50.0 * i / 250.0) +
           400.0 * std::sin(2 * std::numbers::pi * 0.2 * i / 250.0);
}

// Hand-overs of very different sizes must give the same stream as filtering
// the whole recording block by block.
TEST(ConvolutionStreamFilter, equalsTheBlockFilterWhateverTheHandOverSizes)
{
    struct Case { const char* name; std::span<const double> taps; };
    for (const Case& c : {Case{"notch50", filtertables::notch50Hz()}, Case{"lowpass35", filtertables::lowpass35Hz()},
                          Case{"baseline", filtertables::baseline()}, Case{"wavelet 3", filtertables::waveletKernel(3)}}) {
        const int count = static_cast<int>(c.taps.size());
        const int half = count / 2;
        constexpr int kBlock = 256, n = 8 * kBlock;
        TProbeRing live(kBlock, 16 * kBlock, 3, 250);
        TBufferedSignal<short> out(kBlock, 16 * kBlock, 3, 250);
        TConvolutionStreamFilter<short, short> stream(c.taps.data(), count);
        stream.setInput(&live);
        stream.setOutput(&out);
        TCountingObserver observer;
        out.addObserver(&observer);
        const int handOvers[] = {1, 7, 12, 250, 1, 300, 1000};
        int fed = 0;
        for (int k = 0; fed < n; k = (k + 1) % 7) {
            const int chunk = std::min(handOvers[k], n - fed);
            appendFrames(live, fed, chunk, ecgLike);
            fed += chunk;
            stream.process();
            ASSERT_EQ(out.getSampleCount(), std::max(0, fed - half)) << c.name;
        }
        EXPECT_EQ(observer.calls, n - half) << c.name << ": one notification per frame";

        TConvolutionFilter<short, short> block(c.taps.data(), count);
        TGeneratedSignal<short, short> reference(&live, &block);
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < n - half; ++i)
                ASSERT_EQ(out.getSample(ch, i), reference.getSample(ch, i)) << c.name << " channel " << ch << " frame " << i;
    }
}

TEST(ConvolutionStreamFilter, shortOutputKeepsLowBitsWhereBlocksClip)
{
    const double taps[] = {2.0, 0.5};
    TProbeRing live(4, 64, 1, 250);
    appendFrames(live, 0, 8, [](int, int i) { return i == 0 ? 1 : (i == 1 ? 20000 : 0); });
    TBufferedSignal<short> out(4, 64, 1, 250);
    TConvolutionStreamFilter<short, short> stream(taps, 2);
    stream.setInput(&live);
    stream.setOutput(&out);
    stream.process();
    EXPECT_EQ(out.getSample(0, 0), -25536);  // 40000.5
    TConvolutionFilter<short, short> block(taps, 2);
    TGeneratedSignal<short, short> view(&live, &block);
    EXPECT_EQ(view.getSample(0, 0), 32767);
}

TEST(ConvolutionStreamFilter, doubleOutputKeepsTheExactSum)
{
    const auto taps = filtertables::waveletKernel(1);
    TProbeRing live(16, 64, 1, 250);
    appendFrames(live, 0, 32, [](int, int i) { return i >= 10 ? 100 : 0; });
    TBufferedSignal<double> out(16, 64, 1, 250);
    TConvolutionStreamFilter<short, double> stream(taps.data(), 6);
    stream.setInput(&live);
    stream.setOutput(&out);
    stream.process();
    ASSERT_EQ(out.getSampleCount(), 29);
    std::vector<double> s(13);
    out.getSamples(0, 0, 13, s.data());
    const double expected[13] = {0, 0, 0, 0, 0, 0, 0, -25, -100, -150, -100, -25, 0};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(s[i], expected[i]) << i;
}

TEST(ConvolutionStreamFilter, constantInputSettlesOnceEveryTapSeesIt)
{
    // A constant 1000 counts reaches 1000 x 1.0025 through the 50 Hz notch
    // and 0 through the baseline stage, but only once all taps see it; the
    // first frames read the missing past as 0.
    struct Case { const char* name; std::span<const double> taps; int settled; };
    for (const Case& c : {Case{"notch50", filtertables::notch50Hz(), 1002}, Case{"baseline", filtertables::baseline(), 0}}) {
        const int count = static_cast<int>(c.taps.size());
        const int half = count / 2;
        TProbeRing live(128, 1280, 1, 250);
        appendFrames(live, 0, 1000, [](int, int) { return 1000; });
        TBufferedSignal<short> out(128, 1280, 1, 250);
        TConvolutionStreamFilter<short, short> stream(c.taps.data(), count);
        stream.setInput(&live);
        stream.setOutput(&out);
        stream.process();
        ASSERT_EQ(out.getSampleCount(), 1000 - half) << c.name;
        EXPECT_NE(out.getSample(0, 0), c.settled) << c.name;
        for (int i = count - 1 - half; i < 1000 - half; ++i) ASSERT_EQ(out.getSample(0, i), c.settled) << c.name << " " << i;
    }
}

// The beat averager's input: QRS band through, mains and muscle noise out,
// 31 samples behind the live signal, in the live signal's units and names.
TEST(ECGLowpassStreamFilter, passesTheQrsBandAndStopsMainsWithItsLag)
{
    struct Case { double hz; double minGain, maxGain; };
    // Tolerances allow the one-count truncation on a 10000-count sine.
    for (const Case& c : {Case{1.0, 0.998, 1.002}, Case{10.0, 0.998, 1.002}, Case{20.0, 0.998, 1.002},
                          Case{30.0, 0.998, 1.002}, Case{35.0, 0.998, 1.002}, Case{50.0, 0.0, 0.0015},
                          Case{60.0, 0.0, 0.0015}, Case{100.0, 0.0, 0.0015}}) {
        TProbeRing live(1024, 20480, 13, 250);
        live.setResolution(10);
        live.setGain(-2.0, 2.0);
        live.getChannel(6)->setName("V1");
        TECGLowpassStreamFilter lowpass(&live);
        const double w = 2 * std::numbers::pi * c.hz / 250.0;
        constexpr int n = 2500;
        for (int fed = 0; fed < n; fed += 12) {
            appendFrames(live, fed, std::min(12, n - fed), [&](int, int i) { return 10000.0 * std::sin(w * i); });
            lowpass.process();
        }
        TSignal& out = *lowpass.getOutput();
        ASSERT_EQ(out.getSampleCount(), n - 31);
        EXPECT_STREQ(out.getChannel(6)->getName(), "V1");
        EXPECT_DOUBLE_EQ(out.getLsb(), live.getLsb());
        // Output frame k lines up with input frame k (the even kernel's
        // centre sits half a sample early): fit a sine at the input's phase.
        double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
        for (int i = 200; i < n - 200; ++i) {
            const double s = std::sin(w * (i + 0.5)), co = std::cos(w * (i + 0.5)), y = out.getSample(12, i);
            ss += s * s; sc += s * co; cc += co * co; ys += y * s; yc += y * co;
        }
        const double det = ss * cc - sc * sc;
        const double inPhase = (ys * cc - yc * sc) / det / 10000.0;
        const double quadrature = (yc * ss - ys * sc) / det / 10000.0;
        const double gain = std::hypot(inPhase, quadrature);
        EXPECT_GE(gain, c.minGain) << c.hz << " Hz";
        EXPECT_LE(gain, c.maxGain) << c.hz << " Hz";
        if (c.minGain > 0.5) {
            EXPECT_LT(std::abs(quadrature), 0.002) << c.hz << " Hz: the output is shifted";
        }
    }
}

// The output ring holds what the live ring holds: every input sample still
// in the live ring (one the screens may show) has its filtered sample, long
// after both rings have gone round.
TEST(ECGLowpassStreamFilter, outputHoldsWhatTheLiveRingHolds)
{
    TProbeRing live(1024, 20480, 13, 250);
    TECGLowpassStreamFilter lowpass(&live);
    constexpr int n = 51200;
    for (int fed = 0; fed < n; fed += 13) {
        appendFrames(live, fed, std::min(13, n - fed), [](int, int) { return 1000.0; });
        lowpass.process();
    }
    auto* out = dynamic_cast<TBufferedSignal<short>*>(lowpass.getOutput());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getBufferSize(), live.getBufferSize());
    int missing = 0;
    for (int i = n - live.getBufferSize(); i < out->getSampleCount(); ++i) missing += std::abs(out->getSample(4, i) - 1000) > 2;
    EXPECT_EQ(missing, 0);
}

}  // namespace
