#pragma once
// Texts in the memory of a traced child (the path a call is about to open),
// for the helpers that stop or fail a child's calls on a given file.
#include <cerrno>
#include <string>

#include <sys/ptrace.h>
#include <sys/types.h>

// The text at address in the traced child, up to its terminating zero.
inline std::string tracedText(pid_t child, unsigned long long address)
{
    std::string text;
    for (int word = 0; word < 512; ++word) {
        errno = 0;
        const long bytes = ::ptrace(PTRACE_PEEKDATA, child, address + word * sizeof(long), nullptr);
        if (errno != 0) break;
        for (size_t i = 0; i < sizeof(long); ++i) {
            const char c = static_cast<char>((static_cast<unsigned long>(bytes) >> (8 * i)) & 0xff);
            if (c == '\0') return text;
            text += c;
        }
    }
    return text;
}
