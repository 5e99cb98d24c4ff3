// The abstract signal: amplitude and time conventions, channel lookup, the
// block cache, the envelope and observer notification, shown on a small
// counting signal so the cache's loads and frees are visible.
#include "signal/TSignal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Sample i of channel c is c * 1000 + i; it counts loadBlock and freeBlock.
class TCountingSignal : public TSignal {
public:
    TCountingSignal(int channels, int blockSize_, int samples, int rate = 250)
    {
        channelCount = channels;
        blockSize = blockSize_;
        for (int c = 0; c < channels; ++c) {
            setChannel(c, std::make_unique<TChannel>(this, c));
        }
        samplingRate = rate;
        setUpBlockTables();
        sampleCount = samples;
        blockCount = (samples + blockSize - 1) / blockSize;
    }
    ~TCountingSignal() override { releaseBlocks(); }

    int getSample(int channel, int index) override
    {
        return index >= 0 && index < sampleCount ? channel * 1000 + index : 0;
    }
    void getSamples(int channel, int first, int count, double* out) override
    {
        for (int k = 0; k < count; ++k) {
            out[k] = getSample(channel, first + k);
        }
    }
    int loads = 0;
    int frees = 0;
    std::vector<int> freedFirstSamples;

protected:
    void* loadBlock(int channel, int block) override
    {
        ++loads;
        auto* data = new short[blockSize];
        for (int k = 0; k < blockSize; ++k) {
            data[k] = static_cast<short>(getSample(channel, block * blockSize + k));
        }
        return data;
    }
    void freeBlock(void* block) override
    {
        if (block) {
            ++frees;
            freedFirstSamples.push_back(static_cast<short*>(block)[0]);
        }
        delete[] static_cast<short*>(block);
    }
};

// A ramp whose samples can be shaped per index, for the envelope.
class TTableSignal : public TCountingSignal {
public:
    explicit TTableSignal(std::vector<int> samples)
        : TCountingSignal(1, 16, static_cast<int>(samples.size())), values(std::move(samples))
    {
    }
    int getSample(int, int index) override
    {
        return index >= 0 && index < sampleCount ? values[index] : 0;
    }
    std::vector<int> values;
};

TEST(SignalModel, lsbFollowsGainAndResolution)
{
    TCountingSignal s(1, 16, 0);
    s.setGain(-1.0, 1.0);
    EXPECT_DOUBLE_EQ(s.getLsb(), 2.0 / 65536.0);
    s.setResolution(10);
    s.setGain(-2.0, 2.0);
    EXPECT_DOUBLE_EQ(s.getLsb(), 0.00390625);
    // Double rings carry 64 bits; their divisor is 1 and no shift is made
    // beyond 31 bits (that would be undefined).
    for (int bits : {32, 33, 64}) {
        s.setResolution(bits);
        EXPECT_DOUBLE_EQ(s.getLsb(), 4.0) << bits;
    }
    s.setResolution(31);
    EXPECT_DOUBLE_EQ(s.getLsb(), 4.0 / 2147483648.0);
}

TEST(SignalModel, timeToSampleRoundsHalfUpAndTruncatesNegatives)
{
    TCountingSignal s(1, 16, 500, 250);
    struct Case { double t; int sample; };
    for (const Case& c : {Case{1.0, 250}, Case{0.01, 3}, Case{-0.01, -2}, Case{-0.003, 0},
                          Case{0.0, 0}, Case{1e30, 2147483647}}) {
        EXPECT_EQ(s.timeToSample(c.t), c.sample) << c.t;
    }
    EXPECT_DOUBLE_EQ(s.sampleToTime(125), 0.5);
    EXPECT_DOUBLE_EQ(s.getDuration(), 2.0);
}

TEST(SignalModel, findChannelIsExactAndCaseSensitive)
{
    const char* names[] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1",
                           "V2", "V3", "V4", "V5", "V6", "CM5"};
    TCountingSignal s(13, 16, 0);
    for (int c = 0; c < 13; ++c) {
        s.getChannel(c)->setName(names[c]);
    }
    ASSERT_NE(s.findChannel("V1"), nullptr);
    EXPECT_EQ(s.findChannel("V1")->getIndex(), 6);
    EXPECT_EQ(s.findChannel("v1"), nullptr);
    EXPECT_EQ(s.findChannel("V"), nullptr);
    EXPECT_EQ(s.getChannel(13), nullptr);
    EXPECT_EQ(s.getChannel(-1), nullptr);
}

