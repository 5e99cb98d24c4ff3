// The application shell on a busy workstation: the main window shown over a
// database of 10,000 studies, the open dialog filled with them (also in a
// program that only reviews the folder while another one writes it), and a
// 30-minute 13-lead study opened, analysed and shown in its window.
#include "shared/LargeFolder.h"
#include "shared/ProcessMemory.h"
#include "shared/QtBench.h"

#include "DemoStudy.h"
#include "app/TFormOpenStudy.h"
#include "app/TMainForm.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/qt/TMessageService.h"
#include "review/TFormStudy.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"

#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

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

// The folder's writer, another program: it holds the folder's lock while
// it runs (an open file description of its own, as another process has).
class TOtherWriter {
public:
    explicit TOtherWriter(const fs::path& folder) : fd(::open((folder / "LOCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
        struct flock region {};
        region.l_type = F_WRLCK;
        region.l_whence = SEEK_SET;
        held = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &region) == 0;
    }
    ~TOtherWriter()
    {
        if (fd >= 0) ::close(fd);
    }
    TOtherWriter(const TOtherWriter&) = delete;
    TOtherWriter& operator=(const TOtherWriter&) = delete;

    // The writer replaces an index whole at each change.
    static void replaceIndex(const fs::path& index)
    {
        const fs::path next = fs::path(index).concat(".new");
        fs::copy_file(index, next, fs::copy_options::overwrite_existing);
        fs::rename(next, index);
    }

    int fd;
    bool held = false;
};

// The program's warning at its start that it only reviews the folder,
// answered as the operator does.
class TAnsweredMessages : public messages::IMessageService {
public:
    TAnsweredMessages() { messages::install(this); }
    ~TAnsweredMessages() override { messages::install(nullptr); }
    int show(const messages::TMessage&) override { return messages::mbOK; }
};

long minorPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// File > Open in a program that only reviews the folder, each time after
// the writer changed the study index: the indexes read again and the dialog
// shown with every study listed. The page faults are those of the reading
// and the filling; the memory is what the program holds after the last.
void BM_ReviewOnlyOpenDialogFilledAfterAChange_10000Studies(benchmark::State& state)
{
    benchsupport::qtApplication();
    static benchsupport::TLargeFolder large;
    const TOtherWriter writer(large.folder);
    if (!writer.held) {
        state.SkipWithError("the folder's lock could not be taken for the other writer");
        return;
    }
    const TAnsweredMessages answered;
    auto window = mainWindow(large.folder, large.folder / "DB.ini");
    window->createDialogs();
    const auto* folderDatabase = dynamic_cast<const TVclErgoDatabase*>(ErgoDatabase);
    if (folderDatabase == nullptr || !folderDatabase->reviewOnly()) {
        state.SkipWithError("the program writes the folder");
        return;
    }
    TFormOpenStudy& dialog = *window->FormOpenStudy;
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TOtherWriter::replaceIndex(large.folder / "STUDIES");
        const long before = minorPageFaults();
        state.ResumeTiming();
        dialog.show();
        settle();
        state.PauseTiming();
        faults += minorPageFaults() - before;
        if (dialog.listStudies->topLevelItemCount() != 10000) state.SkipWithError("not every study listed");
        dialog.hide();
        state.ResumeTiming();
    }
    state.counters["page_faults_per_open"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
    state.counters["rss_MB"] = benchsupport::residentMegabytes();
}
BENCHMARK(BM_ReviewOnlyOpenDialogFilledAfterAChange_10000Studies)->Unit(benchmark::kMillisecond)->MinTime(3.0);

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
