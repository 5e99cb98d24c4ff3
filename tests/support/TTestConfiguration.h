#pragma once
// An in-memory configuration store installed for the life of a test, so a
// test chooses filter or process settings without touching the user's INI
// files. Keys not set answer their built-in default, like the real store.
#include "platform/config/ConfigDefaults.h"
#include "platform/config/IConfiguration.h"

#include <map>
#include <string>

class TTestConfiguration : public IConfiguration {
public:
    TTestConfiguration() { config::install(this); }
    ~TTestConfiguration() override { config::install(nullptr); }
    TTestConfiguration(const TTestConfiguration&) = delete;
    TTestConfiguration& operator=(const TTestConfiguration&) = delete;

    std::string getDefaultConfig(const std::string& key) const override { return config::builtInDefault(key); }
    std::string getConfig(const std::string& key) const override
    {
        const auto it = values.find(key);
        return it == values.end() || it->second.empty() ? config::builtInDefault(key) : it->second;
    }
    void setConfig(const std::string& key, const std::string& value) override { values[key] = value; }
    bool getConfigBool(const std::string& key) const override { return getConfig(key) == "1"; }
    void setConfigBool(const std::string& key, bool value) override { values[key] = value ? "1" : "0"; }

private:
    std::map<std::string, std::string> values;
};
