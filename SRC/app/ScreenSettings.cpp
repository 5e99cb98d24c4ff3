/*
 * Reads and writes section/name text values through a settings store reopened on every call; a
 * read gives the fallback when the value is absent or the store throws.
 */
#include "app/ScreenSettings.h"

#include "platform/config/TIniFile.h"

namespace screensettings {

namespace {

TIniFile store()
{
    return TIniFile(TIniFile::pathForRegistryKey("Software\\Quorix\\Orvanta Zurizarozu"));
}

}  // namespace

QString read(const char* section, const char* name, const QString& fallback)
{
    try {
        const auto value = store().readValue(section, name);
        return value ? QString::fromStdString(*value) : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

void write(const char* section, const char* name, const QString& value)
{
    // Exceptions from writing reach the caller.
    store().writeValue(section, name, value.toStdString());
}

}  // namespace screensettings
