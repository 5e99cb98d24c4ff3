/*
 * Folds text to small letters byte by byte: ASCII capitals, and UTF-8 two-byte capitals led by C3.
 * The folded text has the same byte length, which equalsIgnoreCase relies on.
 */
#include "signal/LabelText.h"

namespace beatlabels {

std::string foldCase(std::string_view text)
{
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c + ('a' - 'A'));
        } else if (c == 0xC3 && i + 1 < out.size()) {
            unsigned char d = static_cast<unsigned char>(out[i + 1]);
            if (d >= 0x80 && d <= 0x9E && d != 0x97)
                out[i + 1] = static_cast<char>(d + 0x20);
            // The continuation byte is skipped so it is not examined again as a character of its
            // own.
            ++i;
        }
    }
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    // Folding keeps the byte length, so texts of different sizes cannot match and are rejected
    // before any folding.
    return a.size() == b.size() && foldCase(a) == foldCase(b);
}

} // namespace beatlabels
