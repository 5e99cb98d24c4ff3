#pragma once
// What a block filter sees of its source around the block it computes: the
// locked source blocks before, at and after it. The window owns those locks
// and gives them back when it goes, so a filter that throws cannot leave a
// source block pinned in the cache.
#include "signal/TSignal.h"

template <typename In>
class TFilterWindow {
public:
    TFilterWindow(TSignal* signal, int channel, int block)
        : length(signal->getBlockSize()), signal(signal), channel(channel), block(block)
    {
        previous = static_cast<const In*>(signal->lockBlock(channel, block - 1));
        current = static_cast<const In*>(signal->lockBlock(channel, block));
        next = static_cast<const In*>(signal->lockBlock(channel, block + 1));
    }
    ~TFilterWindow()
    {
        if (previous) signal->unlockBlock(channel, block - 1);
        if (current) signal->unlockBlock(channel, block);
        if (next) signal->unlockBlock(channel, block + 1);
    }
    TFilterWindow(const TFilterWindow&) = delete;
    TFilterWindow& operator=(const TFilterWindow&) = delete;

    int length;                    // samples per block
    const In* previous = nullptr;  // null where the source has no such block
    const In* current = nullptr;
    const In* next = nullptr;
    TSignal* signal;
    int channel;
    int block;
};
