/*
 * Keeps a report's user values and options in two maps, loaded from and saved to an XML file whose
 * root is ergoReport. Options that the file lacks read as defaults from a built-in table, and
 * those defaults are never written out. Every setter and remover raises modified_ only when a
 * value actually changes, and a successful write clears it. saveEdit copies both maps and the flag
 * first, then puts them back if the edit or the save throws.
 */
#include "study/TXmlFileErgoReportData.h"

#include "platform/base/DiskFull.h"

#include "platform/base/Errors.h"
#include "platform/files/FileLook.h"
#include "platform/i18n/FileFailureText.h"
#include "platform/i18n/Translation.h"
#include "platform/xml/TXmlDocument.h"
#include "study/TErgoStudy.h"

#include <utility>

namespace {

// Each row is a key and its default text. The row order is also the order in which
// reportOptionKeys lists them.
const char* const kDefaults[][2] = {
    {"printProtocolTable", "true"},
    {"printSTLevelTable", "true"},
    {"printSTSlopeTable", "true"},
    {"printProtocolGraphic", "true"},
    {"printSTLevelGraphic", "true"},
    {"printSTSlopeGraphic", "true"},
    {"printAveragedBeats", "true"},
    {"printCompleteEvent", "false"},
    {"printFullDisclosure", "false"},
    {"fullDisclosureStartTime", "00:00"},
    {"fullDisclosureEndTime", "00:00"},
    {"fullDisclosureMinutesPerPage", "5"},
    {"fullDisclosurePrintChannelIndex", "0"},
    {"fullDisclosureHeightFactor", "2.5"},
    {"HideECGMeasurement", "false"},
};

// Gives printLead(0) through printLead(15), and each defaults to "true".
constexpr int kPrintLeads = 16;

std::string printLeadKey(int n)
{
    return "printLead(" + std::to_string(n) + ")";
}

}  // namespace

// The list is built once, on the first call: the 15 table keys, then the 16 lead keys, 31 in all.
const std::vector<std::string>& TErgoReportData::reportOptionKeys()
{
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const auto& d : kDefaults) k.emplace_back(d[0]);
        for (int n = 0; n < kPrintLeads; ++n) k.push_back(printLeadKey(n));
        return k;
    }();
    return keys;
}

TXmlFileErgoReportData::TXmlFileErgoReportData(const std::string& fileName, bool create, bool readOnly)
    : fileName_(fileName), readOnly_(readOnly)
{
    // Defaults are filled before reading, so getOption always has a fallback, whatever the file
    // holds.
    fillDefaults();
    if (create) {
        // This calls writeFile directly, not save, so neither readOnly nor beforeWrite is
        // consulted here.
        writeFile();
    } else {
        readFile();
    }
}

void TXmlFileErgoReportData::fillDefaults()
{
    for (const auto& d : kDefaults) defaults_[d[0]] = d[1];
    for (int n = 0; n < kPrintLeads; ++n) defaults_[printLeadKey(n)] = "true";
}

bool TXmlFileErgoReportData::hasUserData(const std::string& key) const
{
    return userData_.count(key) != 0;
}

std::string TXmlFileErgoReportData::getUserData(const std::string& key) const
{
    auto it = userData_.find(key);
    return it == userData_.end() ? std::string() : it->second;
}

void TXmlFileErgoReportData::setUserData(const std::string& key, const std::string& value)
{
    auto it = userData_.find(key);
    // Storing the same value again for an existing key leaves modified_ as it was.
    if (it == userData_.end() || it->second != value) modified_ = true;
    userData_[key] = value;
}

void TXmlFileErgoReportData::removeUserData(const std::string& key)
{
    // Removing a key that is not there marks nothing.
    if (userData_.erase(key) != 0) modified_ = true;
}

std::string TXmlFileErgoReportData::getDefaultOption(const std::string& key) const
{
    auto it = defaults_.find(key);
    return it == defaults_.end() ? std::string() : it->second;
}

std::string TXmlFileErgoReportData::getOption(const std::string& key) const
{
    auto it = options_.find(key);
    // An entry in options_, even an empty one, wins over the default. A key with neither reads as
    // "".
    return it != options_.end() ? it->second : getDefaultOption(key);
}

void TXmlFileErgoReportData::setOption(const std::string& key, const std::string& value)
{
    // An option set to what it already reads (its default when the file
    // has none) changes nothing the reports or new studies see.
    if (getOption(key) != value) modified_ = true;
    // The value is stored even when it equals the default, so the next write lists it. For
    // example, setting printCompleteEvent to "false" leaves modified_ unset but adds that entry.
    options_[key] = value;
}

void TXmlFileErgoReportData::save()
{
    // Both refusals happen before a single byte is written.
    if (readOnly_) throw EAppError(i18n::translate(TErgoStudy::readOnlyMessage));
    if (beforeWrite) beforeWrite();
    writeFile();
}

void TXmlFileErgoReportData::saveEdit(const std::function<void()>& edit)
{
    // These are full copies, so a throw from edit or from save restores the exact earlier state,
    // modified_ included.
    std::map<std::string, std::string> userData = userData_;
    std::map<std::string, std::string> options = options_;
    const bool modified = modified_;
    try {
        edit();
        save();
    } catch (...) {
        userData_ = std::move(userData);
        options_ = std::move(options);
        modified_ = modified;
        throw;
    }
}

void TXmlFileErgoReportData::readFile()
{
    // Read as empty on a look the disk would not answer, the next save
    // would write the empty set over the stored one.
    if (!filelook::there(fileName_)) return;
    TXmlDocument doc;
    if (!doc.loadFile(fileName_)) {
        // Said with the file, in the operator's words.
        throw EParserError(filefailure::damagedText(fileName_));
    }
    // Only the root's direct element children are read. Elements without a key, and tags other
    // than these two, are ignored.
    for (pugi::xml_node n : xmlnode::elementChildren(doc.root())) {
        pugi::xml_attribute key = n.attribute("key");
        if (!key) continue;
        const std::string_view tag = n.name();
        // The first value of a repeated key stands.
        if (tag == "userData") userData_.emplace(key.value(), xmlnode::textContent(n));
        else if (tag == "option") options_.emplace(key.value(), xmlnode::textContent(n));
    }
}

void TXmlFileErgoReportData::writeFile()
{
    TXmlDocument doc;
    TXmlDocument::create(doc, "ergoReport", false);
    // Map order gives ascending keys: all userData elements first, then all option elements.
    auto append = [&](const char* tag, const std::map<std::string, std::string>& entries) {
        for (const auto& [key, value] : entries) {
            pugi::xml_node e = xmlnode::appendTextElement(doc.root(), tag, value);
            e.prepend_attribute("key") = key.c_str();
        }
    };
    append("userData", userData_);
    append("option", options_);
    try {
        doc.saveFile(fileName_);
    } catch (const EWriteError& e) {
        // The same text, still telling why and where the write was refused,
        // for the operator to be told so in the program's words.
        diskfull::retell(e, "Cannot create file \"" + fileName_ + "\"");
    } catch (const ETextError&) {
        throw EAppError(filefailure::writeText(fileName_, 0));
    }
    // Reached only when saveFile returned, so a failed write leaves the data still marked
    // modified.
    modified_ = false;
}
