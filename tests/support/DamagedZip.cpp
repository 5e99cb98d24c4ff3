/*
 * Makes damaged zip archives for tests, either by reading entries with minizip and writing them
 * back or by patching bytes of the archive file. rewriteEntry copies each entry in its deflated
 * form, so the change callback can replace the stored bytes while the claimed size and crc stay
 * whatever the callback leaves. alterToEndEarly finds where the entry's deflate data begins and
 * tries flipping 64-byte windows, keeping the first one that inflateRaw shows still ends cleanly
 * but short. alterLocalHeader flips one byte of the first matching local header. Every failure
 * throws std::runtime_error through require.
 */
#include "support/DamagedZip.h"

#include "support/TempDir.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <stdexcept>
#include <vector>

namespace damagedzip {

namespace {

void require(bool ok, const char* what)
{
    if (!ok) throw std::runtime_error(std::string("damaged zip: ") + what);
}

// Inflates raw deflate data; answers zlib's last result and the bytes made.
int inflateRaw(const std::string& deflated, std::uint64_t& made)
{
    z_stream s {};
    // Negative window bits select raw deflate with no zlib header, the form an entry's data takes
    // inside the archive.
    inflateInit2(&s, -MAX_WBITS);
    std::vector<unsigned char> out(1 << 16);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    s.avail_in = static_cast<uInt>(deflated.size());
    int result = Z_OK;
    // Only the count of bytes made matters, so the 64 KiB buffer is reused on each pass; the loop
    // ends at Z_STREAM_END or at any error, such as damaged data or input running out.
    while (result == Z_OK) {
        s.next_out = out.data();
        s.avail_out = static_cast<uInt>(out.size());
        result = inflate(&s, Z_NO_FLUSH);
    }
    made = s.total_out;
    inflateEnd(&s);
    return result;
}

}  // namespace

std::string deflate(const std::string& bytes)
{
    z_stream s {};
    require(deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK, "deflate");
    // deflateBound leaves room for the whole output, so a single Z_FINISH call can reach
    // Z_STREAM_END as required below.
    std::string out(deflateBound(&s, bytes.size()), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    s.avail_in = static_cast<uInt>(bytes.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    require(::deflate(&s, Z_FINISH) == Z_STREAM_END, "deflate");
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

std::uint32_t crcOf(const std::string& bytes)
{
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

void rewriteEntry(const std::string& zipPath, const std::string& outPath, const std::string& entry,
                  const std::function<void(TStoredEntry&)>& change)
{
    unzFile in = unzOpen(zipPath.c_str());
    require(in != nullptr, "open");
    unz_global_info global {};
    unzGetGlobalInfo(in, &global);
    // One extra byte for the terminating nul that unzGetGlobalComment writes, trimmed off
    // afterwards.
    std::string comment(global.size_comment + 1, '\0');
    unzGetGlobalComment(in, comment.data(), global.size_comment + 1);
    comment.resize(global.size_comment);
    zipFile out = zipOpen(outPath.c_str(), 0);
    require(out != nullptr, "create");
    for (int more = unzGoToFirstFile(in); more == UNZ_OK; more = unzGoToNextFile(in)) {
        char name[257] = {};
        unz_file_info info {};
        unzGetCurrentFileInfo(in, &info, name, 256, nullptr, 0, nullptr, 0);
        int method = 0;
        int level = 0;
        // The last argument opens the entry raw, so reads yield the deflated bytes, and method and
        // level are carried over to the copy.
        require(unzOpenCurrentFile2(in, &method, &level, 1) == UNZ_OK, "read");
        TStoredEntry stored;
        stored.size = info.uncompressed_size;
        stored.crc = static_cast<std::uint32_t>(info.crc);
        std::vector<char> buffer(16384);
        for (int n; (n = unzReadCurrentFile(in, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0;) {
            stored.deflated.append(buffer.data(), static_cast<size_t>(n));
        }
        unzCloseCurrentFile(in);
        if (entry == name) change(stored);
        zip_fileinfo times {};
        times.dosDate = info.dosDate;
        times.tmz_date.tm_sec = info.tmu_date.tm_sec;
        times.tmz_date.tm_min = info.tmu_date.tm_min;
        times.tmz_date.tm_hour = info.tmu_date.tm_hour;
        times.tmz_date.tm_mday = info.tmu_date.tm_mday;
        times.tmz_date.tm_mon = info.tmu_date.tm_mon;
        times.tmz_date.tm_year = info.tmu_date.tm_year;
        // The final 1 writes raw: the bytes go in as already compressed, and zipCloseFileInZipRaw
        // records stored.size and stored.crc as given instead of computing them.
        require(zipOpenNewFileInZip2(out, name, &times, nullptr, 0, nullptr, 0, nullptr, method, level, 1) == ZIP_OK,
                "write");
        require(zipWriteInFileInZip(out, stored.deflated.data(), static_cast<unsigned>(stored.deflated.size())) ==
                    ZIP_OK,
                "write");
        require(zipCloseFileInZipRaw(out, static_cast<uLong>(stored.size), stored.crc) == ZIP_OK, "write");
    }
    unzClose(in);
    require(zipClose(out, comment.c_str()) == ZIP_OK, "close");
}

std::uint64_t alterToEndEarly(const std::string& zipPath, const std::string& entry)
{
    unzFile in = unzOpen(zipPath.c_str());
    require(in != nullptr, "open");
    unz_file_info info {};
    require(unzLocateFile(in, entry.c_str(), 0) == UNZ_OK, "no such entry");
    unzGetCurrentFileInfo(in, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    require(unzOpenCurrentFile(in) == UNZ_OK, "read");
    // The file offset where the entry's deflated data starts, known only once the entry is open.
    const std::uint64_t at = unzGetCurrentFileZStreamPos64(in);
    unzCloseCurrentFile(in);
    unzClose(in);

    std::string bytes = readFileBytes(zipPath);
    const std::string deflated = bytes.substr(at, info.compressed_size);
    constexpr size_t kAltered = 64;
    // Windows start at the middle and step 97 bytes; for 1000 bytes of data they start at 500,
    // 597, 694, 791 and 888.
    for (size_t from = deflated.size() / 2; from + kAltered < deflated.size(); from += 97) {
        std::string altered = deflated;
        for (size_t i = from; i < from + kAltered; ++i) altered[i] = static_cast<char>(~altered[i]);
        std::uint64_t made = 0;
        // A window that causes a data error, or one that still inflates to the full claimed size,
        // is skipped.
        if (inflateRaw(altered, made) == Z_STREAM_END && made < info.uncompressed_size) {
            // The altered data has the original length, so every byte after it stays in place.
            bytes.replace(at, altered.size(), altered);
            writeFileBytes(zipPath, bytes);
            return info.uncompressed_size - made;
        }
    }
    return 0;
}

void alterLocalHeader(const std::string& zipPath, const std::string& entry, size_t offset)
{
    std::string bytes = readFileBytes(zipPath);
    const std::string signature("PK\x03\x04", 4);
    for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1)) {
        // A local header has 30 fixed bytes before the entry name, so the name is compared there.
        if (bytes.compare(at + 30, entry.size(), entry) != 0) continue;
        bytes[at + offset] = static_cast<char>(bytes[at + offset] ^ 0x5a);
        writeFileBytes(zipPath, bytes);
        return;
    }
    require(false, "no local header of that entry");
}

}  // namespace damagedzip
