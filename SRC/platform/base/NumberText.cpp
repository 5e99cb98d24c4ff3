/*
 * Turns numbers into text and back with std::to_chars and std::from_chars, which never consult the
 * locale, so '.' is the point whatever the desktop sets. Every parse goes through parseDoubleAt or
 * parseIntAt: they skip blanks and one sign with skipLead, convert the longest prefix and report
 * where they stopped. The strict forms then accept only blanks after that point, checked by
 * onlyBlanks, and readDecimal and toInt32 add their own rules on top of the strict forms.
 * wholePart and wholeInt clamp a double to an integer's range before casting.
 */
#include "platform/base/NumberText.h"

#include "platform/base/Errors.h"
#include "platform/base/FixedText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace numtext {

std::string formatG(double value, int precision)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
    return std::string(buf, res.ptr);
}

std::string formatFixed(double value, int decimals, char separator, int width)
{
    // The fixed text must fit in 400 characters; when to_chars reports it does not (1e308 with 100
    // decimals needs 410), the %g form is used instead.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string text = res.ec == std::errc() ? std::string(buf, res.ptr) : formatG(value);
    if (separator != '.') {
        const auto point = text.find('.');
        if (point != std::string::npos) text[point] = separator;
    }
    // Pads on the left only: 2.5 with 2 decimals and width 6 gives "  2.50"; a longer text is kept
    // whole.
    if (width > 0 && text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

std::string formatExact(double value)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string formatInt(long long value)
{
    return std::to_string(value);
}

namespace {

// Skips blanks and a sign; from_chars accepts neither a '+' nor blanks.
const char* skipLead(const char* p, const char* end, bool& negative)
{
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    return p;
}

// Trailing blanks are allowed after a number; any other character makes the strict parses fail.
bool onlyBlanks(const char* p, const char* end)
{
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    return p == end;
}

// Whether a number the conversion found out of range is beyond the largest
// double rather than nearer 0 than the smallest: the power of ten of its first
// digit that is not 0, with the exponent added, is above 0. The exponent is
// held far beyond any double's so that no digit count overflows.
bool beyondLargest(const char* p, const char* end)
{
    constexpr long long kFar = 1'000'000'000;
    bool point = false;
    bool leading = true;
    long long power = 0;
    // In "0.0012" the two zeros after the point lower power to -2 and the 1 lowers it to -3, so
    // the first digit stands for 10^-3; in "123.4" the 2 and the 3 raise it to 2.
    for (; p < end && (std::isdigit(static_cast<unsigned char>(*p)) || (*p == '.' && !point)); ++p) {
        if (*p == '.') {
            point = true;
        } else if (leading && *p == '0') {
            if (point) --power;
        } else if (leading) {
            leading = false;
            if (point) --power;
        } else if (!point && power < kFar) {
            ++power;
        }
    }
    long long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
        for (; p < end && std::isdigit(static_cast<unsigned char>(*p)); ++p)
            if (exponent < kFar) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    // Digits beyond kFar stop growing the counts, so "1e99999999999" is still judged large without
    // overflowing.
    return power + exponent > 0;
}

std::optional<double> parseDoubleAt(std::string_view text, const char** stop)
{
    const char* end = text.data() + text.size();
    bool negative = false;
    const char* p = skipLead(text.data(), end, negative);
    // from_chars would take a second sign; strtod would not.
    if (p < end && (*p == '+' || *p == '-')) return std::nullopt;
    double value = 0;
    auto res = std::from_chars(p, end, value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // As strtod: beyond the largest double is infinite; nearer 0 than
        // the smallest is 0, never infinite ("1e-999" is no large number).
        value = beyondLargest(p, res.ptr) ? HUGE_VAL : 0.0;
    } else if (res.ec != std::errc()) {
        return std::nullopt;
    }
    *stop = res.ptr;
    // The sign is applied after conversion, so an out-of-range "-1e999" gives minus infinity.
    return negative ? -value : value;
}

std::optional<long long> parseIntAt(std::string_view text, const char** stop)
{
    const char* end = text.data() + text.size();
    bool negative = false;
    const char* p = skipLead(text.data(), end, negative);
    unsigned long long magnitude = 0;
    // The magnitude is read unsigned and the sign from skipLead applied afterwards; a second sign
    // makes from_chars fail.
    auto res = std::from_chars(p, end, magnitude, 10);
    if (res.ec != std::errc()) return std::nullopt;
    *stop = res.ptr;
    // A magnitude above INT64_MAX gives nothing, although stop has already been set.
    if (magnitude > static_cast<unsigned long long>(INT64_MAX)) return std::nullopt;
    long long v = static_cast<long long>(magnitude);
    return negative ? -v : v;
}

}  // namespace

std::optional<double> parseDouble(std::string_view text)
{
    const char* stop = nullptr;
    return parseDoubleAt(text, &stop);
}

std::optional<long long> parseInt(std::string_view text)
{
    const char* stop = nullptr;
    return parseIntAt(text, &stop);
}

std::optional<double> parseDoubleStrict(std::string_view text)
{
    const char* stop = nullptr;
    auto v = parseDoubleAt(text, &stop);
    // " 1.5 " passes, while "1.5x" fails here even though parseDouble reads it as 1.5.
    if (!v || !onlyBlanks(stop, text.data() + text.size())) return std::nullopt;
    return v;
}

std::optional<long long> parseIntStrict(std::string_view text)
{
    const char* stop = nullptr;
    auto v = parseIntAt(text, &stop);
    if (!v || !onlyBlanks(stop, text.data() + text.size())) return std::nullopt;
    return v;
}

std::optional<double> readDecimal(std::string_view text)
{
    std::string t(text);
    const auto separator = t.find_first_of(".,");
    if (separator != std::string::npos) {
        // Only one separator is allowed: "1,5" reads as 1.5, but "1.234,5" gives nothing.
        if (t.find_first_of(".,", separator + 1) != std::string::npos) return std::nullopt;
        t[separator] = '.';
    }
    const auto v = parseDoubleStrict(t);
    // Infinite or NaN results, such as the one "1e999" gives, are refused.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

long long wholePart(double value)
{
    // 2^63 is the first double beyond the range; the lowest is exact.
    constexpr double kBeyond = 9223372036854775808.0;
    // Casting a double outside long long's range is undefined, so those values are clamped first:
    // 1e19 gives the maximum and -2.7 gives -2.
    if (std::isnan(value)) return 0;
    if (value >= kBeyond) return std::numeric_limits<long long>::max();
    if (value <= -kBeyond) return std::numeric_limits<long long>::min();
    return static_cast<long long>(value);
}

int wholeInt(double value)
{
    const long long whole = wholePart(value);
    // The whole part is clamped again to int, so 3e9 gives INT_MAX rather than wrapping.
    return static_cast<int>(std::clamp<long long>(whole, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int32_t toInt32(std::string_view text)
{
    const auto v = parseIntStrict(text);
    // A value outside the 32-bit range counts as invalid: "2147483648" throws, while " 42 " gives
    // 42.
    if (!v || *v < INT32_MIN || *v > INT32_MAX) throw EAppError("'" + quotable(text) + "' is not a valid integer value");
    return static_cast<int32_t>(*v);
}

std::string quotable(std::string_view text)
{
    constexpr size_t kLongest = 40;
    // Texts of up to 40 bytes are kept whole; a longer one is cut to 40 by fixedtext::cutUtf8 and
    // marked with "...".
    if (text.size() <= kLongest) return std::string(text);
    return std::string(fixedtext::cutUtf8(text, kLongest)) + "...";
}

}  // namespace numtext
