#pragma once
#include "signal/TSignal.h"

// A multiscale decomposition of a signal, one detail signal per scale.
class TWaveletTransform {
public:
    virtual ~TWaveletTransform() = default;
    // The detail at the given scale index; null outside the scales held.
    virtual TSignal* getScale(int index) = 0;
};
