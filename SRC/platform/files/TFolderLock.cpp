#include "platform/files/TFolderLock.h"

#include "platform/files/FileLook.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <pthread.h>
#include <unistd.h>

// The lock of one folder as this process holds it. Open file description
// locks belong to the open file, not to the process: a second open of the
// same file in this process would find it taken, and closing some other
// descriptor of the file does not drop it (as it would a classic POSIX
// record lock).
struct TFolderLock::TShared {
    int fd = -1;
    // The folder's own lock, held on the folder itself for the process's
    // run; -1 where its file system keeps none that reaches every program
    // of the folder (the lock file alone then guards it). No program can
    // take it away from under this one as a lock file can be deleted.
    int folderFd = -1;
    // While the folder's own lock is held: a lock file at the name that
    // another program holds (a program that takes only the lock file).
    bool lost = false;
    dev_t device = 0;
    ino_t inode = 0;
    // Whether device and inode are known: the disk may refuse the look at
    // the lock file just taken, and the next confirm() looks again.
    bool seen = true;
    // The folder's own, to know the files made in it; when the disk would
    // not show the folder at the start, unknown (folderSeen false, and its
    // permissions too) until confirm() looks again.
    bool folderSeen = true;
    dev_t folderDevice = 0;
    ino_t folderInode = 0;
    // A forked child inherits the descriptor but is another program.
    pid_t owner = 0;
    // How many times this process took the lock: 1, and 1 more each time it
    // was taken again at its name.
    unsigned taken = 1;
    // What each file made in the folder is checked against, taken with the
    // lock so that a restore of many files reads no more than each file's
    // own status: the folder under the name the lock was taken with (the
    // name its files are made under), its read and write permissions, and
    // this user.
    std::string folderName;
    mode_t folderMode = 0;
    uid_t user = 0;

    ~TShared()
    {
        if (fd >= 0) ::close(fd);
        if (folderFd >= 0) ::close(folderFd);
    }
};

