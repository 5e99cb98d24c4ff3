#include "study/TZipFileExtractor.h"

#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/base/LittleEndian.h"
#include "platform/files/TFolderLock.h"
#include "platform/i18n/FileFailureText.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <fcntl.h>

namespace {

constexpr unsigned kChunk = 16384;
constexpr unsigned kNameBuffer = 256;

unzFile zipOf(void* handle) { return static_cast<unzFile>(handle); }

// Extracted files carry the entry's time (local time) as their
// modification time; failing to set it is not an error.
void setFileTime(const std::string& path, const tm_unz& date)
{
    std::tm local {};
    local.tm_sec = static_cast<int>(date.tm_sec);
    local.tm_min = static_cast<int>(date.tm_min);
    local.tm_hour = static_cast<int>(date.tm_hour);
    local.tm_mday = static_cast<int>(date.tm_mday);
    local.tm_mon = static_cast<int>(date.tm_mon);
    local.tm_year = static_cast<int>(date.tm_year) - 1900;
    local.tm_isdst = -1;
    const time_t t = std::mktime(&local);
    if (t == static_cast<time_t>(-1)) return;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // last access unchanged
    times[1].tv_sec = t;
    times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A refused write says why, with the folder: a disk without room (also one
// out of inodes, when the file is created) names the folder to free.
[[noreturn]] void refused(const std::string& text, const std::string& path, int error)
{
    if (error != 0) diskfull::fail(text, error, path);
    throw EAppError(text);
}

[[noreturn]] void cannotWrite(const std::string& path, int error)
{
    refused("Cannot write file \"" + path + "\"", path, error);
}

struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// An archive of no entries is its 22-byte end record plus the comment.
bool readEmptyArchive(const std::string& zipPath, std::string& comment)
{
    std::unique_ptr<std::FILE, TFileCloser> in(std::fopen(zipPath.c_str(), "rb"));
    if (!in) return false;
    unsigned char head[22];
    if (std::fread(head, 1, sizeof head, in.get()) != sizeof head) return false;
    const bool endRecord = head[0] == 'P' && head[1] == 'K' && head[2] == 5 && head[3] == 6;
    const unsigned entries = le::getU16(head + 10);
    const unsigned commentSize = le::getU16(head + 20);
    if (!endRecord || entries != 0) return false;
    std::string text(commentSize, '\0');
    if (std::fread(text.data(), 1, commentSize, in.get()) != commentSize) return false;
    comment = text;
    return true;
}

}  // namespace

TZipFileExtractor::TZipFileExtractor(const std::string& zipPath)
{
    handle_ = unzOpen(zipPath.c_str());
    if (!handle_) {
        // minizip cannot find the end record of an archive without entries
        // (it sits at offset 0); such an archive is still valid.
        if (readEmptyArchive(zipPath, comment_)) return;
        // The operator is told which file and why: one the system would not
        // open, with its cause; one that opens but is no archive, as damaged.
        std::unique_ptr<std::FILE, TFileCloser> in(std::fopen(zipPath.c_str(), "rb"));
        if (!in) throw EAppError(filefailure::text(EOpenError("Cannot open zip file", errno, zipPath)));
        throw EAppError(filefailure::damagedText(zipPath));
    }
    unz_global_info info {};
    if (unzGetGlobalInfo(zipOf(handle_), &info) != UNZ_OK) {
        unzClose(zipOf(handle_));
        throw EAppError(filefailure::damagedText(zipPath));
    }
    count_ = static_cast<int>(info.number_entry);
    if (info.size_comment > 0) {
        std::vector<char> text(info.size_comment + 1);
        if (unzGetGlobalComment(zipOf(handle_), text.data(), info.size_comment + 1) < 0) {
            unzClose(zipOf(handle_));
            throw EAppError(filefailure::damagedText(zipPath));
        }
        comment_.assign(text.data(), info.size_comment);
    }
}

TZipFileExtractor::~TZipFileExtractor()
{
    if (handle_) unzClose(zipOf(handle_));
}

std::string TZipFileExtractor::GetNextFilename()
{
    char name[kNameBuffer + 1] = {};
    unz_file_info info {};
    if (!handle_ || count_ == 0 ||
        unzGetCurrentFileInfo(zipOf(handle_), &info, name, kNameBuffer, nullptr, 0, nullptr, 0) != UNZ_OK) {
        throw EAppError("Cannot read zip file");
    }
    return std::string(name);
}

void TZipFileExtractor::ExtractNextFile(const std::string& path)
{
    if (current_ >= count_) return;
    extractCurrentFile(path);
    if (current_ + 1 < count_ && unzGoToNextFile(zipOf(handle_)) != UNZ_OK) {
        throw EAppError("Cannot read zip file");
    }
    ++current_;
}

bool TZipFileExtractor::LocateAndExtractFile(const std::string& entryName, const std::string& path)
{
    // 2: names compared without regard to letter case.
    if (!handle_ || unzLocateFile(zipOf(handle_), entryName.c_str(), 2) != UNZ_OK) return false;
    extractCurrentFile(path);
    return true;
}

std::optional<TZipFileExtractor::TEntrySize> TZipFileExtractor::GetEntrySize(const std::string& entryName)
{
    if (!handle_ || unzLocateFile(zipOf(handle_), entryName.c_str(), 2) != UNZ_OK) return std::nullopt;
    unz_file_info info {};
    if (unzGetCurrentFileInfo(zipOf(handle_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        throw EZipEntryCorrupted("Cannot read zip file");
    }
    return TEntrySize{info.compressed_size, info.uncompressed_size};
}

namespace {

std::string lowerCase(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

int TZipFileExtractor::CountEntries(const std::string& entryName)
{
    if (!nameCounts_) {
        nameCounts_.emplace();
        if (handle_ && count_ > 0) {
            int status = unzGoToFirstFile(zipOf(handle_));
            while (status == UNZ_OK) {
                char name[kNameBuffer + 1] = {};
                unz_file_info info {};
                if (unzGetCurrentFileInfo(zipOf(handle_), &info, name, kNameBuffer, nullptr, 0, nullptr, 0) != UNZ_OK) {
                    break;
                }
                ++(*nameCounts_)[lowerCase(name)];
                status = unzGoToNextFile(zipOf(handle_));
            }
        }
    }
    const auto found = nameCounts_->find(lowerCase(entryName));
    return found == nameCounts_->end() ? 0 : found->second;
}

std::string TZipFileExtractor::ReadEntryStart(const std::string& entryName, std::size_t maxBytes)
{
    if (!handle_ || unzLocateFile(zipOf(handle_), entryName.c_str(), 2) != UNZ_OK) return {};
    return readCurrentStart(maxBytes);
}

std::vector<std::string> TZipFileExtractor::ReadEntriesStart(const std::string& entryName, std::size_t maxBytes)
{
    std::vector<std::string> found;
    if (!handle_ || count_ == 0) return found;
    const std::string wanted = lowerCase(entryName);
    for (int status = unzGoToFirstFile(zipOf(handle_)); status == UNZ_OK; status = unzGoToNextFile(zipOf(handle_))) {
        char name[kNameBuffer + 1] = {};
        unz_file_info info {};
        if (unzGetCurrentFileInfo(zipOf(handle_), &info, name, kNameBuffer, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        if (lowerCase(name) == wanted) found.push_back(readCurrentStart(maxBytes));
    }
    return found;
}

std::string TZipFileExtractor::readCurrentStart(std::size_t maxBytes)
{
    std::string bytes;
    if (unzOpenCurrentFile(zipOf(handle_)) != UNZ_OK) return bytes;
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    while (bytes.size() < maxBytes) {
        const unsigned wanted = static_cast<unsigned>(std::min<std::size_t>(kChunk, maxBytes - bytes.size()));
        const int n = unzReadCurrentFile(zipOf(handle_), buffer.get(), wanted);
        if (n <= 0) break;
        bytes.append(buffer.get(), static_cast<size_t>(n));
    }
    unzCloseCurrentFile(zipOf(handle_));
    return bytes;
}

void TZipFileExtractor::extractCurrentFile(const std::string& path)
{
    unz_file_info info {};
    // An entry whose own header cannot be read, or disagrees with the
    // directory, is that entry's damage; the archive's others may be sound.
    if (unzGetCurrentFileInfo(zipOf(handle_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzOpenCurrentFile(zipOf(handle_)) != UNZ_OK) {
        throw EZipEntryCorrupted("Cannot read zip file");
    }
    std::unique_ptr<std::FILE, TFileCloser> out(std::fopen(path.c_str(), "wb"));
    if (!out) {
        const int error = errno;
        unzCloseCurrentFile(zipOf(handle_));
        refused("Cannot create file \"" + path + "\"", path, error);
    }
    TFolderLock::shareLikeFolder(::fileno(out.get()), path);
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    std::uint64_t written = 0;
    for (;;) {
        const int n = unzReadCurrentFile(zipOf(handle_), buffer.get(), kChunk);
        if (n < 0) {
            unzCloseCurrentFile(zipOf(handle_));
            // Data that does not inflate, or ends before its stream does, is
            // a damaged entry; so is data that cannot be read where the entry
            // says it lies.
            if (n == Z_DATA_ERROR || n == Z_BUF_ERROR) throw EZipEntryCorrupted();
            throw EZipEntryCorrupted("Cannot read zip file");
        }
        written += static_cast<std::uint64_t>(n);
        // An entry that inflates past the size it claims is damaged or built
        // to fill the disk.
        if (written > info.uncompressed_size) {
            unzCloseCurrentFile(zipOf(handle_));
            throw EZipEntryCorrupted();
        }
        if (n == 0) break;
        if (std::fwrite(buffer.get(), 1, static_cast<size_t>(n), out.get()) != static_cast<size_t>(n)) {
            const int error = errno;
            unzCloseCurrentFile(zipOf(handle_));
            cannotWrite(path, error);
        }
    }
    if (std::fclose(out.release()) != 0) {
        const int error = errno;
        unzCloseCurrentFile(zipOf(handle_));
        cannotWrite(path, error);
    }
    setFileTime(path, info.tmu_date);
    // minizip compares the check sum only of an entry read to the size it
    // claims; data whose stream ends early gives fewer bytes, unchecked.
    const int closed = unzCloseCurrentFile(zipOf(handle_));
    if (closed != UNZ_OK || written != info.uncompressed_size) throw EZipEntryCorrupted();
}
