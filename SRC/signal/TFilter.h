#pragma once
// A block filter: computes one block of a generated signal from the source
// blocks around it.
#include "signal/TFilterWindow.h"

template <typename In, typename Out>
class TFilter {
public:
    virtual ~TFilter() = default;
    // One block from explicit neighbours (either may be null: zeros).
    virtual void filterBlock(const In* block, Out* out, const In* previous, const In* next,
                             int length) = 0;
    virtual void filterWindow(TFilterWindow<In>& window, Out* out) = 0;
};
