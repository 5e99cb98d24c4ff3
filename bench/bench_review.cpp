// The study window's views of the recording on a 30-minute 13-lead study:
// a page of the ECG strip, a full-disclosure screen, the classification view
// of a study split into 700 classes, and a class of 1,000 beats relabelled
// with every beat view of the window redrawn.
#include "shared/QtBench.h"

#include "DemoStudy.h"
#include "app/TMainForm.h"
#include "displays/TCompressedEcgDisplay.h"
#include "displays/TLinearEcgDisplay.h"
#include "platform/config/TIniConfiguration.h"
#include "review/TFormStudy.h"
#include "review/TFrameClassificationView.h"
#include "review/TFrameCompressedECGView.h"
#include "review/TFrameECGView.h"
#include "signal/TBeat.h"
#include "signal/TBeatClass.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;

void settle()
{
    for (int i = 0; i < 2; ++i) QApplication::processEvents();
}

const TDemoStudy& longStudy()
{
    static const TDemoStudy demo =
        prepareDemoStudy((fs::temp_directory_path() / "orvanta-bench-review-long-study").string(), 1800.0);
    return demo;
}

// A scratch copy of the long study's database, so edits never reach the
// study the other benchmarks read.
struct TScratchStudy {
    explicit TScratchStudy(const char* name)
    {
        const TDemoStudy& demo = longStudy();
        folder = fs::temp_directory_path() / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy(demo.databaseFolder, folder / "database", fs::copy_options::recursive);
        fs::create_directories(folder / "config");
        if (fs::exists(fs::path(demo.configFolder) / "DB.ini"))
            fs::copy_file(fs::path(demo.configFolder) / "DB.ini", folder / "config" / "DB.ini");
        auto config = std::make_unique<TIniConfiguration>(folder / "config" / "DB.ini");
        config->setConfig("language/application", "es");
        auto db = std::make_unique<TVclErgoDatabase>((folder / "database").string(), std::move(config));
        window = std::make_unique<TMainForm>(nullptr, std::move(db));
        window->createDialogs();
        window->resize(1600, 1000);
        window->show();
        settle();
        study = ErgoDatabase->openStudy(demo.studyId);
        window->analyzeStudy(study);
        form = window->openStudyWindow(study);
        settle();
    }
    ~TScratchStudy()
    {
        window.reset();
        fs::remove_all(folder);
    }
    template <typename View>
    View* view(const char* name) const
    {
        return dynamic_cast<View*>(form->view(name));
    }
    fs::path folder;
    std::unique_ptr<TMainForm> window;
    TErgoStudy* study = nullptr;
    TFormStudy* form = nullptr;
};

