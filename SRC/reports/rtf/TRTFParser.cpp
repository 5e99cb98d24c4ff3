/*
 * Parses RTF text in a single pass over the bytes and reports groups, control words and runs of
 * text through optional callbacks. getch reads one byte of lookahead into token_ and turns escaped
 * backslashes and braces into literal bytes. rtfile checks the "\rtf" header and an optional
 * character set, then content1 walks the rest. content1 gathers plain bytes and flushes them as
 * one OnContent before each other event, so text and control words arrive in document order. Parse
 * rewinds to the start, so it can be called again.
 */
#include "reports/rtf/TRTFParser.h"

#include <utility>

namespace {

bool isAsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

int hexValue(int c)
{
    if (isDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool isCharacterSetWord(const std::string& word)
{
    return word == "ansi" || word == "mac" || word == "pc" || word == "pca";
}

} // namespace

TRTFParser::TRTFParser(std::string rtf) : rtf_(std::move(rtf)) {}

bool TRTFParser::Parse()
{
    position_ = 0;
    version_ = 0;
    characterSet_.clear();
    // Primes the lookahead: every routine below reads token_ as the next unconsumed token.
    getch();
    return rtfile();
}

void TRTFParser::getch()
{
    if (position_ >= rtf_.size()) {
        token_ = tokEnd;
        return;
    }
    // "\{", "\}" and "\\" become the literal bytes, so they arrive as text rather than as group
    // events.
    const auto byte = static_cast<unsigned char>(rtf_[position_++]);
    if (byte == '\\') {
        if (position_ < rtf_.size()) {
            const auto next = static_cast<unsigned char>(rtf_[position_]);
            if (next == '\\' || next == '{' || next == '}') {
                ++position_;
                token_ = next;
                return;
            }
        }
        // The backslash is consumed; control_word reads what follows it.
        token_ = tokControl;
        return;
    }
    if (byte == '{') token_ = tokGroupStart;
    else if (byte == '}') token_ = tokGroupEnd;
    else token_ = byte;
}

void TRTFParser::accept(int token)
{
    if (token_ == token) getch();
}

bool TRTFParser::rtfile()
{
    // A missing opening brace is tolerated, but the first token must still be a control word named
    // rtf; "{\rtf1" gives version 1.
    accept(tokGroupStart);
    if (token_ != tokControl) return false;
    std::string word;
    bool hasParameter = false;
    int parameter = 0;
    control_word(word, hasParameter, parameter);
    if (word != "rtf") return false;
    version_ = parameter;
    // The character set normally follows the version; anything else is
    // already content and is reported as such.
    if (token_ == tokControl) {
        // Saving both the position and the lookahead lets a word that is not a character set be
        // read again by content1 as a body control word.
        const std::size_t mark = position_;
        const int markToken = token_;
        control_word(word, hasParameter, parameter);
        if (isCharacterSetWord(word)) {
            characterSet_ = word;
        } else {
            position_ = mark;
            token_ = markToken;
        }
    }
    content1();
    return true;
}

void TRTFParser::flush(std::string& pending)
{
    if (pending.empty()) return;
    if (OnContent) OnContent(pending);
    pending.clear();
}

// One loop over the whole body with a depth counter: deep nesting costs no
// stack, and the end of the text closes whatever groups are still open.
void TRTFParser::content1()
{
    std::size_t depth = 0;
    std::string pending;
    for (;;) {
        if (token_ == tokEnd) {
            flush(pending);
            // The end of the text reports one closing for each open nested group plus the outer
            // one: "{\rtf1 {\b x" ends with two OnEndGroup calls.
            for (std::size_t open = depth + 1; open > 0; --open)
                if (OnEndGroup) OnEndGroup();
            return;
        }
        if (token_ == tokControl) {
            flush(pending);
            std::string word;
            bool hasParameter = false;
            int parameter = 0;
            control_word(word, hasParameter, parameter);
            if (OnControlWord) OnControlWord(word, hasParameter, parameter);
        } else if (token_ == tokGroupStart) {
            flush(pending);
            // depth counts nested groups only; the outer group is the one opened in rtfile.
            if (OnBeginGroup) OnBeginGroup();
            accept(tokGroupStart);
            ++depth;
        } else if (token_ == tokGroupEnd) {
            // Text that ends a group is the group's last words: report it.
            flush(pending);
            if (OnEndGroup) OnEndGroup();
            accept(tokGroupEnd);
            // Closing the outer group ends the parse, and anything after it is never read.
            if (depth == 0) return;
            --depth;
        } else {
            // Control bytes, raw line breaks and tabs included, are dropped: a tab must be written
            // as \tab.
            if (token_ >= 32) pending.push_back(static_cast<char>(token_));
            getch();
        }
    }
}

void TRTFParser::control_word(std::string& word, bool& hasParameter, int& parameter)
{
    word.clear();
    hasParameter = false;
    parameter = 0;
    accept(tokControl);
    // "\'e9" gives the word "\'" with parameter 233. If a hex digit is missing, hasParameter is
    // false and the reader ignores the escape.
    if (token_ == '\'') {
        accept('\'');
        word = "\\'";
        hasParameter = accept_hex_char(parameter);
        return;
    }
    // "\*" marks an ignorable destination: it is a symbol of its own, so the
    // asterisk never turns into text.
    if (token_ == '-' || token_ == ':' || token_ == '_' || token_ == '|' || token_ == '~' || token_ == '*') {
        // A symbol takes no parameter and no delimiting space.
        word = std::string("\\") + static_cast<char>(token_);
        getch();
        return;
    }
    // A backslash before a line break is a paragraph mark in RTF.
    if (token_ == '\n' || token_ == '\r') {
        word = "par";
        getch();
        return;
    }
    // A word is its letters, an optional signed number and one delimiting space: "\fs24 Hello"
    // gives "fs" with 24, and "Hello" is content.
    accept_alpha(word);
    hasParameter = accept_num(parameter);
    accept(' ');
}

void TRTFParser::accept_alpha(std::string& word)
{
    while (token_ != tokEnd && token_ < 256 && isAsciiLetter(token_)) {
        word.push_back(static_cast<char>(token_));
        getch();
    }
}

bool TRTFParser::accept_num(int& value)
{
    value = 0;
    bool negative = false;
    if (token_ == '-') {
        negative = true;
        getch();
    }
    bool digits = false;
    while (token_ != tokEnd && token_ < 256 && isDigit(token_)) {
        digits = true;
        // Saturate before multiplying, so a long run of digits cannot overflow.
        if (value < maxParameter) value = value * 10 + (token_ - '0');
        if (value > maxParameter) value = maxParameter;
        getch();
    }
    // A negative number saturates at -maxParameter, because the sign is applied after the cap.
    if (negative) value = -value;
    return digits;
}

bool TRTFParser::accept_hex_char(int& value)
{
    value = 0;
    // Only byte tokens can be hex digits; the end of the text or a group token ends the escape.
    if (token_ == tokEnd || token_ >= 256) return false;
    const int high = hexValue(token_);
    if (high < 0) return false;
    getch();
    const int low = (token_ == tokEnd || token_ >= 256) ? -1 : hexValue(token_);
    if (low < 0) return false;
    getch();
    // "e9" gives 14 × 16 + 9 = 233.
    value = high * 16 + low;
    return true;
}
