/*
 * Reads and appends a signal file made of a header followed by interleaved frames, each frame
 * holding one 16-bit little-endian sample per channel at byte offset 2 times the channel. Reads of
 * the first maxBlocks blocks go through cached per-channel block copies; later samples go through
 * a sliding window that holds every channel. Appends work only in mode 1: frames are encoded to
 * bytes, written after the last whole frame, and then sampleCount, blockCount and any cached
 * blocks are updated before observers are notified. The sample count only ever counts whole
 * frames, so a cut or fragmentary tail is ignored.
 */
#include "signal/TRawFileSignal.h"

#include "platform/base/Errors.h"
#include "platform/base/LittleEndian.h"
#include "signal/RawFile.h"
#include "signal/SampleMath.h"
#include "signal/TRawFileChannel.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <type_traits>

template <typename T>
TRawFileSignal<T>::TRawFileSignal(const char* fileName_, int channels, int samplingRate_,
                                  int headerSize_, char mode_)
{
    if (mode_ != 0 && mode_ != 1 && mode_ != 2) {
        throw ETextError("invalid open mode");
    }
    if (!fileName_ || channels < 1 || channels > maxChannels || headerSize_ < 0) {
        throw std::invalid_argument("TRawFileSignal: a file name, 1 to 16 channels, a header size");
    }
    channelCount = channels;
    headerSize = headerSize_;
    mode = mode_;
    file = rawfile::open(fileName_, mode);
    try {
        if (mode == 1) {
            // Mode 1 reserves the header as zeros so that the first frame lands at headerSize;
            // writeHeader fills it in later.
            const std::vector<unsigned char> zeros(static_cast<size_t>(headerSize), 0);
            rawfile::writeAt(file, zeros.data(), zeros.size(), 0);
            sampleCount = 0;
        } else {
            // A file shorter than its header (a damaged or foreign file) holds
            // no frames; one too long for the counters holds as many as fit.
            const std::int64_t frames = (rawfile::size(file) - headerSize) / frameBytes();
            // For example, a 1030-byte file with a 512-byte header and 4-byte frames gives 518 / 4
            // = 129 frames, and the 2 leftover bytes are ignored. A file shorter than its header
            // gives a negative quotient, which the clamp turns into 0.
            sampleCount = static_cast<int>(std::clamp<std::int64_t>(frames, 0, INT_MAX));
        }
    } catch (...) {
        // The constructor is failing, so the destructor will never run; the handle has to be
        // closed here.
        rawfile::close(file);
        throw;
    }
    fileName = fileName_;
    for (int c = 0; c < channelCount; ++c) {
        setChannel(c, std::make_unique<TRawFileChannel<T>>(this, c));
    }
    samplingRate = samplingRate_;
    sampleBits = 16;
    resolution = 16;
    setGain(-1.0, 1.0);
    blockSize = fileBlockSize;
    setUpBlockTables();
    window = std::make_unique<std::unique_ptr<T[]>[]>(channelCount);
    for (int c = 0; c < channelCount; ++c) {
        window[c] = std::make_unique<T[]>(windowSize);
    }
    windowStart = 0;
    windowCount = 0;
    // Both modes count the last, partial block: in mode 1 its cached copy
    // is topped up on every append (see appendEncoded).
    blockCount = static_cast<int>((static_cast<std::int64_t>(sampleCount) + blockSize - 1) / blockSize);
}

template <typename T>
TRawFileSignal<T>::~TRawFileSignal()
{
    releaseBlocks();
    rawfile::close(file);
}

template <typename T>
std::int64_t TRawFileSignal<T>::frameOffset(std::int64_t frame) const
{
    return headerSize + frame * frameBytes();
}

template <typename T>
bool TRawFileSignal<T>::servedByBlocks(int index) const
{
    const int block = index / blockSize;
    // Blocks at or past maxBlocks have no table entry, so their samples are read through the
    // window instead.
    return block < blockCount && block < maxBlocks;
}

template <typename T>
int TRawFileSignal<T>::getSample(int channel, int index)
{
    if (channel < 0 || channel >= channelCount || index < 0 || index >= sampleCount) {
        return 0;
    }
    if (servedByBlocks(index)) {
        const int block = index / blockSize;
        const auto* data = static_cast<const T*>(lockBlock(channel, block));
        // A null block, which loadBlock returns past the last block, reads as 0.
        const int value = data ? data[index % blockSize] : 0;
        unlockBlock(channel, block);
        return value;
    }
    return sampleFromWindow(channel, index);
}

