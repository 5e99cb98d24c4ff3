/*
 * Reads and writes the program's reference tables as XML: exercise protocols, letterheads,
 * acquisition templates, pick lists, risk factors and colour groups. Each load clears its output
 * first. When the file is missing, a load either writes the built-in default to disk and reads it
 * back (writeMissing) or parses the default text in memory; letterheads and pick lists have no
 * default text. Each save builds a fresh document and writes it in one call at the end, so a throw
 * while building leaves the file as it was. Protocol and risk-factor loads can also report, by
 * name, entries whose stored values are out of range.
 */
#include "study/ReferenceTables.h"

#include "platform/base/Errors.h"
#include "platform/base/NumberText.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileLook.h"
#include "platform/i18n/FileFailureText.h"
#include "platform/i18n/Translation.h"
#include "platform/xml/TXmlDocument.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace reftables {

namespace {

// A table not there is written with its default; a look the disk would
// not answer is no such table, and the start is refused naming it, or a
// stored table would be written over (or read as empty, and a later save
// would write the empty one over it).
bool exists(const std::string& path)
{
    return filelook::there(path);
}

// Yes/no texts of the template file: a number, like strtod, not zero.
bool numberIsTrue(const std::string& text)
{
    // "1" and "0.5" are true; "0" is false, and so is text that does not parse as a number.
    const auto v = numtext::parseDouble(text);
    return v && *v != 0.0;
}

std::string flagText(const bool* flags, int count)
{
    std::string out;
    // Every flag is followed by a space, the last one included: {true, false} gives "1 0 ", the
    // layout of the default template text.
    for (int i = 0; i < count; ++i) out += flags[i] ? "1 " : "0 ";
    return out;
}

bool isElement(pugi::xml_node n, const char* name)
{
    // Checking the node type first keeps text and comment nodes from matching.
    return n.type() == pugi::node_element && std::string_view(n.name()) == name;
}

}  // namespace

void writeTextFile(const std::string& path, const std::string& text)
{
    // A default table cut short by a kill would read as damaged (an empty
    // table) at every later start.
    TAtomicFile file(path);
    // Said with the system's cause, naming the file.
    if (!file.isOpen() || !file.write(text) || !file.commit()) throw EAppError(filefailure::writeText(path, errno));
}

namespace {

// A table file, or its built-in default when the file is missing: written
// to the folder first by the program that writes it, taken as it is by one
// that only reads the folder.
bool loadTable(TXmlDocument& doc, const std::string& path, const std::string& builtIn, bool writeMissing)
{
    // An existing file always wins, even a damaged one; the result is the parser's. When the
    // default is written, it is read back from disk, so the table in memory is the one the folder
    // holds. A write failure throws out of writeTextFile instead of returning false.
    if (exists(path)) return doc.loadFile(path);
    if (!writeMissing) return doc.loadText(builtIn);
    writeTextFile(path, builtIn);
    return doc.loadFile(path);
}

}  // namespace

// --- protocols ---------------------------------------------------------------

namespace {

// The position in each list is the stored number: the reader sets the index of the word it finds,
// and writeProtocol writes the word at the index held.
const char* const kTypeNames[] = {"TREADMILL", "ERGOMETER", "ECG", "GENERIC"};
const char* const kModeNames[] = {"STAGE", "RAMP"};
const char* const kPhaseNames[] = {"REST", "EXERCISE", "RECOVERY"};

int indexOf(const char* const* names, int count, std::string_view word)
{
    // An exact, case-sensitive match; "treadmill" in lower case gives -1, and the caller then
    // leaves the current value as it is.
    for (int i = 0; i < count; ++i) {
        if (word == names[i]) return i;
    }
    return -1;
}

// Decimal integer flags of the protocol element: absent or not a number
// reads as the given fallback.
int intOr(const std::string& text, int fallback)
{
    // Empty or non-numeric text gives the fallback: autoPrint falls back to 0, printStage and
    // stageVisible to 1.
    const auto v = numtext::parseInt(text);
    return v ? static_cast<int>(*v) : fallback;
}

double numberOr0(const std::string& text)
{
    return numtext::parseDouble(text).value_or(0.0);
}

// The longest stage a review before stored: its minutes typed times 60,
// worked in 64-bit integers.
constexpr double kLongestStage = 9223372036854775807.0;

// A stage's value as a study file's judgement takes it (damagedStageValue);
// one it refuses reads as 0, as an empty one does.
double stageNumberOr0(const std::string& text, bool duration)
{
    const double value = numberOr0(text);
    // Infinities and NaN become 0 for every value. Durations must also lie within
    // 0..kLongestStage, so a duration of "-5" reads as 0 while a speed of "-5" stays -5.
    if (!std::isfinite(value)) return 0.0;
    return !duration || (value >= 0.0 && value <= kLongestStage) ? value : 0.0;
}

// A workload in watts, one decimal as always when one decimal holds it. A
// workload typed in kgm/min is six times its watts, and a tenth of a watt is
// 0.6 kgm/min: "16.7" would bring back 100.2 of the 100 typed. Such a value
// is written in the fewest digits that read back exactly, which every reader
// of the file, earlier ones too, converts as it converts one decimal; a value
// nobody typed so reads back and writes again as it was.
std::string workloadText(double watts)
{
    const std::string tenths = numtext::formatFixed(watts, 1);
    // 25 W formats as "25.0", which reads back as 25, so one decimal is kept. 100 kgm/min is
    // 16.666... W, and "16.7" does not read back as that, so the exact form is written.
    return numtext::parseDouble(tenths) == watts ? tenths : numtext::formatExact(watts);
}

const char* const kTreadmillParams[] = {"speed", "incline"};
const char* const kErgometerParams[] = {"workload"};

}  // namespace

