// Signal files: hand-made files of the stated layout read as stated, written
// files are byte-exact, the tail of a file being written is readable, write
// failures are raised, and damaged files give defined results.
#include "signal/TRawFileSignal.h"

#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "support/ErrorText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Sample of frame f, channel c: distinct, negative for odd channels, so both
// bytes and the sign matter.
short sampleOf(int c, int f)
{
    // For example, c=1, f=2 gives 977+26 = 1003, which is negated to -1003 for the odd channel.
    // The modulo keeps magnitudes below 30000, inside a short.
    const int v = (c * 977 + f * 13) % 30000;
    return static_cast<short>(c % 2 ? -v : v);
}

// The layout written out by hand: header bytes, then frames of int16
// little-endian samples, channel 0 first.
std::string handMadeFile(const std::string& header, int headerSize, int channels, int frames)
{
    std::string bytes = header;
    // resize pads the header text with zeros, or cuts it, to exactly headerSize.
    bytes.resize(static_cast<size_t>(headerSize), '\0');
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            // Going through unsigned gives negative samples their two's-complement bytes, which
            // are written low byte first.
            const auto u = static_cast<unsigned short>(sampleOf(c, f));
            bytes.push_back(static_cast<char>(u & 0xFF));
            bytes.push_back(static_cast<char>(u >> 8));
        }
    }
    return bytes;
}

std::vector<short> framesOf(int channels, int first, int frames)
{
    // The samples are interleaved frame by frame, all channels of frame `first` before the next
    // frame.
    std::vector<short> v;
    for (int f = first; f < first + frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            v.push_back(sampleOf(c, f));
        }
    }
    return v;
}

void appendFrames(TRawFileSignal<short>& s, int first, int frames)
{
    const auto v = framesOf(s.getChannelCount(), first, frames);
    // The byte form takes a length in bytes: 13 channels of 2 bytes make 26 per frame.
    s.appendData(v.data(), static_cast<unsigned>(v.size() * sizeof(short)));
}

class TCounter : public TSignalObserver {
public:
    // This counts append notifications, so tests can see whether an append was announced.
    void onAppend() override { ++calls; }
    int calls = 0;
};

class RawFileSignal : public ::testing::Test {
protected:
    TTempDir dir;
};

TEST_F(RawFileSignal, handMadeRecordingReadsAsStated)
{
    const std::string path = dir.file("00000001.ecg");
    writeFileBytes(path, handMadeFile("<ergoFile/>", 4096, 13, 5000));
    // 5000 frames of 26 bytes follow the 4096-byte header.
    ASSERT_EQ(std::filesystem::file_size(path), 4096u + 26u * 5000u);

    TRawFileSignal<short> s(path.c_str(), 13, 250, 4096, 0);
    EXPECT_EQ(s.getSampleCount(), 5000);
    // 5000 frames need two blocks of 4096 frames, and the second block holds only 904.
    EXPECT_EQ(s.getBlockCount(), 2);
    EXPECT_EQ(s.getBlockSize(), 4096);
    EXPECT_EQ(s.getSampleBits(), 16);
    EXPECT_EQ(s.getResolution(), 16);
    // 5000 frames at 250 per second give 20 s.
    EXPECT_DOUBLE_EQ(s.getDuration(), 20.0);
    for (int c : {0, 1, 12}) {
        // The indices cover both sides of the block edge at 4095/4096 and the last frame.
        for (int i : {0, 1, 4095, 4096, 4999}) {
            EXPECT_EQ(s.getSample(c, i), sampleOf(c, i)) << c << "/" << i;
        }
    }
    // Frame 5000 and channel 13 are each one past the end, and both read as 0.
    EXPECT_EQ(s.getSample(0, 5000), 0);
    EXPECT_EQ(s.getSample(13, 0), 0);
    // The partial second block is served zero-padded.
    auto* block = static_cast<const short*>(s.lockBlock(3, 1));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[4999 - 4096], sampleOf(3, 4999));
    for (int k = 5000 - 4096; k < 4096; ++k) {
        ASSERT_EQ(block[k], 0) << k;
    }
    s.unlockBlock(3, 1);

    std::vector<double> out(5200);
    // Starting at -100 puts the first 100 and the last 100 outputs outside the file, and those
    // must be 0.
    s.getSamples(5, -100, 5200, out.data());
    for (int k = 0; k < 5200; ++k) {
        const int i = k - 100;
        ASSERT_EQ(out[k], i >= 0 && i < 5000 ? sampleOf(5, i) : 0.0) << i;
    }

    // Appending to an opened file changes nothing and tells nobody.
    TCounter counter;
    s.addObserver(&counter);
    // The signal was opened with mode 0, so this append is ignored.
    appendFrames(s, 0, 10);
    EXPECT_EQ(s.getSampleCount(), 5000);
    EXPECT_EQ(counter.calls, 0);
    EXPECT_EQ(std::filesystem::file_size(path), 4096u + 26u * 5000u);
}

