#pragma once
// Visible texts of the interface: every caption and message is its Spanish
// text looked up in the current gettext domain (xgettext keyword: qtr).
#include <QString>

#include <initializer_list>

QString qtr(const char* spanishMsgid);
// The text that says a count, in the form the current language gives that
// count, with %1 replaced by it (xgettext keyword: qtrn:1,2).
QString qtrn(const char* spanishSingular, const char* spanishPlural, long count);
// The same in the named domain, whatever domain is current.
QString qtrIn(const char* domain, const char* spanishMsgid);
// The same as one window says it (xgettext keyword: qtrc:1c,2).
QString qtrc(const char* context, const char* spanishMsgid);
// Settings and files hold Latin-1/UTF-8 std::strings; widgets take QString.
QString toQ(const std::string& text);
std::string fromQ(const QString& text);
// The parts that are not blank, each trimmed, one blank between them: a
// patient's names where either may be missing ("Stripo", never " Stripo").
QString joinedNames(std::initializer_list<QString> parts);