TEST(SignalModel, lockBlockRejectsOutOfRange)
{
    TCountingSignal s(2, 16, 40); // blocks 0..2
    EXPECT_EQ(s.lockBlock(0, -1), nullptr);
    EXPECT_EQ(s.lockBlock(0, 3), nullptr);
    EXPECT_EQ(s.lockBlock(2, 0), nullptr);
    EXPECT_EQ(s.lockBlock(-1, 0), nullptr);
    s.unlockBlock(0, 3); // nothing happens
    EXPECT_EQ(s.loads, 0);
    auto* b = static_cast<short*>(s.lockBlock(1, 2));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[0], 1032);
    s.unlockBlock(1, 2);
    // Unlocking never frees: a second lock is served from the cache.
    EXPECT_EQ(s.lockBlock(1, 2), b);
    EXPECT_EQ(s.loads, 1);
    s.unlockBlock(1, 2);
}

TEST(SignalModel, blockNumbersBeyondTheTablesAreNotServed)
{
    TCountingSignal s(1, 1, 5000);
    EXPECT_NE(s.lockBlock(0, 4095), nullptr);
    EXPECT_EQ(s.lockBlock(0, 4096), nullptr);
}

TEST(SignalModel, cacheKeepsLockedBlocksAndEvictsOldestUnlocked)
{
    TCountingSignal s(1, 4, 4 * 100);
    // 50 blocks locked at once all stay loaded: the cache grows past 49.
    for (int b = 0; b < 50; ++b) {
        ASSERT_NE(s.lockBlock(0, b), nullptr);
    }
    EXPECT_EQ(s.frees, 0);
    for (int b = 0; b < 50; ++b) {
        s.unlockBlock(0, b);
    }
    // Unlocked, the next load frees exactly the first one loaded.
    ASSERT_NE(s.lockBlock(0, 60), nullptr);
    s.unlockBlock(0, 60);
    ASSERT_EQ(s.frees, 1);
    EXPECT_EQ(s.freedFirstSamples[0], 0);

    // A locked oldest block is skipped in favour of the next unlocked one.
    s.lockBlock(0, 1);
    ASSERT_NE(s.lockBlock(0, 61), nullptr);
    ASSERT_EQ(s.frees, 2);
    EXPECT_EQ(s.freedFirstSamples[1], 2 * 4);
    EXPECT_EQ(static_cast<short*>(s.lockBlock(0, 1))[0], 4); // still cached
    EXPECT_EQ(s.loads, 52);
}

TEST(SignalModel, steadyReadingKeepsAbout49BlocksLoaded)
{
    TCountingSignal s(1, 4, 4 * 1000);
    for (int b = 0; b < 1000; ++b) {
        s.lockBlock(0, b);
        s.unlockBlock(0, b);
    }
    EXPECT_EQ(s.loads - s.frees, 49);
}

TEST(SignalModel, envelopeWritesNothingForFewerSamplesThanColumns)
{
    TTableSignal s(std::vector<int>(200, 7));
    std::vector<int> mins(20, -1), maxs(20, -1);
    s.getChannel(0)->getEnvelope(0, 10, mins.data(), maxs.data(), 0, 20, false);
    s.getChannel(0)->getEnvelope(0, 0, mins.data(), maxs.data(), 0, 20, false);
    s.getChannel(0)->getEnvelope(0, 10, mins.data(), maxs.data(), 0, 0, false);
    EXPECT_EQ(mins, std::vector<int>(20, -1));
    EXPECT_EQ(maxs, std::vector<int>(20, -1));
}

