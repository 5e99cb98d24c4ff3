// The end of File > New for a 30-minute 13-lead test, from "Finalizar" to the
// study window shown: the study marked processed and saved, its beats
// classified with the progress panel, closed (classes written), reopened,
// analysed and shown, as the road does once the session screen has closed.
// Every iteration classifies a study as the test left it, unclassified, in a
// copy of the long demo study's database that the other benchmarks never see.
#include "shared/QtBench.h"

#include "DemoStudy.h"
#include "app/TMainForm.h"
#include "platform/config/TIniConfiguration.h"
#include "review/TFormStudy.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

void settle()
{
    for (int i = 0; i < 2; ++i) QApplication::processEvents();
}

void BM_FinishToStudyWindow_30MinuteTest(benchmark::State& state)
{
    benchsupport::qtApplication();
    static const TDemoStudy demo =
        prepareDemoStudy((fs::temp_directory_path() / "orvanta-bench-long-study").string(), 1800.0);
    const fs::path work = fs::temp_directory_path() / "orvanta-bench-new-study-road";
    fs::remove_all(work);
    fs::copy(demo.databaseFolder, work, fs::copy_options::recursive);
    auto config = std::make_unique<TIniConfiguration>(fs::path(demo.configFolder) / "DB.ini");
    auto db = std::make_unique<TVclErgoDatabase>(work.string(), std::move(config));
    TMainForm window(nullptr, std::move(db));
    window.resize(1600, 1000);
    window.show();
    settle();
    double minutes = 0.0;
    int beats = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The study as the session screen leaves it: open, just recorded,
        // its beats not classified yet.
        restoreRecordedStudy(demo, work.string());
        TErgoStudy* study = ErgoDatabase->openStudy(demo.studyId);
        state.ResumeTiming();
        study->status = PROCESSED_STUDY;
        ErgoDatabase->saveStudy(study);
        window.classifyStudyBeats(study);
        ErgoDatabase->closeStudy(study);
        study = ErgoDatabase->openStudy(demo.studyId);
        window.analyzeStudy(study);
        window.openStudyWindow(study);
        settle();
        state.PauseTiming();
        minutes = study->signal->getDuration() / 60.0;
        beats = study->beats->getCount();
        window.activeStudyWindow()->close();
        settle();
        state.ResumeTiming();
    }
    state.counters["minutes"] = minutes;
    state.counters["beats"] = beats;
}
BENCHMARK(BM_FinishToStudyWindow_30MinuteTest)->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace

BENCHMARK_MAIN();
