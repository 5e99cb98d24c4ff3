// The study's beat file: record sizes, appends, edits in place, byte-exact
// rewrites, write failures and damaged files.
#include "signal/TRawFileBeatList.h"

#include "platform/base/Errors.h"
#include "signal/TBufferedSignal.h"
#include "support/ErrorText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

// Little-endian int32 at `offset` of a byte string.
int int32At(const std::string& bytes, std::size_t offset)
{
    // Assembles the four bytes lowest first, as the beat file stores its integers; for example,
    // bytes 0xD0 and 0x07 followed by two zeros give 0xD0 | 0x07 << 8 = 2000.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    return static_cast<int>(static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8) |
                            (static_cast<unsigned>(p[2]) << 16) | (static_cast<unsigned>(p[3]) << 24));
}

class BeatFile : public ::testing::Test {
protected:
    // Every beat gets the same duration, RR value and signal, and a lead 0 R time 0.1 s after its
    // own time, so records differ only in time and class; the beat at 2.0 s carries R at 2.1 s.
    TBeat beat(double time, int classId = 0)
    {
        TBeat b(0, &signal);
        b.time = time;
        b.duration = 0.6;
        b.classId = classId;
        b.setValue(TBeat::bvRR, 0.8);
        b.setLeadValue(0, TBeat::lvR, time + 0.1);
        return b;
    }

    TTempDir dir;
    TBufferedSignal<short> signal{16, 32, 13, 250};
    std::string path = dir.file("00000001.beats");
};

TEST_F(BeatFile, appendsWholeRecords)
{
    TRawFileBeatList list(&signal, path.c_str(), 1);
    // Each beat takes 696 bytes. The offsets these tests rely on are time at 0, class id at 16,
    // and lead blocks of 52 bytes starting at 20.
    EXPECT_EQ(list.getRecordSize(), 696);
    EXPECT_EQ(list.getCount(), 0);
    TBeat b = beat(1.0);
    // addBeat returns the index the record lands at, whatever id the beat carries.
    b.id = 42; // not consulted
    EXPECT_EQ(list.addBeat(b), 0);
    EXPECT_EQ(list.addBeat(beat(2.0)), 1);
    EXPECT_EQ(list.addBeat(beat(3.0)), 2);
    EXPECT_EQ(std::filesystem::file_size(path), 3u * 696u);
    const std::string bytes = readFileBytes(path);
    // Times are stored as whole milliseconds. The beat at 2.0 s reads 2000 at the start of the
    // second record, and its lead 0 R time of 2.1 s reads 2100 at 696 + 20 + 12.
    EXPECT_EQ(int32At(bytes, 696 + 0), 2000);      // second record's time
    EXPECT_EQ(int32At(bytes, 696 + 20 + 12), 2100); // its lead I R time

    TBeat out;
    ASSERT_TRUE(list.getBeat(1, out));
    // getBeat sets id to the record's index and points the beat at the list's own signal.
    EXPECT_EQ(out.id, 1);
    EXPECT_EQ(out.signal, &signal);
    EXPECT_DOUBLE_EQ(out.time, 2.0);
    // Index 3 equals the count, so it is refused.
    EXPECT_FALSE(list.getBeat(3, out));
    // The first beat later than 1.5 s is the one at 2.0 s, which has index 1.
    ASSERT_TRUE(list.getBeatAfter(1.5, out));
    EXPECT_EQ(out.id, 1);
}

TEST_F(BeatFile, openingCountsWholeRecordsOnly)
{
    struct Case { std::size_t bytes; int count; };
    // The count is the file size divided by 696, with any remainder dropped: 2*696+100 bytes gives
    // 2, and 695 bytes gives 0.
    for (const Case& c : {Case{2 * 696 + 100, 2}, Case{695, 0}, Case{0, 0}, Case{696, 1}}) {
        writeFileBytes(path, std::string(c.bytes, '\0'));
        TRawFileBeatList list(&signal, path.c_str(), 0);
        EXPECT_EQ(list.getCount(), c.count) << c.bytes;
        TBeat out;
        // When the count is 0 this asks for index -1, which must fail.
        EXPECT_EQ(list.getBeat(c.count - 1, out), c.count > 0);
        EXPECT_FALSE(list.getBeat(c.count, out));
    }
}

