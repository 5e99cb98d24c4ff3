#pragma once
// A simulated ECG acquisition unit behind the FTDI calls, for tests and for
// development without the hardware (the product itself opens the real
// converter). It speaks the unit's byte protocol: it answers the baud-rate
// query 0x0F with "baudrate=<rate>\r\n" at the rate it uses, streams 20-byte
// frames at 250 frames per second after 0x01 and stops after 0x0E. Each frame
// holds ten samples, channel 0 first; a sample's first byte carries the
// channel number in its high nibble and the sample's bits 9-8 in its low two
// bits, the second byte bits 7-0; 512 stands for zero.
//
// The stream is computed from the clock when the host asks for bytes, so the
// unit needs no thread of its own. Faults can be injected at any time, and
// every call is logged for exact sequence checks. Time-outs are scalable so
// that a probe that waits nine read time-outs (27 s) runs in milliseconds.
#include "platform/ftdi/IFtdiDevice.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class TSimulatedErgoUnit : public IFtdiDevice {
public:
    static constexpr int channels = 10;
    static constexpr int frameBytes = 2 * channels;
    static constexpr int framesPerSecond = 250;

    // Wire codes (0 to 1023, 512 = zero) of one frame, unit channel order
    // (I, II, III, V1 to V6, CM5).
    using TFrame = std::array<uint16_t, channels>;
    // Frame n of a stream, counted from 0 at each start command.
    using TWaveform = std::function<TFrame(int64_t frameIndex)>;

    // A deterministic synthetic ECG (75 beats per minute, about 1 mV R waves
    // at the default 2 mV gain), coded so that the host's sign convention
    // (channels 0 to 8 arrive inverted) shows it upright.
    static TFrame syntheticFrame(int64_t frameIndex);

    explicit TSimulatedErgoUnit(TWaveform waveform = &TSimulatedErgoUnit::syntheticFrame);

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

    // --- Fault injection -------------------------------------------------
    // false: no unit is plugged in, open() fails with ftDeviceNotFound.
    void setPresent(bool present);
    // The link rate at which the unit answers the query (the host only
    // understands a reply sent at its own rate); 0: it never answers.
    // Default 300000.
    void setAnswerRate(uint32_t baudRate);
    // Replaces the reply to the query (a malformed or overlong reply).
    void setReplyText(std::string text);
    // Every stream starts this many bytes into its first frame.
    void setStartOffset(int bytes);
    // Byte (0 to 19) of frame n of every stream is never sent.
    void dropByte(int64_t frame, int byte);
    // Sample k of frame n of every stream carries this channel nibble.
    void setChannelNibble(int64_t frame, int sample, int nibble);
    // Pseudo-random values in the two bits the host ignores (bits 3-2).
    void setIgnoredBitsNoise(bool on);
    // The next count reads fail at once with status; count < 0: all of them.
    void failReads(TFtStatus status, int count);
    // The unit sends nothing (no replies, no frames): an unplugged cable.
    void setSilent(bool silent);
    // The cable is pulled at byte (0 to 19) of frame n of every stream: from
    // there on the stream sends nothing.
    void setSilentFrom(int64_t frame, int byte);
    // Frames keep coming this long after the stop command.
    void setStopLagMs(int milliseconds);
    // Every time-out the host sets is multiplied by this factor.
    void setTimeScale(double scale);

    // --- Observation ------------------------------------------------------
    // One entry per call, e.g. "open 0", "setBaudRate 250000", "purge 1",
    // "write 0f", "read 1 -> 1", "read 1 -> status 4"; a call that fails
    // other than read ends with " -> status <code>".
    std::vector<std::string> callLog() const;
    void clearCallLog();
    // Streaming for hours would grow the log without end.
    void setCallLogEnabled(bool enabled);
    bool isOpen() const;
    bool isStreaming() const;
    uint32_t baudRate() const;

private:
    using TClock = std::chrono::steady_clock;

    void log(std::string entry);
    std::chrono::microseconds scaled(uint32_t milliseconds) const;
    // Turns the frames that are due by now into bytes waiting for the host.
    void advance(TClock::time_point now);
    void appendFrame(int64_t n);
    TClock::time_point frameDue(int64_t n) const;

    TWaveform waveform_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;

    // Link.
    bool present_ = true;
    bool open_ = false;
    uint32_t baudRate_ = 9600;
    uint32_t readTimeoutMs_ = 0;
    uint32_t writeTimeoutMs_ = 0;
    std::deque<uint8_t> toHost_;

    // Stream.
    bool streaming_ = false;
    TClock::time_point streamStart_;
    std::optional<TClock::time_point> streamEnd_;
    int64_t framesDone_ = 0;
    uint32_t noiseState_ = 1;

    // Faults.
    uint32_t answerRate_ = 300000;
    std::optional<std::string> replyText_;
    int startOffset_ = 0;
    std::set<std::pair<int64_t, int>> droppedBytes_;
    std::map<std::pair<int64_t, int>, int> nibbles_;
    bool noise_ = false;
    TFtStatus failStatus_ = ftdi::ftOk;
    int failReadsLeft_ = 0;
    bool silent_ = false;
    std::optional<std::pair<int64_t, int>> silentFrom_;
    int stopLagMs_ = 0;
    double timeScale_ = 1.0;

    bool logEnabled_ = true;
    std::vector<std::string> log_;
};
