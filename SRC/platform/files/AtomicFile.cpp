#include "platform/files/AtomicFile.h"

#include "platform/files/FileLook.h"
#include "platform/files/FolderNames.h"
#include "platform/files/TFolderLock.h"
#include "platform/files/WriterMark.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include <signal.h>
#include <stdio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name no other writer uses at the same moment, in this process or
// another, so two saves of one file never share a temporary file.
std::string temporaryName(const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    return path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
}

// What temporaryName adds to a name at the most.
constexpr int kTemporaryRoom = 4 + std::numeric_limits<pid_t>::digits10 + 1 + 1 + std::numeric_limits<unsigned>::digits10 + 1;

// The process number in a temporary name "<name>.tmp<pid>.<n>", as
// temporaryName makes them; 0 for any other name.
long writerOf(std::string_view name)
{
    const size_t mark = name.rfind(".tmp");
    if (mark == std::string::npos || mark == 0) return 0;
    const size_t dot = name.find('.', mark + 4);
    auto digits = [&](size_t from, size_t to) {
        return to > from && to - from <= 9 &&
               std::all_of(name.begin() + static_cast<long>(from), name.begin() + static_cast<long>(to),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dot == std::string::npos || !digits(mark + 4, dot) || !digits(dot + 1, name.size())) return 0;
    long pid = 0;
    for (size_t i = mark + 4; i < dot; ++i) pid = pid * 10 + (name[i] - '0');
    return pid;
}

// The rename is durable only once the folder's entry is on disk too. A
// folder that cannot be synced (some network file systems) still holds the
// new file: that is not a failed save.
void syncFolderOf(const std::string& path)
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
    // Not even the temporary file goes into a folder this process may not
    // write now.
    if (!TFolderLock::mayWrite(path_)) return;
    for (int attempt = 0; attempt < 16 && stream_ == nullptr; ++attempt) {
        temporary_ = temporaryName(path_);
        // The permissions of a plain new file (0666 less the umask), as the
        // file being replaced had when it was first made; in a folder this
        // program holds, the folder's.
        const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            break;
        }
        TFolderLock::shareLikeFolder(fd, temporary_);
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
    prepared_ = false;
    if (!temporary_.empty() && !keep_) ::unlink(temporary_.c_str());
    temporary_.clear();
    errno = saved;
}

bool TAtomicFile::write(std::string_view bytes)
{
    if (stream_ == nullptr || failed_) return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) failed_ = true;
    return !failed_;
}

bool TAtomicFile::prepare()
{
    if (prepared_) return true;
    if (stream_ == nullptr) return false;
    bool ok = !failed_ && std::ferror(stream_) == 0;
    ok = ok && std::fflush(stream_) == 0;
    ok = ok && ::fsync(::fileno(stream_)) == 0;
    int saved = errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!closed && ok) saved = errno;
    if (!(ok && closed)) {
        discard();
        errno = saved;
        return false;
    }
    prepared_ = true;
    return true;
}

bool TAtomicFile::commit(bool syncFolder)
{
    if (!prepare()) return false;
    prepared_ = false;
    // Checked at the last moment: the lock may have gone, or the folder
    // been replaced at its name, while the bytes were written.
    if (!TFolderLock::mayWrite(path_) || ::rename(temporary_.c_str(), path_.c_str()) != 0) {
        discard();
        return false;
    }
    temporary_.clear();
    if (syncFolder) syncFolderOf(path_);
    return true;
}

namespace {

// Gives from the name to, only where no file has that name: 0, or -1 with
// errno (EEXIST when one has).
int renameWithoutReplacing(const std::string& from, const std::string& to)
{
    int placed = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (placed != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        // A file system that cannot rename without replacing: a second name
        // is made only where none is, and the first one then goes.
        placed = ::link(from.c_str(), to.c_str());
        if (placed == 0) {
            ::unlink(from.c_str());
        } else if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) {
            // Nor any second name (a FAT disk, some shares): the name is
            // looked at, then the file renamed to it.
            struct stat there {};
            switch (filelook::at(to, there)) {
            case filelook::TFound::File: errno = EEXIST; break;
            case filelook::TFound::Nothing: placed = ::rename(from.c_str(), to.c_str()); break;
            // The disk's cause, which errno holds.
            case filelook::TFound::Unknown: break;
            }
        }
    }
    return placed;
}

