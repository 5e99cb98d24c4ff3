#include "signal/RawFile.h"

#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/files/FileLook.h"
#include "platform/files/TFolderLock.h"

#include <cerrno>
#include <climits>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rawfile {

namespace {

// The name an open file was opened under, for telling where a write found
// no room or which file would not read (the reads and writes know the file
// only by its descriptor).
std::string nameOf(int fd)
{
    char name[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name - 1);
    return n > 0 ? std::string(name, static_cast<size_t>(n)) : std::string();
}

}  // namespace

int open(const std::string& fileName, int mode)
{
    int fd;
    do {
        fd = mode == 1   ? ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
             : mode == 2 ? ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC)
                         : ::open(fileName.c_str(), O_RDWR | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A file that is there and cannot be opened is named with the
        // system's cause, so the operator can be told which and why.
        if (mode != 1) throw EOpenError("error opening file", errno, fileName);
        diskfull::fail("error creating file", errno, fileName);
    }
    if (mode == 1) TFolderLock::shareLikeFolder(fd, fileName);
    return fd;
}

void close(int fd)
{
    if (fd >= 0) {
        // Everything was written with checked writes; a close error on a
        // local file has nothing left to report and a destructor cannot throw.
        ::close(fd);
    }
}

std::int64_t size(int fd)
{
    struct stat st {};
    if (!filelook::open(fd, st)) {
        const int error = errno;
        throw EReadError("error reading file", error, nameOf(fd));
    }
    return st.st_size;
}

void writeAt(int fd, const void* bytes, std::size_t count, std::int64_t offset,
             std::size_t* written)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(fd, p + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = n < 0 ? errno : 0;
            if (written) {
                *written = done;
            }
            diskfull::fail("error writing file", error, nameOf(fd));
        }
        done += static_cast<std::size_t>(n);
    }
    if (written) {
        *written = done;
    }
}

std::size_t readAt(int fd, void* bytes, std::size_t count, std::int64_t offset)
{
    auto* p = static_cast<unsigned char*>(bytes);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, p + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            throw EReadError("error reading file", error, nameOf(fd));
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace rawfile
