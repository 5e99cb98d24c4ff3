// Drawing the heaviest printed report objects at printer resolution, on the
// recorded demo study: a full-disclosure page of 13 leads x 5 minutes and
// the ECG report's 12-lead excerpt, each on a 300 dpi A4 page. The figure
// to read is ms_per_page (target: full disclosure <= 100 ms).
#include "shared/QtBench.h"

#include "OpenDemoStudy.h"
#include "reports/objects/TfrEcgView.h"
#include "reports/objects/TfrFullDisclosureView.h"
#include "reports/objects/TfrSignalView.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr double kDpi = 300;
constexpr double kPxPerMm = kDpi / 25.4;

struct TDemo {
    TErgoStudy* study = nullptr;
};

TDemo& demo()
{
    static TDemo d = [] {
        const char* env = std::getenv("ORVANTA_BENCH_DEMO");
        const std::string folder =
            env ? env : (std::filesystem::temp_directory_path() / "orvanta-bench-demo-study").string();
        // Open for the whole run; the process ends with it.
        static TOpenDemoStudy open(prepareDemoStudy(folder));
        return TDemo{open.get()};
    }();
    return d;
}

// The object placed at the page's margins, widthMm x heightMm, drawn as the
// printer would receive it.
double drawPage(benchmark::State& state, TfrView& view, double widthMm, double heightMm)
{
    view.setBounds(36, 36, static_cast<int>(widthMm * 3.6 + 0.5), static_cast<int>(heightMm * 3.6 + 0.5));
    QImage page(static_cast<int>(210 * kPxPerMm + 0.5), static_cast<int>(297 * kPxPerMm + 0.5), QImage::Format_RGB32);
    page.setDotsPerMeterX(static_cast<int>(kDpi / 0.0254 + 0.5));
    page.setDotsPerMeterY(static_cast<int>(kDpi / 0.0254 + 0.5));
    TfrDrawContext context;
    context.rect = QRectF(std::round(10 * kPxPerMm), std::round(10 * kPxPerMm), std::round(widthMm * kPxPerMm),
                          std::round(heightMm * kPxPerMm));
    context.scaleX = context.rect.width() / view.width();
    context.scaleY = context.rect.height() / view.height();
    context.isPrinting = true;
    double total = 0;
    for (auto _ : state) {
        page.fill(Qt::white);
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&page);
        view.draw(painter, context);
        painter.end();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ms_per_page"] = total / static_cast<double>(state.iterations());
    return total;
}

void BM_FullDisclosurePage13Leads5Minutes(benchmark::State& state)
{
    benchsupport::qtApplication();
    TSignal* signal = demo().study->signal;
    // Ten lines of 30 s, every lead of the unit in each line.
    TfrFullDisclosureView page;
    page.setLineCount(10);
    page.setSecondsPerLine(30);
    page.setStartTime(120);
    for (int lead = 0; lead < 13; ++lead) {
        TfrFullDisclosureView one;
        one.setLineCount(10);
        one.setSecondsPerLine(30);
        one.setStartTime(120);
        one.setSignal(signal, lead);
        page.samples.insert(page.samples.end(), one.samples.begin(), one.samples.end());
        page.sampleCount = one.sampleCount;
        page.samplingRate = one.samplingRate;
        page.resolution = one.resolution;
        page.gainMin = one.gainMin;
        page.gainMax = one.gainMax;
    }
    page.leadCount = 13;
    drawPage(state, page, 190, 277);
    state.counters["samples"] = static_cast<double>(page.samples.size());
}
BENCHMARK(BM_FullDisclosurePage13Leads5Minutes)->Unit(benchmark::kMillisecond);

void BM_EcgExcerpt12LeadsTwoColumns(benchmark::State& state)
{
    benchsupport::qtApplication();
    TfrEcgView excerpt;
    excerpt.setViewTime(95 / 25.0);
    excerpt.setStartTime(400);
    char twelve[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    excerpt.setSignal(demo().study->signal, demo().study->beats, nullptr, twelve);
    drawPage(state, excerpt, 190, 120);
}
BENCHMARK(BM_EcgExcerpt12LeadsTwoColumns)->Unit(benchmark::kMillisecond);

void BM_EventStripThreeLeads(benchmark::State& state)
{
    benchsupport::qtApplication();
    TfrSignalView strip;
    strip.setViewTime(190 / 25.0);
    strip.setStartTime(400);
    char three[16] = {};
    three[1] = three[7] = three[10] = 1;
    strip.setSignal(demo().study->signal, demo().study->beats, nullptr, three);
    drawPage(state, strip, 190, 50);
}
BENCHMARK(BM_EventStripThreeLeads)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
