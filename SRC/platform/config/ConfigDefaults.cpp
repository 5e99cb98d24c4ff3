/*
 * Holds the built-in defaults of the configuration keys and the process-wide choice of
 * configuration store. builtInDefault looks a key up in a fixed table; five entries hold empty
 * text and are answered with a number formatted by numtext instead. current() returns the store
 * passed to install() or, while none is installed, a file-scope object that answers every key with
 * its built-in default and discards writes.
 */
#include "platform/config/ConfigDefaults.h"

#include "platform/base/NumberText.h"
#include "platform/config/IConfiguration.h"

#include <array>
#include <string_view>

namespace config {

namespace {

// Both views point at string literals, so the table needs no construction at start-up.
struct TDefault {
    std::string_view key;
    std::string_view text;
};

// Order matters only for readers of this table: the first equal key wins.
constexpr std::array<TDefault, 21> kDefaults{{
    {"adquisition/ECGGain", ""},  // formatted from 2.0 below
    {"filter/baseline", "yes"},
    {"filter/noise", "notch50hz"},
    {"process/STCalc", "manual"},
    {"workingUnits/treadmillSpeed", "km/h"},
    {"workingUnits/treadmillIncline", "%"},
    {"workingUnits/ergometerWorkload", "kgm/min"},
    {"analysis/ST/depressionLimit", "1.0"},
    {"analysis/ST/elevationLimit", "1.0"},
    {"analysis/arrhythmia/pauseInterval", "2.0"},
    {"analysis/arrhythmia/tachycardiaBPMLimit", "120"},
    {"analysis/arrhythmia/bradycardiaBPMLimit", "60"},
    {"analysis/HRV/awakeStartTime", "12:00"},
    {"analysis/HRV/awakeEndTime", "18:00"},
    {"analysis/HRV/asleepStartTime", "00:00"},
    {"analysis/HRV/asleepEndTime", "06:00"},
    {"colorCode/Normal", ""},
    {"colorCode/Ventricular", ""},
    {"colorCode/Supra ventricular", ""},
    {"colorCode/Indeterminado", ""},
    {"colorGroup/name", "default"},
}};

// Answers every key with its default; in use until the database installs
// the real store (tests of the signal classes run this way).
class TDefaultsOnly : public IConfiguration {
public:
    std::string getDefaultConfig(const std::string& key) const override { return builtInDefault(key); }
    std::string getConfig(const std::string& key) const override { return builtInDefault(key); }
    void setConfig(const std::string&, const std::string&) override {}
    // Holds nothing, so every yes/no key reads as no, and the setters drop their values.
    bool getConfigBool(const std::string&) const override { return false; }
    void setConfigBool(const std::string&, bool) override {}
};

TDefaultsOnly defaultsOnly;
// Not owned; it stays null until install() is called.
IConfiguration* installed = nullptr;

}  // namespace

std::string builtInDefault(const std::string& key)
{
    // Linear scan of the 21 entries with an exact byte comparison, so "filter/Noise" finds
    // nothing.
    for (const TDefault& d : kDefaults) {
        if (d.key != key) continue;
        // These five keys have empty text in the table and are answered with formatted numbers
        // instead: ECGGain gives "2.00", and the colour codes give "0", "255", "16711680" and "0".
        if (key == "adquisition/ECGGain") return numtext::formatFixed(2.0, 2);
        if (key == "colorCode/Normal") return numtext::formatInt(0);
        if (key == "colorCode/Ventricular") return numtext::formatInt(255);
        if (key == "colorCode/Supra ventricular") return numtext::formatInt(16711680);
        if (key == "colorCode/Indeterminado") return numtext::formatInt(0);
        return std::string(d.text);
    }
    // A key that is not in the table gives an empty string.
    return {};
}

IConfiguration& current()
{
    return installed ? *installed : defaultsOnly;
}

void install(IConfiguration* store)
{
    // Only the pointer is kept; passing nullptr makes current() fall back to the defaults object
    // again.
    installed = store;
}

}  // namespace config
