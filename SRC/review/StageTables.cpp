/*
 * Turns a protocol into stage table rows and reads, writes and formats the named results of a
 * result set. The array and single helpers return null when a name is missing or holds the other
 * kind of result, so every accessor then gives 0 or does nothing. keepValues and putBack go around
 * an edit: putBack writes only into results that still exist with the same kind.
 */
#include "review/StageTables.h"

#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "engine/TErgoResultSet.h"
#include "engine/TValue.h"
#include "engine/TValueArray.h"
#include "platform/base/NumberText.h"
#include "platform/qt/QtNumbers.h"
#include "platform/qt/QtText.h"

#include <cmath>

namespace stagetables {

std::vector<TStageRow> stageRows(const TErgoProtocol& protocol)
{
    std::vector<TStageRow> rows;
    const bool ramp = protocol.getMode() == TErgoProtocol::RAMP;
    // One counter per phase value; a value outside 0..2 shares slot 2. Two stages of one phase and
    // then one of another are numbered 1, 2 and 1.
    int counters[3] = {0, 0, 0};
    for (int s = 0; s < protocol.getStageCount(); ++s) {
        const TErgoProtocolStage* stage = protocol.getStage(s);
        // A null stage ends the list, so stages after it get no row.
        if (!stage) break;
        // A skipped stage still uses up its index s, which is why row.stage and the row's position
        // differ.
        if (ramp && !stage->getStageVisible()) continue;
        const int phase = stage->getPhase();
        QString label;
        switch (phase) {
        case TErgoProtocolStage::REST: label = qtr("Reposo"); break;
        case TErgoProtocolStage::EXERCISE: label = qtr("Esfuerzo"); break;
        default: label = qtr("Recuperación"); break;
        }
        const int counter = ++counters[phase >= 0 && phase < 3 ? phase : 2];
        TStageRow row;
        row.stage = s;
        row.phase = phase;
        // The third stage of the exercise phase reads "3º Esfuerzo".
        row.caption = ramp ? label : QString::fromUtf8("%1º %2").arg(counter).arg(label);
        rows.push_back(row);
    }
    return rows;
}

namespace {

TValueArray* array(const TErgoResultSet& results, const std::string& name)
{
    TResult* r = results.getResult(name.c_str());
    // The type is checked before the cast; a name that holds a single value gives null here.
    return r && r->getType() == rtValueArray ? static_cast<TValueArray*>(r) : nullptr;
}

TValue* single(const TErgoResultSet& results, const char* name)
{
    TResult* r = results.getResult(name);
    return r && r->getType() == rtValue ? static_cast<TValue*>(r) : nullptr;
}

}  // namespace

double perStage(const TErgoResultSet& results, const std::string& name, int stage)
{
    // hasPerStage has already checked the array and the bounds, so the index here is in range.
    return hasPerStage(results, name, stage) ? array(results, name)->values[stage] : 0.0;
}

bool hasPerStage(const TErgoResultSet& results, const std::string& name, int stage)
{
    const TValueArray* a = array(results, name);
    return a && stage >= 0 && stage < static_cast<int>(a->values.size());
}

void setPerStage(TErgoResultSet& results, const std::string& name, int stage, double v)
{
    TValueArray* a = array(results, name);
    if (!a || stage < 0) return;
    // Example: an array of 3 entries written at stage 5 grows to 6 entries, with entries 3 and 4
    // set to 0.
    if (static_cast<int>(a->values.size()) <= stage) a->values.resize(stage + 1, 0.0);
    a->values[stage] = v;
}

double value(const TErgoResultSet& results, const char* name)
{
    const TValue* v = single(results, name);
    return v ? v->value : 0.0;
}

void setValue(TErgoResultSet& results, const char* name, double v)
{
    // An absent value is not created.
    if (TValue* target = single(results, name)) target->value = v;
}

void recomputeMaximum(TErgoResultSet& results, const char* arrayName, const char* maximumName)
{
    double maximum = 0.0;
    if (const TValueArray* a = array(results, arrayName)) {
        for (double v : a->values)
            if (v > maximum) maximum = v;
    }
    // With no array the maximum is set to 0, if the single value exists.
    setValue(results, maximumName, maximum);
}

TKeptValues keepValues(TErgoResultSet& results)
{
    TKeptValues kept;
    for (const char* name = results.getFirstResultName(); name != nullptr; name = results.getNextResultName()) {
        // Each name is tried as both kinds; at most one matches, by its type.
        if (const TValue* v = single(results, name)) kept.values[name] = v->value;
        if (const TValueArray* a = array(results, name)) kept.arrays[name] = a->values;
    }
    return kept;
}

void putBack(TErgoResultSet& results, const TKeptValues& kept)
{
    for (const auto& [name, v] : kept.values) {
        if (TValue* target = single(results, name.c_str())) target->value = v;
    }
    for (const auto& [name, values] : kept.arrays) {
        if (TValueArray* target = array(results, name)) target->values = values;
    }
}

std::string stLevelName(int lead)
{
    return "STLEVEL_PER_STAGE(" + std::to_string(lead) + ")";
}

std::string stSlopeName(int lead)
{
    return "STSLOPE_PER_STAGE(" + std::to_string(lead) + ")";
}

std::vector<int> shownLeads(int channelCount, bool showCM5)
{
    std::vector<int> leads;
    // Only index kLeadCM5 is dropped, so with fewer than 13 channels the flag changes nothing.
    for (int i = 0; i < channelCount; ++i)
        if (showCM5 || i != kLeadCM5) leads.push_back(i);
    return leads;
}

QString durationText(double seconds)
{
    // Zero, negative or NaN seconds show "00:00".
    const long long whole = seconds > 0 ? numtext::wholePart(seconds) : 0;
    // A precision of 2 pads with zeros to two digits, so a whole value of 4205 reads "70:05".
    return QString::asprintf("%2.2lli:%2.2lli", whole / 60, whole % 60);
}

QString parameterText(double value, const std::string& units)
{
    return formatUserFixed(value, 1) + " " + toQ(units);
}

QString metsText(double mets)
{
    return mets > 0 ? formatUserFixed(mets, 1) : QString();
}

QString bpmText(double bpm)
{
    return formatUserFixed(bpm, 0);
}

QString pressureText(double systolic, double diastolic)
{
    return systolic > 0 && diastolic > 0 ? formatUserFixed(systolic, 0) + "/" + formatUserFixed(diastolic, 0) : QString();
}

QString doubleProductText(double dp)
{
    return dp > 0 ? formatUserFixed(dp, 0) : QString();
}

QString stText(double value)
{
    return formatUserFixed(value, 1);
}

QString percentText(double value, double of)
{
    // Written as !(of > 0) so that a NaN reference also gives "-".
    if (!(of > 0)) return QStringLiteral("-");
    // Multiplied first, as ordinary figures always were; a heart rate so
    // large that the product overflows is divided first.
    double percent = 100 * value / of;
    // Example: value 1e307 over 200 makes 100*value infinite, but 1e307/200*100 is 5e306.
    if (!std::isfinite(percent)) percent = value / of * 100;
    return std::isfinite(percent) ? formatUserFixed(percent, 0) : QStringLiteral("-");
}

TMaximaTexts maximaTexts(const TErgoResultSet& results)
{
    TMaximaTexts t;
    const double predicted = value(results, "PREDICTED_MAX_BPM");
    const double submax = value(results, "PREDICTED_SUBMAX_BPM");
    const double maxBpm = value(results, "MAX_BPM");
    // These texts are built even at 0, so an empty set shows " 0 / 0" and " 0".
    t.predicted = " " + formatUserFixed(predicted, 0) + " / " + formatUserFixed(submax, 0);
    t.maxBpm = " " + formatUserFixed(maxBpm, 0);
    // Example: a maximum of 171 with references 180 and 153 reads " 171  (95%/112%)".
    if (predicted > 0 && submax > 0) {
        auto percent = [maxBpm](double of) {
            const QString text = percentText(maxBpm, of);
            // A "-" gets no percent sign.
            return text == QLatin1String("-") ? text : text + "%";
        };
        t.maxBpm += "  (" + percent(predicted) + "/" + percent(submax) + ")";
    }
    // Maxima above 0 get a leading blank; the others read " -".
    auto positive = [](double v, int decimals) { return v > 0 ? " " + formatUserFixed(v, decimals) : QString(" -"); };
    t.maxSys = positive(value(results, "MAX_SYS_BP"), 0);
    t.maxDia = positive(value(results, "MAX_DIA_BP"), 0);
    t.maxMets = positive(value(results, "MAX_METS"), 1);
    t.maxDp = positive(value(results, "MAX_DP"), 0);
    t.maxVo2 = positive(value(results, "MAX_VO2"), 1);
    return t;
}

int phaseColor(int phase)
{
    // Grey shades from dark (rest) to light (recovery); equal channels, so
    // the byte order of the colour value does not matter.
    switch (phase) {
    case TErgoProtocolStage::REST: return 0xCCCCCC;
    case TErgoProtocolStage::EXERCISE: return 0xDDDDDD;
    // Any phase other than rest and exercise gets the lightest shade, like recovery.
    default: return 0xEEEEEE;
    }
}

}  // namespace stagetables
