#include "platform/qt/QtDates.h"

#include <QLocale>
#include <QRegularExpression>

QString shortDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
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

QDate parseShortDate(const QString& text)
{
    return QDate::fromString(text.trimmed(), shortDateFormat());
}

QDateTime parseShortDateTime(const QString& text)
{
    return QDateTime::fromString(text.trimmed(), shortDateFormat() + " " + shortTimeFormat());
}

QDateTime parseStudyDateTime(const QString& text)
{
    return QDateTime::fromString(text.left(14), "yyyyMMddHHmmss");
}

QString formatStudyDateTime(const QDateTime& moment)
{
    return moment.toString("yyyyMMddHHmmss");
}
