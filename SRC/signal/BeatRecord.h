#pragma once
// The compact beat record shared by the live beat ring and the study's beat
// file: 20 bytes of beat values, then 52 bytes per lead, little-endian.
#include "signal/TBeat.h"

namespace beatrecord {

constexpr int headerBytes = 20;
constexpr int leadBytes = 52;
constexpr int classIdOffset = 16;

// An absent ST slope is written as this sentinel; the file keeps room for
// steeper slopes than the ring.
constexpr int ringSlopeSentinel = -1000;
constexpr int fileSlopeSentinel = -10000;
constexpr int stLevelSentinel = -1000;

inline int recordSize(int channelCount)
{
    return headerBytes + leadBytes * channelCount;
}

// Writes every byte of the record (reserved bytes as zero).
void encode(const TBeat& beat, unsigned char* record, int channelCount, int slopeSentinel);

// Fills the fields the record holds; a lead value stored as "absent" leaves
// whatever `beat` held, so callers pass a cleared beat.
void decode(const unsigned char* record, TBeat& beat, int channelCount, int slopeSentinel);

} // namespace beatrecord
