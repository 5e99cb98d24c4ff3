#pragma once
// The configuration keys as every subsystem reads them (filter/noise,
// adquisition/ECGGain, ...). The database object owns the store and
// installs it here at start-up; the signal classes reach the two filter keys
// through it without depending on the database.
#include <string>
#include <utility>
#include <vector>

class IConfiguration {
public:
    virtual ~IConfiguration() = default;

    // The built-in default of the key; empty for keys without one.
    virtual std::string getDefaultConfig(const std::string& key) const = 0;
    // The stored text, or the built-in default when it is empty or missing.
    virtual std::string getConfig(const std::string& key) const = 0;
    virtual void setConfig(const std::string& key, const std::string& value) = 0;
    // Yes/no keys: a missing or non-numeric value reads as no.
    virtual bool getConfigBool(const std::string& key) const = 0;
    virtual void setConfigBool(const std::string& key, bool value) = 0;
    // The keys one action sets, stored together: a store kept in a file
    // writes it once, so a kill leaves all of them as they were or all new.
    virtual void setConfigs(const std::vector<std::pair<std::string, std::string>>& values)
    {
        for (const auto& [key, value] : values) setConfig(key, value);
    }
    // How a yes/no key is stored, for a yes/no among the keys of setConfigs.
    static const char* boolText(bool value) { return value ? "1" : "0"; }
};

namespace config {

// The installed store; before one is installed, a store that holds nothing
// and answers every key with its built-in default.
IConfiguration& current();
// Installs (or with nullptr removes) the store; the caller keeps ownership
// and removes it before destroying it.
void install(IConfiguration* store);

}  // namespace config
