#pragma once
#include "signal/TChannel.h"

// Channel of a signal file; it adds nothing to TChannel.
template <typename T>
class TRawFileChannel : public TChannel {
public:
    using TChannel::TChannel;
};
