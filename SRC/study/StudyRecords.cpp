/*
 * Packs study summaries and patient records into their numbers plus one string of texts, each
 * ended by a zero, and turns them back into records; it also keeps a name=value list whose names
 * ignore case. Packing and unpacking visit the fields through the same forEachSummaryText or
 * forEachPatientText order, so texts_ must be read back in exactly the order it was written.
 * appendElement first tries to write the index bytes straight from the packed texts, and builds
 * the element from the unpacked record only when that is refused.
 */
#include "study/StudyRecords.h"

#include "study/StudyFiles.h"

#include <string_view>

#include <strings.h>

namespace {

bool sameName(const std::string& a, const std::string& b)
{
    // The sizes are compared first, so comparing a.size() characters compares the whole of both
    // names: "Color" matches "color" but not "colors".
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Each text followed by a zero, read back in the order written; a char[N]
// or a bounded text alike.
template <typename Field>
void appendText(std::string& texts, const Field& field)
{
    texts += fixedtext::read(field);
    texts += '\0';
}

template <typename Field>
void takeText(std::string_view& texts, Field& field)
{
    // Relies on every text ending with the zero that appendText wrote, so the zero's position is
    // both this text's end and the start of the next.
    const size_t end = texts.find('\0');
    fixedtext::store(field, texts.substr(0, end));
    texts.remove_prefix(end + 1);
}

}  // namespace

TPackedSummary::TPackedSummary(const StudySummary& s) : id(s.id), patientId(s.patientId), status_(s.status)
{
    forEachSummaryText([&](const char*, auto field, bool) { appendText(texts_, s.*field); });
    // The protocol type comes after the visited texts, in the same place unpack and
    // appendStudyIndexElementBytes read it from.
    appendText(texts_, s.protocolType);
    // Records stay loaded for the program's life, so the spare capacity the appends left is given
    // back.
    texts_.shrink_to_fit();
}

StudySummary TPackedSummary::unpack() const
{
    StudySummary s;
    s.id = id;
    s.patientId = patientId;
    s.status = status_;
    std::string_view texts = texts_;
    forEachSummaryText([&](const char*, auto field, bool) { takeText(texts, s.*field); });
    takeText(texts, s.protocolType);
    return s;
}

void TPackedSummary::appendElement(std::string& out) const
{
    // On false, out is left as it was and the element is written through a document from the
    // unpacked record instead.
    if (!studyfiles::appendStudyIndexElementBytes(out, id, patientId, status_, texts_)) {
        out += studyfiles::studyIndexElementText(unpack());
    }
}

TPackedPatient::TPackedPatient(const PatientData& p) : id(p.id)
{
    forEachPatientText([&](const char*, auto field) { appendText(texts_, p.*field); });
    texts_.shrink_to_fit();
}

PatientData TPackedPatient::unpack() const
{
    PatientData p;
    p.id = id;
    std::string_view texts = texts_;
    forEachPatientText([&](const char*, auto field) { takeText(texts, p.*field); });
    return p;
}

void TPackedPatient::appendElement(std::string& out) const
{
    if (!studyfiles::appendPatientElementBytes(out, id, texts_)) out += studyfiles::patientElementText(unpack());
}

void TNameValueList::addLine(const std::string& line)
{
    const size_t eq = line.find('=');
    // A line such as "a=" is kept with an empty value. Duplicate names are all kept, and value
    // returns the first of them.
    if (eq == std::string::npos || eq == 0) return;
    entries_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
}

void TNameValueList::set(const std::string& name, const std::string& value)
{
    if (name.empty()) return;
    for (auto& e : entries_) {
        // Only the first entry of that name is changed; later duplicates added by addLine stay as
        // they are.
        if (sameName(e.first, name)) {
            e.second = value;
            return;
        }
    }
    entries_.emplace_back(name, value);
}

std::string TNameValueList::value(const std::string& name) const
{
    for (const auto& e : entries_) {
        if (sameName(e.first, name)) return e.second;
    }
    return {};
}

bool TNameValueList::contains(const std::string& name) const
{
    for (const auto& e : entries_) {
        if (sameName(e.first, name)) return true;
    }
    return false;
}

void TNameValueList::remove(const std::string& name)
{
    // Unlike set, this removes every entry of the name, not just the first.
    std::erase_if(entries_, [&](const auto& e) { return sameName(e.first, name); });
}
