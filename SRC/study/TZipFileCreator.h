#pragma once
// Writes a study archive: a list of files and a global comment packed into
// one zip file (deflate, default level), entries named by the files' own
// names without their folders.
#include <string>
#include <vector>

class TZipFileCreator {
public:
    TZipFileCreator() = default;

    void SetComment(const std::string& comment) { comment_ = comment; }
    // Nothing is opened or checked until the archive is written.
    void AddFile(const std::string& path) { files_.push_back(path); }
    // Throws EAppError "Cannot create zip file" / "Cannot write zip file"
    // (an EDiskFullError of the same text, naming the archive's folder, when
    // the disk had no room), or the file error of a file that cannot be
    // read. A failed archive is removed, so nobody mistakes it for a
    // complete one, and an archive that was there before stays whole.
    void SaveToFile(const std::string& zipPath);

private:
    std::vector<std::string> files_;
    std::string comment_;
};
