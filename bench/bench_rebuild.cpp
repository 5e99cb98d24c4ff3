// What "Restablecer datos" costs on a folder of 2,000 whole studies: the
// demo study's seven files under 2,000 numbers (each a second name of the
// demo's own file: the rebuild only reads them, and a folder of 2,000
// copies would take gigabytes). Beside the time, what a busy machine does
// not stretch: the processor time of the process (user and system) and
// the read calls it made, per study.
#include "DemoStudy.h"
#include "platform/config/TIniConfiguration.h"
#include "study/TVclErgoDatabase.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// Read calls of this process so far (read, pread and the like), as the
// kernel counts them.
double readCalls()
{
    std::ifstream in("/proc/self/io");
    std::string key;
    double value = 0;
    while (in >> key >> value) {
        if (key == "syscr:") return value;
    }
    return 0;
}

// Processor time of this process so far, user and system, in milliseconds.
void processorMs(double& user, double& system)
{
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    user = used.ru_utime.tv_sec * 1e3 + used.ru_utime.tv_usec / 1e3;
    system = used.ru_stime.tv_sec * 1e3 + used.ru_stime.tv_usec / 1e3;
}

struct TWholeStudies {
    fs::path folder;
    explicit TWholeStudies(int count)
    {
        const TDemoStudy demo =
            prepareDemoStudy((fs::temp_directory_path() / "orvanta-bench-rebuild-demo-study").string());
        folder = fs::temp_directory_path() / ("orvanta-bench-rebuild-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        char from[16];
        std::snprintf(from, sizeof from, "%08d", demo.studyId);
        for (int n = 1; n <= count; ++n) {
            char to[16];
            std::snprintf(to, sizeof to, "%08d", n);
            for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
                const fs::path source = fs::path(demo.databaseFolder) / (std::string(from) + ext);
                if (fs::exists(source)) fs::create_hard_link(source, folder / (std::string(to) + ext));
            }
        }
    }
    ~TWholeStudies()
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

void BM_RebuildWholeStudies(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const TWholeStudies whole(count);
    // The start lists every study the folder holds and writes the indexes.
    TVclErgoDatabase db(whole.folder.string(), std::make_unique<TIniConfiguration>(whole.folder / "DB.ini"));
    double user0 = 0, system0 = 0;
    processorMs(user0, system0);
    const double reads0 = readCalls();
    for (auto _ : state) {
        db.rebuildIndexes([](const std::function<void()>& read) { read(); }, {});
    }
    double user1 = 0, system1 = 0;
    processorMs(user1, system1);
    const double runs = static_cast<double>(state.iterations());
    StudySummary s;
    int listed = 0;
    for (bool more = db.getFirstStudy(&s); more; more = db.getNextStudy(&s)) ++listed;
    state.counters["studies_listed"] = listed;
    state.counters["user_ms"] = (user1 - user0) / runs;
    state.counters["system_ms"] = (system1 - system0) / runs;
    state.counters["reads_per_study"] = (readCalls() - reads0) / runs / count;
}
BENCHMARK(BM_RebuildWholeStudies)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
