#include "platform/files/AtomicFile.h"
#include "platform/i18n/FileFailureText.h"
#include "support/CountedNew.h"
#include "support/KillAtChange.h"
#include "support/KilledSwap.h"
#include "support/PauseAtFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <filesystem>
#include <stdexcept>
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

// A study brought in is put in place only where no file has its name: a
// file that another program put there meanwhile is never written over, and
// the refused file leaves no temporary file behind. So it is on a file
// system that cannot rename without replacing (the rename refused as not
// known), and on one that has no hard links either (a FAT disk, some
// shares): the placing is done in a real process whose calls fail so.
TEST(AtomicFile, place_putsAFileWhereNoneIsAndNeverOverAnother)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    using enum TFailedCall;
    const struct {
        const char* what;
        std::vector<TCallFailure> failures;
    } fileSystems[] = {
        {"a file system that renames without replacing", {}},
        {"one that cannot rename without replacing", {{Rename, 1, 1, EINVAL}}},
        {"one without that rename or hard links", {{Rename, 1, 1, EINVAL}, {Link, 1, 1, EPERM}}},
    };
    for (const auto& fileSystem : fileSystems) {
        for (const bool taken : {false, true}) {
            SCOPED_TRACE(std::string(fileSystem.what) + (taken ? ", a file at the name" : ", no file at the name"));
            TTempDir dir;
            const std::string path = dir.file("00000003.ecg");
            if (taken) writeFileBytes(path, "the other program's");
            const TKillAtChange run = failCalls(fileSystem.failures, [] {}, [&] {
                TAtomicFile file(path);
                if (!file.isOpen() || !file.write("this program's")) throw std::runtime_error("not written");
                errno = 0;
                const bool placed = file.place();
                if (placed == taken || (taken && errno != EEXIST)) throw std::runtime_error("placed wrongly");
            });
            EXPECT_TRUE(run.finished) << "the place answered wrongly";
            EXPECT_EQ(readFileBytes(path), taken ? "the other program's" : "this program's");
            EXPECT_EQ(filesIn(dir.path()), 1u);
        }
    }
}