TEST_F(RawFileSignal, frameCountIgnoresTrailingBytesAndShortFiles)
{
    struct Case { int headerSize; std::size_t fileBytes; int frames; };
    // The cases are: a header and 3 frames plus 10 extra bytes; no header and 25 extra bytes; a
    // file shorter than its header; an empty file; and a header plus less than one frame. Only
    // whole frames count.
    for (const Case& c : {Case{4096, 4096 + 26 * 3 + 10, 3}, Case{0, 26 * 3 + 25, 3},
                          Case{4096, 100, 0}, Case{4096, 0, 0}, Case{4096, 4096 + 25, 0}}) {
        const std::string path = dir.file("short.ecg");
        std::string bytes = handMadeFile("", c.headerSize, 13, 4);
        // The hand-made 4-frame file is cut down to fileBytes.
        bytes.resize(c.fileBytes, '\x7F');
        writeFileBytes(path, bytes);
        TRawFileSignal<short> s(path.c_str(), 13, 250, c.headerSize, 0);
        EXPECT_EQ(s.getSampleCount(), c.frames) << c.fileBytes;
        EXPECT_EQ(s.getBlockCount(), c.frames > 0 ? 1 : 0) << c.fileBytes;
        EXPECT_EQ(s.getSample(0, 0), c.frames > 0 ? sampleOf(0, 0) : 0);
        // A block index equal to the block count is past the end.
        EXPECT_EQ(s.lockBlock(0, c.frames > 0 ? 1 : 0), nullptr);
        double out[4];
        // 2147483646 + 4 passes INT_MAX. Every frame requested is out of range, so all read as 0.
        s.getSamples(0, 2147483646, 4, out); // near the int range: no overflow
        EXPECT_EQ(out[3], 0.0);
    }
}

