#include "support/KillAtChange.h"
#include "support/TracedText.h"

#include <cerrno>
#include <fstream>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

#if defined(__x86_64__)
// Whether the call about to be made (its number and arguments in regs)
// changes a file. Writes to the standard streams are not file changes.
bool changesFiles(const user_regs_struct& regs)
{
    const auto writes = [](unsigned long long flags) {
        return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
    };
    switch (regs.orig_rax) {
    case SYS_open:
        return writes(regs.rsi);
    case SYS_openat:
        return writes(regs.rdx);
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_pwritev:
    case SYS_pwritev2:
        return regs.rdi > 2;
    case SYS_creat:
    case SYS_rename:
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_unlink:
    case SYS_unlinkat:
    case SYS_truncate:
    case SYS_ftruncate:
    case SYS_fallocate:
    case SYS_link:
    case SYS_linkat:
    case SYS_mkdir:
    case SYS_mkdirat:
    case SYS_rmdir:
    case SYS_sendfile:
    case SYS_copy_file_range:
        return true;
    default:
        return false;
    }
}
#endif

}  // namespace

bool killAtChangeAvailable()
{
#if defined(__x86_64__)
    static const bool available = [] {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(1);
            ::raise(SIGSTOP);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFSTOPPED(status)) return false;
        ::ptrace(PTRACE_CONT, child, nullptr, nullptr);
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return available;
#else
    return false;
#endif
}

bool pidTakenAgain(int pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

namespace {

#if defined(__x86_64__)
// The child of killAtChange and failRenames: before untraced, then work
// traced, stopped at the entry of each call; the exit status says whether
// work ended without an exception.
pid_t startTraced(const std::function<void()>& before, const std::function<void()>& work)
{
    const pid_t child = ::fork();
    if (child != 0) return child;
    // _exit: the parent's objects (its temporary folders) are not the
    // child's to clean up.
    try {
        before();
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(2);
        ::raise(SIGSTOP);
        work();
    } catch (...) {
        ::_exit(1);
    }
    ::_exit(0);
}

// Whether the call is a look at a file open as a descriptor (an fstat,
// or a stat of the empty path beside one) rather than at a name.
bool looksAtOpenFile(pid_t child, const user_regs_struct& regs)
{
    if (regs.orig_rax == SYS_fstat) return true;
    if (regs.orig_rax == SYS_newfstatat) return (regs.r10 & AT_EMPTY_PATH) != 0 && tracedText(child, regs.rsi).empty();
    if (regs.orig_rax == SYS_statx) return (regs.rdx & AT_EMPTY_PATH) != 0 && tracedText(child, regs.rsi).empty();
    return false;
}

// Whether the call reads a file open as a descriptor.
bool readsOpenFile(const user_regs_struct& regs)
{
    return (regs.orig_rax == SYS_read || regs.orig_rax == SYS_pread64 || regs.orig_rax == SYS_readv ||
            regs.orig_rax == SYS_preadv || regs.orig_rax == SYS_preadv2) &&
           regs.rdi > 2;
}

bool isCall(pid_t child, TFailedCall kind, const user_regs_struct& regs)
{
    switch (kind) {
    case TFailedCall::Rename:
        return regs.orig_rax == SYS_rename || regs.orig_rax == SYS_renameat || regs.orig_rax == SYS_renameat2;
    case TFailedCall::Write:
        return (regs.orig_rax == SYS_write || regs.orig_rax == SYS_pwrite64 || regs.orig_rax == SYS_writev ||
                regs.orig_rax == SYS_pwritev || regs.orig_rax == SYS_pwritev2) &&
               regs.rdi > 2;
    case TFailedCall::Sync:
        return regs.orig_rax == SYS_fsync || regs.orig_rax == SYS_fdatasync;
    case TFailedCall::Link:
        return regs.orig_rax == SYS_link || regs.orig_rax == SYS_linkat;
    case TFailedCall::Open:
        return regs.orig_rax == SYS_open || regs.orig_rax == SYS_openat || regs.orig_rax == SYS_openat2;
    case TFailedCall::Look:
        return ((regs.orig_rax == SYS_stat || regs.orig_rax == SYS_lstat || regs.orig_rax == SYS_newfstatat ||
                 regs.orig_rax == SYS_statx) &&
                !looksAtOpenFile(child, regs)) ||
               regs.orig_rax == SYS_access || regs.orig_rax == SYS_faccessat || regs.orig_rax == SYS_faccessat2;
    case TFailedCall::LookAtOpenFile:
        return looksAtOpenFile(child, regs);
    case TFailedCall::Read:
        return readsOpenFile(regs);
    case TFailedCall::OpenForWriting:
    case TFailedCall::OpenExisting:
    case TFailedCall::OpenForReading:
        break;
    }
    const auto counted = [&](unsigned long long flags) {
        if (kind == TFailedCall::OpenExisting && (flags & O_CREAT) != 0) return false;
        const bool writing = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
        return kind == TFailedCall::OpenForReading ? !writing : writing;
    };
    return (regs.orig_rax == SYS_open && counted(regs.rsi)) || (regs.orig_rax == SYS_openat && counted(regs.rdx));
}

// The path a call isCall took is made on: the file opened, or the name a
// rename gives.
std::string pathOfCall(pid_t child, const user_regs_struct& regs)
{
    if (looksAtOpenFile(child, regs) || readsOpenFile(regs)) {
        // The file the descriptor is open on, as the system names it.
        char named[4096];
        const std::string link =
            "/proc/" + std::to_string(child) + "/fd/" + std::to_string(static_cast<int>(regs.rdi));
        const ssize_t n = ::readlink(link.c_str(), named, sizeof named);
        return n > 0 ? std::string(named, static_cast<size_t>(n)) : std::string();
    }
    switch (regs.orig_rax) {
    case SYS_access: return tracedText(child, regs.rdi);
    case SYS_faccessat:
    case SYS_faccessat2: return tracedText(child, regs.rsi);
    case SYS_open:
    case SYS_stat:
    case SYS_lstat: return tracedText(child, regs.rdi);
    case SYS_newfstatat:
    case SYS_statx:
    case SYS_openat:
    case SYS_openat2: return tracedText(child, regs.rsi);
    case SYS_rename: return tracedText(child, regs.rsi);
    case SYS_renameat:
    case SYS_renameat2: return tracedText(child, regs.r10);
    default: return {};
    }
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Lets the traced child (stopped at its start) run to its end, handing
// atStop its registers at the entry and at the end of each call; tracing
// stops when atStop answers false. A signal of the child's own is passed on.
void followCalls(pid_t child, TKillAtChange& result, const std::function<bool(user_regs_struct&)>& atStop)
{
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFSTOPPED(status)) return;
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int pending = 0;
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, child, nullptr, pending);
        pending = 0;
        if (::waitpid(child, &status, 0) != child) break;
        if (WIFEXITED(status)) {
            result.finished = WEXITSTATUS(status) == 0;
            result.exitStatus = WEXITSTATUS(status);
            break;
        }
        if (WIFSIGNALED(status)) break;
        if (!WIFSTOPPED(status)) continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pending = WSTOPSIG(status);
            continue;
        }
        user_regs_struct regs {};
        ::ptrace(PTRACE_GETREGS, child, nullptr, &regs);
        if (!atStop(regs)) break;
    }
}
#endif

}  // namespace

