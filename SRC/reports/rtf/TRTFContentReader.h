#pragma once
// Gives the parser's events their meaning: formatting scoped to the group it
// was set in, the font and colour tables, the header's destinations (style
// sheets, document information, pictures, anything marked "\*") skipped,
// hexadecimal and Unicode escapes decoded from Windows-1252 into UTF-8.
// The PDF writer and the rich-text editor both read RTF through it, so a
// conclusion prints with the words and styles the editor shows.
#include <array>
#include <map>
#include <cstddef>
#include <string>
#include <vector>

#include "reports/rtf/IRTFContentSink.h"
#include "reports/rtf/TRTFParser.h"
#include "reports/rtf/TRTFTextAttributes.h"

class TRTFContentReader {
public:
    // One saved state per open group. Deeper groups are still read, they
    // only share the innermost slot's state (formatting they set lasts until
    // the hundredth group closes).
    static constexpr std::size_t maxGroupStates = 100;

    explicit TRTFContentReader(std::string rtf);

    // False, with nothing handed on, when the text is not RTF.
    bool read(IRTFContentSink& sink);

    const std::map<int, std::string>& fontNames() const { return fontNames_; }
    const std::vector<int>& colors() const { return colors_; }
    std::size_t deepestGroup() const { return deepestGroup_; }

private:
    enum class TDestination { Body, FontTable, ColorTable, Skip };

    struct TGroupState {
        TDestination destination = TDestination::Body;
        TRTFTextAttributes attributes;
        int font = -1;
        int color = 0;
        int unicodeSkip = 1;
    };

    void beginGroup();
    void endGroup();
    void controlWord(const std::string& word, bool hasParameter, int parameter);
    void content(const std::string& text);
    void emitText(const std::string& utf8);
    void emitCharacter(char32_t character);
    TRTFTextAttributes resolved() const;
    void storeFontName();
    void storeColor();

    TRTFParser parser_;
    IRTFContentSink* sink_ = nullptr;
    TGroupState state_;
    std::array<TGroupState, maxGroupStates> saved_;
    std::size_t depth_ = 0;
    std::size_t overflow_ = 0;
    std::size_t deepestGroup_ = 0;
    int defaultFont_ = -1;
    int pendingSkip_ = 0;
    char32_t highSurrogate_ = 0;

    std::map<int, std::string> fontNames_;
    int tableFont_ = -1;
    std::string fontNameText_;
    std::vector<int> colors_;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colorGiven_ = false;
};
