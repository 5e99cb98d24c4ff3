#pragma once
// The little-endian fields live in the platform layer now, shared by every
// binary file reader; this name stays for the readers above the core.
#include "platform/base/LittleEndian.h"
