#pragma once
// Number and date-time texts from the picture formats that report templates
// and report objects carry ("0.0", "0 'bpm'", "hh:nn:ss"). The formats are
// part of stored templates and streams, so they are read as written there.
#include <string>
#include <string_view>

namespace floatformat {

// '0' a digit always shown, '#' a digit shown when significant, the first
// '.' the decimal point, ',' in the integer part groups thousands, quoted
// text ('..' or "..") and any other character are copied. Only the first
// ';'-separated section is used. Rounds half away from zero; a value that
// rounds to zero prints without a sign.
std::string formatFloat(std::string_view format, double value, char decimalSeparator = '.',
                        char thousandSeparator = ',');

// `decimals` decimals rounded as formatFloat rounds, so that a value shown on
// a screen reads as the page prints it; right-aligned in `width` characters.
// Files keep numtext's formats: this is for what the operator reads.
std::string formatDecimals(double value, int decimals, char decimalSeparator = '.', int width = 0);

// TDateTime (days since 1899-12-30, fraction = time of day): yyyy yy mm m dd
// d hh h nn n ss s zzz; "mm"/"m" right after an hour are minutes; quoted text
// and other characters are copied.
std::string formatDateTime(std::string_view format, double dateTime);

// A format is a date-time format when it is not empty and formatting the
// value 1.0 with it changes the text.
bool isDateTimeFormat(std::string_view format);

}  // namespace floatformat
