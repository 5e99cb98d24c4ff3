/*
 * Checks the helpers that turn numbers into text and text into numbers. Output must match printf's
 * %g and %f whatever the process locale, and reading always takes a point as the decimal mark.
 * Whole parts clamp to the integer range instead of overflowing, and exponents out of range read
 * as infinity or zero. A TCommaLocale is held for the tests that care, and its active() check
 * ensures the comma locale is really in force, so a helper that followed the locale would be
 * caught.
 */
#include "platform/base/NumberText.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(NumberText, formatsLikeCFormats)
{
    TCommaLocale comma;
    EXPECT_TRUE(comma.active()) << "the set-up script installs es_ES.UTF-8";
    struct Case { double v; const char* g; };
    // %g keeps six significant digits and turns to an exponent below 1e-4 or from 1e6 up: 1234567
    // gives 1.23457e+06, and 0.00001 gives 1e-05.
    for (const Case& c : {Case{2.0, "2"}, Case{0.1, "0.1"}, Case{1234567.0, "1.23457e+06"},
                          Case{-3.25, "-3.25"}, Case{0.0001, "0.0001"}, Case{0.00001, "1e-05"}}) {
        EXPECT_EQ(numtext::formatG(c.v), c.g) << c.v;
    }
    EXPECT_EQ(numtext::formatFixed(2.0, 2), "2.00");
    // The sign survives rounding: -0.05 to one place gives "-0.1".
    EXPECT_EQ(numtext::formatFixed(-0.05, 1), "-0.1");
    EXPECT_EQ(numtext::formatInt(16711680), "16711680");
}

// A stored number of any size gives a whole number at the ends of the
// range, never an undefined conversion; within it, the whole part.
TEST(NumberText, wholePartsHoldToTheIntegersRange)
{
    constexpr long long kMost = std::numeric_limits<long long>::max();
    constexpr long long kLeast = std::numeric_limits<long long>::min();
    // Each row gives both the long long result and the int result, clamped separately. So 1e12
    // stays whole as a long long but becomes the int maximum, 2^63 (just above the long long
    // maximum) clamps to that maximum, and NaN gives 0 for both.
    const struct {
        double value;
        long long whole;
        int wholeInt;
    } cases[] = {
        {2.9, 2, 2},
        {-2.9, -2, -2},
        {540000, 540000, 540000},
        {1e12, 1000000000000, std::numeric_limits<int>::max()},
        {-1e12, -1000000000000, std::numeric_limits<int>::min()},
        {9223372036854775808.0, kMost, std::numeric_limits<int>::max()},
        {-9223372036854775808.0, kLeast, std::numeric_limits<int>::min()},
        {1e300, kMost, std::numeric_limits<int>::max()},
        {-std::numeric_limits<double>::infinity(), kLeast, std::numeric_limits<int>::min()},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numtext::wholePart(c.value), c.whole) << c.value;
        EXPECT_EQ(numtext::wholeInt(c.value), c.wholeInt) << c.value;
    }
}

TEST(NumberText, parsesWithPointWhateverTheLocale)
{
    TCommaLocale comma;
    struct Case { const char* text; std::optional<double> value; };
    // As with strtod, leading blanks and a sign are taken and trailing text ignored, so "
    // -1.25e1xyz" reads -12.5. Text with no digits, or with a doubled sign, gives no value.
    for (const Case& c : {Case{"2.5", 2.5}, Case{"  -1.25e1xyz", -12.5}, Case{"+3", 3.0},
                          Case{"abc", std::nullopt}, Case{"", std::nullopt}, Case{"--1", std::nullopt}}) {
        EXPECT_EQ(numtext::parseDouble(c.text), c.value) << c.text;
    }
    // The strict readers allow trailing blanks but no other trailing text, so "2,5" is refused
    // even under the comma locale. An int that overflows is refused, not clamped.
    EXPECT_EQ(numtext::parseDoubleStrict("2.5 "), 2.5);
    EXPECT_EQ(numtext::parseDoubleStrict("2,5"), std::nullopt);
    EXPECT_EQ(numtext::parseInt(" 42abc"), 42);
    EXPECT_EQ(numtext::parseInt("-7"), -7);
    EXPECT_EQ(numtext::parseIntStrict("42abc"), std::nullopt);
    EXPECT_EQ(numtext::parseIntStrict("99999999999999999999"), std::nullopt);
}

// A number beyond the largest double reads as infinite, as strtod reads it;
// one nearer 0 than the smallest reads as 0, never as infinite: the readers
// of every file and entry take "1e-999" for the 0 it is.
TEST(NumberText, outOfRangeReadsAsInfinityOrZero)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        double value;
    };
    // The sign bit is checked as well, so "-1e-999" must read as negative zero, not plain zero.
    for (const Case& c : {Case{"1e999", inf}, Case{"-1e999", -inf}, Case{"1e-999", 0.0}, Case{"-1e-999", -0.0},
                          Case{"0.0001e-320", 0.0}, Case{"12345e-400", 0.0}, Case{"0.001e400", inf},
                          Case{"1e-99999999999999999999", 0.0}, Case{"1e99999999999999999999", inf},
                          Case{".5e-400", 0.0}, Case{"1e308", 1e308}, Case{"1e-320", 1e-320}}) {
        const std::optional<double> read = numtext::parseDouble(c.text);
        ASSERT_TRUE(read.has_value()) << c.text;
        EXPECT_EQ(*read, c.value) << c.text;
        EXPECT_EQ(std::signbit(*read), std::signbit(c.value)) << c.text;
    }
    // readDecimal also takes a comma as the decimal mark and still gives 0 for a tiny value, but
    // it gives no value, rather than infinity, for one that overflows.
    EXPECT_EQ(numtext::readDecimal("1e-999"), 0.0);
    EXPECT_EQ(numtext::readDecimal("1,5e-999"), 0.0);
    EXPECT_EQ(numtext::readDecimal("1e999"), std::nullopt);
}

}  // namespace
