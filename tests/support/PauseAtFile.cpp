/*
 * Holds a forked child at a chosen file call by tracing its system calls. pauseAtCall forks: the
 * child runs before untraced, then asks to be traced, stops itself, runs work and writes its
 * answer into a pipe before _exit. The parent steps the child from call to call and counts each
 * call entry whose written path holds fragment. At the nth such entry it runs meanwhile, then
 * detaches, or with thenKill keeps tracing and kills the child at the next matching entry. The
 * parent then reads the answer until the pipe closes and reaps the child.
 */
#include "support/PauseAtFile.h"
#include "support/TracedText.h"

#include <cerrno>
#include <csignal>
#include <exception>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

#if defined(__x86_64__)
// The path the call about to be made (its number and arguments in regs)
// opens for writing or makes, or gives a file as its name; empty for any
// other call.
std::string writtenPath(pid_t child, const user_regs_struct& regs)
{
    // An open counts when its access mode is not read-only or it creates or truncates:
    // O_RDONLY|O_CREAT counts, plain O_RDONLY does not.
    const auto writes = [](unsigned long long flags) {
        return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
    };
    // orig_rax holds the call number and the arguments sit in rdi, rsi, rdx, r10 in order:
    // openat's path is the second and its flags the third, and renameat's or linkat's new name is
    // the fourth.
    switch (regs.orig_rax) {
    case SYS_open: return writes(regs.rsi) ? tracedText(child, regs.rdi) : std::string();
    case SYS_openat: return writes(regs.rdx) ? tracedText(child, regs.rsi) : std::string();
    case SYS_creat: return tracedText(child, regs.rdi);
    case SYS_rename:
    case SYS_link: return tracedText(child, regs.rsi);
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_linkat: return tracedText(child, regs.r10);
    default: return {};
    }
}
#endif

void writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // Stops at the first write that fails or writes nothing.
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

TPausedWork pauseAtFile(const std::string& fragment, const std::function<void()>& before,
                        const std::function<std::string()>& work, const std::function<void()>& meanwhile)
{
    // Held at the first matching call.
    return pauseAtFile(fragment, 1, before, work, meanwhile);
}

namespace {

TPausedWork pauseAtCall(const std::string& fragment, int n, bool thenKill, const std::function<void()>& before,
                        const std::function<std::string()>& work, const std::function<void()>& meanwhile)
{
    TPausedWork result;
    int seen = 0;
#if defined(__x86_64__)
    int answers[2];
    // With no pipe or no child, the result stays unpaused with an empty answer.
    if (::pipe(answers) != 0) return result;
    const pid_t child = ::fork();
    if (child < 0) return result;
    if (child == 0) {
        // _exit: the parent's objects (its temporary folders) are not the
        // child's to clean up.
        ::close(answers[0]);
        std::string answer;
        try {
            before();
            // Tracing starts only after before, so its calls are never counted; the SIGSTOP that
            // follows lets the parent set its options before work makes any call.
            if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(2);
            ::raise(SIGSTOP);
            answer = work();
        } catch (const std::exception& e) {
            answer = std::string("error: ") + e.what();
        } catch (...) {
            answer = "error";
        }
        writeAll(answers[1], answer);
        ::_exit(0);
    }
    ::close(answers[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSTOPPED(status)) {
        ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
        int pending = 0;  // a signal of the child's own, passed on
        // Each PTRACE_SYSCALL runs to the next call entry or exit. TRACESYSGOOD marks those stops
        // as SIGTRAP|0x80, so any other stop is a real signal, passed on at the next resume.
        // EXITKILL ends the child if this process ends.
        for (;;) {
            ::ptrace(PTRACE_SYSCALL, child, nullptr, pending);
            pending = 0;
            if (::waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status)) break;
            if (!WIFSTOPPED(status)) continue;
            if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
                pending = WSTOPSIG(status);
                continue;
            }
            user_regs_struct regs {};
            ::ptrace(PTRACE_GETREGS, child, nullptr, &regs);
            // A call's entry (its end has its result in rax).
            if (regs.rax != static_cast<unsigned long long>(-ENOSYS)) continue;
            if (writtenPath(child, regs).find(fragment) == std::string::npos) continue;
            // seen keeps counting after the pause: with n = 2 the second match holds, and with
            // thenKill the third kills.
            if (++seen < n) continue;
            if (result.paused) {
                ::kill(child, SIGKILL);
                result.killed = true;
                break;
            }
            result.paused = true;
            // The child stays stopped at the entry of the held call throughout.
            meanwhile();
            // The call it was held at is made now; the rest runs untraced,
            // or up to the next call to be killed at.
            if (thenKill) continue;
            ::ptrace(PTRACE_DETACH, child, nullptr, nullptr);
            break;
        }
    }
    char buffer[4096];
    // The parent closed its write end, so the read ends once the child exits or is killed; a
    // killed child leaves the answer empty.
    for (ssize_t n; (n = ::read(answers[0], buffer, sizeof buffer)) > 0;) result.answer.append(buffer, static_cast<size_t>(n));
    ::close(answers[0]);
    ::waitpid(child, &status, 0);
#else
    (void)fragment;
    (void)n;
    (void)before;
    (void)work;
    (void)meanwhile;
    (void)thenKill;
#endif
    // Off x86-64 nothing runs: unpaused, empty answer.
    return result;
}

}  // namespace

TPausedWork pauseAtFile(const std::string& fragment, int n, const std::function<void()>& before,
                        const std::function<std::string()>& work, const std::function<void()>& meanwhile)
{
    return pauseAtCall(fragment, n, false, before, work, meanwhile);
}

TPausedWork pauseAtFileThenKill(const std::string& fragment, int n, const std::function<void()>& before,
                                const std::function<std::string()>& work, const std::function<void()>& meanwhile)
{
    return pauseAtCall(fragment, n, true, before, work, meanwhile);
}
