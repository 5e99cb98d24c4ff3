#include "support/OtherProgram.h"

#include "platform/config/TIniConfiguration.h"
#include "study/TVclErgoDatabase.h"
#include "support/Sanitized.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void writeLine(int fd, std::string line)
{
    std::replace(line.begin(), line.end(), '\n', ' ');
    line += '\n';
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// One line from fd without its break; false at the end of the stream or
// when nothing comes within timeoutMs.
bool readLineFrom(int fd, std::string& line, int timeoutMs)
{
    line.clear();
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        if (timeoutMs >= 0 && ::poll(&wait, 1, timeoutMs) <= 0) return false;
        char c = 0;
        if (::read(fd, &c, 1) != 1) return false;
        if (c == '\n') return true;
        line += c;
    }
}

[[noreturn]] void runOtherProgram(int commands, int answers, const std::string& folder,
                                  const std::string& configFile, const TOtherProgram::THandler& handler,
                                  const TOtherProgram::TSetUp& setUp)
{
    std::unique_ptr<TVclErgoDatabase> db;
    try {
        if (setUp) setUp();
        db = std::make_unique<TVclErgoDatabase>(folder, std::make_unique<TIniConfiguration>(configFile));
        writeLine(answers, "open");
    } catch (const std::exception& e) {
        writeLine(answers, std::string("error: ") + e.what());
        ::_exit(1);
    }
    std::string command;
    while (readLineFrom(commands, command, -1) && command != "stop") {
        std::string answer;
        try {
            answer = handler ? handler(*db, command) : std::string("(no handler)");
        } catch (const std::exception& e) {
            answer = std::string("error: ") + e.what();
        }
        writeLine(answers, answer);
    }
    db.reset();
    writeLine(answers, "stopped");
    // Neither the test framework's end nor the parent's objects run here.
    ::_exit(0);
}

}  // namespace

TOtherProgram::TOtherProgram(const std::string& folder, const std::string& configFile, THandler handler,
                             TSetUp setUp, int openWaitMs)
{
    // A command to a program that is gone must fail, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    // A healthy opening answers within a fraction of a second (tens of
    // milliseconds on the demo folder; some ten times that under the
    // sanitizers on a loaded machine). The AddressSanitizer runtime of GCC
    // 12 takes none of its allocator's locks around a fork: a thread
    // of the test (the toolkit's file-information and pool threads) caught
    // inside the allocator as the process forks leaves the child waiting
    // for good at its first allocation, before anything of the program's
    // own has run. That child is ended and the process forked again, each
    // try still far from the healthy figure; a program whose opening itself
    // hangs hangs at every try.
    const int tries = kSanitized ? 3 : 1;
    const int waitMs = kSanitized ? std::max(openWaitMs / tries, std::min(openWaitMs, 10000)) : openWaitMs;
    for (int t = 0; t < tries; ++t) {
        if (!launch(folder, configFile, handler, setUp)) return;
        std::string line;
        if (readLineFrom(answers_, line, waitMs)) {
            opened_ = line;
            return;
        }
        kill();
        if (t + 1 < tries) {
            std::fprintf(stderr, "The other program did not answer its opening within %d ms; forked again.\n", waitMs);
        }
    }
    opened_ = "(no answer)";
}

bool TOtherProgram::launch(const std::string& folder, const std::string& configFile, const THandler& handler,
                           const TSetUp& setUp)
{
    int toChild[2];
    int fromChild[2];
    if (::pipe(toChild) != 0) {
        opened_ = "error: no pipe";
        return false;
    }
    if (::pipe(fromChild) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        opened_ = "error: no pipe";
        return false;
    }
    child_ = ::fork();
    if (child_ == 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        runOtherProgram(toChild[0], fromChild[1], folder, configFile, handler, setUp);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (child_ < 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        opened_ = "error: no process";
        return false;
    }
    commands_ = toChild[1];
    answers_ = fromChild[0];
    return true;
}

TOtherProgram::~TOtherProgram()
{
    stop();
}

std::string TOtherProgram::answer()
{
    std::string line;
    return child_ > 0 && readLineFrom(answers_, line, 60000) ? line : std::string("(no answer)");
}

void TOtherProgram::send(const std::string& command)
{
    if (child_ > 0) writeLine(commands_, command);
}

std::string TOtherProgram::ask(const std::string& command)
{
    send(command);
    return answer();
}

void TOtherProgram::stop()
{
    if (child_ <= 0) return;
    send("stop");
    answer();
    reap();
}

void TOtherProgram::kill()
{
    if (child_ <= 0) return;
    ::kill(child_, SIGKILL);
    reap();
}

void TOtherProgram::reap()
{
    int status = 0;
    ::waitpid(child_, &status, 0);
    ::close(commands_);
    ::close(answers_);
    child_ = -1;
}
