#pragma once
#include "signal/TChannel.h"

// Channel of a generated signal; it adds nothing to TChannel and starts
// without a name (the filter chains copy the source's names).
template <typename In, typename Out>
class TGeneratedChannel : public TChannel {
public:
    using TChannel::TChannel;
};
