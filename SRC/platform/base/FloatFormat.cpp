/*
 * Turns doubles into text by picture formats, by a fixed count of decimals, or as dates and times
 * from a day count. formatFloat parses the picture into prefix, digit counts, grouping and suffix,
 * rounds the magnitude to the picture's most decimals, trims and pads the digits and puts back
 * sign and separators; formatDateTime splits the value into a civil date and time and expands runs
 * of format letters.
 */
#include "platform/base/FloatFormat.h"

#include "platform/base/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace floatformat {

namespace {

// A picture's first section: literal text before and after the digits, the zeros required before
// the point, the decimals kept at least and at most, and whether thousands are grouped.
struct TPicture {
    std::string prefix;
    std::string suffix;
    int minInteger = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool grouping = false;
};

// '0' counts a required digit, '#' an optional one, '.' opens the decimals, ',' after a digit asks
// for grouping, quoted text is literal and ';' ends the section; anything else is literal.
// Example: "#,##0.0#" gives minInteger 1, grouping, minDecimals 1 and maxDecimals 2.
TPicture parsePicture(std::string_view format)
{
    TPicture pic;
    bool seenDigit = false;
    bool inDecimals = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == ';') break;
        // Literals go to the prefix until the first digit or point, to the suffix after.
        std::string& literal = seenDigit ? pic.suffix : pic.prefix;
        if (c == '\'' || c == '"') {
            const std::size_t end = format.find(c, i + 1);
            const std::size_t stop = end == std::string_view::npos ? format.size() : end;
            literal.append(format.substr(i + 1, stop - i - 1));
            i = stop;
            continue;
        }
        if (c == '0' || c == '#') {
            seenDigit = true;
            if (inDecimals) {
                ++pic.maxDecimals;
                if (c == '0') pic.minDecimals = pic.maxDecimals;
            } else if (c == '0') {
                ++pic.minInteger;
            }
            continue;
        }
        if (c == '.' && !inDecimals) {
            inDecimals = true;
            seenDigit = true;
            continue;
        }
        if (c == ',' && seenDigit && !inDecimals) {
            pic.grouping = true;
            continue;
        }
        literal.push_back(c);
    }
    return pic;
}

// Half away from zero on the scaled magnitude, with a point. The tiny nudge
// rounds a value read from a file as its decimal text reads: 0.15 is stored
// just below 0.15 and still gives "0.2", as 2.25 (exact) gives "2.3". Past
// 2^52 a double has no fraction left at that scale, and the nudge would
// change whole units.
std::string roundedMagnitude(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double scaled = std::fabs(value) * scale;
    // For -1.25 at one decimal: 12.5 rounds to 13, giving 1.3; the callers add the sign.
    const double magnitude = scaled < 4.5e15 ? std::floor(scaled * (1.0 + 1e-15) + 0.5) / scale : std::fabs(value);
    return numtext::formatFixed(magnitude, decimals);
}

std::string notFiniteText(double value)
{
    return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
}

// A value that rounds to zero prints without a sign.
bool isZero(const std::string& digits)
{
    return digits.find_first_not_of("0.") == std::string::npos;
}

std::string twoDigits(int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

}  // namespace

std::string formatFloat(std::string_view format, double value, char decimalSeparator,
                        char thousandSeparator)
{
    if (!std::isfinite(value)) return notFiniteText(value);
    if (format.empty()) {
        // No "-0" either.
        std::string text = numtext::formatG(value == 0.0 ? 0.0 : value, 15);
        for (char& c : text)
            if (c == '.') c = decimalSeparator;
        return text;
    }
    const TPicture pic = parsePicture(format);
    // Always with a point: the separator is put in below.
    const std::string digits = roundedMagnitude(value, pic.maxDecimals);
    std::string integer = digits.substr(0, digits.find('.'));
    std::string decimals =
        pic.maxDecimals > 0 ? digits.substr(digits.find('.') + 1) : std::string();
    // Trailing zeros drop down to minDecimals: 2.5 under "0.0#" rounds to "2.50" and prints "2.5".
    while (static_cast<int>(decimals.size()) > pic.minDecimals && !decimals.empty() &&
           decimals.back() == '0')
        decimals.pop_back();
    std::size_t leading = 0;
    // Leading zeros drop while more than minInteger digits remain, so 0.5 under "#.##" prints
    // ".5".
    while (static_cast<int>(integer.size() - leading) > pic.minInteger && leading < integer.size() &&
           integer[leading] == '0')
        ++leading;
    integer = integer.substr(leading);
    if (static_cast<int>(integer.size()) < pic.minInteger)
        integer = std::string(static_cast<std::size_t>(pic.minInteger) - integer.size(), '0') + integer;
    if (pic.grouping) {
        std::string grouped;
        const int n = static_cast<int>(integer.size());
        for (int i = 0; i < n; ++i) {
            // A separator goes before each digit that has a multiple of three digits after it:
            // "1234567" becomes "1,234,567".
            if (i > 0 && (n - i) % 3 == 0) grouped.push_back(thousandSeparator);
            grouped.push_back(integer[i]);
        }
        integer = grouped;
    }
    std::string text = pic.prefix;
    // The sign follows the prefix, and only a value that did not round to zero gets one: -0.004
    // under "0.00" prints "0.00".
    if (value < 0 && !isZero(digits)) text.push_back('-');
    text += integer;
    if (!decimals.empty()) {
        text.push_back(decimalSeparator);
        text += decimals;
    }
    text += pic.suffix;
    return text;
}

