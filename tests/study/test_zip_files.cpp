/*
 * Tests the zip archive writer and reader against each other. Each test builds files in its own
 * temporary folder, archives them with TZipFileCreator, and opens the result with
 * TZipFileExtractor. The extractor is read in two ways. One walks the entries in order with
 * GetNextFilename and ExtractNextFile; the other finds a single entry by name with
 * LocateAndExtractFile. The failure tests check which exception type is thrown, the error number
 * and path or folder it carries, and that the target folder holds no partial archive afterwards.
 * Damaged archives are made by rewriting one entry of a sound archive with the damagedzip helpers.
 */
#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "study/TZipFileCreator.h"
#include "study/TZipFileExtractor.h"
#include "support/DamagedZip.h"
#include "support/ErrorText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh TTempDir. makeFile returns the full path, so its result can go straight
// to AddFile.
class ZipFiles : public ::testing::Test {
protected:
    std::string makeFile(const std::string& rel, const std::string& bytes)
    {
        // rel may name subfolders such as "a/00000001.ecg", so the parent folders must exist
        // before the write.
        std::filesystem::create_directories(std::filesystem::path(dir.file(rel)).parent_path());
        writeFileBytes(dir.file(rel), bytes);
        return dir.file(rel);
    }
    TTempDir dir;
};

TEST_F(ZipFiles, roundTripsEntriesInOrderWithTheExactComment)
{
    std::string big(100000, '\0');
    // Fills the buffer with varied bytes so the round trip checks real data and not only zeros;
    // for example, i = 40 gives 280 % 251 = 29.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
    TZipFileCreator zip;
    zip.AddFile(makeFile("a/00000001.ecg", big));
    // Entries come back under the bare file name, so both of these read as "00000001.ecg" in the
    // loop below.
    zip.AddFile(makeFile("b/00000001.ecg", "second"));  // same name, other folder: two entries
    zip.AddFile(dir.file("b/00000001.ecg"));              // the same file twice: stored twice
    const std::string comment = "[ergoArchive]\r\nStudyID=1\r\n";
    zip.SetComment(comment);
    zip.SaveToFile(dir.file("out.zip"));

    TZipFileExtractor ex(dir.file("out.zip"));
    EXPECT_EQ(ex.GetComment(), comment);
    ASSERT_EQ(ex.GetFileCount(), 3);
    const std::string expected[] = {big, "second", "second"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ex.GetNextFilename(), "00000001.ecg");
        const std::string out = dir.file("x" + std::to_string(i));
        ex.ExtractNextFile(out);
        EXPECT_EQ(readFileBytes(out), expected[i]) << i;
    }
    // After the three entries the extractor is past the end, so this call creates no file, as the
    // next line checks.
    ex.ExtractNextFile(dir.file("past-the-end"));  // nothing happens
    EXPECT_FALSE(std::filesystem::exists(dir.file("past-the-end")));

    // The external integrity test runs only where an unzip command exists, so the test still
    // passes on machines without it.
    if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("unzip -tqq '" + dir.file("out.zip") + "' >/dev/null").c_str()), 0);
    }
}

TEST_F(ZipFiles, locatesEntriesIgnoringLetterCase)
{
    TZipFileCreator zip;
    zip.AddFile(makeFile("00000007.Study", "<ergoStudy/>"));
    zip.SaveToFile(dir.file("s.zip"));
    TZipFileExtractor ex(dir.file("s.zip"));
    EXPECT_TRUE(ex.LocateAndExtractFile("00000007.STUDY", dir.file("got")));
    EXPECT_EQ(readFileBytes(dir.file("got")), "<ergoStudy/>");
    // A name that is not in the archive gives false rather than an exception.
    EXPECT_FALSE(ex.LocateAndExtractFile("00000008.study", dir.file("none")));
    EXPECT_TRUE(ex.GetComment().empty());
}

TEST_F(ZipFiles, extractedFilesCarryTheEntryTime)
{
    const std::string src = makeFile("t.events", "x");
    // The first timespec is the access time, left alone by UTIME_OMIT. The second sets the
    // modification time that the archive must carry.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, src.c_str(), times, 0), 0);
    TZipFileCreator zip;
    zip.AddFile(src);
    zip.SaveToFile(dir.file("t.zip"));
    TZipFileExtractor ex(dir.file("t.zip"));
    ex.ExtractNextFile(dir.file("t.out"));
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("t.out").c_str(), &st), 0);
    // DOS times have a two-second step.
    EXPECT_NEAR(static_cast<double>(st.st_mtime), 1600000000.0, 2.0);
}