template <typename T>
int TRawFileSignal<T>::sampleFromWindow(int channel, int index)
{
    if (windowCount <= 0 || index < windowStart || index >= windowStart + windowCount) {
        reloadWindow(index);
    }
    // The file may have been cut short behind our back: what it no longer
    // holds reads as 0.
    if (index < windowStart || index >= windowStart + windowCount) {
        return 0;
    }
    return window[channel][index - windowStart];
}

template <typename T>
void TRawFileSignal<T>::reloadWindow(int index)
{
    // Centred on the sample where the file allows, else ending at the last
    // frame.
    windowStart = std::max(0, std::min(index - windowSize / 2, sampleCount - windowSize));
    const std::size_t bytes = static_cast<std::size_t>(windowSize) * frameBytes();
    // The scratch buffer only grows; loadBlock reuses it.
    scratch.resize(std::max(scratch.size(), bytes));
    windowCount = 0;
    const std::size_t got = rawfile::readAt(file, scratch.data(), bytes, frameOffset(windowStart));
    // A short read counts only the whole frames it got, and windowCount is reset beforehand, so a
    // failed reload leaves no stale range.
    const int frames = static_cast<int>(got / frameBytes());
    for (int f = 0; f < frames; ++f) {
        const unsigned char* p = scratch.data() + static_cast<std::size_t>(f) * frameBytes();
        for (int c = 0; c < channelCount; ++c) {
            window[c][f] = le::getI16(p + 2 * c);
        }
    }
    windowCount = frames;
}

template <typename T>
void TRawFileSignal<T>::getSamples(int channel, int first, int count, double* out)
{
    if (count <= 0) {
        return;
    }
    const std::int64_t end = static_cast<std::int64_t>(first) + count;
    const int lo = static_cast<int>(std::max<std::int64_t>(first, 0));
    // The range is clipped to the file. For example, first = -3 with count = 5 over 2 samples
    // gives lo = 0 and hi = 1, and positions outside that range come out as 0.
    const int hi = static_cast<int>(std::min<std::int64_t>(end, sampleCount)) - 1;
    const bool inside = channel >= 0 && channel < channelCount && lo <= hi;
    // When the channel is bad or either end of the range lies beyond the block tables, each sample
    // is fetched one at a time through getSample, which picks a block or the window for it.
    if (!inside || !servedByBlocks(lo) || !servedByBlocks(hi)) {
        for (int k = 0; k < count; ++k) {
            const std::int64_t i = static_cast<std::int64_t>(first) + k;
            out[k] = (inside && i >= lo && i <= hi) ? getSample(channel, static_cast<int>(i)) : 0.0;
        }
        return;
    }
    for (std::int64_t i = first; i < lo; ++i) {
        out[i - first] = 0.0;
    }
    for (std::int64_t i = static_cast<std::int64_t>(hi) + 1; i < end; ++i) {
        out[i - first] = 0.0;
    }
    int i = lo;
    while (i <= hi) {
        const int block = i / blockSize;
        // Each block is locked once for its whole run of samples rather than once per sample.
        const int blockEnd = std::min(hi + 1, (block + 1) * blockSize);
        const auto* data = static_cast<const T*>(lockBlock(channel, block));
        for (int j = i; j < blockEnd; ++j) {
            out[j - first] = data ? data[j % blockSize] : 0.0;
        }
        unlockBlock(channel, block);
        i = blockEnd;
    }
}

template <typename T>
void* TRawFileSignal<T>::loadBlock(int channel, int block)
{
    // Past the last block nothing is read; callers treat the null result as zeros.
    if (block >= blockCount) {
        return nullptr;
    }
    // The whole block of all channels is read at once; one channel is kept.
    const std::size_t bytes = static_cast<std::size_t>(blockSize) * frameBytes();
    scratch.resize(std::max(scratch.size(), bytes));
    const std::size_t got =
        rawfile::readAt(file, scratch.data(), bytes, frameOffset(static_cast<std::int64_t>(block) * blockSize));
    const int frames = static_cast<int>(got / frameBytes());
    // The array is value-initialised, so frames that a short read missed stay 0.
    T* data = new T[blockSize]();
    for (int f = 0; f < frames; ++f) {
        data[f] = le::getI16(scratch.data() + static_cast<std::size_t>(f) * frameBytes() + 2 * channel);
    }
    return data;
}

template <typename T>
void TRawFileSignal<T>::freeBlock(void* block)
{
    delete[] static_cast<T*>(block);
}