TEST_F(RawFileSignal, createdFilesAreByteExact)
{
    struct Case { const char* name; int headerSize; int channels; int frames; };
    // A recording and an averages file of three 200-frame segments.
    for (const Case& c : {Case{"r.ecg", 4096, 13, 5000}, Case{"r.averages", 0, 13, 600},
                          Case{"two.ecg", 4096, 2, 9000}}) {
        const std::string path = dir.file(c.name);
        {
            TRawFileSignal<short> s(path.c_str(), c.channels, 250, c.headerSize, 1);
            // Mode 1 writes the whole header as zero bytes at once.
            EXPECT_EQ(readFileBytes(path), std::string(static_cast<size_t>(c.headerSize), '\0'));
            EXPECT_EQ(s.getSampleCount(), 0);
            // Half through the byte form, half through each per-channel form.
            const int half = c.frames / 2;
            appendFrames(s, 0, half);
            std::vector<std::vector<short>> shorts(c.channels);
            std::vector<std::vector<double>> doubles(c.channels);
            std::vector<short*> sp;
            std::vector<double*> dp;
            for (int ch = 0; ch < c.channels; ++ch) {
                for (int f = half; f < c.frames; ++f) {
                    shorts[ch].push_back(sampleOf(ch, f));
                    // Doubles are truncated toward zero.
                    doubles[ch].push_back(sampleOf(ch, f) + (sampleOf(ch, f) < 0 ? -0.7 : 0.7));
                }
                sp.push_back(shorts[ch].data());
                dp.push_back(doubles[ch].data());
            }
            const int quarter = (c.frames - half) / 2;
            // The pointer forms take a count of frames, not of bytes.
            s.appendData(sp.data(), quarter);
            for (auto& p : dp) {
                p += quarter;
            }
            s.appendData(dp.data(), c.frames - half - quarter);
            EXPECT_EQ(s.getSampleCount(), c.frames);
            if (c.headerSize > 0) {
                // A length of 12 covers the 11 characters and the closing NUL, which matches the
                // zero padding of the hand-made header.
                s.writeHeader("<ergoFile/>", 12);
            }
        }
        const std::string header = c.headerSize > 0 ? std::string("<ergoFile/>") : std::string();
        EXPECT_TRUE(sameBytes(readFileBytes(path), handMadeFile(header, c.headerSize, c.channels, c.frames)))
            << c.name;

        // Read back and written again: the same bytes.
        const std::string copyPath = dir.file(std::string("copy-") + c.name);
        {
            TRawFileSignal<short> in(path.c_str(), c.channels, 250, c.headerSize, 0);
            TRawFileSignal<short> out(copyPath.c_str(), c.channels, 250, c.headerSize, 1);
            // Every channel is read out as doubles and written to the copy through the double
            // form.
            std::vector<std::vector<double>> samples(c.channels, std::vector<double>(c.frames));
            std::vector<double*> p;
            for (int ch = 0; ch < c.channels; ++ch) {
                in.getSamples(ch, 0, c.frames, samples[ch].data());
                p.push_back(samples[ch].data());
            }
            out.appendData(p.data(), c.frames);
            if (c.headerSize > 0) {
                out.writeHeader("<ergoFile/>", 12);
            }
        }
        EXPECT_TRUE(sameBytes(readFileBytes(copyPath), readFileBytes(path))) << c.name;
    }
}

TEST_F(RawFileSignal, averagesSegmentsLieOneAfterAnother)
{
    const std::string path = dir.file("1.averages");
    TRawFileSignal<short> s(path.c_str(), 13, 250, 0, 1);
    for (int segment = 0; segment < 3; ++segment) {
        appendFrames(s, segment * 200, 200);
    }
    // 600 frames of 26 bytes make 15600 bytes, with no header.
    EXPECT_EQ(std::filesystem::file_size(path), 3u * 200u * 26u);
    std::vector<double> beat(200);
    // The third segment starts at frame 400.
    s.getSamples(4, 2 * 200, 200, beat.data());
    EXPECT_EQ(beat[0], sampleOf(4, 400));
    EXPECT_EQ(beat[199], sampleOf(4, 599));
}

TEST_F(RawFileSignal, writeHeaderCutsAndPads)
{
    const std::string path = dir.file("h.ecg");
    TRawFileSignal<short> s(path.c_str(), 13, 250, 4096, 1);
    appendFrames(s, 0, 2);
    const std::string longText(5000, 'x');
    // Text longer than the header is cut to 4096 bytes.
    s.writeHeader(longText.c_str(), 5000);
    std::string bytes = readFileBytes(path);
    EXPECT_EQ(bytes.substr(0, 4096), std::string(4096, 'x'));
    EXPECT_EQ(bytes.size(), 4096u + 52u); // the frames are untouched
    const std::string shortText(100, 'y');
    // A shorter text zeroes the rest of the header, clearing the earlier x's.
    s.writeHeader(shortText.c_str(), 100);
    bytes = readFileBytes(path);
    EXPECT_EQ(bytes.substr(0, 100), shortText);
    EXPECT_EQ(bytes.substr(100, 3996), std::string(3996, '\0'));
    EXPECT_EQ(s.getSample(1, 1), sampleOf(1, 1));
}