std::string formatDecimals(double value, int decimals, char decimalSeparator, int width)
{
    std::string text;
    if (!std::isfinite(value)) {
        text = notFiniteText(value);
    } else {
        // Decimals outside 0 to 20 are clamped to that range.
        const std::string digits = roundedMagnitude(value, std::clamp(decimals, 0, 20));
        if (value < 0 && !isZero(digits)) text.push_back('-');
        text += digits;
        const std::size_t point = text.find('.');
        if (point != std::string::npos) text[point] = decimalSeparator;
    }
    // Left-padded with spaces to width, a non-finite text too; a longer text is kept whole.
    if (width > 0 && text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

std::string formatDateTime(std::string_view format, double dateTime)
{
    // Values that are not finite or lie beyond 3,000,000 days return the format unchanged.
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3e6) return std::string(format);
    // Whole milliseconds, as the class library decodes a TDateTime.
    const long long totalMs = std::llround(dateTime * 86400000.0);
    long long days = totalMs / 86400000;
    long long msOfDay = totalMs % 86400000;
    // Division truncates toward zero, so a negative remainder moves to the day before: -0.25 gives
    // day -1 at 18:00.
    if (msOfDay < 0) {
        msOfDay += 86400000;
        --days;
    }
    const int hour = static_cast<int>(msOfDay / 3600000);
    const int minute = static_cast<int>(msOfDay / 60000 % 60);
    const int second = static_cast<int>(msOfDay / 1000 % 60);
    const int ms = static_cast<int>(msOfDay % 1000);
    // Civil date from the day count (day 0 = 1899-12-30).
    long long z = days - 25569 + 719468;  // days since 0000-03-01 of 1970-01-01, shifted
    // Years counted from March put the leap day last; an era is 400 years of 146097 days. Example:
    // 1.0 gives z 693900, era 4, doe 109512, yoe 299, doy 305, mp 9, so 1899-12-31.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));

    std::string out;
    bool afterHour = false;
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        std::size_t run = 1;
        while (i + run < format.size()) {
            const char n = format[i + run];
            const char nl = static_cast<char>(n >= 'A' && n <= 'Z' ? n + 32 : n);
            if (nl != lower) break;
            ++run;
        }
        if (c == '\'' || c == '"') {
            const std::size_t end = format.find(c, i + 1);
            const std::size_t stop = end == std::string_view::npos ? format.size() : end;
            out.append(format.substr(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        switch (lower) {
        case 'y':
            // Three or more y's give the full year, fewer its last two digits.
            out += run >= 3 ? std::to_string(year) : twoDigits(year % 100);
            afterHour = false;
            break;
        case 'm':
            // An m after an hour field means minutes; other characters such as ':' leave that
            // state as it is, so "hh:mm" prints minutes.
            if (afterHour)
                out += run >= 2 ? twoDigits(minute) : std::to_string(minute);
            else
                out += run >= 2 ? twoDigits(month) : std::to_string(month);
            afterHour = false;
            break;
        case 'd':
            out += run >= 2 ? twoDigits(day) : std::to_string(day);
            afterHour = false;
            break;
        case 'h':
            out += run >= 2 ? twoDigits(hour) : std::to_string(hour);
            afterHour = true;
            break;
        case 'n':
            out += run >= 2 ? twoDigits(minute) : std::to_string(minute);
            afterHour = false;
            break;
        case 's':
            out += run >= 2 ? twoDigits(second) : std::to_string(second);
            afterHour = false;
            break;
        case 'z': {
            char buf[8];
            // Three or more z's pad the milliseconds to three digits.
            std::snprintf(buf, sizeof buf, run >= 3 ? "%03d" : "%d", ms);
            out += buf;
            afterHour = false;
            break;
        }
        default:
            out.append(format.substr(i, run));
            i += run;
            continue;
        }
        i += run;
    }
    return out;
}

bool isDateTimeFormat(std::string_view format)
{
    // True when rendering day 1.0 changes the text, that is, when some code or quote in it is
    // expanded.
    return !format.empty() && formatDateTime(format, 1.0) != format;
}

}  // namespace floatformat