// The change time of a file expected as it was made, whose look after its
// rename the disk refused: no file's nanoseconds.
constexpr long kChangeUnseen = -2;

TFileIdentity identityOfFile(const struct stat& file)
{
    return {true,
            file.st_dev,
            file.st_ino,
            static_cast<long long>(file.st_size),
            static_cast<long long>(file.st_mtim.tv_sec),
            file.st_mtim.tv_nsec,
            static_cast<long long>(file.st_ctim.tv_sec),
            file.st_ctim.tv_nsec};
}

// Whether a file renamed since it was looked at (which sets its change
// time, and nothing else of it) is the one identity names.
bool sameFileRenamed(const struct stat& file, const TFileIdentity& identity)
{
    TFileIdentity renamed = identityOfFile(file);
    renamed.changedSeconds = identity.changedSeconds;
    renamed.changedNanoseconds = identity.changedNanoseconds;
    return identity.present && renamed == identity;
}

// The cause a commit over an expected file is refused with when another
// lies at path: the folder's own check where the lock or the folder is not
// this program's any more (ENOLCK, ESTALE); a folder there, as a rename
// over it is refused; any other file as put there by another hand while
// the lock stayed this program's.
int notExpectedAt(const std::string& path)
{
    if (!TFolderLock::mayWrite(path)) return errno;
    struct stat there {};
    switch (filelook::at(path, there)) {
    case filelook::TFound::File: return S_ISDIR(there.st_mode) ? EISDIR : atomicfile::kReplacedAtItsName;
    case filelook::TFound::Nothing: return atomicfile::kReplacedAtItsName;
    // A name the disk will not let be looked at holds no other hand's
    // file that this program knows of: the disk's own cause is said.
    case filelook::TFound::Unknown: break;
    }
    return errno;
}

// The identity of the file at path now, as atomicfile::identityOf takes
// it; false, errno set, when the name could not be looked at (a failing
// disk, a share that lost its server): that tells nothing of which file
// lies there.
bool lookAt(const std::string& path, TFileIdentity& identity)
{
    struct stat file {};
    switch (filelook::at(path, file)) {
    case filelook::TFound::File: identity = identityOfFile(file); return true;
    case filelook::TFound::Nothing: identity = {}; return true;
    case filelook::TFound::Unknown: break;
    }
    return false;
}

// Whether the file at a name is the one expected there. A file this
// process put in place whose look after the rename the disk refused is
// expected as it was made, its change time (which the rename set) unknown.
bool isExpected(const TFileIdentity& there, const TFileIdentity& expected)
{
    if (there == expected) return true;
    if (expected.changedNanoseconds != kChangeUnseen || !there.present) return false;
    TFileIdentity made = there;
    made.changedSeconds = expected.changedSeconds;
    made.changedNanoseconds = expected.changedNanoseconds;
    return made == expected;
}

// The file expected at a name, renamed since by this process (its change
// time, which only a rename or a change sets, unknown).
void unseenChange(TFileIdentity& expected)
{
    expected.changedSeconds = 0;
    expected.changedNanoseconds = kChangeUnseen;
}

