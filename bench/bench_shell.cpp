// The application shell on a busy workstation: the main window shown over a
// database of 10,000 studies, the open dialog filled with them, and a
// 30-minute 13-lead study opened, analysed and shown in its window.
#include "shared/LargeFolder.h"
#include "shared/ProcessMemory.h"
#include "shared/QtBench.h"

#include "DemoStudy.h"
#include "app/TFormOpenStudy.h"
#include "app/TMainForm.h"
#include "platform/config/TIniConfiguration.h"
#include "review/TFormStudy.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"

#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

std::unique_ptr<TMainForm> mainWindow(const fs::path& folder, const fs::path& ini)
{
    auto config = std::make_unique<TIniConfiguration>(ini);
    config->setConfig("language/application", "es");
    auto db = std::make_unique<TVclErgoDatabase>(folder.string(), std::move(config));
    return std::make_unique<TMainForm>(nullptr, std::move(db));
}

void settle()
{
    for (int i = 0; i < 2; ++i) QApplication::processEvents();
}

// From nothing to the main window shown: the database opened on the large
// folder, the dialogs made, the window laid out and painted.
void BM_StartToMainWindowShown_10000Studies(benchmark::State& state)
{
    benchsupport::qtApplication();
    static benchsupport::TLargeFolder large;
    // The process's first window: what the workstation holds while idle.
    static double idle = 0.0;
    for (auto _ : state) {
        auto window = mainWindow(large.folder, large.folder / "DB.ini");
        window->createDialogs();
        window->resize(1600, 1000);
        window->show();
        settle();
        state.PauseTiming();
        if (idle == 0.0) idle = benchsupport::residentMegabytes();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["rss_MB_idle"] = idle;
}
BENCHMARK(BM_StartToMainWindowShown_10000Studies)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// File > Open: the dialog shown with every study of the folder listed.
void BM_OpenDialogFilled_10000Studies(benchmark::State& state)
{
    benchsupport::qtApplication();
    static benchsupport::TLargeFolder large;
    auto window = mainWindow(large.folder, large.folder / "DB.ini");
    window->createDialogs();
    TFormOpenStudy& dialog = *window->FormOpenStudy;
    for (auto _ : state) {
        dialog.show();
        settle();
        state.PauseTiming();
        if (dialog.listStudies->topLevelItemCount() != 10000) state.SkipWithError("not every study listed");
        dialog.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenDialogFilled_10000Studies)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A 30-minute test: opened through the database, analysed, shown in its
// window (the views that exist today) and painted.
void BM_LongStudyOpenedAnalysedShown(benchmark::State& state)
{
    benchsupport::qtApplication();
    static const TDemoStudy demo =
        prepareDemoStudy((fs::temp_directory_path() / "orvanta-bench-long-study").string(), 1800.0);
    auto window = mainWindow(demo.databaseFolder, fs::path(demo.configFolder) / "DB.ini");
    window->resize(1600, 1000);
    window->show();
    settle();
    double minutes = 0.0;
    for (auto _ : state) {
        TErgoStudy* study = ErgoDatabase->openStudy(demo.studyId);
        window->analyzeStudy(study);
        window->openStudyWindow(study);
        settle();
        state.PauseTiming();
        minutes = study->signal->getDuration() / 60.0;
        window->activeStudyWindow()->close();
        settle();
        state.ResumeTiming();
    }
    state.counters["minutes"] = minutes;
}
BENCHMARK(BM_LongStudyOpenedAnalysedShown)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
