#pragma once
// The ring a live filter stage writes into: the input's block size, room
// for as many samples as an input ring holds (100 blocks over any other
// input), the input's channels, rate, units and lead names.
#include "signal/TBufferedSignal.h"
#include "signal/TSignal.h"

namespace streamring {

TBufferedSignal<short>* createOutputRing(const TSignal& input);

}  // namespace streamring