// A table written from what the file at its name held when it was read
// goes in place only over that file, or only where none is when none was
// there: a file another program put at the name meanwhile (renamed there
// as a writer puts its table in place, or changed in place) stays byte for
// byte, the commit refused as put there by another hand (no folder's lock
// is taken here) and no temporary file left. So it is
// where the file system can swap two names, and on one that cannot (some
// shares), where the name is looked at before the rename; the commits run
// in a real process whose calls fail so.
TEST(AtomicFile, commitOver_putsATableOnlyOverTheFileItWasWrittenFrom)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    const std::string others = "the other program's table";
    const struct {
        const char* what;
        // Whether a file is at the name when the expectation is taken.
        bool there;
        // What happens at the name after that, if anything.
        std::function<void(const std::string&)> meanwhile;
        // 0: placed; else the cause it is refused with.
        int refusal;
    } cases[] = {
        {"the expected file at the name", true, {}, 0},
        {"another file renamed to the name since", true,
         [&](const std::string& path) { ASSERT_TRUE(atomicfile::replace(path, others)); }, atomicfile::kReplacedAtItsName},
        {"the file at the name written in place since", true,
         [&](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::trunc) << others; },
         atomicfile::kReplacedAtItsName},
        {"the file at the name removed since", true, [](const std::string& path) { std::filesystem::remove(path); },
         atomicfile::kReplacedAtItsName},
        {"a folder put at the name since", true,
         [](const std::string& path) {
             std::filesystem::rename(path, path + ".kept");
             std::filesystem::create_directory(path);
             std::filesystem::remove(path + ".kept");
         },
         EISDIR},
        {"no file expected and none there", false, {}, 0},
        {"a file put at the name where none was expected", false,
         [&](const std::string& path) { ASSERT_TRUE(atomicfile::replace(path, others)); }, atomicfile::kReplacedAtItsName},
    };
    const struct {
        const char* what;
        std::vector<TCallFailure> failures;
    } fileSystems[] = {
        {"a file system that swaps names", {}},
        {"one that cannot swap names", {{TFailedCall::Rename, 1, 1, EINVAL, "STUDIES"}}},
    };
    for (const auto& fileSystem : fileSystems) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(fileSystem.what) + ", " + c.what);
            TTempDir dir;
            const std::string path = dir.file("STUDIES");
            if (c.there) {
                ASSERT_TRUE(atomicfile::replace(path, "as read"));
            }
            TFileIdentity expected = atomicfile::identityOf(path);
            ASSERT_EQ(expected.present, c.there);
            if (c.meanwhile) c.meanwhile(path);
            // The file the name holds after the commit; none where none is
            // (or a folder is).
            const bool placed = c.refusal == 0;
            const bool folderThere = std::filesystem::is_directory(path);
            std::optional<std::string> atTheName;
            if (placed) {
                atTheName = "this program's table";
            } else if (std::filesystem::is_regular_file(path)) {
                atTheName = readFileBytes(path);
            }
            const std::vector<std::string> told = toldByFailingChild(fileSystem.failures, [] {}, [&] {
                TAtomicFile file(path);
                if (!file.isOpen() || !file.write("this program's table")) return std::vector<std::string>{"not written"};
                errno = 0;
                const bool done = file.commitOver(expected);
                const std::string said = done ? std::string("placed") : std::string("refused: ") + std::strerror(errno);
                // The identity a commit leaves is the placed file's, which
                // the next commit expects.
                const bool next = done && expected == atomicfile::identityOf(path);
                return std::vector<std::string>{said, next ? "the next commit expects it" : "nothing for the next commit"};
            });
            ASSERT_EQ(told.size(), 2u);
            EXPECT_EQ(told[0], placed ? std::string("placed") : std::string("refused: ") + std::strerror(c.refusal));
            EXPECT_EQ(told[1], placed ? "the next commit expects it" : "nothing for the next commit");
            if (atTheName) {
                EXPECT_EQ(readFileBytes(path), *atTheName);
            } else {
                EXPECT_EQ(std::filesystem::is_directory(path), folderThere);
                EXPECT_EQ(std::filesystem::exists(path), folderThere);
            }
            EXPECT_EQ(filesIn(dir.path()), atTheName || folderThere ? 1u : 0u) << "a temporary file was left";
        }
    }
}

// Another program's table put at the name in the moment between the last
// look at the name and the swap (the process held there) comes back to its
// name byte for byte; this program's table is refused and leaves nothing.
TEST(AtomicFile, commitOver_givesBackATablePutAtTheNameAtTheMomentOfTheSwap)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    TTempDir dir;
    const std::string path = dir.file("PATIENTS");
    ASSERT_TRUE(atomicfile::replace(path, "as read"));
    const std::string others = "the other program's table";
    // Its first call on the name makes the temporary file, the second marks
    // the swap, the third swaps.
    const TPausedWork run = pauseAtFile(
        path, 3, [] {},
        [&] {
            TFileIdentity expected = atomicfile::identityOf(path);
            TAtomicFile file(path);
            if (!file.isOpen() || !file.write("this program's table")) return std::string("not written");
            errno = 0;
            return file.commitOver(expected) ? std::string("placed") : std::string("refused: ") + std::strerror(errno);
        },
        [&] { ASSERT_TRUE(atomicfile::replace(path, others)); });
    ASSERT_TRUE(run.paused) << run.answer;
    EXPECT_EQ(run.answer, std::string("refused: ") + std::strerror(atomicfile::kReplacedAtItsName));
    EXPECT_EQ(readFileBytes(path), others);
    EXPECT_EQ(filesIn(dir.path()), 1u) << "a temporary file was left";
}

