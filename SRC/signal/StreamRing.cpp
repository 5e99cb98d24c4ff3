#include "signal/StreamRing.h"

#include <memory>

namespace streamring {

TBufferedSignal<short>* createOutputRing(const TSignal& input)
{
    const int blockSize = input.getBlockSize();
    auto ring = std::make_unique<TBufferedSignal<short>>(blockSize, 100 * blockSize, input.getChannelCount(),
                                                         input.getSamplingRate());
    ring->setResolution(input.getResolution());
    ring->setGain(input.getGainMin(), input.getGainMax());
    for (int c = 0; c < input.getChannelCount(); ++c) ring->getChannel(c)->setName(input.getChannel(c)->getName());
    return ring.release();
}

}  // namespace streamring
