#pragma once
// The 14-digit date-times of studies and recordings ("yyyymmddhhnnss") as
// the lists and captions show them.
#include <QDateTime>
#include <QString>

namespace studydates {

// Six numbers of 4, 2, 2, 2, 2 and 2 digits; invalid when the text is shorter,
// holds other characters, or the numbers form no date and time.
QDateTime parse(const char* digits);
// The user's short date format, a blank and the short time format; empty
// for an invalid date-time.
QString dateTimeText(const QDateTime& when);
// The user's short date format alone; empty for an invalid date.
QString dateText(const QDateTime& when);

}  // namespace studydates
