#include "engine/TUSBSource.h"

#include "platform/ftdi/TSimulatedErgoUnit.h"
#include "support/WaitFor.h"
#include "support/UsbLeads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
using TFrame = TSimulatedErgoUnit::TFrame;
using TLeads = TUsbLeads;

TFrame frameOf(std::initializer_list<std::pair<int, uint16_t>> codes)
{
    TFrame frame;
    frame.fill(512);
    for (auto [k, code] : codes)
        frame[k] = code;
    return frame;
}

// Every frame differs from its neighbours, and no low byte has a channel
// number in its high nibble (0xA0 to 0xFF): a lost byte can then only be
// followed by the next frame, which makes the expected frames exact.
TFrame countingFrame(int64_t n)
{
    TFrame frame{};
    for (int k = 0; k < 10; ++k)
        frame[k] = static_cast<uint16_t>(((n % 4) << 8) | (0xA0 + (n * 10 + k) % 0x60));
    return frame;
}

// Waits for count whole frames in the source and takes them.
std::vector<TLeads> takeFrames(TSource& source, int count)
{
    const int bytes = count * 26;
    EXPECT_TRUE(waitFor([&] { return source.getAvailable() >= bytes; }, std::chrono::seconds(5)))
        << "only " << source.getAvailable() << " bytes";
    std::vector<char> buffer(static_cast<size_t>(bytes));
    EXPECT_EQ(source.read(buffer.data(), bytes), bytes);
    std::vector<TLeads> frames(static_cast<size_t>(count));
    for (int f = 0; f < count; ++f) {
        for (int i = 0; i < 13; ++i) {
            const auto lo = static_cast<uint8_t>(buffer[static_cast<size_t>(f * 26 + 2 * i)]);
            const auto hi = static_cast<uint8_t>(buffer[static_cast<size_t>(f * 26 + 2 * i + 1)]);
            frames[static_cast<size_t>(f)][static_cast<size_t>(i)] = static_cast<int16_t>(lo | (hi << 8));
        }
    }
    return frames;
}

