// How long the folder database takes to start on a large folder: 10,000
// studies in the index and 10,000 patients, with the built-in tables; what
// it then keeps in memory; what a stage change of a running test costs
// the thread that saves the study on such a folder; what a new study and a
// delete cost on 10,000 and on 50,000 studies; and what a restore of a
// backup of 50 studies costs.
#include "engine/TErgoResultSet.h"
#include "engine/TTrend.h"
#include "platform/config/TIniConfiguration.h"
#include "shared/LargeFolder.h"
#include "shared/ProcessMemory.h"
#include "signal/BeatTypeLabels.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"
#include "../tests/support/LiveTrends.h"
#include "../tests/support/RecordingSummary.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Once per process, as the program does at start-up: a label is refused the
// second time, and any benchmark may be the first to need them.
void labelsOnce()
{
    static const bool labels = (registerBeatTypeLabels(), true);
    benchmark::DoNotOptimize(labels);
}

void BM_DatabaseStart10000Studies(benchmark::State& state)
{
    static benchsupport::TLargeFolder indexesOnly;
    static benchsupport::TLargeFolder withFiles(true);
    const benchsupport::TLargeFolder& large = state.range(0) != 0 ? withFiles : indexesOnly;
    // The first start of the process: what an idle workstation holds.
    static const double before = benchsupport::residentMegabytes();
    static double started = 0.0;
    for (auto _ : state) {
        TVclErgoDatabase db(large.folder.string(), std::make_unique<TIniConfiguration>(large.folder / "DB.ini"));
        benchmark::DoNotOptimize(db.nextId());
        if (started == 0.0) started = benchsupport::residentMegabytes();
    }
    state.counters["rss_MB_before"] = before;
    state.counters["rss_MB_started"] = started;
}
// Arg 0: the index files and each study's study file; 1: with the studies' 70,000 files
// beside them.
BENCHMARK(BM_DatabaseStart10000Studies)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The start on the index files (and each study's study file) of 10,000 and of
// 50,000 studies (and as many patients), and the heap the opened database holds.
void BM_DatabaseStartIndexes(benchmark::State& state)
{
    const benchsupport::TLargeFolder large(false, static_cast<int>(state.range(0)));
    double held = 0.0;
    for (auto _ : state) {
        const double before = benchsupport::heapInUseMegabytes();
        TVclErgoDatabase db(large.folder.string(), std::make_unique<TIniConfiguration>(large.folder / "DB.ini"));
        benchmark::DoNotOptimize(db.nextId());
        held = benchsupport::heapInUseMegabytes() - before;
    }
    state.counters["heap_MB_held"] = held;
}
BENCHMARK(BM_DatabaseStartIndexes)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The save at a stage change, 27 minutes into a test (28 trends of one
// point per beat at 150 per minute), with 10,000 studies in the folder.
void BM_StageChangeSave10000Studies(benchmark::State& state)
{
    static benchsupport::TLargeFolder large;
    labelsOnce();
    TVclErgoDatabase db(large.folder.string(), std::make_unique<TIniConfiguration>(large.folder / "DB.ini"));
    ErgoDatabase = &db;
    PatientData patient;
    fixedtext::store(patient.surname, "Banco");
    db.addPatient(&patient);
    StudySummary summary = recordingSummary();
    TErgoStudy* study = db.createStudy(&summary);
    addLiveTrends(*study->results, 27 * 150);
    study->saveDuringTest();
    for (auto _ : state) study->saveDuringTest();
    state.counters["rss_MB"] = benchsupport::residentMegabytes();
    db.closeStudy(study);
    ErgoDatabase = nullptr;
}
BENCHMARK(BM_StageChangeSave10000Studies)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A change of a large folder, at 10,000 and at 50,000 studies (a busy
// laboratory's decade) with as many patients: File > New's patient and
// study, and the delete of a study. Each iteration times the one change; the
// other, which leaves the folder as it was, is not timed.
struct TChangedFolder {
    const bool labelled = (labelsOnce(), true);
    benchsupport::TLargeFolder large;
    TVclErgoDatabase db;
    explicit TChangedFolder(int studies)
        : large(false, studies),
          db(large.folder.string(), std::make_unique<TIniConfiguration>(large.folder / "DB.ini"))
    {
        ErgoDatabase = &db;
    }
    ~TChangedFolder() { ErgoDatabase = nullptr; }
    // File > New's patient and study; answers the study's number.
    int newStudy()
    {
        PatientData patient;
        fixedtext::store(patient.surname, "Banco");
        db.addPatient(&patient);
        StudySummary summary = recordingSummary();
        summary.patientId = patient.id;
        TErgoStudy* study = db.createStudy(&summary);
        const int id = study->id;
        db.closeStudy(study);
        return id;
    }
};

void BM_NewStudy(benchmark::State& state)
{
    TChangedFolder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const int id = folder.newStudy();
        state.PauseTiming();
        folder.db.deleteStudy(id);
        folder.db.deletePatient(id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NewStudy)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DeleteStudy(benchmark::State& state)
{
    TChangedFolder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const int id = folder.newStudy();
        state.ResumeTiming();
        folder.db.deleteStudy(id);
        state.PauseTiming();
        folder.db.deletePatient(id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteStudy)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A backup of 50 studies, each as File > New leaves it before recording, restored
// into an empty folder: every file comes in under a temporary name and is
// put in place, the study file last, then the two indexes.
void BM_Restore50Studies(benchmark::State& state)
{
    namespace fs = std::filesystem;
    labelsOnce();
    const fs::path root = fs::temp_directory_path() / ("orvanta-bench-restore-" + std::to_string(std::random_device{}()));
    const fs::path source = root / "source";
    fs::create_directories(source);
    const std::string zip = (root / "fifty.zip").string();
    {
        TVclErgoDatabase db(source.string(), std::make_unique<TIniConfiguration>(source / "DB.ini"));
        ErgoDatabase = &db;
        std::vector<std::string> ids;
        for (int k = 0; k < 50; ++k) {
            PatientData patient;
            fixedtext::store(patient.surname, "Banco");
            db.addPatient(&patient);
            StudySummary summary = recordingSummary();
            summary.patientId = patient.id;
            TErgoStudy* study = db.createStudy(&summary);
            ids.push_back(std::to_string(study->id));
            db.closeStudy(study);
        }
        db.archiveStudies(ids, zip.c_str());
        ErgoDatabase = nullptr;
    }
    int restored = 0;
    int run = 0;
    for (auto _ : state) {
        const fs::path target = root / ("target" + std::to_string(run++));
        fs::create_directories(target);
        {
            TVclErgoDatabase db(target.string(), std::make_unique<TIniConfiguration>(target / "DB.ini"));
            ErgoDatabase = &db;
            restored = db.restoreArchive(zip.c_str());
            ErgoDatabase = nullptr;
        }
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
    }
    state.counters["studies"] = restored;
    fs::remove_all(root);
}
BENCHMARK(BM_Restore50Studies)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
