/*
 * Packs a TBeat into the fixed little-endian beat record and unpacks it again: a 20-byte header of
 * beat values, then one 52-byte block per lead. Times and intervals go in as whole milliseconds
 * and come back as seconds. An absent lead value is written as a marker: 0 for wave times,
 * intervals and QRS amplitude, stLevelSentinel for ST level, and the caller's slopeSentinel for ST
 * slope. decode treats any value at or below its marker as absent. encode and decode must
 * therefore get the same channelCount and slopeSentinel.
 */
#include "signal/BeatRecord.h"

#include "platform/base/LittleEndian.h"
#include "signal/SampleMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace beatrecord {

namespace {

// Times and intervals are whole milliseconds. They are rounded, not
// truncated: a value read back as ms x 0.001 is a hair below the exact
// millisecond, and truncating it again would lose 1 ms on every rewrite.
std::int32_t ms32(double seconds)
{
    // Example: 0.123 s read back may be 0.12299999..., which times 1000 is 122.99999...; rounding
    // gives 123 again, where truncation would give 122.
    return samplemath::truncateToInt(std::round(seconds * 1000.0));
}

// 16-bit fields keep the low 16 bits, as the record has always done.
std::int16_t low16(std::int32_t v)
{
    // Values past the 16-bit range wrap rather than clip; 40000 ms keeps its low bits and reads
    // back as -25536.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v)));
}

std::int16_t ms16(double seconds)
{
    return low16(ms32(seconds));
}

// Counts are made whole by samplemath::truncateToInt before the low 16 bits are kept.
std::int16_t counts16(double v)
{
    return low16(samplemath::truncateToInt(v));
}

// offset is the byte position inside one lead's 52-byte block; index is the slot in the beat's
// leadValues and leadValueFlags.
struct TLeadField {
    int offset;
    int index;
};

// Wave times in record order.
constexpr TLeadField waveTimes[] = {{4, TBeat::lvP}, {8, TBeat::lvQ}, {12, TBeat::lvR},
                                    {16, TBeat::lvS}, {20, TBeat::lvT}};
// Polarities lie P, QRS, T, unlike their index order.
constexpr TLeadField polarities[] = {{24, TBeat::lvPPolarity},
                                     {26, TBeat::lvQRSPolarity},
                                     {28, TBeat::lvTPolarity}};
// 16-bit millisecond fields; the QRS amplitude sits at 46, between QRS width and the PR interval.
constexpr TLeadField msIntervals[] = {{44, TBeat::lvQRSWidth},
                                      {48, TBeat::lvPRInterval},
                                      {50, TBeat::lvQTInterval}};

// A negative count writes and reads the header only; a count above TBeat::maxLeads is cut to
// maxLeads, and the record size follows the cut count.
int leadsOf(int channelCount)
{
    return std::clamp(channelCount, 0, TBeat::maxLeads);
}

} // namespace

void encode(const TBeat& beat, unsigned char* record, int channelCount, int slopeSentinel)
{
    const int leads = leadsOf(channelCount);
    // The buffer must hold recordSize of the clamped count. Zeroing it first leaves the unused
    // bytes (10-11 of the header, 30-31 of each lead) as zero.
    std::memset(record, 0, recordSize(leads));

    le::putI32(record + 0, ms32(beat.time));
    le::putI16(record + 4, ms16(beat.duration));
    le::putI16(record + 6, ms16(beat.values[TBeat::bvRR]));
    le::putI16(record + 8, ms16(beat.values[TBeat::bvMeanRR]));
    le::putF32(record + 12, static_cast<float>(beat.values[TBeat::bvHeartRate]));
    le::putI32(record + classIdOffset, beat.classId);

    for (int c = 0; c < leads; ++c) {
        unsigned char* p = record + headerBytes + leadBytes * c;
        const double* v = beat.leadValues[c];
        const bool* flag = beat.leadValueFlags[c];

        le::putI32(p + 0, ms32(v[TBeat::lvFiducial])); // unset: -1000
        for (const TLeadField& f : waveTimes) {
            // decode reads any stored time not above 0 as absent, so a wave time at or before 0 ms
            // does not survive a round trip.
            le::putI32(p + f.offset, flag[f.index] ? ms32(v[f.index]) : 0);
        }
        for (const TLeadField& f : polarities) {
            le::putI16(p + f.offset, counts16(v[f.index]));
        }
        le::putF32(p + 32, static_cast<float>(v[TBeat::lvDetected]));
        le::putF32(p + 36, static_cast<float>(v[TBeat::lvReserved]));
        // An ST level at or below the marker reads back as absent, so one equal to -1000 is lost.
        le::putI16(p + 40, flag[TBeat::lvSTLevel] ? counts16(v[TBeat::lvSTLevel])
                                                  : static_cast<std::int16_t>(stLevelSentinel));
        le::putI16(p + 42, flag[TBeat::lvSTSlope] ? counts16(v[TBeat::lvSTSlope])
                                                  : static_cast<std::int16_t>(slopeSentinel));
        le::putI16(p + 46,
                   flag[TBeat::lvQRSAmplitude] ? counts16(v[TBeat::lvQRSAmplitude]) : 0);
        for (const TLeadField& f : msIntervals) {
            le::putI16(p + f.offset, flag[f.index] ? ms16(v[f.index]) : 0);
        }
    }
}

