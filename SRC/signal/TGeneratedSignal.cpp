/*
 * Implements the on-demand signal. The constructor copies the source's rate, units, gain and block
 * layout, makes one channel per source channel and registers as an observer. The base cache calls
 * loadBlock, which locks the source block and its neighbours through a TFilterWindow and runs the
 * filter, and it calls freeBlock to release a block. Reads through getSample or getSamples lock
 * blocks, so a read may compute them.
 */
#include "signal/TGeneratedSignal.h"

#include "signal/SampleMath.h"
#include "signal/TGeneratedChannel.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <type_traits>

template <typename In, typename Out>
TGeneratedSignal<In, Out>::TGeneratedSignal(TSignal* source, TFilter<In, Out>* filter)
    : source(source), filter(filter)
{
    if (!source || !filter) throw std::invalid_argument("TGeneratedSignal: source and filter required");
    channelCount = source->getChannelCount();
    for (int c = 0; c < channelCount; ++c) setChannel(c, std::make_unique<TGeneratedChannel<In, Out>>(this, c));
    samplingRate = source->getSamplingRate();
    sampleBits = source->getSampleBits();
    resolution = source->getResolution();
    setGain(source->getGainMin(), source->getGainMax());
    setUpBlockTables();
    blockSize = source->getBlockSize();
    blockCount = source->getBlockCount();
    sampleCount = source->getSampleCount();
    source->addObserver(this);
}

template <typename In, typename Out>
TGeneratedSignal<In, Out>::~TGeneratedSignal()
{
    // Unregistering first stops growth notices from reaching a signal whose blocks are being
    // released.
    source->removeObserver(this);
    releaseBlocks();
}

template <typename In, typename Out>
void TGeneratedSignal<In, Out>::sourceChanged()
{
    const int oldSamples = sampleCount;
    blockCount = source->getBlockCount();
    sampleCount = source->getSampleCount();
    if (blockSize > 0 && sampleCount != oldSamples) {
        // New samples land in source block oldSamples / blockSize or later;
        // a computed block reads its own source block and both neighbours.
        const int first = std::max(0, oldSamples / blockSize - 1);
        const int last = std::min(blockCount, maxBlocks) - 1;
        for (int c = 0; c < channelCount; ++c)
            for (int b = first; b <= last; ++b) forgetBlock(c, b);
    }
    notifyObservers();
}

template <typename In, typename Out>
void TGeneratedSignal<In, Out>::forgetBlock(int channel, int block)
{
    blockStruct& entry = blockTables[channel][block];
    if (!entry.data || entry.lockCount > 0) return;
    freeBlock(entry.data);
    entry.data = nullptr;
    // Removing the entry from the cache list keeps the cache from pointing at a freed block.
    std::erase(cache, &entry);
}

template <typename In, typename Out>
int TGeneratedSignal<In, Out>::getSample(int channel, int index)
{
    // Indices outside the samples, or in a block that is incomplete or cannot be locked, read as
    // 0.
    if (index < 0 || index >= sampleCount || blockSize <= 0) return 0;
    const int block = index / blockSize;
    if (block >= blockCount) return 0;
    const Out* data = static_cast<const Out*>(lockBlock(channel, block));
    if (!data) return 0;
    const Out value = data[index % blockSize];
    unlockBlock(channel, block);
    if constexpr (std::is_same_v<Out, double>) {
        return samplemath::truncateToInt(value);
    } else {
        return value;
    }
}

template <typename In, typename Out>
void TGeneratedSignal<In, Out>::getSamples(int channel, int first, int count, double* out)
{
    if (count <= 0) return;
    // The bound is what the blocks cover: over a file still being written
    // the samples after the last complete block read as zeros.
    const long long limit = blockSize > 0 ? static_cast<long long>(blockCount) * blockSize : 0;
    long long k = 0;
    while (k < count) {
        const long long index = static_cast<long long>(first) + k;
        if (index < 0 || index >= limit) {
            out[k++] = 0.0;
            continue;
        }
        const int block = static_cast<int>(index / blockSize);
        const int offset = static_cast<int>(index % blockSize);
        // A run stays within one block. With first 240, count 30 and blocks of 250, it reads 10
        // samples from block 0, then 20 from block 1.
        const long long run = std::min<long long>(count - k, blockSize - offset);
        const Out* data = static_cast<const Out*>(lockBlock(channel, block));
        if (data) {
            for (long long r = 0; r < run; ++r) out[k + r] = static_cast<double>(data[offset + r]);
            unlockBlock(channel, block);
        } else {
            std::fill(out + k, out + k + run, 0.0);
        }
        k += run;
    }
}

template <typename In, typename Out>
void* TGeneratedSignal<In, Out>::loadBlock(int channel, int block)
{
    // Returns null for a block outside the layout, and getSample and getSamples then read zeros.
    if (block < 0 || block >= blockCount || blockSize <= 0) return nullptr;
    auto data = std::make_unique<Out[]>(static_cast<std::size_t>(blockSize));
    {
        // The window's scope ends before release, so the source blocks are unlocked first, and
        // unique_ptr frees the buffer if the filter throws.
        TFilterWindow<In> window(source, channel, block);
        filter->filterWindow(window, data.get());
    }
    return data.release();
}

template <typename In, typename Out>
void TGeneratedSignal<In, Out>::freeBlock(void* block)
{
    delete[] static_cast<Out*>(block);
}

template class TGeneratedSignal<short, short>;
template class TGeneratedSignal<short, double>;
