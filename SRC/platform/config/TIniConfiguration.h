#pragma once
// The configuration store: one value per configuration key in the section
// "Config" of the settings of "Software\Quorix\Orvanta Zurizarozu\DB", that is
// <config home>/Quorix/Orvanta Zurizarozu/DB.ini. Keys are value names, so
// they find their value whatever their letter case, while the built-in
// defaults compare exactly.
#include "platform/config/IConfiguration.h"
#include "platform/config/TIniFile.h"

class TIniConfiguration : public IConfiguration {
public:
    static constexpr const char* registryKey = "Software\\Quorix\\Orvanta Zurizarozu\\DB";
    static constexpr const char* section = "Config";

    // The user's store. Opening a store clears what a kill in the middle of
    // a save left in its folder.
    TIniConfiguration();
    // A store in another file (tests, tools).
    explicit TIniConfiguration(std::filesystem::path file);

    std::string getDefaultConfig(const std::string& key) const override;
    // The stored text; the built-in default when it is empty or missing.
    std::string getConfig(const std::string& key) const override;
    void setConfig(const std::string& key, const std::string& value) override;
    // The stored text read as a decimal integer (blanks around it allowed);
    // yes when it is not 0. Missing, non-numeric or out-of-range texts read
    // as no; the built-in defaults play no part.
    bool getConfigBool(const std::string& key) const override;
    // Stores "1" or "0".
    void setConfigBool(const std::string& key, bool value) override;
    void setConfigs(const std::vector<std::pair<std::string, std::string>>& values) override;

    const std::filesystem::path& getPath() const { return ini.getPath(); }

private:
    TIniFile ini;
};
