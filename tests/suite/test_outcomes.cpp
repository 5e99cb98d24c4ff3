// What CTest and ./test.sh make of a test program: registered as every test
// program is, a program with a failed test fails even when another of its
// tests skipped, and counts as skipped only when nothing in it failed and
// something skipped; a program that runs no test, and a run that finds
// none, fail. Both main()s of the suite are tried, on a small CMake project
// of their own run the way ./test.sh runs the suite. A box no test answers
// fails a test of the interface tests' main() instead of hanging it.
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TEntry {
    const char* name;
    const char* tests;     // the helper's tests it runs, as GTEST_FILTER
    const char* counted;   // what CTest says of it
};

const TEntry kEntries[] = {
    {"failure_beside_a_skip", "Outcome.fails:Outcome.skips", "Failed"},
    {"skip_beside_a_pass", "Outcome.skips:Outcome.passes", "Skipped"},
    {"pass", "Outcome.passes", "Passed"},
};

// A program that runs no test, as one that registers none or a share of a
// program's tests that gets none: it proved nothing, and fails.
const TEntry kNoTest = {"no_test", "Outcome.none", "Failed"};

const char* const kPrograms[] = {ORVANTA_OUTCOME_PROGRAM, ORVANTA_QT_OUTCOME_PROGRAM};

struct TRun {
    int status;
    std::string output;
};

TRun shell(const std::string& command, const std::string& out)
{
    const int raw = std::system((command + " > '" + out + "' 2>&1").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), readFileBytes(out)};
}

// A project registering each entry for each program, configured in its
// own folder, then run by the script ./test.sh runs the suite with (with no
// entry, a project that registers no test).
TRun runProject(const TTempDir& dir, const std::vector<TEntry>& entries)
{
    std::string project = "cmake_minimum_required(VERSION 3.25)\nproject(outcomes NONE)\nenable_testing()\n"
                          "include(\"" ORVANTA_TEST_REGISTRATION "\")\n";
    for (size_t program = 0; program < std::size(kPrograms); ++program) {
        for (const TEntry& e : entries) {
            project += "orvanta_add_test(" + std::string(e.name) + "." + std::to_string(program) + " \"" +
                       kPrograms[program] + "\" \"" + dir.path().string() + "\" \"GTEST_FILTER=" + e.tests + "\" 120)\n";
        }
    }
    std::ofstream(dir.file("CMakeLists.txt")) << project;
    const TRun configured =
        shell("'" ORVANTA_CMAKE "' -S '" + dir.path().string() + "' -B '" + dir.file("build") + "'", dir.file("cmake.txt"));
    if (configured.status != 0) return configured;
    return shell("'" ORVANTA_RUN_TESTS "' '" + dir.file("build") + "'", dir.file("ctest.txt"));
}

// What CTest's line for the test says of it: "Passed", "Failed",
// "Skipped", or empty when there is no such line. Read by plain search:
// std::regex trips GCC 12's uninitialised-use warning in the sanitizer
// build.
std::string counted(const std::string& output, const std::string& test)
{
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const size_t name = line.find(": " + test + " ");
        if (line.find("Test #") == std::string::npos || name == std::string::npos) continue;
        for (const char* verdict : {"Passed", "Failed", "Skipped"}) {
            if (line.find(verdict, name + test.size() + 2) != std::string::npos) return verdict;
        }
    }
    return {};
}

}  // namespace

// A program with a failed test fails its entry and the whole run, though
// another of its tests skipped; a program whose tests only skipped and
// passed counts as skipped, and a run without failures passes. A program
// that runs no test fails.
TEST(SuiteOutcomes, aProgramWithAFailedTestFails_oneThatOnlySkipsIsSkipped)
{
    const struct {
        const char* what;
        std::vector<TEntry> entries;
        bool runFails;
    } runs[] = {
        {"a failure beside a skip", {std::begin(kEntries), std::end(kEntries)}, true},
        {"no failing test", {kEntries[1], kEntries[2]}, false},
        {"a program that runs no test beside one that passes", {kNoTest, kEntries[2]}, true},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        TTempDir dir;
        const TRun run = runProject(dir, r.entries);
        EXPECT_EQ(run.status != 0, r.runFails) << "exit status " << run.status << "\n" << run.output;
        // Each entry by name (".0" the plain main, ".1" the interface tests' main).
        std::map<std::string, std::string> expected, said;
        for (const TEntry& e : r.entries) {
            for (const std::string program : {".0", ".1"}) {
                expected[e.name + program] = e.counted;
                said[e.name + program] = counted(run.output, e.name + program);
            }
        }
        EXPECT_EQ(said, expected) << run.output;
    }
}

// A build folder that registers no test at all (a broken registration, a
// folder of another build) is no passing run: the script ./test.sh runs
// says so and fails.
TEST(SuiteOutcomes, aRunThatFindsNoTestFails)
{
    TTempDir dir;
    const TRun run = runProject(dir, {});
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_THAT(run.output, ::testing::HasSubstr("No tests were found")) << run.output;
}

// A message box that no test answers (one that comes late, after the test
// that caused it ended) fails the test running when it shows, naming its
// text, and the program goes on to its end: a real box would wait for a
// click nobody gives, and the program hang until the suite's time limit.
TEST(SuiteOutcomes, aBoxNoTestAnswersFailsTheTestThatShowsIt)
{
    TTempDir dir;
    // Far from the healthy second: only a program that hangs reaches it.
    const TRun run = shell("cd '" + dir.path().string() + "' && timeout -s KILL 120 '" ORVANTA_UNANSWERED_BOX_PROGRAM
                           "' --gtest_filter='UnansweredBox.*'",
                           dir.file("out.txt"));
    EXPECT_EQ(run.status, 1) << "exit status (137: killed, hung)\n" << run.output;
    EXPECT_THAT(run.output, ::testing::HasSubstr("[       OK ] UnansweredBox.leavesABoxBehind")) << run.output;
    EXPECT_THAT(run.output, ::testing::HasSubstr("A message box no test answers: \"No se imprimió el informe.\""))
        << run.output;
    EXPECT_THAT(run.output, ::testing::HasSubstr("[  FAILED  ] UnansweredBox.showsItLater")) << run.output;
}
