#include "platform/base/Errors.h"
#include "study/TZipFileCreator.h"
#include "study/TZipFileExtractor.h"
#include "support/ErrorText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

class ZipFiles : public ::testing::Test {
protected:
    std::string makeFile(const std::string& rel, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(dir.file(rel)).parent_path());
        writeFileBytes(dir.file(rel), bytes);
        return dir.file(rel);
    }
    TTempDir dir;
};

TEST_F(ZipFiles, roundTripsEntriesInOrderWithTheExactComment)
{
    std::string big(100000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
    TZipFileCreator zip;
    zip.AddFile(makeFile("a/00000001.ecg", big));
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
    ex.ExtractNextFile(dir.file("past-the-end"));  // nothing happens
    EXPECT_FALSE(std::filesystem::exists(dir.file("past-the-end")));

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
    EXPECT_FALSE(ex.LocateAndExtractFile("00000008.study", dir.file("none")));
    EXPECT_TRUE(ex.GetComment().empty());
}

TEST_F(ZipFiles, extractedFilesCarryTheEntryTime)
{
    const std::string src = makeFile("t.events", "x");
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
    EXPECT_EQ(errorText<EAppError>([&] { ex.GetNextFilename(); }), "Cannot read zip file");
}

TEST_F(ZipFiles, failuresAreReportedAndLeaveNoHalfArchive)
{
    TZipFileCreator bad;
    EXPECT_EQ(errorText<EAppError>([&] { bad.SaveToFile(dir.file("no/such/dir/a.zip")); }), "Cannot create zip file");

    TZipFileCreator missing;
    missing.AddFile(makeFile("ok.beats", "data"));
    missing.AddFile(dir.file("absent.class"));
    EXPECT_THROW(missing.SaveToFile(dir.file("m.zip")), EAppError);
    EXPECT_FALSE(std::filesystem::exists(dir.file("m.zip")));

    EXPECT_EQ(errorText<EAppError>([&] { TZipFileExtractor ex(dir.file("absent.zip")); }), "Cannot open zip file");
    writeFileBytes(dir.file("junk.zip"), "this is not a zip file at all");
    EXPECT_EQ(errorText<EAppError>([&] { TZipFileExtractor ex(dir.file("junk.zip")); }), "Cannot open zip file");
}

TEST_F(ZipFiles, corruptEntryIsReported)
{
    const std::string payload(5000, 'A');
    TZipFileCreator zip;
    zip.AddFile(makeFile("p.ecg", payload));
    zip.SaveToFile(dir.file("c.zip"));
    // Flip bytes of the compressed data (after the 30-byte local header and
    // the 12-byte name): inflate either fails or the CRC no longer matches.
    std::string bytes = readFileBytes(dir.file("c.zip"));
    for (size_t i = 45; i < 50; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    writeFileBytes(dir.file("c.zip"), bytes);
    TZipFileExtractor ex(dir.file("c.zip"));
    const std::string m = errorText<EAppError>([&] { ex.ExtractNextFile(dir.file("p.out")); });
    EXPECT_TRUE(m == "Zip file corrupted" || m == "Cannot read zip file") << m;
}

}  // namespace
