#pragma once
// One program writes a folder at a time. The writer holds a lock on the
// folder itself and one on a small file in the folder for as long as it
// runs; the kernel drops both when the process ends, however it ends (a
// kill, a crash, a power cut on the other side of a shared folder), so a
// program that died never keeps the next one out. The file's text names the
// holder (program, computer, process) for the one that finds the folder
// taken; the text itself locks nothing, so a stale one is harmless.
//
// The folder's own lock cannot be taken away from under the writer: a lock
// file deleted or replaced while it runs lets no second program in, and
// the writer makes the file again at its next change. Where a lock on a
// folder would not keep every writer out (a network share, whose folder
// locks reach only this computer) or the file system keeps none, the lock
// file alone guards the folder, and a lock file taken away may let another
// program in: the writer then stops writing (Lost).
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
        // The folder does not exist: no lock is needed, as this process
        // writes nothing there.
        Unavailable,
        // The lock cannot be taken (see problem()): this process cannot make
        // sure it is the only writer, so it must only read, for its whole
        // run. A folder it cannot write at its start (read-only media, no
        // write permission) is one: opened up later, another program may
        // hold it by then.
        Unusable,
        // This process held the folder, but the lock file at the name is no
        // longer the one it holds (deleted, renamed or replaced while it
        // ran) and the lock could not be taken again: another program may
        // write the folder now, so this one must only read from then on.
        // Under the folder's own lock, only when a program that takes the
        // lock file alone holds the one at the name.
        Lost,
    };

    // Why the lock cannot be taken, when state() is Unusable.
    enum class TProblem {
        None,
        // The lock file is a folder.
        Directory,
        // The lock file is a symbolic link, which is never followed.
        SymbolicLink,
        // The lock file is a named pipe, a device or a socket.
        NotAFile,
        // This user cannot write the lock file (another user's, or one
        // without write permission).
        NotWritable,
        // The folder's file system keeps no byte-range locks.
        NoLocks,
        // No lock file could be made (a full disk, a refusal of the file
        // system).
        CannotCreate,
        // The folder cannot be written here (read-only media, no write
        // permission).
        FolderNotWritable,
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

    // Takes the folder's lock, or finds who holds it; never waits, whatever
    // lies at the lock file's name (a named pipe opens without blocking).
    explicit TFolderLock(const std::string& folder);
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    TState state() const { return state_; }
    // While the state is Held: makes sure the folder at its name is the one
    // whose lock this process took (else answers false, replaced() true,
    // and makes nothing there), then that the lock file at the name is
    // still the one this process holds (its device and inode), and takes
    // the lock again at the name when it is not and can be; otherwise the
    // state becomes Lost, for good. Answers whether this process may write
    // the folder now. A few system calls: done before each change to the
    // folder. A lock file the disk will not let be looked at tells nothing
    // of who holds it: confirm() answers false with lookFailure() set, the
    // state stays Held, and the next confirm() looks again. So for the lock
    // file taken at the start whose look the disk refused there: the lock
    // is held, and the first confirm() asks what the file is.
    bool confirm();
    // The system's cause (an errno value) when the last confirm() could not
    // look at the lock file (a failing disk, a share that lost its server);
    // 0 when it could.
    int lookFailure() const { return lookFailure_; }
    // Whether this process holds the folder's own lock besides its lock
    // file (false where the lock file alone guards the folder).
    bool holdsFolder() const;
    // How often this process has taken the lock at the name: once at the
    // start, once more each time confirm() took it again where the lock
    // file alone guards the folder. While it was away another program may
    // have written the folder, so whatever was
    // read from the folder under an earlier taking is read again before it
    // is written. 0 when the lock was never taken.
    unsigned timesTaken() const;
    // While the state is Held: whether the last confirm() found another
    // folder at the folder's name than the one whose lock this process took
    // (the folder moved away and an empty one put at its path: a share that
    // dropped under a mount point). confirm() then answers false and makes
    // nothing there; it answers true again once the folder opened is back.
    bool replaced() const { return replaced_; }
    // Meaningful when state() is HeldElsewhere.
    const THolder& holder() const { return holder_; }
    TProblem problem() const { return problem_; }
    // The lock file's path in the folder.
    const std::string& path() const { return path_; }

    // The lock file's text for a holder, and back; what cannot be read
    // stays empty.
    static std::string describe(const THolder& holder);
    static THolder parse(const std::string& text);

    // A file this process made at path, open as fd, in a folder whose lock
    // it holds gets the folder's read and write permissions, as the lock
    // file does, whatever this user's umask: every user the folder is
    // shared with must be able to read and write what each writes there.
    // Files elsewhere, and files of other users, are left as they are.
    static void shareLikeFolder(int fd, const std::string& path);

    // Whether a file at path may be made or put in place now. Every file
    // written whole passes here (TAtomicFile), so that no road can write a
    // folder it does not hold: a path outside every folder this process
    // took the lock of may always be written; one inside such a folder only
    // while the folder at that name is the one whose lock was taken and
    // either its own lock is held or the lock file at its name is the one
    // held (or the path is of files claimed below). Otherwise false, with errno ESTALE (another folder at
    // the name), ENOLCK (the lock file is another's, or gone), or the
    // disk's own cause when the lock file could not be looked at. The lock is
    // never taken again here: what was made ready under an earlier taking
    // may be stale, and the change that comes next takes the lock again and
    // reads again what it guards (confirm()).
    static bool mayWrite(const std::string& path);
    // Files whose names begin with prefix (a study's "<folder>/<number>.")
    // are this process's own however its lock fares, until released: a test
    // that recorded them goes on writing them after the lock was lost, as
    // nothing else writes them. In a folder replaced at its name they are
    // not written all the same.
    static void claimFiles(const std::string& prefix);
    static void releaseFiles(const std::string& prefix);

    // Whether the folder's own lock is taken where the file system keeps
    // one (true unless turned off). Off, this process and those it forks
    // take the road of a file system that keeps none: the lock file alone.
    static void useFolderLocks(bool use);

private:
    struct TShared;
    struct TRegistry;
    std::shared_ptr<TShared> shared_;
    TState state_ = TState::Unavailable;
    TProblem problem_ = TProblem::None;
    THolder holder_;
    std::string path_;
    bool replaced_ = false;
    int lookFailure_ = 0;

    void unusable(TProblem problem);
};
