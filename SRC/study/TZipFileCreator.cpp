#include "study/TZipFileCreator.h"

#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileLook.h"

#include <minizip/zip.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

namespace {

constexpr size_t kChunk = 16384;

// The entry carries the file's last-write time in local time, as DOS date
// and time; a file that is not there keeps date 0 (its opening says so).
// False, with errno, when the disk would not show the file.
bool setEntryTime(zip_fileinfo& info, const std::string& path)
{
    struct stat st {};
    switch (filelook::through(path, st)) {
    case filelook::TFound::File: break;
    case filelook::TFound::Nothing: return true;
    case filelook::TFound::Unknown: return false;
    }
    std::tm local {};
    const time_t mtime = st.st_mtime;
    if (!::localtime_r(&mtime, &local)) return true;
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    return true;
}

struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// minizip writes the archive through the stream of the temporary file it
// is given as its opaque value; the stream stays the temporary file's to
// sync, close and rename.
voidpf ZCALLBACK openStream(voidpf opaque, const void*, int)
{
    return opaque;
}

uLong ZCALLBACK readStream(voidpf, voidpf stream, void* buffer, uLong size)
{
    return static_cast<uLong>(std::fread(buffer, 1, size, static_cast<std::FILE*>(stream)));
}

uLong ZCALLBACK writeStream(voidpf, voidpf stream, const void* buffer, uLong size)
{
    return static_cast<uLong>(std::fwrite(buffer, 1, size, static_cast<std::FILE*>(stream)));
}

ZPOS64_T ZCALLBACK tellStream(voidpf, voidpf stream)
{
    const off_t at = ::ftello(static_cast<std::FILE*>(stream));
    return at < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(at);
}

long ZCALLBACK seekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    const int whence = origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
    return ::fseeko(static_cast<std::FILE*>(stream), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int ZCALLBACK closeStream(voidpf, voidpf stream)
{
    return std::fflush(static_cast<std::FILE*>(stream)) == 0 ? 0 : -1;
}

int ZCALLBACK streamError(voidpf, voidpf stream)
{
    return std::ferror(static_cast<std::FILE*>(stream));
}

}  // namespace

// The archive is written under a temporary name beside its own, synced and
// only then renamed over it: an archive of that name, an earlier backup
// among them, is never half written over, whatever stops the program.
void TZipFileCreator::SaveToFile(const std::string& zipPath)
{
    // A write of the archive the system refused says why, with the
    // archive's folder; the cause is taken from the system before cleaning
    // up can change it.
    const auto refuse = [&](const char* message, int error) { diskfull::fail(message, error, zipPath); };
    // No archive can be made under a name that is a folder's (or none):
    // nothing the disk refused.
    struct stat there {};
    const filelook::TFound atName = zipPath.empty() ? filelook::TFound::Nothing : filelook::through(zipPath, there);
    if (zipPath.empty() || (atName == filelook::TFound::File && S_ISDIR(there.st_mode))) {
        throw EAppError("Cannot create zip file");
    }
    // The disk would not say what is at the name: its cause.
    if (atName == filelook::TFound::Unknown) refuse("Cannot create zip file", errno);
    // What an earlier backup to this name left when it was stopped goes.
    atomicfile::removeAbandonedOf(zipPath);
    errno = 0;
    TAtomicFile file(zipPath);
    if (!file.isOpen()) refuse("Cannot create zip file", errno);
    zlib_filefunc64_def functions {};
    functions.zopen64_file = openStream;
    functions.zread_file = readStream;
    functions.zwrite_file = writeStream;
    functions.ztell64_file = tellStream;
    functions.zseek64_file = seekStream;
    functions.zclose_file = closeStream;
    functions.zerror_file = streamError;
    functions.opaque = file.stream();
    zipFile zip = zipOpen2_64(zipPath.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    if (!zip) refuse("Cannot create zip file", errno);

    // A failure leaves the temporary file to be removed with it, and an
    // archive that was there before stays as it was. Answers the system's
    // cause of the failure.
    const auto abandon = [&] {
        const int error = errno;
        zipClose(zip, nullptr);
        return error;
    };
    const auto fail = [&](const char* message) { refuse(message, abandon()); };

    std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (const std::string& path : files_) {
        zip_fileinfo info {};
        if (!setEntryTime(info, path)) {
            const int error = errno;
            abandon();
            throw EOpenError("Cannot open file \"" + path + "\"", error, path);
        }
        const std::string name = std::filesystem::path(path).filename().string();
        errno = 0;
        if (zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION) != ZIP_OK) {
            fail("Cannot write zip file");
        }
        // A study's own file that will not open or read is that file's
        // failure, not the archive's folder's.
        errno = 0;
        std::unique_ptr<std::FILE, TFileCloser> in(std::fopen(path.c_str(), "rb"));
        if (!in) {
            const int error = abandon();
            throw EOpenError("Cannot open file \"" + path + "\"", error, path);
        }
        for (;;) {
            errno = 0;
            const size_t n = std::fread(buffer.get(), 1, kChunk, in.get());
            const int readError = errno;
            errno = 0;
            if (n > 0 && zipWriteInFileInZip(zip, buffer.get(), static_cast<unsigned>(n)) < 0) {
                fail("Cannot write zip file");
            }
            if (n < kChunk) {
                if (std::ferror(in.get())) {
                    zipClose(zip, nullptr);
                    throw EReadError("Cannot read file \"" + path + "\"", readError, path);
                }
                break;
            }
        }
        errno = 0;
        if (zipCloseFileInZip(zip) != ZIP_OK) fail("Cannot write zip file");
    }
    // The central directory is written here, and the archive is put in
    // place only once it is whole on the disk.
    errno = 0;
    if (zipClose(zip, comment_.c_str()) != ZIP_OK) refuse("Cannot write zip file", errno);
    errno = 0;
    if (!file.commit()) refuse("Cannot write zip file", errno);
}
