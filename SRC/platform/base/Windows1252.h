#pragma once
// Windows-1252 is the code page of RTF text from the rich edit and of the
// PDF standard fonts (WinAnsi); the rest of the product speaks UTF-8.
#include <string>
#include <string_view>

// The Unicode character of one Windows-1252 byte (the five unassigned bytes
// map to themselves, as Windows does).
char32_t windows1252ToUnicode(unsigned char byte);

// The Windows-1252 byte of a character, or -1 when the code page lacks it.
int unicodeToWindows1252(char32_t character);

void appendUtf8(std::string& out, char32_t character);
std::string windows1252ToUtf8(std::string_view text);

// Characters outside the code page become `replacement`; malformed UTF-8
// bytes too, one per byte, so nothing is silently dropped.
std::string utf8ToWindows1252(std::string_view text, char replacement = '?');

// Decodes UTF-8 into characters; a malformed byte gives U+FFFD.
std::u32string utf8ToUnicode(std::string_view text);
