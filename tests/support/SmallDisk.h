#pragma once
// A real small disk: a tmpfs of the given size (and inodes) mounted on a
// folder while the object lives, for the roads that must meet a disk with
// room, a full one and one out of inodes. Mounting needs root; a test
// skips when it cannot be had.
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The temporary files of a replacement in folder: none stays once a
// refused write is over, or the disk keeps losing room to them.
inline std::vector<std::string> temporaryFilesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp") != std::string::npos) found.push_back(name);
    }
    return found;
}

class TSmallDisk {
public:
    // flags: the mount's own (MS_RDONLY: a disk nothing can be written on).
    TSmallDisk(const std::filesystem::path& folder, const std::string& options, unsigned long flags = 0)
        : folder_(folder)
    {
        std::filesystem::create_directories(folder_);
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", flags, options.c_str()) == 0;
    }
    ~TSmallDisk()
    {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::filesystem::path& folder() const { return folder_; }

    // Takes every byte left with one file.
    void fillBytes() const
    {
        const int fd = ::open((folder_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return;
        static const char block[65536] = {};
        while (::write(fd, block, sizeof block) > 0) {
        }
        ::close(fd);
    }
    // Takes every byte left but room (as the disk counts it, in whole
    // pages), with the same file.
    void leaveBytes(off_t room) const
    {
        fillBytes();
        struct stat filler {};
        if (::stat((folder_ / "filler").c_str(), &filler) != 0) return;
        if (::truncate((folder_ / "filler").c_str(), filler.st_size > room ? filler.st_size - room : 0) != 0) return;
    }
    // Takes every inode left with empty files.
    void fillInodes() const
    {
        for (int i = 0;; ++i) {
            const int fd = ::open((folder_ / ("inode" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC,
                                  0644);
            if (fd < 0) return;
            ::close(fd);
        }
    }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};
