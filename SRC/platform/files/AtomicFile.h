#pragma once
// Replacing a file so that a kill, a power cut or a full disk leaves either
// the old file or the new one, never an empty or half-written one: the new
// bytes go to a temporary file in the same folder (so the rename stays on
// one file system), every write is checked, the data is flushed and synced,
// and only then does the rename put it in place.
//
// Failures answer false with errno describing the cause; each caller throws
// its own text, because the files report failures in different words.
//
// In a folder whose lock this process took, nothing is made or put in place
// unless the folder at the name is still the one locked and its lock still
// this process's (TFolderLock::mayWrite): the opening and the commit fail
// then, errno ESTALE or ENOLCK.
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

// Which file lies at a name as it was looked at: the file itself (its
// device and inode), its size and when its bytes were written, and when it
// last changed at all (which every rename sets too). A file put at the
// name since is another even where it took the inode of a file removed
// meanwhile: a writer puts a table in place as a new file, and a folder's
// files are removed and made again quickly enough for the system to give
// the same inode again. A name with no file has the identity of none
// (present false).
struct TFileIdentity {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    long long size = 0;
    long long writtenSeconds = 0;
    long writtenNanoseconds = 0;
    long long changedSeconds = 0;
    long changedNanoseconds = 0;
    // The disk's cause when the name could not be looked at (a failing
    // disk, a share that lost its server): nothing is known of the file
    // there, and a commit over it is refused with that cause until the
    // name is looked at again.
    int unseen = 0;

    bool operator==(const TFileIdentity&) const = default;
};

class TAtomicFile {
public:
    // Opens the temporary file beside path; isOpen tells whether that worked.
    explicit TAtomicFile(std::string path);
    // Without a commit the temporary file is removed and the old file stays.
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    bool isOpen() const { return stream_ != nullptr; }
    // For writers that fill the file bit by bit; null when not open.
    std::FILE* stream() const { return stream_; }
    // Where the new bytes lie until the commit, for writers and readers that
    // take a path (a file checked before it is put in place); empty when
    // not open. What is written there through another handle is synced by
    // the commit all the same.
    const std::string& temporaryPath() const { return temporary_; }
    // A checked write of the whole of bytes.
    bool write(std::string_view bytes);
    // Flushes, syncs, closes and renames over the target. After a failure
    // the temporary file is gone and the target is as it was. syncFolder
    // false leaves the folder's entry to the system: a kill cannot undo the
    // rename, and a power cut brings back the old file whole, which suits a
    // file whose partner files tell the next opening what was lost.
    bool commit(bool syncFolder = true);
    // The commit for a file that must not replace one: the new file is put
    // in place only where no file has the name, else false with errno
    // EEXIST and the temporary file gone. The folder is synced.
    bool place();
    // The commit for a file written from what another file at the name
    // held when it was read (expected, as atomicfile::identityOf took it
    // before the reading, or as the last such commit left it): the new file
    // is put in place only over that very file, or only where no file is
    // when none was expected. A file another program put at the name
    // meanwhile stays there as it is: false with errno ENOLCK (EISDIR for
    // a folder at the name, as a rename over it is refused), the temporary
    // file gone. On success expected becomes the new file's
    // identity. A name the disk will not let be looked at (a failing disk,
    // a share that lost its server) refuses it with the disk's cause, as no
    // other hand's file. Where the file system can swap two names (a local disk),
    // the swap itself tells what was put aside; where it cannot (some
    // shares), the name is looked at just before the rename, which leaves
    // the moment between the two open.
    bool commitOver(TFileIdentity& expected);
    // The commit's first half, for a file put in place together with
    // another: flushes, syncs and closes the temporary file, which then
    // holds every byte on disk, and leaves the rename to commit. After a
    // failure the temporary file is gone and the target is as it was.
    bool prepare();
    // The temporary file stays where it lies when the file is given up
    // (this object goes without a commit, or a commit fails), closed, for
    // the caller to decide about by its name (temporaryPath, taken before):
    // a file whose name tells the next start what a stopped action left
    // must not go while what it tells of stays.
    void keepWhenGivenUp() { keep_ = true; }

private:
    void discard();

