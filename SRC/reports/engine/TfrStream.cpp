/*
 * Encodes report fields as little-endian bytes appended to one buffer, and decodes them from a
 * read position that only moves forward. Every read first goes through need or readCount, which
 * throw ETextError rather than read past the end or size an array beyond the bytes left. Doubles
 * travel as their raw 64-bit pattern, strings as UTF-8 after an int32 byte count, arrays after an
 * int32 item count, so a reader must ask for fields in exactly the order they were written.
 */
#include "reports/engine/TfrStream.h"

#include "platform/base/Errors.h"
#include "platform/base/FixedText.h"
#include "signal/LittleEndian.h"

#include <cstring>
#include <limits>

TfrStream::TfrStream(QByteArray data) : bytes(std::move(data)) {}

void TfrStream::need(std::size_t n, const char* what) const
{
    if (n > remaining()) throw ETextError(std::string("TfrStream::") + what + " : read past the end of the stream");
}

void TfrStream::writeBytes(const void* p, std::size_t n)
{
    bytes.append(static_cast<const char*>(p), static_cast<qsizetype>(n));
}

void TfrStream::writeU8(std::uint8_t v) { writeBytes(&v, 1); }

void TfrStream::writeI16(std::int16_t v)
{
    unsigned char b[2];
    le::putI16(b, v);
    writeBytes(b, 2);
}

void TfrStream::writeI32(std::int32_t v)
{
    unsigned char b[4];
    le::putI32(b, v);
    writeBytes(b, 4);
}

void TfrStream::writeDouble(double v)
{
    // The double's bits are copied whole and written as two little-endian halves, low word first,
    // so the value is restored bit for bit, NaNs and signed zeros included.
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    unsigned char b[8];
    le::putU32(b, static_cast<std::uint32_t>(bits));
    le::putU32(b + 4, static_cast<std::uint32_t>(bits >> 32));
    writeBytes(b, 8);
}

void TfrStream::writeFixedText(std::string_view text, std::size_t width)
{
    // The field starts all zeros, so whatever store leaves unwritten pads out to exactly width
    // bytes.
    std::string field(width, '\0');
    fixedtext::store(field.data(), width, text);
    writeBytes(field.data(), width);
}

void TfrStream::writeByteArray(const QByteArray& data)
{
    // The count is written as an int32, so longer data could not be read back.
    if (data.size() > std::numeric_limits<std::int32_t>::max()) throw ETextError("TfrStream::writeByteArray : data too long");
    writeI32(static_cast<std::int32_t>(data.size()));
    writeBytes(data.constData(), static_cast<std::size_t>(data.size()));
}

void TfrStream::writeString(const QString& text) { writeByteArray(text.toUtf8()); }

void TfrStream::writeDoubles(const std::vector<double>& values)
{
    writeI32(static_cast<std::int32_t>(values.size()));
    for (double v : values) writeDouble(v);
}

void TfrStream::writeI16s(const std::vector<std::int16_t>& values)
{
    writeI32(static_cast<std::int32_t>(values.size()));
    for (std::int16_t v : values) writeI16(v);
}

void TfrStream::readBytes(void* p, std::size_t n)
{
    need(n, "readBytes");
    // Nothing to copy from an empty stream (whose data may be null).
    if (n == 0) return;
    std::memcpy(p, bytes.constData() + pos, n);
    pos += n;
}

std::uint8_t TfrStream::readU8()
{
    need(1, "readU8");
    // need has already checked one byte remains, so the index is in range.
    return static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(pos++)]);
}

std::int16_t TfrStream::readI16()
{
    unsigned char b[2];
    readBytes(b, 2);
    return le::getI16(b);
}

std::int32_t TfrStream::readI32()
{
    unsigned char b[4];
    readBytes(b, 4);
    return le::getI32(b);
}

double TfrStream::readDouble()
{
    unsigned char b[8];
    readBytes(b, 8);
    // Reassembles the low and high words in the order writeDouble put them.
    const std::uint64_t bits = static_cast<std::uint64_t>(le::getU32(b)) | (static_cast<std::uint64_t>(le::getU32(b + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::string TfrStream::readFixedText(std::size_t width)
{
    // A fixed field always takes width bytes, whatever length of text it holds.
    need(width, "readFixedText");
    std::string text = fixedtext::read(bytes.constData() + pos, width);
    pos += width;
    return text;
}

std::size_t TfrStream::readCount(std::size_t itemBytes)
{
    const std::int32_t count = readI32();
    if (count < 0) throw ETextError("TfrStream::readCount : negative count");
    const std::size_t n = static_cast<std::size_t>(count);
    // Dividing what is left, rather than multiplying the count, cannot overflow: with 100 bytes
    // left, a count of 13 doubles (8 bytes each) fails since 13 > 100 / 8 = 12. An itemBytes of 0
    // skips the bound.
    if (itemBytes > 0 && n > remaining() / itemBytes) throw ETextError("TfrStream::readCount : count beyond the end of the stream");
    return n;
}

QByteArray TfrStream::readByteArray()
{
    // Bounding by one byte per item ensures the copy below stays within the buffer.
    const std::size_t n = readCount(1);
    QByteArray data(bytes.constData() + pos, static_cast<qsizetype>(n));
    pos += n;
    return data;
}

QString TfrStream::readString() { return QString::fromUtf8(readByteArray()); }

void TfrStream::readDoubles(std::vector<double>& values)
{
    const std::size_t n = readCount(8);
    // Sized only after readCount has bounded n by the bytes left.
    values.assign(n, 0.0);
    for (double& v : values) v = readDouble();
}

void TfrStream::readI16s(std::vector<std::int16_t>& values)
{
    const std::size_t n = readCount(2);
    values.assign(n, 0);
    for (std::int16_t& v : values) v = readI16();
}