bool cannotSwap(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// The mark of a swap under way: a second name of the new file (of an
// empty file, for a removal), made before the swap and removed once what
// was displaced is known, or is back at its name. Whoever finds a mark
// whose writer is gone knows that the temporary file beside it holds what
// lay at the name before, unconfirmed: the writer was killed before it
// knew, or could not give it back.
constexpr std::string_view kSwapMark = ".swap";

std::string swapMarkOf(const std::string& temporary)
{
    return temporary + std::string(kSwapMark);
}

// Beside the mark, the file that names the swap's writer (computer, boot,
// process and its start, as writermark::mark writes them), locked by it
// until the swap is settled: the process number in the mark's name means
// another process on another computer of a share, or in another process
// namespace, and a number given again after a kill. Made, and named, before
// the mark, and removed after it: a mark without one is of a writer that
// could not make it, or of an earlier build, and is judged by its number.
constexpr std::string_view kSwapWriter = ".swap.writer";

std::string swapWriterOf(const std::string& temporary)
{
    return temporary + std::string(kSwapWriter);
}

// The file that names this process as a swap's writer, held (and so
// locked) for as long as the object lives, and removed with it.
class TSwapWriter {
public:
    explicit TSwapWriter(const std::string& temporary) : path_(swapWriterOf(temporary))
    {
        const int saved = errno;
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            TFolderLock::shareLikeFolder(fd, path_);
            file_ = ::fdopen(fd, "wb");
            if (file_ == nullptr) {
                ::close(fd);
                ::unlink(path_.c_str());
            } else if (!writermark::mark(file_)) {
                // Half a name is none: the mark is judged by its number.
                drop();
            }
        }
        if (file_ == nullptr) path_.clear();
        errno = saved;
    }
    ~TSwapWriter() { drop(); }
    TSwapWriter(const TSwapWriter&) = delete;
    TSwapWriter& operator=(const TSwapWriter&) = delete;

private:
    void drop()
    {
        const int saved = errno;
        if (!path_.empty()) ::unlink(path_.c_str());
        if (file_ != nullptr) std::fclose(file_);
        path_.clear();
        file_ = nullptr;
        errno = saved;
    }

    std::string path_;
    std::FILE* file_ = nullptr;
};

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The mark goes, then the file naming its writer: a mark is never left
// without its writer's name.
bool unmark(const std::string& temporary)
{
    if (::unlink(swapMarkOf(temporary).c_str()) != 0 && errno != ENOENT) return false;
    return ::unlink(swapWriterOf(temporary).c_str()) == 0 || errno == ENOENT;
}

// What is left of a swap once settleSwap has sorted it out.
enum class TSwapLeft {
    // Nothing: the displaced file is back, or there was none.
    Nothing,
    // The mark and what it marks, kept.
    Kept,
    // Only the file at the temporary name, which is no displaced index
    // (it does not read whole as one): the mark went, and the file is
    // judged as any temporary file.
    Unmarked,
};

// What a swap between temporary and path that its writer did not finish
// left, sorted out by its mark: the file displaced goes back to the name
// while the file at the name is still the one the swap put there (or no
// file is), and the mark and the unconfirmed file go. A file put at the
// name since stays, and so does what the swap displaced, which cannot go
// back without losing it. With displacedWhole, a file at the temporary
// name goes back only where it reads whole as the file at path (a file
// left under the name given again is no displaced one).
TSwapLeft settleSwap(const std::string& path, const std::string& temporary,
                     const atomicfile::TDisplacedCheck& displacedWhole = {})
{
    const std::string mark = swapMarkOf(temporary);
    struct stat marked {};
    switch (filelook::at(mark, marked)) {
    case filelook::TFound::File: break;
    // A writer's name whose mark is gone, or was never made.
    case filelook::TFound::Nothing: return unmark(temporary) ? TSwapLeft::Unmarked : TSwapLeft::Kept;
    case filelook::TFound::Unknown: return TSwapLeft::Kept;
    }
    struct stat aside {};
    switch (filelook::at(temporary, aside)) {
    case filelook::TFound::File: break;
    // Nothing displaced is left: gone with its removal, or back.
    case filelook::TFound::Nothing: return unmark(temporary) ? TSwapLeft::Nothing : TSwapLeft::Kept;
    case filelook::TFound::Unknown: return TSwapLeft::Kept;
    }
    if (sameFile(aside, marked)) {
        // Never swapped, or swapped back already.
        return ::unlink(temporary.c_str()) == 0 && unmark(temporary) ? TSwapLeft::Nothing : TSwapLeft::Kept;
    }
    struct stat there {};
    const filelook::TFound atName = filelook::at(path, there);
    const bool atTheName = atName == filelook::TFound::File;
    if (atTheName ? !sameFile(there, marked) : atName == filelook::TFound::Unknown) return TSwapLeft::Kept;
    if (displacedWhole) {
        const std::optional<bool> whole = displacedWhole(path, temporary);
        if (!whole) return TSwapLeft::Kept;
        if (!*whole) return unmark(temporary) ? TSwapLeft::Unmarked : TSwapLeft::Kept;
    }
    if (atTheName) {
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
            ::unlink(temporary.c_str());
        } else if (!cannotSwap(errno) || ::rename(temporary.c_str(), path.c_str()) != 0) {
            return TSwapLeft::Kept;
        }
    } else if (renameWithoutReplacing(temporary, path) != 0) {
        return TSwapLeft::Kept;
    }
    syncFolderOf(path);
    return unmark(temporary) ? TSwapLeft::Nothing : TSwapLeft::Kept;
}

