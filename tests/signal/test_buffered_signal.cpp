// The in-memory ring: construction checks, the three appends, what stays
// readable after the ring wraps, and the blocks it serves from its slots.
#include "signal/TBufferedSignal.h"

#include "platform/base/Errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Frame f of channel c holds c * 100 + f (mod 2^15), easy to recognise.
short frameSample(int c, int f)
{
    // For the channels and frames used in these tests, c * 100 + f stays below 32768, so the cast
    // keeps the value exactly.
    return static_cast<short>((c * 100 + f) % 32768);
}

// Lays the frames out interleaved, with all channels of one frame side by side, and hands their
// byte count to the byte form of appendData.
void appendFrames(TBufferedSignal<short>& s, int firstFrame, int frames)
{
    const int channels = s.getChannelCount();
    std::vector<short> bytes(static_cast<size_t>(frames) * channels);
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            bytes[static_cast<size_t>(f) * channels + c] = frameSample(c, firstFrame + f);
        }
    }
    s.appendData(bytes.data(), static_cast<unsigned>(bytes.size() * sizeof(short)));
}

// Counts onAppend notifications, to check one per accepted append and none for a refused one.
class TCounter : public TSignalObserver {
public:
    void onAppend() override { ++calls; }
    int calls = 0;
};

// Arguments are block size, buffer size and channel count; the buffer size must be a whole number
// of blocks. For short samples the lsb is 2 / 2^16, a span of 2 over 16 bits.
TEST(BufferedSignal, constructionRequiresBufferMultipleOfBlock)
{
    TBufferedSignal<short> live(1024, 20480, 13, 250);
    EXPECT_EQ(live.getChannelCount(), 13);
    EXPECT_EQ(live.getSampleCount(), 0);
    EXPECT_EQ(live.getBlockCount(), 0);
    EXPECT_EQ(live.getSampleBits(), 16);
    EXPECT_EQ(live.getResolution(), 16);
    EXPECT_DOUBLE_EQ(live.getLsb(), 2.0 / 65536.0);
    EXPECT_EQ(live.getChannel(12)->getSignal(), &live);
    EXPECT_STREQ(live.getChannel(0)->getName(), "");

    try {
        // 20000 is not a multiple of 1024, so construction throws.
        TBufferedSignal<short> bad(1024, 20000, 13, 250);
        FAIL() << "no exception";
    } catch (const ETextError& e) {
        EXPECT_EQ(std::string(e.what()), "TBufferedSignal : bufferSize debe ser múltiplo de blockSize");
    }

    TBufferedSignal<double> scale(64, 640, 1, 250);
    EXPECT_EQ(scale.getSampleBits(), 64);
    EXPECT_EQ(scale.getResolution(), 64);
    EXPECT_DOUBLE_EQ(scale.getLsb(), 2.0); // divisor 1, never used
}

TEST(BufferedSignal, byteAppendTakesWholeFramesOnly)
{
    // Thirteen short channels. The byte count is taken as bytes / 2 samples, which must be a
    // multiple of 13: 27 gives 13 (one frame, the odd byte ignored), 24 gives 12 and throws. Zero
    // bytes is accepted, adds no frame and still notifies once.
    struct Case { unsigned bytes; bool throws; int frames; };
    for (const Case& c : {Case{26, false, 1}, Case{27, false, 1}, Case{24, true, 0},
                          Case{0, false, 0}, Case{52, false, 2}}) {
        TBufferedSignal<short> s(1024, 20480, 13, 250);
        TCounter counter;
        s.addObserver(&counter);
        // One spare byte, so the buffer is never empty, even for the zero-byte case.
        std::vector<unsigned char> bytes(c.bytes + 1, 1);
        if (c.throws) {
            try {
                s.appendData(bytes.data(), c.bytes);
                FAIL() << c.bytes;
            } catch (const ETextError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "TBufferedSignal::appendData : la cantidad de bytes no es múltiplo de la "
                          "cantidad de canales");
            }
            EXPECT_EQ(counter.calls, 0);
        } else {
            s.appendData(bytes.data(), c.bytes);
            EXPECT_EQ(counter.calls, 1) << c.bytes;
        }
        EXPECT_EQ(s.getSampleCount(), c.frames) << c.bytes;
    }
}

// 20481 frames into a 20480-sample ring: frame 0 is overwritten and the write position wraps to 1.
// 20481 / 1024 rounds down to 20 complete blocks.
TEST(BufferedSignal, keepsTheLastBufferSizeSamples)
{
    TBufferedSignal<short> s(1024, 20480, 13, 250);
    appendFrames(s, 0, 20481);
    EXPECT_EQ(s.getSampleCount(), 20481);
    EXPECT_EQ(s.getBlockCount(), 20);
    EXPECT_EQ(s.getWritePosition(), 1);
    // Overwritten, not-yet-written and out-of-range channel reads all give 0, not an error.
    EXPECT_EQ(s.getSample(3, 0), 0);
    EXPECT_EQ(s.getSample(3, 1), frameSample(3, 1));
    EXPECT_EQ(s.getSample(3, 20480), frameSample(3, 20480));
    EXPECT_EQ(s.getSample(3, 20481), 0);
    EXPECT_EQ(s.getSample(13, 5), 0);
    EXPECT_EQ(s.getSample(-1, 5), 0);

    std::vector<double> out(10, -7.0);
    // Frames 20476..20480 are held; the five asked for past the newest frame come back as zeros.
    s.getSamples(2, 20476, 10, out.data());
    for (int k = 0; k < 10; ++k) {
        const int i = 20476 + k;
        EXPECT_EQ(out[k], i <= 20480 ? frameSample(2, i) : 0.0) << k;
    }

    // From before the oldest held sample (overwritten) into the held ones,
    // and from a channel the signal does not have.
    s.getSamples(1, -3, 10, out.data());
    // Frames -3..0 read 0 (negative or already overwritten); frames 1..6 are held.
    for (int k = 0; k < 10; ++k) {
        const int i = -3 + k;
        EXPECT_EQ(out[k], i >= 1 ? frameSample(1, i) : 0.0) << k;
    }
    out.assign(10, -7.0);
    s.getSamples(13, 100, 10, out.data());
    EXPECT_EQ(out, std::vector<double>(10, 0.0));

    TBufferedSignal<short> fresh(1024, 20480, 13, 250);
    appendFrames(fresh, 0, 100);
    // Before the ring fills, indices below zero also read as 0, which shifts the held frames to
    // out[5..9].
    fresh.getSamples(0, -5, 10, out.data());
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(out[k], k < 5 ? 0.0 : frameSample(0, k - 5)) << k;
    }
    out.assign(10, -7.0);
    // A count of zero writes nothing, so out[0] keeps its -7.
    fresh.getSamples(0, 0, 0, out.data());
    EXPECT_EQ(out[0], -7.0);
}

