#include "platform/base/NumberText.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(NumberText, formatsLikeCFormats)
{
    TCommaLocale comma;
    EXPECT_TRUE(comma.active()) << "the set-up script installs es_ES.UTF-8";
    struct Case { double v; const char* g; };
    for (const Case& c : {Case{2.0, "2"}, Case{0.1, "0.1"}, Case{1234567.0, "1.23457e+06"},
                          Case{-3.25, "-3.25"}, Case{0.0001, "0.0001"}, Case{0.00001, "1e-05"}}) {
        EXPECT_EQ(numtext::formatG(c.v), c.g) << c.v;
    }
    EXPECT_EQ(numtext::formatFixed(2.0, 2), "2.00");
    EXPECT_EQ(numtext::formatFixed(-0.05, 1), "-0.1");
    EXPECT_EQ(numtext::formatInt(16711680), "16711680");
}

// A stored number of any size gives a whole number at the ends of the
// range, never an undefined conversion; within it, the whole part.
TEST(NumberText, wholePartsHoldToTheIntegersRange)
{
    constexpr long long kMost = std::numeric_limits<long long>::max();
    constexpr long long kLeast = std::numeric_limits<long long>::min();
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
    for (const Case& c : {Case{"2.5", 2.5}, Case{"  -1.25e1xyz", -12.5}, Case{"+3", 3.0},
                          Case{"abc", std::nullopt}, Case{"", std::nullopt}, Case{"--1", std::nullopt}}) {
        EXPECT_EQ(numtext::parseDouble(c.text), c.value) << c.text;
    }
    EXPECT_EQ(numtext::parseDoubleStrict("2.5 "), 2.5);
    EXPECT_EQ(numtext::parseDoubleStrict("2,5"), std::nullopt);
    EXPECT_EQ(numtext::parseInt(" 42abc"), 42);
    EXPECT_EQ(numtext::parseInt("-7"), -7);
    EXPECT_EQ(numtext::parseIntStrict("42abc"), std::nullopt);
    EXPECT_EQ(numtext::parseIntStrict("99999999999999999999"), std::nullopt);
}

}  // namespace
