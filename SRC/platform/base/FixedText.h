#pragma once
// Fixed-width text fields (char[N]) of records and binary files.
//
// A text is stored cut to N - 1 bytes so that a zero always follows it, and
// the cut never splits a UTF-8 character. Readers still stop at N bytes when
// a field (from an older file) has no zero at all.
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

// A field of the same width held as a string: it stores and reads like a
// char[N] field, without N bytes in memory for a text that is usually short
// (a summary's conclusion has room for 2,000 bytes and ten thousand of them
// stay loaded).
template <size_t N>
struct TBoundedText {
    static constexpr size_t width = N;
    std::string text;

    bool operator==(const TBoundedText&) const = default;
};

template <size_t N>
void store(TBoundedText<N>& field, std::string_view text)
{
    // What a char[N] field would hand back: the cut text up to a zero byte.
    const std::string_view cut = cutUtf8(text, N - 1);
    field.text.assign(cut.substr(0, cut.find('\0')));
}

template <size_t N>
std::string read(const TBoundedText<N>& field)
{
    return field.text;
}

}  // namespace fixedtext
