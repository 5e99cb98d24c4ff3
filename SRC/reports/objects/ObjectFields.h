#pragma once
// Field helpers of the drawn objects' own part of a stream, over the
// engine's TfrStream: sample and double arrays whose count precedes several
// arrays (so the stream's own counted arrays do not fit), and counts bounded
// by a limit of their own as well as by the bytes left.
#include "reports/engine/TfrStream.h"

#include <cstdint>
#include <vector>

namespace fields {

// An int32 count in [0, maxCount] whose items of itemBytes each still fit in
// the stream; anything else fails before the caller allocates.
int readCount(TfrStream& stream, int maxCount, std::size_t itemBytes);
// Fails unless `items` of itemBytes each are still in the stream.
void require(const TfrStream& stream, std::uint64_t items, std::size_t itemBytes);

void writeI16s(TfrStream& stream, const std::int16_t* values, std::size_t count);
void readI16s(TfrStream& stream, std::int16_t* values, std::size_t count);
// The items only; the count was written before.
void writeDoubles(TfrStream& stream, const std::vector<double>& values);
std::vector<double> readDoubles(TfrStream& stream, int count);
void writeI32s(TfrStream& stream, const std::vector<std::int32_t>& values);
std::vector<std::int32_t> readI32s(TfrStream& stream, int count);
void writeZeros(TfrStream& stream, std::size_t count);
void skip(TfrStream& stream, std::size_t count);

}  // namespace fields
