#pragma once
// Numbers in files are written with the C formats and read with "." as the
// decimal point, whatever locale the operator's desktop runs in: a study
// written on a Spanish desktop must read back on an English one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace numtext {

// These and FloatFormat are the only ways the program turns numbers into
// text and back: none of them depends on the C library's LC_NUMERIC, which
// the toolkit sets from the desktop (a Spanish desktop writes "14,8").

// "%g" (six significant digits, or `precision`), as printf in the C locale.
std::string formatG(double value, int precision = 6);
// "%<width>.<decimals>f" in the C locale, then the point replaced by
// `separator`: the files' form, or the user's with the user's separator.
std::string formatFixed(double value, int decimals, char separator = '.', int width = 0);
// The fewest digits that read back as exactly this value ("16.666666666666668",
// "0.1", "1e+21"), with a point.
std::string formatExact(double value);
// "%i" / "%d".
std::string formatInt(long long value);

// Like strtod in the C locale: leading blanks and a sign are accepted and the
// longest valid prefix is converted; nullopt when no digits convert. A
// value beyond the largest double reads as infinite, one nearer 0 than the
// smallest as 0 (with its sign).
std::optional<double> parseDouble(std::string_view text);
// Like strtol base 10: leading blanks and a sign, longest prefix.
std::optional<long long> parseInt(std::string_view text);

// The whole text must be a number (blanks around it allowed); used where a
// value that does not convert is an error rather than a zero.
std::optional<double> parseDoubleStrict(std::string_view text);
std::optional<long long> parseIntStrict(std::string_view text);

// A number as the operator types it: blanks around it, a sign, digits and
// one decimal separator, '.' or ',' alike (the number fields accept both
// keys); an exponent is accepted. Nothing when the text is not one number
// or the value is not finite.
std::optional<double> readDecimal(std::string_view text);

// The whole part of a value (toward zero) as an integer, held to the
// integer's range; NaN gives 0. A study may hold a number of any size (a
// duration or a double product typed long ago), and every count, clock or
// label made of it must stay defined.
long long wholePart(double value);
int wholeInt(double value);

// The whole text as a 32-bit integer, like the class library's StrToInt;
// throws EAppError "'<text>' is not a valid integer value" otherwise.
int32_t toInt32(std::string_view text);

// A value from a file, fit to be quoted in an error text: a hostile file
// can hold hundreds of kilobytes where a number belongs, so only a short
// prefix (cut on a character boundary) is repeated.
std::string quotable(std::string_view text);

}  // namespace numtext
