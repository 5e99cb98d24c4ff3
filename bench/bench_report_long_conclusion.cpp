// The stress test report of a study whose conclusion runs over many sheets:
// 1,500, 3,000 and 6,000 lines typed in the conclusion view (stored as the
// product's RTF), the report built and its pages prepared as the report
// view has them prepared, with the rich-text converter the program installs
// at its start. The figure is the milliseconds per prepared page, which
// stays level when the pages cost in proportion to their number. Then the
// prepared report saved as PDF as the report view saves it, and the sheets
// the preview shows first and last drawn on the interface's thread.
#include "shared/QtBench.h"

#include "DemoStudy.h"
#include "OpenDemoStudy.h"
#include "reports/engine/TfrRenderer.h"
#include "reports/engine/TfrReport.h"
#include "reports/forms/ReportForms.h"
#include "reports/forms/TFormErgoReport.h"
#include "reports/objects/ReportObjects.h"
#include "reports/pdf/TfrPDFExportFilter2.h"
#include "reports/rtf/RtfTextDocument.h"
#include "study/TErgoStudy.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QStringList>
#include <QTextDocument>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

const TDemoStudy& demoStudy()
{
    static const TDemoStudy demo = prepareDemoStudy((fs::temp_directory_path() / "orvanta-bench-conclusion-study").string());
    return demo;
}

// As main() starts the program: the report objects, then the RTF reader and
// writer every rich text draws and cuts through.
void startAsTheProgram()
{
    static const bool started = [] {
        benchsupport::qtApplication();
        registerReportObjects();
        installRtfConverter();
        reportforms::registerReportForms();
        return true;
    }();
    (void)started;
}

std::string typedConclusion(int lines)
{
    QStringList typed;
    for (int i = 1; i <= lines; ++i) typed << QStringLiteral("Línea %1 de la conclusión del estudio").arg(i);
    QTextDocument document;
    document.setPlainText(typed.join(QLatin1Char('\n')));
    return textDocumentToRtf(document);
}

void BM_LongConclusionReportPrepared(benchmark::State& state)
{
    startAsTheProgram();
    TOpenDemoStudy study(demoStudy());
    study->demographics["conclusion"] = typedConclusion(static_cast<int>(state.range(0)));
    int pages = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TFormErgoReport form;
        form.buildReport(study.get());
        pages = form.report->preparedPageCount();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perReport = seconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["lines"] = static_cast<double>(state.range(0));
    state.counters["pages"] = pages;
    state.counters["ms_per_report"] = perReport;
    state.counters["ms_per_page"] = pages ? perReport / pages : 0.0;
}
BENCHMARK(BM_LongConclusionReportPrepared)
    ->Arg(1500)
    ->Arg(3000)
    ->Arg(6000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

void BM_LongConclusionReportSaved(benchmark::State& state)
{
    startAsTheProgram();
    TOpenDemoStudy study(demoStudy());
    study->demographics["conclusion"] = typedConclusion(static_cast<int>(state.range(0)));
    TFormErgoReport form;
    form.adaptReport(study.get());
    reportforms::prepareAside(*form.report);
    const QString file = QString::fromStdString((fs::temp_directory_path() / "orvanta-bench-conclusion.pdf").string());
    for (auto _ : state) exportReportToPdfAside(*form.report, file);
    state.counters["lines"] = static_cast<double>(state.range(0));
    state.counters["pages"] = form.report->preparedPageCount();
    fs::remove(file.toStdString());
}
BENCHMARK(BM_LongConclusionReportSaved)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Prepared aside as the report view has it prepared; the preview then draws
// its first sheet, or its last, at the screen's resolution.
void BM_LongConclusionSheetShown(benchmark::State& state)
{
    startAsTheProgram();
    TOpenDemoStudy study(demoStudy());
    study->demographics["conclusion"] = typedConclusion(static_cast<int>(state.range(0)));
    const bool last = state.range(1) != 0;
    double seconds = 0;
    for (auto _ : state) {
        TFormErgoReport form;
        form.adaptReport(study.get());
        reportforms::prepareAside(*form.report);
        const auto start = std::chrono::steady_clock::now();
        QImage image = frrender::renderSheet(form.report->preparedPage(last ? form.report->preparedPageCount() - 1 : 0), 96.0);
        benchmark::DoNotOptimize(image.constBits());
        const double taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += taken;
        state.SetIterationTime(taken);
    }
    state.counters["lines"] = static_cast<double>(state.range(0));
    state.counters["ms_per_sheet"] = seconds * 1000.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LongConclusionSheetShown)->Args({3000, 0})->Args({3000, 1})->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
