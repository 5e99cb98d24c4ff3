#pragma once
// Numbers as the operator reads them on screens and printed pages: the
// decimal (and thousands) separator of the user's regional settings. Files,
// and the texts whose form is a fixed C format with a point, use numtext
// directly; what the operator types is read with numtext::readDecimal.
#include <QString>

#include <string_view>

char userDecimalSeparator();
// "%<width>.<decimals>f" with the user's decimal separator, rounded as the
// report pictures round (floatformat::formatDecimals).
QString formatUserFixed(double value, int decimals, int width = 0);
// A report picture ("0.0", "0 'bpm'", "#,##0") with the user's separators.
QString formatUserPicture(std::string_view picture, double value);
