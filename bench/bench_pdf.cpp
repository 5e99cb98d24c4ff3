// Saving a report as PDF: a 10-page stress report (nine pages of ECG strips,
// trend, averaged beat, pictures and rich text, and one full-disclosure
// page of lead II) exported from its prepared sheets. Prints milliseconds
// per report and per page, and the file's size.
#include "DemoReportPage.h"
#include "shared/QtBench.h"

#include "reports/pdf/TfrPDFExportFilter2.h"
#include "reports/rtf/RtfTextDocument.h"

#include <benchmark/benchmark.h>

#include <cstdio>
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
    for (auto _ : state) exportReportToPdf(f.report, QString::fromStdString(f.file));
    const double bytes = static_cast<double>(fs::file_size(f.file));
    state.counters["pages"] = f.report.preparedPageCount();
    state.counters["file_MB"] = bytes / (1024.0 * 1024.0);
    state.counters["ms_per_page"] = benchmark::Counter(
        static_cast<double>(f.report.preparedPageCount()) * static_cast<double>(state.iterations()) / 1000.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExportTenPageReport)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
