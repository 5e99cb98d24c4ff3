#pragma once
// The ring a live filter stage writes into: the input's block size, room
// for 100 blocks, the input's channels, rate, units and lead names.
#include "signal/TBufferedSignal.h"
#include "signal/TSignal.h"

namespace streamring {

TBufferedSignal<short>* createOutputRing(const TSignal& input);

}  // namespace streamring