TEST_F(BeatFile, editsChangeRecordsInPlace)
{
    {
        // Mode 1 creates the file. The inner scope closes the list before its bytes are read.
        TRawFileBeatList list(&signal, path.c_str(), 1);
        for (double t : {1.0, 2.0, 3.0}) {
            list.addBeat(beat(t, 4));
        }
    }
    const std::string before = readFileBytes(path);
    TRawFileBeatList list(&signal, path.c_str(), 0);
    ASSERT_EQ(list.getCount(), 3);

    // Deleting rewrites only the four class-id bytes of record 1, at 696+16, with -1.
    list.markDeleted(1);
    TBeat out;
    ASSERT_TRUE(list.getBeat(1, out));
    EXPECT_EQ(out.classId, -1);
    EXPECT_FALSE(out.valid);
    std::string bytes = readFileBytes(path);
    EXPECT_EQ(int32At(bytes, 696 + 16), -1);
    // Nothing but the class id changed.
    EXPECT_EQ(bytes.substr(0, 696 + 16), before.substr(0, 696 + 16));
    EXPECT_EQ(bytes.substr(696 + 20), before.substr(696 + 20));

    // Restoring gives class 0, not the 4 the beat was written with.
    list.markRestored(1);
    ASSERT_TRUE(list.getBeat(1, out));
    EXPECT_EQ(out.classId, 0);
    EXPECT_TRUE(out.valid);

    TBeat moved = beat(2.5, 7);
    moved.id = 1;
    // updateBeat overwrites the record whose index equals moved.id.
    list.updateBeat(moved);
    ASSERT_TRUE(list.getBeat(1, out));
    EXPECT_DOUBLE_EQ(out.time, 2.5);
    EXPECT_EQ(out.classId, 7);

    // Out-of-range ids change nothing.
    bytes = readFileBytes(path);
    // Id 5 and -1 fall outside 0..2, and 3 equals the count.
    moved.id = 5;
    list.updateBeat(moved);
    list.markDeleted(-1);
    list.markRestored(3);
    EXPECT_TRUE(sameBytes(readFileBytes(path), bytes));
}

TEST_F(BeatFile, slopeSentinelOfTheFile)
{
    TRawFileBeatList list(&signal, path.c_str(), 1);
    TBeat steep = beat(1.0);
    steep.setLeadValue(3, TBeat::lvSTSlope, -1500.0);
    list.addBeat(steep);
    list.addBeat(beat(2.0));
    TBeat out;
    ASSERT_TRUE(list.getBeat(0, out));
    EXPECT_TRUE(out.hasLeadValue(3, TBeat::lvSTSlope));
    EXPECT_EQ(out.getLeadValue(3, TBeat::lvSTSlope), -1500.0);
    ASSERT_TRUE(list.getBeat(1, out));
    EXPECT_FALSE(out.hasLeadValue(3, TBeat::lvSTSlope));
    EXPECT_FALSE(out.hasLeadValue(3, TBeat::lvSTLevel));
    const std::string bytes = readFileBytes(path);
    // This points at the second record's lead 3 block, 20 + 3*52, at int16 offset 42. An unset
    // slope is stored there as -10000, and a real -1500 must stay distinct from that value.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + 696 + 20 + 3 * 52 + 42);
    EXPECT_EQ(static_cast<short>(p[0] | (p[1] << 8)), -10000);
}

