// How fast a 30-minute 13-lead recording at 250 Hz goes through the ECG
// filter chains and the wavelet transform, on one core. The figure to read
// is x_realtime: seconds of ECG filtered per second of computing.
//
// The recording is synthetic (beats, 50 Hz hum, respiratory wander). The
// review chain and the wavelet transform run twice: over the recording held
// in memory (the filters' own cost) and over the same recording as a .ecg
// file read through the block cache (what the study window and the beat
// clusterizer pay; the file is in the page cache after the first pass).
#include "signal/TBufferedSignal.h"
#include "signal/TECGFilter.h"
#include "signal/TECGLowpassStreamFilter.h"
#include "signal/TECGStreamFilter.h"
#include "signal/TECGWaveletTransform.h"
#include "signal/TRawFileSignal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <ctime>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = 250;
constexpr int kLeads = 13;
constexpr int kBlock = 4096;
constexpr int kBlocks = 110;                  // 450560 frames, 30.04 minutes
constexpr int kFrames = kBlock * kBlocks;
constexpr double kSeconds = double(kFrames) / kRate;
constexpr int kHandOver = 12;                 // frames per live hand-over (48 ms)

short sampleAt(int lead, int i)
{
    const double pi = std::numbers::pi;
    const int t = i % 200;  // 75 beats per minute
    const double beat = 1200.0 * std::exp(-0.5 * std::pow((t - 60) / 2.5, 2)) +
                        250.0 * std::exp(-0.5 * std::pow((t - 130) / 10.0, 2));
    const double v = beat * (0.5 + 0.1 * lead) + 60.0 * std::sin(2 * pi * 50.0 * i / kRate) +
                     500.0 * std::sin(2 * pi * 0.2 * i / kRate + lead);
    return static_cast<short>(v);
}

// Per-lead sample arrays, made once.
const std::vector<std::vector<short>>& recordingData()
{
    static const std::vector<std::vector<short>> data = [] {
        std::vector<std::vector<short>> d(kLeads, std::vector<short>(kFrames));
        for (int c = 0; c < kLeads; ++c)
            for (int i = 0; i < kFrames; ++i) d[c][i] = sampleAt(c, i);
        return d;
    }();
    return data;
}

// The whole recording in one ring, read through the block cache like a
// recording on disk.
TBufferedSignal<short>& recording()
{
    static std::unique_ptr<TBufferedSignal<short>> ring = [] {
        auto r = std::make_unique<TBufferedSignal<short>>(kBlock, kFrames, kLeads, kRate);
        std::vector<short*> pointers;
        for (auto& lead : const_cast<std::vector<std::vector<short>>&>(recordingData())) pointers.push_back(lead.data());
        r->appendData(pointers.data(), kFrames);
        return r;
    }();
    return *ring;
}

// The same recording as a 13-lead .ecg (4096-byte header), written once to
// the temporary folder and removed at exit.
class TRecordingFile {
public:
    TRecordingFile()
        : path((std::filesystem::temp_directory_path() / ("bench_filters_" + std::to_string(getpid()) + ".ecg")).string())
    {
        TRawFileSignal<short> writer(path.c_str(), kLeads, kRate, 4096, 1);
        std::vector<short*> pointers;
        for (auto& lead : const_cast<std::vector<std::vector<short>>&>(recordingData())) pointers.push_back(lead.data());
        writer.appendData(pointers.data(), kFrames);
    }
    ~TRecordingFile() { std::filesystem::remove(path); }
    const std::string path;
};

const std::string& recordingFile()
{
    static TRecordingFile file;
    return file.path;
}

// Reads every sample of every lead in block-sized reads, as a view
// scrolling through the whole recording would.
double readThrough(TSignal& signal)
{
    std::vector<double> buffer(kBlock);
    double checksum = 0;
    for (int c = 0; c < signal.getChannelCount(); ++c) {
        for (int first = 0; first < kFrames; first += kBlock) {
            signal.getSamples(c, first, kBlock, buffer.data());
            checksum += buffer[first % 977];
        }
    }
    return checksum;
}

// x_realtime = recording seconds / CPU seconds of this thread per pass: the
// machine is shared, and the CPU time is what one core spends whatever else
// runs beside it.
void reportRealTime(benchmark::State& state, double elapsed)
{
    state.counters["x_realtime"] = kSeconds * double(state.iterations()) / elapsed;
}

