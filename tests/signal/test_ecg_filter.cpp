// The configured ECG chains as the clinician meets them: the stage the
// settings ask for, mains hum gone, the QRS band intact, baseline wander
// removed without moving the ST level, the same picture live (stream chain)
// and in review (block chain), with the stated delay.
#include "signal/TECGFilter.h"
#include "signal/TECGStreamFilter.h"

#include "SignalFixtures.h"
#include "support/TTestConfiguration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kRate = 250;

// Gain of the chain output at f Hz against the input sine's phase.
double gainAt(TSignal& out, int channel, double f, double amplitude, int from, int to)
{
    const double w = 2 * kPi * f / kRate;
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    std::vector<double> y(to - from);
    out.getSamples(channel, from, to - from, y.data());
    for (int i = from; i < to; ++i) {
        const double s = std::sin(w * i), c = std::cos(w * i);
        ss += s * s; sc += s * c; cc += c * c; ys += y[i - from] * s; yc += y[i - from] * c;
    }
    const double det = ss * cc - sc * sc;
    return std::hypot((ys * cc - yc * sc) / det, (yc * ss - ys * sc) / det) / amplitude;
}

struct TStageCase {
    const char* noise;
    const char* baseline;
    int lag;         // samples the live output trails the input
    bool identity;   // no stage at all
};

TEST(ECGFilterChains, settingsChooseTheStagesAndTheLiveDelay)
{
    const TStageCase cases[] = {
        {"", "", 54 + 191, false},  // defaults: 50 Hz notch and baseline
        {"notch50hz", "yes", 245, false},
        {"notch60hz", "yes", 245, false},
        {"lowpass35hz", "yes", 31 + 191, false},
        {"notch50hz", "no", 54, false},
        {"no", "yes", 191, false},
        {"no", "no", 0, true},
        {"Notch50hz", "no", 0, true},  // values are compared exactly
        {"notch50hz ", "Yes", 0, true},
    };
    for (const TStageCase& c : cases) {
        TTestConfiguration settings;
        if (*c.noise) settings.setConfig("filter/noise", c.noise);
        if (*c.baseline) settings.setConfig("filter/baseline", c.baseline);
        const std::string name = std::string(c.noise) + "/" + c.baseline;

        TProbeRing live(1024, 20480, 13, kRate);
        TECGStreamFilter stream(&live);
        TECGFilter review(&live);
        if (c.identity) {
            EXPECT_EQ(stream.getOutput(), &live) << name;
            EXPECT_EQ(review.getOutput(), &live) << name;
        } else {
            EXPECT_NE(review.getOutput(), &live) << name;
        }
        for (int fed = 0; fed < 1000; fed += 12) {
            appendFrames(live, fed, std::min(12, 1000 - fed), [](int, int i) { return i; });
            stream.process();
        }
        EXPECT_EQ(stream.getOutput()->getSampleCount(), 1000 - c.lag) << name;
        EXPECT_EQ(review.getOutput()->getSampleCount(), 1000) << name;
    }
}

TEST(ECGFilterChains, outputKeepsTheRecordingsUnitsAndLeadNames)
{
    TTestConfiguration settings;
    const char* leads[] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6", "CM5"};
    TProbeRing live(1024, 20480, 13, kRate);
    live.setResolution(10);
    live.setGain(-2.0, 2.0);
    for (int c = 0; c < 13; ++c) live.getChannel(c)->setName(leads[c]);
    TECGStreamFilter stream(&live);
    TECGFilter review(&live);
    for (TSignal* out : {stream.getOutput(), review.getOutput()}) {
        EXPECT_DOUBLE_EQ(out->getLsb(), 0.00390625);
        EXPECT_EQ(out->getSamplingRate(), kRate);
        EXPECT_EQ(out->getChannelCount(), 13);
        EXPECT_EQ(out->findChannel("V1"), out->getChannel(6));
        EXPECT_STREQ(out->getChannel(12)->getName(), "CM5");
    }
}

TEST(ECGFilterChains, destroyingAChainLeavesTheRecordingUsable)
{
    for (const char* noise : {"no", "notch50hz"}) {
        TTestConfiguration settings;
        settings.setConfig("filter/noise", noise);
        settings.setConfig("filter/baseline", "no");
        TProbeRing live(64, 640, 2, kRate);
        appendFrames(live, 0, 128, [](int c, int i) { return c * 10 + i; });
        {
            TECGFilter review(&live);
            TECGStreamFilter stream(&live);
            stream.process();
            review.getOutput()->getSample(1, 70);
        }
        EXPECT_EQ(live.observerCount(), 0u) << noise;
        appendFrames(live, 128, 64, [](int c, int i) { return c * 10 + i; });
        EXPECT_EQ(live.getSample(1, 150), 160) << noise;
        EXPECT_EQ(live.heldLocks(), 0) << noise;
    }
}

