#pragma once
// The USB source's reader thread: receives the unit's byte stream, finds and
// decodes its frames, derives aVR, aVL and aVF and appends 13-lead frames of
// little-endian 16-bit samples (I, II, III, aVR, aVL, aVF, V1 to V6, CM5) to
// the queue. Created suspended, started by resume, asked to end by terminate
// and joined by waitFor. Sends the start command when it begins and the stop
// command when it ends without an exception.
#include "engine/TUSBErgoDevice.h"

#include <atomic>
#include <cstdint>
#include <thread>

class TUSBSourceBuffer;

class TUSBSourceReader {
public:
    // Output frame: 13 samples of 2 bytes.
    static constexpr int outputChannels = 13;
    static constexpr int outputFrameBytes = 2 * outputChannels;
    // A unit that sent nothing for this many consecutive reads (each one read
    // time-out, or ten failed attempts) is taken as unplugged.
    static constexpr int silentReadLimit = 2;

    // Throws ETextError "solamente se soportan dispositivos de 16 bits por
    // muestra" when the unit's samples are not 2 bytes wide.
    TUSBSourceReader(TUSBSourceBuffer* queue, TUSBErgoDevice* unit);
    virtual ~TUSBSourceReader();
    TUSBSourceReader(const TUSBSourceReader&) = delete;
    TUSBSourceReader& operator=(const TUSBSourceReader&) = delete;

    void resume();
    void terminate();
    void waitFor();

    // False once the reader ended by itself: an exception, or a unit that
    // went silent or kept failing, so the acquisition driver reports a stop
    // instead of waiting for frames that never come.
    virtual bool isOk() { return !failed_.load(); }
    virtual int getErrorCode() { return 0; }

    // One byte from the unit; false when asked to end (an arriving byte is
    // then dropped) or after silentReadLimit empty reads in a row.
    bool readByte(unsigned char& b);
    // Finds the next whole frame (2 x channels bytes into raw) and decodes it
    // into values (channels samples, -512 to 511 for 10 bits); false when
    // readByte failed or the reader was asked to end.
    bool readFrame(unsigned char* raw, int16_t* values);
    // -2^(bits-1) and 2^(bits-1) - 1 limits, truncation toward zero.
    int saturate(double x) const;

private:
    void execute();

    TUSBSourceBuffer* queue_;
    TUSBErgoDevice* unit_;
    TUSBErgoDevice::DeviceInfo description_;
    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> failed_{false};
};