TEST_F(ZipFiles, emptyArchive)
{
    TZipFileCreator zip;
    zip.SetComment("[ergoArchive]\r\n");
    zip.SaveToFile(dir.file("e.zip"));
    TZipFileExtractor ex(dir.file("e.zip"));
    EXPECT_EQ(ex.GetFileCount(), 0);
    EXPECT_EQ(ex.GetComment(), "[ergoArchive]\r\n");
    EXPECT_FALSE(ex.LocateAndExtractFile("x", dir.file("x")));
    ex.ExtractNextFile(dir.file("nothing"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("nothing")));
    // On an empty archive, asking for a name throws, while ExtractNextFile just above quietly does
    // nothing.
    EXPECT_EQ(errorText<EAppError>([&] { ex.GetNextFilename(); }), "Cannot read zip file");
}

TEST_F(ZipFiles, failuresAreReportedAndLeaveNoHalfArchive)
{
    // A folder that is not there: the system's cause and that folder.
    TZipFileCreator bad;
    try {
        bad.SaveToFile(dir.file("no/such/dir/a.zip"));
        ADD_FAILURE() << "an archive made in a folder that is not there";
    } catch (const EWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create zip file");
        // The error number and the folder are those of the missing parent folder, not of the
        // archive name.
        EXPECT_EQ(e.error(), ENOENT);
        EXPECT_EQ(e.folder(), dir.file("no/such/dir"));
    }
    // The target is the temporary folder itself, a directory, which fails with the same message.
    EXPECT_EQ(errorText<EAppError>([&] { bad.SaveToFile(dir.path().string()); }), "Cannot create zip file");

    // An archive that cannot be read is said in the program's words, naming
    // it: the system's cause, or damaged.
    EXPECT_EQ(errorText<EAppError>([&] { TZipFileExtractor ex(dir.file("absent.zip")); }),
              "No se puede abrir el archivo " + dir.file("absent.zip") + ": el archivo no existe.");
    writeFileBytes(dir.file("junk.zip"), "this is not a zip file at all");
    EXPECT_EQ(errorText<EAppError>([&] { TZipFileExtractor ex(dir.file("junk.zip")); }),
              "No se puede leer el archivo " + dir.file("junk.zip") + ": el archivo está dañado.");
}