// The swaps of this process whose swap back was refused: the index's path,
// the temporary file that holds what was displaced, and the file naming
// this process as the swap's writer, held until the swap is settled.
struct TLeftSwap {
    std::string path;
    std::string temporary;
    std::shared_ptr<TSwapWriter> writer;
};

std::mutex& leftSwapsGuard()
{
    static std::mutex guard;
    return guard;
}

std::vector<TLeftSwap>& leftSwaps()
{
    static std::vector<TLeftSwap> left;
    return left;
}

void leaveSwap(const std::string& path, const std::string& temporary, std::unique_ptr<TSwapWriter> writer)
{
    const std::lock_guard<std::mutex> hold(leftSwapsGuard());
    leftSwaps().push_back({path, temporary, std::move(writer)});
}

// Gives back what a swap displaced and then finds not expected: its swap
// back, or, where that is refused, the swap left for settleSwap (at this
// process's next reading of the name, or the next start), its mark kept.
void giveBack(const std::string& path, const std::string& temporary, bool removal,
              std::unique_ptr<TSwapWriter> writer)
{
    const bool back = removal ? renameWithoutReplacing(temporary, path) == 0
                              : ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0;
    if (back) {
        if (!removal) ::unlink(temporary.c_str());
        ::unlink(swapMarkOf(temporary).c_str());
    } else {
        leaveSwap(path, temporary, std::move(writer));
    }
}

}  // namespace

bool TAtomicFile::place()
{
    if (!prepare()) return false;
    prepared_ = false;
    if (!TFolderLock::mayWrite(path_) || renameWithoutReplacing(temporary_, path_) != 0) {
        discard();
        return false;
    }
    temporary_.clear();
    syncFolderOf(path_);
    return true;
}