// A commit over a table, and the removal of one, refused as the operator
// reads it: another file put at the name since it was read is said as
// another hand's; a name the disk will not let be looked at just before
// (an input/output error) as the disk's error, never as another hand's.
TEST(AtomicFile, aRefusedCommitOrRemoval_isSaidWithItsTrueCause)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    const struct {
        const char* what;
        std::function<bool(const std::string& path, TFileIdentity& expected)> write;
    } roads[] = {
        {"a commit",
         [](const std::string& path, TFileIdentity& expected) {
             TAtomicFile file(path);
             return file.isOpen() && file.write("this program's table") && file.commitOver(expected);
         }},
        {"a removal", [](const std::string& path, TFileIdentity& expected) { return atomicfile::removeOver(path, expected); }},
    };
    const struct {
        const char* what;
        bool replaced;
        std::vector<TCallFailure> failures;
        const char* said;
    } cases[] = {
        {"another file at the name", true, {},
         "otro programa o una persona reemplazó el archivo mientras este programa tenía el bloqueo de la base de datos"},
        // The first look at the name itself is the one just before the swap.
        {"the look at the name failed by the disk", false, {{TFailedCall::Look, 1, 1, EIO, "/PATIENTS"}},
         "error de entrada/salida del disco"},
    };
    for (const auto& road : roads) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(road.what) + ", " + c.what);
            TTempDir dir;
            const std::string path = dir.file("PATIENTS");
            ASSERT_TRUE(atomicfile::replace(path, "as read"));
            TFileIdentity expected = atomicfile::identityOf(path);
            if (c.replaced) {
                ASSERT_TRUE(atomicfile::replace(path, "the other program's table"));
            }
            const std::string before = readFileBytes(path);
            const std::vector<std::string> told = toldByFailingChild(c.failures, [] {}, [&] {
                errno = 0;
                if (road.write(path, expected)) return std::vector<std::string>{"done"};
                return std::vector<std::string>{filefailure::causeText(errno)};
            });
            EXPECT_EQ(told, std::vector<std::string>{c.said});
            EXPECT_EQ(readFileBytes(path), before) << "the file at the name";
            EXPECT_EQ(filesIn(dir.path()), 1u) << "a temporary file was left";
        }
    }
}

}  // namespace

namespace {

// A caller whose every file's temporaries may go.
bool everyFile(std::string_view)
{
    return true;
}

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
    EXPECT_EQ(atomicfile::removeAbandoned(dir.path().string(), everyFile,
                                          [&](std::string_view name) { left.emplace_back(name); }),
              1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("00000001.study.tmp999999999.0")));
    EXPECT_TRUE(std::filesystem::exists(ours)) << "a live writer's file is still being written";
    EXPECT_EQ(filesIn(dir.path()), 6u);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".tmp5.1", "00000001.study", "STUDIES.tmp" + std::to_string(::getpid()) + ".3",
                                              "a.tmp12x.1", "b.tmp12.", "notes.tmp"}));
    EXPECT_EQ(atomicfile::removeAbandoned(dir.path().string() + "/missing", everyFile), 0);
}

// A start walks every name of the folder for what killed writers left: on
// a workstation of 10,000 studies, 70,000 names, nearly none of them a
// temporary. Nothing is made for a name that is no temporary of the
// caller's; before, a path was made for each.
TEST(AtomicFile, removeAbandoned_makesNothingForANameThatIsNoTemporary)
{
    TTempDir dir;
    constexpr int kStudies = 1000;
    for (int id = 1; id <= kStudies; ++id) {
        char stem[16];
        std::snprintf(stem, sizeof stem, "%08d", id);
        for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
            writeFileBytes(dir.file(stem + std::string(ext)), "");
        }
    }
    // A live writer's temporary and an earlier program's: each theirs to settle.
    writeFileBytes(dir.file("STUDIES.tmp" + std::to_string(::getpid()) + ".1"), "<studyTable");
    writeFileBytes(dir.file("notes.tmp999999999.0"), "x");
    const auto studyFiles = [](std::string_view name) { return name == "STUDIES"; };
    long names = 0;
    const long before = countednew::made();
    EXPECT_EQ(atomicfile::removeAbandoned(dir.path().string(), studyFiles, [&](std::string_view) { ++names; }), 0);
    const long made = countednew::made() - before;
    EXPECT_EQ(names, 7 * kStudies + 2);
    // The walk's own few: the one temporary of the caller's looked at.
    EXPECT_LT(made, 20) << "allocations in a walk of " << names << " names";
}

