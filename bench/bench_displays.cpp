// Drawing cost of the display controls on the recorded demo study.
//
// Monitor: the live road hands the user-interface thread a block of about 13
// frames (52 ms at 250 Hz) and the monitor redraws after every block, so the
// figure to read is ms_per_signal_second: the UI thread's drawing time per
// second of live 13-lead signal (target <= 20 ms). Strip: one full repaint
// of a 10 s window with the study's beats and classes (target <= 10 ms).
// Full disclosure: one screen of a 30-minute recording read from its file
// (ms_per_screen, target <= 50 ms). Class grid: a repaint of a classification
// of 500 classes (target <= 30 ms). Trend: a repaint of one hour of beats
// (target <= 5 ms).
#include "shared/QtBench.h"

#include "DemoStudy.h"
#include "OpenDemoStudy.h"
#include "displays/TBeatClassDisplay.h"
#include "displays/TCompressedEcgDisplay.h"
#include "displays/TLinearEcgDisplay.h"
#include "displays/TSignalMonitorDisplay.h"
#include "displays/TTrendSources.h"
#include "engine/TErgoResultSet.h"
#include "signal/TBufferedBeatList.h"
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
    double seconds = 0;
    for (auto _ : state) {
        // A new window every time, so no block of the file stays warm by luck.
        const auto begin = std::chrono::steady_clock::now();
        strip.setStartTime(start);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        start = start > 600 ? 60 : start + 10;
    }
    state.counters["ms_per_repaint"] = 1000.0 * seconds / static_cast<double>(state.iterations());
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

// --- Full disclosure -----------------------------------------------------

