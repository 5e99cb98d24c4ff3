/*
 * Gives tests throwaway folders and whole-file helpers. A TTempDir makes a uniquely named folder
 * under the system temporary directory and removes it with everything inside when it goes.
 * sameBytes reports the first offset where two byte strings differ, with 16 bytes of each shown
 * there. folderBytes snapshots every entry of a folder by name, and PrintTo prints such a snapshot
 * as sizes and digests. TFileSizeLimit lowers the process's file size limit only while it lives.
 */
#include "support/TempDir.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

TTempDir::TTempDir()
{
    // Random names are tried up to 100 times; create_directory answers false for an existing name,
    // so a clash only moves on to the next try.
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("orvanta-test-" + std::to_string(rd()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TTempDir::~TTempDir()
{
    std::error_code ec;
    // The error_code form keeps a removal failure from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFileBytes(const std::string& path, const std::string& bytes)
{
    // Truncating makes the file hold exactly these bytes, however long it was before.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// Up to 16 bytes from at, in hexadecimal and as text.
std::string bytesAt(const std::string& bytes, size_t at)
{
    // When one string is a prefix of the other, the shorter side shows "(the end)" at the parting
    // offset.
    if (at >= bytes.size()) return "(the end)";
    const std::string shown = bytes.substr(at, 16);
    std::string hex;
    std::string text;
    for (const char c : shown) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x ", static_cast<unsigned char>(c));
        hex += pair;
        text += c >= 0x20 && c < 0x7f ? c : '.';
    }
    return hex + "|" + text + "|";
}

}  // namespace

::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected)
{
    // The four-iterator mismatch stops at the shorter string: "abc" against "abcd" parts at offset
    // 3.
    const auto parted = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (parted.first == actual.end() && parted.second == expected.end()) return ::testing::AssertionSuccess();
    const size_t at = static_cast<size_t>(parted.first - actual.begin());
    return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                         << " were expected; they part at offset " << at << ":\n  actual:   "
                                         << bytesAt(actual, at) << "\n  expected: " << bytesAt(expected, at);
}

size_t filesIn(const std::filesystem::path& folder)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

void PrintTo(const TFolderBytes& files, std::ostream* out)
{
    *out << files.size() << " entries:";
    for (const auto& [name, bytes] : files) {
        // FNV-1a: enough to tell two versions of a file apart at a glance.
        std::uint64_t digest = 14695981039346656037ull;
        for (const char c : bytes) digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
        *out << "\n  " << name << ": " << bytes.size() << " bytes, digest " << hex;
    }
}

TFolderBytes folderBytes(const std::filesystem::path& folder)
{
    TFolderBytes files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Subfolders and other non-files still appear by name, so a snapshot also catches entries
        // that come or go.
        files[entry.path().filename().string()] =
            entry.is_regular_file() ? readFileBytes(entry.path().string()) : std::string("(not a file)");
    }
    return files;
}

TFileSizeLimit::TFileSizeLimit(unsigned long bytes)
{
    if (getrlimit(RLIMIT_FSIZE, &previous) != 0) throw std::runtime_error("getrlimit");
    // Past the limit a write fails with EFBIG instead of killing the process.
    previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered, so the destructor can raise it back within the unchanged
    // hard limit.
    struct rlimit small = previous;
    small.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
        // A failed setrlimit puts the handler back, so the throw leaves the process as it found
        // it.
        std::signal(SIGXFSZ, previousHandler);
        throw std::runtime_error("setrlimit");
    }
}

TFileSizeLimit::~TFileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
}

void withFileSizeLimit(unsigned long bytes, const std::function<void()>& work)
{
    // The limit lasts exactly as long as work runs, and the destructor restores it even when work
    // throws.
    const TFileSizeLimit limit(bytes);
    work();
}
