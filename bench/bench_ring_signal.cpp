// How many 13-lead frames per second the live ring (TBufferedSignal<short>,
// blocks of 1024, 20480 frames) takes, appended in hand-overs of range(0)
// frames: 1 (a stream filter's output), 12 (one 48 ms acquisition hand-over
// at 250 Hz) and 250 (one second). Figures to read: frames_per_second and
// x_realtime (against 250 frames per second).
#include "signal/TBufferedSignal.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kRate = 250;
constexpr int kLeads = 13;

class TCountingObserver : public TSignalObserver {
public:
    void onAppend() override { ++calls; }
    long long calls = 0;
};

void BM_AppendFrames(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    std::vector<short> block(static_cast<size_t>(frames) * kLeads);
    for (size_t k = 0; k < block.size(); ++k) {
        block[k] = static_cast<short>(k * 37 % 1024 - 512);
    }
    const unsigned bytes = static_cast<unsigned>(block.size() * sizeof(short));
    TCountingObserver observer; // the manager listens to every append
    auto live = std::make_unique<TBufferedSignal<short>>(1024, 20480, kLeads, kRate);
    live->addObserver(&observer);
    long long appended = 0;
    for (auto _ : state) {
        live->appendData(block.data(), bytes);
        appended += frames;
        // The sample count is an int: start over long before it could wrap.
        if (live->getSampleCount() > 1000000000) {
            state.PauseTiming();
            live = std::make_unique<TBufferedSignal<short>>(1024, 20480, kLeads, kRate);
            live->addObserver(&observer);
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(observer.calls);
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(appended), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(appended) / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppendFrames)->Arg(1)->Arg(12)->Arg(250);

// The per-channel form, as the stream filters append their output.
void BM_AppendPerChannelDoubles(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    std::vector<std::vector<double>> leads(kLeads, std::vector<double>(static_cast<size_t>(frames)));
    std::vector<double*> pointers;
    for (auto& lead : leads) {
        for (int f = 0; f < frames; ++f) {
            lead[static_cast<size_t>(f)] = (f * 37 % 1024) - 512.3;
        }
        pointers.push_back(lead.data());
    }
    auto ring = std::make_unique<TBufferedSignal<short>>(1024, 102400, kLeads, kRate);
    long long appended = 0;
    for (auto _ : state) {
        ring->appendData(pointers.data(), frames);
        appended += frames;
        if (ring->getSampleCount() > 1000000000) {
            state.PauseTiming();
            ring = std::make_unique<TBufferedSignal<short>>(1024, 102400, kLeads, kRate);
            state.ResumeTiming();
        }
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(appended), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(appended) / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppendPerChannelDoubles)->Arg(1)->Arg(12);

} // namespace

BENCHMARK_MAIN();
