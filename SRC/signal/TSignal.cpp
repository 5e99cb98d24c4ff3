/*
 * Base-class behaviour shared by every signal: channel lookup, time and sample conversions, the
 * count-to-millivolt scale, a per-channel block cache and observer notification. Implementations
 * supply loadBlock and freeBlock. lockBlock loads a block on first use, records it in `cache` in
 * load order, and evicts the oldest unlocked block once the cache grows past cacheLimit. Every
 * lockBlock needs a matching unlockBlock, and an implementation's destructor must empty the cache
 * through releaseBlocks before this destructor runs. Appends end in notifyObservers, which copes
 * with observers removing themselves during the call.
 */
#include "signal/TSignal.h"

#include "signal/SampleMath.h"

#include <algorithm>
#include <cassert>
#include <cstring>

TSignal::~TSignal()
{
    // Implementations free their blocks in their own destructors (see
    // releaseBlocks); anything left here would leak with an unknown type.
    assert(cache.empty());
}

TChannel* TSignal::getChannel(int index) const
{
    if (index < 0 || index >= channelCount) {
        return nullptr;
    }
    return channels[index].get();
}

double TSignal::getDuration() const
{
    // A rate of 0 (not yet set) gives 0 s instead of dividing by zero.
    return samplingRate > 0 ? static_cast<double>(sampleCount) / samplingRate : 0.0;
}

double TSignal::sampleToTime(int index) const
{
    return samplingRate > 0 ? static_cast<double>(index) / samplingRate : 0.0;
}

int TSignal::timeToSample(double seconds) const
{
    // Adds half a sample before truncating: 1.002 s at 250 Hz is 250.5 + 0.5 = 251.0, so the
    // result is sample 251.
    return samplemath::truncateToInt(samplingRate * seconds + 0.5);
}

void TSignal::setResolution(int bits)
{
    resolution = bits;
    updateLsb();
}

void TSignal::setGain(double min, double max)
{
    gainMin = min;
    gainMax = max;
    updateLsb();
}

void TSignal::updateLsb()
{
    // The span of the gain range divided by the count range of the resolution. Both setters call
    // it, so lsb never lags either value.
    lsb = (gainMax - gainMin) / static_cast<double>(samplemath::resolutionCounts(resolution));
}

TChannel* TSignal::findChannel(const char* name) const
{
    if (!name) {
        return nullptr;
    }
    for (int i = 0; i < channelCount; ++i) {
        if (channels[i] && std::strcmp(channels[i]->getName(), name) == 0) {
            return channels[i].get();
        }
    }
    return nullptr;
}

void* TSignal::lockBlock(int channel, int block)
{
    // Blocks at or past maxBlocks have no table entry, so they are refused like out-of-range ones.
    if (block < 0 || block >= blockCount || block >= maxBlocks || channel < 0 ||
        channel >= channelCount) {
        return nullptr;
    }
    if (blockTables.empty()) setUpBlockTables();
    blockStruct& entry = blockTables[channel][block];
    if (!entry.data) {
        // Eviction runs before the load, so the cache settles at cacheLimit + 1 entries unless
        // every cached block is locked.
        if (static_cast<int>(cache.size()) > cacheLimit) {
            releaseOldestUnlocked();
        }
        void* data = loadBlock(channel, block);
        // A failed load caches nothing and counts no lock; a later call tries the load again.
        if (!data) {
            return nullptr;
        }
        entry.data = data;
        entry.lockCount = 0;
        cache.push_back(&entry);
    }
    ++entry.lockCount;
    return entry.data;
}

void TSignal::unlockBlock(int channel, int block)
{
    if (block < 0 || block >= blockCount || block >= maxBlocks || channel < 0 ||
        channel >= channelCount) {
        return;
    }
    // No tables yet means nothing was ever locked.
    if (blockTables.empty()) return;
    blockStruct& entry = blockTables[channel][block];
    // An unmatched unlock leaves the count at 0 instead of driving it negative.
    if (entry.lockCount > 0) {
        --entry.lockCount;
    }
}

void TSignal::releaseOldestUnlocked()
{
    // When every cached block is locked nothing goes and the cache grows.
    for (blockStruct* entry : cache) {
        // Scans from the oldest load and returns right after the erase, because the erase
        // invalidates the loop's iterators.
        if (entry->lockCount == 0 && entry->data) {
            freeBlock(entry->data);
            entry->data = nullptr;
            cache.erase(std::remove(cache.begin(), cache.end(), entry), cache.end());
            return;
        }
    }
}

void TSignal::addObserver(TSignalObserver* observer)
{
    observers.push_back(observer);
}

void TSignal::removeObserver(TSignalObserver* observer)
{
    if (notifyDepth > 0) {
        // Mid-notification: blank the entries so the running loop skips them
        // and its indices stay valid; the list is compacted afterwards.
        std::replace(observers.begin(), observers.end(), observer,
                     static_cast<TSignalObserver*>(nullptr));
    } else {
        observers.erase(std::remove(observers.begin(), observers.end(), observer),
                        observers.end());
    }
}

void TSignal::notifyObservers()
{
    // This is a counter, not a flag: an append made from inside onAppend nests, and only the
    // outermost call compacts the list.
    ++notifyDepth;
    try {
        // The size is re-read on every pass and entries are reached by index, so an observer added
        // during notification is called in the same pass, even if the vector reallocates.
        for (std::size_t i = 0; i < observers.size(); ++i) {
            if (observers[i]) {
                observers[i]->onAppend();
            }
        }
    } catch (...) {
        // Restores the depth before rethrowing; otherwise later removals would keep blanking
        // entries that are never compacted.
        finishNotification();
        throw;
    }
    finishNotification();
}

void TSignal::finishNotification()
{
    if (--notifyDepth == 0) {
        observers.erase(std::remove(observers.begin(), observers.end(), nullptr), observers.end());
    }
}

void TSignal::appendData(const void*, unsigned)
{
    // The base versions store nothing; they only notify.
    notifyObservers();
}

void TSignal::appendData(short**, int)
{
    notifyObservers();
}

void TSignal::appendData(double**, int)
{
    notifyObservers();
}

void TSignal::setUpBlockTables()
{
    // Replaces every table, so cache entries pointing into the old tables would dangle; lockBlock
    // calls it only while no tables exist.
    blockTables.assign(channelCount, std::vector<blockStruct>(maxBlocks));
}

void TSignal::setChannel(int index, std::unique_ptr<TChannel> channel)
{
    channels[index] = std::move(channel);
}

void TSignal::releaseBlocks()
{
    // Frees locked blocks too and zeroes their counts.
    for (blockStruct* entry : cache) {
        if (entry->data) {
            freeBlock(entry->data);
            entry->data = nullptr;
            entry->lockCount = 0;
        }
    }
    cache.clear();
}