TKillAtChange failCalls(TFailedCall kind, int first, int last, int error, const std::function<void()>& before,
                        const std::function<void()>& work, const std::string& pathEnd)
{
    return failCalls({{kind, first, last, error, pathEnd}}, before, work);
}

TKillAtChange failCalls(const std::vector<TCallFailure>& failures, const std::function<void()>& before,
                        const std::function<void()>& work)
{
    TKillAtChange result;
#if defined(__x86_64__)
    const pid_t child = startTraced(before, work);
    if (child < 0) return result;
    result.pid = child;
    std::vector<int> counted(failures.size(), 0);
    // The entry of a failed call was turned into no call: its end gets the
    // error as its result (0: none failing).
    int failing = 0;
    followCalls(child, result, [&](user_regs_struct& regs) {
        if (failing != 0) {
            regs.rax = static_cast<unsigned long long>(-static_cast<long long>(failing));
            ::ptrace(PTRACE_SETREGS, child, nullptr, &regs);
            failing = 0;
            return true;
        }
        if (regs.rax != static_cast<unsigned long long>(-ENOSYS)) return true;
        for (size_t i = 0; i < failures.size(); ++i) {
            const TCallFailure& f = failures[i];
            if (!isCall(child, f.kind, regs)) continue;
            if (!f.pathEnd.empty() && !endsWith(pathOfCall(child, regs), f.pathEnd)) continue;
            if (!f.pathHolds.empty() && pathOfCall(child, regs).find(f.pathHolds) == std::string::npos) continue;
            ++result.changes;
            ++counted[i];
            if (counted[i] < f.first || counted[i] > f.last) return true;
            regs.orig_rax = static_cast<unsigned long long>(-1);
            ::ptrace(PTRACE_SETREGS, child, nullptr, &regs);
            failing = f.error;
            return true;
        }
        return true;
    });
#else
    (void)failures;
    (void)before;
    (void)work;
#endif
    return result;
}

TKillAtChange killAtChange(int n, const std::function<void()>& before, const std::function<void()>& work)
{
    TKillAtChange result;
#if defined(__x86_64__)
    const pid_t child = startTraced(before, work);
    if (child < 0) return result;
    result.pid = child;
    followCalls(child, result, [&](const user_regs_struct& regs) {
        // A call's entry (its end has its result in rax).
        if (regs.rax != static_cast<unsigned long long>(-ENOSYS) || !changesFiles(regs)) return true;
        if (++result.changes != n) return true;
        int status = 0;
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        result.killed = true;
        return false;
    });
#else
    (void)n;
    (void)before;
    (void)work;
#endif
    return result;
}

std::vector<std::string> toldByFailingChild(const std::vector<TCallFailure>& failures,
                                            const std::function<void()>& before,
                                            const std::function<std::vector<std::string>()>& work)
{
    char name[] = "/tmp/orvanta-told-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return {};
    ::close(fd);
    constexpr int kTold = 42;
    const TKillAtChange outcome = failCalls(failures, before, [&] {
        // A work that waits without end (a lock another thread of this
        // process held as it was copied) ends and tells nothing.
        ::alarm(300);
        std::vector<std::string> lines;
        try {
            lines = work();
        } catch (const std::exception& e) {
            lines = {std::string("error: ") + e.what()};
        }
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines) out << line << '\0';
        out.close();
        ::_exit(out ? kTold : 1);
    });
    std::vector<std::string> told;
    if (outcome.exitStatus == kTold) {
        std::ifstream in(name, std::ios::binary);
        for (std::string line; std::getline(in, line, '\0');) told.push_back(line);
    }
    ::unlink(name);
    return told;
}