template <typename T>
void TRawFileSignal<T>::appendEncoded(const unsigned char* bytes, int frames)
{
    const int start = sampleCount;
    std::size_t written = 0;
    // The refusal is raised again once the count and the cache hold what
    // reached the file: a full disk keeps its kind and its folder, which
    // the operator is told.
    std::exception_ptr failure;
    try {
        // At the end of the last whole frame (not at the end of the file): a
        // fragment left by an earlier failed write is overwritten, so frames
        // stay aligned.
        rawfile::writeAt(file, bytes, static_cast<std::size_t>(frames) * frameBytes(),
                         frameOffset(start), &written);
    } catch (const ETextError&) {
        failure = std::current_exception();
    }
    // A partial frame is not counted. The next append writes at frameOffset(sampleCount), over the
    // fragment.
    const int whole = static_cast<int>(written / frameBytes());
    sampleCount = start + whole;
    blockCount = static_cast<int>((static_cast<std::int64_t>(sampleCount) + blockSize - 1) / blockSize);

    // Top up the cached copies of the blocks that grew, so the partial last
    // block never goes stale.
    for (int i = start; i < sampleCount;) {
        const int block = i / blockSize;
        const int blockEnd = std::min(sampleCount, (block + 1) * blockSize);
        if (block < maxBlocks) {
            for (int c = 0; c < channelCount; ++c) {
                // Blocks not yet loaded have null data and are skipped, because they will be read
                // fresh from the file when they are needed.
                auto* data = static_cast<T*>(blockTables[c][block].data);
                if (!data) {
                    continue;
                }
                for (int j = i; j < blockEnd; ++j) {
                    data[j % blockSize] = le::getI16(
                        bytes + static_cast<std::size_t>(j - start) * frameBytes() + 2 * c);
                }
            }
        }
        i = blockEnd;
    }
    if (failure) {
        // The error is rethrown only after the count and the cached blocks match what reached the
        // file; observers are then not notified.
        std::rethrow_exception(failure);
    }
    notifyObservers();
}

template <typename T>
void TRawFileSignal<T>::appendData(const void* frames, unsigned bytes)
{
    // Appending outside mode 1 is silently ignored.
    if (mode != 1) {
        return;
    }
    // Only whole frames are taken, like the ring does.
    const int count = static_cast<int>(bytes / frameBytes());
    std::vector<unsigned char> encoded(static_cast<std::size_t>(count) * frameBytes());
    const auto* in = static_cast<const unsigned char*>(frames);
    // Each 2-byte sample is copied out with memcpy, since the caller's bytes need not be aligned
    // for T, and is then stored little-endian.
    for (std::size_t k = 0; k < encoded.size(); k += 2) {
        T sample;
        std::memcpy(&sample, in + k, sizeof sample);
        le::putI16(&encoded[k], sample);
    }
    appendEncoded(encoded.data(), count);
}

template <typename T>
template <typename S>
void TRawFileSignal<T>::appendPerChannel(S** perChannel, int count)
{
    if (mode != 1) {
        return;
    }
    // A negative count is treated as zero, which appends nothing but still notifies observers.
    count = std::max(count, 0);
    std::vector<unsigned char> encoded(static_cast<std::size_t>(count) * frameBytes());
    for (int f = 0; f < count; ++f) {
        unsigned char* p = encoded.data() + static_cast<std::size_t>(f) * frameBytes();
        for (int c = 0; c < channelCount; ++c) {
            if constexpr (std::is_same_v<S, double>) {
                le::putI16(p + 2 * c, samplemath::lowBitsToShort(perChannel[c][f]));
            } else {
                le::putI16(p + 2 * c, perChannel[c][f]);
            }
        }
    }
    appendEncoded(encoded.data(), count);
}

template <typename T>
void TRawFileSignal<T>::appendData(short** perChannel, int count)
{
    appendPerChannel(perChannel, count);
}

template <typename T>
void TRawFileSignal<T>::appendData(double** perChannel, int count)
{
    appendPerChannel(perChannel, count);
}

template <typename T>
void TRawFileSignal<T>::writeHeader(const char* text, int length)
{
    std::vector<unsigned char> header(static_cast<std::size_t>(headerSize), 0);
    // Text longer than the header is cut to fit, a shorter text is zero-padded, and a null text or
    // a non-positive length writes an all-zero header.
    const int n = std::clamp(length, 0, headerSize);
    if (text && n > 0) {
        std::memcpy(header.data(), text, static_cast<std::size_t>(n));
    }
    rawfile::writeAt(file, header.data(), header.size(), 0);
}

// The template is defined in this source file, so the short instantiation is built here explicitly
// for other files to link against.
template class TRawFileSignal<short>;
