/*
 * Each look here splits a failed call into Nothing, when errno says the name or a folder on its
 * path is missing, and Unknown, which leaves the cause in errno for the caller. at and through
 * share one helper that zeroes the status on failure. there throws on Unknown, while entry and
 * writable map their own results onto the same split.
 */
#include "platform/files/FileLook.h"

#include "platform/base/DiskFull.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace filelook {

bool nothingThere(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

namespace {

TFound found(int looked, struct stat& file)
{
    if (looked == 0) return TFound::File;
    // A failed look never leaves a partial status behind, and errno survives because this
    // assignment makes no call.
    file = {};
    return nothingThere(errno) ? TFound::Nothing : TFound::Unknown;
}

}  // namespace

TFound at(const std::string& path, struct stat& file)
{
    return found(::lstat(path.c_str(), &file), file);
}

TFound through(const std::string& path, struct stat& file)
{
    return found(::stat(path.c_str(), &file), file);
}

bool there(const std::string& path)
{
    struct stat file {};
    return there(path, file);
}

bool there(const std::string& path, struct stat& file)
{
    switch (through(path, file)) {
    case TFound::File: return true;
    case TFound::Nothing: return false;
    case TFound::Unknown: break;
    }
    throw EOpenError("error opening file", errno, path);
}

bool open(int fd, struct stat& file)
{
    return ::fstat(fd, &file) == 0;
}

TFound entry(const std::filesystem::directory_entry& listed, bool& regular)
{
    std::error_code error;
    regular = listed.is_regular_file(error);
    if (!error) return TFound::File;
    // Any error makes regular false, whatever is_regular_file answered.
    regular = false;
    if (nothingThere(error.value())) return TFound::Nothing;
    // The error_code's cause is put into errno, so Unknown carries it as the stat-based looks do.
    errno = error.value();
    return TFound::Unknown;
}

TWritable writable(const std::string& path)
{
    // With the effective rights, as every write is made.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return TWritable::Yes;
    // Refused by the file's permissions or its disk: the file's own
    // answer. Any other but nothing there is the disk's failure.
    const int error = errno;
    if (nothingThere(error)) return TWritable::Nothing;
    // Only these causes count as the file's own refusal; any other, EIO for one, gives Unknown.
    if (error == EACCES || error == EROFS || error == EPERM || error == ETXTBSY) return TWritable::No;
    return TWritable::Unknown;
}

}  // namespace filelook
