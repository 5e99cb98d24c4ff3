#pragma once
// One program writes a folder at a time. The writer holds a lock on a small
// file in the folder for as long as it runs; the kernel drops the lock when
// the process ends, however it ends (a kill, a crash, a power cut on the
// other side of a shared folder), so a program that died never keeps the
// next one out. The file's text names the holder (program, computer,
// process) for the one that finds the folder taken; the text itself locks
// nothing, so a stale one is harmless.
//
// Within one process the folder is taken once: every object of the process
// that asks for the same folder shares the lock, as one program that opens
// its folder again is still the one writer.
#include <memory>
#include <string>

class TFolderLock {
public:
    enum class TState {
        // This process writes the folder.
        Held,
        // Another process does: this one must only read.
        HeldElsewhere,
        // No lock can be taken here (a folder that cannot be written or
        // does not exist, a file system without locks): the folder is used
        // as it was before there were locks.
        Unavailable,
    };

    // The program that holds the folder, as its lock file names it; empty
    // texts and a zero process when the file does not say.
    struct THolder {
        std::string program;
        std::string host;
        long pid = 0;
    };

    // The lock file's name in the folder.
    static constexpr const char* kFileName = "LOCK";

    // Takes the folder's lock, or finds who holds it; never waits.
    explicit TFolderLock(const std::string& folder);
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    TState state() const { return state_; }
    // Meaningful when state() is HeldElsewhere.
    const THolder& holder() const { return holder_; }

    // The lock file's text for a holder, and back; what cannot be read
    // stays empty.
    static std::string describe(const THolder& holder);
    static THolder parse(const std::string& text);

private:
    struct TShared;
    std::shared_ptr<TShared> shared_;
    TState state_ = TState::Unavailable;
    THolder holder_;
};
