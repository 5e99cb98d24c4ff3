#include "platform/files/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include <signal.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A name no other writer uses at the same moment, in this process or
// another, so two saves of one file never share a temporary file.
std::string temporaryName(const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    return path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
}

// The rename is durable only once the folder's entry is on disk too. A
// folder that cannot be synced (some network file systems) still holds the
// new file: that is not a failed save.
void syncFolder(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

TAtomicFile::TAtomicFile(std::string path) : path_(std::move(path))
{
    for (int attempt = 0; attempt < 16 && stream_ == nullptr; ++attempt) {
        temporary_ = temporaryName(path_);
        // The permissions of a plain new file (0666 less the umask), as the
        // file being replaced had when it was first made.
        const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            break;
        }
        stream_ = ::fdopen(fd, "wb");
        if (stream_ == nullptr) {
            const int saved = errno;
            ::close(fd);
            ::unlink(temporary_.c_str());
            errno = saved;
            break;
        }
    }
    if (stream_ == nullptr) temporary_.clear();
}

TAtomicFile::~TAtomicFile()
{
    discard();
}

void TAtomicFile::discard()
{
    const int saved = errno;
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    errno = saved;
}

bool TAtomicFile::write(std::string_view bytes)
{
    if (stream_ == nullptr || failed_) return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) failed_ = true;
    return !failed_;
}

bool TAtomicFile::commit()
{
    if (stream_ == nullptr) return false;
    bool ok = !failed_ && std::ferror(stream_) == 0;
    ok = ok && std::fflush(stream_) == 0;
    ok = ok && ::fsync(::fileno(stream_)) == 0;
    int saved = errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!closed && ok) saved = errno;
    ok = ok && closed;
    if (ok && ::rename(temporary_.c_str(), path_.c_str()) != 0) {
        saved = errno;
        ok = false;
    }
    if (!ok) {
        discard();
        errno = saved;
        return false;
    }
    temporary_.clear();
    syncFolder(path_);
    return true;
}

namespace atomicfile {

bool replace(const std::string& path, std::string_view bytes)
{
    TAtomicFile file(path);
    return file.isOpen() && file.write(bytes) && file.commit();
}

int removeAbandoned(const std::string& folder)
{
    // "<name>.tmp<pid>.<n>", as temporaryName makes them.
    static const std::regex pattern(R"(.+\.tmp([0-9]+)\.[0-9]+)");
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        std::smatch match;
        if (!std::regex_match(name, match, pattern)) continue;
        const long pid = std::strtol(match[1].str().c_str(), nullptr, 10);
        if (pid <= 0 || pid > INT32_MAX) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code removeError;
        if (std::filesystem::remove(entry.path(), removeError)) ++removed;
    }
    return removed;
}

}  // namespace atomicfile
