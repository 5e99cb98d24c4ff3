/*
 * Reads and writes the drawn objects' field arrays over a TfrStream, checking each count against
 * the bytes still left before a buffer is sized. readCount bounds a count by the caller's limit
 * and by the remaining bytes. The array readers repeat that byte check, so a count the caller got
 * elsewhere is held to it too. Int16 arrays go through one byte buffer per call, little-endian.
 */
#include "reports/objects/ObjectFields.h"

#include "platform/base/Errors.h"
#include "signal/LittleEndian.h"

namespace fields {

namespace {

[[noreturn]] void refuse(const char* what)
{
    throw ETextError(std::string("report object stream : ") + what);
}

}  // namespace

void require(const TfrStream& stream, std::uint64_t items, std::size_t itemBytes)
{
    // Dividing the bytes left by itemBytes, instead of multiplying items, keeps a huge count from
    // overflowing. For example, 10 bytes left with 4-byte items allow at most 2. A zero itemBytes
    // skips the check.
    if (itemBytes != 0 && items > stream.remaining() / itemBytes) refuse("array beyond the end of the stream");
}

int readCount(TfrStream& stream, int maxCount, std::size_t itemBytes)
{
    const std::int32_t count = stream.readI32();
    if (count < 0 || count > maxCount) refuse("count out of range");
    require(stream, static_cast<std::uint64_t>(count), itemBytes);
    return count;
}

void writeI16s(TfrStream& stream, const std::int16_t* values, std::size_t count)
{
    std::vector<unsigned char> bytes(count * 2);
    for (std::size_t i = 0; i < count; ++i) le::putI16(bytes.data() + 2 * i, values[i]);
    stream.writeBytes(bytes.data(), bytes.size());
}

void readI16s(TfrStream& stream, std::int16_t* values, std::size_t count)
{
    require(stream, count, 2);
    std::vector<unsigned char> bytes(count * 2);
    stream.readBytes(bytes.data(), bytes.size());
    for (std::size_t i = 0; i < count; ++i) values[i] = le::getI16(bytes.data() + 2 * i);
}

void writeDoubles(TfrStream& stream, const std::vector<double>& values)
{
    for (double v : values) stream.writeDouble(v);
}

std::vector<double> readDoubles(TfrStream& stream, int count)
{
    // A negative count is read as an empty array rather than refused.
    require(stream, static_cast<std::uint64_t>(count < 0 ? 0 : count), 8);
    std::vector<double> values(static_cast<std::size_t>(count < 0 ? 0 : count));
    for (double& v : values) v = stream.readDouble();
    return values;
}

void writeI32s(TfrStream& stream, const std::vector<std::int32_t>& values)
{
    for (std::int32_t v : values) stream.writeI32(v);
}

std::vector<std::int32_t> readI32s(TfrStream& stream, int count)
{
    require(stream, static_cast<std::uint64_t>(count < 0 ? 0 : count), 4);
    std::vector<std::int32_t> values(static_cast<std::size_t>(count < 0 ? 0 : count));
    for (std::int32_t& v : values) v = stream.readI32();
    return values;
}

void writeZeros(TfrStream& stream, std::size_t count)
{
    const std::vector<unsigned char> zeros(count, 0);
    stream.writeBytes(zeros.data(), count);
}

void skip(TfrStream& stream, std::size_t count)
{
    std::vector<unsigned char> bytes(count);
    stream.readBytes(bytes.data(), count);
}

}  // namespace fields
