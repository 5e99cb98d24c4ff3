/*
 * Implements the configuration interface over a single INI section. Every call goes straight to
 * TIniFile, which reads or rewrites the file each time and keeps no cache. Text reads fall back to
 * the built-in defaults; boolean reads never do.
 */
#include "platform/config/TIniConfiguration.h"

#include "platform/base/NumberText.h"
#include "platform/config/ConfigDefaults.h"
#include "platform/files/AtomicFile.h"

#include <cstdint>
#include <limits>

// Delegates so that the user's store gets the same cleanup of abandoned save files as a store in
// any other file.
TIniConfiguration::TIniConfiguration() : TIniConfiguration(TIniFile::pathForRegistryKey(registryKey)) {}

TIniConfiguration::TIniConfiguration(std::filesystem::path file) : ini(std::move(file))
{
    // Only the store's own leftovers: its folder may hold other files.
    atomicfile::removeAbandonedOf(ini.getPath().string());
}

std::string TIniConfiguration::getDefaultConfig(const std::string& key) const
{
    return config::builtInDefault(key);
}

std::string TIniConfiguration::getConfig(const std::string& key) const
{
    std::string value = ini.readValue(section, key).value_or(std::string());
    // An empty stored value counts as missing, so "key=" reads as builtInDefault(key), and storing
    // "" cannot override a non-empty default.
    if (value.empty()) value = config::builtInDefault(key);
    return value;
}

void TIniConfiguration::setConfig(const std::string& key, const std::string& value)
{
    ini.writeValue(section, key, value);
}

bool TIniConfiguration::getConfigBool(const std::string& key) const
{
    const auto text = ini.readValue(section, key);
    if (!text) return false;
    // Any number outside 32 bits reads as false, not true: "4294967296" parses but exceeds the
    // int32 maximum.
    const auto number = numtext::parseIntStrict(*text);
    // A registry integer is 32 bits: a longer number does not convert.
    if (!number || *number < std::numeric_limits<int32_t>::min() || *number > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    // Any other in-range number, such as "-1" or "2", reads as true.
    return *number != 0;
}

void TIniConfiguration::setConfigBool(const std::string& key, bool value)
{
    ini.writeValue(section, key, boolText(value));
}

void TIniConfiguration::setConfigs(const std::vector<std::pair<std::string, std::string>>& values)
{
    // All pairs go into one rewrite of the file.
    ini.writeValues(section, values);
}
