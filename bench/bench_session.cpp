// The live session screen with everything on show (both monitors, the strip,
// the trend charts, the heart-rate bars), driven by the demo recording:
//
// - BM_SessionUiLoad: fed as fast as the screen takes it through a whole
//   30-minute test (monitoring, "Iniciar", the protocol, blood pressures).
//   ui_ms_per_test_s is the user-interface thread's processor time per
//   second of test (target 50 ms or less, so a real test leaves that thread
//   95 % idle); the resident memory after the first minute, at the end and
//   at its peak shows whether it stays flat.
// - BM_SessionFrameDelay: paced at real time; the delay from the moment a
//   frame is available at the source to the moment the monitors have drawn
//   it (target 100 ms or less).
#include "app/TFormSession.h"
#include "engine/IErgoManagerObserver.h"
#include "engine/TErgoManager.h"
#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "platform/base/FixedText.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/controller/TSimulatedErgoController.h"
#include "platform/qt/TMessageService.h"
#include "platform/qt/TQtUiHandOver.h"
#include "reports/objects/ReportObjects.h"
#include "shared/LoopedDemoSource.h"
#include "shared/QtBench.h"
#include "signal/BeatTypeLabels.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"
#include "../tests/support/RecordingSummary.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads the second field of /proc/self/statm, the resident page count, and turns it into megabytes
// with the system page size: 25600 pages of 4096 bytes give 100 MB. If the file cannot be read,
// both counts stay 0 and the result is 0.
double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// On Linux, ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes. It is the peak over
// the whole process, including any earlier iteration or benchmark in the same run.
double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Counts processor time of the calling thread alone. Called from the user-interface thread, it
// leaves out the time of any other thread. Seconds and nanoseconds are joined into one double.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Messages would open boxes: the benchmark only counts them.
class TSilentMessages : public messages::IMessageService {
public:
    // Keeps the latest text and answers OK. pumpUntil stops as soon as last is not empty, so any
    // message ends the wait.
    int show(const messages::TMessage& message) override
    {
        last = message.text.toStdString();
        return messages::mbOK;
    }
    std::string last;
};

// Ten stages of 180 s each make 30 minutes: one rest stage, six exercise stages of rising speed
// and incline, and three recovery stages.
TErgoProtocol bruce()
{
    TErgoProtocol p;
    p.setName("Bruce");
    const struct {
        int phase;
        double speed, incline;
    } stages[] = {{TErgoProtocolStage::REST, 0, 0},        {TErgoProtocolStage::EXERCISE, 2.7, 10},
                  {TErgoProtocolStage::EXERCISE, 4.0, 12}, {TErgoProtocolStage::EXERCISE, 5.4, 14},
                  {TErgoProtocolStage::EXERCISE, 6.7, 16}, {TErgoProtocolStage::EXERCISE, 8.0, 18},
                  {TErgoProtocolStage::EXERCISE, 8.8, 20}, {TErgoProtocolStage::RECOVERY, 0, 0},
                  {TErgoProtocolStage::RECOVERY, 0, 0},    {TErgoProtocolStage::RECOVERY, 0, 0}};
    for (const auto& s : stages) {
        // Inserting at the current count appends, so the stages keep the table's order.
        TErgoProtocolStage* stage = p.insertStage(p.getStageCount());
        stage->setPhase(s.phase);
        stage->setDuration(180.0);
        stage->setStageVisible(true);
        stage->setParameter("speed", s.speed, "km/h");
        stage->setParameter("incline", s.incline, "%");
    }
    return p;
}