bool TAtomicFile::commitOver(TFileIdentity& expected)
{
    if (!prepare()) return false;
    // The new file's own identity, while it is surely ours at its name.
    struct stat mine {};
    if (filelook::at(temporary_, mine) != filelook::TFound::File) {
        prepared_ = false;
        discard();
        return false;
    }
    if (!expected.present) {
        if (!place()) {
            if (errno == EEXIST) errno = notExpectedAt(path_);
            return false;
        }
    } else {
        prepared_ = false;
        // Looked at first: a file put at the name since, even one that took
        // a removed file's inode, changed it; the swap below then tells
        // whether one came in the moment between.
        if (!TFolderLock::mayWrite(path_)) {
            discard();
            return false;
        }
        // A look the disk refuses is said with the disk's cause, never as
        // another hand's file.
        TFileIdentity there;
        if (expected.unseen != 0 || !lookAt(path_, there)) {
            if (expected.unseen != 0) errno = expected.unseen;
            discard();
            return false;
        }
        if (!isExpected(there, expected)) {
            discard();
            errno = notExpectedAt(path_);
            return false;
        }
        // Marked before the swap: a kill before what it displaced is known
        // leaves the mark to tell the next start that the file at the
        // temporary name lay at the name, and the one at the name is ours,
        // unconfirmed. Without second names (some shares) it goes unmarked.
        const std::string mark = swapMarkOf(temporary_);
        auto writer = std::make_unique<TSwapWriter>(temporary_);
        const bool marked = ::link(temporary_.c_str(), mark.c_str()) == 0;
        if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE) == 0) {
            struct stat displaced {};
            const filelook::TFound looked = filelook::at(temporary_, displaced);
            const int lookFailure = errno;
            if (looked != filelook::TFound::File || !sameFileRenamed(displaced, expected)) {
                // Another's file, or one that could not be looked at: back
                // at its name, and ours goes. Should the swap back fail,
                // neither is removed, and the mark tells the next start.
                giveBack(path_, temporary_, false, std::move(writer));
                temporary_.clear();
                if (looked == filelook::TFound::Unknown) {
                    // What went back is taken for the file expected, which
                    // the disk would not show: renamed twice, its change
                    // time is new, and the next change is not refused as
                    // though another hand had put it there.
                    unseenChange(expected);
                    errno = lookFailure;
                    return false;
                }
                errno = notExpectedAt(path_);
                return false;
            }
            if (marked) ::unlink(mark.c_str());
            ::unlink(temporary_.c_str());
        } else {
            const int failure = errno;
            if (marked) ::unlink(mark.c_str());
            errno = failure;
            if (!cannotSwap(errno) || ::rename(temporary_.c_str(), path_.c_str()) != 0) {
                // No file at the name (ENOENT) is not the expected one either.
                if (errno == ENOENT) errno = notExpectedAt(path_);
                discard();
                return false;
            }
        }
        temporary_.clear();
        syncFolderOf(path_);
    }
    // As it lies at its name now; one already replaced again keeps only the
    // identity of none that matches, and the next commit is refused.
    struct stat placed {};
    const filelook::TFound looked = filelook::at(path_, placed);
    if (looked == filelook::TFound::File && placed.st_dev == mine.st_dev && placed.st_ino == mine.st_ino) {
        expected = identityOfFile(placed);
    } else if (looked == filelook::TFound::Unknown) {
        // The disk would not say, and the swap just told that ours is
        // there: expected as it was made, but for the change time.
        expected = identityOfFile(mine);
        unseenChange(expected);
    } else {
        expected = {true, mine.st_dev, mine.st_ino, -1, -1, -1, -1, -1};
    }
    return true;
}

namespace atomicfile {

bool replace(const std::string& path, std::string_view bytes)
{
    TAtomicFile file(path);
    return file.isOpen() && file.write(bytes) && file.commit();
}

TFileIdentity identityOf(const std::string& path)
{
    TFileIdentity identity;
    if (!lookAt(path, identity)) identity.unseen = errno;
    return identity;
}

bool removeOver(const std::string& path, TFileIdentity& expected)
{
    if (!TFolderLock::mayWrite(path)) return false;
    if (expected.unseen != 0) {
        errno = expected.unseen;
        return false;
    }
    TFileIdentity there;
    if (!lookAt(path, there)) return false;
    if (!isExpected(there, expected)) {
        errno = notExpectedAt(path);
        return false;
    }
    if (!expected.present) return true;
    // Set aside first and looked at there: the file removed is surely the
    // one that was at the name, and another put there meanwhile goes back.
    // The mark (an empty file) tells a start after a kill that the file
    // aside lay at the name.
    const std::string aside = temporaryName(path);
    const std::string mark = swapMarkOf(aside);
    auto writer = std::make_unique<TSwapWriter>(aside);
    const int markFd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (markFd >= 0) ::close(markFd);
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        const int failure = errno;
        if (markFd >= 0) ::unlink(mark.c_str());
        errno = failure == ENOENT ? notExpectedAt(path) : failure;
        return false;
    }
    struct stat file {};
    const filelook::TFound looked = filelook::at(aside, file);
    const int lookFailure = errno;
    if (looked != filelook::TFound::File || !sameFileRenamed(file, expected)) {
        giveBack(path, aside, true, std::move(writer));
        if (looked == filelook::TFound::Unknown) {
            unseenChange(expected);
            errno = lookFailure;
            return false;
        }
        errno = notExpectedAt(path);
        return false;
    }
    if (markFd >= 0) ::unlink(mark.c_str());
    ::unlink(aside.c_str());
    syncFolderOf(path);
    expected = {};
    return true;
}