TEST(SignalModel, envelopeSpreadsTheRemainderEvenly)
{
    std::vector<int> ramp(200);
    for (int i = 0; i < 200; ++i) {
        ramp[i] = i;
    }
    TTableSignal s(ramp);
    std::vector<int> mins(32, -1), maxs(32, -1);
    s.getChannel(0)->getEnvelope(0, 100, mins.data(), maxs.data(), 2, 30, false);
    EXPECT_EQ(mins[0], -1);
    EXPECT_EQ(mins[1], -1);
    // On a ramp each column's maximum is its last sample and its minimum the
    // last sample of the column before: widths of 3 or 4, every third
    // column the wider one, 100 samples in all.
    int previousEnd = 0;
    int wide = 0;
    for (int c = 0; c < 30; ++c) {
        const int end = maxs[2 + c] + 1;
        const int width = end - previousEnd;
        EXPECT_TRUE(width == 3 || width == 4) << c;
        EXPECT_EQ(width == 4, c % 3 == 2) << c;
        wide += width == 4;
        EXPECT_EQ(mins[2 + c], c == 0 ? 0 : previousEnd - 1) << c;
        previousEnd = end;
    }
    EXPECT_EQ(previousEnd, 100);
    EXPECT_EQ(wide, 10);
}

TEST(SignalModel, envelopeStridesLongColumnsAndWrapsSweeps)
{
    // 640 samples in 2 columns: 320 per column, stride 20 reads.
    std::vector<int> v(640, 0);
    v[5] = 99;   // between strided reads: not seen
    v[40] = 50;  // on a stride
    TTableSignal s(v);
    int mins[2], maxs[2];
    s.getChannel(0)->getEnvelope(0, 640, mins, maxs, 0, 2, false);
    EXPECT_EQ(maxs[0], 50);

    // Sweep: the column that reaches the end continues one page earlier.
    std::vector<int> ramp(100);
    for (int i = 0; i < 100; ++i) {
        ramp[i] = i;
    }
    TTableSignal sweep(ramp);
    int wmins[4], wmaxs[4];
    sweep.getChannel(0)->getEnvelope(60, 40, wmins, wmaxs, 0, 4, true);
    EXPECT_EQ(wmaxs[3], 99);
    sweep.getChannel(0)->getEnvelope(80, 40, wmins, wmaxs, 0, 4, true);
    EXPECT_EQ(wmaxs[1], 99);
    // The third column continues one page earlier (from 59), seeded with the
    // last sample read (99); the fourth holds 69 to 79.
    EXPECT_EQ(wmins[2], 59);
    EXPECT_EQ(wmaxs[2], 99);
    EXPECT_EQ(wmins[3], 69);
    EXPECT_EQ(wmaxs[3], 79);
}

class TRecordingObserver : public TSignalObserver {
public:
    TRecordingObserver(std::vector<int>& log, int id) : log(log), id(id) {}
    void onAppend() override { log.push_back(id); }
    std::vector<int>& log;
    int id;
};

// Removes another observer (or itself) from inside the notification.
class TRemovingObserver : public TSignalObserver {
public:
    TRemovingObserver(TSignal& s, TSignalObserver* victim) : signal(s), victim(victim) {}
    void onAppend() override { signal.removeObserver(victim); }
    TSignal& signal;
    TSignalObserver* victim;
};

TEST(SignalModel, observersAreCalledInOrderAndCanBeRemoved)
{
    TCountingSignal s(1, 16, 0);
    std::vector<int> log;
    TRecordingObserver a(log, 1), b(log, 2);
    s.addObserver(&a);
    s.addObserver(&b);
    s.addObserver(&a);
    s.appendData(nullptr, 0u);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 1}));

    log.clear();
    s.removeObserver(&a); // every equal entry goes
    s.appendData(static_cast<short**>(nullptr), 0);
    EXPECT_EQ(log, (std::vector<int>{2}));
}

TEST(SignalModel, observerRemovedDuringNotificationIsNotCalled)
{
    TCountingSignal s(1, 16, 0);
    std::vector<int> log;
    auto* later = new TRecordingObserver(log, 7);
    TRemovingObserver remover(s, later);
    s.addObserver(&remover);
    s.addObserver(later);
    s.appendData(static_cast<double**>(nullptr), 0);
    delete later; // gone before the next append; must never be called
    s.appendData(static_cast<double**>(nullptr), 0);
    EXPECT_TRUE(log.empty());

    // An observer leaving from inside its own call does not disturb the rest.
    TRemovingObserver self(s, nullptr);
    self.victim = &self;
    TRecordingObserver after(log, 8);
    s.addObserver(&self);
    s.addObserver(&after);
    s.appendData(nullptr, 0u);
    s.appendData(nullptr, 0u);
    EXPECT_EQ(log, (std::vector<int>{8, 8}));
}

} // namespace
