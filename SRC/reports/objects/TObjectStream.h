#pragma once
// Field codec of the report objects' own part of a stream: little-endian,
// no gaps, arrays after their int32 counts, fixed zero-terminated texts.
//
// Prepared pages and report files may come from another machine or another
// version, so the reader never trusts a count: each one is checked against
// its limit and against the bytes left before anything is allocated.
#include <QIODevice>

#include <cstdint>
#include <string>
#include <vector>

class TObjectWriter {
public:
    explicit TObjectWriter(QIODevice& device) : device(device) {}

    void putI32(std::int32_t value);
    void putByte(std::uint8_t value);
    void putDouble(double value);
    void putDoubles(const std::vector<double>& values);
    void putI16s(const std::int16_t* values, std::size_t count);
    void putI32s(const std::vector<std::int32_t>& values);
    // Cut to width - 1 bytes on a character boundary, zero-padded.
    void putText(const std::string& text, std::size_t width);
    void putZeros(std::size_t count);

private:
    void put(const unsigned char* bytes, std::size_t count);
    QIODevice& device;
};

// Every failure (short stream, count out of range) throws ETextError with the
// fixed text "invalid report object stream"; the object keeps no half-read
// arrays because each loader fills locals first and commits at the end.
class TObjectReader {
public:
    explicit TObjectReader(QIODevice& device) : device(device) {}

    std::int32_t getI32();
    std::uint8_t getByte();
    double getDouble();
    // A count in [0, maxCount] whose itemBytes-sized items still fit in the
    // stream; anything else is refused before the caller allocates.
    int getCount(int maxCount, std::size_t itemBytes);
    std::vector<double> getDoubles(int count);
    void getI16s(std::int16_t* out, std::size_t count);
    std::vector<std::int32_t> getI32s(int count);
    std::string getText(std::size_t width);
    void skip(std::size_t count);
    // Bytes left in the stream, or -1 for a sequential device that cannot tell.
    qint64 remaining() const;
    // Throws unless `items` of itemBytes each can still be read.
    void requireBytes(std::uint64_t items, std::size_t itemBytes) const;

private:
    void get(unsigned char* bytes, std::size_t count);
    QIODevice& device;
};