// The classifier and filtered views read the recording through blocks while
// it is still open for writing: every sample written must be there, the
// partial last block included, even when that block was cached early.
TEST_F(RawFileSignal, everySampleOfAFileBeingWrittenIsReadable)
{
    const std::string path = dir.file("live.ecg");
    TRawFileSignal<short> s(path.c_str(), 13, 250, 4096, 1);
    TCounter counter;
    s.addObserver(&counter);
    appendFrames(s, 0, 100);
    // One append gives exactly one notification.
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(s.getBlockCount(), 1);
    EXPECT_EQ(s.getSample(2, 99), sampleOf(2, 99));

    // This brings the total to 5000 frames, so frames 4096 onward fill the start of block 1.
    appendFrames(s, 100, 4900); // crosses into the second block
    EXPECT_EQ(s.getSampleCount(), 5000);
    EXPECT_EQ(s.getBlockCount(), 2);
    auto* block = static_cast<const short*>(s.lockBlock(2, 0));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[150], sampleOf(2, 150)); // cached at 100 frames, topped up since
    EXPECT_EQ(block[4095], sampleOf(2, 4095));
    s.unlockBlock(2, 0);
    EXPECT_EQ(s.getSample(2, 4999), sampleOf(2, 4999));

    // There are now 20000 frames in five blocks. Frames 8191 and 8192 straddle blocks 1 and 2.
    appendFrames(s, 5000, 15000);
    for (int i : {4999, 8191, 8192, 18000, 19999}) {
        EXPECT_EQ(s.getSample(7, i), sampleOf(7, i)) << i;
    }
    std::vector<double> out(20000);
    s.getSamples(12, 0, 20000, out.data());
    for (int i = 0; i < 20000; ++i) {
        ASSERT_EQ(out[i], sampleOf(12, i)) << i;
    }
    block = static_cast<const short*>(s.lockBlock(12, 4));
    ASSERT_NE(block, nullptr);
    // Block 4 starts at frame 16384, so frame 19999 is at index 3615. Frames 20000..20479 of the
    // block lie past the data written.
    EXPECT_EQ(block[19999 - 4 * 4096], sampleOf(12, 19999));
    EXPECT_EQ(block[4095], 0); // not written yet
    s.unlockBlock(12, 4);
}

// Beyond the block tables (over 16,777,216 frames per channel) samples are
// still served, through the window. A sparse file keeps this test small.
TEST_F(RawFileSignal, samplesBeyondTheBlockTablesComeFromTheWindow)
{
    const std::string path = dir.file("long.ecg");
    // With one channel and no header the file is frames*2 bytes, and resize_file leaves it sparse.
    const long long frames = 4096LL * 4096 + 20000;
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(frames * 2));
        const int fd = ::open(path.c_str(), O_WRONLY);
        for (long long i : {0LL, 4096LL * 4096 - 1, 4096LL * 4096 + 5, frames - 1}) {
            // i%250+1 lies in 1..250, so it fits in the low byte and is never 0. A hole read by
            // mistake cannot match it.
            const unsigned char v[2] = {static_cast<unsigned char>(i % 250 + 1), 0};
            ASSERT_EQ(::pwrite(fd, v, 2, static_cast<off_t>(i * 2)), 2);
        }
        ::close(fd);
    }
    // The file is read with one channel, no header and mode 0.
    TRawFileSignal<short> s(path.c_str(), 1, 250, 0, 0);
    EXPECT_EQ(s.getSampleCount(), frames);
    for (long long i : {0LL, 4096LL * 4096 - 1, 4096LL * 4096 + 5, frames - 1}) {
        EXPECT_EQ(s.getSample(0, static_cast<int>(i)), i % 250 + 1) << i;
    }
    // This frame lies in a hole of the sparse file and reads as 0.
    EXPECT_EQ(s.getSample(0, 4096 * 4096 + 6), 0);
    double out[3];
    // The three frames start two before the block-table edge, so out[1] is the last frame inside
    // it.
    s.getSamples(0, 4096 * 4096 - 2, 3, out);
    EXPECT_EQ(out[1], (4096LL * 4096 - 1) % 250 + 1);
}

