#pragma once
// Long work the interface waits for without freezing: it runs on a thread
// of its own while the user-interface thread keeps painting and running its
// timers. Input (keys, mouse, closing a window) waits until the work is
// done, so nothing the operator does meanwhile changes what the work reads.
#include <functional>

// Runs work on a thread of its own and returns once it is done; an
// exception it throws is thrown again here. Called on the user-interface
// thread.
void workAside(const std::function<void()>& work);
