/*
 * Stores the colour code as ordered key/value text pairs that a linear search finds with case
 * ignored. set writes colours as decimal text, color parses the text back and checks its range,
 * and classColor tries the class label's key before the basic type's key. Entries keep their
 * insertion order, which lines reports.
 */
#include "displays/TColorCode.h"

#include <cctype>
#include <charconv>
#include <iterator>

bool sameColorKey(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The cast keeps bytes above 127 from reaching tolower as negative values; letters are
        // folded one byte at a time.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

const char* basicTypeColorKey(int basicType)
{
    static const char* const keys[] = {"Normal", "Ventricular", "Fusión", "Supra ventricular",
                                       "Indeterminado"};
    // Only the types 0 to 4 have a key.
    if (basicType < 0 || basicType >= static_cast<int>(std::size(keys)))
        return nullptr;
    return keys[basicType];
}

std::string classColorKey(const std::string& classLabel)
{
    const auto slash = classLabel.find('/');
    // "A/B/C" gives "A"; a label without "/" is its own key, and a leading "/" gives "".
    return slash == std::string::npos ? classLabel : classLabel.substr(0, slash);
}

TColorCode::TColorCode(const std::vector<TEntry>& defaults)
{
    for (const TEntry& entry : defaults)
        set(entry.key, entry.color);
}

int TColorCode::find(const std::string& key) const
{
    // The first matching line wins; -1 means none.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (sameColorKey(entries[i].first, key))
            return static_cast<int>(i);
    }
    return -1;
}

void TColorCode::set(const std::string& key, int color)
{
    const int at = find(key);
    if (color == noColor) {
        if (at >= 0)
            entries.erase(entries.begin() + at);
        return;
    }
    // An existing line keeps its place and takes the new value; a new key goes to the end.
    if (at >= 0)
        entries[at].second = std::to_string(color);
    else
        entries.emplace_back(key, std::to_string(color));
}

std::string TColorCode::value(const std::string& key) const
{
    const int at = find(key);
    return at >= 0 ? entries[at].second : std::string();
}

bool TColorCode::has(const std::string& key) const
{
    return find(key) >= 0;
}

int TColorCode::color(const std::string& key, int fallback) const
{
    const std::string text = value(key);
    if (text.empty())
        return fallback;
    long long parsed = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto result = std::from_chars(begin, end, parsed);
    // A colour holds 24 bits; anything else in a hand-edited group would
    // draw as garbage, so it counts as no colour.
    if (result.ec != std::errc() || result.ptr != end || parsed < 0 || parsed > 0xFFFFFF)
        return fallback;
    return static_cast<int>(parsed);
}

int TColorCode::classColor(const std::string& classLabel, int basicType, int fallback) const
{
    // noColor as the fallback tells a missing or unusable own key apart from a real colour, so the
    // type key can be tried next.
    const int own = color(classColorKey(classLabel), noColor);
    if (own != noColor)
        return own;
    const char* typeKey = basicTypeColorKey(basicType);
    return typeKey ? color(typeKey, fallback) : fallback;
}

std::vector<std::string> TColorCode::lines() const
{
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const auto& [key, text] : entries)
        out.push_back(key + "=" + text);
    return out;
}
