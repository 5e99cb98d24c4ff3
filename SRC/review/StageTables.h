#pragma once
// What the stage tables show and what a stage edit writes back, kept apart
// from the widgets so each rule (which stages are listed, how a cell reads,
// how the maxima follow an edit) can be checked on its own. Values per stage
// are addressed by the stage's index in the protocol, never by a row: in ramp
// protocols hidden stages get no row, so the two differ.
#include <QString>

#include <map>
#include <string>
#include <vector>

class TErgoProtocol;
class TErgoResultSet;

namespace stagetables {

// The lead whose results the views leave out when "show/CM5" is off.
constexpr int kLeadCM5 = 12;

struct TStageRow {
    int stage = 0;    // index in the protocol
    int phase = 0;    // TErgoProtocolStage::TPhase
    QString caption;  // "1º Reposo", or the bare phase label in ramp mode
};

// One row per listed stage, in protocol order.
std::vector<TStageRow> stageRows(const TErgoProtocol& protocol);

// Entry i of a per-stage array; 0 beyond its end or when the array is absent.
double perStage(const TErgoResultSet& results, const std::string& name, int stage);
// Whether the array holds entry i: a stage never closed has none.
bool hasPerStage(const TErgoResultSet& results, const std::string& name, int stage);
// Writes entry i, growing the array with zeros first; an absent array is
// left alone.
void setPerStage(TErgoResultSet& results, const std::string& name, int stage, double value);
// A single value; 0 when absent.
double value(const TErgoResultSet& results, const char* name);
void setValue(TErgoResultSet& results, const char* name, double v);
// The maximum is 0 raised to every entry of the array that is above it, so
// an edit can lower it and it never goes below 0.
void recomputeMaximum(TErgoResultSet& results, const char* arrayName, const char* maximumName);

// The single values and the per-stage arrays of a result set, as they were
// before an edit, to be put back when the edit is refused.
struct TKeptValues {
    std::map<std::string, double> values;
    std::map<std::string, std::vector<double>> arrays;
};
TKeptValues keepValues(TErgoResultSet& results);
void putBack(TErgoResultSet& results, const TKeptValues& kept);

std::string stLevelName(int lead);  // "STLEVEL_PER_STAGE(i)"
std::string stSlopeName(int lead);  // "STSLOPE_PER_STAGE(i)"

// Leads shown: every lead of the signal, CM5 left out unless showCM5.
std::vector<int> shownLeads(int channelCount, bool showCM5);

// Cell texts of the general table after the caption and of the ST tables.
// "mm:ss" of whole seconds, the minutes whole however many (70:00, 1440:00):
// a stage's duration and the time it starts, on the screen and the report.
QString durationText(double seconds);
QString parameterText(double value, const std::string& units);  // "%.1f units"
QString metsText(double mets);                               // empty at 0 or less
QString bpmText(double bpm);                                 // "%.0f", also 0
QString pressureText(double systolic, double diastolic);     // "120/80" or empty
QString doubleProductText(double dp);                        // empty at 0 or less
QString stText(double value);                                // "%.1f", also 0
// `value` as a whole percentage of `of` ("95"), or "-" when it cannot be
// computed: no reference above 0, or stored figures so large the share is
// not a finite number.
QString percentText(double value, double of);

// The maxima panel's value texts, each with its leading blank.
struct TMaximaTexts {
    QString predicted, maxBpm, maxSys, maxDia, maxMets, maxDp, maxVo2;
};
TMaximaTexts maximaTexts(const TErgoResultSet& results);

// Background of a row by its stage's phase (a 0x00BBGGRR colour).
int phaseColor(int phase);

}  // namespace stagetables
