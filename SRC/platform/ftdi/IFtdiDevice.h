#pragma once
// One FTDI USB serial converter, with the calls the acquisition unit makes of
// the vendor's driver library (open by index, line set-up, time-outs, purge,
// write, read, close). Every call answers a status code (FtdiStatus.h); 0 is
// success. The object stands for one handle: open() fills it, close() ends it.
#include "platform/ftdi/FtdiStatus.h"

#include <cstdint>

class IFtdiDevice {
public:
    virtual ~IFtdiDevice() = default;

    // Opens the device at position index among the FTDI devices present.
    virtual TFtStatus open(int index) = 0;
    virtual TFtStatus setDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity) = 0;
    virtual TFtStatus setFlowControl(uint16_t flowControl, uint8_t xonChar, uint8_t xoffChar) = 0;
    // USB transfer sizes in bytes; 0 leaves that direction unchanged.
    virtual TFtStatus setUsbParameters(uint32_t inTransferSize, uint32_t outTransferSize) = 0;
    // Milliseconds a read waits for its bytes and a write for its room.
    virtual TFtStatus setTimeouts(uint32_t readTimeoutMs, uint32_t writeTimeoutMs) = 0;
    virtual TFtStatus setBaudRate(uint32_t baudRate) = 0;
    // ftdi::purgeRx and/or ftdi::purgeTx.
    virtual TFtStatus purge(uint32_t mask) = 0;
    virtual TFtStatus write(const void* buffer, uint32_t count, uint32_t& written) = 0;
    // Waits until count bytes arrived or the read time-out passed; a
    // time-out is success with fewer bytes (possibly none).
    virtual TFtStatus read(void* buffer, uint32_t count, uint32_t& received) = 0;
    virtual TFtStatus close() = 0;
};
