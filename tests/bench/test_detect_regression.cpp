// Regression guard of the live detector on real ECG: four minutes of an
// exercise test excerpt (sel310: 110 to 180 bpm, leads II and V2) run through
// the detect program as a test runs it and scored beat by beat; both
// sensitivity and positive predictivity must stay at 99 % or better.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace
