#include "platform/files/AtomicFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(AtomicFile, replace_putsTheNewBytesInPlaceWithPlainFilePermissions)
{
    TTempDir dir;
    const std::string path = dir.file("STUDIES");
    ASSERT_TRUE(atomicfile::replace(path, "first"));
    ASSERT_TRUE(atomicfile::replace(path, "second, longer"));
    EXPECT_EQ(readFileBytes(path), "second, longer");
    EXPECT_EQ(filesIn(dir.path()), 1u);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(AtomicFile, aFailedReplace_leavesTheOldFileWholeAndNoTemporary)
{
    TTempDir dir;
    const std::string path = dir.file("DB.ini");
    ASSERT_TRUE(atomicfile::replace(path, "[a]\nb=1\n"));
    const struct {
        const char* what;
        std::function<bool()> replace;
    } cases[] = {
        {"the disk fills part-way", [&] {
             bool ok = true;
             withFileSizeLimit(4096, [&] { ok = atomicfile::replace(path, std::string(100000, 'x')); });
             return ok;
         }},
        {"nothing can be written", [&] {
             bool ok = true;
             withFileSizeLimit(0, [&] { ok = atomicfile::replace(path, "[a]\nb=2\n"); });
             return ok;
         }},
        {"the folder is gone", [&] { return atomicfile::replace(dir.file("no/such/DB.ini"), "x"); }},
        {"abandoned before the commit", [&] {
             TAtomicFile file(path);
             file.write("half");
             return false;
         }},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.replace()) << c.what;
        EXPECT_EQ(readFileBytes(path), "[a]\nb=1\n") << c.what;
        EXPECT_EQ(filesIn(dir.path()), 1u) << c.what;
    }
}

}  // namespace

namespace {

TEST(AtomicFile, removeAbandoned_clearsOnlyWhatDeadWritersLeft)
{
    TTempDir dir;
    // A process number no process has (above the largest the kernel hands out).
    writeFileBytes(dir.file("00000001.study.tmp999999999.0"), "<ergoStudy");
    const std::string ours = dir.file("STUDIES.tmp" + std::to_string(::getpid()) + ".3");
    writeFileBytes(ours, "<studyTable");
    for (const char* kept : {"00000001.study", "notes.tmp", "a.tmp12x.1", "b.tmp12.", ".tmp5.1"}) {
        writeFileBytes(dir.file(kept), "x");
    }
    // The same walk hands on every name that stays.
    std::vector<std::string> left;
    EXPECT_EQ(atomicfile::removeAbandoned(dir.path().string(), [&](std::string_view name) { left.emplace_back(name); }), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("00000001.study.tmp999999999.0")));
    EXPECT_TRUE(std::filesystem::exists(ours)) << "a live writer's file is still being written";
    EXPECT_EQ(filesIn(dir.path()), 6u);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".tmp5.1", "00000001.study", "STUDIES.tmp" + std::to_string(::getpid()) + ".3",
                                              "a.tmp12x.1", "b.tmp12.", "notes.tmp"}));
    EXPECT_EQ(atomicfile::removeAbandoned(dir.path().string() + "/missing"), 0);
}

// A backup archive's folder holds the operator's own files: only what a
// killed backup to that one name left goes, never another file's leftovers.
TEST(AtomicFile, removeAbandonedOf_clearsOnlyThatFilesTemporaries)
{
    TTempDir dir;
    writeFileBytes(dir.file("arch.zip.tmp999999999.0"), "PK");
    const std::string live = "arch.zip.tmp" + std::to_string(::getpid()) + ".2";
    for (const std::string& kept : {std::string("arch.zip"), std::string("other.zip.tmp999999999.0"),
                                    std::string("xarch.zip.tmp999999999.1"), std::string("arch.zip.tmp999999999.0.bak"),
                                    live}) {
        writeFileBytes(dir.file(kept), "x");
    }
    EXPECT_EQ(atomicfile::removeAbandonedOf(dir.file("arch.zip")), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("arch.zip.tmp999999999.0")));
    EXPECT_EQ(filesIn(dir.path()), 5u);
}

}  // namespace
