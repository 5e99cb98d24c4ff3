/*
 * Tests TIniFile, which reads and writes one INI file. Section and value names match without
 * regard to case, and values of any bytes come back unchanged after a write and a read.
 * Hand-edited files keep their comments, stray lines and order on every write, and a write leaves
 * no temporary file behind. Failures surface as EWriteError or EAppError. The last test runs the
 * writer in a traced child whose look at the file fails with EIO, and checks that the write is
 * refused with the localised cause while the stored file stays as it was.
 */
#include "platform/config/TIniFile.h"
#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/i18n/FileFailureText.h"
#include "support/KillAtChange.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <cerrno>
#include <unistd.h>

TEST(IniFile, awkwardNamesAndValuesRoundTrip)
{
    TTempDir dir;
    // Folders a and b do not exist yet; the first write must make them.
    TIniFile ini(dir.file("a/b/settings.ini"));
    struct Case { std::string name; std::string value; };
    // These names and values hold what would break a plain INI line: "=", comment and section
    // marks, blanks at the edges, line breaks, backslashes, non-ASCII text and control bytes. Each
    // must still come back unchanged.
    const Case cases[] = {
        {"colorCode/Supra ventricular", "16711680"},
        {"a=b", "c=d"},
        {";not a comment", "x"},
        {"#neither", "y"},
        {"[nor a section]", "z"},
        {" padded name ", "  padded value  "},
        {"blank", " "},
        {"empty", ""},
        {"lines", "first\nsecond\r\nthird\ttabbed"},
        {"back\\slash", "C:\\Quorix\\x41"},
        {"Recuperación", "Fin de etapa 1º"},
        {"control", std::string("bell\x07" "end")},
    };
    for (const Case& c : cases) ini.writeValue("FormSession", c.name, c.value);
    for (const Case& c : cases) {
        EXPECT_EQ(ini.readValue("FormSession", c.name), c.value) << c.name;
    }
    // The section is looked up without regard to case and keeps the order of writing, so the first
    // name written comes first.
    const auto section = ini.readSection("formsession");
    ASSERT_EQ(section.size(), std::size(cases));
    EXPECT_EQ(section.front().first, "colorCode/Supra ventricular");
    // One value per line, whatever it holds.
    const std::string text = readFileBytes(ini.getPath());
    // One newline per value plus one for the header: 12 values give 13 newlines, so a value's own
    // line breaks never reach the file as newlines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(std::size(cases)) + 1);
}

TEST(IniFile, handEditedFilesReadAndKeepTheirComments)
{
    TTempDir dir;
    const std::string path = dir.file("settings.ini");
    // Lines before any section belong to none, and names and values are trimmed with a trailing CR
    // dropped. A line without "=" is kept but never read, and of two spellings of one name only
    // the first counts.
    writeFileBytes(path,
                   "; kept\n"
                   "orphan=before any section\n"
                   "[config]\n"
                   "  Filter/Noise = notch60hz  \r\n"
                   "garbage line\n"
                   "filter/noise=second spelling ignored\n"
                   "\n"
                   "[Other]\n"
                   "filter/noise=other section\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.readValue("Config", "filter/noise"), "notch60hz");
    EXPECT_EQ(ini.readValue("Config", "orphan"), std::nullopt);
    EXPECT_EQ(ini.readValue("Other", "FILTER/NOISE"), "other section");
    EXPECT_EQ(ini.readValue("Missing", "filter/noise"), std::nullopt);

    // A new name goes after the section's last entry, before its blank line. A changed name is
    // rewritten in place, trimmed and in the spelling found. An unknown section is added at the
    // end after a blank line.
    ini.writeValue("Config", "filter/baseline", "no");
    ini.writeValue("Config", "FILTER/NOISE", "no");
    ini.writeValue("New", "k", "v");
    EXPECT_EQ(readFileBytes(path),
              "; kept\n"
              "orphan=before any section\n"
              "[config]\n"
              "Filter/Noise=no\n"
              "garbage line\n"
              "filter/noise=second spelling ignored\n"
              "filter/baseline=no\n"
              "\n"
              "[Other]\n"
              "filter/noise=other section\n"
              "\n"
              "[New]\n"
              "k=v\n");

    // Every line of that name in the section goes, whatever its spelling, so the second spelling
    // does not come up in its place.
    ini.deleteValue("config", "filter/noise");
    EXPECT_EQ(ini.readValue("Config", "filter/noise"), std::nullopt) << "every spelling goes";
    EXPECT_EQ(ini.readValue("Other", "filter/noise"), "other section");
}

TEST(IniFile, writesAtomicallyAndReportsFailures)
{
    TTempDir dir;
    TIniFile ini(dir.file("settings.ini"));
    ini.writeValue("S", "a", "1");
    ini.writeValue("S", "b", "2");
    // Only the settings file may remain in the folder after two writes.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1) << "no temporary file is left behind";

    writeFileBytes(dir.file("plain"), "x");
    // Here a folder in the path is a plain file: a write throws, while a read just finds nothing.
    TIniFile blocked(dir.file("plain/settings.ini"));  // its folder is a file
    EXPECT_THROW(blocked.writeValue("S", "a", "1"), EWriteError);
    EXPECT_EQ(blocked.readValue("S", "a"), std::nullopt);
    // Here the path is the folder itself, so a read throws instead of treating the file as absent.
    TIniFile folder(dir.path());  // a folder where the file should be
    EXPECT_THROW(folder.readValue("S", "a"), EAppError);
}

// A look at the settings file the disk fails (a share that lost its
// server): the value written is refused with the disk's cause, and the
// stored settings stay; taken for a file not there, the one value would
// have been written over every stored setting. The next write goes on.
TEST(IniFile, aLookTheDiskFails_refusesTheWriteAndKeepsTheStoredSettings)
{
    // failCalls needs this process to trace its child; without that the test cannot run.
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    TTempDir dir;
    const std::string path = dir.file("settings.ini");
    writeFileBytes(path, "; the operator's note\n[Session]\nEcgDisplayChannel=3\nShowGrid=1\n");
    const std::string stored = readFileBytes(path);
    // The child writes what it saw to this file for the parent to check; mkstemp gives it a unique
    // name.
    char told[] = "/tmp/orvanta-ini-XXXXXX";
    const int fd = ::mkstemp(told);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The child's look at the settings file is made to fail with EIO.
    const TKillAtChange done = failCalls(
        {{TFailedCall::Look, 1, 1, EIO, "/settings.ini"}}, [] {},
        [&] {
            std::string said;
            TIniFile ini(path);
            try {
                ini.writeValue("Session", "ShowGrid", "0");
                said = "written";
            } catch (const std::exception& e) {
                // Prefers the localised cause text and falls back to what() when there is none.
                said = filefailure::text(e).empty() ? e.what() : filefailure::text(e);
            }
            // Records whether the file's bytes are unchanged after the refused write.
            said += "\n" + std::string(readFileBytes(path) == stored ? "kept" : "changed");
            // The second write comes after the failure and must go through, which the last check
            // in the parent sees.
            ini.writeValue("Session", "ShowGrid", "0");
            writeFileBytes(told, said);
            ::_exit(7);
        });
    // Status 7 comes only when the child runs to its end.
    ASSERT_EQ(done.exitStatus, 7);
    EXPECT_EQ(readFileBytes(told), "No se puede abrir el archivo " + path + ": error de entrada/salida del disco.\nkept");
    ::unlink(told);
    EXPECT_EQ(readFileBytes(path), "; the operator's note\n[Session]\nEcgDisplayChannel=3\nShowGrid=0\n")
        << "the next write";
}