namespace {

struct flock wholeFile(short type)
{
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = 0;
    region.l_len = 0;
    return region;
}

// A descriptor closed with its scope unless handed on.
class TOwnedFd {
public:
    explicit TOwnedFd(int fd) : fd_(fd) {}
    ~TOwnedFd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    TOwnedFd(const TOwnedFd&) = delete;
    TOwnedFd& operator=(const TOwnedFd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

std::atomic<bool>& folderLocksUsed()
{
    static std::atomic<bool> used{true};
    return used;
}

// Whether a lock on the folder open as fd keeps out every program that may
// write it. On a network share (NFS, SMB, a FUSE mount, a cluster's file
// system) a lock on a folder reaches only this computer, while its lock
// files' locks reach the server: there the lock file alone guards, as
// before, since a folder lock held here would not keep another computer
// out.
bool folderLockReachesEveryWriter(int fd)
{
    struct statfs system {};
    if (::fstatfs(fd, &system) != 0) return false;
    switch (static_cast<unsigned long>(system.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x65735546UL:  // FUSE (sshfs and the like)
    case 0x01021997UL:  // 9P
    case 0x00C36400UL:  // Ceph
    case 0x5346414FUL:  // AFS
    case 0x6B414653UL:  // AFS (kernel client)
    case 0x73757245UL:  // Coda
    case 0x01161970UL:  // GFS2
    case 0x7461636FUL:  // OCFS2
    case 0x47504653UL:  // GPFS
    case 0x0BD00BD0UL:  // Lustre
        return false;
    default:
        return true;
    }
}

// The start of the lock file's text: a holder's text is a few dozen bytes.
std::string readText(int fd)
{
    char buffer[1024];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// One line of the lock file per value: a line break in a value would end it.
std::string oneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

std::string thisHost()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// Whether this user may write the folder (with its effective rights, as
// every write is made).
bool writable(const std::string& folder)
{
    // One the disk would not say of is taken for what it was made: its
    // writes say the disk's cause, each at its change, where a run held
    // review-only on one failed look would refuse them all.
    const filelook::TWritable writable = filelook::writable(folder);
    return writable == filelook::TWritable::Yes || writable == filelook::TWritable::Unknown;
}

// The folder of a path in it.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// This process's number, asked of the system once, and again only in a
// child that fork made.
pid_t ownPid()
{
    static std::atomic<pid_t> pid{0};
    static std::once_flag asked;
    std::call_once(asked, [] {
        pid = ::getpid();
        ::pthread_atfork(nullptr, nullptr, [] { pid = ::getpid(); });
    });
    return pid;
}

// Every folder this process holds, each once, and what guards the list.
std::mutex& takenGuard()
{
    static std::mutex guard;
    return guard;
}

// The holder a lock file at path names, read without making or taking it.
TFolderLock::THolder namedHolder(const std::string& path)
{
    const TOwnedFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat file {};
    if (fd.get() < 0 || !filelook::open(fd.get(), file) || !S_ISREG(file.st_mode) || file.st_nlink != 1) return {};
    return TFolderLock::parse(readText(fd.get()));
}

}  // namespace

struct TFolderLock::TRegistry {
    static std::vector<std::weak_ptr<TShared>>& taken()
    {
        static std::vector<std::weak_ptr<TShared>> list;
        return list;
    }
};

namespace {

// The lock file just taken (fd, as file) names this process and gets the
// folder's read and write permissions, whatever this user's umask: whoever
// may write the folder may take its lock. A lock file with more than one
// name is also another file (a study file linked to the name): its lock
// excludes as well as any, but neither its text nor its mode is the lock's
// to change.
void nameHolder(int fd, const struct stat& file, const std::string& folder)
{
    if (file.st_nlink != 1) return;
    struct stat dir {};
    if (file.st_uid == ::geteuid() && filelook::through(folder, dir) == filelook::TFound::File) {
        ::fchmod(fd, dir.st_mode & 0666);
    }
    // The text only names the holder; a disk too full for it leaves the
    // holder unnamed, and the lock held all the same.
    const std::string text =
        TFolderLock::describe({program_invocation_short_name, thisHost(), static_cast<long>(::getpid())});
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
    }
}

}  // namespace

std::string TFolderLock::describe(const THolder& holder)
{
    return "program=" + oneLine(holder.program) + "\nhost=" + oneLine(holder.host) +
           "\npid=" + std::to_string(holder.pid) + "\n";
}

TFolderLock::THolder TFolderLock::parse(const std::string& text)
{
    THolder holder;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "program") {
            holder.program = value;
        } else if (key == "host") {
            holder.host = value;
        } else if (key == "pid") {
            const bool digits = !value.empty() && value.size() <= 9 &&
                                std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            holder.pid = digits ? std::strtol(std::string(value).c_str(), nullptr, 10) : 0;
        }
    }
    return holder;
}

TFolderLock::TFolderLock(const std::string& folder) : path_(folder + "/" + kFileName)
{
    const std::lock_guard<std::mutex> hold(takenGuard());
    std::vector<std::weak_ptr<TShared>>& taken = TRegistry::taken();
    taken.erase(std::remove_if(taken.begin(), taken.end(), [](const auto& t) { return t.expired(); }), taken.end());
    // The folder itself is locked first, and for the whole run: a program
    // that finds it locked only reviews, whatever lies at the lock file's
    // name by then (deleted, replaced while this one runs).
    TOwnedFd folderFd(folderLocksUsed() ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
    struct stat opened {};
    const bool openedSeen = folderFd.get() >= 0 && filelook::open(folderFd.get(), opened);
    if (openedSeen) {
        for (const std::weak_ptr<TShared>& t : taken) {
            std::shared_ptr<TShared> same = t.lock();
            if (same && same->owner == ownPid() && same->folderFd >= 0 && same->folderDevice == opened.st_dev &&
                same->folderInode == opened.st_ino) {
                shared_ = std::move(same);
                state_ = TState::Held;
                return;
            }
        }
        if (!folderLockReachesEveryWriter(folderFd.get())) {
            folderFd.reset();
        } else if (::flock(folderFd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                // Its lock file is not made here: the holder makes it again
                // at its next change when it was taken away.
                state_ = TState::HeldElsewhere;
                holder_ = namedHolder(path_);
                return;
            }
            // A file system that keeps no lock on a folder: the lock file
            // alone guards it, as on a network share.
            folderFd.reset();
        }
    } else {
        folderFd.reset();
    }

    // Without blocking: a named pipe at the name would otherwise keep the
    // open waiting for a writer for good. A symbolic link is never followed.
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        const int openError = errno;
        // A lock file this user cannot write (another user's) still tells
        // whether someone writes the folder.
        fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        struct stat file {};
        if (fd >= 0 && filelook::open(fd, file) && S_ISREG(file.st_mode)) {
            struct flock probe = wholeFile(F_WRLCK);
            if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) {
                state_ = TState::HeldElsewhere;
                if (file.st_nlink == 1) holder_ = parse(readText(fd));
            }
        }
        if (fd >= 0) ::close(fd);
        if (state_ == TState::HeldElsewhere) return;
        // A folder that does not exist is handled as such by its users.
        // One the disk would not say of is taken for the folder it was.
        struct stat dir {};
        const filelook::TFound there = filelook::through(folder, dir);
        if (there == filelook::TFound::Nothing || (there == filelook::TFound::File && !S_ISDIR(dir.st_mode))) return;
        // One that cannot be written (read-only media, no write permission)
        // is not written in this run, even once it is opened up: by then
        // another program may hold it.
        if (openError == EROFS || !writable(folder)) {
            unusable(TProblem::FolderNotWritable);
            return;
        }
        // The folder could be written, the lock cannot be taken: a second
        // program would find it free as well, and both would write.
        struct stat at {};
        if (filelook::at(path_, at) != filelook::TFound::File) {
            unusable(TProblem::CannotCreate);
        } else if (S_ISLNK(at.st_mode)) {
            unusable(TProblem::SymbolicLink);
        } else if (S_ISDIR(at.st_mode)) {
            unusable(TProblem::Directory);
        } else if (!S_ISREG(at.st_mode)) {
            unusable(TProblem::NotAFile);
        } else {
            unusable(TProblem::NotWritable);
        }
        return;
    }
    struct stat file {};
    // A look the disk refuses tells nothing of what was opened: the lock is
    // taken all the same, and what the file is asked again before the
    // first change (confirm()).
    const bool seen = filelook::open(fd, file);
    if (seen && !S_ISREG(file.st_mode)) {
        // A named pipe, a device: no lock to be had, nothing to write into.
        ::close(fd);
        unusable(TProblem::NotAFile);
        return;
    }

