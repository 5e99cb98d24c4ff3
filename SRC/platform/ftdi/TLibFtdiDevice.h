/*
 * Declares the libftdi1-backed IFtdiDevice. A single ftdi_context pointer stands for the opened
 * converter and is null while it is closed, so open is the call that lets the others act on a
 * device. Copying is deleted so that no two objects ever hold the same context pointer.
 */
#pragma once
// IFtdiDevice over libftdi1: the real converter on the USB bus.
#include "platform/ftdi/IFtdiDevice.h"

// A forward declaration keeps libftdi's header out of every file that includes this one.
struct ftdi_context;

class TLibFtdiDevice : public IFtdiDevice {
public:
    TLibFtdiDevice();
    ~TLibFtdiDevice() override;
    TLibFtdiDevice(const TLibFtdiDevice&) = delete;
    TLibFtdiDevice& operator=(const TLibFtdiDevice&) = delete;

    TFtStatus open(int index) override;
    TFtStatus setDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity) override;
    TFtStatus setFlowControl(uint16_t flowControl, uint8_t xonChar, uint8_t xoffChar) override;
    TFtStatus setUsbParameters(uint32_t inTransferSize, uint32_t outTransferSize) override;
    TFtStatus setTimeouts(uint32_t readTimeoutMs, uint32_t writeTimeoutMs) override;
    TFtStatus setBaudRate(uint32_t baudRate) override;
    TFtStatus purge(uint32_t mask) override;
    TFtStatus write(const void* buffer, uint32_t count, uint32_t& written) override;
    TFtStatus read(void* buffer, uint32_t count, uint32_t& received) override;
    TFtStatus close() override;

private:
    ftdi_context* context_ = nullptr;  // null while closed
    uint32_t readTimeoutMs_ = 0;       // 0: the converter's default behaviour, no waiting
};
