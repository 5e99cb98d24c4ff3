// The generated demo recording and its ground truth: the detector, ST and
// classification work measure themselves against them, so a fault here
// would show up as a fault there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/NumberText.h"
#include "support/TempDir.h"

namespace {

enum { I, II, III, aVR, aVL, aVF, V1, V2, V3, V4, V5, V6, CM5, kLeads };
constexpr int kRate = 250;

struct TTruth {
    long sample;
    char symbol;
    double time, rr, hr;
    double st[kLeads];
};

class DemoRecording : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string bytes = readFileBytes(std::string(ORVANTA_BIN_DIR) + "/demo.ecg");
        fileSize_ = bytes.size();
        samples_.resize(bytes.size() / 8);
        for (std::size_t i = 0; i < samples_.size(); ++i) {
            uint64_t bits = 0;
            for (int b = 7; b >= 0; --b)
                bits = (bits << 8) | static_cast<unsigned char>(bytes[i * 8 + b]);
            std::memcpy(&samples_[i], &bits, 8);
        }
        std::ifstream csv(std::string(ORVANTA_BIN_DIR) + "/demo.truth.csv");
        std::getline(csv, header_);
        std::string line;
        while (std::getline(csv, line)) {
            std::vector<std::string> f;
            std::stringstream ss(line);
            for (std::string cell; std::getline(ss, cell, ',');)
                f.push_back(cell);
            ASSERT_EQ(f.size(), 5u + kLeads) << line;
            TTruth t {};
            t.sample = static_cast<long>(*numtext::parseIntStrict(f[0]));
            ASSERT_EQ(f[1].size(), 1u) << line;
            t.symbol = f[1][0];
            t.time = *numtext::parseDoubleStrict(f[2]);
            t.rr = *numtext::parseDoubleStrict(f[3]);
            t.hr = *numtext::parseDoubleStrict(f[4]);
            for (int l = 0; l < kLeads; ++l)
                t.st[l] = *numtext::parseDoubleStrict(f[5 + l]);
            beats_.push_back(t);
        }
    }

    static long frames() { return static_cast<long>(samples_.size() / kLeads); }
    static double at(long frame, int lead) { return samples_[frame * kLeads + lead]; }

    static std::size_t fileSize_;
    static std::vector<double> samples_;
    static std::string header_;
    static std::vector<TTruth> beats_;
};

std::size_t DemoRecording::fileSize_ = 0;
std::vector<double> DemoRecording::samples_;
std::string DemoRecording::header_;
std::vector<TTruth> DemoRecording::beats_;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

TEST_F(DemoRecording, fileIsWholeFramesOfAboutFifteenMinutesInsideFullScale)
{
    ASSERT_EQ(fileSize_ % (kLeads * 8), 0u);
    EXPECT_GE(frames(), 14 * 60 * kRate);
    EXPECT_LE(frames(), 16 * 60 * kRate);
    // The recorder clips at the default gain of 2 mV; a clipped sample would
    // no longer match the truth.
    const auto [lo, hi] = std::minmax_element(samples_.begin(), samples_.end());
    EXPECT_GT(*lo, -2.0);
    EXPECT_LT(*hi, 2.0);
    // Not a toy: R waves of a real recording, in the lead the demo shows most.
    double peakII = 0.0;
    for (long n = 0; n < frames(); ++n)
        peakII = std::max(peakII, at(n, II));
    EXPECT_GT(peakII, 0.9);
}

TEST_F(DemoRecording, limbLeadsObeyEinthovenAndGoldbergerInEveryFrame)
{
    // Exact up to the rounding of a few additions of values below 2 mV.
    constexpr double tol = 1e-12;
    for (long n = 0; n < frames(); ++n) {
        ASSERT_NEAR(at(n, II), at(n, I) + at(n, III), tol) << "frame " << n;
        ASSERT_NEAR(at(n, aVR), -(at(n, I) + at(n, II)) / 2, tol) << "frame " << n;
        ASSERT_NEAR(at(n, aVL), (at(n, I) - at(n, III)) / 2, tol) << "frame " << n;
        ASSERT_NEAR(at(n, aVF), (at(n, II) + at(n, III)) / 2, tol) << "frame " << n;
    }
}

TEST_F(DemoRecording, cm5FollowsV5)
{
    double sxy = 0, sxx = 0, syy = 0, sx = 0, sy = 0;
    const long n = frames();
    for (long i = 0; i < n; ++i) {
        const double x = at(i, V5), y = at(i, CM5);
        sx += x, sy += y, sxy += x * y, sxx += x * x, syy += y * y;
    }
    const double r = (sxy - sx * sy / n) / std::sqrt((sxx - sx * sx / n) * (syy - sy * sy / n));
    EXPECT_GT(r, 0.9);
}