int longestName(const std::string& folder)
{
    long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    // No limit known (a folder that is not there yet): the common one.
    if (longest <= 0) longest = 255;
    return static_cast<int>(std::min<long>(longest, 4096)) - kTemporaryRoom;
}

std::string temporaryPathOf(const std::string& path)
{
    return temporaryName(path);
}

namespace {

// When the process of that number started, on the clock file times are
// kept in; nullopt when the system does not tell.
std::optional<std::timespec> processStart(long pid)
{
    const std::optional<unsigned long long> sinceBootTicks = writermark::startOf(pid);
    if (!sinceBootTicks) return std::nullopt;
    const unsigned long long ticks = *sinceBootTicks;
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    std::timespec now {};
    std::timespec sinceBoot {};
    if (perSecond <= 0 || ::clock_gettime(CLOCK_REALTIME, &now) != 0 ||
        ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0)
        return std::nullopt;
    const auto nanoseconds = [](const std::timespec& t) {
        return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
    };
    const long long started = nanoseconds(now) - nanoseconds(sinceBoot) +
                              static_cast<long long>(ticks) * (1000000000LL / perSecond);
    return std::timespec{static_cast<std::time_t>(started / 1000000000LL), static_cast<long>(started % 1000000000LL)};
}

// Whether name is a file left by the writer of that number, now gone (a
// temporary file, or a swap's mark): no process has its number, or the one that has it started after the file was last changed
// (the system gave the number again after a kill). The change time, which
// a rename sets and no copy of file times can, is never before the writer
// started; a second's leeway covers clocks set while the system runs.
// Only a regular file is one: a replacement never leaves a pipe, a device,
// a socket, a folder or a link, and one of those under such a name is
// another program's or the operator's.
bool abandoned(const std::string& folder, std::string_view name, long pid)
{
    if (pid <= 0) return false;
    struct stat file {};
    if (filelook::at((folder + "/").append(name), file) != filelook::TFound::File || !S_ISREG(file.st_mode)) {
        return false;
    }
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
    const std::optional<std::timespec> started = processStart(pid);
    return started && started->tv_sec > file.st_ctim.tv_sec + 1;
}

bool abandoned(const std::string& folder, std::string_view name)
{
    return abandoned(folder, name, writerOf(name));
}

// The temporary file a swap's mark, or the file naming the swap's writer,
// is of ("STUDIES.tmp12.3" for "STUDIES.tmp12.3.swap" and
// "STUDIES.tmp12.3.swap.writer"); any other name as it is.
std::string_view swapTemporaryOf(std::string_view name)
{
    for (const std::string_view ending : {kSwapWriter, kSwapMark}) {
        if (name.size() > ending.size() && name.ends_with(ending)) {
            const std::string_view temporary = name.substr(0, name.size() - ending.size());
            if (writerOf(temporary) > 0) return temporary;
        }
    }
    return name;
}

// Whether the writer of the swap at temporary (whose mark, writer's name or
// temporary file name is) is gone: as the file beside the mark names it,
// whatever process has the number in the mark's name on this computer now;
// by that number, as a temporary file is, where the file names none (an
// earlier build's mark, or one whose writer could not name itself).
bool swapAbandoned(const std::string& folder, std::string_view name, const std::string& temporary, long pid)
{
    switch (writermark::writerOf(swapWriterOf(temporary))) {
    case writermark::TWriter::Alive: return false;
    case writermark::TWriter::Gone: {
        struct stat file {};
        return filelook::at((folder + "/").append(name), file) == filelook::TFound::File && S_ISREG(file.st_mode);
    }
    case writermark::TWriter::Unnamed: break;
    }
    return abandoned(folder, name, pid);
}

// A name the disk would not say of is taken as holding a file: nothing
// is judged gone, nor a swap unmarked, on one failed look.
bool exists(const std::string& path)
{
    struct stat file {};
    return filelook::at(path, file) != filelook::TFound::Nothing;
}

}  // namespace

