/*
 * Formats and reads dates and times in the desktop locale's short forms, with the year widened to
 * four digits. Stored dates are read even with a one-digit day or month, or with day and month
 * swapped. Study timestamps use a fixed fourteen-digit form.
 */
#include "platform/qt/QtDates.h"

#include <QLocale>
#include <QRegularExpression>

QString shortDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // Any run of y becomes four, so "dd/MM/yy" turns into "dd/MM/yyyy".
    static const QRegularExpression year("y+");
    format.replace(year, "yyyy");
    return format;
}

QString shortTimeFormat()
{
    return QLocale().timeFormat(QLocale::ShortFormat);
}

QString formatShortDate(const QDate& date)
{
    return date.toString(shortDateFormat());
}

QString formatShortDateTime(const QDateTime& moment)
{
    return moment.toString(shortDateFormat() + " " + shortTimeFormat());
}

QDate parseStoredDate(const QString& text)
{
    // "dd" and "MM" take exactly two digits: "13/3/1960" would not read on a
    // desktop whose form is "dd/MM/yyyy". The day and the month are read with
    // "d" and "M", which take one or two.
    const QString shortForm = shortDateFormat();
    QString format;
    QString swapped;
    // Walks runs of equal characters: "dd/MM/yyyy" gives format "d/M/yyyy" and swapped "M/d/yyyy",
    // while longer runs such as "ddd" (a day name) are kept whole.
    for (qsizetype i = 0; i < shortForm.size();) {
        const QChar c = shortForm.at(i);
        qsizetype run = 1;
        while (i + run < shortForm.size() && shortForm.at(i + run) == c) ++run;
        if ((c == QLatin1Char('d') || c == QLatin1Char('M')) && run <= 2) {
            format += c;
            swapped += c == QLatin1Char('d') ? QLatin1Char('M') : QLatin1Char('d');
        } else {
            format += shortForm.mid(i, run);
            swapped += shortForm.mid(i, run);
        }
        i += run;
    }
    const QString trimmed = text.trimmed();
    const QDate date = QDate::fromString(trimmed, format);
    // The other order is tried only when this desktop's fails: "13/3/1960" under "MM/dd/yyyy" has
    // month 13, so it reads as 13 March.
    return date.isValid() ? date : QDate::fromString(trimmed, swapped);
}

QDateTime parseShortDateTime(const QString& text)
{
    return QDateTime::fromString(text.trimmed(), shortDateFormat() + " " + shortTimeFormat());
}

QDateTime parseStudyDateTime(const QString& text)
{
    // Only the first fourteen characters are read, so anything after the seconds is ignored.
    return QDateTime::fromString(text.left(14), "yyyyMMddHHmmss");
}

QString formatStudyDateTime(const QDateTime& moment)
{
    return moment.toString("yyyyMMddHHmmss");
}
