#pragma once
// A signal held in a ring in memory: the live ECG of a test, the outputs of
// the stream filters and the wavelet scales of the lead detector. It keeps
// the last bufferSize samples of each channel; older samples read as 0.
#include "signal/TSignal.h"

#include <memory>

template <typename T>
class TBufferedSignal : public TSignal {
public:
    TBufferedSignal(int blockSize, int bufferSize, int channels, int samplingRate);
    ~TBufferedSignal() override;

    int getSample(int channel, int index) override;
    void getSamples(int channel, int first, int count, double* out) override;

    void appendData(const void* frames, unsigned bytes) override;
    void appendData(short** perChannel, int count) override;
    void appendData(double** perChannel, int count) override;

    int getBufferSize() const { return bufferSize; }
    int getWritePosition() const { return writePosition; }

protected:
    void* loadBlock(int channel, int block) override;
    void freeBlock(void* block) override;

    int bufferSize = 0;
    std::unique_ptr<std::unique_ptr<T[]>[]> buffers; // one ring per channel
    int writePosition = 0;

private:
    template <typename S>
    void appendPerChannel(S** perChannel, int count);
    // First sample index still held in the ring.
    long long oldestHeld() const;
};

extern template class TBufferedSignal<short>;
extern template class TBufferedSignal<double>;
