#pragma once
// Numbers as the operator reads them on screens and printed pages: the
// decimal (and thousands) separator of the user's regional settings. Files,
// and the texts whose form is a fixed C format with a point, use numtext
// directly; what the operator types is read with numtext::readDecimal, or
// with readTypedNumber where a group separator may be typed.
#include <QString>

#include <optional>
#include <string_view>

char userDecimalSeparator();
// "%<width>.<decimals>f" with the user's decimal separator, rounded as the
// report pictures round (floatformat::formatDecimals).
QString formatUserFixed(double value, int decimals, int width = 0);
// A report picture ("0.0", "0 'bpm'", "#,##0") with the user's separators.
QString formatUserPicture(std::string_view picture, double value);

// A number typed into a field that shows its numbers with a point: read by
// the desktop's rules (its decimal separator, its group separator between
// groups of three) and as the field shows numbers (a point, no groups).
// "14,400" on an English desktop is 14400, "14,4" on a Spanish one 14.4 and
// "6.5" there 6.5; a number that starts with a zero has no groups, so its
// group separator is read by neither ("0,125" on an English desktop). A text
// the two readings take for different numbers ("14.400" on a Spanish
// desktop) is refused, as is one neither reads or whose value is not
// finite.
std::optional<double> readTypedNumber(const QString& text);
// The desktop's group separator (',' or '.') when a text readTypedNumber
// refuses reads as one number with it taken for the decimal separator: the
// operator meant a decimal, and the separator is ambiguous on this desktop.
// "0,125" and "14,4" on an English desktop (',', which groups thousands
// there), "14.400" on a Spanish one ('.'); nothing for a text that is read,
// or refused for another cause.
std::optional<char> ambiguousSeparator(const QString& text);
