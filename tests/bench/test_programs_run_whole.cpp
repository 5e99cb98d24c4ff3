// The benchmark programs run whole, every benchmark in one process: what a
// benchmark sets up once per process (the beat-type labels, which refuse a
// second registration) must not depend on which benchmark ran first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/TempDir.h"

namespace {

struct TRun {
    int status;
    std::string output;
};

TRun runBench(const TTempDir& dir, const std::string& program, const std::string& arguments)
{
    const std::string out = dir.file("out.txt");
    const std::string command = std::string(ORVANTA_BIN_DIR) + "/" + program + " " + arguments + " > '" + out + "' 2>&1";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), readFileBytes(out)};
}

}  // namespace

// The stage-change save and then the restore, as the default run has them:
// both need the labels, and the restore still gives its figure. The start
// benchmarks before them need no labels and take minutes (70,000 files).
TEST(BenchPrograms, databaseBenchmarks_runOneAfterTheOtherInOneProcess)
{
    TTempDir dir;
    const TRun run =
        runBench(dir, "bench_database", "--benchmark_filter='BM_StageChangeSave10000Studies|BM_Restore50Studies'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, ::testing::HasSubstr("BM_StageChangeSave10000Studies"));
    EXPECT_THAT(run.output, ::testing::ContainsRegex("BM_Restore50Studies.*studies=50"));
}
