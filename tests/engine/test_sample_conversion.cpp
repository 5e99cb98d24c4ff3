/*
 * Checks that millivolt values become signed integer counts at a gain and bit resolution, clipped
 * to the range of that many bits and truncated toward zero, and that the range limits and the
 * counts-per-millivolt scale follow the resolution.
 */
#include "engine/SampleConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(SampleConversion, tenBitsAtTwoMillivolts_saturatesAndTruncates)
{
    struct Case { double mv; int counts; };
    // At gain 2.0 and 10 bits there are 256 counts per millivolt, so 2.0 mV gives 512, one past
    // the top of 511. A NaN input yields 0.
    const Case cases[] = {
        {2.0, 511},       // +gain is one count beyond the top: clipped
        {-2.0, -512},     // -gain is exactly the bottom
        {0.0039, 0},      // 0.998 counts truncate toward zero
        {-0.0039, 0},
        {1.0, 256},
        {-1.0, -256},
        {0.00390625, 1},  // exactly one count
        {1.999, 511},     // 511.744 truncates to 511
        {-1.9999, -511},  // -511.97 truncates toward zero
        {5.0, 511},
        {-1e9, -512},
        {std::numeric_limits<double>::infinity(), 511},
        {-std::numeric_limits<double>::infinity(), -512},
        {std::nan(""), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sampleconv::toCounts(c.mv, 2.0, 10), c.counts) << c.mv;
    }
}

TEST(SampleConversion, limitsFollowTheResolution)
{
    // The limits are -2^(bits-1) and 2^(bits-1)-1. At 32 bits the lower one is written as
    // -2147483647 - 1 because the literal 2147483648 does not fit an int.
    EXPECT_EQ(sampleconv::saturate(1e9, 16), 32767);
    EXPECT_EQ(sampleconv::saturate(-1e9, 16), -32768);
    EXPECT_EQ(sampleconv::saturate(1e12, 32), 2147483647);
    EXPECT_EQ(sampleconv::saturate(-1e12, 32), -2147483647 - 1);
    EXPECT_EQ(sampleconv::saturate(200.0, 8), 127);
    // The scale is 2^(bits-1) divided by the gain: 512 / 2.0 = 256 and 512 / 0.5 = 1024.
    EXPECT_DOUBLE_EQ(sampleconv::countsPerUnit(2.0, 10), 256.0);
    EXPECT_DOUBLE_EQ(sampleconv::countsPerUnit(0.5, 10), 1024.0);
}
