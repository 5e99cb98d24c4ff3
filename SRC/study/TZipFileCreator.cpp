#include "study/TZipFileCreator.h"

#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"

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
// and time; a file that cannot be looked up keeps date 0.
void setEntryTime(zip_fileinfo& info, const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    std::tm local {};
    const time_t mtime = st.st_mtime;
    if (!::localtime_r(&mtime, &local)) return;
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
}

struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

void TZipFileCreator::SaveToFile(const std::string& zipPath)
{
    // A write refused for want of room says so, with the archive's folder;
    // the cause is taken from the system before cleaning up can change it.
    const auto refuse = [&](const std::string& message, int error) {
        if (diskfull::isDiskFull(error)) diskfull::fail(message, error, zipPath);
        throw EAppError(message);
    };
    errno = 0;
    zipFile zip = zipOpen(zipPath.c_str(), APPEND_STATUS_CREATE);
    if (!zip) refuse("Cannot create zip file", errno);

    // Any failure leaves a truncated archive behind; remove it so that an
    // operator never deletes studies believing they were archived.
    auto fail = [&](const std::string& message) {
        const int error = errno;
        zipClose(zip, nullptr);
        std::error_code ec;
        std::filesystem::remove(zipPath, ec);
        refuse(message, error);
    };

    std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (const std::string& path : files_) {
        zip_fileinfo info {};
        setEntryTime(info, path);
        const std::string name = std::filesystem::path(path).filename().string();
        errno = 0;
        if (zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION) != ZIP_OK) {
            fail("Cannot write zip file");
        }
        std::unique_ptr<std::FILE, TFileCloser> in(std::fopen(path.c_str(), "rb"));
        if (!in) fail("Cannot open file \"" + path + "\"");
        for (;;) {
            const size_t n = std::fread(buffer.get(), 1, kChunk, in.get());
            errno = 0;
            if (n > 0 && zipWriteInFileInZip(zip, buffer.get(), static_cast<unsigned>(n)) < 0) {
                fail("Cannot write zip file");
            }
            if (n < kChunk) {
                if (std::ferror(in.get())) fail("Cannot read file \"" + path + "\"");
                break;
            }
        }
        errno = 0;
        if (zipCloseFileInZip(zip) != ZIP_OK) fail("Cannot write zip file");
    }
    // The central directory is written here: a failure means no archive.
    errno = 0;
    if (zipClose(zip, comment_.c_str()) != ZIP_OK) {
        const int error = errno;
        std::error_code ec;
        std::filesystem::remove(zipPath, ec);
        refuse("Cannot write zip file", error);
    }
}