// Thread CPU time of the measured passes only.
class TPassClock {
public:
    void start() { begin = now(); }
    void stop() { total += now() - begin; }
    double seconds() const { return total; }

private:
    static double now()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }
    double begin = 0;
    double total = 0;
};

// Review chain with the default settings: 50 Hz notch then baseline.
void BM_ECGFilterChain(benchmark::State& state)
{
    TSignal& input = recording();
    TPassClock clock;
    for (auto _ : state) {
        clock.start();
        TECGFilter chain(&input);
        benchmark::DoNotOptimize(readThrough(*chain.getOutput()));
        clock.stop();
    }
    reportRealTime(state, clock.seconds());
}

void BM_ECGFilterChainFromFile(benchmark::State& state)
{
    const std::string& path = recordingFile();
    TPassClock clock;
    for (auto _ : state) {
        clock.start();
        TRawFileSignal<short> input(path.c_str(), kLeads, kRate, 4096, 0);
        TECGFilter chain(&input);
        benchmark::DoNotOptimize(readThrough(*chain.getOutput()));
        clock.stop();
    }
    reportRealTime(state, clock.seconds());
}

// The recording read through the block cache without any filter, for
// comparison.
void BM_FileReadThrough(benchmark::State& state)
{
    const std::string& path = recordingFile();
    TPassClock clock;
    for (auto _ : state) {
        clock.start();
        TRawFileSignal<short> input(path.c_str(), kLeads, kRate, 4096, 0);
        benchmark::DoNotOptimize(readThrough(input));
        clock.stop();
    }
    reportRealTime(state, clock.seconds());
}

void BM_WaveletScale2FromFile(benchmark::State& state)
{
    const std::string& path = recordingFile();
    TPassClock clock;
    for (auto _ : state) {
        clock.start();
        TRawFileSignal<short> input(path.c_str(), kLeads, kRate, 4096, 0);
        TECGWaveletTransform<short> transform(&input);
        benchmark::DoNotOptimize(readThrough(*transform.getScale(2)));
        clock.stop();
    }
    reportRealTime(state, clock.seconds());
}

// Feeds the recording as the acquisition does, 12 frames per hand-over,
// into a live ring and runs a live chain after each one.
template <typename Chain>
void runLive(benchmark::State& state)
{
    const auto& data = recordingData();
    TPassClock clock;
    for (auto _ : state) {
        clock.start();
        TBufferedSignal<short> live(1024, 20480, kLeads, kRate);
        Chain chain(&live);
        std::vector<short*> pointers(kLeads);
        for (int fed = 0; fed < kFrames; fed += kHandOver) {
            for (int c = 0; c < kLeads; ++c) pointers[c] = const_cast<short*>(data[c].data()) + fed;
            live.appendData(pointers.data(), kHandOver);
            chain.process();
        }
        benchmark::DoNotOptimize(chain.getOutput()->getSample(0, kFrames - 300));
        clock.stop();
    }
    reportRealTime(state, clock.seconds());
}

void BM_ECGStreamFilter(benchmark::State& state) { runLive<TECGStreamFilter>(state); }
void BM_ECGLowpassStreamFilter(benchmark::State& state) { runLive<TECGLowpassStreamFilter>(state); }

// All four scales of every lead, and scale index 2 alone (what the beat
// clusterizer reads).
void BM_WaveletTransformAllScales(benchmark::State& state)
{
    TSignal& input = recording();
    TPassClock clock;
    for (auto _ : state) {
        clock.start();
        TECGWaveletTransform<short> transform(&input);
        for (int k = 0; k < 4; ++k) benchmark::DoNotOptimize(readThrough(*transform.getScale(k)));
        clock.stop();
    }
    reportRealTime(state, clock.seconds());
}

void BM_WaveletTransformScale2(benchmark::State& state)
{
    TSignal& input = recording();
    TPassClock clock;
    for (auto _ : state) {
        clock.start();
        TECGWaveletTransform<short> transform(&input);
        benchmark::DoNotOptimize(readThrough(*transform.getScale(2)));
        clock.stop();
    }
    reportRealTime(state, clock.seconds());
}

}  // namespace

BENCHMARK(BM_ECGFilterChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileReadThrough)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ECGFilterChainFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveletScale2FromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ECGStreamFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ECGLowpassStreamFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveletTransformAllScales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveletTransformScale2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