// A 30-minute recording: the demo study's frames over and over, written to a
// file as a study's .ecg, with its beats placed along it. The page reads go
// through the file's block cache as in the study window.
struct TLongRecording {
    std::string path;
    std::unique_ptr<TRawFileSignal<short>> signal;
    std::unique_ptr<TBufferedBeatList> beats;
    ~TLongRecording()
    {
        signal.reset();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

TLongRecording& longRecording(TErgoStudy& study)
{
    static const std::unique_ptr<TLongRecording> recording = [&] {
        auto made = std::make_unique<TLongRecording>();
        TLongRecording& r = *made;
        r.path = (std::filesystem::temp_directory_path() / "orvanta-bench-30min.ecg").string();
        TSignal& demo = *study.signal;
        const int channels = demo.getChannelCount();
        const int rate = demo.getSamplingRate();
        const int total = 30 * 60 * rate;
        const int demoCount = demo.getSampleCount();
        {
            TRawFileSignal<short> file(r.path.c_str(), channels, rate, 4096, 1);
            std::vector<std::vector<short>> block(channels, std::vector<short>(rate));
            std::vector<short*> rows(channels);
            for (int first = 0; first < total; first += rate) {
                for (int c = 0; c < channels; ++c) {
                    for (int k = 0; k < rate; ++k)
                        block[c][k] = static_cast<short>(demo.getSample(c, (first + k) % demoCount));
                    rows[c] = block[c].data();
                }
                file.appendData(rows.data(), rate);
            }
        }
        r.signal = std::make_unique<TRawFileSignal<short>>(r.path.c_str(), channels, rate, 4096, 0);
        r.signal->setResolution(demo.getResolution());
        r.signal->setGain(demo.getGainMin(), demo.getGainMax());
        r.beats = std::make_unique<TBufferedBeatList>(r.signal.get(), 8192);
        const double demoSeconds = demo.getDuration();
        TBeat beat;
        for (double offset = 0; offset < 1800; offset += demoSeconds) {
            for (bool found = study.beats->getFirstBeat(beat); found;
                 found = study.beats->getNextBeat(beat.id, beat)) {
                if (offset + beat.time >= 1800)
                    break;
                TBeat copy = beat;
                copy.shiftTime(offset);
                copy.signal = r.signal.get();
                r.beats->addBeat(copy);
            }
        }
        return made;
    }();
    return *recording;
}

// Args: width, height, lines per page, seconds per line, visible leads.
void BM_FullDisclosurePage(benchmark::State& state)
{
    benchsupport::qtApplication();
    TOpenDemoStudy study(demoStudy());
    TLongRecording& recording = longRecording(*study.get());
    const int visible = static_cast<int>(state.range(4));
    TCompressedEcgDisplay display;
    for (int c = 0; c < recording.signal->getChannelCount(); ++c)
        display.setVisibleChannel(c, visible == 1 ? c == 1 : c < visible);
    display.setSignal(recording.signal.get());
    display.setBeatList(recording.beats.get());
    display.setBeatClassification(study->classification);
    display.resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    display.show();
    display.setLineCount(static_cast<int>(state.range(2)));
    display.setLineLength(static_cast<double>(state.range(3)));
    const double page = state.range(2) * static_cast<double>(state.range(3));
    double start = 0;
    for (auto _ : state) {
        // Page after page through the whole recording, as Page Down does.
        display.setStartTime(start);
        start = start + page >= 1800 ? 0 : start + page;
    }
    state.counters["ms_per_screen"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The study window's view of lead II: 10 lines of 10 s (the control's
// defaults) and 20 lines of 30 s on a full screen; and all 13 leads.
BENCHMARK(BM_FullDisclosurePage)
    ->Args({1600, 900, 10, 10, 1})
    ->Args({1600, 1000, 20, 30, 1})
    ->Args({1600, 1000, 10, 30, 13})
    ->Unit(benchmark::kMillisecond);

// --- Class grid -----------------------------------------------------------

// Args: width, height, cell size, visible leads.
void BM_ClassGrid500(benchmark::State& state)
{
    benchsupport::qtApplication();
    TOpenDemoStudy study(demoStudy());
    const std::string path =
        (std::filesystem::temp_directory_path() / "orvanta-bench-500.class").string();
    TRawFileBeatClassification classes(study->signal, study->beats, path, 1);
    // 500 classes of 1 to 12 beats each from the study's own beats, so the
    // templates are real ECG; counts differ so the list really sorts.
    const int beatCount = study->beats->getCount();
    int next = 0;
    for (int k = 0; k < 500; ++k) {
        TBeatClass* cls = classes.newClass();
        cls->setLabel(k % 7 == 0 ? btV : btN, nullptr);
        for (int n = 0; n <= k % 12; ++n)
            cls->addBeat((next++) % beatCount);
    }
    TBeatClassDisplay grid;
    const int visible = static_cast<int>(state.range(3));
    for (int c = 0; c < study->signal->getChannelCount(); ++c)
        grid.setVisibleChannel(c, visible == 3 ? (c == 1 || c == 6 || c == 10) : c < visible);
    grid.setCellSize(static_cast<int>(state.range(2)));
    grid.setBeatClassification(&classes);
    grid.resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    grid.show();
    for (auto _ : state)
        grid.updateGraphic();
    state.counters["ms_per_repaint"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["cells_shown"] = std::min(
        500, grid.getGeometry().columns * grid.getGeometry().visibleRows);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}
// The morphology view (1000 x 620, 50-pixel cells, 13 leads and 3 leads) and
// the worst case: a full screen of the smallest cells.
BENCHMARK(BM_ClassGrid500)
    ->Args({1000, 620, 50, 13})
    ->Args({1000, 620, 70, 3})
    ->Args({1600, 1000, 40, 13})
    ->Unit(benchmark::kMillisecond);

// --- Trend ----------------------------------------------------------------

// One hour of beats (7200 heart rates at 120 bpm, from the demo study's
// trend over and over). Args: width, height, style (0 line, 1 bar).
void BM_TrendHourOfBeats(benchmark::State& state)
{
    benchsupport::qtApplication();
    TTrend hour;
    {
        TOpenDemoStudy study(demoStudy());
        auto* bpm = dynamic_cast<TTrend*>(study->results->getResult("BPM_TREND"));
        const int n = bpm && bpm->getCount() > 0 ? bpm->getCount() : 1;
        for (int i = 0; i < 7200; ++i)
            hour.add(i * 0.5, bpm && bpm->getCount() > 0 ? bpm->getValue(i % n) : 100.0);
    }
    TTrendValues values(&hour);
    TTrendGraphic chart;
    chart.setValueLimits(0, 200);
    chart.setStyle(state.range(2) ? TTrendGraphic::gsBar : TTrendGraphic::gsLine);
    chart.setValues(&values);
    chart.setTimeLimits(chart.startTime(), chart.endTime());
    chart.resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    chart.show();
    chart.setSelectedTime(chart.endTime() / 2);
    for (auto _ : state)
        chart.updateGraphic();
    state.counters["ms_per_repaint"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// A session pane, the graphics view's full width, and bars.
BENCHMARK(BM_TrendHourOfBeats)
    ->Args({400, 200, 0})
    ->Args({1600, 400, 0})
    ->Args({1600, 400, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