// A writer killed in the middle of a replacement, whose number the system
// has since given to a process that is running: the file left is the
// killed one's and goes; a file that process wrote itself stays.
TEST(AtomicFile, removeAbandoned_clearsAKilledWritersFileWhoseNumberAnotherProcessHasNow)
{
    TTempDir dir;
    // The numbers the system hands out next are not known beforehand: each
    // of the next few thousand gets a leftover, and a process started a
    // while later takes one of them (other programs take numbers too).
    constexpr int kNumbers = 20000;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const pid_t probe = ::fork();
        if (probe == 0) ::_exit(0);
        ASSERT_GT(probe, 0);
        ::waitpid(probe, nullptr, 0);
        for (int n = 1; n <= kNumbers; ++n) writeFileBytes(dir.file("00000001.study.tmp" + std::to_string(probe + n) + ".0"), "x");
        // Past the leeway for clocks set while the system runs.
        ::usleep(2'200'000);
        const pid_t live = ::fork();
        if (live == 0) {
            ::pause();
            ::_exit(0);
        }
        ASSERT_GT(live, 0);
        const std::string killed = "00000001.study.tmp" + std::to_string(live) + ".0";
        const std::string own = "STUDIES.tmp" + std::to_string(live) + ".1";
        const bool inRange = live > probe && live <= probe + kNumbers;
        if (inRange) writeFileBytes(dir.file(own), "x");
        atomicfile::removeAbandoned(dir.path().string(), everyFile);
        const bool killedLeft = std::filesystem::exists(dir.file(killed));
        const bool ownLeft = std::filesystem::exists(dir.file(own));
        ::kill(live, SIGKILL);
        ::waitpid(live, nullptr, 0);
        if (!inRange) {
            std::filesystem::remove_all(dir.path());
            std::filesystem::create_directories(dir.path());
            continue;
        }
        EXPECT_FALSE(killedLeft) << "the file of a killed writer whose number was given again";
        EXPECT_TRUE(ownLeft) << "a live writer's file is still being written";
        return;
    }
    FAIL() << "other programs took the next " << kNumbers << " process numbers five times over";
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

