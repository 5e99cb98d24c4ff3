// The whole post-test road over the generated demo recording: live
// detection, storage in .ecg and .beats files, clustering and labelling (the
// classify tool). Every ventricular premature beat of the demo must come out
// labelled ventricular, and no other beat.
#include "support/Built.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TRow {
    long sample;
    char type;
};

// Column 0 is a sample, column `typeColumn` a one-letter type.
std::vector<TRow> parseCsv(std::istream& in, int typeColumn)
{
    std::vector<TRow> rows;
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream split(line);
        for (std::string cell; std::getline(split, cell, ',');)
            cells.push_back(cell);
        if (int(cells.size()) > typeColumn && !cells[typeColumn].empty())
            rows.push_back({std::atol(cells[0].c_str()), cells[typeColumn][0]});
    }
    return rows;
}

} // namespace

TEST(ClassifyDemo, everyVentricularPrematureBeat_isLabelledVentricular)
{
    const fs::path bin = ORVANTA_BIN_DIR;
    for (const char* product : {"classify", "demo.ecg", "demo.truth.csv"}) ASSERT_BUILT(bin / product);

    std::ifstream truthFile(bin / "demo.truth.csv");
    const std::vector<TRow> truth = parseCsv(truthFile, 1);

    const std::string command = "'" + (bin / "classify").string() + "' '" + (bin / "demo.ecg").string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    ASSERT_EQ(pclose(pipe), 0);
    std::istringstream outputStream(output);
    const std::vector<TRow> labelled = parseCsv(outputStream, 4);
    ASSERT_GT(labelled.size(), truth.size() / 2);

    // Within 150 ms (37 samples at 250 Hz), as beats are matched when scored.
    auto labelNear = [&](long sample) {
        char best = '?';
        long bestDistance = 38;
        for (const TRow& row : labelled)
            if (std::labs(row.sample - sample) < bestDistance) {
                bestDistance = std::labs(row.sample - sample);
                best = row.type;
            }
        return best;
    };
    int ventricular = 0;
    for (const TRow& beat : truth) {
        if (beat.type != 'V')
            continue;
        ++ventricular;
        EXPECT_EQ(labelNear(beat.sample), 'V') << "ventricular beat at sample " << beat.sample;
    }
    EXPECT_GE(ventricular, 2);
    for (const TRow& row : labelled) {
        if (row.type != 'V')
            continue;
        bool isTrue = false;
        for (const TRow& beat : truth)
            isTrue = isTrue || (beat.type == 'V' && std::labs(beat.sample - row.sample) <= 37);
        EXPECT_TRUE(isTrue) << "beat at sample " << row.sample << " labelled ventricular";
    }
}
