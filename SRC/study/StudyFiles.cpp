#include "study/StudyFiles.h"

#include "engine/ResultXml.h"
#include "engine/TErgoProtocol.h"
#include "engine/TErgoResultSet.h"
#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/base/NumberText.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileLook.h"
#include "platform/i18n/FileFailureText.h"
#include "platform/xml/TXmlDocument.h"
#include "signal/TChannel.h"
#include "signal/TRawFileSignal.h"
#include "signal/TSignal.h"
#include "study/ReferenceTables.h"
#include "study/TErgoStudy.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <charconv>
#include <memory>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace studyfiles {

namespace {

const char* const kStatusNames[] = {"NEW_STUDY", "ACQUIRED_STUDY", "PROCESSED_STUDY"};

template <size_t N>
std::string fieldOf(const StudySummary& s, char (StudySummary::*f)[N])
{
    return fixedtext::read(s.*f);
}

template <size_t N>
void setFieldOf(StudySummary& s, char (StudySummary::*f)[N], std::string_view text)
{
    fixedtext::store(s.*f, text);
}

template <size_t N>
std::string fieldOf(const StudySummary& s, fixedtext::TBoundedText<N> StudySummary::*f)
{
    return fixedtext::read(s.*f);
}

template <size_t N>
void setFieldOf(StudySummary& s, fixedtext::TBoundedText<N> StudySummary::*f, std::string_view text)
{
    fixedtext::store(s.*f, text);
}

template <size_t N>
bool emptyFieldOf(const StudySummary& s, char (StudySummary::*f)[N])
{
    return (s.*f)[0] == '\0';
}

template <size_t N>
bool emptyFieldOf(const StudySummary& s, fixedtext::TBoundedText<N> StudySummary::*f)
{
    return (s.*f).text.empty();
}

int32_t strictInt(const std::string& text)
{
    return numtext::toInt32(text);
}

// A decimal integer or 0, as the index readers take a damaged number.
int32_t intOrZero(const std::string& text)
{
    const auto v = numtext::parseIntStrict(text);
    return v && *v >= INT32_MIN && *v <= INT32_MAX ? static_cast<int32_t>(*v) : 0;
}

// Reads at most the header area, up to the first zero byte. Only a regular
// file is read: a pipe or a device named like a recording (or a link to
// one) is opened without waiting for a writer and refused, where a plain
// open would wait for one without end.
// The header area as the file holds it (less when the file is shorter);
// false for a file that is not a regular one. Throws EOpenError or
// EReadError, with the system's cause, for a file that would not open or
// read.
bool readHeaderBytes(const std::string& path, std::string& bytes)
{
    struct TOpened {
        int fd;
        ~TOpened()
        {
            if (fd >= 0) ::close(fd);
        }
    } opened{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    const int fd = opened.fd;
    if (fd < 0) throw EOpenError("error opening file", errno, path);
    struct stat st {};
    if (!filelook::open(fd, st)) throw EReadError("error reading file", errno, path);
    if (!S_ISREG(st.st_mode)) return false;
    bytes.assign(kEcgHeaderSize, '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EReadError("error reading file", errno, path);
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return true;
}

bool readHeaderText(const std::string& path, std::string& text)
{
    std::string bytes;
    // errno carries the cause to the callers that tell a header the disk
    // refuses to give from a damaged one (0: not a regular file).
    try {
        if (!readHeaderBytes(path, bytes)) {
            errno = 0;
            return false;
        }
    } catch (const EOpenError& e) {
        errno = e.error();
        return false;
    } catch (const EReadError& e) {
        errno = e.error() != 0 ? e.error() : EIO;
        return false;
    }
    const size_t zero = bytes.find('\0');
    text = zero == std::string::npos ? bytes : bytes.substr(0, zero);
    return true;
}

// The bytes of a header document: ISO-8859-1 like every file of the
// folder, or, when the references to characters Latin-1 lacks would not let
// the text fit the header area (a Greek or Chinese patient, 6 to 10 bytes a
// letter), the same document in UTF-8, which its declaration names and
// every reader of the header reads as the same text.
std::string headerBytes(const TXmlDocument& doc)
{
    std::string text = doc.toText();
    if (text.size() < static_cast<size_t>(kEcgHeaderSize)) return text;
    return doc.toUtf8Text();
}

}  // namespace

std::string trimmed(std::string_view text)
{
    auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

void writeStudyElement(pugi::xml_node element, const StudySummary& s)
{
    element.append_attribute("id") = numtext::formatInt(s.id).c_str();
    xmlnode::appendTextElement(element, "patientId", numtext::formatInt(s.patientId));
    if (s.status >= 0 && s.status <= 2) xmlnode::appendTextElement(element, "status", kStatusNames[s.status]);
    forEachSummaryText([&](const char* name, auto field, bool trim) {
        const std::string text = fieldOf(s, field);
        xmlnode::appendTextElement(element, name, trim ? trimmed(text) : text);
    });
}

void readStudyElement(pugi::xml_node element, StudySummary& out, std::vector<TCutText>* cut)
{
    // Ten thousand of these make up a large folder's index: every field is
    // found in one walk of the element, in the order they are written.
    static const std::vector<const char*> names = [] {
        std::vector<const char*> v{"patientId", "status"};
        forEachSummaryText([&](const char* name, auto, bool) { v.push_back(name); });
        v.push_back("protocol");
        return v;
    }();
    pugi::xml_node found[32];
    static_assert(sizeof found / sizeof found[0] >= 23);
    xmlnode::firstDescendants(element, names.data(), names.size(), found);
    auto text = [](pugi::xml_node n) { return n ? xmlnode::textContent(n) : std::string(); };

    out = StudySummary{};
    if (pugi::xml_attribute id = element.attribute("id")) out.id = strictInt(id.value());
    out.patientId = intOrZero(text(found[0]));
    const std::string status = text(found[1]);
    for (int i = 0; i < 3; ++i) {
        if (status == kStatusNames[i]) out.status = i;
    }
    size_t k = 2;
    forEachSummaryText([&](const char* name, auto field, bool) {
        const std::string whole = text(found[k++]);
        setFieldOf(out, field, whole);
        // The study file keeps the whole conclusion; the index only a copy.
        if (cut && std::string_view(name) != "conclusion" && fieldOf(out, field) != whole) {
            cut->push_back({name, fixedtext::capacity(out.*field)});
        }
    });
    pugi::xml_node protocol = found[k];
    if (protocol && protocol.first_attribute()) fixedtext::store(out.protocolType, protocol.attribute("type").value());
}

void writePatientElement(pugi::xml_node element, const PatientData& p)
{
    element.append_attribute("id") = numtext::formatInt(p.id).c_str();
    forEachPatientText([&](const char* name, auto field) {
        xmlnode::appendTextElement(element, name, trimmed(fixedtext::read(p.*field)));
    });
}

void readPatientElement(pugi::xml_node element, PatientData& out, std::vector<TCutText>* cut)
{
    static const std::vector<const char*> names = [] {
        std::vector<const char*> v;
        forEachPatientText([&](const char* name, auto) { v.push_back(name); });
        return v;
    }();
    pugi::xml_node found[16];
    xmlnode::firstDescendants(element, names.data(), names.size(), found);
    out = PatientData{};
    if (pugi::xml_attribute id = element.attribute("id")) out.id = strictInt(id.value());
    size_t k = 0;
    forEachPatientText([&](const char* name, auto field) {
        const pugi::xml_node n = found[k++];
        const std::string whole = n ? xmlnode::textContent(n) : std::string();
        fixedtext::store(out.*field, whole);
        if (cut && fixedtext::read(out.*field) != whole) cut->push_back({name, fixedtext::capacity(out.*field)});
    });
}

std::string studyIndexElementText(const StudySummary& summary)
{
    pugi::xml_document scratch;
    pugi::xml_node e = scratch.append_child("study");
    writeStudyElement(e, summary);
    e.append_child("protocol").append_attribute("type") = trimmed(fixedtext::read(summary.protocolType)).c_str();
    return TXmlDocument::nodeText(e);
}

std::string patientElementText(const PatientData& patient)
{
    pugi::xml_document scratch;
    pugi::xml_node e = scratch.append_child("patient");
    writePatientElement(e, patient);
    return TXmlDocument::nodeText(e);
}

namespace {

// A fixed piece of an element (a tag, or a tag, a name and a tag), copied
// whole at once: the pieces are short, and an entry writes some forty.
struct TPiece {
    static constexpr size_t kRoom = 48;
    char bytes[kRoom] = {};
    size_t size = 0;
    explicit TPiece(std::string_view text = {}) : size(text.size())
    {
        // The element names are the files' own, all far shorter.
        if (size > kRoom) throw std::length_error("element piece longer than its room");
        std::copy_n(text.data(), size, bytes);
    }
};

// The three ways a text element is written: opened, closed, or empty.
struct TElementTags {
    TPiece open, close, empty;
    explicit TElementTags(const std::string& name)
        : open("<" + name + ">"), close("</" + name + ">"), empty("<" + name + "/>")
    {
    }
};

// Copies the whole room of a piece: out has kRoom bytes to spare past
// where the element ends.
char* put(char* out, const TPiece& piece)
{
    std::memcpy(out, piece.bytes, TPiece::kRoom);
    return out + piece.size;
}

char* putInt(char* out, int32_t value)
{
    return std::to_chars(out, out + 16, value).ptr;
}

// The next of texts packed end to end, each ended by a zero, trimmed as the
// element writers trim it; texts moves past it.
void nextText(const char*& texts, const char* end, bool trim, const char*& first, const char*& last)
{
    const char* at = texts;
    while (at < end && *at != '\0') ++at;
    first = texts;
    last = at;
    texts = at < end ? at + 1 : at;
    if (!trim) return;
    while (first < last && static_cast<unsigned char>(*first) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(last[-1]) <= ' ') --last;
}

// Writes a text element of texts' next text; false for a text only a
// document writes.
bool putTextElement(char*& out, const TElementTags& tags, const char*& texts, const char* end, bool trim)
{
    const char* first = nullptr;
    const char* last = nullptr;
    nextText(texts, end, trim, first, last);
    if (first == last) {
        out = put(out, tags.empty);
        return true;
    }
    out = put(out, tags.open);
    out = TXmlDocument::writeLatin1Text(out, first, last, false);
    if (out == nullptr) return false;
    out = put(out, tags.close);
    return true;
}

}  // namespace

bool appendStudyIndexElementBytes(std::string& out, int32_t id, int32_t patientId, int32_t status,
                                  std::string_view texts)
{
    // writeStudyElement's element and the protocol studyIndexElementText
    // adds, in the same order.
    struct TTags {
        std::vector<std::pair<TElementTags, bool>> fields;
        TPiece statuses[3];
        size_t room = 0;
    };
    static const TTags tags = [] {
        TTags t;
        forEachSummaryText([&](const char* name, auto, bool trim) { t.fields.emplace_back(TElementTags(name), trim); });
        for (int i = 0; i < 3; ++i) {
            t.statuses[i] = TPiece(std::string("<status>") + kStatusNames[i] + "</status>");
        }
        t.room = 256;
        for (const auto& f : t.fields) t.room += f.first.open.size + f.first.close.size;
        return t;
    }();
    const size_t start = out.size();
    out.resize(start + tags.room + TXmlDocument::kMostBytesPerByte * texts.size() + TPiece::kRoom);
    char* w = out.data() + start;
    const char* text = texts.data();
    const char* end = text + texts.size();
    static const TPiece studyStart("<study id='"), patientStart("'><patientId>"), patientEnd("</patientId>"),
        protocolStart("<protocol type='"), studyEnd("'/></study>");
    w = put(w, studyStart);
    w = putInt(w, id);
    w = put(w, patientStart);
    w = putInt(w, patientId);
    w = put(w, patientEnd);
    if (status >= 0 && status <= 2) w = put(w, tags.statuses[status]);
    bool ok = true;
    for (const auto& [field, trim] : tags.fields) {
        if (!(ok = putTextElement(w, field, text, end, trim))) break;
    }
    if (ok) {
        w = put(w, protocolStart);
        const char* first = nullptr;
        const char* last = nullptr;
        nextText(text, end, true, first, last);
        w = TXmlDocument::writeLatin1Text(w, first, last, true);
        ok = w != nullptr;
    }
    if (!ok) {
        out.resize(start);
        return false;
    }
    w = put(w, studyEnd);
    out.resize(static_cast<size_t>(w - out.data()));
    return true;
}

bool appendPatientElementBytes(std::string& out, int32_t id, std::string_view texts)
{
    struct TTags {
        std::vector<TElementTags> fields;
        size_t room = 0;
    };
    static const TTags tags = [] {
        TTags t;
        forEachPatientText([&](const char* name, auto) { t.fields.emplace_back(name); });
        t.room = 128;
        for (const auto& f : t.fields) t.room += f.open.size + f.close.size;
        return t;
    }();
    const size_t start = out.size();
    out.resize(start + tags.room + TXmlDocument::kMostBytesPerByte * texts.size() + TPiece::kRoom);
    char* w = out.data() + start;
    const char* text = texts.data();
    const char* end = text + texts.size();
    static const TPiece patientStart("<patient id='"), startEnd("'>"), patientEnd("</patient>");
    w = put(w, patientStart);
    w = putInt(w, id);
    w = put(w, startEnd);
    for (const TElementTags& field : tags.fields) {
        if (!putTextElement(w, field, text, end, true)) {
            out.resize(start);
            return false;
        }
    }
    w = put(w, patientEnd);
    out.resize(static_cast<size_t>(w - out.data()));
    return true;
}

std::unique_ptr<TAtomicFile> prepareStudyFile(const std::string& path, const StudySummary& summary, TErgoStudy* study)
{
    TXmlDocument doc;
    TXmlDocument::create(doc, "ergoStudy");
    writeStudyElement(doc.root(), summary);
    if (study) {
        // The index keeps a cut copy; the study file keeps the whole text.
        auto it = study->demographics.find("conclusion");
        if (it != study->demographics.end()) {
            pugi::xml_node c = doc.root().child("conclusion");
            c.remove_children();
            const std::string whole = trimmed(it->second);
            if (!whole.empty()) c.append_child(pugi::node_pcdata).set_value(whole.c_str());
        }
        reftables::writeProtocolElement(doc.root().append_child("protocol"), *study->protocol);
        reftables::writeRiskFactorTable(doc.root().append_child("riskFactorTable"), study->riskFactors);
        resultxml::writeResultSet(doc.root(), *study->results);
    }
    try {
        return doc.prepareFile(path);
    } catch (const EWriteError& e) {
        // The same text, still telling why and where the write was refused.
        diskfull::retell(e, "Cannot create file \"" + path + "\"");
    } catch (const ETextError&) {
        throw EAppError(filefailure::writeText(path, 0));
    }
}

void placeStudyFile(TAtomicFile& file, const std::string& path)
{
    if (file.commit()) return;
    const int error = errno;
    if (error == 0) throw EAppError(filefailure::writeText(path, 0));
    diskfull::fail("Cannot create file \"" + path + "\"", error, path);
}

void writeStudyFile(const std::string& path, const StudySummary& summary, TErgoStudy* study)
{
    placeStudyFile(*prepareStudyFile(path, summary, study), path);
}

namespace {

// The record a study file keeps of its study. The study is opened, listed
// and saved by the number its files' names give, so the number written
// inside is not read: a damaged one (which the next save mends) refuses
// neither the opening nor the listing.
void readOwnStudyElement(pugi::xml_node root, StudySummary& out)
{
    root.remove_attribute("id");
    readStudyElement(root, out);
}

// A study file's document; false when it is not well-formed XML or is no
// study file (another root element), which is damage as much: read as one,
// it would open as a study of empty texts and be listed so.
bool loadStudyDocument(TXmlDocument& doc, const std::string& path)
{
    return doc.loadFile(path) && std::string_view(doc.root().name()) == "ergoStudy";
}

// With results, the study's results are read into that set as they are
// judged; without judgeResults, they are not looked at.
std::string damagedStudyValue(pugi::xml_node root, TErgoResultSet* results = nullptr, bool judgeResults = true);

thread_local unsigned long resultsRead = 0;

}  // namespace

bool readCheckedStudySummary(const std::string& path, StudySummary& out)
{
    TXmlDocument doc;
    if (!loadStudyDocument(doc, path)) return false;
    checkStudyValues(doc.root(), path);
    StudySummary s;
    readOwnStudyElement(doc.root(), s);
    s.patientId = s.id;
    out = s;
    return true;
}

bool readStudySummary(const std::string& path, StudySummary& out, std::vector<TCutText>* cut)
{
    TXmlDocument doc;
    if (!loadStudyDocument(doc, path)) return false;
    StudySummary s;
    // The number inside is read as opening reads it: not at all when it is
    // damaged (readOwnStudyElement), so that every road takes the same file.
    const std::string number = doc.root().attribute("id").value();
    doc.root().remove_attribute("id");
    readStudyElement(doc.root(), s, cut);
    s.id = intOrZero(number);
    s.patientId = s.id;
    out = s;
    return true;
}

unsigned long resultReadings()
{
    return resultsRead;
}

bool readStudyContents(const std::string& path, TErgoStudy& study, StudySummary* own,
                       std::unique_ptr<TErgoResultSet> judgedResults)
{
    TXmlDocument doc;
    if (!loadStudyDocument(doc, path)) return false;
    const pugi::xml_node root = doc.root();
    // A value the program cannot read (a date that is no date) is damage:
    // taken in, it would be shown, saved and listed as the study's. The
    // results are read as they are judged, into a set of their own until
    // every value is judged: a 30-minute test holds tens of thousands of
    // numbers, each converted once.
    const bool judged = judgedResults != nullptr;
    std::unique_ptr<TErgoResultSet> results = judged ? std::move(judgedResults) : std::make_unique<TErgoResultSet>();
    if (!damagedStudyValue(root, judged ? nullptr : results.get(), !judged).empty()) return false;
    if (!judged) ++resultsRead;
    if (own) {
        StudySummary read;
        readOwnStudyElement(root, read);
        // A text the study file lacks (a file written by hand, or by another
        // program) is the one given, as a date it lacks is: shown empty, the
        // next save of any other field would erase it from both files.
        forEachSummaryText([&](const char* name, auto field, bool) {
            if (emptyFieldOf(read, field) && !root.child(name)) setFieldOf(read, field, fieldOf(*own, field));
        });
        *own = read;
    }
    if (pugi::xml_node p = xmlnode::firstDescendant(root, "protocol")) reftables::readProtocolElement(p, *study.protocol);
    if (pugi::xml_node r = xmlnode::firstDescendant(root, "riskFactorTable")) {
        reftables::readRiskFactorTable(r, study.riskFactors);
    }
    delete study.results;
    study.results = results.release();
    if (pugi::xml_node c = xmlnode::firstDescendant(root, "conclusion")) {
        study.demographics["conclusion"] = xmlnode::textContent(c);
    }
    return true;
}

bool readPatientFromEcgHeader(const std::string& path, PatientData& out, std::vector<TCutText>* cut)
{
    std::string text;
    if (!readHeaderText(path, text)) return false;
    return readPatientFromHeaderText(text, out, cut);
}

bool readEcgHeaderBytes(const std::string& path, std::string& bytes)
{
    return readHeaderBytes(path, bytes);
}

bool readPatientFromHeaderText(std::string_view headerBytes, PatientData& out, std::vector<TCutText>* cut)
{
    const std::string_view area = headerBytes.substr(0, std::min<size_t>(headerBytes.size(), kEcgHeaderSize));
    const std::string_view text = area.substr(0, std::min(area.size(), area.find('\0')));
    TXmlDocument doc;
    if (!doc.loadText(text)) return false;
    pugi::xml_node patient;
    for (pugi::xml_node n : xmlnode::elementChildren(doc.root())) {
        if (std::string_view(n.name()) == "patient") {
            patient = n;
            break;
        }
    }
    const auto id = numtext::parseIntStrict(xmlnode::childText(doc.root(), "patientID"));
    // A header without a patient or a number cannot give a record; it is
    // skipped rather than read as a patient numbered 0.
    if (!patient || !id || *id < INT32_MIN || *id > INT32_MAX) return false;
    PatientData p;
    readPatientElement(patient, p, cut);
    p.id = static_cast<int32_t>(*id);
    out = p;
    return true;
}

void keepWholeTexts(PatientData& fromHeader, const PatientData& listed)
{
    forEachPatientText([&](const char*, auto field) {
        const std::string cut = fixedtext::read(fromHeader.*field);
        const std::string whole = fixedtext::read(listed.*field);
        if (whole.size() > cut.size() && whole.compare(0, cut.size(), cut) == 0) {
            fixedtext::store(fromHeader.*field, whole);
        }
    });
}

void renumberEcgHeader(const std::string& path, int studyId, int patientId)
{
    std::string text;
    if (!readHeaderText(path, text)) return;
    TXmlDocument doc;
    if (!doc.loadText(text) || std::string_view(doc.root().name()) != "ergoFile") return;
    for (const auto& [name, number] : {std::pair{"studyID", studyId}, std::pair{"patientID", patientId}}) {
        pugi::xml_node element = doc.root().child(name);
        if (!element) continue;
        element.remove_children();
        element.append_child(pugi::node_pcdata).set_value(numtext::formatInt(number).c_str());
    }
    std::string renumbered = headerBytes(doc);
    if (renumbered.size() >= static_cast<size_t>(kEcgHeaderSize)) return;
    renumbered.push_back('\0');
    const auto fail = [&](int error) {
        const std::string message = "Cannot write file \"" + path + "\"";
        if (error != 0) diskfull::fail(message, error, path);
        throw EAppError(message);
    };
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "r+b"), &std::fclose);
    if (!f) fail(errno);
    if (std::fwrite(renumbered.data(), 1, renumbered.size(), f.get()) != renumbered.size()) fail(errno);
    if (std::fclose(f.release()) != 0) fail(errno);
}

bool readEcgHeaderText(const std::string& path, std::string& text)
{
    return readHeaderText(path, text);
}

bool readEcgHeaderListing(const std::string& path, TEcgHeaderListing& out)
{
    std::string text;
    return readHeaderText(path, text) && parseEcgHeaderListing(text, out);
}

bool parseEcgHeaderListing(std::string_view headerBytes, TEcgHeaderListing& out)
{
    const std::string_view area = headerBytes.substr(0, std::min<size_t>(headerBytes.size(), kEcgHeaderSize));
    const std::string text(area.substr(0, std::min(area.size(), area.find('\0'))));
    TXmlDocument doc;
    if (!doc.loadText(text) || std::string_view(doc.root().name()) != "ergoFile") return false;
    TEcgHeaderListing listing;
    for (pugi::xml_node n : xmlnode::elementChildren(doc.root())) {
        if (std::string_view(n.name()) != "patient") continue;
        if (n.child("name")) listing.patient = xmlnode::childText(n, "name");
        if (n.child("surname")) listing.patient += " " + xmlnode::childText(n, "surname");
        break;
    }
    listing.recordingDateTime = xmlnode::childText(doc.root(), "recordingDateTime");
    listing.studyDateTime = xmlnode::childText(doc.root(), "studyDateTime");
    listing.studyID = trimmed(xmlnode::childText(doc.root(), "studyID"));
    if (pugi::xml_node ecg = doc.root().child("ecg")) {
        listing.channels = trimmed(xmlnode::childText(ecg, "channels"));
        listing.samplingRate = trimmed(xmlnode::childText(ecg, "samplingRate"));
    }
    out = listing;
    return true;
}

bool validDateTime(std::string_view text)
{
    // Read for every entry of a list of ten thousand studies at each start:
    // nothing is copied.
    std::string_view t = text;
    const auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!t.empty() && isSpace(t.front())) t.remove_prefix(1);
    while (!t.empty() && isSpace(t.back())) t.remove_suffix(1);
    if (t.empty()) return true;
    if (t.size() != 14 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    const auto field = [&](size_t at, size_t n) {
        int value = 0;
        for (size_t i = at; i < at + n; ++i) value = value * 10 + (t[i] - '0');
        return value;
    };
    const int year = field(0, 4), month = field(4, 2), day = field(6, 2);
    const int hour = field(8, 2), minute = field(10, 2), second = field(12, 2);
    if (year < 1900 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

namespace {

// The first value of a study file's root that no study has, as "<what>
// '<value>'"; empty when there is none.
std::string damagedStudyValue(const pugi::xml_node root, TErgoResultSet* const results, const bool judgeResults)
{
    const auto damaged = [](const std::string& what, const std::string& value) {
        return what + " '" + numtext::quotable(value) + "'";
    };
    if (pugi::xml_node status = root.child("status")) {
        const std::string text = xmlnode::textContent(status);
        if (std::none_of(std::begin(kStatusNames), std::end(kStatusNames), [&](const char* n) { return text == n; })) {
            return damaged("status", text);
        }
    }
    for (const char* name : {"studyDateTime", "recordingDateTime"}) {
        const std::string text = xmlnode::childText(root, name);
        if (!validDateTime(text)) return damaged(name, text);
    }
    // Each risk factor is not stated (-1), present (0) or absent (1): any
    // other state would be shown as one it is not.
    if (const pugi::xml_node table = xmlnode::firstDescendant(root, "riskFactorTable")) {
        for (pugi::xml_node factor : xmlnode::elementChildren(table)) {
            if (std::string_view(factor.name()) != "riskFactor") continue;
            const std::string text = xmlnode::childText(factor, "state");
            if (!reftables::riskFactorState(text)) return damaged("riskFactor state", text);
        }
    }
    if (judgeResults) {
        // The names and kinds of the results every study holds.
        static const TErgoResultSet kinds;
        std::string value =
            results ? resultxml::readJudgedResultSet(root, *results) : resultxml::damagedValue(root, kinds);
        if (!value.empty()) return "result " + value;
    }
    const pugi::xml_node protocol = xmlnode::firstDescendant(root, "protocol");
    if (!protocol) return {};
    return reftables::damagedStageValue(protocol);
}

}  // namespace

void checkStudyValues(const pugi::xml_node root, const std::string& path)
{
    if (const std::string damaged = damagedStudyValue(root); !damaged.empty()) {
        throw EDamagedFile(path, "invalid study file \"" + path + "\": " + damaged);
    }
}

namespace {

const char* const kHeaderPatientKeys[] = {"name",    "surname",         "gender",           "age",
                                          "weight",  "height",          "trainingZoneMax",  "trainingZoneSubMax",
                                          "birthDate", "personID",      "hospitalID",       "socialSecurity",
                                          "address", "city",            "state",            "phoneNumber"};

std::string headerText(TErgoStudy& study, size_t maxValue)
{
    auto demo = [&](const std::string& key) {
        std::string v = trimmed(study.demographics[key]);
        return std::string(fixedtext::cutUtf8(v, maxValue));
    };
    TXmlDocument doc;
    TXmlDocument::create(doc, "ergoFile");
    pugi::xml_node root = doc.root();
    root.append_attribute("offsetToData") = numtext::formatInt(kEcgHeaderSize).c_str();
    xmlnode::appendTextElement(root, "studyID", numtext::formatInt(study.id));
    xmlnode::appendTextElement(root, "patientID", numtext::formatInt(study.patientId));
    xmlnode::appendTextElement(root, "institution", demo("institutionName"));
    xmlnode::appendTextElement(root, "doctorName", demo("doctorName"));
    xmlnode::appendTextElement(root, "referringDoctorName", demo("referringDoctorName"));
    xmlnode::appendTextElement(root, "studyDateTime", trimmed(fixedtext::read(study.studyDateTime)));
    xmlnode::appendTextElement(root, "recordingDateTime", trimmed(fixedtext::read(study.recordingDateTime)));
    pugi::xml_node patient = root.append_child("patient");
    for (const char* key : kHeaderPatientKeys) {
        xmlnode::appendTextElement(patient, key, demo(std::string("patient/") + key));
    }
    TSignal& signal = *study.signal;
    pugi::xml_node ecg = root.append_child("ecg");
    xmlnode::appendTextElement(ecg, "sampleFormat", "signed short");
    xmlnode::appendTextElement(ecg, "channels", numtext::formatInt(signal.getChannelCount()));
    xmlnode::appendTextElement(ecg, "samplingRate", numtext::formatInt(signal.getSamplingRate()));
    xmlnode::appendTextElement(ecg, "resolution", numtext::formatInt(signal.getResolution()));
    pugi::xml_node gain = ecg.append_child("gain");
    gain.append_attribute("min") = numtext::formatFixed(signal.getGainMin(), 2).c_str();
    gain.append_attribute("max") = numtext::formatFixed(signal.getGainMax(), 2).c_str();
    pugi::xml_node list = ecg.append_child("channelList");
    list.append_attribute("count") = numtext::formatInt(signal.getChannelCount()).c_str();
    for (int i = 0; i < signal.getChannelCount(); ++i) {
        pugi::xml_node ch = list.append_child("channel");
        ch.append_attribute("id") = numtext::formatInt(i).c_str();
        ch.append_attribute("name") = signal.getChannel(i)->getName();
    }
    return headerBytes(doc);
}

}  // namespace

std::string buildEcgHeader(TErgoStudy& study)
{
    // The header is the one copy of the patient a backup carries and the
    // one the patient index is rebuilt from, so every value goes in whole:
    // in UTF-8 the fields the operator types (49 characters of up to 4
    // bytes each) always fit. Only values longer than any field (none the
    // program stores) are cut, ever shorter until the text and its zero
    // fit: a header without its zero would no longer parse and the patient
    // could not be recovered from the recording.
    for (size_t maxValue : {size_t(4096), size_t(200), size_t(100), size_t(50), size_t(20), size_t(0)}) {
        std::string text = headerText(study, maxValue);
        if (text.size() < static_cast<size_t>(kEcgHeaderSize)) return text;
    }
    throw ETextError("TVclErgoDatabase::buildEcgHeader : header too long");
}

std::string headerToPutBack(std::string_view previous, std::string_view recordingDateTime)
{
    TXmlDocument doc;
    if (!doc.loadText(previous) || std::string_view(doc.root().name()) != "ergoFile") return {};
    const auto unset = [](std::string_view text) { return text.find_first_not_of("0 ") == std::string_view::npos; };
    pugi::xml_node date = doc.root().child("recordingDateTime");
    if (unset(recordingDateTime) || (date && !unset(trimmed(xmlnode::textContent(date))))) {
        return std::string(previous);
    }
    if (!date) date = doc.root().append_child("recordingDateTime");
    date.remove_children();
    date.append_child(pugi::node_pcdata).set_value(trimmed(recordingDateTime).c_str());
    std::string text = headerBytes(doc);
    return text.size() < static_cast<size_t>(kEcgHeaderSize) ? text : std::string(previous);
}

std::string cutRichText(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes) return std::string(text);
    // Candidate cut points lie before a control word, a group delimiter or a
    // blank, never inside "\word" or "\'xx"; the cut keeps room for the
    // closing braces of the groups still open there.
    size_t best = 0;
    int bestDepth = 0;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool boundary = c == '\\' || c == '{' || c == '}' || c == ' ';
        if (boundary && i + static_cast<size_t>(std::max(depth, 0)) <= maxBytes) {
            best = i;
            bestDepth = std::max(depth, 0);
        }
        if (c == '\\' && i + 1 < text.size()) {
            ++i;  // an escaped character is never a delimiter
            continue;
        }
        if (c == '{') ++depth;
        else if (c == '}') --depth;
        if (i + 1 > maxBytes) break;
    }
    std::string out(fixedtext::cutUtf8(text.substr(0, best), best));
    out.append(static_cast<size_t>(bestDepth), '}');
    return out;
}

}  // namespace studyfiles
