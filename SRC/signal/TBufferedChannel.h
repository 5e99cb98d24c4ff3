#pragma once
#include "signal/TChannel.h"

// Channel of an in-memory ring; it adds nothing to TChannel.
template <typename T>
class TBufferedChannel : public TChannel {
public:
    using TChannel::TChannel;
};
