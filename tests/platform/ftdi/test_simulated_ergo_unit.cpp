#include "platform/ftdi/TSimulatedErgoUnit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using ::testing::ElementsAre;

namespace {

using TClock = std::chrono::steady_clock;

// A waveform whose every sample is recognisable: channel k of frame n has
// the code (n * 10 + k) mod 1024.
TSimulatedErgoUnit::TFrame countingFrame(int64_t n)
{
    TSimulatedErgoUnit::TFrame frame{};
    for (int k = 0; k < TSimulatedErgoUnit::channels; ++k)
        frame[k] = static_cast<uint16_t>((n * 10 + k) % 1024);
    return frame;
}

// The 20 wire bytes of frame n of the counting waveform.
std::vector<uint8_t> countingBytes(int64_t n)
{
    std::vector<uint8_t> bytes;
    const auto frame = countingFrame(n);
    for (int k = 0; k < TSimulatedErgoUnit::channels; ++k) {
        bytes.push_back(static_cast<uint8_t>((k << 4) | (frame[k] >> 8)));
        bytes.push_back(static_cast<uint8_t>(frame[k] & 0xFF));
    }
    return bytes;
}

class SimulatedUnit : public ::testing::Test {
protected:
    SimulatedUnit() : unit(&countingFrame)
    {
        unit.setTimeScale(0.01);  // 3000 ms time-outs last 30 ms
        EXPECT_EQ(unit.open(0), ftdi::ftOk);
        EXPECT_EQ(unit.setTimeouts(3000, 3000), ftdi::ftOk);
    }

    void command(uint8_t byte)
    {
        uint32_t written = 0;
        ASSERT_EQ(unit.write(&byte, 1, written), ftdi::ftOk);
        ASSERT_EQ(written, 1u);
    }

    std::vector<uint8_t> readBytes(uint32_t count)
    {
        std::vector<uint8_t> bytes(count);
        uint32_t received = 0;
        EXPECT_EQ(unit.read(bytes.data(), count, received), ftdi::ftOk);
        bytes.resize(received);
        return bytes;
    }

    std::string readText(uint32_t count)
    {
        const auto bytes = readBytes(count);
        return std::string(bytes.begin(), bytes.end());
    }

    TSimulatedErgoUnit unit;
};

TEST(SimulatedUnitOpen, absentUnitOrOtherIndexIsNotFound)
{
    TSimulatedErgoUnit unit;
    EXPECT_EQ(unit.open(1), ftdi::ftDeviceNotFound);
    unit.setPresent(false);
    EXPECT_EQ(unit.open(0), ftdi::ftDeviceNotFound);
    uint32_t received = 0;
    uint8_t byte = 0;
    EXPECT_EQ(unit.read(&byte, 1, received), ftdi::ftInvalidHandle);
    unit.setPresent(true);
    EXPECT_EQ(unit.open(0), ftdi::ftOk);
    EXPECT_EQ(unit.close(), ftdi::ftOk);
    EXPECT_THAT(unit.callLog(), ElementsAre("open 1 -> status 2", "open 0 -> status 2", "read 1 -> status 1",
                                            "open 0", "close"));
}

TEST_F(SimulatedUnit, answersTheQueryOnlyAtItsOwnRate)
{
    struct Case { uint32_t answerRate; uint32_t linkRate; std::string reply; };
    for (const Case& c : {Case{300000, 300000, "baudrate=300000\r\n"}, Case{250000, 300000, ""},
                          Case{250000, 250000, "baudrate=250000\r\n"}, Case{230400, 230400, "baudrate=230400\r\n"},
                          Case{0, 300000, ""}}) {
        unit.setAnswerRate(c.answerRate);
        unit.setBaudRate(c.linkRate);
        command(0x0F);
        EXPECT_EQ(readText(64), c.reply) << c.answerRate << " at " << c.linkRate;
    }
}

TEST_F(SimulatedUnit, replyTextCanBeReplaced)
{
    unit.setBaudRate(300000);
    unit.setReplyText("baudrate=3");
    command(0x0F);
    EXPECT_EQ(readText(64), "baudrate=3");
}

TEST_F(SimulatedUnit, readTimeOutIsScaled)
{
    const auto start = TClock::now();
    EXPECT_TRUE(readBytes(1).empty());
    const auto elapsed = TClock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(30));
    EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
}

TEST_F(SimulatedUnit, streamsWaveformFramesAtTheirRate)
{
    command(0x01);
    const auto start = TClock::now();
    std::vector<uint8_t> expected;
    for (int n = 0; n < 25; ++n) {
        const auto frame = countingBytes(n);
        expected.insert(expected.end(), frame.begin(), frame.end());
    }
    unit.setTimeScale(1.0);  // a read must be able to wait for 25 frames
    EXPECT_EQ(readBytes(25 * 20), expected);
    // 25 frames at 250 per second take 100 ms.
    const auto elapsed = TClock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(99));
    EXPECT_LT(elapsed, std::chrono::milliseconds(1000));  // generous: the machine may be busy
}

TEST_F(SimulatedUnit, streamFaultsAlterOnlyTheirBytes)
{
    unit.setStartOffset(7);
    unit.dropByte(1, 4);
    unit.setChannelNibble(2, 3, 4);
    command(0x01);
    unit.setTimeScale(1.0);
    const auto got = readBytes(13 + 19 + 20);
    std::vector<uint8_t> expected;
    auto f0 = countingBytes(0);
    expected.insert(expected.end(), f0.begin() + 7, f0.end());
    auto f1 = countingBytes(1);
    f1.erase(f1.begin() + 4);
    expected.insert(expected.end(), f1.begin(), f1.end());
    auto f2 = countingBytes(2);
    f2[6] = static_cast<uint8_t>((f2[6] & 0x0F) | 0x40);
    expected.insert(expected.end(), f2.begin(), f2.end());
    EXPECT_EQ(got, expected);
}

