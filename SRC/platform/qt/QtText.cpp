/*
 * Turns Spanish message ids into the current language's text through the i18n layer, decoding its
 * UTF-8 answers into QString, and converts texts between std::string and QString.
 */
#include "platform/qt/QtText.h"

#include "platform/i18n/Translation.h"

#include <string>

QString qtr(const char* spanishMsgid)
{
    return QString::fromUtf8(i18n::translate(spanishMsgid));
}

QString qtrn(const char* spanishSingular, const char* spanishPlural, long count)
{
    // Negative counts take the form of their size, as the languages say them.
    const unsigned long n = static_cast<unsigned long>(count < 0 ? -count : count);
    return QString::fromUtf8(i18n::translatePlural(spanishSingular, spanishPlural, n)).arg(count);
}

QString qtrIn(const char* domain, const char* spanishMsgid)
{
    return QString::fromUtf8(i18n::translateIn(domain, spanishMsgid));
}

QString qtrc(const char* context, const char* spanishMsgid)
{
    return QString::fromUtf8(i18n::translateInContext(context, spanishMsgid));
}

QString toQ(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string fromQ(const QString& text)
{
    return text.toStdString();
}

QString joinedNames(std::initializer_list<QString> parts)
{
    QString joined;
    for (const QString& part : parts) {
        // Trimming makes all-blank parts count as empty, so {" Ana ", "", "Stripo"} gives "Ana
        // Stripo".
        const QString name = part.trimmed();
        if (name.isEmpty()) continue;
        if (!joined.isEmpty()) joined += QLatin1Char(' ');
        joined += name;
    }
    return joined;
}