    for (const std::weak_ptr<TShared>& t : taken) {
        std::shared_ptr<TShared> same = t.lock();
        if (seen && same && same->owner == ownPid() && same->device == file.st_dev && same->inode == file.st_ino) {
            ::close(fd);
            shared_ = std::move(same);
            state_ = TState::Held;
            return;
        }
    }

    struct flock region = wholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &region) != 0) {
        if (errno == EAGAIN || errno == EACCES) {
            state_ = TState::HeldElsewhere;
            if (seen && file.st_nlink == 1) holder_ = parse(readText(fd));
        } else {
            // The file system keeps no locks (ENOLCK, EINVAL, EOPNOTSUPP).
            unusable(TProblem::NoLocks);
        }
        ::close(fd);
        return;
    }
    // A lock file this user can write in a folder it cannot (made before
    // the folder was closed to it): the folder is not written, as any that
    // cannot be, and the lock is left to a program that can.
    struct stat dir {};
    if (!writable(folder)) {
        ::close(fd);
        unusable(TProblem::FolderNotWritable);
        return;
    }
    // The folder at its name, which the lock is taken for. One the disk
    // would not show is the folder just opened where it was opened; else
    // it is asked again before the first change (confirm()), never taken
    // for one that cannot be written: that would hold the whole run to
    // review on one failed look.
    bool folderSeen = true;
    switch (filelook::through(folder, dir)) {
    case filelook::TFound::File: break;
    case filelook::TFound::Nothing:
        ::close(fd);
        unusable(TProblem::FolderNotWritable);
        return;
    case filelook::TFound::Unknown:
        if (openedSeen) {
            dir = opened;
        } else {
            folderSeen = false;
        }
        break;
    }
    shared_ = std::make_shared<TShared>();
    shared_->fd = fd;
    // The folder locked is the one at the name now, whose lock file was
    // taken: one swapped at the path in between is not held.
    if (folderFd.get() >= 0 && opened.st_dev == dir.st_dev && opened.st_ino == dir.st_ino) {
        shared_->folderFd = folderFd.release();
    }
    shared_->device = file.st_dev;
    shared_->inode = file.st_ino;
    shared_->seen = seen;
    shared_->folderSeen = folderSeen;
    shared_->folderDevice = dir.st_dev;
    shared_->folderInode = dir.st_ino;
    shared_->owner = ownPid();
    shared_->folderName = folderOf(path_);
    shared_->folderMode = dir.st_mode & 0666;
    shared_->user = ::geteuid();
    taken.push_back(shared_);
    state_ = TState::Held;
    if (seen) nameHolder(fd, file, folder);
}