    std::string path_;
    std::string temporary_;
    std::FILE* stream_ = nullptr;
    bool failed_ = false;
    bool prepared_ = false;
    bool keep_ = false;
};

namespace atomicfile {

// The cause a commit over an expected file (or a removal of one) is
// refused with when another file lies at the name while the folder's lock
// is still this process's: a sync tool, the operator or another program
// put it there. A code no file call gives.
inline constexpr int kReplacedAtItsName = ENOTUNIQ;

// The whole file replaced by bytes; false (errno set) when it could not be.
bool replace(const std::string& path, std::string_view bytes);

// The identity of the file at path now (no link followed); that of none
// when no file has the name; one unseen, with the disk's cause, when the
// disk would not say.
TFileIdentity identityOf(const std::string& path);

// The file at path removed only when it is the expected one; otherwise
// false with errno as TAtomicFile::commitOver refuses and the file at the
// name left there. On success expected becomes that of none.
bool removeOver(const std::string& path, TFileIdentity& expected);

// Puts back at path what this process's swaps displaced and could not give
// back (their swap back refused), while the file at the name is still the
// one the swap put there; true when none is left to put back.
bool putBackDisplaced(const std::string& path);

// Whether a swap of this process at path left what it displaced aside.
bool displacedLeftAt(const std::string& path);

// The longest file name, in bytes, that a replacement can write in folder:
// the longest name the folder's file system takes, less the room the
// temporary file's name needs beside it.
int longestName(const std::string& folder);

// A temporary name beside path, named as the temporary files of a
// replacement are: once this process is gone, removeAbandoned takes a file
// of that name away.
std::string temporaryPathOf(const std::string& path);

// Removes the temporary files that a process killed in the middle of a
// replacement left in folder; those of a process still running are kept
// (a process that has the killed one's number, started after the file
// was last changed, is not its writer). Only the temporary files of the
// caller's own files go, those whose file's name ownFile takes ("STUDIES"
// for "STUDIES.tmp12.3"), and only regular files: a folder may hold the
// operator's files and other programs' too, named alike.
// Every name left in the folder is handed to other, so that a caller that
// must look through a large folder anyway does it in the same walk, and
// every name removed to removed. Answers how many were removed. What a
// killed swap displaced (its mark beside it) is put back at its name
// instead, where displacedWhole (when given) finds it whole, and counts as
// removed once nothing of the swap is left. A swap's writer is judged as
// the file beside its mark names it (computer, boot, process and its
// start, and its lock); by the number in the mark's name where none does.
// Whether the file at file reads whole as the file at path (an index) is
// read, nullopt when it cannot be read now (a disk error): what a killed
// swap left at its temporary name goes back to path only when it does, and
// stays marked where that cannot be told.
// A gone writer's temporary file (no swap's) that settledByCaller takes
// stays where it is, handed to it alone: one that tells the caller what
// to finish, which must stay until it is finished.
using TDisplacedCheck = std::function<std::optional<bool>(const std::string& path, const std::string& file)>;

int removeAbandoned(const std::string& folder, const std::function<bool(std::string_view)>& ownFile,
                    const std::function<void(std::string_view)>& other = {},
                    const std::function<void(std::string_view)>& removed = {},
                    const TDisplacedCheck& displacedWhole = {},
                    const std::function<bool(std::string_view)>& settledByCaller = {});

// The same for the temporary files of the one file path, in a folder that
// holds other files of the operator's (where a backup archive is written):
// only names made from path's own are looked at.
int removeAbandonedOf(const std::string& path);

// Whether the file name in folder is a temporary file whose writer is gone,
// as removeAbandoned judges one by the process number in its name.
bool writerGone(const std::string& folder, std::string_view name);

}  // namespace atomicfile
