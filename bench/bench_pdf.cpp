// Saving a report as PDF: a 10-page stress report (nine pages of four
// three-lead ECG strips under the letterhead, and one full-disclosure page
// of lead II, 20 lines of 30 s) exported from its prepared sheets; and the
// page with every kind of object of the PDF sample picture. Prints milliseconds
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
        for (int page = 0; page < 9; ++page) demoreport::addStripsPage(report, *open->study, 30.0 + 60.0 * page, 15);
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
void BM_ExportEveryKindPage(benchmark::State& state)
{
    TFixture& f = fixture();
    static TfrReport report;
    static bool made = false;
    if (!made) {
        demoreport::addObjectsPage(report, demoreport::TDemoReportObjects(*f.open->study));
        report.prepareReport();
        made = true;
    }
    const std::string file = f.file + ".kinds.pdf";
    for (auto _ : state) exportReportToPdf(report, QString::fromStdString(file));
    state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ExportEveryKindPage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

BENCHMARK(BM_ExportTenPageReport)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
