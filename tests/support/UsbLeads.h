#pragma once
// The 13 leads the host must make of one frame of the USB acquisition unit,
// written out from the unit's conventions independently of the reader: the
// codes are 10-bit offset binary (512 = zero), channels 0 to 8 arrive
// inverted, aVR = -(I + II) / 2, aVL = (I - III) / 2, aVF = (II + III) / 2,
// each clipped to -512..511 with truncation toward zero.
#include "platform/ftdi/TSimulatedErgoUnit.h"

#include <array>

using TUsbLeads = std::array<int, 13>;

TUsbLeads expectedUsbLeads(const TSimulatedErgoUnit::TFrame& raw);
