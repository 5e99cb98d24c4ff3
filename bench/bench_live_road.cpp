// The whole live road of an exercise test as fast as the machine allows:
// demo recording -> source reader -> acquisition thread -> hand-over -> live
// ring -> test manager (QRS detector, display filter, 35 Hz low-pass, beat
// averager, delineator, ST, trends, stages) -> study files (.ecg, .beats,
// .averages, .events, and the study saved at every stage advance). A live test needs 1x; the figures to read are
// x_real_time and the resident memory, which must stay flat after the first
// minute (the live ring and block caches are bounded; only files grow), and
// engine_MB, what the test manager's rings and filters take when made.
#include "engine/TErgoManager.h"
#include "engine/TErgoProtocol.h"
#include "shared/LoopedDemoSource.h"
#include "shared/ProcessMemory.h"
#include "../tools/support/ProtocolStarter.h"
#include "../tools/support/TreadmillProtocol.h"
#include "platform/controller/TSimulatedErgoController.h"
#include "platform/threading/TPumpedUiHandOver.h"
#include "signal/TBeat.h"
#include "platform/base/FixedText.h"
#include "platform/config/TIniConfiguration.h"
#include "signal/BeatTypeLabels.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"
#include "../tests/support/RecordingSummary.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kChannels = 13;
constexpr int kRate = 250;

using benchsupport::peakResidentMegabytes;
using benchsupport::residentMegabytes;

// A new study in a scratch database, as the new-study road creates it; the
// manager saves it through the database at every stage advance.
struct TScratchStudy {
    explicit TScratchStudy(const std::filesystem::path& base) : folder(base / "db")
    {
        std::filesystem::create_directories(folder);
        db = std::make_unique<TVclErgoDatabase>(folder.string(),
                                                std::make_unique<TIniConfiguration>(base / "DB.ini"));
        ErgoDatabase = db.get();
        PatientData patient;
        fixedtext::store(patient.surname, "Banco");
        db->addPatient(&patient);
        StudySummary s = recordingSummary();
        study = db->createStudy(&s);
    }
    ~TScratchStudy()
    {
        db->closeStudy(study);
        ErgoDatabase = nullptr;
        db.reset();
        std::filesystem::remove_all(folder.parent_path());
    }

    std::filesystem::path folder;
    std::unique_ptr<TVclErgoDatabase> db;
    TErgoStudy* study = nullptr;
};

// A Bruce-like treadmill protocol of three-minute stages.
const TTreadmillStage kBruce[] = {
    {TErgoProtocolStage::REST, 180, 0, 0},        {TErgoProtocolStage::EXERCISE, 180, 2.7, 10},
    {TErgoProtocolStage::EXERCISE, 180, 4.0, 12}, {TErgoProtocolStage::EXERCISE, 180, 5.4, 14},
    {TErgoProtocolStage::EXERCISE, 180, 6.7, 16}, {TErgoProtocolStage::EXERCISE, 180, 8.0, 18},
    {TErgoProtocolStage::EXERCISE, 180, 8.8, 20}, {TErgoProtocolStage::RECOVERY, 180, 0, 0},
    {TErgoProtocolStage::RECOVERY, 180, 0, 0},    {TErgoProtocolStage::RECOVERY, 180, 0, 0}};

void BM_LiveRoad(benchmark::State& state)
{
    const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const std::string recording = (bin / "demo.ecg").string();
    if (!std::filesystem::exists(recording)) {
        state.SkipWithError("demo.ecg not built");
        return;
    }
    const double seconds = static_cast<double>(state.range(0));
    double recorded = 0.0;
    double afterFirstMinute = 0.0;
    double atEnd = 0.0;
    double engine = 0.0;
    long beats = 0;
    // Once per process, as the program does: a label is refused the second time.
    static const bool labels = (registerBeatTypeLabels(), true);
    benchmark::DoNotOptimize(labels);
    for (auto _ : state) {
        TPumpedUiHandOver handOver;
        uihandover::install(&handOver);
        TScratchStudy scratch(std::filesystem::temp_directory_path() / ("live_road_" + std::to_string(getpid())));
        TLoopedDemoSource source(recording);
        TSimulatedErgoController treadmill(TErgoController::TREADMILL_TYPE);
        TErgoProtocol protocol = treadmillProtocol("Bruce", kBruce);
        TProtocolStarter session("20261212150000");
        {
            const double beforeEngine = residentMegabytes();
            TErgoManager manager(&source, scratch.study, &protocol, &treadmill);
            engine = residentMegabytes() - beforeEngine;
            session.manager = &manager;
            manager.observers.push_back(&session);
            manager.startAcquisition(true);
            bool sampled = false;
            handOver.pumpUntil(
                [&] {
                    const double done = scratch.study->signal->getDuration();
                    if (!sampled && done >= 60.0) {
                        afterFirstMinute = residentMegabytes();
                        sampled = true;
                    }
                    return done >= seconds || !session.messages.empty();
                },
                std::chrono::minutes(60));
            if (manager.isProtocolRunning()) manager.endProtocol();
            manager.stopAcquisition();
            atEnd = residentMegabytes();
        }
        uihandover::install(nullptr);
        if (!session.messages.empty()) state.SkipWithError(session.messages.back().c_str());
        recorded += scratch.study->signal->getDuration();
        beats += session.beats;
    }
    state.counters["x_real_time"] = benchmark::Counter(recorded, benchmark::Counter::kIsRate);
    state.counters["beats"] = static_cast<double>(beats) / static_cast<double>(state.iterations());
    state.counters["rss_MB_1min"] = afterFirstMinute;
    state.counters["rss_MB_end"] = atEnd;
    state.counters["engine_MB"] = engine;
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
}
BENCHMARK(BM_LiveRoad)->Arg(30 * 60)->Arg(2 * 60 * 60)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
