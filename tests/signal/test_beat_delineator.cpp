// Wave boundaries of an averaged beat: a synthetic beat with known waves.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "signal/TBeatDelineator.h"
#include "signal/Vector.h"
#include "support/SyntheticEcg.h"

namespace {

constexpr int rate = 250;
constexpr int fiducial = 75;

// An averaged beat of 0.8 s in counts (256 per mV), R wave at sample 75.
Vector makeBeat(const std::vector<synthetic::TWave>& waves) {
    Vector beat(200);
    for (int k = 0; k < beat.size; ++k) {
        const double t = static_cast<double>(k - fiducial) / rate;
        double v = 0.0;
        for (const auto& w : waves) {
            const double d = (t - w.offset) / w.width;
            v += w.amplitude * std::exp(-0.5 * d * d);
        }
        beat.data[k] = 256.0 * v;
    }
    return beat;
}

TEST(BeatDelineator, normalBeat_findsEveryWaveInOrder) {
    TBeatDelineator d;
    d.delineate(makeBeat(synthetic::normalBeat(0.8)), rate, fiducial, 200);
    EXPECT_NEAR(d.rPeak, fiducial, 1);
    EXPECT_EQ(d.qrsPeak, d.rPeak);
    EXPECT_GT(d.qPeak, 0) << "the small Q wave is found";
    EXPECT_LT(d.qPeak, d.rPeak);
    EXPECT_GT(d.sPeak, d.rPeak);
    // Waves of 0.16 s before and 0.26 s after the R wave (40 and 65 samples).
    EXPECT_NEAR(d.pPeak, fiducial - 40, 3);
    EXPECT_NEAR(d.tPeak, fiducial + 65, 3);
    EXPECT_LT(0, d.pOnset);
    EXPECT_LT(d.pOnset, d.pPeak);
    EXPECT_LT(d.pPeak, d.pEnd);
    EXPECT_LT(d.pEnd, d.qrsOnset);
    EXPECT_LT(d.qrsOnset, d.qPeak);
    EXPECT_LT(d.sPeak, d.qrsEnd);
    EXPECT_LT(d.qrsEnd, d.tOnset);
    EXPECT_LT(d.tOnset, d.tPeak);
    EXPECT_LT(d.tPeak, d.tEnd);
    EXPECT_LT(d.tEnd, 200);
}

TEST(BeatDelineator, flatBeat_findsNothing) {
    TBeatDelineator d;
    d.delineate(Vector(200), rate, fiducial, 200);
    for (int r : {d.pOnset, d.pPeak, d.pEnd, d.qrsOnset, d.qrsPeak, d.qPeak, d.rPeak, d.sPeak, d.qrsEnd, d.tOnset,
                  d.tPeak, d.tEnd}) {
        EXPECT_EQ(r, 0);
    }
}

TEST(BeatDelineator, otherRate_throwsAndKeepsResults) {
    TBeatDelineator d;
    d.delineate(makeBeat(synthetic::normalBeat(0.8)), rate, fiducial, 200);
    const int r = d.rPeak;
    try {
        d.delineate(Vector(200), 500, fiducial, 200);
        FAIL() << "a 500 Hz beat must be refused";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TBeatDelineator::delineate : expecting 250 hz sampling rate");
    }
    EXPECT_EQ(d.rPeak, r);
}

TEST(BeatDelineator, qsComplex_reportsQEqualsSAndNoR) {
    TBeatDelineator d;
    d.delineate(makeBeat({{0.0, 0.012, -1.0}, {0.26, 0.04, -0.3}}), rate, fiducial, 200);
    EXPECT_GT(d.qPeak, 0);
    EXPECT_EQ(d.qPeak, d.sPeak);
    EXPECT_EQ(d.rPeak, 0);
    EXPECT_NEAR(d.qrsPeak, fiducial, 1);
}

// The T search ends half an RR after the R wave at fast rates (RR below
// 0.7 s), else 0.4 s after it: a late T wave is only found at slow rates.
TEST(BeatDelineator, tSearchWindow_followsTheRR) {
    const Vector beat = makeBeat({{-0.03, 0.008, -0.12}, {0.0, 0.011, 1.0}, {0.03, 0.009, -0.3}, {0.34, 0.03, 0.3}});
    TBeatDelineator d;
    d.delineate(beat, rate, fiducial, 150);
    EXPECT_EQ(d.tPeak, 0) << "RR 0.6 s: the search ends 75 samples after the R wave";
    d.delineate(beat, rate, fiducial, 200);
    EXPECT_NEAR(d.tPeak, fiducial + 85, 3) << "RR 0.8 s: the search reaches 100 samples after it";
}

}  // namespace
