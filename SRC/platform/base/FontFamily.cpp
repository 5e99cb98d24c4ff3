#include "platform/base/FontFamily.h"

namespace {

std::string_view trimmedEnd(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string plainFamilyName(std::string_view family)
{
    const std::string_view name = trimmedEnd(family);
    if (name.empty() || name.back() != ']') return std::string(family);
    const auto open = name.rfind('[');
    // A name that is all mark ("[urw]") keeps it: there is no family to give.
    if (open == std::string_view::npos || open == 0) return std::string(family);
    const std::string_view plain = trimmedEnd(name.substr(0, open));
    return plain.empty() ? std::string(family) : std::string(plain);
}