void readProtocolElement(pugi::xml_node element, TErgoProtocol& protocol)
{
    // The type is set before any stage is read, because readParams chooses which parameters to
    // read from getType. An unknown type word keeps the protocol's current type.
    const int type = indexOf(kTypeNames, 4, element.attribute("type").value());
    if (type >= 0) protocol.setType(type);
    // Only a present mode attribute is looked up; a missing one leaves the mode unchanged.
    if (pugi::xml_attribute mode = element.attribute("mode")) {
        const int m = indexOf(kModeNames, 2, mode.value());
        if (m >= 0) protocol.setMode(m);
    }
    protocol.setAutoPrint(intOr(xmlnode::childText(element, "autoPrint"), 0) != 0);
    // Library names are message ids: the built-in ones show in the
    // operator's language.
    const std::string name = element.attribute("name").value();
    protocol.setName(name.empty() ? "" : i18n::translate(name.c_str()));
    // Reading into a protocol already in use replaces its stages instead of adding to them.
    protocol.clearStages();
    for (pugi::xml_node n : xmlnode::elementChildren(element)) {
        if (std::string_view(n.name()) != "stage") continue;
        // Each new stage is reset to a default-constructed one, so a stage missing an element
        // keeps that default.
        TErgoProtocolStage* stage = protocol.insertStage(protocol.getStageCount());
        *stage = TErgoProtocolStage();
        const int phase = indexOf(kPhaseNames, 3, xmlnode::childText(n, "phase"));
        if (phase >= 0) stage->setPhase(phase);
        stage->setDuration(stageNumberOr0(xmlnode::childText(n, "duration"), true));
        auto readParams = [&](const auto& params) {
            for (const char* p : params) {
                stage->setParameter(p, stageNumberOr0(xmlnode::childText(n, p), false),
                                    TErgoProtocolStage::getDefaultUnits(p));
            }
        };
        // Only treadmill and ergometer protocols read parameters; ECG and generic stages read
        // none.
        if (protocol.getType() == TErgoProtocol::TREADMILL) readParams(kTreadmillParams);
        else if (protocol.getType() == TErgoProtocol::ERGOMETER) readParams(kErgometerParams);
        // A missing comment reads as empty text.
        stage->setComment(xmlnode::childText(n, "comment").c_str());
        stage->setPrintStage(intOr(xmlnode::childText(n, "printStage"), 1) != 0);
        stage->setStageVisible(intOr(xmlnode::childText(n, "stageVisible"), 1) != 0);
    }
}

