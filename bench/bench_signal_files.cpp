// How fast a 30-minute 13-lead recording at 250 Hz (.ecg, 4096-byte header)
// is read through the block cache, the way the study window, the reports and
// the classifier read it. Figures to read: x_realtime (seconds of recording
// read per second) and bytes_per_second (recording file bytes per second).
//
// The file is written once into the temporary folder; after the first pass
// it sits in the page cache, so the figures are the signal classes' own
// cost, not the disk's. Each pass opens the file afresh (an empty block
// cache), as a newly opened study does.
#include "signal/TRawFileSignal.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRate = 250;
constexpr int kLeads = 13;
constexpr int kHeader = 4096;
constexpr int kFrames = 30 * 60 * kRate; // 450000 frames
constexpr double kSeconds = double(kFrames) / kRate;

class TRecordingFile {
public:
    TRecordingFile()
    {
        path = (std::filesystem::temp_directory_path() /
                ("bench-recording-" + std::to_string(::getpid()) + ".ecg"))
                   .string();
        TRawFileSignal<short> out(path.c_str(), kLeads, kRate, kHeader, 1);
        std::vector<short> second(static_cast<size_t>(kRate) * kLeads);
        for (int s = 0; s < kFrames / kRate; ++s) {
            for (int f = 0; f < kRate; ++f) {
                for (int c = 0; c < kLeads; ++c) {
                    second[static_cast<size_t>(f) * kLeads + c] =
                        static_cast<short>((f * 7 + c * 31 + s) % 1024 - 512);
                }
            }
            out.appendData(second.data(), static_cast<unsigned>(second.size() * sizeof(short)));
        }
        bytes = std::filesystem::file_size(path);
    }
    ~TRecordingFile()
    {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    std::string path;
    std::uintmax_t bytes = 0;
};

TRecordingFile& recording()
{
    static TRecordingFile file;
    return file;
}

void report(benchmark::State& state)
{
    const double passes = static_cast<double>(state.iterations());
    state.counters["x_realtime"] = benchmark::Counter(kSeconds * passes, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(recording().bytes * passes));
}

// Every lead read in chunks of range(0) samples with getSamples (a screen of
// ECG, a beat window, a strip), lead after lead.
void BM_ReadAllLeadsThroughBlocks(benchmark::State& state)
{
    const int chunk = static_cast<int>(state.range(0));
    std::vector<double> out(static_cast<size_t>(chunk));
    for (auto _ : state) {
        TRawFileSignal<short> s(recording().path.c_str(), kLeads, kRate, kHeader, 0);
        double sum = 0.0;
        for (int c = 0; c < kLeads; ++c) {
            for (int first = 0; first < kFrames; first += chunk) {
                s.getSamples(c, first, chunk, out.data());
                sum += out[0];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    report(state);
}
BENCHMARK(BM_ReadAllLeadsThroughBlocks)->Arg(250)->Arg(4096)->Unit(benchmark::kMillisecond);

// Sample by sample with getSample, as the envelope of a display column does.
void BM_ReadAllLeadsSampleBySample(benchmark::State& state)
{
    for (auto _ : state) {
        TRawFileSignal<short> s(recording().path.c_str(), kLeads, kRate, kHeader, 0);
        long long sum = 0;
        for (int c = 0; c < kLeads; ++c) {
            for (int i = 0; i < kFrames; ++i) {
                sum += s.getSample(c, i);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    report(state);
}
BENCHMARK(BM_ReadAllLeadsSampleBySample)->Unit(benchmark::kMillisecond);

// One lead only (lead II, the classifier's and the trend's usual lead).
void BM_ReadOneLead(benchmark::State& state)
{
    std::vector<double> out(kRate);
    for (auto _ : state) {
        TRawFileSignal<short> s(recording().path.c_str(), kLeads, kRate, kHeader, 0);
        double sum = 0.0;
        for (int first = 0; first < kFrames; first += kRate) {
            s.getSamples(1, first, kRate, out.data());
            sum += out[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    report(state);
}
BENCHMARK(BM_ReadOneLead)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
