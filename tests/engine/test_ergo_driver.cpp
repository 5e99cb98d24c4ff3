/*
 * Tests TVclErgoDriver fed by an in-memory source. Its worker reads whole 26-byte frames, appends
 * them to a buffered signal and hands each notification to the test thread, which serves those
 * hand-overs by pumping a TPumpedUiHandOver. A test feeds bytes, starts the driver and pumps until
 * the expected notification arrives. It often settles a little longer to show that nothing more
 * comes, then stops the driver. The cases cover the smallest and largest block a pass takes,
 * appending before notifying, muted leads, failing sources, exceptions thrown by an observer, and
 * a stop while a hand-over waits.
 */
#include "engine/TVclErgoDriver.h"
#include "platform/base/Errors.h"
#include "platform/i18n/Translation.h"
#include "platform/threading/TPumpedUiHandOver.h"
#include "signal/TBufferedSignal.h"
#include "support/TMemorySource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Thirteen 16-bit samples per frame: 13 * 2 = 26 bytes.
constexpr int kChannels = 13;
constexpr int kFrameBytes = 26;

// Frame f, channel c holds f * 16 + c, so every sample tells where it came from.
std::string frames(int first, int count)
{
    std::string bytes;
    for (int f = first; f < first + count; ++f) {
        for (int c = 0; c < kChannels; ++c) {
            // Channels 0..12 stay below 16, so each value names its frame and channel: frame 19,
            // channel 3 holds 307.
            const auto v = static_cast<uint16_t>(static_cast<int16_t>(f * 16 + c));
            // Low byte first, so each sample is written as 16-bit little-endian.
            bytes.push_back(static_cast<char>(v & 0xFF));
            bytes.push_back(static_cast<char>(v >> 8));
        }
    }
    return bytes;
}

// Records what the driver reports; everything here runs on the test thread.
class TRecorder : public IErgoDriverObserver {
public:
    void onData(TErgoDriver* driver) override
    {
        // Block size is the signal's count now minus the count at the previous notification: 40
        // frames after none gives 40.
        blocks.push_back(driver->getSignal()->getSampleCount() - seen);
        seen = driver->getSignal()->getSampleCount();
        // Runs inside the notification, letting a test read the signal at that moment or throw
        // from the observer.
        if (onDataAction) onDataAction();
    }
    void onStopped(TErgoDriver*) override { ++stopped; }
    void onError(TErgoDriver*, const char* message) override { errors.push_back(message); }

    std::vector<int> blocks;  // frames appended before each onData
    int seen = 0;
    int stopped = 0;
    std::vector<std::string> errors;
    std::function<void()> onDataAction;
};

class ErgoDriver : public ::testing::Test {
protected:
    TPumpedUiHandOver handOver;
    TMemorySource source;
    TBufferedSignal<short> signal{1024, 20480, kChannels, 250};
    TRecorder recorder;
    // Declared after the source, signal and hand-over, so it is built after them and destroyed
    // before them.
    TVclErgoDriver driver{&source, &signal, handOver};

    // Registered before any test starts the driver, so no notification is missed.
    void SetUp() override { driver.observers.push_back(&recorder); }

    bool pumpUntil(const std::function<bool()>& condition) { return handOver.pumpUntil(condition, 5s); }
    // Lets the worker poll a few more times, serving whatever it hands over.
    void settle() { handOver.pumpUntil([] { return false; }, 60ms); }
};

}  // namespace