int countOf(const std::vector<std::string>& log, const std::string& entry)
{
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

TEST(UsbSource, decodesDerivesAndSaturatesEveryFrame)
{
    struct Case { const char* what; TFrame raw; TLeads leads; };
    const std::vector<Case> cases = {
        {"512 is zero", frameOf({}), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"full scale on I and II", frameOf({{0, 1023}, {1, 1023}}),
         {-511, -511, 0, 511, -255, -255, 0, 0, 0, 0, 0, 0, 0}},
        {"raw 0 on I", frameOf({{0, 0}}), {512, 0, 0, -256, 256, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"CM5 keeps its sign", frameOf({{9, 1023}}), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 511}},
        {"aVR and aVL clip", frameOf({{0, 0}, {1, 0}, {2, 1023}}),
         {512, 512, -511, -512, 511, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"aVF clips", frameOf({{1, 0}, {2, 0}}), {0, 512, 512, -256, -256, 511, 0, 0, 0, 0, 0, 0, 0}},
        {"halves truncate toward zero", frameOf({{0, 511}, {2, 510}}),
         {1, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"precordial leads in order", frameOf({{3, 513}, {4, 510}, {5, 515}, {6, 508}, {7, 517}, {8, 506}}),
         {0, 0, 0, 0, 0, 0, -1, 2, -3, 4, -5, 6, 0}},
        {"CM5 at the lowest code", frameOf({{0, 1023}, {9, 0}}), {-511, 0, 0, 255, -255, 0, 0, 0, 0, 0, 0, 0, -512}},
    };
    // The two unused bits of each first byte must not change a value.
    for (bool noise : {false, true}) {
        TSimulatedErgoUnit unit([&](int64_t n) { return cases[static_cast<size_t>(n) % cases.size()].raw; });
        unit.setIgnoredBitsNoise(noise);
        TUSBSource source(unit);
        source.start();
        const auto frames = takeFrames(source, static_cast<int>(cases.size()));
        for (size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(frames[i], cases[i].leads) << cases[i].what << (noise ? " with noise" : "");
            EXPECT_EQ(frames[i], expectedUsbLeads(cases[i].raw)) << cases[i].what;
        }
        source.stop();
    }
}

TEST(UsbSource, resynchronisesAfterLostOrCorruptBytes)
{
    struct Case {
        const char* what;
        std::function<void(TSimulatedErgoUnit&)> fault;
        std::vector<int64_t> delivered;  // waveform frames handed on, in order
    };
    const std::vector<Case> cases = {
        {"clean stream", [](TSimulatedErgoUnit&) {}, {0, 1, 2, 3}},
        {"stream starts mid-frame", [](TSimulatedErgoUnit& u) { u.setStartOffset(7); }, {1, 2, 3, 4}},
        {"first byte missing", [](TSimulatedErgoUnit& u) { u.setStartOffset(1); }, {1, 2, 3, 4}},
        {"channels 0, 1, 2, 4", [](TSimulatedErgoUnit& u) { u.setChannelNibble(1, 3, 4); }, {0, 2, 3, 4}},
        {"dropped byte", [](TSimulatedErgoUnit& u) { u.dropByte(1, 4); }, {0, 2, 3, 4}},
        {"wrong last channel", [](TSimulatedErgoUnit& u) { u.setChannelNibble(2, 9, 8); }, {0, 1, 3, 4}},
    };
    for (const Case& c : cases) {
        TSimulatedErgoUnit unit(&countingFrame);
        c.fault(unit);
        TUSBSource source(unit);
        source.start();
        const auto frames = takeFrames(source, static_cast<int>(c.delivered.size()));
        for (size_t i = 0; i < c.delivered.size(); ++i)
            EXPECT_EQ(frames[i], expectedUsbLeads(countingFrame(c.delivered[i]))) << c.what << ", frame " << i;
        source.stop();
    }
}

TEST(UsbSource, reportsThirteenLeadsAndTheUnitsRateAndResolution)
{
    TSimulatedErgoUnit unit;
    TUSBSource source(unit);
    EXPECT_EQ(source.getChannelCount(), 13);
    EXPECT_EQ(source.getSampleRate(), 250);
    EXPECT_EQ(source.getBytesPerSample(), 2);
    EXPECT_EQ(source.getBitsPerSample(), 10);
    EXPECT_EQ(source.getErrorCode(), 0);
}

TEST(UsbSource, isOkOnlyWhileTheReaderRuns)
{
    TSimulatedErgoUnit unit;
    TUSBSource source(unit);
    EXPECT_FALSE(source.isOk());
    EXPECT_EQ(source.getAvailable(), 0);
    char byte = 0;
    EXPECT_EQ(source.read(&byte, 1), 0);
    source.start();
    EXPECT_TRUE(source.isOk());
    source.start();  // a second start changes nothing
    takeFrames(source, 2);
    source.stop();
    EXPECT_FALSE(source.isOk());
    source.stop();  // stopping a stopped source does nothing
    const auto log = unit.callLog();
    EXPECT_EQ(countOf(log, "write 01"), 1);
    EXPECT_EQ(countOf(log, "write 0e"), 1);
}

TEST(UsbSource, restartBeginsAFreshStreamWithoutTheFramesOfTheLastOne)
{
    TSimulatedErgoUnit unit(&countingFrame);
    unit.setStopLagMs(200);  // frames keep coming after the stop command
    TUSBSource source(unit);
    for (int run = 0; run < 2; ++run) {
        source.start();
        const auto frames = takeFrames(source, 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(frames[static_cast<size_t>(i)], expectedUsbLeads(countingFrame(i))) << "run " << run;
        source.stop();
    }
    const auto log = unit.callLog();
    EXPECT_EQ(countOf(log, "write 01"), 2);
    EXPECT_EQ(countOf(log, "write 0e"), 2);
}

TEST(UsbSource, stopWhileAFrameIsHalfReadDropsItAndStillSendsTheStopCommand)
{
    TSimulatedErgoUnit unit(&countingFrame);
    // 1500 ms read time-outs: the stop below must come well before the
    // reader gives the silent unit up, even on a busy machine.
    unit.setTimeScale(0.5);
    unit.setSilentFrom(5, 7);     // the stream breaks off inside frame 5
    TUSBSource source(unit);
    source.start();
    ASSERT_TRUE(waitFor([&] { return source.getAvailable() >= 5 * 26; }, std::chrono::seconds(5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(source.getAvailable(), 5 * 26);
    EXPECT_TRUE(source.isOk());
    source.stop();
    EXPECT_FALSE(source.isOk());
    const auto log = unit.callLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "write 0e");
    EXPECT_EQ(log.back(), "purge 1");
}

// A unit that goes quiet (cable pulled) or keeps failing must end the reader,
// so the driver reports a stop instead of freezing the monitors.
TEST(UsbSource, silentOrFailingUnitEndsTheReader)
{
    struct Case {
        const char* what;
        std::function<void(TSimulatedErgoUnit&)> fault;
        int framesBefore;
        std::chrono::milliseconds atLeast;  // how long the reader must keep trying
        int failedCalls;                    // converter reads that answered an error
    };
    const std::vector<Case> cases = {
        {"silent from the start", [](TSimulatedErgoUnit& u) { u.setSilent(true); }, 0,
         std::chrono::milliseconds(2 * 30), 0},
        {"unplugged mid-stream", [](TSimulatedErgoUnit& u) { u.setSilentFrom(20, 0); }, 20,
         std::chrono::milliseconds(2 * 30), 0},
        // Ten attempts per unit read, each followed by a pause.
        {"every read fails", [](TSimulatedErgoUnit& u) { u.failReads(ftdi::ftIoError, -1); }, 0,
         2 * 10 * std::chrono::milliseconds(TUSBErgoDevice::readErrorPauseMs), 2 * 10},
    };
    for (const Case& c : cases) {
        TSimulatedErgoUnit unit(&countingFrame);
        unit.setTimeScale(0.01);  // 30 ms read time-outs
        TUSBSource source(unit);
        c.fault(unit);
        const auto start = TClock::now();
        source.start();
        ASSERT_TRUE(waitFor([&] { return !source.isOk(); }, std::chrono::seconds(5))) << c.what;
        EXPECT_GE(TClock::now() - start, c.atLeast) << c.what;
        EXPECT_EQ(source.getAvailable(), c.framesBefore * 26) << c.what;
        source.stop();
        const auto log = unit.callLog();
        // The reader ended on its own, without an exception: the unit is told to stop.
        EXPECT_EQ(countOf(log, "write 0e"), 1) << c.what;
        // Two unit reads of ten attempts each, not a spin on a failing unit.
        EXPECT_EQ(countOf(log, "read 1 -> status 4"), c.failedCalls) << c.what;
    }
}

TEST(UsbSource, transientReadFailuresLoseNothing)
{
    TSimulatedErgoUnit unit(&countingFrame);
    TUSBSource source(unit);
    source.start();
    unit.failReads(ftdi::ftIoError, 5);
    const auto frames = takeFrames(source, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(frames[static_cast<size_t>(i)], expectedUsbLeads(countingFrame(i))) << i;
    EXPECT_TRUE(source.isOk());
    source.stop();
    EXPECT_EQ(countOf(unit.callLog(), "read 1 -> status 4"), 5);
}

TEST(UsbSource, exceptionInTheReaderEndsItWithoutTheStopCommand)
{
    TSimulatedErgoUnit unit([](int64_t n) {
        if (n == 3)
            throw std::runtime_error("broken frame source");
        return countingFrame(n);
    });
    TUSBSource source(unit);
    source.start();
    ASSERT_TRUE(waitFor([&] { return !source.isOk(); }, std::chrono::seconds(5)));
    EXPECT_EQ(source.getAvailable(), 3 * 26);
    source.stop();
    EXPECT_EQ(countOf(unit.callLog(), "write 0e"), 0);
}

}  // namespace