bool TFolderLock::confirm()
{
    if (state_ != TState::Held) return false;
    const std::lock_guard<std::mutex> hold(takenGuard());
    lookFailure_ = 0;
    // Another folder at the name (the folder moved away, an empty one
    // mounted or made at its path) is not the database: nothing is made
    // there, the lock file least of all, until the folder opened is back.
    // A folder that is not there at all (a share that dropped, a disk taken
    // away) holds no other writer either: the write that follows fails with
    // that cause, and the lock is looked at again at the next one.
    struct stat folder {};
    switch (filelook::through(shared_->folderName, folder)) {
    case filelook::TFound::Nothing:
        if (errno == ENOENT) return true;
        break;
    case filelook::TFound::File:
        if (!shared_->folderSeen) {
            // The folder the start could not look at: the one at the name
            // now, whose lock file this process holds.
            shared_->folderSeen = true;
            shared_->folderDevice = folder.st_dev;
            shared_->folderInode = folder.st_ino;
            shared_->folderMode = folder.st_mode & 0666;
        }
        replaced_ = folder.st_dev != shared_->folderDevice || folder.st_ino != shared_->folderInode;
        if (replaced_) return false;
        break;
    case filelook::TFound::Unknown:
        if (!shared_->folderSeen) {
            lookFailure_ = errno;
            return false;
        }
        break;
    }
    // The disk would not say what lies at the name, or what the file taken
    // at the start is: the lock may well be this process's still. Taken
    // again it would be another open of the same file, which this process's
    // own lock keeps out, and the lock would pass for lost. This change is
    // refused with the disk's cause; the next one looks again.
    if (!shared_->seen) {
        struct stat held {};
        if (!filelook::open(shared_->fd, held)) {
            lookFailure_ = errno;
            return false;
        }
        if (!S_ISREG(held.st_mode)) {
            // No lock to be had on what was opened (a named pipe put at the
            // name as the start opened it): as a start that sees it.
            unusable(TProblem::NotAFile);
            return false;
        }
        shared_->device = held.st_dev;
        shared_->inode = held.st_ino;
        shared_->seen = true;
        nameHolder(shared_->fd, held, folderOf(path_));
    }
    struct stat at {};
    if (filelook::at(path_, at) == filelook::TFound::Unknown) {
        lookFailure_ = errno;
        return false;
    }
    if (S_ISREG(at.st_mode) && at.st_dev == shared_->device && at.st_ino == shared_->inode) return true;
    // Deleted, renamed away or replaced (a sync tool writes a copy and
    // renames it over the name): the lock this process holds is on a file
    // no other program opens any more. Taken again at the name when it is
    // free, as a start takes it; another program that started meanwhile
    // holds it, and this one stops writing.
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    struct stat file {};
    struct flock region = wholeFile(F_WRLCK);
    const bool regular = fd >= 0 && filelook::open(fd, file) && S_ISREG(file.st_mode);
    if (regular && ::fcntl(fd, F_OFD_SETLK, &region) == 0) {
        ::close(shared_->fd);
        shared_->fd = fd;
        shared_->device = file.st_dev;
        shared_->inode = file.st_ino;
        // Under the folder's own lock no other program wrote meanwhile:
        // what was read stays true.
        if (shared_->folderFd < 0) ++shared_->taken;
        nameHolder(fd, file, folderOf(path_));
        return true;
    }
    const bool heldByAnother = regular && (errno == EAGAIN || errno == EACCES);
    if (fd >= 0) ::close(fd);
    // The folder's own lock keeps every other program of this kind out: a
    // lock file that cannot be made again now (a full disk, a folder at its
    // name) lets none in. Only a program that takes the lock file alone may
    // hold the one at the name.
    if (shared_->folderFd >= 0 && !heldByAnother) return true;
    shared_->lost = shared_->folderFd >= 0;
    state_ = TState::Lost;
    return false;
}

unsigned TFolderLock::timesTaken() const
{
    if (!shared_) return 0;
    const std::lock_guard<std::mutex> hold(takenGuard());
    return shared_->taken;
}

