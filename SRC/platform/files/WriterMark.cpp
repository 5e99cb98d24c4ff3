#include "platform/files/WriterMark.h"

#include "platform/files/FileLook.h"

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace writermark {

namespace {

constexpr const char* kFirstLine = "orvanta-writer 1";

std::string thisHost()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// Which run of the system this is: a process number and a start time mean
// one process only within one boot.
std::string thisBoot()
{
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}


struct flock wholeFile(short type)
{
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    return region;
}

}  // namespace

std::optional<unsigned long long> startOf(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    // The command's name may hold spaces and parentheses: the fields are
    // counted from the last ')'. The start is the 22nd field, the state
    // (the first after the name) the 3rd.
    const size_t name = line.rfind(')');
    if (name == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(name + 1));
    std::string field;
    for (int i = 3; i < 22 && fields >> field; ++i) {
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) return std::nullopt;
    return ticks;
}

bool mark(std::FILE* file)
{
    if (file == nullptr) return false;
    struct flock region = wholeFile(F_WRLCK);
    if (::fcntl(::fileno(file), F_OFD_SETLK, &region) != 0) return false;
    const std::optional<unsigned long long> started = startOf(::getpid());
    std::ostringstream text;
    text << kFirstLine << "\nhost " << thisHost() << "\nboot " << thisBoot() << "\npid " << ::getpid() << "\nstart "
         << (started ? *started : 0) << "\n";
    const std::string bytes = text.str();
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
}

TWriter writerOf(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return TWriter::Unnamed;
    struct stat file {};
    std::string text;
    if (filelook::open(fd, file) && S_ISREG(file.st_mode)) {
        char buffer[1024];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) text.assign(buffer, static_cast<size_t>(got));
    }
    std::istringstream lines(text);
    std::string first, host, boot;
    long pid = 0;
    unsigned long long start = 0;
    std::string key;
    const bool named = std::getline(lines, first) && first == kFirstLine && lines >> key && key == "host" &&
                       std::getline(lines >> std::ws, host) && lines >> key && key == "boot" &&
                       std::getline(lines >> std::ws, boot) && lines >> key >> pid && key == "pid" &&
                       lines >> key >> start && key == "start" && pid > 0;
    TWriter writer = TWriter::Unnamed;
    if (named) {
        // The lock is held for as long as the writer runs, wherever it runs.
        struct flock probe = wholeFile(F_WRLCK);
        const bool asked = ::fcntl(fd, F_OFD_GETLK, &probe) == 0;
        const bool locked = asked && probe.l_type != F_UNLCK;
        if (!host.empty() && host == thisHost() && !boot.empty() && boot == thisBoot() && start != 0) {
            // This computer, this boot: the process itself tells, unless
            // its lock does. A writer in another process namespace (a
            // sandboxed or container copy) has another number here, and one
            // of another user may be hidden from /proc: a held lock keeps it
            // alive whatever this start sees at its number.
            const std::optional<unsigned long long> running = startOf(pid);
            writer = locked || (running && *running == start) ? TWriter::Alive : TWriter::Gone;
        } else {
            // Another computer's process, or one of an earlier boot: its
            // lock tells. A lock that cannot be asked about leaves the
            // writer alive: its work is kept rather than taken away from
            // under it.
            writer = !asked || locked ? TWriter::Alive : TWriter::Gone;
        }
    }
    ::close(fd);
    return writer;
}

}  // namespace writermark
