#include "platform/base/NumberText.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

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
