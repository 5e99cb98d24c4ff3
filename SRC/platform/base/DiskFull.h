#pragma once
// A write the system refused: for want of room (a full disk, a file-size
// limit, a quota; a disk out of inodes says so too when a file is created)
// or for another cause it gave (no permission, a read-only disk, an
// input/output error, a folder that has gone). The text stays the file
// classes' fixed one ("error creating file", "error writing file"), which
// callers compare and show; the system's cause and the folder tell what
// happened where, so a command can say so plainly.
#include "platform/base/Errors.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

class EWriteError : public ETextError {
public:
    EWriteError(const std::string& text, int error, std::string folder, std::string path = {})
        : ETextError(text), error_(error), folder_(std::move(folder)), path_(std::move(path))
    {
    }
    // The system's cause (an errno value).
    int error() const { return error_; }
    const std::string& folder() const { return folder_; }
    // The file refused, where the cause is the file's own rather than its
    // folder's (a folder at its name); may be empty.
    const std::string& path() const { return path_; }

private:
    int error_;
    std::string folder_;
    std::string path_;
};

// A file the system would not open for reading (no permission, an
// input/output error...): the file classes' text, with the file and the
// system's cause, so the operator can be told which file and why.
class EOpenError : public ETextError {
public:
    EOpenError(const std::string& text, int error, std::string path)
        : ETextError(text), error_(error), path_(std::move(path))
    {
    }
    int error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    int error_;
    std::string path_;
};

// A file the system would not read once it was open (an input/output
// error), or one cut short while it was open (error 0): the file classes'
// text, with the file and the cause, for the same reason.
class EReadError : public ETextError {
public:
    EReadError(const std::string& text, int error, std::string path)
        : ETextError(text), error_(error), path_(std::move(path))
    {
    }
    // The system's cause (an errno value); 0 for a file that ended early.
    int error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    int error_;
    std::string path_;
};

class EDiskFullError : public EWriteError {
public:
    EDiskFullError(const std::string& text, std::string folder) : EWriteError(text, ENOSPC, std::move(folder)) {}
};

namespace diskfull {

// The system's answers for a write that found no room.
inline bool isDiskFull(int error)
{
    return error == ENOSPC || error == EFBIG || error == EDQUOT;
}

// What the operator can do about a refused write, by the system's cause.
enum class TWriteCause {
    NoRoom,
    NoPermission,
    ReadOnly,
    InputOutput,
    // The folder, or the share or device it was on, has gone.
    FolderGone,
    // The file's name is longer than the folder's file system takes.
    NameTooLong,
    Other,
};

inline TWriteCause causeOf(int error)
{
    if (isDiskFull(error)) return TWriteCause::NoRoom;
    switch (error) {
    case EACCES:
    case EPERM: return TWriteCause::NoPermission;
    case EROFS: return TWriteCause::ReadOnly;
    case EIO: return TWriteCause::InputOutput;
    case ENOENT:
    case ENOTDIR:
    case ESTALE:
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH: return TWriteCause::FolderGone;
    case ENAMETOOLONG: return TWriteCause::NameTooLong;
    default: return TWriteCause::Other;
    }
}

// The folder of path, made absolute where it can be.
inline std::string folderOf(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return (ec ? std::filesystem::path(path) : absolute).parent_path().string();
}

// Throws the file classes' text for a failure on path: as a disk-full error
// naming path's folder when error says there was no room, as a write error
// with the system's cause and the folder for any other cause, plainly when
// the system gave none.
[[noreturn]] inline void fail(const std::string& text, int error, const std::string& path)
{
    if (isDiskFull(error)) throw EDiskFullError(text, folderOf(path));
    if (error != 0) throw EWriteError(text, error, folderOf(path), path);
    throw ETextError(text);
}

// Throws e again under another text, with its cause, folder and file.
[[noreturn]] inline void retell(const EWriteError& e, const std::string& text)
{
    if (isDiskFull(e.error())) throw EDiskFullError(text, e.folder());
    throw EWriteError(text, e.error(), e.folder(), e.path());
}

}  // namespace diskfull
