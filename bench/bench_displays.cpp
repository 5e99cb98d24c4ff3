// Drawing cost of the display controls on the recorded demo study.
//
// Monitor: the live road hands the user-interface thread a block of about 13
// frames (52 ms at 250 Hz) and the monitor redraws after every block, so the
// figure to read is ms_per_signal_second: the UI thread's drawing time per
// second of live 13-lead signal (target <= 20 ms). Strip: one full repaint
// of a 10 s window with the study's beats and classes (target <= 10 ms).
#include "shared/QtBench.h"

#include "DemoStudy.h"
#include "OpenDemoStudy.h"
#include "displays/TLinearEcgDisplay.h"
#include "displays/TSignalMonitorDisplay.h"
#include "signal/TBufferedSignal.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr int kBlockFrames = 13;

const TDemoStudy& demoStudy()
{
    static const TDemoStudy demo = prepareDemoStudy(
        (std::filesystem::temp_directory_path() / "orvanta-bench-displays").string());
    return demo;
}

// Samples of the demo study from `from` seconds on, per channel, so the
// benchmark appends real ECG block by block.
struct TRecordedLeads {
    std::vector<std::vector<short>> data;
    int resolution = 10;
    double gainMin = -2;
    double gainMax = 2;
};

TRecordedLeads recordedLeads(double from, double seconds)
{
    TOpenDemoStudy study(demoStudy());
    TSignal& signal = *study->signal;
    TRecordedLeads leads;
    leads.resolution = signal.getResolution();
    leads.gainMin = signal.getGainMin();
    leads.gainMax = signal.getGainMax();
    const int first = signal.timeToSample(from);
    const int count = signal.timeToSample(seconds);
    leads.data.assign(static_cast<std::size_t>(signal.getChannelCount()), std::vector<short>(count));
    for (int c = 0; c < signal.getChannelCount(); ++c)
        for (int k = 0; k < count; ++k)
            leads.data[c][k] = static_cast<short>(signal.getSample(c, first + k));
    return leads;
}

// --- Live monitor -------------------------------------------------------

// Args: width, height, view time in seconds.
void BM_MonitorLiveSecond(benchmark::State& state)
{
    benchsupport::qtApplication();
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const double viewTime = static_cast<double>(state.range(2));
    static const TRecordedLeads leads = recordedLeads(300.0, 120.0);
    const int channels = static_cast<int>(leads.data.size());

    TBufferedSignal<short> live(1024, 1024 * 64, channels, 250);
    live.setResolution(leads.resolution);
    live.setGain(leads.gainMin, leads.gainMax);
    TSignalMonitorDisplay monitor;
    monitor.setViewTime(viewTime);
    monitor.setSignal(&live);
    monitor.resize(width, height);
    monitor.show();

    std::vector<short*> rows(static_cast<std::size_t>(channels));
    const int available = static_cast<int>(leads.data[0].size());
    int position = 0;
    double drawingSeconds = 0;
    int drawnSamples = 0;
    for (auto _ : state) {
        // One second of live signal, block by block, as the hand-over brings it.
        for (int frames = 0; frames < 250; frames += kBlockFrames) {
            if (position + kBlockFrames > available)
                position = 0;
            for (int c = 0; c < channels; ++c)
                rows[c] = const_cast<short*>(leads.data[c].data()) + position;
            live.appendData(rows.data(), kBlockFrames);
            position += kBlockFrames;
            const auto start = std::chrono::steady_clock::now();
            monitor.updateGraphic();
            drawingSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            drawnSamples += kBlockFrames;
        }
    }
    const double signalSeconds = drawnSamples / 250.0;
    state.counters["ms_per_signal_second"] = 1000.0 * drawingSeconds / signalSeconds;
    state.counters["ms_per_block"] = 1000.0 * drawingSeconds / (drawnSamples / double(kBlockFrames));
    state.counters["expanded"] = monitor.currentPage().expanded ? 1 : 0;
}
// The session screen's 5 s page on a wide monitor (drawn sample by sample),
// exact paper at 4 px/mm (10 s in 1000 px, drawn by columns), and a
// full-screen monitor at 4 px/mm (16 s in 1600 px).
BENCHMARK(BM_MonitorLiveSecond)
    ->Args({1600, 1000, 5})
    ->Args({1000, 800, 10})
    ->Args({1600, 1000, 16})
    ->Unit(benchmark::kMillisecond);

// --- ECG strip ----------------------------------------------------------

// Args: width, height, visible leads (the first n).
void BM_StripRepaint10s(benchmark::State& state)
{
    benchsupport::qtApplication();
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int visible = static_cast<int>(state.range(2));
    TOpenDemoStudy study(demoStudy());
    TLinearEcgDisplay strip;
    strip.setSignal(study->signal);
    strip.setBeatList(study->beats);
    strip.setBeatClassification(study->classification);
    for (int c = 0; c < study->signal->getChannelCount(); ++c)
        strip.setVisibleChannel(c, c < visible);
    strip.resize(width, height + TLinearEcgDisplay::scrollBarHeight);
    strip.show();
    strip.setViewTime(10);
    strip.beatSelectionMode = true;
    double start = 60;
    for (auto _ : state) {
        // A new window every time, so no block of the file stays warm by luck.
        strip.setStartTime(start);
        start = start > 600 ? 60 : start + 10;
    }
    state.counters["ms_per_repaint"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["detailed_annotations"] = width / 10.0 >= 150 ? 1 : 0;
}
// The strip picture (1000 px at 4 px/mm, 6 leads) and the study window's
// ECG view (13 leads on 1600 px: 160 px per second, so with the P, Q, R, S
// and T marks of every lead).
BENCHMARK(BM_StripRepaint10s)
    ->Args({1000, 720, 6})
    ->Args({1000, 1000, 13})
    ->Args({1600, 1000, 13})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
