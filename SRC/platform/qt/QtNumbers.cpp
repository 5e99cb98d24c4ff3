#include "platform/qt/QtNumbers.h"

#include "platform/base/FloatFormat.h"
#include "platform/base/NumberText.h"

#include <QLocale>

#include <cmath>

namespace {

// A separator outside ASCII (a narrow no-break space for thousands) cannot
// go into the byte texts of the formats; the usual one stands in.
char asciiOr(const QString& text, char fallback)
{
    return text.size() == 1 && text.at(0).unicode() > 32 && text.at(0).unicode() < 128 ? text.at(0).toLatin1()
                                                                                          : fallback;
}

}  // namespace

char userDecimalSeparator()
{
    return asciiOr(QLocale().decimalPoint(), '.');
}

QString formatUserFixed(double value, int decimals, int width)
{
    return QString::fromStdString(floatformat::formatDecimals(value, decimals, userDecimalSeparator(), width));
}

QString formatUserPicture(std::string_view picture, double value)
{
    const char decimal = userDecimalSeparator();
    const char group = asciiOr(QLocale().groupSeparator(), decimal == ',' ? '.' : ',');
    return QString::fromStdString(floatformat::formatFloat(picture, value, decimal, group));
}

std::optional<double> readTypedNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double read = QLocale().toDouble(trimmed, &ok);
    std::optional<double> byDesktop = ok && std::isfinite(read) ? std::optional<double>(read) : std::nullopt;
    // No one groups the digits of a number that starts with a zero: its
    // group separator is a decimal one ("0,125" typed on a desktop that
    // groups with a comma is an eighth, not 125), so the desktop's rules do
    // not read it.
    const QString group = QLocale().groupSeparator();
    if (byDesktop && !group.isEmpty() && trimmed.contains(group)) {
        const bool hasSign = trimmed.startsWith(QLatin1Char('-')) || trimmed.startsWith(QLatin1Char('+'));
        if ((hasSign ? trimmed.mid(1) : trimmed).startsWith(QLatin1Char('0'))) byDesktop.reset();
    }
    // As shown: a comma is never the field's own decimal separator.
    const std::optional<double> asShown =
        trimmed.contains(QLatin1Char(',')) ? std::nullopt : numtext::readDecimal(trimmed.toStdString());
    if (byDesktop && asShown && *byDesktop != *asShown) return std::nullopt;
    return byDesktop ? byDesktop : asShown;
}

std::optional<char> ambiguousSeparator(const QString& text)
{
    if (readTypedNumber(text)) return std::nullopt;
    const QString group = QLocale().groupSeparator();
    if (group != QLatin1String(",") && group != QLatin1String(".")) return std::nullopt;
    if (!text.contains(group) || !numtext::readDecimal(text.trimmed().toStdString())) return std::nullopt;
    return group.at(0).toLatin1();
}
