#pragma once
// Small reader of RTF text: it recognises the document header, groups,
// control words and symbols, hexadecimal escapes and plain text, and reports
// them through events in text order. It builds no document of its own; the
// content reader on top of it gives the text its formatting.
//
// Conclusions are medical text that may come from files made elsewhere, so
// the reader takes any byte string: groups are followed with a counter, not
// with recursion, a missing closing brace ends the document at the end of the
// text, numbers saturate instead of overflowing, and every byte that is not
// a backslash or a brace is text.
#include <cstddef>
#include <functional>
#include <string>

class TRTFParser {
public:
    using TGroupEvent = std::function<void()>;
    using TControlWordEvent = std::function<void(const std::string& word, bool hasParameter, int parameter)>;
    using TContentEvent = std::function<void(const std::string& text)>;

    explicit TRTFParser(std::string rtf);

    // True when the text starts with the RTF header. Raises the events
    // synchronously; an exception thrown by a handler leaves Parse.
    bool Parse();

    TGroupEvent OnBeginGroup;
    TGroupEvent OnEndGroup;
    TControlWordEvent OnControlWord;
    TContentEvent OnContent;

    int version() const { return version_; }
    const std::string& characterSet() const { return characterSet_; }

    // Largest magnitude of a control word's parameter; RTF parameters are
    // signed 16-bit values, so nothing real is cut.
    static constexpr int maxParameter = 32767;

private:
    // Tokens beyond the byte range, so that every byte of the text, 220, 251
    // and 253 included, stays a character.
    enum : int { tokEnd = -1, tokControl = 256, tokGroupStart = 257, tokGroupEnd = 258 };

    void getch();
    void accept(int token);
    bool rtfile();
    void content1();
    void control_word(std::string& word, bool& hasParameter, int& parameter);
    void accept_alpha(std::string& word);
    bool accept_num(int& value);
    bool accept_hex_char(int& value);
    void flush(std::string& pending);

    std::string rtf_;
    std::size_t position_ = 0;
    int token_ = tokEnd;
    int version_ = 0;
    std::string characterSet_;
};