namespace {

struct TStageSpec {
    int phase;
    double duration;
    double p1;  // speed or workload
    double p2;  // incline
    std::string comment;
};

// Writes a protocol element. The full form (the library and the .study
// file) carries every flag; the built-in text carries only what the
// built-in protocols state.
void writeProtocol(pugi::xml_node element, const TErgoProtocol& protocol, int stageCountAttr, bool full)
{
    const int type = protocol.getType();
    // A type or mode out of range is left out, and reading it back keeps whatever the target
    // protocol held.
    if (type >= 0 && type < 4) element.append_attribute("type") = kTypeNames[type];
    if (protocol.getMode() >= 0 && protocol.getMode() < 2) element.append_attribute("mode") = kModeNames[protocol.getMode()];
    element.append_attribute("name") = protocol.getName();
    // The attribute is the caller's number. readProtocolElement does not read it; it counts the
    // stage elements instead.
    element.append_attribute("stageCount") = numtext::formatInt(stageCountAttr).c_str();
    if (full) xmlnode::appendTextElement(element, "autoPrint", protocol.getAutoPrint() ? "1" : "0");
    for (int i = 0; i < protocol.getStageCount(); ++i) {
        const TErgoProtocolStage& st = *protocol.getStage(i);
        pugi::xml_node s = element.append_child("stage");
        // The order is 1-based. The reader ignores it and takes stages in document order.
        s.append_attribute("order") = numtext::formatInt(i + 1).c_str();
        const int phase = st.getPhase();
        // An unknown phase is written as an empty element, which reads back as no phase change.
        xmlnode::appendTextElement(s, "phase", phase >= 0 && phase < 3 ? kPhaseNames[phase] : "");
        // One decimal: a 180 s stage is written as "180.0".
        xmlnode::appendTextElement(s, "duration", numtext::formatFixed(st.getDuration(), 1));
        auto writeParams = [&](const auto& params) {
            for (const char* p : params) {
                const double v = st.getParameter(p, TErgoProtocolStage::getDefaultUnits(p));
                xmlnode::appendTextElement(s, p, std::string_view(p) == "workload" ? workloadText(v)
                                                                                   : numtext::formatFixed(v, 1));
            }
        };
        if (type == TErgoProtocol::TREADMILL) writeParams(kTreadmillParams);
        else if (type == TErgoProtocol::ERGOMETER) writeParams(kErgometerParams);
        // The built-in text writes a comment only when it is non-empty.
        if (full || *st.getComment()) xmlnode::appendTextElement(s, "comment", st.getComment());
        if (full) {
            // The built-in text leaves these flags out, so its protocols read with printStage and
            // stageVisible at 1 and autoPrint at 0.
            xmlnode::appendTextElement(s, "printStage", numtext::formatInt(st.getPrintStage()));
            xmlnode::appendTextElement(s, "stageVisible", numtext::formatInt(st.getStageVisible()));
        }
    }
}

// Builds a protocol from compact stage specs, setting the parameters only for treadmill and
// ergometer types, in the units written beside them.
TErgoProtocol makeProtocol(const char* name, int type, int mode, const std::vector<TStageSpec>& stages)
{
    TErgoProtocol p;
    p.setName(name);
    p.setType(type);
    p.setMode(mode);
    for (const TStageSpec& spec : stages) {
        TErgoProtocolStage* st = p.insertStage(p.getStageCount());
        *st = TErgoProtocolStage();
        st->setPhase(spec.phase);
        st->setDuration(spec.duration);
        st->setComment(spec.comment.c_str());
        if (type == TErgoProtocol::TREADMILL) {
            st->setParameter("speed", spec.p1, "km/h");
            st->setParameter("incline", spec.p2, "%");
        } else if (type == TErgoProtocol::ERGOMETER) {
            st->setParameter("workload", spec.p1, "watts");
        }
    }
    return p;
}

}  // namespace

void checkStageValues(const TErgoProtocol& protocol)
{
    // Refusals throw a translated message, so the operator sees it in their language.
    auto refuse = [](const char* message) { throw EAppError(i18n::translate(message)); };
    const int type = protocol.getType();
    for (int i = 0; i < protocol.getStageCount(); ++i) {
        const TErgoProtocolStage& st = *protocol.getStage(i);
        const double duration = st.getDuration();
        // Durations must be finite and within the range the reader accepts; the negated form also
        // catches NaN.
        if (!(std::isfinite(duration) && duration >= 0.0 && duration <= kLongestStage))
            refuse("Debe ingresar un valor válido para la duración");
        auto check = [&](const char* name, const char* message) {
            // Parameters only need to be finite; any sign or size passes.
            if (!std::isfinite(st.getParameter(name, TErgoProtocolStage::getDefaultUnits(name)))) refuse(message);
        };
        if (type == TErgoProtocol::TREADMILL) {
            check("speed", "Debe ingresar un valor válido para la velocidad");
            check("incline", "Debe ingresar un valor válido para la inclinación");
        } else if (type == TErgoProtocol::ERGOMETER) {
            check("workload", "Debe ingresar un valor válido para la carga de trabajo");
        }
    }
}

void writeProtocolElement(pugi::xml_node element, const TErgoProtocol& protocol)
{
    // Checked before anything is written, so one bad stage refuses the whole protocol.
    checkStageValues(protocol);
    writeProtocol(element, protocol, protocol.getStageCount(), true);
}

