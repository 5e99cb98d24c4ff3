// The compact beat record: a record made by hand from the stated layout
// decodes as stated, and encoding gives exactly those bytes back.
#include "signal/BeatRecord.h"

#include "platform/base/LittleEndian.h"
#include "signal/TBufferedSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace beatrecord;

// Two leads: 20 + 2 x 52 = 124 bytes.
std::vector<unsigned char> handMadeRecord()
{
    std::vector<unsigned char> r(recordSize(2), 0);
    le::putI32(&r[0], 12345);  // time ms
    le::putI16(&r[4], 600);    // duration ms
    le::putI16(&r[6], 800);    // RR ms
    le::putI16(&r[8], 810);    // mean RR ms
    le::putF32(&r[12], 75.5f); // heart rate
    le::putI32(&r[16], 3);     // class id
    unsigned char* lead1 = &r[20 + 52];
    le::putI32(lead1 + 0, 12400);  // fiducial
    le::putI32(lead1 + 4, 0);      // P absent
    le::putI32(lead1 + 8, 12380);  // Q
    le::putI32(lead1 + 12, 12400); // R
    le::putI32(lead1 + 16, 12420); // S
    le::putI32(lead1 + 20, 12700); // T
    le::putI16(lead1 + 24, -1);    // P polarity
    le::putI16(lead1 + 26, 1);     // QRS polarity
    le::putI16(lead1 + 28, 0);     // T polarity
    le::putF32(lead1 + 32, 1.0f);  // detected
    le::putF32(lead1 + 36, -1.0f); // reserved
    le::putI16(lead1 + 40, -25);   // ST level
    le::putI16(lead1 + 42, -1500); // ST slope: below the ring's sentinel
    le::putI16(lead1 + 44, 90);    // QRS width
    le::putI16(lead1 + 46, 0);     // QRS amplitude absent
    le::putI16(lead1 + 48, 160);   // PR
    le::putI16(lead1 + 50, 380);   // QT
    unsigned char* lead0 = &r[20];
    le::putI32(lead0 + 0, -1000);  // unset fiducial
    le::putI16(lead0 + 40, -1000); // ST level absent
    le::putI16(lead0 + 42, -10000);
    return r;
}

TEST(BeatRecord, handMadeRecordDecodesAsStated)
{
    TBufferedSignal<short> signal(16, 32, 2, 250);
    const auto r = handMadeRecord();
    TBeat beat(0, &signal);
    decode(r.data(), beat, 2, fileSlopeSentinel);
    EXPECT_DOUBLE_EQ(beat.time, 12.345);
    EXPECT_DOUBLE_EQ(beat.duration, 0.6);
    EXPECT_DOUBLE_EQ(beat.getValue(TBeat::bvRR), 0.8);
    EXPECT_TRUE(beat.valueFlags[TBeat::bvMeanRR]);
    EXPECT_DOUBLE_EQ(beat.getValue(TBeat::bvHeartRate), 75.5);
    EXPECT_EQ(beat.classId, 3);
    EXPECT_TRUE(beat.valid);

    EXPECT_DOUBLE_EQ(beat.getLeadValue(1, TBeat::lvFiducial), 12.4);
    EXPECT_FALSE(beat.hasLeadValue(1, TBeat::lvP));
    EXPECT_DOUBLE_EQ(beat.getLeadValue(1, TBeat::lvQ), 12.38);
    EXPECT_DOUBLE_EQ(beat.getLeadValue(1, TBeat::lvT), 12.7);
    EXPECT_EQ(beat.getLeadValue(1, TBeat::lvPPolarity), -1.0);
    EXPECT_EQ(beat.getLeadValue(1, TBeat::lvQRSPolarity), 1.0);
    EXPECT_TRUE(beat.hasLeadValue(1, TBeat::lvTPolarity));
    EXPECT_EQ(beat.getLeadValue(1, TBeat::lvDetected), 1.0);
    EXPECT_EQ(beat.getLeadValue(1, TBeat::lvSTLevel), -25.0);
    EXPECT_EQ(beat.getLeadValue(1, TBeat::lvSTSlope), -1500.0);
    EXPECT_DOUBLE_EQ(beat.getLeadValue(1, TBeat::lvQRSWidth), 0.09);
    EXPECT_FALSE(beat.hasLeadValue(1, TBeat::lvQRSAmplitude));
    EXPECT_DOUBLE_EQ(beat.getLeadValue(1, TBeat::lvQTInterval), 0.38);

    // Fiducials, polarities and the two floats always read as present.
    EXPECT_TRUE(beat.hasLeadValue(0, TBeat::lvFiducial));
    EXPECT_EQ(beat.getLeadValue(0, TBeat::lvFiducial), -1.0);
    EXPECT_FALSE(beat.hasLeadValue(0, TBeat::lvSTLevel));
    EXPECT_FALSE(beat.hasLeadValue(0, TBeat::lvSTSlope));

    // The ring's sentinel is higher: -1500 means "absent" there.
    TBeat fromRing(0, &signal);
    decode(r.data(), fromRing, 2, ringSlopeSentinel);
    EXPECT_FALSE(fromRing.hasLeadValue(1, TBeat::lvSTSlope));
}