namespace {

// A writer killed between its swap (or its setting aside, for a removal)
// and its swap back, with another program's table displaced: the next
// start puts that table back at its name byte for byte and leaves nothing
// of the swap. Held at each call on the name while the other table is
// renamed in, then killed at its next call on the name. So too where the
// next start finds the swap's number given to a live process that started
// before it (on this computer, or on another one of a share), and where
// the swap names no writer under a number no process has (as the build
// before marked swaps). The displaced table is kept at its temporary name,
// the name keeping what lies there, where its name was written again since
// or where the swap names no writer under the number of a live process.
// Killed at any of its changes with the expected file at the name, the
// name holds the old table or the new one, whole, once the next start has
// cleared up.
TEST(AtomicFile, aSwapKilledBeforeItsSwapBack_leavesTheDisplacedTableToGoBackAtTheNextStart)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine lets no process trace its children (ptrace)";
    const std::string others = "the other program's table";
    const auto nextStart = [](const TTempDir& dir) { atomicfile::removeAbandoned(dir.path().string(), everyFile); };
    const auto olderProcess = [](const TTempDir& dir) { renumberTemporaryFiles(dir.path(), ::getpid()); };
    const struct {
        const char* what;
        std::function<void(const TTempDir& dir, const std::string& path)> change;
        bool putBack;
    } leftAs[] = {
        {"as the kill left it", [](const TTempDir&, const std::string&) {}, true},
        {"its number that of a live, older process", [&](const TTempDir& dir, const std::string&) { olderProcess(dir); },
         true},
        {"written on another computer, its number that of a live, older process here",
         [&](const TTempDir& dir, const std::string&) {
             swapWrittenOnAnotherComputer(dir.path());
             olderProcess(dir);
         },
         true},
        {"its writer named nowhere, its number no process's",
         [](const TTempDir& dir, const std::string&) { swapWriterUnnamed(dir.path()); }, true},
        {"its writer named nowhere, its number that of a live, older process",
         [&](const TTempDir& dir, const std::string&) {
             swapWriterUnnamed(dir.path());
             olderProcess(dir);
         },
         false},
        {"its name written again since",
         [](const TTempDir&, const std::string& path) { ASSERT_TRUE(atomicfile::replace(path, "written since")); },
         false},
    };
    const struct {
        const char* what;
        std::function<bool(const std::string& path, TFileIdentity& expected)> write;
        std::vector<std::string> wholeAfterAKill;
    } roads[] = {
        {"a commit",
         [](const std::string& path, TFileIdentity& expected) {
             TAtomicFile file(path);
             return file.isOpen() && file.write("this program's table") && file.commitOver(expected);
         },
         {"as read", "this program's table"}},
        {"a removal", [](const std::string& path, TFileIdentity& expected) { return atomicfile::removeOver(path, expected); },
         {"as read", ""}},
    };
    for (const auto& road : roads) {
        int killedAfterTheSwap = 0;
        bool paused = true;
        for (int n = 1; paused; ++n) {
            for (const auto& left : leftAs) {
                SCOPED_TRACE(std::string(road.what) + ", held at call " + std::to_string(n) + ", the swap " + left.what);
                TTempDir dir;
                const std::string path = dir.file("PATIENTS");
                ASSERT_TRUE(atomicfile::replace(path, "as read"));
                const TPausedWork run = pauseAtFileThenKill(
                    path, n, [] {},
                    [&] {
                        TFileIdentity expected = atomicfile::identityOf(path);
                        return road.write(path, expected) ? std::string("done") : std::string("refused");
                    },
                    [&] { ASSERT_TRUE(atomicfile::replace(path, others)); });
                paused = run.paused;
                if (!run.paused) break;
                // Whether the kill left the other table displaced at a
                // temporary name: killed between the swap and its swap back.
                bool displacedLeft = false;
                for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                    displacedLeft = displacedLeft || (entry.path().filename().string().find(".tmp") != std::string::npos &&
                                                      readFileBytes(entry.path().string()) == others);
                }
                if (!left.putBack && !displacedLeft) continue;
                if (run.killed) {
                    if (&left == &leftAs[0] && displacedLeft) ++killedAfterTheSwap;
                    left.change(dir, path);
                }
                const bool putBack = left.putBack || !run.killed;
                const std::string atTheName = std::filesystem::exists(path) ? readFileBytes(path) : "(none)";
                nextStart(dir);
                if (putBack) {
                    EXPECT_EQ(readFileBytes(path), others) << run.answer;
                    EXPECT_EQ(filesIn(dir.path()), 1u) << "something of the swap was left";
                } else {
                    EXPECT_EQ(std::filesystem::exists(path) ? readFileBytes(path) : "(none)", atTheName);
                    std::vector<std::string> displaced;
                    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                        const std::string name = entry.path().filename().string();
                        if (name.find(".tmp") != std::string::npos && readFileBytes(entry.path().string()) == others) {
                            displaced.push_back(name);
                        }
                    }
                    EXPECT_EQ(displaced.size(), 1u) << "the displaced table is not kept at its temporary name";
                }
                if (!run.killed) break;
            }
        }
        EXPECT_GE(killedAfterTheSwap, 1) << road.what << ": never killed between its swap and its swap back";
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::string(road.what) + ", the expected table at the name, killed at change " +
                         std::to_string(n));
            TTempDir dir;
            const std::string path = dir.file("PATIENTS");
            ASSERT_TRUE(atomicfile::replace(path, "as read"));
            TFileIdentity expected = atomicfile::identityOf(path);
            const TKillAtChange outcome = killAtChange(n, [] {}, [&] { road.write(path, expected); });
            if (!outcome.killed) break;
            nextStart(dir);
            const std::string atTheName = std::filesystem::exists(path) ? readFileBytes(path) : std::string();
            EXPECT_NE(std::find(road.wholeAfterAKill.begin(), road.wholeAfterAKill.end(), atTheName),
                      road.wholeAfterAKill.end())
                << atTheName;
            EXPECT_EQ(filesIn(dir.path()), atTheName.empty() ? 0u : 1u) << "something of the swap was left";
        }
    }
}

}  // namespace
