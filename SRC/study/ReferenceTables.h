#pragma once
// The reference table files of the database folder (HEADINGS,
// ACQTEMPLATES, AUXTABLES, RISKFACTORS, COLORS): their elements, their
// built-in defaults and how the database loads and saves them.
//
// Loaders return false when the file is not well-formed XML: the database
// starts anyway with what was read (usually nothing) and leaves the file on
// disk. A missing file is written from its built-in default first; without
// writeMissing (a folder another program writes) the default is taken as it
// is and nothing is written. Any other failure (a file that cannot be created or read, a risk
// factor state that is not a number) is thrown and ends the start-up.
#include "engine/TErgoProtocol.h"
#include "study/StudyRecords.h"

#include <pugixml.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reftables {

// Protocols (the same element serves the protocol as run in a .study file).
using TProtocolMap = std::map<std::string, TErgoProtocol>;
void readProtocolElement(pugi::xml_node element, TErgoProtocol& protocol);
// Refuses (EAppError, in the operator's words) a protocol with a stage value
// the next reading would call damaged (damagedStageValue): an infinity, no
// number, a duration out of its range. Every writer of a protocol checks
// this before it writes, so the file never holds one.
void checkStageValues(const TErgoProtocol& protocol);
void writeProtocolElement(pugi::xml_node element, const TErgoProtocol& protocol);
std::string defaultProtocolsText();
void saveProtocols(const std::string& path, const TProtocolMap& protocols);
// The first value of a protocol element's stages that no stage has, as
// "stage <what> '<text>'"; empty when there is none: a duration, speed,
// incline or workload that is not a number or is not finite, or a duration
// below 0 or beyond 2^63 seconds. An empty value reads as 0 and is none of
// these. No other size is damage: the protocol editor takes stages of up
// to 9999 minutes, reviews before took any minutes typed (worked in 64-bit
// integers) and any speed, incline or workload, exponents too.
std::string damagedStageValue(pugi::xml_node protocol);
// The folder's table, judged as a study file's protocol is: a stage value
// no stage has is read as 0, so that no new study copies the damage, and
// the protocol's name is added to `damaged` when given.
bool loadProtocols(const std::string& path, TProtocolMap& protocols, bool writeMissing = true,
                   std::vector<std::string>* damaged = nullptr);

// Letterheads.
void readHeadingTable(pugi::xml_node root, std::vector<HeadingData>& headings);
void writeHeadingTable(pugi::xml_node heading, const HeadingData& record);
void saveHeadings(const std::string& path, const std::vector<HeadingData>& headings);
// Writes an empty table first when the file is missing; keeps the
// letterheads read before any error.
bool loadHeadings(const std::string& path, std::vector<HeadingData>& headings, bool writeMissing = true);

// Acquisition templates.
extern const char* const kDefaultAcqTemplates;
// One flag per blank-separated token (true when the number at its start is
// not zero), at most maxCount; returns how many were stored.
int parseFlags(const std::string& text, bool* flags, int maxCount);
void readAcqTemplateTable(pugi::xml_node root, std::vector<AcqTemplateData>& templates);
void writeAcqTemplateTable(pugi::xml_node element, const AcqTemplateData& record);
void saveAcqTemplates(const std::string& path, const std::vector<AcqTemplateData>& templates);
bool loadAcqTemplates(const std::string& path, std::vector<AcqTemplateData>& templates, bool writeMissing = true);

// Pick lists, in file order: plans, doctors, refers, treatment, medication, comments.
struct TPickLists {
    std::vector<std::string> plans;
    std::vector<std::string> doctors;
    std::vector<std::string> refers;
    std::vector<std::string> treatment;
    std::vector<std::string> medication;
    std::vector<std::string> comments;
};
void saveAuxTables(const std::string& path, const TPickLists& lists);
// A missing file gives six empty lists and writes nothing.
bool loadAuxTables(const std::string& path, TPickLists& lists);

// Risk factors (the same element serves the .study file).
void readRiskFactorTable(pugi::xml_node table, std::vector<RiskFactorData>& factors);
void writeRiskFactorTable(pugi::xml_node table, const std::vector<RiskFactorData>& factors);
std::string defaultRiskFactorsText();
// A risk factor's stored state when it is one: not stated (-1), present (0)
// or absent (1). Any other text would be shown as a state it is not; a
// study file holding one is damaged.
std::optional<int> riskFactorState(std::string_view text);
// The folder's table, judged as a study file's is: a factor whose state is
// none is taken as not stated, so that no new study copies the damage, and
// its name is added to `damaged` when given.
bool loadRiskFactors(const std::string& path, std::vector<RiskFactorData>& factors, bool writeMissing = true,
                     std::vector<std::string>* damaged = nullptr);

// Colour groups, ordered by the bytes of their names.
using TColorGroups = std::map<std::string, EcgColorData>;
void readColorGroup(pugi::xml_node element, EcgColorData& group);
void writeColorGroup(pugi::xml_node element, const EcgColorData& group);
std::string defaultColorsText();
void saveColors(const std::string& path, const TColorGroups& groups);
bool loadColors(const std::string& path, TColorGroups& groups, bool writeMissing = true);

// Writes a built-in text to its file byte for byte.
void writeTextFile(const std::string& path, const std::string& text);

}  // namespace reftables
