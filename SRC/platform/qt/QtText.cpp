#include "platform/qt/QtText.h"

#include "platform/i18n/Translation.h"

#include <string>

QString qtr(const char* spanishMsgid)
{
    return QString::fromUtf8(i18n::translate(spanishMsgid));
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