TEST_F(RawFileSignal, openingErrors)
{
    const std::string missing = dir.file("missing.ecg");
    EXPECT_EQ(errorText<ETextError>([&] { TRawFileSignal<short>(missing.c_str(), 13, 250, 4096, 3); }),
              "invalid open mode");
    EXPECT_EQ(errorText<ETextError>([&] { TRawFileSignal<short>(missing.c_str(), 13, 250, 4096, 0); }),
              "error opening file");
    const std::string noFolder = dir.file("no/such/folder.ecg");
    EXPECT_EQ(errorText<ETextError>([&] { TRawFileSignal<short>(noFolder.c_str(), 13, 250, 4096, 1); }),
              "error creating file");
    // Neither failed open left the file behind.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(RawFileSignal, aFullDiskIsReportedNotSwallowed)
{
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    // A 4096-byte header is written at creation, so the constructor itself raises. With header
    // size 0, as below, creation writes nothing and succeeds.
    EXPECT_EQ(errorText<ETextError>([] { TRawFileSignal<short>("/dev/full", 13, 250, 4096, 1); }),
              "error writing file");
    TRawFileSignal<short> s("/dev/full", 13, 250, 0, 1);
    TCounter counter;
    s.addObserver(&counter);
    // A failed append leaves the count at 0 and notifies no observer.
    EXPECT_EQ(errorText<ETextError>([&] { appendFrames(s, 0, 10); }), "error writing file");
    EXPECT_EQ(s.getSampleCount(), 0);
    EXPECT_EQ(counter.calls, 0);
}

// A file size limit cuts a write in the middle of a frame: the error is
// raised as a full disk naming the file's folder, the count covers exactly
// the whole frames on disk, and the next append (once there is room)
// continues frame-aligned.
TEST_F(RawFileSignal, aWriteCutShortKeepsCountAndAlignment)
{
    const std::string path = dir.file("cut.averages");
    TRawFileSignal<short> s(path.c_str(), 13, 250, 0, 1);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so that passing the size limit makes the write fail instead of ending the
    // process.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // 267 bytes hold 10 whole frames of 26 bytes plus 7 bytes of the eleventh.
    small.rlim_cur = 26 * 10 + 7;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string text, folder;
    bool diskFull = false;
    try {
        appendFrames(s, 0, 20);
    } catch (const EDiskFullError& e) {
        diskFull = true;
        text = e.what();
        folder = e.folder();
    } catch (const ETextError& e) {
        text = e.what();
    }
    // The old limit and handler are restored before further writes.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(text, "error writing file");
    EXPECT_TRUE(diskFull) << "a refusal for want of room keeps its kind";
    EXPECT_EQ(folder, std::filesystem::canonical(dir.path()).string());
    // The count covers the 10 whole frames, and the 7 stray bytes are not counted.
    EXPECT_EQ(s.getSampleCount(), 10);
    // The next append starts at byte 260, over the 7 stray bytes, so the file ends as exactly 15
    // frames.
    appendFrames(s, 10, 5);
    EXPECT_EQ(s.getSampleCount(), 15);
    EXPECT_TRUE(sameBytes(readFileBytes(path), handMadeFile("", 0, 13, 15)));
}

TEST_F(RawFileSignal, aFileCutShortWhileOpenReadsAsZeros)
{
    const std::string path = dir.file("cut.ecg");
    writeFileBytes(path, handMadeFile("", 4096, 13, 5000));
    TRawFileSignal<short> s(path.c_str(), 13, 250, 4096, 0);
    // After opening, the file is shrunk to the header plus 10 frames.
    std::filesystem::resize_file(path, 4096 + 26 * 10);
    EXPECT_EQ(s.getSample(0, 9), sampleOf(0, 9));
    // Frame 4999 now lies past the end of the file and reads as 0.
    EXPECT_EQ(s.getSample(0, 4999), 0);
}

} // namespace
