#pragma once
// Reads a study archive: its global comment, its entries one after another
// or by name (letter case ignored).
#include "platform/base/Errors.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// An entry that cannot be read back as it claims: its data does not give
// back its size or its check sum ("Zip file corrupted"), or its own header
// cannot be read or disagrees with the directory ("Cannot read zip file").
// The other entries may be sound. The texts are the reader's account, for
// a log or a test; the operator is told the entry is damaged.
class EZipEntryCorrupted : public EAppError {
public:
    explicit EZipEntryCorrupted(const char* text = "Zip file corrupted") : EAppError(text) {}
};

// The first call on the archive's file the system refused (an errno value),
// and whether it was the opening: what the unzip library then reports as a
// bad archive is the disk's failure instead.
struct TArchiveFileFailure {
    int error = 0;
    bool atOpening = false;
};

// A call that fails because the system refused an opening or a read of the
// archive's file during it says so in the disk's words naming the archive,
// as EDiskRefusal (EAppError when nothing is at its name), never as damage
// nor as an entry missing.
class TZipFileExtractor {
public:
    // Throws EAppError in the operator's words naming zipPath: the system's
    // cause when it cannot be opened or read, damaged when it is no readable
    // archive.
    explicit TZipFileExtractor(const std::string& zipPath);
    ~TZipFileExtractor();
    TZipFileExtractor(const TZipFileExtractor&) = delete;
    TZipFileExtractor& operator=(const TZipFileExtractor&) = delete;

    const std::string& GetComment() const { return comment_; }
    int GetFileCount() const { return count_; }
    // The current entry's name, without moving.
    std::string GetNextFilename();
    // Extracts the current entry to path and moves on; nothing past the last.
    void ExtractNextFile(const std::string& path);
    // Extracts the entry of that name; false when the archive has none. The
    // sequential position is not changed.
    bool LocateAndExtractFile(const std::string& entryName, const std::string& path);

    // What an entry claims to hold, before anything is extracted; nullopt
    // when the archive has no entry of that name. Extraction never writes
    // more than the claimed size.
    struct TEntrySize {
        std::uint64_t compressed = 0;
        std::uint64_t uncompressed = 0;
    };
    std::optional<TEntrySize> GetEntrySize(const std::string& entryName);
    // How many entries bear that name, letter case ignored.
    int CountEntries(const std::string& entryName);
    // Up to maxBytes of the entry's data, as far as they can be read; empty
    // when the archive has no such entry or it cannot be read at all. Never
    // throws: it tells what a damaged entry still holds.
    std::string ReadEntryStart(const std::string& entryName, std::size_t maxBytes);
    // The same for every entry of that name, letter case ignored, in the
    // archive's order.
    std::vector<std::string> ReadEntriesStart(const std::string& entryName, std::size_t maxBytes);

private:
    std::string readCurrentStart(std::size_t maxBytes);
    void extractCurrentFile(const std::string& path);
    // Throws the disk's failure when the system refused a call on the
    // archive's file.
    void refuseWhereTheDiskFailed() const;

    std::string path_;
    TArchiveFileFailure failure_;
    void* handle_ = nullptr;
    int count_ = 0;
    int current_ = 0;
    std::string comment_;
    // Entry names in lower case, with how often each occurs; read once.
    std::optional<std::map<std::string, int>> nameCounts_;
};