// Blocks are served from their own slot while their samples are still held;
// samples an earlier lap overwrote read as zero.
TEST(BufferedSignal, blocksComeFromTheirRingSlot)
{
    // firstHeld is the first index in the block expected to hold data, or -1 for none. A sample is
    // also lost once it falls 32 or more behind the newest frame. With 36 frames, for example,
    // samples 32..35 overwrote 0..3, so block 0 keeps only 4..7.
    struct Case { int frames; int block; int firstHeld; };
    // Ring of 4 blocks of 8: 32 samples.
    for (const Case& c : {Case{32, 0, 0},   // exactly full: every block intact
                          Case{32, 3, 24},
                          Case{31, 2, 16},  // not yet full
                          Case{40, 0, -1},  // block 0 fully overwritten
                          Case{40, 1, 8},   // the oldest surviving block
                          Case{40, 4, 32},  // the newest complete block
                          Case{36, 0, 4},   // half overwritten: the rest survives
                          Case{100, 11, 88}}) {
        TBufferedSignal<short> s(8, 32, 2, 250);
        appendFrames(s, 0, c.frames);
        // lockBlock hands back the block's samples for one channel, read straight from its ring
        // slot. Each lock is paired with unlockBlock.
        auto* block = static_cast<const short*>(s.lockBlock(1, c.block));
        ASSERT_NE(block, nullptr) << c.frames << "/" << c.block;
        for (int k = 0; k < 8; ++k) {
            const int i = c.block * 8 + k;
            const bool held = c.firstHeld >= 0 && i >= c.firstHeld && i >= c.frames - 32;
            EXPECT_EQ(block[k], held ? frameSample(1, i) : 0)
                << c.frames << "/" << c.block << "/" << k;
            EXPECT_EQ(block[k], s.getSample(1, i));
        }
        s.unlockBlock(1, c.block);
        // Incomplete blocks are not served.
        EXPECT_EQ(s.lockBlock(1, c.frames / 8), nullptr);
    }
}

// The per-channel form takes one array per channel and a frame count, and converts each value to
// the ring's type.
TEST(BufferedSignal, perChannelAppendsConvertToTheRingType)
{
    TBufferedSignal<short> s(4, 16, 2, 250);
    TCounter counter;
    s.addObserver(&counter);
    double a[] = {40000.0, -2.7, 2.7, -40000.0, 1e12};
    double b[] = {1.0, 2.0, 3.0, 4.0, -1e12};
    double* perChannel[] = {a, b};
    s.appendData(perChannel, 5);
    // Truncated toward zero, low 16 bits kept (no saturation).
    EXPECT_EQ(s.getSample(0, 0), -25536);
    // -2.7 becomes -2 and 2.7 becomes 2. 40000 keeps its low 16 bits: 40000 - 65536 = -25536.
    EXPECT_EQ(s.getSample(0, 1), -2);
    EXPECT_EQ(s.getSample(0, 2), 2);
    EXPECT_EQ(s.getSample(0, 3), 25536);
    EXPECT_EQ(s.getSample(0, 4), -1); // clamped to INT_MAX, whose low bits are 0xFFFF
    EXPECT_EQ(s.getSample(1, 3), 4);

    short sa[] = {7, 8};
    short sb[] = {-7, -8};
    short* shorts[] = {sa, sb};
    s.appendData(shorts, 2);
    EXPECT_EQ(s.getSample(1, 6), -8);
    // 5 + 2 frames, which with blocks of 4 is one complete block. The counter shows two
    // notifications, one per append.
    EXPECT_EQ(s.getSampleCount(), 7);
    EXPECT_EQ(s.getBlockCount(), 1);
    EXPECT_EQ(counter.calls, 2);

    // A double ring keeps fractions. getSample still gives the value truncated toward zero (-2),
    // while getSamples returns the stored -2.7.
    TBufferedSignal<double> d(4, 16, 1, 250);
    double v[] = {-2.7, 1.25};
    double* dv[] = {v};
    d.appendData(dv, 2);
    EXPECT_EQ(d.getSample(0, 0), -2);
    double out[2];
    d.getSamples(0, 0, 2, out);
    EXPECT_EQ(out[0], -2.7);
    EXPECT_EQ(out[1], 1.25);
    short sv[] = {-3};
    short* sp[] = {sv};
    // Short arrays can also be appended to a double ring.
    d.appendData(sp, 1);
    EXPECT_EQ(d.getSample(0, 2), -3);
}

} // namespace
