#pragma once
// Fixed-width text fields (char[N]) of records and binary files, and the
// text fields of records that the operator types (TBoundedText below).
//
// A char[N] text is stored cut to N - 1 bytes so that a zero always follows
// it, and the cut never splits a UTF-8 character. Readers still stop at N
// bytes when a field (from an older file) has no zero at all.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace fixedtext {

// The longest prefix of text of at most maxBytes bytes that ends on a
// UTF-8 character boundary.
inline std::string_view cutUtf8(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes) return text;
    size_t n = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the
    // character that would be split.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

inline void store(char* field, size_t width, std::string_view text)
{
    std::memset(field, 0, width);
    if (width == 0) return;
    const std::string_view cut = cutUtf8(text, width - 1);
    std::memcpy(field, cut.data(), cut.size());
}

inline std::string read(const char* field, size_t width)
{
    const void* zero = std::memchr(field, 0, width);
    const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : width;
    return std::string(field, n);
}

template <size_t N>
void store(char (&field)[N], std::string_view text)
{
    store(field, N, text);
}

template <size_t N>
std::string read(const char (&field)[N])
{
    return read(field, N);
}

// The longest prefix of text of at most maxCharacters characters (UTF-8
// sequences; a byte that starts none counts as one).
inline std::string_view cutCharacters(std::string_view text, size_t maxCharacters)
{
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (characters == maxCharacters) return text.substr(0, i);
        ++characters;
    }
    return text;
}

// A text field of the files held as a string: it keeps N - 1 characters,
// as the older version's char[N] field did with one byte per character, so
// a name holds as many letters accented or not, and a "€" or a "中" is one
// of them. Without N bytes in memory for a text that is usually short (a
// summary's conclusion has room for 2,000 characters and ten thousand of
// them stay loaded).
template <size_t N>
struct TBoundedText {
    static constexpr size_t width = N;
    std::string text;

    bool operator==(const TBoundedText&) const = default;
};

template <size_t N>
void store(TBoundedText<N>& field, std::string_view text)
{
    // Up to a zero byte, as a char[N] field hands a text back.
    const std::string_view cut = cutCharacters(text, N - 1);
    field.text.assign(cut.substr(0, cut.find('\0')));
}

// How many characters a field keeps.
template <size_t N>
constexpr size_t capacity(const char (&)[N])
{
    return N - 1;
}

template <size_t N>
constexpr size_t capacity(const TBoundedText<N>&)
{
    return N - 1;
}

template <size_t N>
std::string read(const TBoundedText<N>& field)
{
    return field.text;
}

}  // namespace fixedtext
