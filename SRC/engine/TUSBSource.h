#pragma once
// The acquisition source over the USB acquisition unit: a reader thread turns
// the unit's ten-channel stream into 13-lead frames of 16-bit samples (the
// live signal's lead order) in a byte queue, from which the acquisition
// driver takes whole frames.
#include "engine/TSource.h"
#include "engine/TUSBErgoDevice.h"

#include <memory>

class IFtdiDevice;
class TUSBSourceBuffer;
class TUSBSourceReader;

class TUSBSource : public TSource {
public:
    // Opens and probes the unit on the first FTDI converter (see
    // TUSBErgoDevice); its failure ends the construction.
    TUSBSource();
    // The same over a device that outlives the source (the simulated unit).
    explicit TUSBSource(IFtdiDevice& device);
    ~TUSBSource() override;
    TUSBSource(const TUSBSource&) = delete;
    TUSBSource& operator=(const TUSBSource&) = delete;

    // Does nothing while started; otherwise creates the queue and the reader
    // (which may throw, leaving the source stopped) and starts the reader.
    void start() override;
    // False while stopped, and once the reader ended by itself.
    bool isOk() override;
    int getErrorCode() override;
    int getAvailable() override;
    int read(char* buffer, int bytes) override;
    // Ends and joins the reader (up to one read time-out plus the 500 ms of
    // the stop command) and drops the queue; nothing while stopped.
    void stop() override;
    // The frames handed on hold 13 leads, whatever the unit sends.
    int getChannelCount() override { return 13; }
    int getSampleRate() override { return description.sampleRate; }
    int getBytesPerSample() override { return description.bytesPerSample; }
    int getBitsPerSample() override { return description.bitsPerSample; }

private:
    std::unique_ptr<TUSBErgoDevice> unit;
    TUSBErgoDevice::DeviceInfo description{};
    std::unique_ptr<TUSBSourceReader> reader;
    std::unique_ptr<TUSBSourceBuffer> buffer;
};
