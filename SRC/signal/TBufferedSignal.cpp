/*
 * Keeps one ring of bufferSize samples per channel: the appendData overloads write frames at
 * writePosition and advance sampleCount, while getSample, getSamples and loadBlock map sample
 * index i to slot i % bufferSize and serve only the last bufferSize indices. loadBlock and
 * freeBlock hand whole blocks out of the ring and back.
 */
#include "signal/TBufferedSignal.h"

#include "platform/base/Errors.h"
#include "signal/SampleMath.h"
#include "signal/TBufferedChannel.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace {

template <typename T>
T storedFrom(double v)
{
    // Short rings keep the value through samplemath::lowBitsToShort; double rings store it as is.
    if constexpr (std::is_same_v<T, short>) {
        return samplemath::lowBitsToShort(v);
    } else {
        return v;
    }
}

template <typename T>
int sampleAsInt(T v)
{
    if constexpr (std::is_same_v<T, short>) {
        return v;
    } else {
        return samplemath::truncateToInt(v);
    }
}

} // namespace

template <typename T>
TBufferedSignal<T>::TBufferedSignal(int blockSize_, int bufferSize_, int channels_,
                                    int samplingRate_)
{
    if (channels_ < 1 || channels_ > maxChannels || blockSize_ <= 0 || bufferSize_ <= 0) {
        throw std::invalid_argument("TBufferedSignal: channels 1 to 16, positive sizes");
    }
    // A whole number of blocks per ring: bufferSize 1000 with blockSize 250 passes, 300 throws.
    if (bufferSize_ % blockSize_ != 0) {
        throw ETextError("TBufferedSignal : bufferSize debe ser múltiplo de blockSize");
    }
    channelCount = channels_;
    blockSize = blockSize_;
    for (int c = 0; c < channelCount; ++c) {
        setChannel(c, std::make_unique<TBufferedChannel<T>>(this, c));
    }
    samplingRate = samplingRate_;
    sampleBits = std::is_same_v<T, short> ? 16 : 64;
    resolution = sampleBits;
    setGain(-1.0, 1.0);
    // No block tables yet: the ring's readers take samples straight from
    // it, and a table costs 64 KB per channel; the first lockBlock makes them.
    sampleCount = 0;
    blockCount = 0;
    bufferSize = bufferSize_;
    buffers = std::make_unique<std::unique_ptr<T[]>[]>(channelCount);
    for (int c = 0; c < channelCount; ++c) {
        buffers[c] = std::make_unique<T[]>(bufferSize);
    }
    writePosition = 0;
}

template <typename T>
TBufferedSignal<T>::~TBufferedSignal()
{
    releaseBlocks();
}

template <typename T>
long long TBufferedSignal<T>::oldestHeld() const
{
    // bufferSize 1000 and sampleCount 2500 give 1500; before the first wrap it is 0.
    return std::max<long long>(0, static_cast<long long>(sampleCount) - bufferSize);
}

template <typename T>
int TBufferedSignal<T>::getSample(int channel, int index)
{
    // Channels out of range and indices already overwritten or not yet written read 0.
    if (channel < 0 || channel >= channelCount || index < oldestHeld() || index >= sampleCount) {
        return 0;
    }
    return sampleAsInt(buffers[channel][index % bufferSize]);
}

template <typename T>
void TBufferedSignal<T>::getSamples(int channel, int first, int count, double* out)
{
    if (count <= 0) {
        return;
    }
    if (channel < 0 || channel >= channelCount) {
        std::fill(out, out + count, 0.0);
        return;
    }
    // The held part of the request is at most two runs of the ring (before
    // and after its wrap); everything else reads 0.
    const long long lo = std::max<long long>(oldestHeld(), first);
    const long long hi = std::min<long long>(sampleCount, static_cast<long long>(first) + count);
    if (lo >= hi) {
        std::fill(out, out + count, 0.0);
        return;
    }
    // With bufferSize 1000 and sampleCount 2500, first 1400 and count 300 give lo 1500, hi 1700,
    // 100 leading zeros and no trailing ones.
    const long long head = lo - first;
    const long long tail = static_cast<long long>(first) + count - hi;
    std::fill(out, out + head, 0.0);
    const T* ring = buffers[channel].get();
    double* dst = out + head;
    long long i = lo;
    while (i < hi) {
        const long long slot = i % bufferSize;
        // A run stops at the ring's end: lo 1900 and hi 2100 copy slots 900 to 999, then 0 to 99.
        const long long run = std::min<long long>(hi - i, bufferSize - slot);
        for (long long k = 0; k < run; ++k) dst[k] = static_cast<double>(ring[slot + k]);
        dst += run;
        i += run;
    }
    std::fill(dst, dst + tail, 0.0);
}