std::string defaultProtocolsText()
{
    using S = TStageSpec;
    const int R = TErgoProtocolStage::REST, E = TErgoProtocolStage::EXERCISE, C = TErgoProtocolStage::RECOVERY;
    // Every treadmill protocol ends with three recovery stages of 60, 180 and 300 s.
    const std::vector<S> treadRecovery = {{C, 60, 0, 0, ""}, {C, 180, 0, 0, ""}, {C, 300, 0, 0, ""}};
    // A 300 s rest, the given exercise stages, then the shared recovery.
    auto treadmill = [&](std::vector<S> exercise) {
        std::vector<S> v = {{R, 300, 0, 0, ""}};
        v.insert(v.end(), exercise.begin(), exercise.end());
        v.insert(v.end(), treadRecovery.begin(), treadRecovery.end());
        return v;
    };
    // A 300 s rest, one stage per load of `seconds` each, then recovery of 60 s, `secondRecovery`
    // and 300 s. For Who this is 1 + 8 + 3 = 12 stages.
    auto ergometer = [&](double seconds, std::vector<double> loads, double secondRecovery) {
        std::vector<S> v = {{R, 300, 0, 0, ""}};
        for (double w : loads) v.push_back({E, seconds, w, 0, ""});
        v.push_back({C, 60, 0, 0, ""});
        v.push_back({C, secondRecovery, 0, 0, ""});
        v.push_back({C, 300, 0, 0, ""});
        return v;
    };
    // A 300 s rest, ten numbered dose stages of `seconds` each, and one 300 s recovery stage: 12
    // stages.
    auto infusion = [&](double seconds) {
        std::vector<S> v = {{R, 300, 0, 0, "Pre-infusión"}};
        for (int d = 1; d <= 10; ++d) v.push_back({E, seconds, 0, 0, "Dosis " + std::to_string(d)});
        v.push_back({C, 300, 0, 0, "Post-infusión"});
        return v;
    };
    std::vector<S> balke = {{E, 120, 5.4, 0, ""}};
    // A flat 120 s stage at 5.4 km/h, then 60 s stages from 2 % to 25 % incline: 25 exercise
    // stages in all.
    for (int incline = 2; incline <= 25; ++incline) balke.push_back({E, 60, 5.4, double(incline), ""});
    std::vector<S> naughton;
    // Seven 120 s stages at 3.2 km/h, with the incline rising by 3.5 % each time.
    for (double incline : {0.0, 3.5, 7.0, 10.5, 14.0, 17.5, 21.0}) naughton.push_back({E, 120, 3.2, incline, ""});

    const int T = TErgoProtocol::TREADMILL, G = TErgoProtocol::ERGOMETER;
    const int STAGE = TErgoProtocol::STAGE, RAMP = TErgoProtocol::RAMP;
    struct TBuiltIn {
        TErgoProtocol protocol;
        int stageCount;
    };
    const TBuiltIn builtIns[] = {
        {makeProtocol("Bruce", T, STAGE,
                      treadmill({{E, 180, 2.7, 10, ""}, {E, 180, 4.0, 12, ""}, {E, 180, 5.4, 14, ""},
                                 {E, 180, 6.7, 16, ""}, {E, 180, 8.0, 18, ""}, {E, 180, 8.8, 20, ""},
                                 {E, 180, 9.6, 22, ""}})),
         9},
        {makeProtocol("Balke-Ware", T, STAGE, treadmill(balke)), 27},
        {makeProtocol("Bruce modificado", T, STAGE,
                      treadmill({{E, 180, 2.7, 0, ""}, {E, 180, 2.7, 10, ""}, {E, 180, 4.0, 12, ""},
                                 {E, 180, 5.4, 14, ""}, {E, 180, 6.7, 16, ""}, {E, 180, 8.0, 18, ""},
                                 {E, 180, 8.8, 20, ""}})),
         9},
        {makeProtocol("Naughton", T, STAGE, treadmill(naughton)), 9},
        {makeProtocol("Ramp", T, RAMP, {{R, 300, 0, 0, ""}, {C, 180, 0, 0, ""}}), 2},
        {makeProtocol("Who", G, STAGE, ergometer(180, {25, 50, 75, 100, 125, 150, 175, 200}, 180)), 10},
        {makeProtocol("Astrand (hombre)", G, STAGE, ergometer(120, {100, 150, 200, 250, 300}, 120)), 7},
        {makeProtocol("Astrand (mujer)", G, STAGE, ergometer(120, {50, 75, 100, 125, 150}, 120)), 7},
        {makeProtocol("ECG", TErgoProtocol::ECG, STAGE, {{R, 300, 0, 0, "ECG - paciente en reposo"}}), 1},
        {makeProtocol("Dipiridamol", TErgoProtocol::GENERIC, STAGE, infusion(300)), 12},
        {makeProtocol("Dobutamina", TErgoProtocol::GENERIC, STAGE, infusion(180)), 12},
    };
    TXmlDocument doc;
    TXmlDocument::create(doc, "protocolTable");
    // Written in the short form, so autoPrint, printStage and stageVisible take the reader's
    // fallbacks.
    for (const TBuiltIn& b : builtIns) writeProtocol(doc.root().append_child("protocol"), b.protocol, b.stageCount, false);
    return doc.toText();
}