TEST(BeatRecord, decodedBeatEncodesToTheSameBytes)
{
    TBufferedSignal<short> signal(16, 32, 2, 250);
    const auto r = handMadeRecord();
    TBeat beat(0, &signal);
    decode(r.data(), beat, 2, fileSlopeSentinel);
    std::vector<unsigned char> again(r.size(), 0xAA);
    encode(beat, again.data(), 2, fileSlopeSentinel);
    EXPECT_EQ(again, r);
}

TEST(BeatRecord, unsetValuesGetTheirSentinels)
{
    TBufferedSignal<short> signal(16, 32, 1, 250);
    TBeat beat(0, &signal);
    beat.setLeadValue(0, TBeat::lvR, 1.5);
    std::vector<unsigned char> r(recordSize(1), 0xAA);
    encode(beat, r.data(), 1, fileSlopeSentinel);
    EXPECT_EQ(le::getI16(&r[6]), -1000);        // RR value stored even unset
    EXPECT_EQ(le::getI32(&r[20 + 0]), -1000);   // fiducial
    EXPECT_EQ(le::getI32(&r[20 + 4]), 0);       // P unset
    EXPECT_EQ(le::getI32(&r[20 + 12]), 1500);   // R
    EXPECT_EQ(le::getI16(&r[20 + 24]), -1);     // polarities stored truncated
    EXPECT_EQ(le::getI16(&r[20 + 40]), -1000);
    EXPECT_EQ(le::getI16(&r[20 + 42]), -10000);
    EXPECT_EQ(le::getI16(&r[10]), 0);           // reserved bytes are zero
    EXPECT_EQ(le::getI16(&r[20 + 30]), 0);
    encode(beat, r.data(), 1, ringSlopeSentinel);
    EXPECT_EQ(le::getI16(&r[20 + 42]), -1000);
}

// Times go to the nearest millisecond, so a value read back (a hair below
// the exact millisecond) survives any number of rewrites.
TEST(BeatRecord, millisecondsSurviveRewrites)
{
    TBufferedSignal<short> signal(16, 32, 1, 250);
    TBeat beat(0, &signal);
    for (int ms : {4039, 1, 999, 12345, 2147483}) {
        beat.time = ms * 0.001;
        beat.setLeadValue(0, TBeat::lvQTInterval, ms % 30000 * 0.001);
        std::vector<unsigned char> r(recordSize(1));
        for (int rewrite = 0; rewrite < 5; ++rewrite) {
            encode(beat, r.data(), 1, fileSlopeSentinel);
            TBeat back(0, &signal);
            decode(r.data(), back, 1, fileSlopeSentinel);
            beat = back;
        }
        EXPECT_EQ(le::getI32(&r[0]), ms);
        EXPECT_EQ(le::getI16(&r[20 + 50]), ms % 30000);
    }
    beat.time = 12.3456;
    std::vector<unsigned char> r(recordSize(1));
    encode(beat, r.data(), 1, fileSlopeSentinel);
    EXPECT_EQ(le::getI32(&r[0]), 12346);
}

TEST(BeatRecord, outOfRangeValuesAreDefined)
{
    TBufferedSignal<short> signal(16, 32, 1, 250);
    TBeat beat(0, &signal);
    beat.duration = 40.0;          // beyond 16 bits of ms: low 16 bits kept
    beat.time = 1e12;              // beyond 32 bits: clamped
    beat.values[TBeat::bvRR] = std::nan("");
    std::vector<unsigned char> r(recordSize(1));
    encode(beat, r.data(), 1, fileSlopeSentinel);
    EXPECT_EQ(le::getI16(&r[4]), static_cast<std::int16_t>(40000 & 0xFFFF));
    EXPECT_EQ(le::getI32(&r[0]), 2147483647);
    EXPECT_EQ(le::getI16(&r[6]), 0);

    // A class id below -1 from a foreign file reads as a false beat.
    le::putI32(&r[16], -7);
    TBeat back(0, &signal);
    decode(r.data(), back, 1, fileSlopeSentinel);
    EXPECT_EQ(back.classId, -1);
    EXPECT_FALSE(back.valid);
}

} // namespace
