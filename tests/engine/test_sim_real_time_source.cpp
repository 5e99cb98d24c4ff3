/*
 * Runs the simulated real-time source over temporary recordings of raw doubles, one per channel in
 * each frame, after an optional header. start begins a reader that converts each double to counts
 * at the given gain and resolution and queues them as little-endian samples of the given byte
 * width. The tests then wait on getAvailable and take the samples with read. They cover clipping
 * and truncation, byte width, looping over whole frames, start and stop in any order, and failures
 * that either throw from start or only show up later as isOk turning false.
 */
#include "engine/TSimRealTimeSourceDouble.h"
#include "platform/base/Errors.h"
#include "support/WaitFor.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Lays out each double's 64-bit pattern low byte first, eight bytes per value, as the recording
// format the source reads.
std::string encodeDoubles(const std::vector<double>& values)
{
    std::string bytes;
    for (double v : values) {
        const auto bits = std::bit_cast<uint64_t>(v);
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    return bytes;
}

// Waits until the source holds at least bytes bytes (or gives up after 5 s)
// and reads exactly that many.
std::string readBytes(TSource& source, int bytes)
{
    waitFor([&] { return source.getAvailable() >= bytes; });
    std::string out(static_cast<size_t>(bytes), '\0');
    // A short read would leave trailing zero bytes in out, so the count returned is checked as
    // well.
    EXPECT_EQ(source.read(out.data(), bytes), bytes);
    return out;
}

std::vector<int> decodeShorts(const std::string& bytes)
{
    std::vector<int> out;
    // The i + 1 bound drops a trailing odd byte. The cast through int16_t sign-extends, so 0xFE00
    // decodes to -512.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto v = static_cast<uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8));
        out.push_back(static_cast<int16_t>(v));
    }
    return out;
}

// Returns waitFor's result: true only if isOk turns false before the wait gives up.
bool becomesNotOk(TSource& source)
{
    return waitFor([&] { return !source.isOk(); });
}

// Each test gets a fresh temporary folder and a recording path inside it. The file exists only if
// the test writes it.
class SimSource : public ::testing::Test {
protected:
    TTempDir dir;
    std::string recording = dir.file("demo.ecg");

};

}  // namespace

TEST_F(SimSource, convertsToTenBitCountsWithClippingAndTruncation)
{
    writeFileBytes(recording, encodeDoubles({2.0, -2.0, 0.0039, -0.0039, 1.0, 3.5}));
    TSimRealTimeSourceDouble source(recording.c_str(), 6, 250, 2.0, 2, 10, 0);
    source.setPacing(0);
    source.start();
    EXPECT_TRUE(source.isOk());
    // With 256 counts per millivolt, 0.0039 gives 0.998, which truncates to 0. 3.5 gives 896,
    // which clips to 511. Twelve bytes are six two-byte samples.
    EXPECT_EQ(decodeShorts(readBytes(source, 12)), (std::vector<int>{511, -512, 0, 0, 256, 511}));
    EXPECT_EQ(source.getChannelCount(), 6);
    EXPECT_EQ(source.getSampleRate(), 250);
    EXPECT_EQ(source.getBytesPerSample(), 2);
    EXPECT_EQ(source.getBitsPerSample(), 10);
}

TEST_F(SimSource, oneByteSamplesKeepTheLowByteOfTheCount)
{
    writeFileBytes(recording, encodeDoubles({0.25, -0.25, 1.0}));
    TSimRealTimeSourceDouble source(recording.c_str(), 3, 250, 2.0, 1, 10, 0);
    source.setPacing(0);
    source.start();
    const std::string bytes = readBytes(source, 3);
    // 0.25 mV is 64 counts. 1.0 mV is 256, or 0x0100, and keeping only its low byte leaves 0.
    EXPECT_EQ(static_cast<int8_t>(bytes[0]), 64);
    EXPECT_EQ(static_cast<int8_t>(bytes[1]), -64);
    EXPECT_EQ(static_cast<int8_t>(bytes[2]), 0);  // 256 does not fit a byte
}

TEST_F(SimSource, loopsOverWholeFramesAndNeverDeliversThePartialOne)
{
    // 2.5 frames of two channels after a 3-byte header.
    writeFileBytes(recording, "HDR" + encodeDoubles({0.01, 0.02, 0.03, 0.04, 0.05}));
    TSimRealTimeSourceDouble source(recording.c_str(), 2, 250, 2.0, 2, 10, 3);
    source.setPacing(0);
    source.start();
    // Twenty-four bytes are twelve samples, so the two whole frames appear three times. The values
    // are 0.01 to 0.04 mV times 256, truncated: 2.56, 5.12, 7.68 and 10.24 become 2, 5, 7 and 10.
    // The fifth value, 0.05, sits in the partial frame and never appears.
    const std::vector<int> frames = decodeShorts(readBytes(source, 4 * 6));
    EXPECT_EQ(frames, (std::vector<int>{2, 5, 7, 10, 2, 5, 7, 10, 2, 5, 7, 10}));
}

