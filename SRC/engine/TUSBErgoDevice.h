#pragma once
// The host side of the USB ECG acquisition unit: opens the unit's FTDI
// converter, sets up the serial link, finds the baud rate at which the unit
// answers, and starts, reads and stops its raw byte stream. The stream is not
// interpreted here: framing, decoding and lead derivation belong to the USB
// source's reader, the only user of the object while it streams.
//
// Command bytes: 0x0F asks the unit for its rate (it replies
// "baudrate=<rate>\r\n"), 0x01 starts and 0x0E stops the frames.
#include "platform/ftdi/IFtdiDevice.h"

#include <cstdint>
#include <memory>

class TUSBErgoDevice {
public:
    // What the unit delivers; fixed for the one unit model there is.
    struct DeviceInfo {
        int32_t channels;        // samples per frame on the wire
        int32_t sampleRate;      // frames per second
        int32_t bytesPerSample;  // bytes per sample on the wire
        int32_t bitsPerSample;   // converter resolution
        double minValue;         // input range; travels with the record, unused
        double maxValue;
    };

    // Opens the first FTDI converter on the bus. Throws EAppError with the
    // translated "No se pudo abrir el dispositivo USB (verifique que se
    // encuentre conectado)" when there is none. Runs the baud-rate probe,
    // which takes up to nine read time-outs (27 s) with a unit that does not
    // answer.
    TUSBErgoDevice();
    // The same over a device the caller keeps alive longer than this object
    // (the simulated unit, in tests and development).
    explicit TUSBErgoDevice(IFtdiDevice& device);
    ~TUSBErgoDevice();
    TUSBErgoDevice(const TUSBErgoDevice&) = delete;
    TUSBErgoDevice& operator=(const TUSBErgoDevice&) = delete;

    void getDeviceInfo(DeviceInfo& info) const { info = info_; }

    // Drops stale received bytes and sends the start command; always true.
    bool start();
    // Up to count bytes; 0 after a read time-out or when every attempt
    // failed; never negative.
    int read(unsigned char* buffer, int count);
    // Sends the stop command, lets the frames in flight arrive for 500 ms and
    // drops them; always true.
    bool stop();

    static constexpr uint32_t readTimeoutMs = 3000;
    static constexpr uint32_t writeTimeoutMs = 3000;
    static constexpr int stopSettleMs = 500;
    // A failing converter answers each read at once; this pause between the
    // attempts keeps a reader that waits for bytes from spinning on it.
    static constexpr int readErrorPauseMs = 10;

private:
    void openAndConfigure();
    void probeBaudRate();
    bool queryAnswers(uint32_t baudRate);

    std::unique_ptr<IFtdiDevice> owned_;  // the real converter; null for a borrowed device
    IFtdiDevice* device_;
    DeviceInfo info_{};
};
