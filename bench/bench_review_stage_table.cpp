// The stage table of a 30-stage test with typed comments as its window is
// resized, alone and in the study window with the beat data beside it, and
// the study window's stage table refreshed as after a stage edit (the ST
// tables hidden behind the general one). Each resize or refresh is one
// iteration, a fixed number of them, so that an instruction count taken
// with valgrind --tool=callgrind --toggle-collect='*resizeOnce*' (or
// '*refreshOnce*') compares from one build to another; paints counts the
// general table's paints per iteration.
#include "shared/QtBench.h"

#include "DemoStudy.h"
#include "../tests/support/qt/ItemMeasures.h"
#include "app/TMainForm.h"
#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "engine/TErgoResultSet.h"
#include "platform/config/TIniConfiguration.h"
#include "review/StageTables.h"
#include "review/TFormStudy.h"
#include "review/TFrameTableView.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QTableWidget>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

constexpr int kStages = 30;
constexpr int kResizes = 100;

void settle()
{
    for (int i = 0; i < 2; ++i) QApplication::processEvents();
}

// The widths a window takes, 8 px apart, out across 400 px and back.
int widthAt(int step, int narrowest)
{
    const int place = step % 100;
    return narrowest + 8 * (place <= 50 ? place : 100 - place);
}

// The test run to 30 stages: exercise stages added before the recovery, and
// every stage's figures, ST levels and slopes set, a comment typed in one
// stage of three (some longer than any window leaves them).
void runToThirtyStages(TErgoStudy* study)
{
    TErgoProtocol& protocol = *study->protocol;
    const TErgoProtocolStage exercise = *protocol.getStage(protocol.getStageCount() - 2);
    while (protocol.getStageCount() < kStages) *protocol.insertStage(protocol.getStageCount() - 1) = exercise;
    const char* comments[] = {"Dispneia leve, sem dor torácica, pernas cansadas", "Sin dolor",
                              "Mild dyspnoea, no chest pain, tired legs; blood pressure taken twice"};
    TErgoResultSet& results = *study->results;
    for (int s = 0; s < kStages; ++s) {
        if (s % 3 == 1) protocol.getStage(s)->setComment(comments[(s / 3) % 3]);
        const double bpm = 72 + 3 * s;
        const double sys = 120 + 2 * s;
        stagetables::setPerStage(results, "METS_PER_STAGE", s, 1.0 + 0.4 * s);
        stagetables::setPerStage(results, "BPM_PER_STAGE", s, bpm);
        stagetables::setPerStage(results, "SYS_BP_PER_STAGE", s, sys);
        stagetables::setPerStage(results, "DIA_BP_PER_STAGE", s, 80 + (s % 5));
        stagetables::setPerStage(results, "DP_PER_STAGE", s, bpm * sys);
        for (int lead = 0; lead < 16; ++lead) {
            stagetables::setPerStage(results, stagetables::stLevelName(lead), s, -0.05 * ((s + lead) % 30));
            stagetables::setPerStage(results, stagetables::stSlopeName(lead), s, 0.1 * ((s * lead) % 17) - 0.8);
        }
    }
}

const TDemoStudy& longStudy()
{
    static const TDemoStudy demo =
        prepareDemoStudy((fs::temp_directory_path() / "orvanta-bench-stage-table-study").string(), 1800.0);
    return demo;
}

