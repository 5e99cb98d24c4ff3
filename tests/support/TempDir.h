#pragma once
// A fresh folder under the system's temporary folder, removed with its
// contents when the test ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include <sys/resource.h>

class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Whole-file helpers for byte-exact comparisons.
std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);
// Whether two files' bytes are the same. When not, it says both sizes and
// the first offset where they part, with the bytes from there on in each,
// instead of printing megabytes of samples.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected);
// How many entries a folder holds; a save that failed must leave no
// temporary file behind.
size_t filesIn(const std::filesystem::path& folder);
// Every entry of a folder by name, with its bytes: a program that only
// reads the folder leaves it as it found it. A comparison that fails shows
// each entry's name, size and a digest of its bytes, so the one that
// changed stands out instead of megabytes of samples.
struct TFolderBytes : std::map<std::string, std::string> {
    friend void PrintTo(const TFolderBytes& files, std::ostream* out);
};
TFolderBytes folderBytes(const std::filesystem::path& folder);

// Files limited to bytes (a full disk, for writes) while the object lives;
// the limit before it comes back when it goes.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(unsigned long bytes);
    ~TFileSizeLimit();
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    struct rlimit previous;
    void (*previousHandler)(int);
};

// Runs work with files limited to bytes (a full disk, for writes), and
// restores the limit whatever work throws.
void withFileSizeLimit(unsigned long bytes, const std::function<void()>& work);
