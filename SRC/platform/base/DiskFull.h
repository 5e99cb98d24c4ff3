#pragma once
// A write refused for want of room: a full disk, a file-size limit or a
// quota. The text stays the file classes' fixed one ("error creating file",
// "error writing file"), which callers compare and show; the folder tells
// where the room ran out, so a command can say so plainly.
#include "platform/base/Errors.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

class EDiskFullError : public ETextError {
public:
    EDiskFullError(const std::string& text, std::string folder) : ETextError(text), folder_(std::move(folder)) {}
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};

namespace diskfull {

// The system's answers for a write that found no room.
inline bool isDiskFull(int error)
{
    return error == ENOSPC || error == EFBIG || error == EDQUOT;
}

// Throws the file classes' text for a failure on path: as a disk-full error
// naming path's folder when error says there was no room, else plainly.
[[noreturn]] inline void fail(const std::string& text, int error, const std::string& path)
{
    if (isDiskFull(error)) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        throw EDiskFullError(text, (ec ? std::filesystem::path(path) : absolute).parent_path().string());
    }
    throw ETextError(text);
}

}  // namespace diskfull
