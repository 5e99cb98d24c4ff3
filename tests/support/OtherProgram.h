#pragma once
// The other program on a shared database folder: a database object on the
// folder in a process of its own (forked, so it runs the program's own
// classes), opened when it starts and kept until it is stopped or killed.
// It answers each command line sent to it with one line, through the
// handler the test gives it.
#include <functional>
#include <memory>
#include <string>

#include <sys/types.h>

class TVclErgoDatabase;

class TOtherProgram {
public:
    // The handler runs in the other process; its answer must not hold a
    // line break (one is sent as a blank). An exception is answered as
    // "error: " and its text.
    using THandler = std::function<std::string(TVclErgoDatabase& db, const std::string& command)>;

    // Runs in the other process before it opens the folder (to give up
    // root's rights, say); an exception is answered as opening's error.
    using TSetUp = std::function<void()>;

    // Waits until the other program has opened the folder (or failed to),
    // at most openWaitMs: a program whose opening hangs answers
    // "(no answer)" and is ended as kill() ends it. Under the sanitizers a
    // child that hangs is forked again, up to three tries of a third of
    // openWaitMs each (at least ten seconds, or openWaitMs when less).
    TOtherProgram(const std::string& folder, const std::string& configFile, THandler handler = {},
                  TSetUp setUp = {}, int openWaitMs = 60000);
    ~TOtherProgram();
    TOtherProgram(const TOtherProgram&) = delete;
    TOtherProgram& operator=(const TOtherProgram&) = delete;

    // What opening the folder gave: "open" or "error: <text>".
    const std::string& opened() const { return opened_; }
    pid_t pid() const { return child_; }

    // The handler's answer; "(no answer)" once the program is gone or after
    // a minute of silence.
    std::string ask(const std::string& command);
    // The same in two steps, for work of this process between them.
    void send(const std::string& command);
    std::string answer();
    // Ends it as the operator's Exit does: its database object goes.
    void stop();
    // Ends it as a crash or a kill does: nothing of it runs any more.
    void kill();

private:
    pid_t child_ = -1;
    int commands_ = -1;
    int answers_ = -1;
    std::string opened_;

    void reap();
    // Forks the program; false, with opened_ saying why, when it cannot.
    bool launch(const std::string& folder, const std::string& configFile, const THandler& handler,
                const TSetUp& setUp);
};
