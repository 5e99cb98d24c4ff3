/*
 * Builds the USB device against a simulated unit that logs every converter call, so most tests
 * compare the exact call sequence. Construction opens the unit, sets up the link, then probes a
 * list of rates, three attempts each, before purging twice. It settles on the first rate whose
 * reply reads as the expected text, or on 750000 when no rate answers. The remaining tests cover a
 * missing unit with a translated error, start and destruction, read retries with pauses, and a
 * stop that waits out frames still arriving.
 */
#include "engine/TUSBErgoDevice.h"
#include "support/Built.h"

#include "platform/base/Errors.h"
#include "platform/ftdi/TSimulatedErgoUnit.h"
#include "platform/i18n/Translation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

using TClock = std::chrono::steady_clock;

// The calls every construction makes, in this order, before the first setBaudRate.
const std::vector<std::string> setUpCalls = {"open 0", "setDataCharacteristics 8 0 0", "setFlowControl 0 0 0",
                                             "setUsbParameters 128 0", "setTimeouts 3000 3000"};

// The calls of one probe attempt that got no reply.
std::vector<std::string> unansweredAttempt()
{
    return {"purge 2", "purge 1", "write 0f", "read 1 -> 0"};
}

// The calls of a probe attempt answered with the reply of rate.
std::vector<std::string> answeredAttempt(uint32_t rate)
{
    std::vector<std::string> calls = {"purge 2", "purge 1", "write 0f"};
    const std::string reply = "baudrate=" + std::to_string(rate) + "\r\n";
    // Each reply character costs one single-byte read. For 300000 the reply "baudrate=300000\r\n"
    // is 17 characters, so 17 reads.
    calls.insert(calls.end(), reply.size(), "read 1 -> 1");
    return calls;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& calls)
{
    to.insert(to.end(), calls.begin(), calls.end());
}

