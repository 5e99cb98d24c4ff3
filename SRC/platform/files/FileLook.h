#pragma once
// Every look the program takes at a file of its folders, whatever call
// takes it, tells here "nothing there" from "the disk would not say": a
// failing disk or a share that lost its server answers a look with an
// error that says nothing of the file, and a file taken for missing, for
// another hand's or for one of the wrong kind on such an answer turns one
// failed call into a false story (a list rebuilt over the stored one, a
// change refused as another program's, a study opened read-only for good).
// A look that failed so refuses the one action it belongs to, with the
// disk's cause; the next action looks again.
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace filelook {

enum class TFound {
    // A file (of any kind) is at the name; its status is filled in.
    File,
    // No file has the name (nor can: a part of the path is no folder).
    Nothing,
    // The disk would not say; errno holds its cause.
    Unknown,
};

// What lies at path, the name itself (a link is not followed).
TFound at(const std::string& path, struct stat& file);
// What lies at path, through a link at the name to what it names.
TFound through(const std::string& path, struct stat& file);
// Whether a file (of any kind) is at path, through a link, for a reader
// that takes nothing there as a file not yet made: a look the disk would
// not answer throws EOpenError naming path with the disk's cause, as the
// opening the look stands for would have failed.
bool there(const std::string& path);
// The same, with the file's status filled in where one is there.
bool there(const std::string& path, struct stat& file);

// What the file open as fd is: true, or false with errno when the disk
// would not say.
bool open(int fd, struct stat& file);

// What an entry of a folder's listing is, through a link: File with
// regular telling whether it is a regular file (by the listing's own
// word where it gives one, else by a look), Nothing, or Unknown with
// errno.
TFound entry(const std::filesystem::directory_entry& listed, bool& regular);

// Whether this user may write the file (or folder) at path: Yes, No (its
// permissions, a read-only disk), Nothing at the name, or Unknown with
// errno when the disk would not say.
enum class TWritable { Yes, No, Nothing, Unknown };
TWritable writable(const std::string& path);

// Whether a failed call's cause tells that nothing is at the name (as
// against the disk's own failure, which tells nothing of the file).
bool nothingThere(int error);

}  // namespace filelook
