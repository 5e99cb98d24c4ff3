// What a start, an opening, an import and a report for paper cost, counted
// rather than timed: each iteration calls one function of its own (a name
// ending in Once) a fixed number of times, so that an instruction count
// taken with valgrind --tool=callgrind --toggle-collect='*startOnce*' (or
// '*openOnce*', '*closeOnce*', '*importOnce*', '*paperOnce*') compares from
// one build to another on a busy machine, as time does not.
//   - the start of the folder database on 10,000 studies, each with its
//     seven files (70,000 names in the folder);
//   - the 30-minute test opened for changes (argument 0) and to look at it
//     only (1), and closed without an edit;
//   - 50 studies imported one after another into an empty folder, each
//     from the demo test's files where they lie;
//   - the stress report of that test, every option on, drawn on paper
//     sheets as the print system's thread draws them.
#include "shared/LargeFolder.h"
#include "shared/QtBench.h"

#include "DemoStudy.h"
#include "OpenDemoStudy.h"
#include "platform/config/TIniConfiguration.h"
#include "reports/engine/TfrPrinting.h"
#include "reports/engine/TfrReport.h"
#include "reports/forms/ReportForms.h"
#include "reports/forms/TFormErgoReport.h"
#include "signal/BeatTypeLabels.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"
#include "study/TXmlFileErgoReportData.h"

#include <QBuffer>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const TDemoStudy& longStudy()
{
    static const TDemoStudy demo =
        prepareDemoStudy((fs::temp_directory_path() / "orvanta-bench-counted-long-study").string(), 1800.0);
    return demo;
}

[[gnu::noinline]] int startOnce(const fs::path& folder)
{
    TVclErgoDatabase db(folder.string(), std::make_unique<TIniConfiguration>(folder / "DB.ini"));
    return db.nextId();
}

void BM_StartCounted_10000Studies(benchmark::State& state)
{
    static const bool labels = (registerBeatTypeLabels(), true);
    benchmark::DoNotOptimize(labels);
    static const benchsupport::TLargeFolder large(true);
    for (auto _ : state) benchmark::DoNotOptimize(startOnce(large.folder));
}
BENCHMARK(BM_StartCounted_10000Studies)->Unit(benchmark::kMillisecond)->Iterations(3);

[[gnu::noinline]] TErgoStudy* openOnce(TVclErgoDatabase& db, int id, bool readOnly)
{
    return readOnly ? db.openStudyReadOnly(id) : db.openStudy(id);
}

[[gnu::noinline]] void closeOnce(TVclErgoDatabase& db, TErgoStudy* study)
{
    db.closeStudy(study);
}

// Argument 0: opened for changes; 1: to look at it only.
void BM_LongStudyOpenedCounted(benchmark::State& state)
{
    benchsupport::qtApplication();
    const TDemoStudy& demo = longStudy();
    TVclErgoDatabase db(demo.databaseFolder,
                        std::make_unique<TIniConfiguration>(fs::path(demo.configFolder) / "DB.ini"));
    ErgoDatabase = &db;
    double minutes = 0.0;
    for (auto _ : state) {
        TErgoStudy* study = openOnce(db, demo.studyId, state.range(0) != 0);
        minutes = study->signal->getDuration() / 60.0;
        closeOnce(db, study);
    }
    ErgoDatabase = nullptr;
    state.counters["minutes"] = minutes;
}
BENCHMARK(BM_LongStudyOpenedCounted)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

[[gnu::noinline]] void importOnce(TVclErgoDatabase& db, const std::string& pattern)
{
    db.importStudyFiles(pattern.c_str());
}

void BM_ImportCounted_50Studies(benchmark::State& state)
{
    // Its preparation registers the beat-type labels where none are.
    const TDemoStudy& demo = programDemoStudy();
    char base[16];
    std::snprintf(base, sizeof base, "%08d.*", demo.studyId);
    const std::string pattern = (fs::path(demo.databaseFolder) / base).string();
    const fs::path target = fs::temp_directory_path() / "orvanta-bench-counted-import";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        fs::create_directories(target / "config");
        state.ResumeTiming();
        {
            TVclErgoDatabase db(target.string(), std::make_unique<TIniConfiguration>(target / "config" / "DB.ini"));
            for (int k = 0; k < 50; ++k) importOnce(db, pattern);
            benchmark::DoNotOptimize(db.nextId());
        }
    }
    fs::remove_all(target);
}
BENCHMARK(BM_ImportCounted_50Studies)->Unit(benchmark::kMillisecond)->Iterations(1);

[[gnu::noinline]] qint64 paperOnce(const TfrReport& report)
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    writer.setResolution(600);
    std::vector<int> sheets(static_cast<size_t>(report.preparedPageCount()));
    std::iota(sheets.begin(), sheets.end(), 0);
    frprint::drawSheets(report, writer, sheets);
    return pdf.size();
}

void BM_StressReportDrawnForPaperCounted(benchmark::State& state)
{
    benchsupport::qtApplication();
    reportforms::registerReportForms();
    TOpenDemoStudy study(longStudy());
    for (const char* key : {"printProtocolTable", "printSTLevelTable", "printSTSlopeTable", "printProtocolGraphic",
                            "printSTLevelGraphic", "printSTSlopeGraphic", "printAveragedBeats", "printFullDisclosure"})
        study->reportData->setOption(key, "true");
    study->reportData->setOption("printCompleteEvent", "false");
    study->reportData->setOption("fullDisclosureMinutesPerPage", "10");
    ErgoDatabase->setConfigBool("show/CM5", true);
    TFormErgoReport form;
    form.buildReport(study.get());
    for (auto _ : state) benchmark::DoNotOptimize(paperOnce(*form.report));
    state.counters["pages"] = form.report->preparedPageCount();
}
BENCHMARK(BM_StressReportDrawnForPaperCounted)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
