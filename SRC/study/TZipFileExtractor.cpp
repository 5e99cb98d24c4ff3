#include "study/TZipFileExtractor.h"

#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/base/LittleEndian.h"
#include "platform/files/FileLook.h"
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

// The archive's file, read through the unzip library by these calls: each
// opening or read the system refuses is noted with its cause (the first
// only), as the library itself tells a refused read from a bad archive by
// nothing. A seek or a position goes to the file's own numbers and does no
// reading of the disk; one refused is the archive's bad offsets.
void noteFailure(voidpf failure, bool atOpening)
{
    auto& noted = *static_cast<TArchiveFileFailure*>(failure);
    if (noted.error != 0) return;
    noted.error = errno != 0 ? errno : EIO;
    noted.atOpening = atOpening;
}

voidpf ZCALLBACK openArchive(voidpf failure, const void* path, int mode)
{
    // Only read: the extractor never writes the archive.
    if (path == nullptr || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    errno = 0;
    std::FILE* file = std::fopen(static_cast<const char*>(path), "rb");
    if (file == nullptr) noteFailure(failure, true);
    return file;
}

uLong ZCALLBACK readArchive(voidpf failure, voidpf stream, void* to, uLong size)
{
    auto* file = static_cast<std::FILE*>(stream);
    errno = 0;
    const size_t n = std::fread(to, 1, size, file);
    // Fewer bytes without an error is the file's end: a cut archive.
    if (n < size && std::ferror(file)) noteFailure(failure, false);
    return static_cast<uLong>(n);
}

uLong ZCALLBACK writeArchive(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK tellArchive(voidpf, voidpf stream)
{
    const off_t at = ::ftello(static_cast<std::FILE*>(stream));
    return at < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(at);
}

long ZCALLBACK seekArchive(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    int whence = SEEK_SET;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) whence = SEEK_CUR;
    if (origin == ZLIB_FILEFUNC_SEEK_END) whence = SEEK_END;
    return ::fseeko(static_cast<std::FILE*>(stream), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int ZCALLBACK closeArchive(voidpf, voidpf stream) { return std::fclose(static_cast<std::FILE*>(stream)); }

int ZCALLBACK archiveError(voidpf, voidpf stream) { return std::ferror(static_cast<std::FILE*>(stream)); }

// An archive of no entries is its 22-byte end record plus the comment.
bool readEmptyArchive(const std::string& zipPath, std::string& comment, TArchiveFileFailure& failure)
{
    std::unique_ptr<std::FILE, TFileCloser> in(
        static_cast<std::FILE*>(openArchive(&failure, zipPath.c_str(), ZLIB_FILEFUNC_MODE_READ)));
    if (!in) return false;
    const auto read = [&](void* to, uLong size) { return readArchive(&failure, in.get(), to, size) == size; };
    unsigned char head[22];
    if (!read(head, sizeof head)) return false;
    const bool endRecord = head[0] == 'P' && head[1] == 'K' && head[2] == 5 && head[3] == 6;
    const unsigned entries = le::getU16(head + 10);
    const unsigned commentSize = le::getU16(head + 20);
    if (!endRecord || entries != 0) return false;
    std::string text(commentSize, '\0');
    if (!read(text.data(), commentSize)) return false;
    comment = text;
    return true;
}

}  // namespace

TZipFileExtractor::TZipFileExtractor(const std::string& zipPath) : path_(zipPath)
{
    zlib_filefunc64_def calls{openArchive, readArchive, writeArchive, tellArchive,
                              seekArchive, closeArchive, archiveError, &failure_};
    handle_ = unzOpen2_64(zipPath.c_str(), &calls);
    if (!handle_) {
        // The operator is told which file and why: one the system would not
        // open or read, with its cause; one that reads but is no archive, as
        // damaged.
        refuseWhereTheDiskFailed();
        // minizip cannot find the end record of an archive without entries
        // (it sits at offset 0); such an archive is still valid.
        if (readEmptyArchive(zipPath, comment_, failure_)) return;
        refuseWhereTheDiskFailed();
        throw EAppError(filefailure::damagedText(zipPath));
    }
    const auto refuse = [this] {
        unzClose(zipOf(handle_));
        handle_ = nullptr;
        refuseWhereTheDiskFailed();
        throw EAppError(filefailure::damagedText(path_));
    };
    unz_global_info info {};
    if (unzGetGlobalInfo(zipOf(handle_), &info) != UNZ_OK) refuse();
    count_ = static_cast<int>(info.number_entry);
    if (info.size_comment > 0) {
        std::vector<char> text(info.size_comment + 1);
        if (unzGetGlobalComment(zipOf(handle_), text.data(), info.size_comment + 1) < 0) refuse();
        comment_.assign(text.data(), info.size_comment);
    }
}

void TZipFileExtractor::refuseWhereTheDiskFailed() const
{
    if (failure_.error == 0) return;
    const std::string words =
        failure_.atOpening ? filefailure::text(EOpenError("Cannot open zip file", failure_.error, path_))
                           : filefailure::text(EReadError("Cannot read zip file", failure_.error, path_));
    if (filelook::nothingThere(failure_.error)) throw EAppError(words);
    throw EDiskRefusal(words, failure_.error);
}

TZipFileExtractor::~TZipFileExtractor()
{
    if (handle_) unzClose(zipOf(handle_));
}

std::string TZipFileExtractor::GetNextFilename()
{
    char name[kNameBuffer + 1] = {};
    unz_file_info info {};
    failure_ = {};
    if (!handle_ || count_ == 0 ||
        unzGetCurrentFileInfo(zipOf(handle_), &info, name, kNameBuffer, nullptr, 0, nullptr, 0) != UNZ_OK) {
        refuseWhereTheDiskFailed();
        throw EAppError("Cannot read zip file");
    }
    return std::string(name);
}

void TZipFileExtractor::ExtractNextFile(const std::string& path)
{
    if (current_ >= count_) return;
    extractCurrentFile(path);
    failure_ = {};
    if (current_ + 1 < count_ && unzGoToNextFile(zipOf(handle_)) != UNZ_OK) {
        refuseWhereTheDiskFailed();
        throw EAppError("Cannot read zip file");
    }
    ++current_;
}

bool TZipFileExtractor::LocateAndExtractFile(const std::string& entryName, const std::string& path)
{
    if (!handle_) return false;
    failure_ = {};
    // 2: names compared without regard to letter case. An entry the disk
    // would not let be looked for is no entry missing.
    if (unzLocateFile(zipOf(handle_), entryName.c_str(), 2) != UNZ_OK) {
        refuseWhereTheDiskFailed();
        return false;
    }
    extractCurrentFile(path);
    return true;
}

std::optional<TZipFileExtractor::TEntrySize> TZipFileExtractor::GetEntrySize(const std::string& entryName)
{
    if (!handle_) return std::nullopt;
    failure_ = {};
    if (unzLocateFile(zipOf(handle_), entryName.c_str(), 2) != UNZ_OK) {
        refuseWhereTheDiskFailed();
        return std::nullopt;
    }
    unz_file_info info {};
    if (unzGetCurrentFileInfo(zipOf(handle_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        refuseWhereTheDiskFailed();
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
        failure_ = {};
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
        // Counted short by the disk, an entry would be said missing.
        if (failure_.error != 0) {
            nameCounts_.reset();
            refuseWhereTheDiskFailed();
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
    failure_ = {};
    // An entry whose own header cannot be read, or disagrees with the
    // directory, is that entry's damage; the archive's others may be sound.
    // One the disk would not give is the disk's failure.
    if (unzGetCurrentFileInfo(zipOf(handle_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzOpenCurrentFile(zipOf(handle_)) != UNZ_OK) {
        refuseWhereTheDiskFailed();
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
            refuseWhereTheDiskFailed();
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
    if (closed != UNZ_OK || written != info.uncompressed_size) {
        refuseWhereTheDiskFailed();
        throw EZipEntryCorrupted();
    }
}
