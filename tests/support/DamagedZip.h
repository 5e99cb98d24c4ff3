#pragma once
// Archives damaged the ways disks and transfers damage them: an entry's
// deflated bytes replaced while it keeps the size and check sum it claims,
// or altered in place.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace damagedzip {

// An entry as the archive stores it.
struct TStoredEntry {
    std::string deflated;     // raw deflate data
    std::uint64_t size = 0;   // the size it claims
    std::uint32_t crc = 0;    // the check sum it claims
};

// Raw deflate of bytes at the default level, as the archive writer packs them.
std::string deflate(const std::string& bytes);
std::uint32_t crcOf(const std::string& bytes);

// Copies the archive to outPath (entry names, times and the comment kept),
// letting change alter the stored form of the named entry.
void rewriteEntry(const std::string& zipPath, const std::string& outPath, const std::string& entry,
                  const std::function<void(TStoredEntry&)>& change);

// Alters 64 bytes of the named entry's deflated data in place, at the first
// place past its middle where the data still inflates to a clean end, but to
// fewer bytes than the entry claims. Answers how many bytes short it then
// inflates; 0 when no such place was found.
std::uint64_t alterToEndEarly(const std::string& zipPath, const std::string& entry);

// Changes one byte of the named entry's local header (offset 0: its
// signature; 18 to 21: the compressed size it claims), so that the header
// no longer agrees with the archive's directory.
void alterLocalHeader(const std::string& zipPath, const std::string& entry, size_t offset);

}  // namespace damagedzip