// Header values and the class id are always set; lead values flagged absent in the record are left
// as the beat held them.
void decode(const unsigned char* record, TBeat& beat, int channelCount, int slopeSentinel)
{
    const int leads = leadsOf(channelCount);

    beat.time = le::getI32(record + 0) * 0.001;
    beat.duration = le::getI16(record + 4) * 0.001;
    beat.values[TBeat::bvRR] = le::getI16(record + 6) * 0.001;
    beat.values[TBeat::bvMeanRR] = le::getI16(record + 8) * 0.001;
    beat.values[TBeat::bvHeartRate] = le::getF32(record + 12);
    // The header holds no absent markers, so every beat value counts as present after a read.
    for (bool& flag : beat.valueFlags) {
        flag = true;
    }
    // Only -1 (a false beat) and classes from 0 up mean anything; a record
    // from an unknown writer with a lower id reads as a false beat rather
    // than as a negative index into somebody's class table.
    beat.classId = std::max<std::int32_t>(le::getI32(record + classIdOffset), -1);
    beat.valid = beat.classId >= 0;

    for (int c = 0; c < leads; ++c) {
        const unsigned char* p = record + headerBytes + leadBytes * c;
        double* v = beat.leadValues[c];
        bool* flag = beat.leadValueFlags[c];
        auto setAlways = [&](int index, double value) {
            v[index] = value;
            flag[index] = true;
        };
        // When absent, setWhen changes neither the value nor its flag; this is why callers pass a
        // cleared beat.
        auto setWhen = [&](bool present, int index, double value) {
            if (present) {
                setAlways(index, value);
            }
        };

        setAlways(TBeat::lvFiducial, le::getI32(p + 0) * 0.001);
        for (const TLeadField& f : waveTimes) {
            const std::int32_t ms = le::getI32(p + f.offset);
            setWhen(ms > 0, f.index, ms * 0.001);
        }
        for (const TLeadField& f : polarities) {
            setAlways(f.index, le::getI16(p + f.offset));
        }
        setAlways(TBeat::lvDetected, le::getF32(p + 32));
        setAlways(TBeat::lvReserved, le::getF32(p + 36));
        const int stLevel = le::getI16(p + 40);
        setWhen(stLevel > stLevelSentinel, TBeat::lvSTLevel, stLevel);
        const int stSlope = le::getI16(p + 42);
        // With the ring's -1000, a slope of -1000 or below reads as absent; with the file's
        // -10000, slopes down to -9999 survive.
        setWhen(stSlope > slopeSentinel, TBeat::lvSTSlope, stSlope);
        const int amplitude = le::getI16(p + 46);
        setWhen(amplitude > 0, TBeat::lvQRSAmplitude, amplitude);
        for (const TLeadField& f : msIntervals) {
            const int ms = le::getI16(p + f.offset);
            setWhen(ms > 0, f.index, ms * 0.001);
        }
    }
}

} // namespace beatrecord
