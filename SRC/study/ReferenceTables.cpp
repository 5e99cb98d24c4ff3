#include "study/ReferenceTables.h"

#include "platform/base/Errors.h"
#include "platform/base/NumberText.h"
#include "platform/xml/TXmlDocument.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

namespace reftables {

namespace {

bool exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Yes/no texts of the template file: a number, like strtod, not zero.
bool numberIsTrue(const std::string& text)
{
    const auto v = numtext::parseDouble(text);
    return v && *v != 0.0;
}

std::string flagText(const bool* flags, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) out += flags[i] ? "1 " : "0 ";
    return out;
}

bool isElement(pugi::xml_node n, const char* name)
{
    return n.type() == pugi::node_element && std::string_view(n.name()) == name;
}

}  // namespace

void writeTextFile(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw EAppError("Cannot create file \"" + path + "\"");
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !ok) throw EAppError("Cannot write file \"" + path + "\"");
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

bool loadHeadings(const std::string& path, std::vector<HeadingData>& headings)
{
    headings.clear();
    if (!exists(path)) saveHeadings(path, headings);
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

bool loadAcqTemplates(const std::string& path, std::vector<AcqTemplateData>& templates)
{
    if (!exists(path)) writeTextFile(path, kDefaultAcqTemplates);
    templates.clear();
    TXmlDocument doc;
    if (!doc.loadFile(path)) return false;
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
        for (const std::string& entry : lists.*(t.list)) xmlnode::appendTextElement(table, t.item, entry);
    }
    doc.saveFile(path);
}

bool loadAuxTables(const std::string& path, TPickLists& lists)
{
    lists = TPickLists{};
    if (!exists(path)) return true;
    TXmlDocument doc;
    if (!doc.loadFile(path)) return false;
    for (const TAuxTable& t : kAuxTables) {
        // Only the plans list filters its items by name; the others take
        // every element, as older files named their items loosely.
        const bool onlyNamed = t.list == &TPickLists::plans;
        for (pugi::xml_node table : xmlnode::elementChildren(doc.root())) {
            if (std::string_view(table.name()) != t.table) continue;
            for (pugi::xml_node item : xmlnode::elementChildren(table)) {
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
        const auto value = numtext::parseIntStrict(state);
        if (!value || *value < INT32_MIN || *value > INT32_MAX) {
            throw EAppError("'" + state + "' is not a valid integer value");
        }
        r.state = static_cast<int32_t>(*value);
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
    for (const char* name : kNames) factors.push_back({name, -1, ""});
    TXmlDocument doc;
    TXmlDocument::create(doc, "riskFactorTable");
    writeRiskFactorTable(doc.root(), factors);
    return doc.toText();
}

bool loadRiskFactors(const std::string& path, std::vector<RiskFactorData>& factors)
{
    if (!exists(path)) writeTextFile(path, defaultRiskFactorsText());
    factors.clear();
    TXmlDocument doc;
    if (!doc.loadFile(path)) return false;
    readRiskFactorTable(doc.root(), factors);
    return true;
}

// --- colour groups -----------------------------------------------------------

void readColorGroup(pugi::xml_node element, EcgColorData& group)
{
    group.name = element.attribute("name").value();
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
    writeColorDocument(doc, {{g.name, g}}, "1");
    return doc.toText();
}

void saveColors(const std::string& path, const TColorGroups& groups)
{
    TXmlDocument doc;
    writeColorDocument(doc, groups, "0");
    doc.saveFile(path);
}

bool loadColors(const std::string& path, TColorGroups& groups)
{
    if (!exists(path)) writeTextFile(path, defaultColorsText());
    groups.clear();
    TXmlDocument doc;
    if (!doc.loadFile(path)) return false;
    for (pugi::xml_node n : xmlnode::elementChildren(doc.root())) {
        if (!isElement(n, "colorGroup")) continue;
        EcgColorData g;
        readColorGroup(n, g);
        groups[g.name] = std::move(g);
    }
    return true;
}

}  // namespace reftables
