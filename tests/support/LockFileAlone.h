#pragma once
// The road of a folder whose file system keeps no lock on the folder itself
// (a network share): its lock file alone guards it, so a lock file taken
// away while its holder runs lets another program in. For as long as the
// object lives, in this process and in the programs it forks meanwhile; a
// test of that road makes it before it opens the folder.
#include "platform/files/TFolderLock.h"

class TLockFileAlone {
public:
    TLockFileAlone() { TFolderLock::useFolderLocks(false); }
    ~TLockFileAlone() { TFolderLock::useFolderLocks(true); }
    TLockFileAlone(const TLockFileAlone&) = delete;
    TLockFileAlone& operator=(const TLockFileAlone&) = delete;
};

#include "support/TempDir.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The ways a lock file is taken away from under its holder: deleted,
// renamed, or replaced by a copy renamed over its name (as a sync tool
// writes a file).
struct TLockTakenAway {
    const char* what;
    std::function<void(const std::string& lock)> takeAway;
};

inline const std::vector<TLockTakenAway>& lockTakenAwayWays()
{
    static const std::vector<TLockTakenAway> ways = {
        {"deleted", [](const std::string& lock) { std::filesystem::remove(lock); }},
        {"renamed", [](const std::string& lock) { std::filesystem::rename(lock, lock + ".old"); }},
        {"replaced by a rename",
         [](const std::string& lock) {
             writeFileBytes(lock + ".sync", readFileBytes(lock));
             std::filesystem::rename(lock + ".sync", lock);
         }},
    };
    return ways;
}