// Reading every beat and writing it back leaves the file byte-identical, so a
// review session that rewrites beats never drifts their times.
TEST_F(BeatFile, readModifyWriteIsByteIdentical)
{
    {
        TRawFileBeatList list(&signal, path.c_str(), 1);
        for (int i = 0; i < 50; ++i) {
            // The times carry fractions of a millisecond, for example 4.8161 s at i=1. The first
            // write turns them into whole milliseconds, and reading them back must give values
            // that write out to the same integers.
            TBeat b = beat(4.039 + i * 0.7771, i % 3);
            b.setValue(TBeat::bvHeartRate, 72.25);
            b.setLeadValue(5, TBeat::lvQTInterval, 0.389 + i * 0.001);
            b.setLeadValue(5, TBeat::lvSTLevel, -12.0);
            b.setLeadValue(5, TBeat::lvQRSPolarity, -1.0);
            list.addBeat(b);
        }
    }
    const std::string original = readFileBytes(path);
    {
        TRawFileBeatList list(&signal, path.c_str(), 0);
        // Three full rounds catch any drift that builds up from one rewrite to the next.
        for (int rewrite = 0; rewrite < 3; ++rewrite) {
            for (int id = 0; id < list.getCount(); ++id) {
                TBeat b;
                ASSERT_TRUE(list.getBeat(id, b));
                list.updateBeat(b);
            }
        }
    }
    EXPECT_TRUE(sameBytes(readFileBytes(path), original));
}

TEST_F(BeatFile, errors)
{
    // Mode 3 is rejected. Mode 0 needs an existing file, and this path has not been created yet.
    EXPECT_EQ(errorText<ETextError>([&] { TRawFileBeatList(&signal, path.c_str(), 3); }), "invalid open mode");
    EXPECT_EQ(errorText<ETextError>([&] { TRawFileBeatList(&signal, path.c_str(), 0); }), "error opening file");
    const std::string noFolder = dir.file("none/x.beats");
    // Mode 1 creates the file but not a missing folder.
    EXPECT_EQ(errorText<ETextError>([&] { TRawFileBeatList(&signal, noFolder.c_str(), 1); }),
              "error creating file");
    if (std::filesystem::exists("/dev/full")) {
        // Opening /dev/full for writing succeeds. Only the first append fails, and the count stays
        // 0.
        TRawFileBeatList full(&signal, "/dev/full", 1);
        EXPECT_EQ(errorText<ETextError>([&] { full.addBeat(beat(1.0)); }), "error writing file");
        EXPECT_EQ(full.getCount(), 0);
    }
}

TEST_F(BeatFile, damagedRecordsGiveDefinedResults)
{
    // A class id far below -1 reads as a false beat; a trailing fragment is
    // overwritten by the next append, keeping records aligned.
    std::string bytes(696 + 300, '\0');
    // Bytes 16..19 are the class id. Written low byte first, they form 0x80000000.
    bytes[16] = static_cast<char>(0x00);
    bytes[17] = static_cast<char>(0x00);
    bytes[18] = static_cast<char>(0x00);
    bytes[19] = static_cast<char>(0x80); // INT_MIN
    writeFileBytes(path, bytes);
    // The file holds one whole record plus a 300-byte fragment, so the count is 1.
    TRawFileBeatList list(&signal, path.c_str(), 0);
    TBeat out;
    ASSERT_TRUE(list.getBeat(0, out));
    EXPECT_EQ(out.classId, -1);
    EXPECT_FALSE(out.valid);
    // The append is written at count*696 = 696, not at the file end of 996.
    EXPECT_EQ(list.addBeat(beat(9.0)), 1);
    EXPECT_EQ(std::filesystem::file_size(path), 2u * 696u); // written over the fragment
    ASSERT_TRUE(list.getBeat(1, out));
    EXPECT_DOUBLE_EQ(out.time, 9.0);

    // The file cut short after opening: a clear error, not a wild read.
    std::filesystem::resize_file(path, 100);
    // The list still counts 2 records. Reading record 1 at offset 696 lies past the 100 bytes
    // left, so it raises an error.
    EXPECT_EQ(errorText<ETextError>([&] { list.getBeat(1, out); }), "error reading file");
}

} // namespace