// Page Down on the strip showing the twelve standard leads: the window moves
// a page in five steps of a fifth, each drawn, as the strip scrolls.
void BM_EcgViewPageChange(benchmark::State& state)
{
    benchsupport::qtApplication();
    TScratchStudy scratch("orvanta-bench-review-ecg");
    auto* ecg = scratch.view<TFrameECGView>("ecg");
    ecg->cbChannels->setCurrentIndex(6);
    TLinearEcgDisplay* strip = ecg->ecgDisplay;
    const double duration = scratch.study->signal->getDuration();
    settle();
    for (auto _ : state) {
        if (strip->startTime + 2 * strip->viewSpan > duration) strip->setStartTime(0);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(strip, &key);
    }
    state.counters["leads"] = 12;
    state.counters["minutes"] = duration / 60.0;
}
BENCHMARK(BM_EcgViewPageChange)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The next page of the twelve leads drawn at once, as the other views move
// the strip (the Page Down key above scrolls there in five drawn steps).
void BM_EcgViewNextPageDrawn(benchmark::State& state)
{
    benchsupport::qtApplication();
    TScratchStudy scratch("orvanta-bench-review-ecg-page");
    auto* ecg = scratch.view<TFrameECGView>("ecg");
    ecg->cbChannels->setCurrentIndex(6);
    TLinearEcgDisplay* strip = ecg->ecgDisplay;
    const double duration = scratch.study->signal->getDuration();
    settle();
    for (auto _ : state) {
        const double next = strip->startTime + 2 * strip->viewSpan > duration ? 0 : strip->startTime + strip->viewSpan;
        ecg->setView(next);
    }
    state.counters["leads"] = 12;
}
BENCHMARK(BM_EcgViewNextPageDrawn)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One screen of full disclosure (10 lines of 30 s) drawn at a new place.
void BM_FullDisclosureScreen(benchmark::State& state)
{
    benchsupport::qtApplication();
    TScratchStudy scratch("orvanta-bench-review-fd");
    scratch.form->showView("compressedEcg");
    settle();
    auto* fd = scratch.view<TFrameCompressedECGView>("compressedEcg");
    fd->cbSecsLine->setCurrentIndex(3);
    fd->cbSecsLineChange();
    TCompressedEcgDisplay* display = fd->ecgDisplay;
    const double page = display->getLineCount() * display->getLineLength();
    const double duration = scratch.study->signal->getDuration();
    double start = 0;
    for (auto _ : state) {
        start = start + page > duration ? 0 : start + page;
        display->setStartTime(start);
    }
    state.counters["seconds_per_screen"] = page;
}
BENCHMARK(BM_FullDisclosureScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The study split into 700 classes (each beat moved into a class of its
// own), then the classification view rebuilt as after every edit.
void BM_ClassificationView700Classes(benchmark::State& state)
{
    benchsupport::qtApplication();
    TScratchStudy scratch("orvanta-bench-review-classes");
    TErgoStudy* study = scratch.study;
    const char* label = study->classification->getSubtypeLabel(0);
    for (int id = 0; study->classification->getClassCount() < 700 && id < study->beats->getCount(); id += 3)
        study->reclassifyBeat(id, label);
    scratch.form->showView("classification");
    settle();
    auto* classes = scratch.view<TFrameClassificationView>("classification");
    for (auto _ : state) {
        classes->refresh();
    }
    state.counters["classes"] = study->classification->getClassCount();
}
BENCHMARK(BM_ClassificationView700Classes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A class of 1,000 beats relabelled back and forth; the study's notification
// redraws the strip, the beat data, the classification and the full
// disclosure views.
void BM_RelabelClassOf1000Beats(benchmark::State& state)
{
    benchsupport::qtApplication();
    TScratchStudy scratch("orvanta-bench-review-relabel");
    TErgoStudy* study = scratch.study;
    std::vector<int> ids;
    TBeat beat;
    for (int id = 0; ids.size() < 1000 && study->beats->getBeat(id, beat); ++id)
        if (beat.valid && beat.classId > 0) ids.push_back(id);
    const char* first = study->classification->getSubtypeLabel(3);
    const char* second = study->classification->getSubtypeLabel(4);
    study->reclassifyBeats(ids.data(), static_cast<int>(ids.size()), first);
    study->beats->getBeat(ids.front(), beat);
    const int classId = beat.classId;
    scratch.form->showView("classification");
    settle();
    bool flip = false;
    for (auto _ : state) {
        study->reclassifyClass(classId, flip ? first : second);
        flip = !flip;
    }
    state.counters["beats"] = study->classification->getClass(classId)->getBeatCount();
}
BENCHMARK(BM_RelabelClassOf1000Beats)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// 100 beats reclassified back and forth ("Reclasificar latidos(s)" on a
// selection), each time into a new class: the beat list and the classes are
// stored with every edit.
void BM_ReclassifyHundredBeats(benchmark::State& state)
{
    benchsupport::qtApplication();
    TScratchStudy scratch("orvanta-bench-review-reclassify");
    TErgoStudy* study = scratch.study;
    std::vector<int> ids;
    TBeat beat;
    for (int id = 0; ids.size() < 100 && study->beats->getBeat(id, beat); ++id)
        if (beat.valid && beat.classId > 0) ids.push_back(id);
    const char* first = study->classification->getSubtypeLabel(3);
    const char* second = study->classification->getSubtypeLabel(4);
    scratch.form->showView("classification");
    settle();
    bool flip = false;
    for (auto _ : state) {
        study->reclassifyBeats(ids.data(), static_cast<int>(ids.size()), flip ? first : second);
        flip = !flip;
    }
    state.counters["beats"] = static_cast<double>(ids.size());
    state.counters["beatFileMB"] = study->beats->getCount() * study->beats->getRecordSize() / 1e6;
}
BENCHMARK(BM_ReclassifyHundredBeats)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