TEST(UsbErgoDevice, missingUnitFailsWithTheTranslatedTextAndCallsNothingElse)
{
    struct Case { const char* language; const char* text; };
    ASSERT_BUILT(built::catalogue("en"));
    const std::vector<Case> cases = {{"es", "No se pudo abrir el dispositivo USB (verifique que se encuentre conectado)"},
                                     {"en", "Could not open the USB device (check that it is connected)"}};
    for (const Case& c : cases) {
        i18n::setLanguage(c.language);
        TSimulatedErgoUnit unit;
        unit.setPresent(false);
        try {
            TUSBErgoDevice device(unit);
            ADD_FAILURE() << "construction succeeded";
        } catch (const EAppError& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        // A failed open is the only call logged; nothing is closed afterwards.
        EXPECT_THAT(unit.callLog(), ElementsAre("open 0 -> status 2"));
    }
    // Restores the message-id language so later tests do not see a translated catalogue.
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

TEST(UsbErgoDevice, probeSettlesOnTheRateTheUnitAnswersAt)
{
    const uint32_t rates[] = {300000, 250000, 230400};
    struct Case { uint32_t answerRate; int unansweredAttempts; uint32_t linkRate; };
    // The probe list is 300000, 250000 and 230400 with three attempts each. An answer at 250000
    // follows three unanswered attempts at 300000. A unit that never answers (0), or one that
    // answers only at 750000, which is not in the list, uses all nine attempts and ends on 750000
    // without any reply being read.
    for (const Case& c : {Case{300000, 0, 300000}, Case{250000, 3, 250000}, Case{230400, 6, 230400},
                          Case{0, 9, 750000}, Case{750000, 9, 750000}}) {
        TSimulatedErgoUnit unit;
        unit.setAnswerRate(c.answerRate);
        // Scales the converter's time-outs so the unanswered attempts in the worst case take about
        // 27 ms instead of 27 s.
        unit.setTimeScale(0.001);  // each 3000 ms read time-out lasts 3 ms
        const auto start = TClock::now();
        TUSBErgoDevice device(unit);
        const auto elapsed = TClock::now() - start;
        EXPECT_EQ(unit.baudRate(), c.linkRate) << c.answerRate;

        std::vector<std::string> expected = setUpCalls;
        for (int attempt = 0; attempt < c.unansweredAttempts; ++attempt) {
            // The rate is set once per group of three attempts: attempts 0, 3 and 6 set rates[0],
            // rates[1] and rates[2].
            if (attempt % 3 == 0)
                expected.push_back("setBaudRate " + std::to_string(rates[attempt / 3]));
            append(expected, unansweredAttempt());
        }
        if (c.unansweredAttempts < 9) {
            expected.push_back("setBaudRate " + std::to_string(c.answerRate));
            append(expected, answeredAttempt(c.answerRate));
        } else {
            expected.push_back("setBaudRate 750000");
        }
        append(expected, {"purge 2", "purge 1"});
        EXPECT_THAT(unit.callLog(), ElementsAreArray(expected)) << c.answerRate;
        // Every unanswered attempt waits one whole read time-out.
        EXPECT_GE(elapsed, c.unansweredAttempts * std::chrono::milliseconds(3)) << c.answerRate;

        // The reported geometry and range are the same whatever rate the probe settled on.
        TUSBErgoDevice::DeviceInfo info{};
        device.getDeviceInfo(info);
        EXPECT_EQ(info.channels, 10);
        EXPECT_EQ(info.sampleRate, 250);
        EXPECT_EQ(info.bytesPerSample, 2);
        EXPECT_EQ(info.bitsPerSample, 10);
        EXPECT_EQ(info.minValue, -4.0);
        EXPECT_EQ(info.maxValue, 4.0);
    }
}

TEST(UsbErgoDevice, malformedRepliesAreNotAccepted)
{
    struct Case { std::string reply; int readsPerAttempt; };
    // The 70-byte reply is read for 63 bytes with no line feed. Without the carriage return the
    // reply is 16 characters. The capitalised one is read in full, all 17, and rejected. The last
    // stops after 16 bytes when the 17th read times out. Timed-out reads are logged differently
    // and are not counted.
    for (const Case& c : {Case{std::string(70, 'x'), 63},            // cut at 63 bytes, no line feed
                          Case{"baudrate=300000\n", 16},             // no carriage return
                          Case{"Baudrate=300000\r\n", 17},
                          Case{"baudrate=300000\r", 16}}) {          // the 17th read times out
        TSimulatedErgoUnit unit;
        unit.setReplyText(c.reply);
        unit.setTimeScale(0.001);
        TUSBErgoDevice device(unit);
        EXPECT_EQ(unit.baudRate(), 750000u) << c.reply;
        const auto log = unit.callLog();
        const auto reads = std::count(log.begin(), log.end(), "read 1 -> 1");
        // Only the rate the unit answers at produces successful reads, three attempts' worth, and
        // the device still ends on 750000.
        EXPECT_EQ(reads, 3 * c.readsPerAttempt) << c.reply;  // three attempts at the answering rate
    }
}

TEST(UsbErgoDevice, correctReplyMatchesAtItsLineFeedWithoutWaitingForMore)
{
    TSimulatedErgoUnit unit;
    // The log expects exactly the 17 reads of the reply, so the bytes after the line feed are
    // never read.
    unit.setReplyText("baudrate=300000\r\ntrailing bytes");
    TUSBErgoDevice device(unit);
    EXPECT_EQ(unit.baudRate(), 300000u);
    std::vector<std::string> expected = setUpCalls;
    expected.push_back("setBaudRate 300000");
    append(expected, answeredAttempt(300000));
    append(expected, {"purge 2", "purge 1"});
    EXPECT_THAT(unit.callLog(), ElementsAreArray(expected));
}

TEST(UsbErgoDevice, startPurgesAndSendsTheStartCommandAndDestructionCloses)
{
    TSimulatedErgoUnit unit;
    {
        TUSBErgoDevice device(unit);
        // Clearing the log after construction leaves only the calls made by start and by the
        // destructor.
        unit.clearCallLog();
        EXPECT_TRUE(device.start());
        EXPECT_TRUE(unit.isStreaming());
    }
    EXPECT_THAT(unit.callLog(), ElementsAre("purge 1", "write 01", "close"));
    EXPECT_FALSE(unit.isOpen());
}

TEST(UsbErgoDevice, readRetriesFailuresWithAPauseAndAnswersZero)
{
    struct Case { int failures; int expectedBytes; int calls; };
    // Read makes at most ten converter calls. Three failures and then a success give 5 bytes in
    // four calls, as do nine failures and a tenth call that succeeds. Ten failures, or -1, where
    // every call fails, give 0 after ten calls.
    for (const Case& c : {Case{-1, 0, 10}, Case{3, 5, 4}, Case{9, 5, 10}, Case{10, 0, 10}}) {
        TSimulatedErgoUnit unit;
        TUSBErgoDevice device(unit);
        device.start();
        // Gives the streaming unit time to have bytes ready, so a successful converter read fills
        // all 5.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        unit.clearCallLog();
        unit.failReads(ftdi::ftIoError, c.failures);
        unsigned char buffer[5];
        const auto start = TClock::now();
        EXPECT_EQ(device.read(buffer, 5), c.expectedBytes) << c.failures;
        const auto elapsed = TClock::now() - start;
        const auto log = unit.callLog();
        EXPECT_EQ(static_cast<int>(log.size()), c.calls) << c.failures;
        // A failing unit answers at once; the pauses keep the caller from spinning.
        const int failed = static_cast<int>(std::count(log.begin(), log.end(), "read 5 -> status 4"));
        // The pause after each failed call makes the total time at least failures ×
        // readErrorPauseMs.
        EXPECT_GE(elapsed, failed * std::chrono::milliseconds(TUSBErgoDevice::readErrorPauseMs)) << c.failures;
    }
}

TEST(UsbErgoDevice, stopWaitsAndDiscardsTheFramesStillArriving)
{
    TSimulatedErgoUnit unit;
    unit.setStopLagMs(200);  // the unit keeps sending for 200 ms after the stop command
    // At 0.01 the 3000 ms converter time-outs last 30 ms.
    unit.setTimeScale(0.01);
    TUSBErgoDevice device(unit);
    device.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    unit.clearCallLog();
    const auto start = TClock::now();
    // The stop command is sent and then one purge. Stop returns no sooner than 500 ms, a wait
    // longer than the unit's 200 ms lag.
    EXPECT_TRUE(device.stop());
    EXPECT_GE(TClock::now() - start, std::chrono::milliseconds(500));
    EXPECT_THAT(unit.callLog(), ElementsAre("write 0e", "purge 1"));
    unsigned char byte = 0;
    // The frames the unit sent during its lag were purged, so nothing is left to read.
    EXPECT_EQ(device.read(&byte, 1), 0);
}

}  // namespace
