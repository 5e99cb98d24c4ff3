#pragma once
// Letter-case-blind comparison of beat labels.
//
// Labels are translated catalogue texts (Spanish, English, Italian,
// Portuguese), so besides A-Z the accented capitals of Latin-1 (UTF-8 C3 80 to
// C3 9E, except the multiplication sign) fold to their small letters.
#include <string>
#include <string_view>

namespace beatlabels {

// The text folded to small letters, as far as the fold above goes.
std::string foldCase(std::string_view text);

// True when the two texts are equal without regard to letter case.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

} // namespace beatlabels
