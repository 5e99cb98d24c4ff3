#pragma once
// Reads a study archive: its global comment, its entries one after another
// or by name (letter case ignored).
#include "platform/base/Errors.h"

#include <cstdint>
#include <optional>
#include <string>

// An entry whose data does not give back what the entry claims (its size,
// its check sum): "Zip file corrupted". The other entries may be sound.
class EZipEntryCorrupted : public EAppError {
public:
    EZipEntryCorrupted() : EAppError("Zip file corrupted") {}
};

class TZipFileExtractor {
public:
    // Throws EAppError "Cannot open zip file" / "Cannot read zip file".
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

private:
    void extractCurrentFile(const std::string& path);

    void* handle_ = nullptr;
    int count_ = 0;
    int current_ = 0;
    std::string comment_;
};
