// Picture formats of report templates and objects: numbers ("0.0",
// "0 'bpm'") and times ("hh:nn:ss"), and telling the two apart.
#include "platform/base/FloatFormat.h"

#include <gtest/gtest.h>

using namespace floatformat;

TEST(FloatFormat, formatsNumbersAsThePictureSays)
{
    struct TCase {
        const char* format;
        double value;
        const char* text;
    };
    // Rounding goes half away from zero at the last shown place: 1.25 under "0.0" gives "1.3" and
    // -1.25 gives "-1.3". A value that rounds to zero, such as -0.04, shows no sign, and an empty
    // picture gives the value's plain text.
    const TCase cases[] = {
        {"0.0", 1.25, "1.3"},      {"0.0", -1.25, "-1.3"},     {"0", 72.4, "72"},
        {"0 'bpm'", 71.6, "72 bpm"}, {"0.00", 0.846, "0.85"},   {"0.00", 0.15, "0.15"},
        {"0.0", -0.04, "0.0"},     {"#,##0", 12345, "12,345"}, {"0.##", 2.5, "2.5"},
        {"#.##", 0.5, ".5"},       {"000", 7, "007"},          {"0.0;(0.0)", 3, "3.0"},
        {"", 2.5, "2.5"},
    };
    for (const TCase& c : cases) EXPECT_EQ(formatFloat(c.format, c.value), c.text) << c.format << " " << c.value;
    // The third argument sets the decimal separator, so 0.85 under "0.00" reads "0,85".
    EXPECT_EQ(formatFloat("0.00", 0.85, ','), "0,85");
}

TEST(FloatFormat, formatsTimesAndDates)
{
    struct TCase {
        const char* format;
        double dateTime;
        const char* text;
    };
    // Dates are day counts with the part of a day as the fraction, and day 0 is 30/12/1899. So
    // 3725/86400 is 1 h 2 min 5 s, 1.5 is noon of day 1, and "mm" after "hh" reads as minutes.
    const TCase cases[] = {
        {"hh:nn:ss", 3725 / 86400.0, "01:02:05"},
        {"hh:nn:ss", 1.0 + 0.5, "12:00:00"},
        {"hh:mm", 90 / 1440.0, "01:30"},
        {"dd/mm/yyyy", 1.0, "31/12/1899"},
        {"dd/mm/yyyy", 45000.0, "15/03/2023"},
    };
    for (const TCase& c : cases) EXPECT_EQ(formatDateTime(c.format, c.dateTime), c.text) << c.format;
}

TEST(FloatFormat, aFormatIsADateTimeFormatWhenItChangesTheText)
{
    // Pictures with time or date letters count as date or time pictures; a digit picture and the
    // empty picture do not.
    EXPECT_TRUE(isDateTimeFormat("hh:nn"));
    EXPECT_TRUE(isDateTimeFormat("dd/mm"));
    EXPECT_FALSE(isDateTimeFormat("0.0"));
    EXPECT_FALSE(isDateTimeFormat(""));
}
