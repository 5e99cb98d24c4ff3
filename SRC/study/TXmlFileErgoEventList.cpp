#include "study/TXmlFileErgoEventList.h"

#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/base/NumberText.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileLook.h"
#include "platform/i18n/FileFailureText.h"
#include "platform/i18n/Translation.h"
#include "platform/xml/TXmlDocument.h"
#include "study/TErgoStudy.h"

#include <cerrno>
#include <cstddef>
#include <utility>

namespace {

// Integer attributes convert like the class library's StrToInt: the whole
// text must be a number.
int intAttribute(pugi::xml_node n, const char* name)
{
    const std::string text = n.attribute(name).value();
    return numtext::toInt32(text);
}

}  // namespace

TXmlFileErgoEventList::TXmlFileErgoEventList(TRawFileSignal<short>* signal, const std::string& fileName,
                                             unsigned char mode)
    : signal_(signal), fileName_(fileName), readOnly_(mode == READ_ONLY)
{
    if (mode == OPEN || mode == READ_ONLY) readFile();
    else if (mode == CREATE) writeFile();
}

TXmlFileErgoEventList::~TXmlFileErgoEventList()
{
    try {
        if (!readOnly_) writeFile();
    } catch (...) {
        // Nothing can be told from here; the last explicit save stands.
    }
}

TErgoEvent* TXmlFileErgoEventList::getEvent(int index)
{
    if (index < 0 || index >= count()) return nullptr;
    return events_[static_cast<size_t>(index)].get();
}

TErgoEvent* TXmlFileErgoEventList::addEvent()
{
    events_.push_back(std::make_unique<TErgoEvent>(count(), signal_));
    return events_.back().get();
}

void TXmlFileErgoEventList::removeEvent(int index)
{
    if (index < 0 || index >= count()) return;
    events_.erase(events_.begin() + index);
}

void TXmlFileErgoEventList::saveEdit(const std::function<void()>& edit)
{
    std::vector<TErgoEvent> kept;
    kept.reserve(events_.size());
    for (const auto& e : events_) kept.push_back(*e);
    try {
        edit();
        save();
    } catch (...) {
        events_.resize(kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (events_[i]) *events_[i] = kept[i];
            else events_[i] = std::make_unique<TErgoEvent>(kept[i]);
        }
        throw;
    }
}

void TXmlFileErgoEventList::readFile()
{
    // Read as empty on a look the disk would not answer, the next save
    // would write the empty set over the stored one.
    if (!filelook::there(fileName_)) return;
    TXmlDocument doc;
    if (!doc.loadFile(fileName_)) throw EParserError("invalid XML document \"" + fileName_ + "\"");
    const pugi::xml_node root = doc.root();
    if (!root.attribute("count")) throw EDamagedFile(fileName_, "invalid event file \"" + fileName_ + "\": no count");
    const int n = intAttribute(root, "count");
    if (n > kMaxEvents) throw EDamagedFile(fileName_, "invalid event file \"" + fileName_ + "\": count out of range");
    for (int i = 0; i < n; ++i) addEvent();
    for (pugi::xml_node e : xmlnode::descendants(root, "event")) {
        // An element without an index, or one outside the list, cannot be
        // placed: it is skipped rather than written over another event.
        if (!e.attribute("index")) continue;
        TErgoEvent* event = getEvent(intAttribute(e, "index"));
        if (!event) continue;
        if (auto a = e.attribute("position")) event->position = numtext::parseDouble(a.value()).value_or(0.0);
        if (auto a = e.attribute("duration")) event->duration = numtext::parseDouble(a.value()).value_or(0.0);
        if (auto a = e.attribute("description")) event->setDescription(a.value());
        if (e.attribute("showReport")) event->showReport = intAttribute(e, "showReport") == 1;
    }
    // What a save would write of the list as read: only a change is written.
    stored_ = text();
}

std::string TXmlFileErgoEventList::text() const
{
    TXmlDocument doc;
    TXmlDocument::create(doc, "ergoEventList", false);
    pugi::xml_node root = doc.root();
    root.append_attribute("count") = numtext::formatInt(count()).c_str();
    for (int i = 0; i < count(); ++i) {
        const TErgoEvent& ev = *events_[static_cast<size_t>(i)];
        pugi::xml_node e = root.append_child("event");
        e.append_attribute("index") = numtext::formatInt(i).c_str();
        e.append_attribute("position") = numtext::formatG(ev.position).c_str();
        e.append_attribute("duration") = numtext::formatG(ev.duration).c_str();
        e.append_attribute("description") = ev.getDescription();
        e.append_attribute("showReport") = ev.showReport ? "1" : "0";
    }
    return doc.toText();
}

void TXmlFileErgoEventList::writeFile() const
{
    // An unchanged list is not written again: closing a study on a full disk
    // or from read-only media must not fail over events nobody edited.
    std::string bytes = text();
    if (bytes == stored_) return;
    if (readOnly_) throw EAppError(i18n::translate(TErgoStudy::readOnlyMessage));
    if (beforeWrite) beforeWrite();
    if (!atomicfile::replace(fileName_, bytes)) {
        // The same text, with the system's cause and the folder where the
        // write was refused.
        const int error = errno;
        if (error != 0) diskfull::fail("Cannot create file \"" + fileName_ + "\"", error, fileName_);
        throw EAppError(filefailure::writeText(fileName_, 0));
    }
    stored_ = std::move(bytes);
}