// The study open through a scratch copy of its database, run to 30 stages.
struct TThirtyStages {
    explicit TThirtyStages(const char* name, bool window)
    {
        benchsupport::qtApplication();
        const TDemoStudy& demo = longStudy();
        folder = fs::temp_directory_path() / name;
        fs::remove_all(folder);
        fs::create_directories(folder / "config");
        fs::copy(demo.databaseFolder, folder / "database", fs::copy_options::recursive);
        if (fs::exists(fs::path(demo.configFolder) / "DB.ini"))
            fs::copy_file(fs::path(demo.configFolder) / "DB.ini", folder / "config" / "DB.ini");
        auto config = std::make_unique<TIniConfiguration>(folder / "config" / "DB.ini");
        config->setConfig("language/application", "es");
        auto db = std::make_unique<TVclErgoDatabase>((folder / "database").string(), std::move(config));
        if (window) {
            main = std::make_unique<TMainForm>(nullptr, std::move(db));
            main->createDialogs();
            main->resize(1280, 736);
            main->show();
            settle();
        } else {
            database = std::move(db);
            ErgoDatabase = database.get();
        }
        study = ErgoDatabase->openStudy(demo.studyId);
        runToThirtyStages(study);
    }
    ~TThirtyStages()
    {
        main.reset();
        if (database) {
            database->closeStudy(study);
            ErgoDatabase = nullptr;
        }
        fs::remove_all(folder);
    }
    fs::path folder;
    std::unique_ptr<TVclErgoDatabase> database;
    std::unique_ptr<TMainForm> main;
    TErgoStudy* study = nullptr;
};

[[gnu::noinline]] void resizeOnce(QWidget& window, int width, int height)
{
    window.resize(width, height);
    settle();
}

[[gnu::noinline]] void refreshOnce(TFrameTableView& tables)
{
    tables.refresh();
    settle();
}

void report(benchmark::State& state, const itemmeasures::TPaints& paints, long before, TErgoStudy* study)
{
    state.counters["paints"] =
        benchmark::Counter(static_cast<double>(paints.count - before), benchmark::Counter::kAvgIterations);
    state.counters["stages"] = study->protocol->getStageCount();
}

// The stage view by itself, its general table shown, resized as a splitter
// or a window moves.
void BM_StageTableResize(benchmark::State& state)
{
    TThirtyStages scratch("orvanta-bench-stage-table-alone", false);
    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tables = new TFrameTableView(&host, scratch.study->protocol, scratch.study);
    layout->addWidget(tables);
    tables->showGeneralTable();
    host.resize(widthAt(0, 800), 600);
    host.show();
    settle();
    itemmeasures::TPaints paints(tables->lvGeneral->viewport());
    const long before = paints.count;
    int step = 1;
    for (auto _ : state) resizeOnce(host, widthAt(step++, 800), 600);
    report(state, paints, before, scratch.study);
}
BENCHMARK(BM_StageTableResize)->Unit(benchmark::kMillisecond)->Iterations(kResizes);

// The main window resized with its study window maximized on the stage
// table, the beat data open beside it as the review opens after a test.
void BM_StudyWindowStageTableResize(benchmark::State& state)
{
    TThirtyStages scratch("orvanta-bench-stage-table-window", true);
    TFormStudy* form = scratch.main->openStudyWindow(scratch.study);
    form->showView("tables");
    form->showMaximized();
    auto* tables = dynamic_cast<TFrameTableView*>(form->view("tables"));
    scratch.main->resize(widthAt(0, 1024), 736);
    settle();
    itemmeasures::TPaints paints(tables->lvGeneral->viewport());
    const long before = paints.count;
    int step = 1;
    for (auto _ : state) resizeOnce(*scratch.main, widthAt(step++, 1024), 736);
    report(state, paints, before, scratch.study);
}
BENCHMARK(BM_StudyWindowStageTableResize)->Unit(benchmark::kMillisecond)->Iterations(kResizes);

// What the stage edit does to the study window's tables once the study is
// saved: the general table shown and the two ST tables behind it rebuilt.
void BM_StudyWindowStageEditRefresh(benchmark::State& state)
{
    TThirtyStages scratch("orvanta-bench-stage-table-refresh", true);
    TFormStudy* form = scratch.main->openStudyWindow(scratch.study);
    form->showView("tables");
    form->showMaximized();
    auto* tables = dynamic_cast<TFrameTableView*>(form->view("tables"));
    settle();
    itemmeasures::TPaints paints(tables->lvGeneral->viewport());
    const long before = paints.count;
    for (auto _ : state) refreshOnce(*tables);
    report(state, paints, before, scratch.study);
}
BENCHMARK(BM_StudyWindowStageEditRefresh)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
