#include "platform/files/TFolderLock.h"
#include "support/LockFileAlone.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using TState = TFolderLock::TState;

// How a fresh process (another program) finds the folder: the exit status
// of a child that takes the lock and ends, 0 when it held the lock, 1 when
// another program did, 2 when it could take none.
TState seenFromAnotherProgram(const std::string& folder)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const TFolderLock lock(folder);
        ::_exit(lock.state() == TState::Held ? 0 : lock.state() == TState::HeldElsewhere ? 1 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 2;
    return code == 0 ? TState::Held : code == 1 ? TState::HeldElsewhere : TState::Unavailable;
}

// Another program that takes the folder and keeps it until it is killed.
class THoldingProgram {
public:
    // lockFileAlone: a program that takes the lock file alone, as on a
    // file system that keeps no lock on a folder.
    explicit THoldingProgram(const std::string& folder, bool lockFileAlone = false)
    {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            if (lockFileAlone) TFolderLock::useFolderLocks(false);
            const TFolderLock lock(folder);
            const char held = lock.state() == TState::Held ? 'y' : 'n';
            [[maybe_unused]] const ssize_t told = ::write(ready[1], &held, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char held = 'n';
        held_ = ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~THoldingProgram() { kill(); }
    THoldingProgram(const THoldingProgram&) = delete;
    THoldingProgram& operator=(const THoldingProgram&) = delete;

    bool held() const { return held_; }
    pid_t pid() const { return pid_; }
    // SIGKILL: the program ends without running anything of its own.
    void kill()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

std::string thisHost()
{
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// The second program finds the folder taken and who took it; once the
// holder is gone, killed with SIGKILL, the next program takes it.
TEST(FolderLock, aSecondProgram_findsTheFolderTakenAndWhoHoldsIt_untilTheHolderIsKilled)
{
    TTempDir dir;
    THoldingProgram first(dir.path().string());
    ASSERT_TRUE(first.held());
    {
        const TFolderLock second(dir.path().string());
        EXPECT_EQ(second.state(), TState::HeldElsewhere);
        EXPECT_EQ(second.holder().program, program_invocation_short_name);
        EXPECT_EQ(second.holder().host, thisHost());
        EXPECT_EQ(second.holder().pid, first.pid());
    }
    const pid_t killed = first.pid();
    first.kill();
    const TFolderLock next(dir.path().string());
    EXPECT_EQ(next.state(), TState::Held);
    EXPECT_EQ(TFolderLock::parse(readFileBytes(dir.file(TFolderLock::kFileName))).pid, ::getpid())
        << "the lock file names the program that holds the folder now, not " << killed;
}

// Objects of one process share the folder (the program opening its folder
// again is still the one writer), however the folder is spelled; other
// programs find it taken until the last of them goes.
TEST(FolderLock, objectsOfOneProgram_shareTheFolderUntilTheLastGoes)
{
    TTempDir dir;
    auto first = std::make_unique<TFolderLock>(dir.path().string());
    auto again = std::make_unique<TFolderLock>(dir.path().string() + "/.");
    EXPECT_EQ(first->state(), TState::Held);
    EXPECT_EQ(again->state(), TState::Held);
    EXPECT_EQ(seenFromAnotherProgram(dir.path().string()), TState::HeldElsewhere);
    first.reset();
    EXPECT_EQ(seenFromAnotherProgram(dir.path().string()), TState::HeldElsewhere);
    again.reset();
    EXPECT_EQ(seenFromAnotherProgram(dir.path().string()), TState::Held);
}

// A holder whose lock file says nothing usable (cut short by a full disk,
// written by hand) is still a holder, only an unnamed one; a folder that is
// not there takes no lock and keeps no one out.
TEST(FolderLock, anUnnamedHolderOrAMissingFolder)
{
    TTempDir dir;
    THoldingProgram first(dir.path().string());
    ASSERT_TRUE(first.held());
    for (const char* text : {"", "program=zurizarozu\nhost=", "pid=12x\n", "\xff\xfe garbage"}) {
        SCOPED_TRACE(text);
        writeFileBytes(dir.file(TFolderLock::kFileName), text);
        const TFolderLock second(dir.path().string());
        EXPECT_EQ(second.state(), TState::HeldElsewhere);
        EXPECT_EQ(second.holder().pid, 0);
    }
    const TFolderLock missing(dir.file("absent"));
    EXPECT_EQ(missing.state(), TState::Unavailable);
}

// The lock file is deleted, renamed or replaced while its holder runs.
// The folder's own lock keeps the next program out all the same: it only
// reviews, makes no lock file, and the holder goes on writing, makes the
// file again at its next change and names itself there, with nothing read
// again (no one else wrote). Where the lock file alone guards the folder
// (a file system without folder locks), the next program takes the folder
// and the holder stops writing; and a program that takes the lock file
// alone and holds the one at the name stops the holder of the folder too.
TEST(FolderLock, aLockFileTakenAwayFromItsHolder_letsNoSecondProgramInWhereTheFolderItselfIsLocked)
{
    namespace fs = std::filesystem;
    for (const TLockTakenAway& way : lockTakenAwayWays()) {
        for (const bool folderLocks : {true, false}) {
            SCOPED_TRACE(std::string(way.what) + (folderLocks ? ", the folder locked" : ", the lock file alone"));
            std::optional<TLockFileAlone> lockFileAlone;
            if (!folderLocks) lockFileAlone.emplace();
            TTempDir dir;
            const std::string lock = dir.file(TFolderLock::kFileName);
            TFolderLock holder(dir.path().string());
            ASSERT_EQ(holder.state(), TState::Held);
            EXPECT_EQ(holder.holdsFolder(), folderLocks);
            way.takeAway(lock);
            if (folderLocks) {
                EXPECT_EQ(seenFromAnotherProgram(dir.path().string()), TState::HeldElsewhere);
                EXPECT_EQ(fs::exists(lock), std::string(way.what) != "deleted" && std::string(way.what) != "renamed")
                    << "the program refused made a lock file";
                EXPECT_TRUE(TFolderLock::mayWrite(dir.file("PATIENTS")));
                EXPECT_TRUE(holder.confirm());
                EXPECT_EQ(holder.timesTaken(), 1u);
                EXPECT_EQ(TFolderLock::parse(readFileBytes(lock)).pid, ::getpid());
                EXPECT_EQ(seenFromAnotherProgram(dir.path().string()), TState::HeldElsewhere);

                // A program that takes the lock file alone, at its name.
                way.takeAway(lock);
                THoldingProgram lockFileOnly(dir.path().string(), true);
                ASSERT_TRUE(lockFileOnly.held());
                EXPECT_FALSE(holder.confirm());
                EXPECT_EQ(holder.state(), TState::Lost);
                errno = 0;
                EXPECT_FALSE(TFolderLock::mayWrite(dir.file("PATIENTS")));
                EXPECT_EQ(errno, ENOLCK);
            } else {
                THoldingProgram second(dir.path().string());
                EXPECT_TRUE(second.held());
                EXPECT_FALSE(TFolderLock::mayWrite(dir.file("PATIENTS")));
                EXPECT_FALSE(holder.confirm());
                EXPECT_EQ(holder.state(), TState::Lost);
            }
        }
    }
}

// A folder swapped at its path under its holder is still found: the
// holder writes nothing there, and a program started meanwhile holds the
// folder at the path, not the holder's, which the holder writes again once
// it is back.
TEST(FolderLock, aFolderSwappedAtItsPath_isNotTheOneHeld)
{
    namespace fs = std::filesystem;
    TTempDir dir;
    const fs::path away = dir.path().string() + ".away";
    TFolderLock holder(dir.path().string());
    ASSERT_TRUE(holder.holdsFolder());
    fs::rename(dir.path(), away);
    fs::create_directory(dir.path());
    EXPECT_FALSE(holder.confirm());
    EXPECT_TRUE(holder.replaced());
    EXPECT_FALSE(TFolderLock::mayWrite(dir.file("PATIENTS")));
    EXPECT_EQ(seenFromAnotherProgram(dir.path().string()), TState::Held);
    EXPECT_EQ(seenFromAnotherProgram(away.string()), TState::HeldElsewhere);
    fs::remove_all(dir.path());
    fs::rename(away, dir.path());
    EXPECT_TRUE(holder.confirm());
    EXPECT_FALSE(holder.replaced());
}

}  // namespace
