/*
 * Turns one raw unit frame into the 13 leads a test expects, to compare with what the reader
 * produced.
 */
#include "support/UsbLeads.h"

#include <cmath>

TUsbLeads expectedUsbLeads(const TSimulatedErgoUnit::TFrame& raw)
{
    int c[10];
    // Only the low ten bits count: a code of 0x3FF gives 1023 - 512 = 511.
    for (int k = 0; k < 10; ++k)
        c[k] = (raw[k] & 0x3FF) - 512;
    for (int k = 0; k < 9; ++k)
        c[k] = -c[k];
    auto clip = [](double x) { return x < -512 ? -512 : x > 511 ? 511 : static_cast<int>(std::trunc(x)); };
    return {c[0], c[1], c[2], clip(-(c[0] + c[1]) * 0.5), clip((c[0] - c[2]) * 0.5), clip((c[1] + c[2]) * 0.5),
            c[3], c[4], c[5], c[6], c[7], c[8], c[9]};
}