int removeAbandoned(const std::string& folder, const std::function<bool(std::string_view)>& ownFile,
                    const std::function<void(std::string_view)>& other,
                    const std::function<void(std::string_view)>& removedName, const TDisplacedCheck& displacedWhole,
                    const std::function<bool(std::string_view)>& settledByCaller)
{
    int removed = 0;
    foldernames::forEach(folder, [&](std::string_view name) {
        // Nearly every name of a large folder is a study's file: a name
        // without a temporary's mark is handed on at once, nothing made for
        // it.
        if (name.find(".tmp") == std::string_view::npos) {
            if (other) other(name);
            return;
        }
        // A swap's mark and its writer's name are sorted out with its
        // temporary file, whichever the walk meets first; the others are
        // gone or settled by then.
        const std::string_view temporary = swapTemporaryOf(name);
        const long pid = writerOf(temporary);
        // A temporary of a temporary (a staged file being written) is
        // the file's own too: what it is a temporary of is its name up to
        // the first mark.
        const bool ours = pid > 0 && ownFile(temporary.substr(0, temporary.find(".tmp")));
        // So is a temporary of a file not the caller's.
        if (!ours) {
            if (other) other(name);
            return;
        }
        const std::string at = (folder + "/").append(temporary);
        const bool swapped = ours && (name != temporary || exists(swapMarkOf(at)) || exists(swapWriterOf(at)));
        if (!ours || !(swapped ? swapAbandoned(folder, name, at, pid) : abandoned(folder, name, pid))) {
            if (other) other(name);
            return;
        }
        bool gone = false;
        if (!swapped) {
            if (settledByCaller && settledByCaller(name)) return;
            gone = ::unlink(at.c_str()) == 0;
        } else {
            // Without its mark, the file at the temporary name is the gone
            // writer's own: the swap was not made yet, or what it displaced
            // was known to be the file expected.
            const bool marked = exists(swapMarkOf(at));
            // What a swap displaced goes back to its name, never away; a
            // file at its temporary name that is no displaced one is
            // judged as any temporary file once its mark is gone.
            switch (settleSwap(at.substr(0, at.rfind(".tmp")), at, displacedWhole)) {
            case TSwapLeft::Nothing: gone = true; break;
            case TSwapLeft::Kept: break;
            case TSwapLeft::Unmarked:
                gone = !exists(at) ||
                       ((!marked || abandoned(folder, temporary, pid)) && ::unlink(at.c_str()) == 0);
                break;
            }
        }
        if (gone) {
            ++removed;
            if (removedName) removedName(name);
        } else if (other) {
            other(name);
        }
    });
    return removed;
}

bool putBackDisplaced(const std::string& path)
{
    const std::lock_guard<std::mutex> hold(leftSwapsGuard());
    std::vector<TLeftSwap>& left = leftSwaps();
    bool settled = true;
    for (auto swap = left.begin(); swap != left.end();) {
        if (swap->path != path) {
            ++swap;
        } else if (settleSwap(swap->path, swap->temporary) != TSwapLeft::Kept) {
            swap = left.erase(swap);
        } else {
            settled = false;
            ++swap;
        }
    }
    return settled;
}

bool displacedLeftAt(const std::string& path)
{
    const std::lock_guard<std::mutex> hold(leftSwapsGuard());
    return std::any_of(leftSwaps().begin(), leftSwaps().end(), [&](const TLeftSwap& s) { return s.path == path; });
}

int removeAbandonedOf(const std::string& path)
{
    const std::filesystem::path target(path);
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    const std::string prefix = target.filename().string() + ".tmp";
    int removed = 0;
    foldernames::forEach(folder, [&](std::string_view name) {
        const bool ours = name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
                          name.rfind(".tmp") == prefix.size() - 4;
        if (ours && abandoned(folder, name) && ::unlink((folder + "/").append(name).c_str()) == 0) ++removed;
    });
    return removed;
}

bool writerGone(const std::string& folder, std::string_view name)
{
    return abandoned(folder, name);
}

}  // namespace atomicfile
