#pragma once
// What a writer killed between an index's swap and its swap back leaves in
// the folder (the file it displaced at a temporary name, the swap's mark,
// the file naming the swap's writer), changed as the next start may find it:
// on a share, where the process number in the names is another computer's,
// or after this computer gave the killed writer's number to another
// process.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include <sys/stat.h>

// The folder as the kill left it, second names included: a swap's mark is
// a second name of a file, which a copy of each name on its own would
// split into two files.
inline void copyFolder(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::map<std::pair<dev_t, ino_t>, std::filesystem::path> copied;
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
        struct stat file {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &file), 0) << entry.path();
        const std::filesystem::path target = to / entry.path().filename();
        const auto [first, isNew] = copied.try_emplace({file.st_dev, file.st_ino}, target);
        if (isNew) {
            std::filesystem::copy_file(entry.path(), target);
        } else {
            std::filesystem::create_hard_link(first->second, target);
        }
    }
}

// Each temporary file of the folder ("PATIENTS.tmp123.4", and the swap's
// files named after it) renamed to carry the process number pid instead.
inline void renumberTemporaryFiles(const std::filesystem::path& folder, long pid)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const size_t number = name.find(".tmp");
        const size_t end = number == std::string::npos ? number : name.find('.', number + 4);
        if (end == std::string::npos) continue;
        std::filesystem::rename(entry.path(),
                                folder / (name.substr(0, number + 4) + std::to_string(pid) + name.substr(end)));
    }
}

// Each file naming a swap's writer made to name another computer, as one
// written across a share does.
inline void swapWrittenOnAnotherComputer(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 12 || name.substr(name.size() - 12) != ".swap.writer") continue;
        std::string text = readFileBytes(entry.path().string());
        const size_t host = text.find("\nhost ");
        if (host == std::string::npos) continue;
        text.replace(host + 6, text.find('\n', host + 1) - host - 6, "otro-equipo");
        writeFileBytes(entry.path().string(), text);
    }
}

// The swap's writer named nowhere, as a build that marked swaps with their
// mark alone left them.
inline void swapWriterUnnamed(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= 12 && name.substr(name.size() - 12) == ".swap.writer") std::filesystem::remove(entry.path());
    }
}
