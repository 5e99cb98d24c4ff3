#pragma once
// How a failed comparison shows the toolkit's texts: as the text itself,
// not as a list of "2-byte object" characters.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{';
    for (qsizetype i = 0; i < texts.size(); ++i) *out << (i > 0 ? ", \"" : " \"") << texts[i].toStdString() << '"';
    *out << " }";
}

// Bytes as text up to a screenful, then only how many there are.
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    constexpr qsizetype kShown = 200;
    *out << bytes.size() << " bytes \"" << bytes.left(kShown).toStdString() << (bytes.size() > kShown ? "\"..." : "\"");
}
