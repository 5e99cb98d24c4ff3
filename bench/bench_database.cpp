// How long the folder database takes to start on a large folder: 10,000
// studies in the index and 10,000 patients, with the built-in tables.
#include "platform/config/TIniConfiguration.h"
#include "shared/LargeFolder.h"
#include "study/TVclErgoDatabase.h"

#include <benchmark/benchmark.h>

namespace {

void BM_DatabaseStart10000Studies(benchmark::State& state)
{
    static benchsupport::TLargeFolder large;
    for (auto _ : state) {
        TVclErgoDatabase db(large.folder.string(), std::make_unique<TIniConfiguration>(large.folder / "DB.ini"));
        benchmark::DoNotOptimize(db.nextId());
    }
}
BENCHMARK(BM_DatabaseStart10000Studies)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
