// Regression guards of the live detector, run through the detect program as
// a test runs it and scored beat by beat: four minutes of real exercise ECG
// (sel310: 110 to 180 bpm, leads II and V2), where sensitivity and positive
// predictivity must stay at 99 % or better, and the demo recording.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/Built.h"
#include "support/TempDir.h"

namespace {

constexpr int rate = 250;
constexpr int minutes = 4;
constexpr long frames = minutes * 60L * rate;
constexpr int frameBytes = 13 * 8;

int run(const std::string& command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(DetectRegression, exerciseExcerpt_scoresAtLeast99Percent) {
    const std::string dir = ORVANTA_SHARED_ECG_DIR;
    if (!std::filesystem::exists(dir + "/sel310.ecg13.gz")) GTEST_SKIP() << "annotated recordings not installed";
    TTempDir tmp;

    // The excerpt's signal: the first minutes of the packed recording.
    gzFile in = gzopen((dir + "/sel310.ecg13.gz").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::string signal(frames * frameBytes, '\0');
    const int got = gzread(in, signal.data(), static_cast<unsigned>(signal.size()));
    gzclose(in);
    ASSERT_EQ(got, static_cast<int>(signal.size()));
    writeFileBytes(tmp.file("excerpt.ecg13"), signal);

    // Its reference beats.
    std::ifstream ref(dir + "/sel310.beats.csv");
    std::string line, excerpt;
    std::getline(ref, line);
    excerpt = line + "\n";
    while (std::getline(ref, line)) {
        if (std::stol(line.substr(0, line.find(','))) < frames) excerpt += line + "\n";
    }
    writeFileBytes(tmp.file("excerpt.beats.csv"), excerpt);

    const std::string bin = ORVANTA_BIN_DIR;
    ASSERT_EQ(run(bin + "/detect '" + tmp.file("excerpt.ecg13") + "' --gain 5 --leads 1,7 > '" +
                  tmp.file("detected.csv") + "'"),
              0);
    const int status = run(bin + "/score '" + tmp.file("excerpt.beats.csv") + "' '" + tmp.file("detected.csv") +
                           "' --skip 0 > '" + tmp.file("score.txt") + "'");
    const std::string report = readFileBytes(tmp.file("score.txt"));
    EXPECT_EQ(status, 0) << report;
    EXPECT_NE(report.find("1 passed, 0 failed"), std::string::npos) << report;
}

// The demo recording the product ships must be detected exactly: every beat
// of its ground truth found, no false beat, and no beat withdrawn as false.
TEST(DetectRegression, demoRecording_noMissedAndNoFalseBeat) {
    const std::string bin = ORVANTA_BIN_DIR;
    ASSERT_BUILT(bin + "/demo.ecg");
    TTempDir tmp;
    ASSERT_EQ(run(bin + "/detect '" + bin + "/demo.ecg' > '" + tmp.file("detected.csv") + "'"), 0);
    const int status = run(bin + "/score '" + bin + "/demo.truth.csv' '" + tmp.file("detected.csv") +
                           "' --skip 0 > '" + tmp.file("score.txt") + "'");
    const std::string report = readFileBytes(tmp.file("score.txt"));
    EXPECT_EQ(status, 0) << report;

    std::istringstream lines(report);
    std::string line;
    bool sawTotal = false;
    while (std::getline(lines, line)) {
        if (line.rfind("total", 0) != 0) continue;
        std::istringstream fields(line.substr(5));
        long tp = 0, fn = -1, fp = -1;
        fields >> tp >> fn >> fp;
        EXPECT_GT(tp, 0) << report;
        EXPECT_EQ(fn, 0) << report;
        EXPECT_EQ(fp, 0) << report;
        sawTotal = true;
    }
    EXPECT_TRUE(sawTotal) << report;

    std::istringstream detected(readFileBytes(tmp.file("detected.csv")));
    std::getline(detected, line);
    while (std::getline(detected, line)) {
        EXPECT_NE(line.find(",1,"), std::string::npos) << "withdrawn beat: " << line;
    }
}

}  // namespace
