#pragma once
// A real process held at an exact moment of its work, as a slow disk or a
// busy machine may hold it: as it is about to open for writing (or make) a
// file whose path holds a given text, or to give a file that name (a rename
// or a link, the moment after a writer's last check before it puts a file
// in place), it is stopped (traced, as strace does); the test does
// meanwhile what another program or the operator does, and the process then
// goes on, untraced, to its end.
#include <functional>
#include <string>

struct TPausedWork {
    // It reached the file and was held there.
    bool paused = false;
    // It was killed after it went on (pauseAtFileThenKill).
    bool killed = false;
    // What the work answered, or "error: " and its exception's text.
    std::string answer;
};

// before runs in a child process untraced (a start that is not under
// test); then work, traced until it opens for writing a path that holds
// fragment; meanwhile runs in this process while the child is held there.
// Whether this machine lets a process trace its children is
// killAtChangeAvailable() (KillAtChange.h).
TPausedWork pauseAtFile(const std::string& fragment, const std::function<void()>& before,
                        const std::function<std::string()>& work, const std::function<void()>& meanwhile);
// The same, held at the nth such call (counting from 1) on a path that
// holds fragment: a test that holds the work at each of its file calls in
// turn raises n until the work ends unheld (paused false).
TPausedWork pauseAtFile(const std::string& fragment, int n, const std::function<void()>& before,
                        const std::function<std::string()>& work, const std::function<void()>& meanwhile);

// The same, except that the work, once it goes on, is killed as it enters
// its next such call on a path that holds fragment (a kill between a
// writer's two calls on one name: a swap and its swap back); a work that
// makes none ends as in pauseAtFile.
TPausedWork pauseAtFileThenKill(const std::string& fragment, int n, const std::function<void()>& before,
                                const std::function<std::string()>& work, const std::function<void()>& meanwhile);
