// The demo recording streamed through the acquisition thread into the live
// signal, as a session screen receives it.
#include "engine/TSimRealTimeSourceDouble.h"
#include "engine/TVclErgoDriver.h"
#include "platform/threading/TPumpedUiHandOver.h"
#include "signal/TBufferedSignal.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Thirteen leads at 250 frames per second, so one second of replay is 250 frames.
constexpr int kChannels = 13;
constexpr int kRate = 250;
// Full scale in mV: the signal spans -2..2 mV, and 10 bits over that 4 mV span give the 256 counts
// per mV that expectedCounts uses.
constexpr double kGain = 2.0;

// The recording's values, frame by frame, decoded independently of the source.
std::vector<double> readRecording(const std::string& path, int frames)
{
    // A missing file gives an empty vector, since the first read already fails.
    std::ifstream in(path, std::ios::binary);
    std::vector<double> values;
    unsigned char raw[8];
    // Stops after frames * kChannels values or at end of file, whichever comes first, so a short
    // recording yields fewer frames than asked.
    while (static_cast<int>(values.size()) < frames * kChannels && in.read(reinterpret_cast<char*>(raw), 8)) {
        uint64_t bits = 0;
        // Assembles the bytes little-endian, raw[0] least significant, so decoding does not depend
        // on the host's byte order and matches the writer below.
        for (int i = 7; i >= 0; --i) bits = (bits << 8) | raw[i];
        values.push_back(std::bit_cast<double>(bits));
    }
    // Drops a trailing partial frame: 30 values become 26, two whole frames of 13.
    values.resize(values.size() / kChannels * kChannels);
    return values;
}

// What the live signal must hold for a recorded value at 10 bits and 2 mV:
// 256 counts per mV, truncated toward zero, clipped to -512..511.
int expectedCounts(double mv)
{
    // Truncation toward zero: 1.999 mV gives 511.744 and so 511, and -0.01 mV gives -2.56 and so
    // -2.
    const double scaled = std::trunc(mv * 256.0);
    // Clips after truncating: 3 mV gives 768 and is held at 511, and -3 mV gives -768 and is held
    // at -512.
    return static_cast<int>(std::clamp(scaled, -512.0, 511.0));
}

// A short recording that also exceeds the gain, so clipping shows: a 3 mV
// sine at a different frequency in every lead.
std::string writeSyntheticRecording(const TTempDir& dir, int frames)
{
    std::string bytes;
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < kChannels; ++c) {
            // Lead c runs at c + 1 cycles per second, so lead 0 completes a cycle in 250 frames
            // and lead 12 in about 19.
            const double mv = 3.0 * std::sin(2.0 * std::numbers::pi * (c + 1) * f / kRate);
            const auto bits = std::bit_cast<uint64_t>(mv);
            // Eight bytes per value, least significant first, the layout readRecording decodes.
            for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
        }
    }
    const std::string path = dir.file("synthetic.ecg");
    writeFileBytes(path, bytes);
    return path;
}

struct TArrival {
    double seconds;
    int frames;
};

class TArrivals : public IErgoDriverObserver {
public:
    explicit TArrivals(TSignal& signal) : signal(signal) {}
    // Runs once per block handed over and records the seconds since start with the cumulative
    // frame count, so differences between entries are block sizes.
    void onData(TErgoDriver*) override
    {
        arrivals.push_back({std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                            signal.getSampleCount()});
    }
    void onStopped(TErgoDriver*) override { ++stops; }
    void onError(TErgoDriver*, const char* message) override { errors.push_back(message); }

    TSignal& signal;
    // Reset in replay just before the driver starts, so arrival times count from the start of
    // acquisition and not from construction.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::vector<TArrival> arrivals;
    int stops = 0;
    std::vector<std::string> errors;
};

struct TReplay {
    std::unique_ptr<TBufferedSignal<short>> signal;
    std::vector<TArrival> arrivals;
    int stops = 0;
    std::vector<std::string> errors;
};

// Replays the recording through the driver until `frames` frames arrived.
TReplay replay(const std::string& path, double pacing, int frames)
{
    TPumpedUiHandOver handOver;
    TReplay result;
    result.signal = std::make_unique<TBufferedSignal<short>>(1024, 20480, kChannels, kRate);
    // With 10-bit resolution and a gain of plus or minus kGain, the stored counts are comparable
    // with expectedCounts.
    result.signal->setResolution(10);
    result.signal->setGain(-kGain, kGain);
    TSimRealTimeSourceDouble source(path.c_str(), kChannels, kRate, kGain, 2, 10, 0);
    source.setPacing(pacing);
    TArrivals observer(*result.signal);
    {
        TVclErgoDriver driver(&source, result.signal.get(), handOver);
        driver.observers.push_back(&observer);
        observer.start = std::chrono::steady_clock::now();
        driver.start();
        // Four times the recording's real-time length, divided by any pacing above 1, plus 5 s:
        // 1250 frames at pacing 1 give 20000 + 5000 ms, and 1000 frames at pacing 50 give 320 +
        // 5000 ms.
        const auto timeout = std::chrono::milliseconds(static_cast<int>(4000.0 * frames / kRate / std::max(pacing, 1.0)) + 5000);
        // Pumping serves the driver's hand-overs on this thread and ends at enough frames, a
        // reported stop or an error; the expectation fails only if none happens before the
        // timeout.
        EXPECT_TRUE(handOver.pumpUntil(
            [&] { return result.signal->getSampleCount() >= frames || observer.stops || !observer.errors.empty(); },
            timeout));
        driver.stop();
    }
    result.arrivals = observer.arrivals;
    result.stops = observer.stops;
    result.errors = observer.errors;
    return result;
}