template <typename T>
void TBufferedSignal<T>::appendData(const void* frames, unsigned bytes)
{
    // Frames are interleaved, each holding one sample per channel in channel order, so the bytes
    // must make whole frames.
    const unsigned samples = bytes / sizeof(T);
    if (samples % static_cast<unsigned>(channelCount) != 0) {
        throw ETextError("TBufferedSignal::appendData : la cantidad de bytes no es múltiplo de la "
                         "cantidad de canales");
    }
    const unsigned frameCount = samples / channelCount;
    const auto* bytesIn = static_cast<const unsigned char*>(frames);
    for (unsigned f = 0; f < frameCount; ++f) {
        for (int c = 0; c < channelCount; ++c) {
            // memcpy: the caller's bytes need not be aligned for T.
            std::memcpy(&buffers[c][writePosition], bytesIn, sizeof(T));
            bytesIn += sizeof(T);
        }
        // writePosition stays equal to sampleCount % bufferSize, the slot the readers compute for
        // the next index.
        if (++writePosition == bufferSize) {
            writePosition = 0;
        }
    }
    sampleCount += static_cast<int>(frameCount);
    // Only full blocks count: 2500 samples in 256-sample blocks are 9 blocks.
    blockCount = sampleCount / blockSize;
    // The base class is told only after the ring and counts are updated.
    TSignal::appendData(frames, bytes);
}

template <typename T>
template <typename S>
void TBufferedSignal<T>::appendPerChannel(S** perChannel, int count)
{
    for (int f = 0; f < count; ++f) {
        for (int c = 0; c < channelCount; ++c) {
            buffers[c][writePosition] = storedFrom<T>(perChannel[c][f]);
        }
        if (++writePosition == bufferSize) {
            writePosition = 0;
        }
    }
    // A negative count adds nothing instead of moving sampleCount back.
    if (count > 0) {
        sampleCount += count;
    }
    blockCount = sampleCount / blockSize;
}

template <typename T>
void TBufferedSignal<T>::appendData(short** perChannel, int count)
{
    appendPerChannel(perChannel, count);
    TSignal::appendData(perChannel, count);
}

template <typename T>
void TBufferedSignal<T>::appendData(double** perChannel, int count)
{
    appendPerChannel(perChannel, count);
    TSignal::appendData(perChannel, count);
}

template <typename T>
void* TBufferedSignal<T>::loadBlock(int channel, int block)
{
    // A block still being filled, or beyond the end, is not served.
    if (block >= blockCount) {
        return nullptr;
    }
    // A block is served from its own ring slot as long as its samples are
    // still held; only samples already overwritten by a later lap read as 0.
    // (Deriving the slot from the block count instead misplaces every block
    // once the ring has filled exactly.)
    T* data = new T[blockSize];
    const long long lo = oldestHeld();
    const long long start = static_cast<long long>(block) * blockSize;
    for (int k = 0; k < blockSize; ++k) {
        const long long i = start + k;
        // Indices below oldestHeld read 0: with sampleCount 2500 and bufferSize 1000, block 5 of
        // 256 samples (1280 to 1535) gets 220 zeros before 36 held samples.
        data[k] = i >= lo ? buffers[channel][i % bufferSize] : T{};
    }
    // The copy is released by freeBlock's delete[].
    return data;
}

template <typename T>
void TBufferedSignal<T>::freeBlock(void* block)
{
    delete[] static_cast<T*>(block);
}

// Explicit instantiations matching the extern declarations, the only two sample types built.
template class TBufferedSignal<short>;
template class TBufferedSignal<double>;