// Mains hum on top of a QRS-band signal: the notch chosen for the local
// mains takes the hum out and leaves the QRS band as it was; the other
// notch leaves the hum.
TEST(ECGFilterChains, notchRemovesTheMainsFrequencyItIsSetFor)
{
    struct Case { const char* noise; double hum; double humGainMax; };
    for (const Case& c : {Case{"notch50hz", 50.0, 0.001}, Case{"notch60hz", 60.0, 0.001},
                          Case{"lowpass35hz", 50.0, 0.002}, Case{"lowpass35hz", 60.0, 0.002}}) {
        TTestConfiguration settings;
        settings.setConfig("filter/noise", c.noise);
        constexpr int n = 10 * 1024;
        TProbeRing live(1024, 20480, 1, kRate);
        const double wh = 2 * kPi * c.hum / kRate, wq = 2 * kPi * 15.0 / kRate;
        appendFrames(live, 0, n, [&](int, int i) { return 3000.0 * std::sin(wh * i) + 8000.0 * std::sin(wq * i); });
        TECGFilter review(&live);
        TECGStreamFilter stream(&live);
        stream.process();
        for (TSignal* out : {review.getOutput(), stream.getOutput()}) {
            EXPECT_LT(gainAt(*out, 0, c.hum, 3000.0, 1000, n - 1000), c.humGainMax) << c.noise << " " << c.hum;
            EXPECT_NEAR(gainAt(*out, 0, 15.0, 8000.0, 1000, n - 1000), 1.0, 0.004) << c.noise << " at 15 Hz";
        }
    }
    TTestConfiguration settings;
    settings.setConfig("filter/noise", "notch60hz");
    TProbeRing live(1024, 20480, 1, kRate);
    appendFrames(live, 0, 8 * 1024, [](int, int i) { return 3000.0 * std::sin(2 * kPi * 50.0 * i / kRate); });
    TECGFilter review(&live);
    EXPECT_GT(gainAt(*review.getOutput(), 0, 50.0, 3000.0, 1000, 7000), 0.99) << "a 60 Hz notch keeps 50 Hz";
}

// A beat train with a known ST depression, alone and on respiratory
// wander of 1 mV. After the baseline stage the PR baseline is flat and the
// ST level read against it is the true one: a linear-phase high-pass this
// low does not tilt or shift the ST segment, and it takes out most of the
// wander's slope between PR and ST (unfiltered, 0.3 Hz wander moves the
// reading by up to 0.3 mV).
TEST(ECGFilterChains, baselineStageRemovesWanderAndKeepsTheSTLevel)
{
    struct Case { int bpm; double wanderHz; double maxStError; double maxPrRange; };
    // Limits in uV (1 count = 1 uV here); 0.1 mV is the step clinicians read
    // ST in. The bounds sit some 30 % above what the filter reaches.
    const Case cases[] = {
        {60, 0.0, 3.0, 1.0},    {100, 0.0, 3.0, 1.0},   {150, 0.0, 3.0, 1.0},   {180, 0.0, 3.0, 1.0},
        {60, 0.15, 9.0, 80.0},  {150, 0.15, 9.0, 80.0}, {60, 0.3, 45.0, 300.0}, {180, 0.3, 45.0, 300.0},
    };
    for (const Case& c : cases) {
        TTestConfiguration settings;
        settings.setConfig("filter/noise", "no");
        const int rr = 60 * kRate / c.bpm;
        const double st = -150.0;
        // Beat phase t: P at 10, R at 45, J at 55, ST plateau to T onset.
        auto beat = [&](int i) {
            const int t = (i + 45) % rr;
            double v = 150.0 * std::exp(-0.5 * std::pow((t - 10) / 4.0, 2));
            v += 1400.0 * std::exp(-0.5 * std::pow((t - 45) / 2.5, 2));
            v -= 250.0 * std::exp(-0.5 * std::pow((t - 50) / 2.0, 2));
            const double stEnd = 45 + 0.16 * rr + 15;
            if (t >= 55 && t < stEnd) v += st;
            if (t >= stEnd) v += st * std::exp(-(t - stEnd) / 4.0);
            v += 300.0 * std::exp(-0.5 * std::pow((t - stEnd - 12) / (0.04 * rr), 2));
            return v;
        };
        const double wander = 2 * kPi * c.wanderHz / kRate;
        constexpr int n = 40 * 1024;
        TProbeRing live(1024, 65536, 1, kRate);
        appendFrames(live, 0, n, [&](int, int i) { return beat(i) + 1000.0 * std::sin(wander * i); });
        TECGFilter review(&live);
        std::vector<double> y(n);
        review.getOutput()->getSamples(0, 0, n, y.data());
        double worstSt = 0, lowestPr = 1e9, highestPr = -1e9;
        for (int start = 4 * rr - 45; start + rr < n - 4 * rr; start += rr) {
            double pr = 0, stLevel = 0;
            for (int k = 25; k < 35; ++k) pr += y[start + k] / 10;       // 80..40 ms before R
            for (int k = 65; k < 75; ++k) stLevel += y[start + k] / 10;  // J + 40..80 ms
            worstSt = std::max(worstSt, std::abs((stLevel - pr) - st));
            lowestPr = std::min(lowestPr, pr);
            highestPr = std::max(highestPr, pr);
        }
        EXPECT_LT(worstSt, c.maxStError) << c.bpm << " bpm, wander " << c.wanderHz << " Hz";
        EXPECT_LT(highestPr - lowestPr, c.maxPrRange) << c.bpm << " bpm, wander " << c.wanderHz << " Hz";
    }
}

TEST(ECGFilterChains, liveAndReviewShowTheSameSamples)
{
    TTestConfiguration settings;  // defaults: notch 50 Hz and baseline
    constexpr int kBlock = 1024, n = 12 * kBlock;
    TProbeRing live(kBlock, 20 * kBlock, 2, kRate);
    TECGStreamFilter stream(&live);
    TECGFilter review(&live);
    auto value = [](int c, int i) {
        return 2000.0 * std::sin(2 * kPi * 1.2 * i / kRate + c) + 800.0 * std::sin(2 * kPi * 50.0 * i / kRate) +
               1000.0 * std::sin(2 * kPi * 0.2 * i / kRate);
    };
    for (int fed = 0; fed < n; fed += 12) {
        appendFrames(live, fed, std::min(12, n - fed), value);
        stream.process();
    }
    TSignal& a = *stream.getOutput();
    TSignal& b = *review.getOutput();
    ASSERT_EQ(a.getSampleCount(), n - 245);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n - 245; ++i) ASSERT_EQ(a.getSample(c, i), b.getSample(c, i)) << c << "," << i;
}

}  // namespace
