// The score program as the detector's regression test runs it: the closing
// line and the exit status are its contract.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

struct TRun {
    int status;
    std::string output;
};

TRun runScore(const TTempDir& dir, const std::string& arguments)
{
    const std::string out = dir.file("out.txt");
    const std::string command
        = std::string(ORVANTA_BIN_DIR) + "/score " + arguments + " > '" + out + "' 2>&1";
    const int raw = std::system(command.c_str());
    return { WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFileBytes(out) };
}

std::string lastLine(const std::string& text)
{
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n')
        trimmed.pop_back();
    return trimmed.substr(trimmed.rfind('\n') + 1);
}

// A regular rhythm of `count` beats every 200 frames from frame 1000.
std::string reference(int count)
{
    std::string text = "sample_at_250Hz,symbol\n";
    for (int i = 0; i < count; ++i)
        text += std::to_string(1000 + 200 * i) + ",N\n";
    return text;
}

// Misses every `missEvery`-th beat of the first `missUpTo`; adds ten false
// beats from frame `extra` on.
std::string detections(int count, int missEvery = 0, int missUpTo = 1 << 30, long extra = -1)
{
    std::string text = "sample,time,valid,rr,hr\n";
    for (int i = 0; i < count; ++i) {
        if (missEvery && i % missEvery == 0 && i < missUpTo) continue;
        text += std::to_string(1000 + 200 * i + 3) + ",0,1,0.8,75\n";
    }
    for (int k = 0; extra >= 0 && k < 10; ++k) // a burst of ten false beats
        text += std::to_string(extra + 5 * k) + ",0,1,0.8,75\n";
    text += "5000,0,0,0.1,600\n"; // withdrawn by the detector: never a false beat
    return text;
}

TEST(ScoreProgram, singleRecordPassesAndFails)
{
    TTempDir dir;
    writeFileBytes(dir.file("rec.beats.csv"), reference(500));
    writeFileBytes(dir.file("good.csv"), detections(500));
    writeFileBytes(dir.file("poor.csv"), detections(500, 50));
    writeFileBytes(dir.file("early.csv"), detections(500, 50, 350)); // all before frame 71000

    TRun run = runScore(dir, "--skip 0 " + dir.file("rec.beats.csv") + " " + dir.file("good.csv"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(lastLine(run.output), "1 passed, 0 failed") << run.output;

    run = runScore(dir, "--skip 0 " + dir.file("rec.beats.csv") + " " + dir.file("poor.csv"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(lastLine(run.output), "0 passed, 1 failed") << run.output;
    EXPECT_NE(run.output.find("490      10       0"), std::string::npos) << run.output;

    // By default the first five minutes (75000 frames) do not count: the
    // misses of early.csv all fall inside them.
    run = runScore(dir, dir.file("rec.beats.csv") + " " + dir.file("early.csv"));
    EXPECT_EQ(run.status, 0) << run.output;
    run = runScore(dir, "--skip 0 " + dir.file("rec.beats.csv") + " " + dir.file("early.csv"));
    EXPECT_EQ(run.status, 1) << run.output;
    run = runScore(dir, dir.file("rec.beats.csv") + " " + dir.file("good.csv"));
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST(ScoreProgram, directoryModeScoresEveryRecordWithItsEpisodes)
{
    TTempDir dir;
    const std::string det = dir.file("det");
    std::filesystem::create_directory(det);
    // a: a burst of false beats inside its flutter episode, which does not
    // count (counted, they would fail the record).
    writeFileBytes(dir.file("a.beats.csv"), reference(500));
    writeFileBytes(dir.file("a.json"), R"({"annotations": {"vf_episodes_250Hz": [[1100, 1150, "(VFL"]]}})");
    writeFileBytes(det + "/a.csv", detections(500, 0, 0, 1101));
    // b: no detection file at all.
    writeFileBytes(dir.file("b.beats.csv"), reference(500));

    const TRun run = runScore(dir, "--skip 0 --dir " + dir.path().string() + " --detections " + det);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(lastLine(run.output), "1 passed, 1 failed") << run.output;
    EXPECT_NE(run.output.find("missing"), std::string::npos) << run.output;
}

TEST(ScoreProgram, badInputIsAFailureNotAPass)
{
    TTempDir dir;
    writeFileBytes(dir.file("rec.beats.csv"), reference(10));
    writeFileBytes(dir.file("bad.csv"), "sample,time,valid\n1000,4,maybe\n");
    EXPECT_EQ(runScore(dir, "--skip 0 " + dir.file("rec.beats.csv") + " " + dir.file("bad.csv")).status, 1);
    EXPECT_EQ(runScore(dir, dir.file("rec.beats.csv")).status, 1) << "one file is not enough";
    EXPECT_EQ(runScore(dir, "--help").status, 0);
}

} // namespace