TEST_F(ErgoDriver, takesWholeFramesOnlyAboveTheWaitingThreshold)
{
    // Bytes fed, blocks expected in order, and bytes expected to stay in the source.
    struct Case { int bytes; std::vector<int> blocks; int left; };
    const Case cases[] = {
        {3250, {125}, 0},           // one block of every waiting frame
        {339, {13}, 1},             // the odd byte waits in the source
        {338, {13}, 0},             // 13 frames: just above rate / 20
        {312, {}, 312},             // 12 frames: the worker keeps waiting
        {300 * kFrameBytes, {250, 50}, 0},  // at most one second per pass
    };
    // Each case gets its own source, signal, recorder and driver; only the hand-over is shared.
    for (const Case& c : cases) {
        TMemorySource src;
        TBufferedSignal<short> sig(1024, 20480, kChannels, 250);
        TRecorder rec;
        TVclErgoDriver drv(&src, &sig, handOver);
        drv.observers.push_back(&rec);
        // Whole frames followed by zero bytes for the remainder: 339 bytes are 13 frames and one
        // stray byte.
        std::string bytes = frames(0, c.bytes / kFrameBytes) + std::string(static_cast<size_t>(c.bytes % kFrameBytes), '\0');
        src.feed(bytes);
        drv.start();
        const size_t expected = c.blocks.size();
        // When no block is expected, as with 312 bytes, this succeeds at once, and settle then
        // gives the worker time to take a block it must not take.
        EXPECT_TRUE(handOver.pumpUntil([&] { return rec.blocks.size() == expected; }, 5s)) << c.bytes;
        settle();
        drv.stop();
        EXPECT_EQ(rec.blocks, c.blocks) << c.bytes;
        // Unused bytes stay in the source: a partial frame, or 12 frames, which is not above the
        // threshold.
        EXPECT_EQ(src.getAvailable(), c.left) << c.bytes;
        EXPECT_EQ(rec.stopped, 0) << "a stop request with the source ok reports nothing";
        EXPECT_EQ(src.stops, 1) << c.bytes;
    }
}

TEST_F(ErgoDriver, blockReachesTheSignalBeforeTheObserversHear)
{
    source.feed(frames(0, 20));
    std::vector<int> seenAtData;
    // Reads frame 19, lead 3 from inside the notification; finding 307 there shows the whole block
    // was appended before observers were told.
    recorder.onDataAction = [&] { seenAtData.push_back(signal.getSample(3, 19)); };
    driver.start();
    ASSERT_TRUE(pumpUntil([&] { return !recorder.blocks.empty(); }));
    driver.stop();
    EXPECT_EQ(seenAtData, std::vector<int>{19 * 16 + 3});
    EXPECT_EQ(signal.getSample(0, 0), 0);
    EXPECT_EQ(signal.getSample(12, 5), 5 * 16 + 12);
}

TEST_F(ErgoDriver, mutedLeadReadsZeroUntilUnmuted)
{
    // Lead 1 is muted before the first block, so its 20 frames store 0 while the other leads keep
    // their values.
    driver.clearLeads[1] = 1;
    source.feed(frames(0, 20));
    driver.start();
    ASSERT_TRUE(pumpUntil([&] { return recorder.blocks.size() == 1; }));
    // Unmuted only after the first block arrived, so lead 1 keeps its values from frame 20 on,
    // such as 401 at frame 25.
    driver.clearLeads[1] = 0;
    source.feed(frames(20, 20));
    ASSERT_TRUE(pumpUntil([&] { return recorder.blocks.size() == 2; }));
    driver.stop();
    for (int f = 0; f < 20; ++f) {
        EXPECT_EQ(signal.getSample(1, f), 0) << f;
        EXPECT_EQ(signal.getSample(0, f), f * 16) << f;
        EXPECT_EQ(signal.getSample(2, f), f * 16 + 2) << f;
    }
    EXPECT_EQ(signal.getSample(1, 25), 25 * 16 + 1);
}

