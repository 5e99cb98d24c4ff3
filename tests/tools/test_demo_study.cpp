// The recorded demo study every picture, interface test and benchmark shows:
// made once, then reopened as it is.
#include "DemoStudy.h"

#include "platform/config/TIniConfiguration.h"
#include "signal/TBeatClassification.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"
#include "support/Built.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace {

// Every file under the folder, with when it was last written (in the file
// system clock's ticks, which a failed comparison prints as numbers).
std::map<std::string, long long> writtenFiles(const std::string& folder)
{
    std::map<std::string, long long> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[entry.path().string()] = entry.last_write_time().time_since_epoch().count();
    }
    return files;
}

}  // namespace

TEST(DemoStudy, recordsAProcessedClassifiedStudyOnceAndReopensIt)
{
    ASSERT_BUILT(demoRecordingPath());
    TTempDir folder;
    const std::string where = (folder.path() / "demo").string();
    const TDemoStudy demo = prepareDemoStudy(where);
    ASSERT_GT(demo.studyId, 0);

    // Reopened as it is: not a file of the folder is written again (a
    // second recording would rewrite every one of them).
    const auto written = writtenFiles(where);
    ASSERT_FALSE(written.empty());
    const TDemoStudy again = prepareDemoStudy(where);
    EXPECT_EQ(again.studyId, demo.studyId);
    EXPECT_EQ(writtenFiles(where), written) << "the demo study was made again";

    TVclErgoDatabase db(demo.databaseFolder,
                        std::make_unique<TIniConfiguration>(std::filesystem::path(demo.configFolder) / "DB.ini"));
    TErgoStudy* study = db.openStudy(demo.studyId);
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->status, PROCESSED_STUDY);
    EXPECT_NEAR(study->signal->getDuration(), 700.0, 1.0);
    EXPECT_GT(study->beats->getCount(), 700);
    EXPECT_GT(study->classification->getClassCount(), 0);
    db.closeStudy(study);

    // The study restored as the test left it is unclassified, and classifying
    // it gives the class file of the first classification again.
    char name[32];
    std::snprintf(name, sizeof name, "%08d.class", demo.studyId);
    const std::string classPath = (std::filesystem::path(demo.databaseFolder) / name).string();
    const std::string once = readFileBytes(classPath);
    restoreRecordedStudy(demo, demo.databaseFolder);
    study = db.openStudy(demo.studyId);
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->classification->getClassCount(), 0);
    EXPECT_EQ(study->classification->unclassifiedClass()->getBeatCount(), 0);
    classifyStudy(study);
    db.closeStudy(study);
    EXPECT_TRUE(readFileBytes(classPath) == once) << "the class file of the second classification differs";
}