TEST_F(SimSource, restartReplaysFromTheFirstFrame_andRepeatedStartOrStopDoNothing)
{
    writeFileBytes(recording, encodeDoubles({0.01, 0.02, 0.03, 0.04, 0.05, 0.06}));
    TSimRealTimeSourceDouble source(recording.c_str(), 1, 250, 2.0, 2, 10, 0);
    // Stopping a source that was never started is harmless: it stays not ok, holds nothing, and
    // read returns 0.
    source.stop();  // stopped: nothing happens
    EXPECT_FALSE(source.isOk());
    EXPECT_EQ(source.getAvailable(), 0);
    char byte = 0;
    EXPECT_EQ(source.read(&byte, 1), 0);

    source.start();
    EXPECT_EQ(decodeShorts(readBytes(source, 6)), (std::vector<int>{2, 5, 7}));
    // The second start leaves the running reader and its queue alone, so the next sample continues
    // with 10 instead of going back to 2.
    source.start();  // started: keeps its reader and queue
    EXPECT_EQ(decodeShorts(readBytes(source, 2)), (std::vector<int>{10}));
    source.stop();
    EXPECT_FALSE(source.isOk());
    EXPECT_EQ(source.getAvailable(), 0);
    source.stop();
    // After a stop, start begins again at the first frame.
    source.start();
    EXPECT_EQ(decodeShorts(readBytes(source, 4)), (std::vector<int>{2, 5}));
}

TEST_F(SimSource, missingRecordingFailsToStart_andALaterStartStillWorks)
{
    TSimRealTimeSourceDouble source(recording.c_str(), 1, 250, 2.0, 2, 10, 0);
    try {
        // A missing file makes start throw at once rather than fail later in the reader.
        source.start();
        FAIL() << "start must fail without a recording";
    } catch (const ETextError& e) {
        EXPECT_STREQ(e.what(), "no se pudo abrir el archivo");
    }
    EXPECT_FALSE(source.isOk());
    EXPECT_EQ(source.getAvailable(), 0);

    writeFileBytes(recording, encodeDoubles({1.0}));
    source.setPacing(0);
    source.start();
    EXPECT_TRUE(source.isOk());
    EXPECT_EQ(decodeShorts(readBytes(source, 2)), (std::vector<int>{256}));
}

TEST_F(SimSource, readerThatCannotDeliverEndsNotOkInsteadOfStayingSilent)
{
    struct Case {
        const char* what;
        std::string bytes;
        int channels;
        int bytesPerSample;
        int headerOffset;
    };
    // Each of these starts without throwing, and the reader then ends. Four-byte samples are
    // unsupported. Thirteen channels need 104 bytes per frame but the file holds 16. The empty
    // file holds nothing. A 64-byte header lies past an 8-byte file.
    const Case cases[] = {
        {"unsupported sample size", encodeDoubles({1.0, 1.0}), 1, 4, 0},
        {"less than one frame", encodeDoubles({1.0, 1.0}), 13, 2, 0},
        {"empty recording", "", 1, 2, 0},
        {"header beyond the end", encodeDoubles({1.0}), 1, 2, 64},
    };
    for (const Case& c : cases) {
        writeFileBytes(recording, c.bytes);
        TSimRealTimeSourceDouble source(recording.c_str(), c.channels, 250, 2.0, c.bytesPerSample, 10,
                                        c.headerOffset);
        // Here the failure shows only through isOk and getAvailable, never as an exception from
        // start.
        source.start();
        EXPECT_TRUE(becomesNotOk(source)) << c.what;
        EXPECT_EQ(source.getAvailable(), 0) << c.what;
        source.stop();
    }
}

TEST_F(SimSource, unreadableRecordingEndsNotOk)
{
    // A folder opens for reading on Linux but every read fails.
    TSimRealTimeSourceDouble source(dir.path().c_str(), 1, 250, 2.0, 2, 10, 0);
    source.start();
    EXPECT_TRUE(becomesNotOk(source));
    EXPECT_EQ(source.getAvailable(), 0);
}

TEST_F(SimSource, stopEndsAPacedReaderPromptly)
{
    // Holds 1300 doubles, which are 100 frames of 13 channels.
    writeFileBytes(recording, encodeDoubles(std::vector<double>(13 * 100, 0.5)));
    TSimRealTimeSourceDouble source(recording.c_str(), 13, 250, 2.0, 2, 10, 0);
    // A thousandth of real time: each of the reader's sleeps between bursts
    // lasts some 25 seconds, so a stop that waits one out takes that long,
    // while one that wakes the reader takes a fraction of a millisecond and
    // a busy machine never stretches it to seconds.
    source.setPacing(0.001);
    source.start();
    ASSERT_TRUE(waitFor([&] { return source.getAvailable() > 0; })) << "the reader is under way";
    const auto before = std::chrono::steady_clock::now();
    source.stop();
    // A stop that had to wait out one of the roughly 25 s sleeps would fail this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}