TEST_F(ErgoDriver, sourceNotOkAfterStartGivesOneStopAndNoBlock)
{
    // The source reports not ok from the start, so 50 waiting frames still give no block, one stop
    // report and a single stop of the source.
    source.ok = false;
    source.feed(frames(0, 50));
    driver.start();
    ASSERT_TRUE(pumpUntil([&] { return recorder.stopped == 1; }));
    settle();
    EXPECT_TRUE(recorder.blocks.empty());
    EXPECT_EQ(recorder.stopped, 1);
    EXPECT_EQ(source.stops, 1);
    driver.stop();  // the worker has ended already: returns at once
    EXPECT_EQ(recorder.stopped, 1);
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(ErgoDriver, shortReadAppendsNothingAndReportsAStop)
{
    // A short read ends acquisition with a stop report and leaves the signal empty.
    source.shortReads = true;
    source.feed(frames(0, 50));
    driver.start();
    ASSERT_TRUE(pumpUntil([&] { return recorder.stopped == 1; }));
    driver.stop();
    EXPECT_TRUE(recorder.blocks.empty());
    EXPECT_EQ(signal.getSampleCount(), 0);
    EXPECT_EQ(source.stops, 1);
}

TEST_F(ErgoDriver, exceptionsEndAcquisitionWithTheirTextAndStopTheSource)
{
    i18n::setLanguage(i18n::kMessageIdLanguage);
    struct Case { const char* what; std::function<void()> fail; std::string message; };
    const Case cases[] = {
        {"class library exception", [] { throw EAppError("disco lleno"); }, "Error: disco lleno"},
        {"plain text", [] { throw ETextError("error opening file"); }, "Error no especificado de la aplicación"},
        {"anything else", [] { throw 42; }, "Error no especificado de la aplicación"},
    };
    for (const Case& c : cases) {
        TMemorySource src;
        TBufferedSignal<short> sig(1024, 20480, kChannels, 250);
        TRecorder rec;
        // The observer throws during the first notification, on the test thread that pumps the
        // hand-over; the driver turns this into one error message.
        rec.onDataAction = c.fail;
        TVclErgoDriver drv(&src, &sig, handOver);
        drv.observers.push_back(&rec);
        src.feed(frames(0, 100));
        drv.start();
        EXPECT_TRUE(handOver.pumpUntil([&] { return !rec.errors.empty(); }, 5s)) << c.what;
        settle();
        drv.stop();
        // An application error keeps its text after "Error: ", while the other two kinds give the
        // same generic message.
        EXPECT_EQ(rec.errors, std::vector<std::string>{c.message}) << c.what;
        EXPECT_EQ(rec.blocks.size(), 1u) << c.what;
        // An error is reported in place of a stop, and the source is still stopped once.
        EXPECT_EQ(rec.stopped, 0) << c.what;
        EXPECT_EQ(src.stops, 1) << c.what << ": the source must not keep filling its queue";
    }
}

TEST_F(ErgoDriver, failedSourceStartIsReportedAsAnError)
{
    i18n::setLanguage(i18n::kMessageIdLanguage);
    // The source's start fails, so there is one generic error and no read at all.
    source.failStart = true;
    driver.start();
    ASSERT_TRUE(pumpUntil([&] { return !recorder.errors.empty(); }));
    driver.stop();
    EXPECT_EQ(recorder.errors, std::vector<std::string>{"Error no especificado de la aplicación"});
    EXPECT_EQ(source.reads, 0);
}

TEST_F(ErgoDriver, stopDuringAPassServesItsHandOversAndReportsNoStop)
{
    source.feed(frames(0, 40));
    driver.start();
    // The worker has read the block and now waits in its hand-over, which
    // nobody pumps: stop itself must serve it.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (source.reads == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(source.reads, 1);
    // Nothing has pumped yet, so stop serves the waiting hand-over: the 40 frames reach the signal
    // and the observer once, with no stop report.
    driver.stop();
    EXPECT_EQ(recorder.blocks, std::vector<int>{40});
    EXPECT_EQ(signal.getSampleCount(), 40);
    EXPECT_EQ(recorder.stopped, 0);
    EXPECT_EQ(source.stops, 1);
}

TEST_F(ErgoDriver, driverNeverStartedIsDiscarded)
{
    TMemorySource src;
    {
        // Built and destroyed without start, so the source is neither started nor stopped.
        TVclErgoDriver drv(&src, &signal, handOver);
    }
    EXPECT_EQ(src.starts, 0);
    EXPECT_EQ(src.stops, 0);
}
