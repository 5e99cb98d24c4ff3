#pragma once
// Dates as the operator reads and types them: the locale's short date form,
// always with a four-digit year (a two-digit year would read a birth in 1964
// back as 2064). Stored birth dates are texts in this form.
#include <QDate>
#include <QDateTime>
#include <QString>

QString shortDateFormat();
QString shortTimeFormat();
QString formatShortDate(const QDate& date);
QString formatShortDateTime(const QDateTime& moment);
// A date kept as text (a birth date typed on whichever desktop made the
// record): read in this desktop's order, one or two digits for the day and
// the month, or else in the other day/month order when only that one reads.
// Invalid when neither reads.
QDate parseStoredDate(const QString& text);
QDateTime parseShortDateTime(const QString& text);
// "yyyymmddhhnnss" as the study files keep the start of a study.
QDateTime parseStudyDateTime(const QString& text);
QString formatStudyDateTime(const QDateTime& moment);
