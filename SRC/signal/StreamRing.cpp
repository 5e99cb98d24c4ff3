#include "signal/StreamRing.h"

#include <memory>

namespace streamring {

TBufferedSignal<short>* createOutputRing(const TSignal& input)
{
    // The output keeps what a live input ring keeps, no more: the screens
    // show the filtered and the unfiltered ECG alike, the next stage reads
    // from where it stopped, and the averager reads a second around beats
    // found a few seconds ago.
    const int blockSize = input.getBlockSize();
    const auto* inputRing = dynamic_cast<const TBufferedSignal<short>*>(&input);
    const int size = inputRing ? inputRing->getBufferSize() : 100 * blockSize;
    auto ring = std::make_unique<TBufferedSignal<short>>(blockSize, size, input.getChannelCount(),
                                                         input.getSamplingRate());
    ring->setResolution(input.getResolution());
    ring->setGain(input.getGainMin(), input.getGainMax());
    for (int c = 0; c < input.getChannelCount(); ++c) ring->getChannel(c)->setName(input.getChannel(c)->getName());
    return ring.release();
}

}  // namespace streamring
