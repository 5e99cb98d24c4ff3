#pragma once
// A signal kept in a file: an optional fixed-size header followed by
// interleaved little-endian 16-bit frames, channel 0 first. The study's
// recording (.ecg, 13 leads after a 4096-byte header) and its averaged beats
// (.averages, no header) are such files.
//
// Reads go through the block cache in blocks of 4096 frames. A file being
// written (mode 1) serves its last, partial block too: the cached copy of a
// block is topped up as frames are appended, so every sample written is
// readable through blocks, filtered views included.
#include "signal/TSignal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

template <typename T>
class TRawFileSignal : public TSignal {
public:
    static constexpr int fileBlockSize = 4096;
    static constexpr int windowSize = 16384;

    // mode 0 opens an existing file, mode 1 creates (or truncates) one,
    // mode 2 opens an existing file for reading only.
    // Throws "invalid open mode", "error creating file", "error opening file"
    // and, when the header cannot be written, "error writing file".
    TRawFileSignal(const char* fileName, int channels, int samplingRate, int headerSize, char mode);
    ~TRawFileSignal() override;

    int getSample(int channel, int index) override;
    void getSamples(int channel, int first, int count, double* out) override;

    // Ignored in mode 0. In mode 1 the frames are written and, when the file
    // refuses them, "error writing file" is raised; the sample count then
    // covers exactly the whole frames that reached the file.
    void appendData(const void* frames, unsigned bytes) override;
    void appendData(short** perChannel, int count) override;
    void appendData(double** perChannel, int count) override;

    // Writes min(length, headerSize) bytes of text and zeros up to headerSize.
    void writeHeader(const char* text, int length);

    const std::string& getFileName() const { return fileName; }
    int getMode() const { return mode; }
    int getHeaderSize() const { return headerSize; }

protected:
    void* loadBlock(int channel, int block) override;
    void freeBlock(void* block) override;

private:
    std::int64_t frameOffset(std::int64_t frame) const;
    int frameBytes() const { return 2 * channelCount; }
    bool servedByBlocks(int index) const;
    int sampleFromWindow(int channel, int index);
    void reloadWindow(int index);
    // Writes frames already encoded little-endian, then counts, tops up the
    // cached blocks and notifies.
    void appendEncoded(const unsigned char* bytes, int frames);
    template <typename S>
    void appendPerChannel(S** perChannel, int count);

    std::string fileName;
    int file = -1;
    int mode = 0;
    int headerSize = 0;
    std::unique_ptr<std::unique_ptr<T[]>[]> window;
    int windowStart = 0;
    int windowCount = 0;
    std::vector<unsigned char> scratch; // whole frames read for one block or window
};

extern template class TRawFileSignal<short>;