TEST_F(DemoRecording, truthColumnsAreConsistent)
{
    EXPECT_EQ(header_,
        "sample_at_250Hz,symbol,time,rr,hr,st_I,st_II,st_III,st_aVR,st_aVL,st_aVF,st_V1,st_V2,"
        "st_V3,st_V4,st_V5,st_V6,st_CM5");
    ASSERT_GT(beats_.size(), 1000u);
    EXPECT_EQ(beats_[0].rr, 0.0);
    EXPECT_EQ(beats_[0].hr, 0.0);
    for (std::size_t k = 0; k < beats_.size(); ++k) {
        const TTruth& b = beats_[k];
        ASSERT_TRUE(b.symbol == 'N' || b.symbol == 'V' || b.symbol == 'A') << "beat " << k;
        ASSERT_GE(b.sample, 0);
        ASSERT_LT(b.sample, frames());
        EXPECT_NEAR(b.time, b.sample / 250.0, 1e-9) << "beat " << k;
        if (k == 0) continue;
        const double rr = (b.sample - beats_[k - 1].sample) / 250.0;
        ASSERT_GT(rr, 0.25) << "beat " << k;
        EXPECT_NEAR(b.rr, rr, 1e-9) << "beat " << k;
        EXPECT_NEAR(b.hr, 60.0 / rr, 0.006) << "beat " << k;
    }
}

TEST_F(DemoRecording, heartRateRestsRisesToAboutOneSixtyAndRecovers)
{
    // Median sinus rate over each half minute.
    std::vector<double> perWindow(30);
    for (int w = 0; w < 30; ++w) {
        std::vector<double> hr;
        for (std::size_t k = 1; k < beats_.size(); ++k) {
            if (beats_[k].symbol == 'N' && beats_[k - 1].symbol == 'N' && beats_[k].time >= w * 30.0
                && beats_[k].time < (w + 1) * 30.0)
                hr.push_back(beats_[k].hr);
        }
        perWindow[w] = median(hr);
    }
    for (int w = 0; w < 6; ++w)
        EXPECT_LT(perWindow[w], 80.0) << "rest, window " << w;
    const auto peak = std::max_element(perWindow.begin(), perWindow.end());
    EXPECT_GE(*peak, 150.0);
    EXPECT_LE(*peak, 170.0);
    const int peakWindow = static_cast<int>(peak - perWindow.begin());
    EXPECT_GE(peakWindow, 18) << "the peak comes at the end of exercise";
    EXPECT_LE(peakWindow, 24);
    EXPECT_LT(perWindow.back(), *peak - 40.0) << "recovery";
    // Variability: resting RR intervals are not a metronome.
    std::vector<double> rr;
    for (std::size_t k = 1; k < beats_.size() && beats_[k].time < 170.0; ++k)
        if (beats_[k].symbol == 'N' && beats_[k - 1].symbol == 'N') rr.push_back(beats_[k].rr);
    const auto [lo, hi] = std::minmax_element(rr.begin(), rr.end());
    EXPECT_GT(*hi - *lo, 0.04);
}

TEST_F(DemoRecording, prematureBeatsAreEarlyWithThePauseOfTheirOrigin)
{
    int ventricular = 0, supraventricular = 0;
    for (std::size_t k = 2; k + 2 < beats_.size(); ++k) {
        const TTruth& b = beats_[k];
        if (b.symbol == 'N') continue;
        ASSERT_EQ(beats_[k - 1].symbol, 'N') << "beat " << k;
        ASSERT_EQ(beats_[k + 1].symbol, 'N') << "beat " << k;
        // The sinus cycle around the premature beat.
        const double cycle = (beats_[k - 1].rr + beats_[k + 2].rr) / 2;
        EXPECT_LT(b.rr, 0.85 * cycle) << "premature, beat " << k;
        const double around = b.rr + beats_[k + 1].rr;
        if (b.symbol == 'V') {
            ++ventricular;
            // Full compensatory pause: the sinus node keeps its time.
            EXPECT_GT(beats_[k + 1].rr, 1.2 * cycle) << "pause, beat " << k;
            // (Breathing moves the neighbouring cycles by a few per cent.)
            EXPECT_GT(around, 1.9 * cycle) << "beat " << k;
            EXPECT_LT(around, 2.15 * cycle) << "beat " << k;
        } else {
            ++supraventricular;
            // The sinus node is reset: a little more than one cycle follows,
            // less than a full compensation in all.
            EXPECT_GT(beats_[k + 1].rr, 0.95 * cycle) << "beat " << k;
            EXPECT_LT(around, 1.88 * cycle) << "beat " << k;
        }
    }
    EXPECT_GE(ventricular, 3);
    EXPECT_GE(supraventricular, 3);
}

