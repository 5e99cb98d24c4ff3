/*
 * Encodes and decodes the report objects' stream fields over a QIODevice, little-endian and
 * without padding. Each writer and reader call ends in put or get. These throw ETextError when the
 * device moves fewer bytes than asked, so a short stream fails at the field where it ends.
 * getCount, getDoubles and getI32s check a count against the bytes left before sizing a buffer.
 */
#include "reports/objects/TObjectStream.h"

#include "platform/base/Errors.h"
#include "platform/base/FixedText.h"
#include "signal/LittleEndian.h"

#include <cstring>
#include <limits>

namespace {

[[noreturn]] void refuse()
{
    throw ETextError("invalid report object stream");
}

// memcpy takes the double's bit pattern without breaking aliasing rules. putDouble then writes the
// low word first, so the eight bytes are little-endian on any host.
std::uint64_t doubleBits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

void TObjectWriter::put(const unsigned char* bytes, std::size_t count)
{
    if (count == 0) return;
    // A short or failed write throws; no retry is made.
    if (device.write(reinterpret_cast<const char*>(bytes), static_cast<qint64>(count)) !=
        static_cast<qint64>(count))
        throw ETextError("error writing report object stream");
}

void TObjectWriter::putI32(std::int32_t value)
{
    unsigned char b[4];
    le::putI32(b, value);
    put(b, 4);
}

void TObjectWriter::putByte(std::uint8_t value) { put(&value, 1); }

void TObjectWriter::putDouble(double value)
{
    const std::uint64_t bits = doubleBits(value);
    unsigned char b[8];
    le::putU32(b, static_cast<std::uint32_t>(bits));
    le::putU32(b + 4, static_cast<std::uint32_t>(bits >> 32));
    put(b, 8);
}

void TObjectWriter::putDoubles(const std::vector<double>& values)
{
    for (double v : values) putDouble(v);
}

void TObjectWriter::putI16s(const std::int16_t* values, std::size_t count)
{
    std::vector<unsigned char> bytes(count * 2);
    for (std::size_t i = 0; i < count; ++i) le::putI16(bytes.data() + 2 * i, values[i]);
    put(bytes.data(), bytes.size());
}

void TObjectWriter::putI32s(const std::vector<std::int32_t>& values)
{
    for (std::int32_t v : values) putI32(v);
}

void TObjectWriter::putText(const std::string& text, std::size_t width)
{
    std::vector<char> field(width);
    fixedtext::store(field.data(), width, text);
    put(reinterpret_cast<const unsigned char*>(field.data()), width);
}

void TObjectWriter::putZeros(std::size_t count)
{
    const std::vector<unsigned char> zeros(count, 0);
    put(zeros.data(), count);
}

void TObjectReader::get(unsigned char* bytes, std::size_t count)
{
    if (count == 0) return;
    if (device.read(reinterpret_cast<char*>(bytes), static_cast<qint64>(count)) !=
        static_cast<qint64>(count))
        refuse();
}

std::int32_t TObjectReader::getI32()
{
    unsigned char b[4];
    get(b, 4);
    return le::getI32(b);
}

std::uint8_t TObjectReader::getByte()
{
    unsigned char b;
    get(&b, 1);
    return b;
}

double TObjectReader::getDouble()
{
    unsigned char b[8];
    get(b, 8);
    // Rebuilds the 64-bit pattern low word first, the mirror of putDouble.
    const std::uint64_t bits =
        static_cast<std::uint64_t>(le::getU32(b)) | (static_cast<std::uint64_t>(le::getU32(b + 4)) << 32);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

qint64 TObjectReader::remaining() const
{
    // Sequential devices such as pipes and sockets cannot report a size, and requireBytes replaces
    // their -1 with a fixed cap.
    if (device.isSequential()) return -1;
    return device.size() - device.pos();
}

void TObjectReader::requireBytes(std::uint64_t items, std::size_t itemBytes) const
{
    const qint64 left = remaining();
    // A sequential device cannot tell its length; a bound of 256 MB still
    // keeps a hostile count from reserving the machine's memory.
    const std::uint64_t limit =
        left >= 0 ? static_cast<std::uint64_t>(left) : std::uint64_t{256} * 1024 * 1024;
    // Division avoids overflow: 1000 bytes left with 8-byte items admit up to 125 items. On a
    // sequential device the 256 MB cap admits up to 33554432 doubles.
    if (itemBytes != 0 && items > limit / itemBytes) refuse();
}

int TObjectReader::getCount(int maxCount, std::size_t itemBytes)
{
    const std::int32_t count = getI32();
    // The range is checked first, so only non-negative counts reach the unsigned cast in
    // requireBytes.
    if (count < 0 || count > maxCount) refuse();
    requireBytes(static_cast<std::uint64_t>(count), itemBytes);
    return count;
}

std::vector<double> TObjectReader::getDoubles(int count)
{
    // A negative count becomes a huge unsigned value here and is refused.
    requireBytes(static_cast<std::uint64_t>(count), 8);
    std::vector<double> values(static_cast<std::size_t>(count));
    for (double& v : values) v = getDouble();
    return values;
}

void TObjectReader::getI16s(std::int16_t* out, std::size_t count)
{
    std::vector<unsigned char> bytes(count * 2);
    get(bytes.data(), bytes.size());
    for (std::size_t i = 0; i < count; ++i) out[i] = le::getI16(bytes.data() + 2 * i);
}

std::vector<std::int32_t> TObjectReader::getI32s(int count)
{
    requireBytes(static_cast<std::uint64_t>(count), 4);
    std::vector<std::int32_t> values(static_cast<std::size_t>(count));
    for (std::int32_t& v : values) v = getI32();
    return values;
}

std::string TObjectReader::getText(std::size_t width)
{
    std::vector<char> field(width);
    get(reinterpret_cast<unsigned char*>(field.data()), width);
    // The field is read at its full width even when the text ends early, which keeps the following
    // fields in place.
    return fixedtext::read(field.data(), width);
}

void TObjectReader::skip(std::size_t count)
{
    // Skipped bytes are read and discarded, so skipping past the end throws like any short read.
    std::vector<unsigned char> bytes(count);
    get(bytes.data(), count);
}