TEST_F(SimulatedUnit, noiseTouchesOnlyTheIgnoredBits)
{
    unit.setIgnoredBitsNoise(true);
    command(0x01);
    unit.setTimeScale(1.0);
    const auto got = readBytes(20 * 20);
    ASSERT_EQ(got.size(), 400u);
    int noisy = 0;
    for (int n = 0; n < 20; ++n) {
        const auto clean = countingBytes(n);
        for (int i = 0; i < 20; ++i) {
            const uint8_t mask = i % 2 == 0 ? 0xF3 : 0xFF;
            EXPECT_EQ(got[n * 20 + i] & mask, clean[i] & mask) << n << ":" << i;
            noisy += (got[n * 20 + i] & ~mask) != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(noisy, 50);  // about three in four of the 200 first bytes
}

TEST_F(SimulatedUnit, failingReadsAnswerAtOnceWithTheirStatus)
{
    unit.failReads(ftdi::ftIoError, 2);
    uint8_t byte = 0;
    uint32_t received = 99;
    // Whole time-outs of 3 s: a failing read that waited one out would take
    // seconds, a read that answers at once a fraction of a millisecond, and
    // a busy machine never stretches that to a second.
    unit.setTimeScale(1.0);
    const auto start = TClock::now();
    EXPECT_EQ(unit.read(&byte, 1, received), ftdi::ftIoError);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(unit.read(&byte, 1, received), ftdi::ftIoError);
    EXPECT_LT(TClock::now() - start, std::chrono::milliseconds(1000));
    unit.setTimeScale(0.01);
    EXPECT_EQ(unit.read(&byte, 1, received), ftdi::ftOk);
    EXPECT_THAT(unit.callLog(), ElementsAre("open 0", "setTimeouts 3000 3000", "read 1 -> status 4",
                                            "read 1 -> status 4", "read 1 -> 0"));
}

TEST_F(SimulatedUnit, silentUnitSendsNothing)
{
    unit.setBaudRate(300000);
    unit.setSilent(true);
    command(0x0F);
    command(0x01);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(readBytes(20).empty());
    unit.setSilent(false);  // plugged in again: the stream goes on
    unit.setTimeScale(1.0);
    EXPECT_EQ(readBytes(20).size(), 20u);
}

// A waveform that fails at frame 3 while frames 0 to 3 are all due at the
// first read (as on a busy machine): the three frames made before the
// failure still reach the host, and only then does the failure surface.
TEST(SimulatedUnitWaveform, failingWaveformDeliversTheFramesMadeBeforeIt)
{
    TSimulatedErgoUnit unit([](int64_t n) {
        if (n == 3)
            throw std::runtime_error("broken frame source");
        return countingFrame(n);
    });
    ASSERT_EQ(unit.open(0), ftdi::ftOk);
    ASSERT_EQ(unit.setTimeouts(3000, 3000), ftdi::ftOk);
    unit.setTimeScale(0.01);
    const uint8_t start = 0x01;
    uint32_t written = 0;
    ASSERT_EQ(unit.write(&start, 1, written), ftdi::ftOk);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));  // 10 frames due

    std::vector<uint8_t> received;
    bool failed = false;
    for (int i = 0; i < 100 && !failed; ++i) {
        uint8_t byte = 0;
        uint32_t n = 0;
        try {
            ASSERT_EQ(unit.read(&byte, 1, n), ftdi::ftOk);
        } catch (const std::runtime_error&) {
            failed = true;
        }
        if (n == 1)
            received.push_back(byte);
    }
    EXPECT_TRUE(failed);
    std::vector<uint8_t> expected;
    for (int n = 0; n < 3; ++n) {
        const auto frame = countingBytes(n);
        expected.insert(expected.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(received, expected);
}

TEST_F(SimulatedUnit, stopLagKeepsFramesComingAfterTheStopCommand)
{
    // A lag far longer than the steps between the stop command and the
    // reads, so that a busy machine's pause between them never outlasts it.
    struct Case { int lagMs; bool streamingAfterStop; };
    for (const Case& c : {Case{0, false}, Case{1500, true}}) {
        unit.setStopLagMs(c.lagMs);
        command(0x01);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        command(0x0E);
        unit.purge(ftdi::purgeRx);
        EXPECT_EQ(unit.isStreaming(), c.streamingAfterStop) << c.lagMs;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        EXPECT_EQ(readBytes(1000).empty(), !c.streamingAfterStop) << c.lagMs;
        std::this_thread::sleep_for(std::chrono::milliseconds(c.lagMs));
        unit.purge(ftdi::purgeRx);
        EXPECT_FALSE(unit.isStreaming());
        EXPECT_TRUE(readBytes(1).empty());
    }
}

TEST(SimulatedUnitWaveform, syntheticEcgIsDeterministicAndInRange)
{
    int64_t peakFrame = -1;
    int peak = 0;
    for (int64_t n = 0; n < 400; ++n) {
        const auto frame = TSimulatedErgoUnit::syntheticFrame(n);
        EXPECT_EQ(frame, TSimulatedErgoUnit::syntheticFrame(n + 200)) << "one beat every 200 frames";
        for (uint16_t code : frame)
            EXPECT_LE(code, 1023);
        // Lead II after the host negates it.
        const int leadII = -(frame[1] - 512);
        if (leadII > peak) {
            peak = leadII;
            peakFrame = n;
        }
    }
    EXPECT_EQ(peakFrame % 200, 55);  // the R wave, 0.22 s into the beat
    EXPECT_NEAR(peak, 256, 10);      // about 1 mV at 512 counts per 2 mV
}

}  // namespace
