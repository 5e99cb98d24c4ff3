#pragma once
// Character formatting of a run of rich text, as RTF states it: the size in
// half points, the styles, the font's name and the colour.
#include <string>

struct TRTFTextAttributes {
    static constexpr int defaultFontSize = 24; // half points: 12 pt
    static constexpr int automaticColor = -1;

    int fontSize = defaultFontSize;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::string fontName;            // empty: the reader's default font
    int color = automaticColor;      // 0x00BBGGRR, or automaticColor

    void Reset() { *this = TRTFTextAttributes{}; }
    void Assign(const TRTFTextAttributes& other) { *this = other; }
    bool operator==(const TRTFTextAttributes&) const = default;
};
