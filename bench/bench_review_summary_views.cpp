// The study window's stage table, graphic, event and conclusion views on a
// 30-minute 13-lead test: building the four views as a study window opens,
// a stage table refresh (three tables rebuilt) and a graphic view refresh
// (every chart of the three pages redrawn from the study's trends).
#include "shared/QtBench.h"

#include "DemoStudy.h"
#include "platform/config/TIniConfiguration.h"
#include "review/TFrameConclusionView.h"
#include "review/TFrameEventView.h"
#include "review/TFrameGraphicView.h"
#include "review/TFrameTableView.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// The long study open through its database for the whole program.
struct TLongStudy {
    TLongStudy()
        : demo(prepareDemoStudy((fs::temp_directory_path() / "orvanta-bench-long-study").string(), 1800.0)),
          database(demo.databaseFolder, std::make_unique<TIniConfiguration>(fs::path(demo.configFolder) / "DB.ini"))
    {
        ErgoDatabase = &database;
        study = database.openStudy(demo.studyId);
    }
    TDemoStudy demo;
    TVclErgoDatabase database;
    TErgoStudy* study = nullptr;
};

TLongStudy& longStudy()
{
    benchsupport::qtApplication();
    static TLongStudy value;
    return value;
}

void settle()
{
    for (int i = 0; i < 2; ++i) QApplication::processEvents();
}

void BM_FourViewsBuiltAndShown(benchmark::State& state)
{
    TErgoStudy* study = longStudy().study;
    for (auto _ : state) {
        QWidget host;
        host.resize(1200, 700);
        auto* tables = new TFrameTableView(&host, study->protocol, study);
        tables->showGeneralTable();
        new TFrameGraphicView(&host, study);
        new TFrameEventView(&host, study);
        new TFrameConclusionView(&host, study);
        host.show();
        settle();
    }
    state.counters["minutes"] = study->signal->getDuration() / 60.0;
}
BENCHMARK(BM_FourViewsBuiltAndShown)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_StageTableRefresh(benchmark::State& state)
{
    TErgoStudy* study = longStudy().study;
    TFrameTableView view(nullptr, study->protocol, study);
    view.resize(1200, 700);
    view.show();
    view.showGeneralTable();
    settle();
    for (auto _ : state) {
        view.refresh();
        settle();
    }
    state.counters["stages"] = study->protocol->getStageCount();
}
BENCHMARK(BM_StageTableRefresh)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_GraphicViewRefresh(benchmark::State& state)
{
    TErgoStudy* study = longStudy().study;
    TFrameGraphicView view(nullptr, study);
    view.resize(1200, 700);
    view.show();
    settle();
    for (auto _ : state) {
        view.refresh();
        settle();
    }
    state.counters["charts"] = 4 + 2 * 13;
}
BENCHMARK(BM_GraphicViewRefresh)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
