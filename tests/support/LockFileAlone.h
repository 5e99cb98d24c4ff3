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