void saveProtocols(const std::string& path, const TProtocolMap& protocols)
{
    TXmlDocument doc;
    TXmlDocument::create(doc, "protocolTable");
    // Each protocol is checked as it is written. A refused one throws before saveFile runs, so the
    // file on disk is left as it was.
    for (const auto& [name, protocol] : protocols) writeProtocolElement(doc.root().append_child("protocol"), protocol);
    doc.saveFile(path);
}

std::string damagedStageValue(pugi::xml_node protocol)
{
    // Returns a description of the first out-of-range value in document order, or empty text when
    // every value is acceptable.
    for (pugi::xml_node stage : xmlnode::elementChildren(protocol)) {
        if (std::string_view(stage.name()) != "stage") continue;
        for (pugi::xml_node value : xmlnode::elementChildren(stage)) {
            const std::string_view name = value.name();
            const bool duration = name == "duration";
            if (!duration && name != "speed" && name != "incline" && name != "workload") continue;
            // A value the reader takes as 0 (an empty one) is no value of
            // harm; one that converts must be one a stage can have. Any
            // finite speed, incline or workload is: an earlier build's editor
            // stored any number typed (1e308), and a test works out its METs
            // as at the largest an entry takes.
            const std::string text = xmlnode::textContent(value);
            const auto number = numtext::parseDouble(text);
            // Empty text counts as blank too. Blank text that does not parse is skipped, as the
            // reader takes it as 0; "abc" is reported, and so is a duration of "-1".
            const bool blank = std::all_of(text.begin(), text.end(),
                                           [](char c) { return static_cast<unsigned char>(c) <= ' '; });
            if (!number && blank) continue;
            const bool valid = number && std::isfinite(*number) &&
                               (!duration || (*number >= 0.0 && *number <= kLongestStage));
            // For example: stage duration '-1'.
            if (!valid) return "stage " + std::string(name) + " '" + numtext::quotable(text) + "'";
        }
    }
    return {};
}

bool loadProtocols(const std::string& path, TProtocolMap& protocols, bool writeMissing,
                   std::vector<std::string>* damaged)
{
    protocols.clear();
    TXmlDocument doc;
    // The default text is built on every call, even when the file exists.
    if (!loadTable(doc, path, defaultProtocolsText(), writeMissing)) return false;
    for (pugi::xml_node n : xmlnode::elementChildren(doc.root())) {
        if (!isElement(n, "protocol")) continue;
        TErgoProtocol p;
        readProtocolElement(n, p);
        // The damaged list holds the protocol's translated name, the same name the map uses.
        if (damaged && !damagedStageValue(n).empty()) damaged->push_back(p.getName());
        // The map is keyed by the translated name, so two stored protocols with the same name keep
        // only the later one.
        protocols[p.getName()] = p;  // a later protocol of the same name wins
    }
    return true;
}

// --- letterheads -------------------------------------------------------------

void readHeadingTable(pugi::xml_node root, std::vector<HeadingData>& headings)
{
    for (pugi::xml_node n : xmlnode::elementChildren(root)) {
        if (!isElement(n, "heading")) continue;
        HeadingData h;
        h.name = xmlnode::childText(n, "name");
        h.department = xmlnode::childText(n, "department");
        h.logo = xmlnode::childText(n, "logo");
        h.sign = xmlnode::childText(n, "sign");
        h.printSign = xmlnode::childText(n, "printSign");
        h.data0 = xmlnode::childText(n, "data0");
        h.data1 = xmlnode::childText(n, "data1");
        h.selected = xmlnode::childText(n, "selected");
        headings.push_back(std::move(h));
    }
}

void writeHeadingTable(pugi::xml_node heading, const HeadingData& r)
{
    xmlnode::appendTextElement(heading, "name", r.name);
    xmlnode::appendTextElement(heading, "department", r.department);
    xmlnode::appendTextElement(heading, "logo", r.logo);
    xmlnode::appendTextElement(heading, "sign", r.sign);
    xmlnode::appendTextElement(heading, "printSign", r.printSign);
    xmlnode::appendTextElement(heading, "data0", r.data0);
    xmlnode::appendTextElement(heading, "data1", r.data1);
    xmlnode::appendTextElement(heading, "selected", r.selected);
}

void saveHeadings(const std::string& path, const std::vector<HeadingData>& headings)
{
    TXmlDocument doc;
    TXmlDocument::create(doc, "headingTable");
    for (const HeadingData& h : headings) writeHeadingTable(doc.root().append_child("heading"), h);
    doc.saveFile(path);
}

