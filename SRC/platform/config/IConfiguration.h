#pragma once
// The configuration keys as every subsystem reads them (filter/noise,
// adquisition/ECGGain, ...). The database object owns the store and
// installs it here at start-up; the signal classes reach the two filter keys
// through it without depending on the database.
#include <string>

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
};

namespace config {

// The installed store; before one is installed, a store that holds nothing
// and answers every key with its built-in default.
IConfiguration& current();
// Installs (or with nullptr removes) the store; the caller keeps ownership
// and removes it before destroying it.
void install(IConfiguration* store);

}  // namespace config
