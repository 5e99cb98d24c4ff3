#pragma once
// A multichannel sampled signal with random access by channel and sample
// index. Live rings, recordings on disk and filtered views all share this
// interface, so displays, detectors and reports never care where samples
// come from.
#include "signal/TChannel.h"
#include "signal/TSignalObserver.h"

#include <array>
#include <memory>
#include <vector>

class TSignal {
public:
    static constexpr int maxChannels = 16;
    // Block tables have a fixed number of entries per channel; a signal
    // served through blocks therefore holds at most maxBlocks x blockSize
    // samples per channel.
    static constexpr int maxBlocks = 4096;
    // Once the cache holds more than this many blocks, the oldest unlocked
    // one goes before the next load: about 49 blocks stay in memory.
    static constexpr int cacheLimit = 48;

    struct blockStruct {
        void* data = nullptr; // blockSize samples of the signal's type; null while not loaded
        int lockCount = 0;    // current users of the block
    };

    virtual ~TSignal();
    TSignal(const TSignal&) = delete;
    TSignal& operator=(const TSignal&) = delete;

    // One sample; 0 outside the available samples.
    virtual int getSample(int channel, int index) = 0;
    // `count` samples from `first`; 0.0 for indices outside the available
    // samples; count <= 0 does nothing.
    virtual void getSamples(int channel, int first, int count, double* out) = 0;

    // Interleaved frames: one sample of every channel per frame, channel 0
    // first, in the signal's own sample type.
    virtual void appendData(const void* frames, unsigned bytes);
    // `count` samples of every channel, one array per channel.
    virtual void appendData(short** perChannel, int count);
    // The same from doubles; a short signal truncates toward zero and keeps
    // the low 16 bits.
    virtual void appendData(double** perChannel, int count);

    int getChannelCount() const { return channelCount; }
    TChannel* getChannel(int index) const;
    int getBlockSize() const { return blockSize; }
    int getBlockCount() const { return blockCount; }
    int getSampleCount() const { return sampleCount; }
    int getSamplingRate() const { return samplingRate; }
    int getSampleBits() const { return sampleBits; }
    int getResolution() const { return resolution; }
    double getGainMin() const { return gainMin; }
    double getGainMax() const { return gainMax; }
    // Value of one count in mV.
    double getLsb() const { return lsb; }

    double getDuration() const;
    double sampleToTime(int index) const;
    // Rounds half up for non-negative times; negative times truncate toward
    // zero after adding 0.5 (-0.003 s at 250 Hz is sample 0).
    int timeToSample(double seconds) const;

    void setResolution(int bits);
    void setGain(double min, double max);

    // First channel in index order whose name equals `name` exactly.
    TChannel* findChannel(const char* name) const;

    // Block cache. The pointer stays valid until the matching unlockBlock;
    // lock for one read and unlock at once.
    void* lockBlock(int channel, int block);
    void unlockBlock(int channel, int block);

    // Observers are called in registration order after every append.
    void addObserver(TSignalObserver* observer);
    // Drops every entry equal to `observer`. An observer that may die before
    // the signal (a filtered view over a live signal) must call this from
    // its destructor; it is safe to call from inside onAppend.
    void removeObserver(TSignalObserver* observer);

protected:
    TSignal() = default;

    // Newly allocated block of blockSize samples, or null; only lockBlock
    // calls it.
    virtual void* loadBlock(int channel, int block) = 0;
    // Releases a block made by loadBlock; null is ignored.
    virtual void freeBlock(void* block) = 0;

    // Set-up helpers for implementations' constructors: once channelCount is
    // known, create the zero-filled block tables (an implementation that
    // does not call it gets them at its first lockBlock).
    void setUpBlockTables();
    // Installs the channel object for `index` (owned from now on).
    void setChannel(int index, std::unique_ptr<TChannel> channel);
    // Frees every cached block through freeBlock. freeBlock is virtual, so the
    // base destructor cannot do this: every implementation's destructor must
    // call it.
    void releaseBlocks();
    void notifyObservers();

    int channelCount = 0;
    std::array<std::unique_ptr<TChannel>, maxChannels> channels;
    int blockSize = 0;
    int blockCount = 0;
    std::vector<std::vector<blockStruct>> blockTables;
    std::vector<blockStruct*> cache; // oldest load first
    std::vector<TSignalObserver*> observers;
    int sampleCount = 0;
    int samplingRate = 0;
    int sampleBits = 16;
    int resolution = 16;
    double lsb = 2.0 / 65536.0;
    double gainMin = -1.0;
    double gainMax = 1.0;

private:
    void updateLsb();
    void releaseOldestUnlocked();
    void finishNotification();
    int notifyDepth = 0;
};
