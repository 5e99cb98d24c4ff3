#pragma once
// The byte stream that report objects save themselves into and load
// themselves from: little-endian fields without gaps, arrays preceded by
// their int32 counts, fixed zero-terminated text fields.
//
// A stream may come from anywhere (a prepared report kept on disk, a report
// file made by another installation), so every read is checked against the
// bytes left and every count is bounded by them before anything is
// allocated: a damaged count fails with an error instead of asking for
// gigabytes or reading past the end.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TfrStream {
public:
    TfrStream() = default;
    // A stream to read from (and append to), positioned at its start.
    explicit TfrStream(QByteArray data);

    const QByteArray& data() const { return bytes; }
    std::size_t position() const { return pos; }
    std::size_t remaining() const { return static_cast<std::size_t>(bytes.size()) - pos; }
    bool atEnd() const { return remaining() == 0; }
    void rewind() { pos = 0; }

    void writeU8(std::uint8_t v);
    void writeBool(bool v) { writeU8(v ? 1 : 0); }
    void writeI16(std::int16_t v);
    void writeI32(std::int32_t v);
    void writeDouble(double v);
    void writeBytes(const void* p, std::size_t n);
    // width bytes: the text cut to width - 1 bytes (never inside a UTF-8
    // character), then zeros.
    void writeFixedText(std::string_view text, std::size_t width);
    // int32 byte count, then the UTF-8 bytes.
    void writeString(const QString& text);
    void writeByteArray(const QByteArray& data);
    // int32 count, then the items.
    void writeDoubles(const std::vector<double>& values);
    void writeI16s(const std::vector<std::int16_t>& values);

    std::uint8_t readU8();
    bool readBool() { return readU8() != 0; }
    std::int16_t readI16();
    std::int32_t readI32();
    double readDouble();
    void readBytes(void* p, std::size_t n);
    std::string readFixedText(std::size_t width);
    QString readString();
    QByteArray readByteArray();
    // An int32 count of items of itemBytes bytes each that follow in the
    // stream. Fails when the count is negative or more items than the bytes
    // left can hold, so callers may size their arrays from it.
    std::size_t readCount(std::size_t itemBytes);
    // readCount then the items, replacing what values held.
    void readDoubles(std::vector<double>& values);
    void readI16s(std::vector<std::int16_t>& values);

private:
    void need(std::size_t n, const char* what) const;

    QByteArray bytes;
    std::size_t pos = 0;
};
