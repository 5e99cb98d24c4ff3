/*
 * Turns the parser's events into text runs, paragraph marks and line breaks for a sink, along with
 * the formatting in force at each point. The constructor routes every parser callback to a member,
 * and read resets the reader and runs the parse. Each group saves the current state on opening and
 * restores it on closing, so formatting and destinations end with their group. Font-table and
 * colour-table text fills lookup tables, and resolved() consults them at each emit, so a font or
 * colour index is named as the tables stand at that moment. The sink is set only while read runs.
 */
#include "reports/rtf/TRTFContentReader.h"

#include <algorithm>
#include <utility>

#include "platform/base/FontFamily.h"
#include "platform/base/Windows1252.h"

namespace {

// Destinations whose text is never part of what a reader sees.
bool isSkippedDestination(const std::string& word)
{
    // Each of these words switches only the current group to Skip; endGroup restores the outer
    // destination when the group closes.
    static const char* const words[] = {
        "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf",
        "footer", "footerl", "footerr", "footerf", "footnote", "fldinst", "listtable",
        "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "themedata",
        "colorschememapping", "latentstyles", "datastore", "mmathPr", "pn", "filetbl",
        "revtbl", "bkmkstart", "bkmkend", "private", "userprops", "nonshppict"};
    return std::any_of(std::begin(words), std::end(words), [&](const char* w) { return word == w; });
}

std::string trimmed(const std::string& text)
{
    // Only spaces are trimmed, and a name of spaces alone comes back empty, so storeFontName does
    // not store it.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

} // namespace

TRTFContentReader::TRTFContentReader(std::string rtf) : parser_(std::move(rtf))
{
    // The handlers capture this, so a copy of the reader would still drive the original's state.
    parser_.OnBeginGroup = [this] { beginGroup(); };
    parser_.OnEndGroup = [this] { endGroup(); };
    parser_.OnControlWord = [this](const std::string& w, bool has, int p) { controlWord(w, has, p); };
    parser_.OnContent = [this](const std::string& text) { content(text); };
}

bool TRTFContentReader::read(IRTFContentSink& sink)
{
    sink_ = &sink;
    // Every field the tables and groups use is reset here, so the same reader can be read again
    // without the previous document's fonts or colours.
    state_ = TGroupState{};
    depth_ = overflow_ = deepestGroup_ = 0;
    defaultFont_ = -1;
    pendingSkip_ = 0;
    fontNames_.clear();
    colors_.clear();
    const bool recognised = parser_.Parse();
    sink_ = nullptr;
    return recognised;
}

void TRTFContentReader::beginGroup()
{
    pendingSkip_ = 0;
    // At depth 100 a further group saves nothing and only counts in overflow_; deepestGroup_ still
    // counts it, so 105 nested groups report 105.
    if (depth_ < maxGroupStates) saved_[depth_++] = state_;
    else ++overflow_;
    deepestGroup_ = std::max(deepestGroup_, depth_ + overflow_);
}

void TRTFContentReader::endGroup()
{
    pendingSkip_ = 0;
    // A font entry closed by its brace rather than by ";" (as in "{\f0 Arial}") is still stored;
    // after a ";" the collected text is empty and nothing is stored.
    if (state_.destination == TDestination::FontTable) storeFontName();
    // Groups past the saved slots restore nothing, so their formatting stays until a saved group
    // closes.
    if (overflow_ > 0) {
        --overflow_;
        return;
    }
    // The outer group has no saved state: the document ends there.
    if (depth_ == 0) return;
    state_ = saved_[--depth_];
}

TRTFTextAttributes TRTFContentReader::resolved() const
{
    TRTFTextAttributes attributes = state_.attributes;
    // A state with no \f uses the \deff font; with \deff0 and a table "\f0 Arial;", plain text is
    // resolved to "Arial".
    const int font = state_.font >= 0 ? state_.font : defaultFont_;
    const auto name = fontNames_.find(font);
    attributes.fontName = name != fontNames_.end() ? name->second : std::string{};
    // Index 0 and any index past the table resolve to automatic. The ";" right after "\colortbl"
    // stores the automatic entry 0, so \cf1 names the first real colour.
    attributes.color = (state_.color > 0 && static_cast<std::size_t>(state_.color) < colors_.size())
                           ? colors_[static_cast<std::size_t>(state_.color)]
                           : TRTFTextAttributes::automaticColor;
    return attributes;
}

void TRTFContentReader::emitText(const std::string& utf8)
{
    // Empty runs are dropped, such as content that is entirely fallback characters.
    if (!utf8.empty()) sink_->onRTFText(utf8, resolved());
}

void TRTFContentReader::emitCharacter(char32_t character)
{
    std::string utf8;
    appendUtf8(utf8, character);
    emitText(utf8);
}

void TRTFContentReader::storeFontName()
{
    // The first definition of a font number wins, and a name seen before any \f number is dropped;
    // the bytes are Windows-1252 until converted.
    const std::string name = trimmed(fontNameText_);
    // Earlier versions stored a family with the toolkit's foundry mark
    // ("C059 [UKWN]"): it is read as the family it names.
    if (tableFont_ >= 0 && !name.empty() && !fontNames_.count(tableFont_))
        fontNames_[tableFont_] = plainFamilyName(windows1252ToUtf8(name));
    fontNameText_.clear();
}

void TRTFContentReader::storeColor()
{
    // Red goes in the low byte, then green, then blue, which is how TTextDocumentSink unpacks
    // colours: "\red255\green0\blue0;" stores 255. An entry with no component words stores
    // automaticColor.
    colors_.push_back(colorGiven_ ? (red_ | (green_ << 8) | (blue_ << 16)) : TRTFTextAttributes::automaticColor);
    red_ = green_ = blue_ = 0;
    colorGiven_ = false;
}

void TRTFContentReader::content(const std::string& text)
{
    switch (state_.destination) {
    case TDestination::Skip:
        return;
    case TDestination::FontTable:
        // In the font table, ";" ends an entry and every other byte, spaces included, builds the
        // name, which storeFontName trims.
        for (const char c : text) {
            if (c == ';') storeFontName();
            else fontNameText_.push_back(c);
        }
        return;
    case TDestination::ColorTable:
        // Colour components arrive as control words, so in the colour table text only its ";"
        // separators matter.
        for (const char c : text)
            if (c == ';') storeColor();
        return;
    case TDestination::Body:
        break;
    }
    std::size_t start = 0;
    if (pendingSkip_ > 0) {
        start = std::min(text.size(), static_cast<std::size_t>(pendingSkip_));
        pendingSkip_ -= static_cast<int>(start);
    }
    emitText(windows1252ToUtf8(std::string_view(text).substr(start)));
}

void TRTFContentReader::controlWord(const std::string& word, bool hasParameter, int parameter)
{
    TGroupState& s = state_;
    // Nothing is acted on inside a skipped group, including nested table or destination words,
    // until endGroup restores the outer state.
    if (s.destination == TDestination::Skip) return;

    // Switches that set a style take an optional parameter; 0 turns it off.
    const bool on = !hasParameter || parameter != 0;

    if (word == "\\'") {
        if (!hasParameter) return;
        const auto byte = static_cast<unsigned char>(parameter);
        if (s.destination == TDestination::FontTable) {
            fontNameText_.push_back(static_cast<char>(byte));
        } else if (s.destination == TDestination::Body) {
            if (pendingSkip_ > 0) --pendingSkip_;
            else emitCharacter(windows1252ToUnicode(byte));
        }
        return;
    }
    if (word == "\\*") {
        // Only a group can be an ignorable destination; a stray mark in the
        // document's own group must not hide the rest of the text.
        if (depth_ + overflow_ > 0) s.destination = TDestination::Skip;
        return;
    }
    // Groups opened inside the font table inherit this destination by copying state, so "{\f0
    // Arial;}" entries are read as table text.
    if (word == "fonttbl") {
        s.destination = TDestination::FontTable;
        tableFont_ = -1;
        fontNameText_.clear();
        return;
    }
    if (word == "colortbl") {
        s.destination = TDestination::ColorTable;
        return;
    }
    if (isSkippedDestination(word)) {
        s.destination = TDestination::Skip;
        return;
    }
    // \deff is honoured wherever it appears outside a skipped group, even inside a table.
    if (word == "deff") {
        if (hasParameter) defaultFont_ = parameter;
        return;
    }
    // Other font-table words such as \fnil or \fcharset are ignored. A new \f number first stores
    // the name collected so far, so "\f0 Arial\f1 Times;" keeps both names.
    if (s.destination == TDestination::FontTable) {
        if (word == "f" && hasParameter) {
            storeFontName();
            tableFont_ = parameter;
        }
        return;
    }
    if (s.destination == TDestination::ColorTable) {
        // A missing parameter gives 0, and values are clamped, so \red300 counts as 255.
        const int value = std::clamp(parameter, 0, 255);
        if (word == "red") { red_ = value; colorGiven_ = true; }
        else if (word == "green") { green_ = value; colorGiven_ = true; }
        else if (word == "blue") { blue_ = value; colorGiven_ = true; }
        return;
    }

    // Any other word ends an outstanding fallback and drops a high surrogate still waiting for its
    // partner.
    if (word != "u") {
        pendingSkip_ = 0;
        highSurrogate_ = 0;
    }
    TRTFTextAttributes& a = s.attributes;
    if (word == "plain") {
        a.Reset();
        s.font = -1;
        s.color = 0;
    } else if (word == "b") {
        a.bold = on;
    } else if (word == "i") {
        a.italic = on;
    } else if (word == "ul") {
        a.underline = on;
    } else if (word == "ulnone") {
        a.underline = false;
    } else if (word == "strike") {
        a.strikeOut = on;
    } else if (word == "fs") {
        // A size of zero or less would make an unreadable (or endless) layout.
        if (hasParameter && parameter > 0) a.fontSize = parameter;
    } else if (word == "f") {
        if (hasParameter) s.font = parameter;
    } else if (word == "cf") {
        if (hasParameter) s.color = parameter;
    } else if (word == "uc") {
        // The fallback length is kept in 0..8 and, as part of the group state, returns to the
        // outer value when the group closes.
        if (hasParameter) s.unicodeSkip = std::clamp(parameter, 0, 8);
    } else if (word == "u") {
        if (hasParameter) {
            // RTF writes characters above 32767 as negative numbers.
            const auto code = static_cast<char32_t>(parameter < 0 ? parameter + 65536 : parameter);
            if (code >= 0xD800 && code <= 0xDBFF) {
                highSurrogate_ = code;
            } else if (code >= 0xDC00 && code <= 0xDFFF && highSurrogate_) {
                emitCharacter(0x10000 + ((highSurrogate_ - 0xD800) << 10) + (code - 0xDC00));
                highSurrogate_ = 0;
            } else {
                // A lone low surrogate, or any other code, is emitted as it stands.
                emitCharacter(code);
            }
            // The fallback is skipped after the first half of a pair too, since each half carries
            // its own fallback.
            pendingSkip_ = s.unicodeSkip;
        }
    } else if (word == "par") {
        // The mark carries the formatting in force, which the sink uses to size an empty
        // paragraph.
        sink_->onRTFParagraph(resolved());
    } else if (word == "line") {
        sink_->onRTFLineBreak(resolved());
    } else if (word == "tab") {
        emitText("\t");
    } else if (word == "\\~") {
        emitCharacter(0x00A0);
    } else if (word == "\\_") {
        // "\_" is emitted as a plain hyphen.
        emitCharacter('-');
    } else if (word == "emdash") {
        emitCharacter(0x2014);
    } else if (word == "endash") {
        emitCharacter(0x2013);
    } else if (word == "bullet") {
        emitCharacter(0x2022);
    } else if (word == "lquote") {
        emitCharacter(0x2018);
    } else if (word == "rquote") {
        emitCharacter(0x2019);
    } else if (word == "ldblquote") {
        emitCharacter(0x201C);
    } else if (word == "rdblquote") {
        emitCharacter(0x201D);
    }
}