bool loadHeadings(const std::string& path, std::vector<HeadingData>& headings, bool writeMissing)
{
    headings.clear();
    // Without writeMissing, a missing file is an empty list and a success. With it, an empty table
    // is written and then read like any other.
    if (!exists(path)) {
        if (!writeMissing) return true;
        saveHeadings(path, headings);
    }
    // Letterheads are decoration: any failure to read them is ignored.
    try {
        TXmlDocument doc;
        if (!doc.loadFile(path)) return false;
        readHeadingTable(doc.root(), headings);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// --- acquisition templates ---------------------------------------------------

const char* const kDefaultAcqTemplates =
    "<?xml version='1.0' encoding='ISO-8859-1'?><acqTemplateTable version='1'>"
    "<acqTemplate name='default'><ClearLead>0 0 0 0 0 0 0 0 0 0 0 0 0 </ClearLead>"
    "<ShowLead_1>1 1 1 1 1 1 0 0 0 0 0 0 0 </ShowLead_1><ShowLead_2>0 0 0 0 0 0 1 1 1 1 1 1 0 </ShowLead_2>"
    "<UseMonitor2>1</UseMonitor2><Selected>1</Selected></acqTemplate>"
    "<acqTemplate name='3 Channels'><ClearLead>1 0 1 1 1 1 1 0 1 1 0 1 1 </ClearLead>"
    "<ShowLead_1>0 1 0 0 0 0 0 1 0 0 1 0 0 </ShowLead_1><ShowLead_2>0 0 0 0 0 0 0 0 0 0 0 0 0 </ShowLead_2>"
    "<UseMonitor2>0</UseMonitor2><Selected>0</Selected></acqTemplate></acqTemplateTable>";

int parseFlags(const std::string& text, bool* flags, int maxCount)
{
    std::istringstream in(text);
    std::string token;
    // Reads at most maxCount whitespace-separated tokens and returns how many it read: "1 0 1"
    // with a limit of 13 sets three flags and returns 3.
    int n = 0;
    while (n < maxCount && in >> token) flags[n++] = numberIsTrue(token);
    return n;
}

void readAcqTemplateTable(pugi::xml_node root, std::vector<AcqTemplateData>& templates)
{
    for (pugi::xml_node n : xmlnode::elementChildren(root)) {
        if (!isElement(n, "acqTemplate")) continue;
        AcqTemplateData t;
        t.name = n.attribute("name").value();
        // The limits cascade. ShowLead_1 reads no more flags than ClearLead had, and ShowLead_2 no
        // more than ShowLead_1, so a ClearLead of 12 tokens caps both at 12. Flags not read keep
        // the values AcqTemplateData started with.
        const int cleared = parseFlags(xmlnode::childText(n, "ClearLead"), t.clearLead.data(), kAcqLeads);
        const int first = parseFlags(xmlnode::childText(n, "ShowLead_1"), t.showLead1.data(), cleared);
        parseFlags(xmlnode::childText(n, "ShowLead_2"), t.showLead2.data(), first);
        t.useMonitor2 = numberIsTrue(xmlnode::childText(n, "UseMonitor2"));
        t.selected = numberIsTrue(xmlnode::childText(n, "Selected"));
        templates.push_back(std::move(t));
    }
}

void writeAcqTemplateTable(pugi::xml_node element, const AcqTemplateData& r)
{
    element.append_attribute("name") = r.name.c_str();
    // Always writes all kAcqLeads flags, whatever count was read.
    xmlnode::appendTextElement(element, "ClearLead", flagText(r.clearLead.data(), kAcqLeads));
    xmlnode::appendTextElement(element, "ShowLead_1", flagText(r.showLead1.data(), kAcqLeads));
    xmlnode::appendTextElement(element, "ShowLead_2", flagText(r.showLead2.data(), kAcqLeads));
    xmlnode::appendTextElement(element, "UseMonitor2", r.useMonitor2 ? "1" : "0");
    xmlnode::appendTextElement(element, "Selected", r.selected ? "1" : "0");
}

void saveAcqTemplates(const std::string& path, const std::vector<AcqTemplateData>& templates)
{
    TXmlDocument doc;
    TXmlDocument::create(doc, "acqTemplateTable");
    for (const AcqTemplateData& t : templates) writeAcqTemplateTable(doc.root().append_child("acqTemplate"), t);
    doc.saveFile(path);
}

bool loadAcqTemplates(const std::string& path, std::vector<AcqTemplateData>& templates, bool writeMissing)
{
    templates.clear();
    TXmlDocument doc;
    if (!loadTable(doc, path, kDefaultAcqTemplates, writeMissing)) return false;
    readAcqTemplateTable(doc.root(), templates);
    return true;
}

// --- pick lists --------------------------------------------------------------

namespace {

struct TAuxTable {
    const char* table;
    const char* item;
    std::vector<std::string> TPickLists::*list;
};

// Each row pairs a table element and its item element with the TPickLists member it fills; saving
// and loading both walk this one table.
constexpr TAuxTable kAuxTables[] = {
    {"PlansTable", "Plan", &TPickLists::plans},
    {"DoctorsTable", "Doctors", &TPickLists::doctors},
    {"RefersTable", "Refers", &TPickLists::refers},
    {"TreatmentTable", "Treatment", &TPickLists::treatment},
    {"MedicationTable", "Medication", &TPickLists::medication},
    {"CommentsTable", "Comments", &TPickLists::comments},
};

}  // namespace

void saveAuxTables(const std::string& path, const TPickLists& lists)
{
    TXmlDocument doc;
    TXmlDocument::create(doc, "AuxiliarTables");
    for (const TAuxTable& t : kAuxTables) {
        pugi::xml_node table = doc.root().append_child(t.table);
        // Member-pointer access picks the row's list.
        for (const std::string& entry : lists.*(t.list)) xmlnode::appendTextElement(table, t.item, entry);
    }
    doc.saveFile(path);
}

bool loadAuxTables(const std::string& path, TPickLists& lists)
{
    lists = TPickLists{};
    // A missing file gives empty lists and success; nothing is written.
    if (!exists(path)) return true;
    TXmlDocument doc;
    if (!doc.loadFile(path)) return false;
    for (const TAuxTable& t : kAuxTables) {
        // Only the plans list filters its items by name; the others take
        // every element, as older files named their items loosely.
        const bool onlyNamed = t.list == &TPickLists::plans;
        // Every element with the table's name is read, so repeated tables append to the same list.
        for (pugi::xml_node table : xmlnode::elementChildren(doc.root())) {
            if (std::string_view(table.name()) != t.table) continue;
            for (pugi::xml_node item : xmlnode::elementChildren(table)) {
                // item.text().get() gives empty text for an item with no text, and that entry is
                // still added.
                if (onlyNamed && std::string_view(item.name()) != t.item) continue;
                (lists.*(t.list)).push_back(item.text().get());
            }
        }
    }
    return true;
}

// --- risk factors ------------------------------------------------------------

void readRiskFactorTable(pugi::xml_node table, std::vector<RiskFactorData>& factors)
{
    for (pugi::xml_node n : xmlnode::elementChildren(table)) {
        if (!isElement(n, "riskFactor")) continue;
        RiskFactorData r;
        r.name = n.attribute("name").value();
        const std::string state = xmlnode::childText(n, "state");
        // Converted with no range check, unlike loadRiskFactors, which validates the state through
        // riskFactorState.
        r.state = numtext::toInt32(state);
        r.comment = xmlnode::childText(n, "comment");
        factors.push_back(std::move(r));
    }
}

void writeRiskFactorTable(pugi::xml_node table, const std::vector<RiskFactorData>& factors)
{
    for (const RiskFactorData& r : factors) {
        pugi::xml_node n = table.append_child("riskFactor");
        n.append_attribute("name") = r.name.c_str();
        xmlnode::appendTextElement(n, "state", numtext::formatInt(r.state));
        xmlnode::appendTextElement(n, "comment", r.comment);
    }
}

std::string defaultRiskFactorsText()
{
    static const char* const kNames[] = {
        "Hipertensión", "Tabaquismo", "Ex-Tabaquismo", "Sedentarismo", "Obesidad",
        "Diabetes", "Stress", "Dislipemia", "PTCA", "Angor",
        "Infarto Agudo de Miocardio", "Gota", "Cinecoronariografía", "CRM", "Marcapasos"};
    std::vector<RiskFactorData> factors;
    // Every default factor starts with state -1.
    for (const char* name : kNames) factors.push_back({name, -1, ""});
    TXmlDocument doc;
    TXmlDocument::create(doc, "riskFactorTable");
    writeRiskFactorTable(doc.root(), factors);
    return doc.toText();
}

std::optional<int> riskFactorState(std::string_view text)
{
    const std::optional<long long> state = numtext::parseIntStrict(text);
    // Only -1, 0 and 1 are accepted, written as whole numbers; "2" gives no state.
    if (!state || *state < -1 || *state > 1) return std::nullopt;
    return static_cast<int>(*state);
}

bool loadRiskFactors(const std::string& path, std::vector<RiskFactorData>& factors, bool writeMissing,
                     std::vector<std::string>* damaged)
{
    factors.clear();
    TXmlDocument doc;
    if (!loadTable(doc, path, defaultRiskFactorsText(), writeMissing)) return false;
    for (pugi::xml_node n : xmlnode::elementChildren(doc.root())) {
        if (!isElement(n, "riskFactor")) continue;
        RiskFactorData r;
        r.name = n.attribute("name").value();
        const std::optional<int> state = riskFactorState(xmlnode::childText(n, "state"));
        // A state out of range is reported by the factor's name when a list is given, and reads as
        // -1.
        if (!state && damaged) damaged->push_back(r.name);
        r.state = state.value_or(-1);
        r.comment = xmlnode::childText(n, "comment");
        factors.push_back(std::move(r));
    }
    return true;
}

// --- colour groups -----------------------------------------------------------

void readColorGroup(pugi::xml_node element, EcgColorData& group)
{
    group.name = element.attribute("name").value();
    // Any non-zero integer marks the group selected; a missing or non-numeric attribute does not.
    group.selected = numtext::parseInt(element.attribute("selected").value()).value_or(0) != 0;
    for (pugi::xml_node n : xmlnode::elementChildren(element)) {
        TNameValueList* list = nullptr;
        const std::string_view tag = n.name();
        if (tag == "colorBase") list = &group.colorBase;
        else if (tag == "colorPoint") list = &group.colorPoint;
        else if (tag == "colorClass") list = &group.colorClass;
        if (!list) continue;
        const std::string name = n.attribute("name").value();
        const std::string value = n.attribute("value").value();
        // Entries with no name are skipped, matching writeColorGroup, which never writes one.
        if (name.empty()) continue;
        // An empty value removes the entry, as a name=value list does.
        if (value.empty()) list->remove(name);
        else list->set(name, value);
    }
}

void writeColorGroup(pugi::xml_node element, const EcgColorData& group)
{
    const std::pair<const char*, const TNameValueList*> lists[] = {
        {"colorBase", &group.colorBase}, {"colorPoint", &group.colorPoint}, {"colorClass", &group.colorClass}};
    for (const auto& [tag, list] : lists) {
        for (const auto& [name, value] : list->entries()) {
            // Skips unnamed entries, so what is written reads back through readColorGroup.
            if (name.empty()) continue;
            pugi::xml_node n = element.append_child(tag);
            n.append_attribute("name") = name.c_str();
            n.append_attribute("value") = value.c_str();
        }
    }
}

namespace {

void writeColorDocument(TXmlDocument& doc, const TColorGroups& groups, const char* selected)
{
    TXmlDocument::create(doc, "ecgColorTable");
    for (const auto& [name, group] : groups) {
        pugi::xml_node g = doc.root().append_child("colorGroup");
        g.append_attribute("name") = name.c_str();
        // Every group gets the same flag: "1" in the default text, "0" in saveColors. A saved file
        // therefore marks no group selected.
        g.append_attribute("selected") = selected;
        writeColorGroup(g, group);
    }
}

}  // namespace

std::string defaultColorsText()
{
    EcgColorData g;
    g.name = "default";
    for (const auto& [n, v] : {std::pair{"Signal", "0"}, {"Background", "16777215"}, {"Grid", "12632256"},
                               {"WeakSignal", "16777215"}, {"BackSelect", "16777215"}, {"SignalSelect", "0"},
                               {"selGrid", "16777215"}, {"baseline", "0"}, {"TimeLabel", "16777215"},
                               {"NameLabel", "16777215"}}) {
        g.colorBase.set(n, v);
    }
    for (const char* n : {"PLabel", "QLabel", "RLabel", "SLabel", "TLabel"}) g.colorPoint.set(n, "0");
    g.colorClass.set("Normal", "0");
    TXmlDocument doc;
    // The default file holds the single group "default", marked selected.
    writeColorDocument(doc, {{g.name, g}}, "1");
    return doc.toText();
}

void saveColors(const std::string& path, const TColorGroups& groups)
{
    TXmlDocument doc;
    writeColorDocument(doc, groups, "0");
    doc.saveFile(path);
}

bool loadColors(const std::string& path, TColorGroups& groups, bool writeMissing)
{
    groups.clear();
    TXmlDocument doc;
    if (!loadTable(doc, path, defaultColorsText(), writeMissing)) return false;
    for (pugi::xml_node n : xmlnode::elementChildren(doc.root())) {
        if (!isElement(n, "colorGroup")) continue;
        EcgColorData g;
        readColorGroup(n, g);
        // Groups are keyed by their name attribute, so a later group with the same name replaces
        // an earlier one.
        groups[g.name] = std::move(g);
    }
    return true;
}

}  // namespace reftables
