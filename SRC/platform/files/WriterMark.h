#pragma once
// A file that stands for work going on in a folder (a new study's creation
// marker) names its writer and is locked by it for as long as the work
// goes on, so that a start can tell work under way from work stopped
// whatever the system does with the writer's process number: given again
// after a kill, or meaning another process on another computer that shares
// the folder. The writer is whoever holds the file's lock, which the
// system drops when the writer ends however it ends; on the writer's own
// computer, in the same boot, so is the process of that number that
// started at that very moment. A writer this computer cannot see at its
// number (one in another process namespace, a sandboxed or container
// copy, or another user's hidden from /proc) holds its lock all the same.
#include <cstdio>
#include <optional>
#include <string>

namespace writermark {

// Takes the lock of the open file and writes into it which process this
// is (computer, boot, process number and start), flushed; false, errno
// set, when either could not be done. The lock is held until the file is
// closed.
bool mark(std::FILE* file);

enum class TWriter {
    // The writer still runs (or, on another computer, cannot be told gone).
    Alive,
    // The writer is gone.
    Gone,
    // The file names no writer: one made by a build that wrote markers
    // empty, one not written yet, or one that cannot be read.
    Unnamed,
};

// The writer of the marker at path, as mark() named it.
TWriter writerOf(const std::string& path);

// When the process of that number started, in clock ticks since the boot,
// exactly as the system keeps it; nullopt when no process has the number
// or the system does not tell.
std::optional<unsigned long long> startOf(long pid);

}  // namespace writermark