void expectSamplesMatch(TSignal& signal, const std::vector<double>& recording)
{
    // Frames in the recording; signal frames beyond it are compared with the recording from its
    // start again, as it loops.
    const int recorded = static_cast<int>(recording.size()) / kChannels;
    int mismatches = 0;
    for (int f = 0; f < signal.getSampleCount(); ++f) {
        for (int c = 0; c < kChannels; ++c) {
            const int expected = expectedCounts(recording[static_cast<size_t>((f % recorded) * kChannels + c)]);
            // ++mismatches runs only for a differing sample, so every mismatch is counted while
            // only the first five are reported.
            if (signal.getSample(c, f) != expected && ++mismatches <= 5) {
                ADD_FAILURE() << "frame " << f << " lead " << c << ": " << signal.getSample(c, f) << " != " << expected;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Frames per second as the least-squares slope of the arrivals: a single
// first-to-last ratio would swing by a whole block at either end.
double framesPerSecond(const std::vector<TArrival>& arrivals)
{
    // Sums for fitting frames = a + b * seconds by least squares; the slope b is returned.
    double st = 0, sn = 0, stt = 0, stn = 0;
    for (const TArrival& a : arrivals) {
        st += a.seconds;
        sn += a.frames;
        stt += a.seconds * a.seconds;
        stn += a.seconds * a.frames;
    }
    const double n = static_cast<double>(arrivals.size());
    // Worked: arrivals (0 s, 0) and (1 s, 250) give (2 * 250 - 1 * 250) / (2 * 1 - 1 * 1) = 250
    // frames per second.
    return (n * stn - st * sn) / (n * stt - st * st);
}

}  // namespace

TEST(DemoReplay, demoRecordingArrivesConvertedAtTwoHundredFiftyFramesPerSecond)
{
    std::string path = std::string(ORVANTA_BIN_DIR) + "/demo.ecg";
    TTempDir dir;
    // Without the demo recording a 2 s synthetic one is written instead, and the 5 s run loops
    // over it.
    if (!std::filesystem::exists(path)) path = writeSyntheticRecording(dir, 2 * kRate);
    const int frames = 5 * kRate;
    const TReplay run = replay(path, 1.0, frames);
    ASSERT_EQ(run.stops, 0);
    // The streamed message is evaluated only when the assertion fails, so front() is read only
    // when an error exists.
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    ASSERT_GE(run.signal->getSampleCount(), frames);

    // Asks for as many frames as the signal holds; a shorter file ends the read early and
    // expectSamplesMatch wraps around it.
    expectSamplesMatch(*run.signal, readRecording(path, run.signal->getSampleCount()));

    const double rate = framesPerSecond(run.arrivals);
    std::cout << "replayed " << run.signal->getSampleCount() << " frames at " << rate << " frames/s\n";
    // Within 2 %, that is 245 to 255 frames per second.
    EXPECT_NEAR(rate, 250.0, 250.0 * 0.02) << run.arrivals.size() << " blocks";
    for (size_t i = 1; i < run.arrivals.size(); ++i) {
        const int block = run.arrivals[i].frames - run.arrivals[i - 1].frames;
        // Every pass takes more than 250 / 20 = 12 frames and at most 250, one second's worth.
        EXPECT_GT(block, kRate / 20) << "the worker takes more than rate / 20 frames a pass";
        EXPECT_LE(block, kRate);
    }
}

TEST(DemoReplay, valuesBeyondTheGainAreClippedAndTheRecordingLoops)
{
    TTempDir dir;
    const std::string path = writeSyntheticRecording(dir, 100);  // 0.4 s, replayed 10 times
    // The timeout in replay is divided by this pacing of 50.
    const TReplay run = replay(path, 50.0, 1000);
    ASSERT_TRUE(run.errors.empty());
    ASSERT_GE(run.signal->getSampleCount(), 1000);
    expectSamplesMatch(*run.signal, readRecording(path, 100));
    int clipped = 0;
    // Lead 0 is the 1 Hz sine: frame 25 is a quarter cycle at 3 mV, 768 counts clipped to 511, and
    // the wave stays past 2 mV over roughly frames 29 to 96.
    for (int f = 0; f < 100; ++f) clipped += run.signal->getSample(0, f) == 511 || run.signal->getSample(0, f) == -512;
    EXPECT_GT(clipped, 10) << "a 3 mV sine must clip at 2 mV";
}

TEST(DemoReplay, missingRecordingEndsWithAnError)
{
    TTempDir dir;
    // The file is never created; the run must end with exactly one error and an empty signal.
    const TReplay run = replay(dir.file("absent.ecg"), 1.0, 10);
    EXPECT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.signal->getSampleCount(), 0);
}
