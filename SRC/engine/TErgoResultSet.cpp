#include "engine/TErgoResultSet.h"

#include "engine/TTrend.h"
#include "engine/TValue.h"
#include "engine/TValueArray.h"

#include <string>

namespace {

// Leads 13 to 15 exist for recordings with more channels; a 13-lead study
// leaves them empty.
constexpr int kStLeads = 16;

// "(3)": how a lead's results are told apart in their names.
std::string leadSuffix(int lead)
{
    std::string suffix(1, '(');
    suffix += std::to_string(lead);
    suffix += ')';
    return suffix;
}

}  // namespace

TErgoResultSet::TErgoResultSet()
{
    for (const char* name : {"PREDICTED_MAX_BPM", "PREDICTED_SUBMAX_BPM", "MAX_BPM", "MAX_SYS_BP", "MAX_DIA_BP",
                             "MAX_METS", "MAX_DP", "MAX_VO2"}) {
        addResult(name, std::make_unique<TValue>());
    }
    for (const char* name : {"BPM_PER_STAGE", "SYS_BP_PER_STAGE", "DIA_BP_PER_STAGE", "METS_PER_STAGE", "DP_PER_STAGE"}) {
        addResult(name, std::make_unique<TValueArray>());
    }
    for (const char* name : {"BPM_TREND", "SYS_BP_TREND", "DIA_BP_TREND", "METS_TREND", "DP_TREND"}) {
        addResult(name, std::make_unique<TTrend>());
    }
    for (int lead = 0; lead < kStLeads; ++lead) {
        const std::string suffix = leadSuffix(lead);
        addResult("STLEVEL_TREND" + suffix, std::make_unique<TTrend>());
        addResult("STLEVEL_PER_STAGE" + suffix, std::make_unique<TValueArray>());
        addResult("STSLOPE_TREND" + suffix, std::make_unique<TTrend>());
        addResult("STSLOPE_PER_STAGE" + suffix, std::make_unique<TValueArray>());
    }
    // Trends that gain their points together hold their times once: the
    // ST trends of every lead at each beat, the heart rate and METs at each
    // beat, the three pressure trends at each reading.
    auto share = [&](const std::string& first, const std::string& with) {
        static_cast<TTrend*>(getResult(with.c_str()))->shareTimesWith(*static_cast<TTrend*>(getResult(first.c_str())));
    };
    for (int lead = 0; lead < kStLeads; ++lead) {
        const std::string suffix = leadSuffix(lead);
        share("STLEVEL_TREND(0)", "STLEVEL_TREND" + suffix);
        share("STLEVEL_TREND(0)", "STSLOPE_TREND" + suffix);
    }
    share("BPM_TREND", "METS_TREND");
    share("SYS_BP_TREND", "DIA_BP_TREND");
    share("SYS_BP_TREND", "DP_TREND");
    cursor = results.end();
}

void TErgoResultSet::addResult(const std::string& name, std::unique_ptr<TResult> result)
{
    results[name] = std::move(result);
}

TResult* TErgoResultSet::getResult(const char* name) const
{
    if (!name) return nullptr;
    auto it = results.find(name);
    return it == results.end() ? nullptr : it->second.get();
}

const char* TErgoResultSet::getFirstResultName()
{
    cursor = results.begin();
    return getNextResultName();
}

const char* TErgoResultSet::getNextResultName()
{
    if (cursor == results.end()) return nullptr;
    const char* name = cursor->first.c_str();
    ++cursor;
    return name;
}
