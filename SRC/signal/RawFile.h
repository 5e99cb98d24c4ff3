#pragma once
// Positioned reads and writes on an open study file. Every call states its
// offset (reads and appends alternate freely on the same file) and every
// failure is raised with the file classes' fixed texts, so a full disk can
// never pass for a recorded sample.
#include <cstddef>
#include <cstdint>
#include <string>

namespace rawfile {

// Opens for reading and writing: mode 1 creates or truncates, mode 0 needs an
// existing file; mode 2 opens an existing file for reading only (a write
// then fails with "error writing file"). Throws "error creating file" / "error opening file";
// a file the disk has no room for fails with an EDiskFullError of the same text.
int open(const std::string& fileName, int mode);
void close(int fd);

// Current size in bytes; throws "error reading file" (an EReadError with the
// file and the cause) when it cannot be told.
std::int64_t size(int fd);

// Writes all bytes at `offset`; throws "error writing file" on any failure.
// `written` (optional) receives how many bytes reached the file before it,
// so a caller can account for whole records written ahead of a failure.
void writeAt(int fd, const void* bytes, std::size_t count, std::int64_t offset,
             std::size_t* written = nullptr);

// Reads up to `count` bytes at `offset`; fewer only at the end of the file.
// Throws "error reading file" on an I/O error, as an EReadError with the file
// and the cause.
std::size_t readAt(int fd, void* bytes, std::size_t count, std::int64_t offset);

} // namespace rawfile
