/*
 * Turns the two stored filter keys into the stages an ECG chain should run. It also gives the
 * operator's name for a stored noise setting. Both functions recognise the same three noise
 * values.
 */
#include "signal/EcgFilterSettings.h"

#include "platform/config/IConfiguration.h"
#include "signal/FilterTables.h"

#include <string>

namespace ecgfilter {

TStages configuredStages()
{
    IConfiguration& store = config::current();
    const std::string noise = store.getConfig("filter/noise");
    const std::string baseline = store.getConfig("filter/baseline");
    TStages stages;
    // An empty or unknown value leaves stages.noise as an empty span, which means no noise stage.
    if (noise == "notch50hz") {
        stages.noise = filtertables::notch50Hz();
    } else if (noise == "notch60hz") {
        stages.noise = filtertables::notch60Hz();
    } else if (noise == "lowpass35hz") {
        stages.noise = filtertables::lowpass35Hz();
    }
    // Only the exact text "yes" turns the baseline stage on; anything else, an empty value
    // included, leaves it off.
    stages.baseline = baseline == "yes";
    return stages;
}

const char* noiseStageName(std::string_view noise)
{
    if (noise == "notch50hz") return "50 Hz";
    if (noise == "notch60hz") return "60 Hz";
    if (noise == "lowpass35hz") return "< 35 Hz";
    return nullptr;
}

}  // namespace ecgfilter