// A file to be archived that will not open or read is that file's failure,
// said with the file and the system's cause, never as the archive's
// folder's; no archive is left.
TEST_F(ZipFiles, aFileThatWillNotOpenOrRead_isSaidAsThatFilesFailure)
{
    const std::string absent = dir.file("absent.class");
    const std::string folder = dir.file("00000001.events");
    fs::create_directories(folder);
    // A missing file fails to open with ENOENT, while a folder opens but fails on read with
    // EISDIR. That is why each case expects a different exception type.
    const struct {
        const char* name;
        std::string path;
        bool opens;
        int error;
    } cases[] = {{"not there", absent, false, ENOENT}, {"a folder by that name", folder, true, EISDIR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZipFileCreator zip;
        zip.AddFile(makeFile("ok.beats", "data"));
        zip.AddFile(c.path);
        fs::create_directories(dir.file("backup"));
        const std::string target = dir.file("backup/m.zip");
        try {
            zip.SaveToFile(target);
            ADD_FAILURE() << "archived";
        } catch (const EOpenError& e) {
            EXPECT_FALSE(c.opens) << e.what();
            EXPECT_EQ(e.path(), c.path);
            EXPECT_EQ(e.error(), c.error);
        } catch (const EReadError& e) {
            EXPECT_TRUE(c.opens) << e.what();
            EXPECT_EQ(e.path(), c.path);
            EXPECT_EQ(e.error(), c.error);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not said as the file's failure: " << e.what();
        }
        // A count of zero shows that the archive begun before the failing file was removed.
        EXPECT_EQ(filesIn(dir.file("backup")), 0u);
    }
}

// A disk without room is told as such, with the archive's folder, and the
// half-written archive is removed.
TEST_F(ZipFiles, aFullDisk_isSaidWithTheArchivesFolder_andLeavesNoArchive)
{
    // Seeded random bytes barely compress, so 200000 of them stay far above the 4096-byte file
    // size limit set below.
    std::mt19937 noise(7);
    std::string recording(200000, '\0');
    for (char& c : recording) c = static_cast<char>(noise());
    TZipFileCreator zip;
    zip.AddFile(makeFile("study/00000001.ecg", recording));
    fs::create_directories(dir.file("backup"));
    const std::string target = dir.file("backup/a.zip");
    try {
        // The size limit applies only while the save runs, so the write runs out of room partway
        // through the archive.
        withFileSizeLimit(4096, [&] { zip.SaveToFile(target); });
        ADD_FAILURE() << "archived onto a full disk";
    } catch (const EDiskFullError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write zip file");
        EXPECT_EQ(e.folder(), dir.file("backup"));
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not said as a full disk: " << e.what();
    }
    EXPECT_EQ(filesIn(dir.file("backup")), 0u);
}

// An entry whose data does not give back exactly what it claims, in size and
// check sum, is refused; minizip itself checks the sum only of an entry read
// to its claimed end.
TEST_F(ZipFiles, anEntryThatDoesNotGiveWhatItClaims_isCorrupted)
{
    std::string payload(60000, '\0');
    // The i / 600 term adds a slowly rising offset; for example, i = 600 gives 360000 % 251 + 1 =
    // 67.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * i) % 251 + i / 600);
    TZipFileCreator zip;
    zip.AddFile(makeFile("p.ecg", payload));
    zip.AddFile(makeFile("q.beats", "next entry"));
    zip.SaveToFile(dir.file("whole.zip"));
    using damagedzip::TStoredEntry;
    // This is 59982 bytes. Deflated, it makes a stream that ends cleanly but holds 18 bytes less
    // than the entry claims.
    const std::string shorter = payload.substr(0, payload.size() - 18);
    struct Case {
        const char* name;
        std::function<void(TStoredEntry&)> change;
    };
    const Case cases[] = {
        {"inflates to a clean end 18 bytes short", [&](TStoredEntry& e) { e.deflated = damagedzip::deflate(shorter); }},
        {"claims fewer bytes than it holds", [&](TStoredEntry& e) { e.size -= 18; }},
        {"deflated data cut short", [&](TStoredEntry& e) { e.deflated.resize(e.deflated.size() / 2); }},
        {"check sum does not match", [&](TStoredEntry& e) { e.crc ^= 1; }},
        {"bytes flipped at the start of the data",
         [&](TStoredEntry& e) {
             // XOR with 0x5A changes bytes 3 to 7 of the deflated stream, near its start.
             for (size_t i = 3; i < 8; ++i) e.deflated[i] = static_cast<char>(e.deflated[i] ^ 0x5A);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case rewrites the sound whole.zip, so the changes do not build on one another.
        damagedzip::rewriteEntry(dir.file("whole.zip"), dir.file("damaged.zip"), "p.ecg", c.change);
        TZipFileExtractor ex(dir.file("damaged.zip"));
        // The same extractor stays usable after this throws, because q.beats is read from it next.
        EXPECT_EQ(errorText<EAppError>([&] { ex.LocateAndExtractFile("p.ecg", dir.file("p.out")); }),
                  "Zip file corrupted");
        // The other entries read as before.
        EXPECT_TRUE(ex.LocateAndExtractFile("q.beats", dir.file("q.out")));
        EXPECT_EQ(readFileBytes(dir.file("q.out")), "next entry");
    }
    // 64 bytes altered in place, the data still ending cleanly but short.
    fs::copy_file(dir.file("whole.zip"), dir.file("altered.zip"));
    // The assertion stops the test if the helper reports zero, before the extraction check below
    // is made.
    ASSERT_GT(damagedzip::alterToEndEarly(dir.file("altered.zip"), "p.ecg"), 0u);
    TZipFileExtractor altered(dir.file("altered.zip"));
    EXPECT_EQ(errorText<EAppError>([&] { altered.LocateAndExtractFile("p.ecg", dir.file("p.out")); }),
              "Zip file corrupted");
    // The sound archive extracts whole.
    TZipFileExtractor whole(dir.file("whole.zip"));
    // A control: the undamaged archive gives back the payload byte for byte. This shows the
    // failures above come from the damage alone.
    ASSERT_TRUE(whole.LocateAndExtractFile("p.ecg", dir.file("p.out")));
    EXPECT_EQ(readFileBytes(dir.file("p.out")), payload);
}

}  // namespace
