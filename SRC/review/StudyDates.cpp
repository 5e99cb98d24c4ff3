/*
 * Turns the 14-digit date-time text of a study into a QDateTime, reading each field with a digit
 * check. It formats a valid date-time with the platform's short date or short date-time helpers
 * and gives an empty string for an invalid one.
 */
#include "review/StudyDates.h"

#include "platform/qt/QtDates.h"

namespace studydates {

namespace {

// Builds out from count decimal digits starting at from, and stops with false at the first
// non-digit. Example: from 4, count 2 over "20240315…" gives 3.
bool readNumber(const char* digits, int from, int count, int& out)
{
    out = 0;
    for (int i = from; i < from + count; ++i) {
        const char c = digits[i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

}  // namespace

QDateTime parse(const char* digits)
{
    if (!digits) return {};
    int year, month, day, hour, minute, second;
    // Each read stops at the first non-digit, so a short text never reads
    // past its terminating zero.
    if (!readNumber(digits, 0, 4, year) || !readNumber(digits, 4, 2, month) || !readNumber(digits, 6, 2, day) ||
        !readNumber(digits, 8, 2, hour) || !readNumber(digits, 10, 2, minute) ||
        !readNumber(digits, 12, 2, second)) {
        return {};
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // QDate and QTime reject out-of-range fields such as month 13 or hour 24, so such texts give
    // an invalid QDateTime.
    if (!date.isValid() || !time.isValid()) return {};
    return QDateTime(date, time);
}

QString dateTimeText(const QDateTime& when)
{
    if (!when.isValid()) return {};
    return formatShortDateTime(when);
}

QString dateText(const QDateTime& when)
{
    if (!when.isValid()) return {};
    return formatShortDate(when.date());
}

}  // namespace studydates
