#pragma once
// The screen settings of the program's forms: the settings file of
// "Software\Quorix\Orvanta Zurizarozu", one section per form.
#include <QString>

namespace screensettings {

QString read(const char* section, const char* name, const QString& fallback);
void write(const char* section, const char* name, const QString& value);

}  // namespace screensettings
