#pragma once
// A kill at an exact moment of a real process, as a power cut or a kill
// would land it: between two changes that a piece of work makes to files.
// The work runs in a child process that the test traces (ptrace, as strace
// does); the child is killed with SIGKILL as it enters its nth call that
// changes a file (an open for writing, a write to a file, a rename, a
// removal, a truncation, a copy), before that call is carried out.
#include <functional>
#include <string>
#include <vector>

struct TKillAtChange {
    // The child was killed at its nth change.
    bool killed = false;
    // Its process number, which temporary files it left are named by.
    int pid = 0;
    // The work ended first: how many changes it made, and whether it ended
    // without an exception.
    int changes = 0;
    bool finished = false;
    // The child's exit status when it ended by itself, else -1: a work
    // may end with _exit to tell its parent how it went.
    int exitStatus = -1;
};

// Whether this machine lets a process trace its children (else the tests
// that need it are skipped).
bool killAtChangeAvailable();

// Whether the process number of a killed child went to another process
// since: temporary files named by it are then kept by the next start, as
// those of a writer still running, and a test cannot expect them gone.
bool pidTakenAgain(int pid);

// before runs in the child untraced (a start that is not under test); then
// work, traced, until its nth change. n counts from 1.
TKillAtChange killAtChange(int n, const std::function<void()>& before, const std::function<void()>& work);

// The same child, not killed: its calls of one kind from the first-th to
// the last-th (counting from 1) fail with error instead of being carried
// out, as a folder remounted read-only, a share gone away or a failing disk
// fails them; the work goes on and sees the failure. changes counts its
// calls of that kind. With pathEnd, only the calls on a path that ends
// in it count (the path opened or looked at, or the name a rename gives; a write or a
// sync, made on an open file, names none and is never on such a path).
// OpenExisting is an open for writing of a file that is there (no file
// made), as a disk that fails on the files it holds refuses it. Write is a
// write to a file (not to the standard streams); Sync is an fsync or
// fdatasync. OpenForReading is an open that neither writes nor makes a
// file, as a disk that cannot give what it holds refuses it. Open is any
// open, for reading too (a folder's listing opens the folder), as a disk
// that fails every read refuses it. Look is a look at a file by its name (a
// stat of it, the link itself or what it names, or an ask whether it may be
// read or written), as a failing disk or a share that lost its server
// refuses it. LookAtOpenFile is a look at a file open as a descriptor (an
// fstat), on the path the descriptor names. Read is a read of a file open
// as a descriptor (not of the standard streams), on the path it names, as
// a failing disk refuses the data of a file it opened.
enum class TFailedCall {
    Rename,
    OpenForWriting,
    OpenExisting,
    Write,
    Sync,
    Link,
    OpenForReading,
    Open,
    Look,
    LookAtOpenFile,
    Read
};
TKillAtChange failCalls(TFailedCall kind, int first, int last, int error, const std::function<void()>& before,
                        const std::function<void()>& work, const std::string& pathEnd = {});

// The same with calls of several kinds failing, each kind counted on its
// own (a file system that has neither of two ways to do one thing); changes
// counts the calls of every kind given.
struct TCallFailure {
    TFailedCall kind;
    int first;
    int last;
    int error;
    std::string pathEnd = {};
    // Only the calls on a path that holds it count (a temporary file, whose
    // name ends in its writer's numbers).
    std::string pathHolds = {};
};
TKillAtChange failCalls(const std::vector<TCallFailure>& failures, const std::function<void()>& before,
                        const std::function<void()>& work);

// The same child, whose work tells what it saw: the lines it returns come
// back to this process (a window's boxes and what it holds after a save
// the failing calls refused). Empty when the child ended otherwise; a
// work that throws tells "error: " and the exception's text. The child is
// a copy of this process with only the calling thread: a window to be
// worked in it is built and drawn before (a copy may wait without end for
// a thread of the drawing pool that is not there).
std::vector<std::string> toldByFailingChild(const std::vector<TCallFailure>& failures,
                                            const std::function<void()>& before,
                                            const std::function<std::vector<std::string>()>& work);
