#pragma once
// The USB source's byte queue: the reader thread appends 13-lead frames, the
// acquisition thread takes whole frames. It is the demo source's queue in
// every respect (unbounded, one lock, getAvailable without it), so it is that
// class under the USB source's name.
#include "engine/TSimRealTimeSourceDoubleBuffer.h"

class TUSBSourceBuffer : public TSimRealTimeSourceDoubleBuffer {};
