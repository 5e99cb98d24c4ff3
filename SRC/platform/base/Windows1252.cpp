/*
 * Converts between Windows-1252 bytes, Unicode characters and UTF-8. Only the 32 bytes 0x80 to
 * 0x9F need the table; every other byte has the value of its character, and the reverse lookup
 * searches the same table. Going from UTF-8 to the code page first decodes to characters with
 * utf8ToUnicode and then maps each one, so a malformed byte becomes U+FFFD and from there the
 * replacement.
 */
#include "platform/base/Windows1252.h"

#include <array>

namespace {

// 0x80 .. 0x9F, the only range that differs from Latin-1.
constexpr std::array<char32_t, 32> highControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

char32_t windows1252ToUnicode(unsigned char byte)
{
    // Latin-1 is the first 256 characters of Unicode, so any byte outside the table range is its
    // own character, e.g. 0xE9 is U+00E9.
    if (byte >= 0x80 && byte <= 0x9F) return highControls[byte - 0x80];
    return byte;
}

int unicodeToWindows1252(char32_t character)
{
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) return static_cast<int>(character);
    // Searched linearly over the 32 entries: U+20AC is at index 0 and gives 0x80, and an entry
    // that maps to itself, such as U+0081, gives its own byte back.
    for (std::size_t i = 0; i < highControls.size(); ++i)
        if (highControls[i] == character) return static_cast<int>(0x80 + i);
    return -1;
}

void appendUtf8(std::string& out, char32_t c)
{
    // Surrogates and values beyond U+10FFFF have no UTF-8 form, so they are written as U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string windows1252ToUtf8(std::string_view text)
{
    std::string out;
    // Each input byte yields at least one output byte, so the input size is a lower bound.
    out.reserve(text.size());
    for (const char byte : text) appendUtf8(out, windows1252ToUnicode(static_cast<unsigned char>(byte)));
    return out;
}

std::u32string utf8ToUnicode(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t c = 0;
        if (lead < 0x80) { c = lead; }
        else if ((lead & 0xE0) == 0xC0) { c = lead & 0x1F; extra = 1; }
        else if ((lead & 0xF0) == 0xE0) { c = lead & 0x0F; extra = 2; }
        else if ((lead & 0xF8) == 0xF0) { c = lead & 0x07; extra = 3; }
        else { out.push_back(0xFFFD); ++i; continue; }
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= text.size()) { valid = false; break; }
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) { valid = false; break; }
            c = (c << 6) | (next & 0x3F);
        }
        // A cut-off or broken sequence also advances only one byte, so the following byte is
        // examined again as a possible lead.
        if (!valid) { out.push_back(0xFFFD); ++i; continue; }
        out.push_back(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string utf8ToWindows1252(std::string_view text, char replacement)
{
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : utf8ToUnicode(text)) {
        const int byte = unicodeToWindows1252(c);
        // U+FFFD is not in the code page, so each malformed byte also ends up as the replacement.
        out.push_back(byte < 0 ? replacement : static_cast<char>(byte));
    }
    return out;
}