// A scratch database and user folder, a new study, the screen shown at the
// main window's size with every pane visible.
struct TBench {
    // The folder name carries the process id, so separate processes never share a scratch folder.
    explicit TBench(bool realTime)
        : base(fs::temp_directory_path() / ("bench_session_" + std::to_string(getpid()))),
          source(recordingPath(), realTime)
    {
        fs::create_directories(base / "db");
        // XDG_CONFIG_HOME is pointed inside the scratch folder before anything is created.
        // Configuration found through that variable then lives under base and is removed with it.
        setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
        db = std::make_unique<TVclErgoDatabase>((base / "db").string(),
                                                std::make_unique<TIniConfiguration>(base / "DB.ini"));
        ErgoDatabase = db.get();
        uihandover::install(&handOver);
        messages::install(&silent);
        PatientData patient;
        fixedtext::store(patient.surname, "Banco");
        db->addPatient(&patient);
        StudySummary s = recordingSummary();
        fixedtext::store(s.patientTrainingZoneMax, "165");
        fixedtext::store(s.patientTrainingZoneSubMax, "140");
        study = db->createStudy(&s);
        // The form takes the source, study, protocol and treadmill by pointer. All of them are
        // members or database objects that outlive it, and the destructor resets the form first.
        form = std::make_unique<TFormSession>(nullptr, &source, study, &protocol, &treadmill);
        form->resize(1600, 1000);
        form->show();
    }
    // Undoes the setup in reverse. The form goes while the study and the installed services still
    // exist; then the study is closed, the globals are cleared and the scratch folder is removed.
    ~TBench()
    {
        form.reset();
        db->closeStudy(study);
        messages::install(nullptr);
        uihandover::install(nullptr);
        ErgoDatabase = nullptr;
        db.reset();
        fs::remove_all(base);
    }
    static std::string recordingPath()
    {
        // The recording is expected beside the benchmark executable, whose path comes from
        // /proc/self/exe.
        return (fs::read_symlink("/proc/self/exe").parent_path() / "demo.ecg").string();
    }
    // Processes events in slices of at most 5 ms. The loop has no time limit and ends only when
    // done() is true or a message has been shown.
    void pumpUntil(const std::function<bool()>& done)
    {
        while (!done() && silent.last.empty()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    void start() { form->findChild<QPushButton*>("btStart")->click(); }
    double recorded() const { return study->signal->getDuration(); }

    fs::path base;
    TQtUiHandOver handOver;
    TSilentMessages silent;
    std::unique_ptr<TVclErgoDatabase> db;
    TErgoStudy* study = nullptr;
    TLoopedDemoSource source;
    TSimulatedErgoController treadmill{TErgoController::TREADMILL_TYPE};
    TErgoProtocol protocol = bruce();
    std::unique_ptr<TFormSession> form;
};

// Both benchmarks call this. The static flag keeps the label and report-object registration to
// once per process.
void prepare()
{
    benchsupport::qtApplication();
    static bool done = false;
    if (!done) {
        registerBeatTypeLabels();
        registerReportObjects();
        done = true;
    }
}

void BM_SessionUiLoad(benchmark::State& state)
{
    prepare();
    if (!fs::exists(TBench::recordingPath())) {
        state.SkipWithError("demo.ecg not built");
        return;
    }
    // The test length in seconds of recording: 1800 for the registered argument.
    const double seconds = static_cast<double>(state.range(0));
    double uiSeconds = 0, testSeconds = 0, afterFirstMinute = 0, atEnd = 0;
    for (auto _ : state) {
        TBench bench(false);
        // At least 5 s of monitoring signal must exist before Iniciar is pressed.
        bench.pumpUntil([&] { return bench.form->getManager()->getSignal()->getDuration() > 5.0; });
        bench.start();
        bench.pumpUntil([&] { return bench.form->getManager()->isProtocolRunning(); });
        // Processor time and recorded length are taken only once the protocol runs, so the ratio
        // covers the protocol alone.
        const double cpuStart = threadCpuSeconds();
        const double recordedStart = bench.recorded();
        bool sampled = false;
        // A pressure of 150/85 is entered at 60 s and every 120 s after. Over 1800 s that is 60,
        // 180, …, 1740: 15 entries.
        double nextPressure = 60;
        bench.pumpUntil([&] {
            const double done = bench.recorded();
            // The resident memory is sampled once, at the first check where the recording reaches
            // 60 s.
            if (!sampled && done >= 60.0) {
                afterFirstMinute = residentMegabytes();
                sampled = true;
            }
            if (done >= nextPressure) {
                nextPressure += 120;
                bench.form->findChild<QLineEdit*>("edSysBP")->setText("150");
                bench.form->findChild<QLineEdit*>("edDiaBP")->setText("85");
                bench.form->findChild<QPushButton*>("bbPressure")->click();
            }
            return done >= seconds;
        });
        uiSeconds += threadCpuSeconds() - cpuStart;
        testSeconds += bench.recorded() - recordedStart;
        atEnd = residentMegabytes();
        // A message shown during the run turns the benchmark into an error carrying the message's
        // text.
        if (!bench.silent.last.empty()) state.SkipWithError(bench.silent.last.c_str());
        bench.form->getManager()->endProtocol();
    }
    // std::max avoids a division by zero when nothing was recorded. 90 s of processor time over
    // 1800 s of test gives 50 ms.
    state.counters["ui_ms_per_test_s"] = 1000.0 * uiSeconds / std::max(1.0, testSeconds);
    // kIsRate divides by the real elapsed time, because of UseRealTime. 1800 s of test run in 60 s
    // reads 30.
    state.counters["x_real_time"] = benchmark::Counter(testSeconds, benchmark::Counter::kIsRate);
    state.counters["rss_MB_1min"] = afterFirstMinute;
    state.counters["rss_MB_end"] = atEnd;
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
}
BENCHMARK(BM_SessionUiLoad)->Arg(30 * 60)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Told after the screen's own listener, so the monitors have drawn the block.
class TDrawProbe : public IErgoManagerObserver {
public:
    // framesBefore shifts the manager's sample count into the source's frame numbering. The
    // benchmark passes 0 because Iniciar restarts the source.
    TDrawProbe(TErgoManager* manager, TLoopedDemoSource& source, long long framesBefore)
        : manager(manager), source(source), framesBefore(framesBefore)
    {
    }
    void onData() override
    {
        // The newest frame is the last sample held by the manager's signal: with 5000 samples, it
        // is frame 4999. Its arrival time at the source is subtracted from now.
        const long long newest = framesBefore + manager->getSignal()->getSampleCount() - 1;
        const double ms =
            std::chrono::duration<double, std::milli>(TLoopedDemoSource::TClock::now() - source.arrival(newest)).count();
        delays.push_back(ms);
        if (std::getenv("BENCH_SESSION_TRACE") != nullptr)
            std::fprintf(stderr, "block %zu at frame %lld: %.1f ms\n", delays.size(), newest, ms);
    }
    void onBeat(TBeat*) override {}
    void onProtocolStarted() override {}
    void onStageChanged() override {}
    void onProtocolFinished() override {}
    void onMessage(const char*) override {}
    TErgoManager* manager;
    TLoopedDemoSource& source;
    long long framesBefore;
    std::vector<double> delays;
};

void BM_SessionFrameDelay(benchmark::State& state)
{
    prepare();
    if (!fs::exists(TBench::recordingPath())) {
        state.SkipWithError("demo.ecg not built");
        return;
    }
    std::vector<double> delays;
    for (auto _ : state) {
        TBench bench(true);
        bench.pumpUntil([&] { return bench.form->getManager()->getSignal()->getDuration() > 2.0; });
        // "Iniciar" restarts the source: frames count from that start.
        bench.start();
        TErgoManager* manager = bench.form->getManager();
        TDrawProbe probe(manager, bench.source, 0);
        // The probe is appended after the screen's listener. It is removed before it goes out of
        // scope at the end of the iteration.
        manager->observers.push_back(&probe);
        QElapsedTimer clock;
        clock.start();
        // Runs for range(0) seconds of wall-clock time, 20 for the registered argument.
        bench.pumpUntil([&] { return clock.elapsed() > state.range(0) * 1000; });
        manager->observers.remove(&probe);
        delays.insert(delays.end(), probe.delays.begin(), probe.delays.end());
    }
    if (delays.empty()) {
        state.SkipWithError("nothing was drawn");
        return;
    }
    long over = 0;
    // Each comparison adds 1 when a block took over 100 ms.
    for (double d : delays) over += d > 100.0;
    std::sort(delays.begin(), delays.end());
    double sum = 0;
    for (double d : delays) sum += d;
    state.counters["delay_ms_mean"] = sum / static_cast<double>(delays.size());
    // After sorting, the 95th percentile is at index size*95/100: with 400 blocks, index 380.
    // Since size is at least 1 here, the index always stays below size.
    state.counters["delay_ms_p95"] = delays[delays.size() * 95 / 100];
    state.counters["delay_ms_max"] = delays.back();
    state.counters["blocks"] = static_cast<double>(delays.size());
    state.counters["blocks_over_100ms"] = static_cast<double>(over);
}
BENCHMARK(BM_SessionFrameDelay)->Arg(20)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
