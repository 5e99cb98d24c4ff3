// The screens tool's live-session pictures as a developer asks for them: a
// picture asked for alone draws, and it shows the same test, pixel for pixel,
// as in another run that draws it among the others, however busy the
// machine is.
#include "support/Built.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const std::string kScreens = std::string(ORVANTA_BIN_DIR) + "/screens";

struct TRun {
    int status;
    std::string said;
};

TRun screens(const TTempDir& dir, const std::string& out, const std::string& only)
{
    const std::string said = dir.file(out + ".txt");
    const std::string command =
        "'" + kScreens + "' '" + dir.file(out) + "' --lang es --only " + only + " > '" + said + "' 2>&1";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFileBytes(said)};
}

}  // namespace

TEST(ScreensSession, aPictureAloneDrawsTheSameTestAsAmongTheOthers)
{
    ASSERT_BUILT(kScreens);
    TTempDir dir;
    const TRun alone = screens(dir, "alone", "session-tables");
    ASSERT_EQ(alone.status, 0) << alone.said;
    const TRun all =
        screens(dir, "all", "session-running,session-tables,session-calipers,session-averages,session-print-no-printer");
    ASSERT_EQ(all.status, 0) << all.said;
    for (const char* name :
         {"session-running", "session-calipers", "session-averages", "session-print-no-printer"}) {
        EXPECT_TRUE(std::filesystem::exists(dir.file("all/" + std::string(name) + ".png"))) << name;
    }
    const std::string table = readFileBytes(dir.file("alone/session-tables.png"));
    EXPECT_FALSE(table.empty());
    // The clock, heart rate and stage table in it come from the same samples.
    EXPECT_TRUE(table == readFileBytes(dir.file("all/session-tables.png")))
        << "the stage-table picture differs from one run to the other";
}
