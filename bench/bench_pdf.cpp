// Saving a report as PDF: a 10-page stress report (nine pages of ECG strips,
// trend, averaged beat, pictures and rich text, and one full-disclosure
// page of lead II) exported from its prepared sheets. Prints milliseconds
// per report and per page, and the file's size.
#include "DemoReportPage.h"
#include "shared/QtBench.h"

#include "reports/pdf/TfrPDFExportFilter2.h"
#include "reports/rtf/RtfTextDocument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

struct TFixture {
    TFixture()
    {
        benchsupport::qtApplication();
        registerReportObjects();
        installRtfConverter();
        const fs::path work = fs::temp_directory_path() / "orvanta-bench-pdf";
        fs::create_directories(work);
        demo = prepareDemoStudy((work / "demo").string());
        open = std::make_unique<demoreport::TOpenDemoStudy>(demo);
        report.setTitle("Informe de prueba de esfuerzo");
        for (int page = 0; page < 9; ++page) demoreport::addObjectsPage(report, *open->study, 60.0 * (page + 1));
        demoreport::addFullDisclosurePage(report, *open->study, 20, 30);
        report.prepareReport();
        file = (work / "report.pdf").string();
    }
    TDemoStudy demo;
    std::unique_ptr<demoreport::TOpenDemoStudy> open;
    TfrReport report;
    std::string file;
};

TFixture& fixture()
{
    static TFixture f;
    return f;
}

void BM_ExportTenPageReport(benchmark::State& state)
{
    TFixture& f = fixture();
    double fastest = 1e300;
    double cpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        exportReportToPdf(f.report, QString::fromStdString(f.file));
        cpu += 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        fastest = std::min(fastest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // All threads' processor time: what the export costs a machine whose
    // cores are busy with something else.
    state.counters["cpu_ms_all_threads"] = cpu / static_cast<double>(state.iterations());
    const double bytes = static_cast<double>(fs::file_size(f.file));
    const int pages = f.report.preparedPageCount();
    state.counters["pages"] = pages;
    state.counters["file_MB"] = bytes / (1024.0 * 1024.0);
    state.counters["fastest_ms"] = fastest;
    state.counters["ms_per_page"] = fastest / pages;
}
BENCHMARK(BM_ExportTenPageReport)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
