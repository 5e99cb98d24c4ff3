#include "study/StudyRecords.h"

#include <strings.h>

namespace {

bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace

void TNameValueList::addLine(const std::string& line)
{
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) return;
    entries_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
}

void TNameValueList::set(const std::string& name, const std::string& value)
{
    if (name.empty()) return;
    for (auto& e : entries_) {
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
    std::erase_if(entries_, [&](const auto& e) { return sameName(e.first, name); });
}