void TFolderLock::shareLikeFolder(int fd, const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string_view folder = slash == std::string::npos ? std::string_view(".")
                                    : slash == 0               ? std::string_view("/")
                                                               : std::string_view(path).substr(0, slash);
    // A held folder found by the name its files are made under is known
    // without reading its status; under another name (a relative one, say)
    // it is found by what the system says it is.
    std::optional<std::pair<mode_t, uid_t>> wanted;
    const auto heldFolder = [&](const auto& same) {
        const std::lock_guard<std::mutex> hold(takenGuard());
        for (const std::weak_ptr<TShared>& t : TRegistry::taken()) {
            const std::shared_ptr<TShared> shared = t.lock();
            if (shared && shared->owner == ownPid() && shared->folderSeen && same(*shared)) {
                wanted.emplace(shared->folderMode, shared->user);
                return;
            }
        }
    };
    heldFolder([&](const TShared& shared) { return shared.folderName == folder; });
    struct stat file {};
    if (fd < 0 || !filelook::open(fd, file) || !S_ISREG(file.st_mode) || file.st_nlink != 1) return;
    if (!wanted) {
        struct stat dir {};
        if (filelook::through(folderOf(path), dir) != filelook::TFound::File) return;
        heldFolder([&](const TShared& shared) {
            return shared.folderDevice == dir.st_dev && shared.folderInode == dir.st_ino;
        });
        if (!wanted) return;
    }
    // Another user's file is left as it is; one that carries the folder's
    // mode already needs no change.
    if (file.st_uid != wanted->second || (file.st_mode & 07777) == wanted->first) return;
    ::fchmod(fd, wanted->first);
}

namespace {

// The file names claimed by claimFiles, each as often as it was claimed.
std::vector<std::string>& claimedFiles()
{
    static std::vector<std::string> claimed;
    return claimed;
}

}  // namespace

bool TFolderLock::mayWrite(const std::string& path)
{
    const std::string folder = folderOf(path);
    dev_t folderDevice = 0;
    ino_t folderInode = 0;
    dev_t lockDevice = 0;
    ino_t lockInode = 0;
    bool held = false;
    bool folderSeen = true;
    bool folderHeld = false;
    bool claimed = false;
    {
        const std::lock_guard<std::mutex> hold(takenGuard());
        for (const std::weak_ptr<TShared>& t : TRegistry::taken()) {
            const std::shared_ptr<TShared> shared = t.lock();
            if (!shared || shared->owner != ownPid() || shared->folderName != folder) continue;
            held = true;
            folderSeen = shared->folderSeen;
            folderDevice = shared->folderDevice;
            folderInode = shared->folderInode;
            lockDevice = shared->device;
            lockInode = shared->inode;
            folderHeld = shared->folderFd >= 0 && !shared->lost;
            break;
        }
        if (!held) return true;
        for (const std::string& prefix : claimedFiles()) {
            if (path.compare(0, prefix.size(), prefix) == 0) claimed = true;
        }
    }
    // A folder that is not there is written by no one: the write fails
    // with that cause.
    struct stat dir {};
    if (filelook::through(folder, dir) != filelook::TFound::File) return true;
    // A folder the start could not look at is the one at the name, as
    // confirm() takes it before the first change.
    if (folderSeen && (dir.st_dev != folderDevice || dir.st_ino != folderInode)) {
        errno = ESTALE;
        return false;
    }
    if (claimed || folderHeld) return true;
    struct stat at {};
    const std::string lock = (folder + "/") + kFileName;
    switch (filelook::at(lock, at)) {
    case filelook::TFound::File:
        if (S_ISREG(at.st_mode) && at.st_dev == lockDevice && at.st_ino == lockInode) return true;
        break;
    case filelook::TFound::Nothing: break;
    // The disk's own cause: a lock file that could not be looked at is
    // not known to be another's.
    case filelook::TFound::Unknown: return false;
    }
    errno = ENOLCK;
    return false;
}

void TFolderLock::claimFiles(const std::string& prefix)
{
    const std::lock_guard<std::mutex> hold(takenGuard());
    claimedFiles().push_back(prefix);
}

void TFolderLock::releaseFiles(const std::string& prefix)
{
    const std::lock_guard<std::mutex> hold(takenGuard());
    std::vector<std::string>& claimed = claimedFiles();
    const auto it = std::find(claimed.begin(), claimed.end(), prefix);
    if (it != claimed.end()) claimed.erase(it);
}

bool TFolderLock::holdsFolder() const
{
    if (!shared_) return false;
    const std::lock_guard<std::mutex> hold(takenGuard());
    return shared_->folderFd >= 0;
}

void TFolderLock::useFolderLocks(bool use)
{
    folderLocksUsed() = use;
}

void TFolderLock::unusable(TProblem problem)
{
    state_ = TState::Unusable;
    problem_ = problem;
}

TFolderLock::~TFolderLock() = default;
