// How fast the acquisition path can move frames: source queue -> acquisition
// thread -> hand-over -> live ring signal -> observers. The live path needs
// 250 frames per second; the figure to read is x_real_time.
#include "engine/TSimRealTimeSourceDouble.h"
#include "engine/TSource.h"
#include "engine/TVclErgoDriver.h"
#include "platform/threading/TPumpedUiHandOver.h"
#include "signal/TBufferedSignal.h"
#include "../tests/support/TMemorySource.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

namespace {

constexpr int kChannels = 13;
constexpr int kRate = 250;
constexpr int kFrameBytes = kChannels * 2;

// The session screen's part: looks at the newest sample of every lead after
// each block, as a monitor display would.
class TTouchObserver : public IErgoDriverObserver {
public:
    void onData(TErgoDriver* driver) override
    {
        TSignal* signal = driver->getSignal();
        for (int c = 0; c < signal->getChannelCount(); ++c) sink += signal->getSample(c, signal->getSampleCount() - 1);
    }
    void onStopped(TErgoDriver*) override { stopped = true; }
    void onError(TErgoDriver*, const char*) override { stopped = true; }
    long long sink = 0;
    bool stopped = false;
};

// Runs one acquisition until `frames` frames are in the signal; answers false
// when it ended early.
bool acquire(TSource& source, int frames)
{
    TPumpedUiHandOver handOver;
    TBufferedSignal<short> signal(1024, 20480, kChannels, kRate);
    signal.setResolution(10);
    signal.setGain(-2.0, 2.0);
    TTouchObserver observer;
    TVclErgoDriver driver(&source, &signal, handOver);
    driver.observers.push_back(&observer);
    driver.start();
    const bool done = handOver.pumpUntil([&] { return signal.getSampleCount() >= frames || observer.stopped; },
                                         std::chrono::minutes(2));
    driver.stop();
    benchmark::DoNotOptimize(observer.sink);
    return done && !observer.stopped;
}

void setCounters(benchmark::State& state, int frames)
{
    const double total = static_cast<double>(state.iterations()) * frames;
    state.counters["frames_per_s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
    state.counters["x_real_time"] = benchmark::Counter(total / kRate, benchmark::Counter::kIsRate);
}

void BM_DriverIntoRing(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // The whole stream waits before the driver starts, so only the
        // driver and the signal are measured.
        TMemorySource source(kChannels, kRate);
        std::string bytes(static_cast<size_t>(frames) * kFrameBytes, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
        source.feed(bytes);
        state.ResumeTiming();
        if (!acquire(source, frames)) state.SkipWithError("acquisition ended early");
    }
    setCounters(state, frames);
}
BENCHMARK(BM_DriverIntoRing)->Arg(15 * 60 * kRate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The demo recording replayed without pacing: reader conversion, queue,
// driver and ring together.
void BM_DemoReplayUnpaced(benchmark::State& state)
{
    // The build puts the benchmarks beside the demo recording.
    const std::string path = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "demo.ecg").string();
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("demo.ecg not built");
        return;
    }
    const int frames = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TSimRealTimeSourceDouble source(path.c_str(), kChannels, kRate, 2.0, 2, 10, 0);
        source.setPacing(0);
        if (!acquire(source, frames)) state.SkipWithError("acquisition ended early");
    }
    setCounters(state, frames);
}
BENCHMARK(BM_DemoReplayUnpaced)->Arg(5 * 60 * kRate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
