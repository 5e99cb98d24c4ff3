// Every number the program writes or reads, on each desktop locale of the
// product's languages: the screens and pages use the desktop's separator
// and show each number once and well formed; the files always use a point;
// what the operator types reads back with either separator.
#include "platform/base/FloatFormat.h"
#include "platform/base/NumberText.h"
#include "platform/qt/QtNumbers.h"
#include "support/ShownRounding.h"
#include "support/qt/DesktopLocale.h"

#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace {

struct TLocaleCase {
    const char* name;
    char separator;
};
constexpr TLocaleCase kLocales[] = {
    {"es_ES.UTF-8", ','}, {"it_IT.UTF-8", ','}, {"pt_BR.UTF-8", ','}, {"en_US.UTF-8", '.'}};

struct TValueCase {
    double value;
    int decimals;
    const char* fixed;  // in a file
    const char* shown;  // on a screen or page, with a point
};
constexpr TValueCase kValues[] = {
    {0.0, 1, "0.0", "0.0"},           {-2.75, 2, "-2.75", "-2.75"},         {0.05, 2, "0.05", "0.05"},
    {14.8, 1, "14.8", "14.8"},        {1e-5, 5, "0.00001", "0.00001"},      {1e6, 1, "1000000.0", "1000000.0"},
    {-0.25, 0, "-0", "0"},            {3.0, 0, "3", "3"},
};

TEST(Numbers, eachValueOnceAndWellFormedUnderEveryDesktopLocale)
{
    for (const TLocaleCase& l : kLocales) {
        TDesktopLocale desktop(l.name);
        ASSERT_TRUE(desktop.active()) << l.name << ": scripts/install-deps.sh generates it";
        SCOPED_TRACE(l.name);
        EXPECT_EQ(userDecimalSeparator(), l.separator);
        const QRegularExpression oneNumber(QStringLiteral("^-?[0-9]+(\\%1[0-9]+)?$").arg(QLatin1Char(l.separator)));
        for (const TValueCase& v : kValues) {
            SCOPED_TRACE(v.fixed);
            std::string user = v.shown;
            for (char& c : user)
                if (c == '.') c = l.separator;
            const QString shown = formatUserFixed(v.value, v.decimals);
            EXPECT_EQ(shown.toStdString(), user);
            EXPECT_TRUE(oneNumber.match(shown).hasMatch()) << shown.toStdString();
            // A report picture with as many decimals shows the same text.
            const std::string picture = v.decimals ? "0." + std::string(static_cast<std::size_t>(v.decimals), '0') : "0";
            EXPECT_EQ(formatUserPicture(picture, v.value).toStdString(), user);
            // Files: a point whatever the desktop; read back equal.
            EXPECT_EQ(numtext::formatFixed(v.value, v.decimals), v.fixed);
            EXPECT_EQ(numtext::parseDouble(numtext::formatG(v.value)), v.value);
            // What is shown reads back as the value it shows, as does the
            // same text typed with the other separator.
            EXPECT_EQ(numtext::readDecimal(shown.toStdString()), numtext::parseDouble(v.fixed));
            EXPECT_EQ(numtext::readDecimal(v.fixed), numtext::parseDouble(v.fixed));
        }
        EXPECT_EQ(formatUserFixed(14.8, 1, 6).toStdString(), std::string("  14") + l.separator + "8");
        EXPECT_EQ(numtext::formatG(1e6), "1e+06");
        EXPECT_EQ(numtext::formatG(1e-5), "1e-05");
        EXPECT_EQ(numtext::formatG(14.8), "14.8");
        const std::string grouped = formatUserPicture("#,##0.0", 1234567.25).toStdString();
        EXPECT_EQ(grouped, l.separator == ',' ? "1.234.567,3" : "1,234,567.3");
    }
}

TEST(Numbers, aShownValueReadsAsTheReportPrintsIt)
{
    for (const TLocaleCase& l : kLocales) {
        TDesktopLocale desktop(l.name);
        ASSERT_TRUE(desktop.active()) << l.name;
        SCOPED_TRACE(l.name);
        for (const TShownRounding& c : kShownRounding) {
            SCOPED_TRACE(c.printed);
            const std::string picture = pictureOf(c.decimals);
            EXPECT_EQ(floatformat::formatFloat(picture, c.value), c.printed);
            std::string user = c.printed;
            for (char& ch : user)
                if (ch == '.') ch = l.separator;
            EXPECT_EQ(formatUserPicture(picture, c.value).toStdString(), user);
            EXPECT_EQ(formatUserFixed(c.value, c.decimals).toStdString(), user);
            EXPECT_EQ(formatUserFixed(c.value, c.decimals, 8).toStdString(), std::string(8 - user.size(), ' ') + user);
            EXPECT_EQ(floatformat::formatDecimals(c.value, c.decimals, l.separator), user);
        }
    }
}

TEST(Numbers, readDecimal_refusesWhatIsNotOneFiniteNumber)
{
    for (const TLocaleCase& l : kLocales) {
        TDesktopLocale desktop(l.name);
        SCOPED_TRACE(l.name);
        struct TCase {
            const char* text;
            std::optional<double> value;
        };
        const TCase cases[] = {
            {" 2.5 ", 2.5}, {"2,5", 2.5},  {"-0,05", -0.05}, {"1e6", 1e6},          {"7", 7.0},
            {"", {}},       {"  ", {}},    {"2,5x", {}},     {"1.234,5", {}},       {"2,,5", {}},
            {"nan", {}},    {"inf", {}},   {"1e999", {}},    {"abc", {}},
        };
        for (const TCase& c : cases) EXPECT_EQ(numtext::readDecimal(c.text), c.value) << "'" << c.text << "'";
        EXPECT_FALSE(numtext::readDecimal(formatUserFixed(std::numeric_limits<double>::quiet_NaN(), 1).toStdString()));
    }
}

}  // namespace
