#pragma once
// The entries of a compiled message catalogue (bin/locale/<language>/
// LC_MESSAGES/<domain>.mo), as the translation layer reads them: msgfmt
// leaves untranslated and fuzzy entries out; the header's empty id is not
// listed.
#include "platform/i18n/Translation.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace catalogues {

// Message id to its translation; empty when the catalogue is missing.
inline std::map<std::string, std::string> entries(const std::string& language, const std::string& domain)
{
    std::ifstream in(i18n::localeFolder() + "/" + language + "/LC_MESSAGES/" + domain + ".mo", std::ios::binary);
    const std::string mo{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto word = [&mo](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(mo.at(at + i));
        return v;
    };
    std::map<std::string, std::string> out;
    if (mo.size() < 20 || word(0) != 0x950412deU) return out;
    const std::uint32_t count = word(8), ids = word(12), texts = word(16);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string id = mo.substr(word(ids + 8 * i + 4), word(ids + 8 * i));
        if (!id.empty()) out[std::move(id)] = mo.substr(word(texts + 8 * i + 4), word(texts + 8 * i));
    }
    return out;
}

}  // namespace catalogues