TEST_F(DemoRecording, stDepressionDeepensWithRateInV5)
{
    auto meanSt = [](int lead, double loHr, double hiHr) {
        double sum = 0;
        int n = 0;
        for (const TTruth& b : beats_)
            if (b.symbol == 'N' && b.hr >= loHr && b.hr < hiHr) sum += b.st[lead], ++n;
        return n ? sum / n : 0.0;
    };
    for (const TTruth& b : beats_) {
        if (b.symbol == 'N' && b.time < 180.0) {
            ASSERT_EQ(b.st[V5], 0.0) << "no ST shift at rest, beat at " << b.time << " s";
        }
    }
    const double mild = meanSt(V5, 110, 130), moderate = meanSt(V5, 130, 145), deep = meanSt(V5, 150, 200);
    EXPECT_LT(mild, 0.0);
    EXPECT_LT(moderate, mild);
    EXPECT_LT(deep, moderate);
    EXPECT_LT(deep, -0.15) << "a positive test at peak";
    EXPECT_GT(deep, -0.30);
    // Lateral leads go down, aVR goes up.
    EXPECT_LT(meanSt(CM5, 150, 200), -0.15);
    EXPECT_LT(meanSt(I, 150, 200), -0.05);
    EXPECT_GT(meanSt(aVR, 150, 200), 0.05);
}

TEST_F(DemoRecording, signalCarriesTheTruthStLevel)
{
    // Measured the plain way on the fastest sinus beats: the level at R+100 ms
    // (inside J+40..J+80) against the PR segment (R-64..R-48 ms). Averaging
    // over many beats takes out the noise and the breathing wander.
    for (int lead : { I, II, V5, CM5, aVR }) {
        double measured = 0, truth = 0;
        int n = 0;
        for (const TTruth& b : beats_) {
            if (b.symbol != 'N' || b.hr < 140 || b.sample < 20 || b.sample + 30 >= frames()) continue;
            double pr = 0;
            for (int k = -16; k <= -12; ++k)
                pr += at(b.sample + k, lead) / 5;
            measured += at(b.sample + 25, lead) - pr;
            truth += b.st[lead];
            ++n;
        }
        ASSERT_GT(n, 100);
        EXPECT_NEAR(measured / n, truth / n, 0.02) << "lead " << lead;
    }
}

TEST_F(DemoRecording, qtShortensWithRate)
{
    // The T peak of the averaged sinus beat at rest and late in the second
    // stage (about 130 bpm): it must come clearly earlier when the rate is
    // high. Lead III, whose ST hardly moves, so the ST shift does not pull the
    // peak; the peak of exercise is left out because P and T fuse there.
    auto tPeak = [](double fromTime, double toTime) {
        // Searched from R+120 ms to 55 % of the cycle, before the next P wave.
        std::vector<double> rr;
        for (const TTruth& b : beats_)
            if (b.symbol == 'N' && b.time >= fromTime && b.time < toTime) rr.push_back(b.rr);
        const int first = 30, last = static_cast<int>(0.55 * median(rr) * kRate);
        std::vector<double> average(last - first, 0.0);
        for (const TTruth& b : beats_) {
            if (b.symbol != 'N' || b.time < fromTime || b.time >= toTime) continue;
            for (int k = first; k < last; ++k)
                average[k - first] += at(b.sample + k, III);
        }
        const auto peak = std::max_element(average.begin(), average.end());
        EXPECT_NE(peak, average.begin()) << "a peak, not the edge of the window";
        EXPECT_NE(peak, average.end() - 1) << "a peak, not the edge of the window";
        return (first + (peak - average.begin())) * 1000.0 / kRate;
    };
    const double rest = tPeak(20, 170), exercise = tPeak(510, 540);
    EXPECT_GT(rest, 240.0);
    EXPECT_LT(rest, 320.0);
    EXPECT_LT(exercise, rest - 40.0);
}

TEST_F(DemoRecording, muscleNoiseGrowsWithEffort)
{
    // Sample-to-sample jitter of lead I in the diastole before each P wave,
    // where the heart is silent: what is left is mostly muscle noise.
    auto jitter = [](double fromTime, double toTime) {
        double sum = 0;
        int n = 0;
        for (std::size_t k = 1; k < beats_.size(); ++k) {
            const TTruth& b = beats_[k];
            if (b.symbol != 'N' || b.time < fromTime || b.time >= toTime) continue;
            for (long f = b.sample - 70; f < b.sample - 62; ++f) {
                const double d = at(f + 1, I) - at(f, I);
                sum += d * d, ++n;
            }
        }
        return std::sqrt(sum / n);
    };
    EXPECT_GT(jitter(690, 720), 3.0 * jitter(20, 170));
}

} // namespace
