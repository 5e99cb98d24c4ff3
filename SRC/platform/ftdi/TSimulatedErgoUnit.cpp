/*
 * Simulates the ECG unit behind IFtdiDevice: write acts on each command byte, and read, write,
 * purge and setSilent call advance. advance turns every frame due by the steady clock into bytes
 * in toHost_, through appendFrame and the waveform. All state sits behind one mutex; read waits on
 * the condition variable until enough bytes are queued, the next frame falls due or its deadline
 * passes, and write, close, failReads and setSilent notify it. The injection setters change which
 * bytes appendFrame queues or what read returns. Each interface call adds a call-log entry while
 * logging is enabled.
 */
#include "platform/ftdi/TSimulatedErgoUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint8_t queryCommand = 0x0F;
constexpr uint8_t startCommand = 0x01;
constexpr uint8_t stopCommand = 0x0E;

// A Gaussian bump peaking at height when t equals centre, with width as its standard deviation:
// one width away it is height times exp(-0.5), about 0.61 of the peak.
double bump(double t, double centre, double width, double height)
{
    const double x = (t - centre) / width;
    return height * std::exp(-0.5 * x * x);
}

// One heartbeat of 0.8 s in mV: P, Q, R, S and T waves as Gaussian bumps.
double beatMillivolts(double t)
{
    return bump(t, 0.10, 0.025, 0.12) + bump(t, 0.20, 0.008, -0.10) + bump(t, 0.22, 0.010, 1.0)
           + bump(t, 0.245, 0.010, -0.25) + bump(t, 0.45, 0.045, 0.30);
}

// Relative size of the beat in each unit channel, so leads differ (V1 is
// mostly negative, V4 the largest).
constexpr double leadScale[TSimulatedErgoUnit::channels] = {0.6, 1.0, 0.4, -0.5, 0.3, 0.7, 1.2, 1.1, 0.8, 1.0};

// Empty on success, otherwise " -> status <code>", so a failed call's log entry ends with its
// status.
std::string statusSuffix(TFtStatus status)
{
    return status == ftdi::ftOk ? std::string() : " -> status " + std::to_string(status);
}

}  // namespace

TSimulatedErgoUnit::TFrame TSimulatedErgoUnit::syntheticFrame(int64_t frameIndex)
{
    // Worked case: frame 255 gives t = (255 % 200) / 250 = 0.22 s, the R peak, where the Q and S
    // bumps pull mv down to about 0.985.
    constexpr int beatFrames = 200;  // 0.8 s: 75 beats per minute
    constexpr double countsPerMillivolt = 256.0;  // 512 counts for 2 mV, the default gain
    const double t = static_cast<double>(frameIndex % beatFrames) / framesPerSecond;
    const double mv = beatMillivolts(t);
    TFrame frame{};
    for (int k = 0; k < channels; ++k) {
        // For channel 6 (scale 1.2) at that peak, 0.985 * 1.2 * 256 rounds to 302 counts, which is
        // sent as 512 - 302 = 210.
        const long counts = std::lround(mv * leadScale[k] * countsPerMillivolt);
        // The host negates channels 0 to 8, so the unit sends them inverted.
        const long code = k < 9 ? 512 - counts : 512 + counts;
        // Clamping keeps codes within the 10 bits a sample carries; anything beyond about ±2 mV
        // saturates at 0 or 1023.
        frame[k] = static_cast<uint16_t>(std::clamp(code, 0L, 1023L));
    }
    return frame;
}

TSimulatedErgoUnit::TSimulatedErgoUnit(TWaveform waveform) : waveform_(std::move(waveform)) {}

void TSimulatedErgoUnit::log(std::string entry)
{
    // While logging is disabled, entries are discarded rather than held back for later.
    if (logEnabled_)
        log_.push_back(std::move(entry));
}

std::chrono::microseconds TSimulatedErgoUnit::scaled(uint32_t milliseconds) const
{
    // Example: a 3000 ms time-out at scale 0.001 becomes 3000 µs, and scale 0 makes every wait
    // zero.
    return std::chrono::microseconds(std::llround(milliseconds * 1000.0 * timeScale_));
}

// (n + 1) * 1000000 / 250 is exactly (n + 1) * 4000 µs, so frame 0 is due 4 ms after the start
// command and frame 249 at 1 s.
TSimulatedErgoUnit::TClock::time_point TSimulatedErgoUnit::frameDue(int64_t n) const
{
    // Frame n is complete once n + 1 frame periods have passed.
    return streamStart_ + std::chrono::microseconds((n + 1) * 1000000 / framesPerSecond);
}

void TSimulatedErgoUnit::advance(TClock::time_point now)
{
    if (!streaming_)
        return;
    // Capping at streamEnd_ means frames past the stop lag are never made, however late the host
    // next calls.
    const TClock::time_point end = streamEnd_ ? std::min(now, *streamEnd_) : now;
    // Catches up on every frame due since the last call, e.g. 25 frames after a 100 ms gap.
    while (frameDue(framesDone_) <= end) {
        // A silent unit loses the frames of its silence, as a pulled cable does.
        if (!silent_)
            appendFrame(framesDone_);
        // framesDone_ moves only after appendFrame returns, and appendFrame calls the waveform
        // before queuing any byte. So if the waveform throws, frame n is tried again on the next
        // advance.
        ++framesDone_;
    }
    // Streaming stays on until the clock passes streamEnd_, so a stop with lag keeps delivering
    // frames until then.
    if (streamEnd_ && now >= *streamEnd_) {
        streaming_ = false;
        streamEnd_.reset();
    }
}

void TSimulatedErgoUnit::appendFrame(int64_t n)
{
    const TFrame frame = waveform_(n);
    for (int k = 0; k < channels; ++k) {
        const unsigned code = frame[k] & 0x3FFu;
        // The nibble is the channel index unless setChannelNibble named this frame and sample.
        unsigned nibble = static_cast<unsigned>(k);
        if (auto it = nibbles_.find({n, k}); it != nibbles_.end())
            nibble = static_cast<unsigned>(it->second) & 0x0Fu;
        unsigned unused = 0;
        if (noise_) {
            // A linear congruential generator reseeded to 1 at each start command, so the noise
            // repeats identically in every stream.
            noiseState_ = noiseState_ * 1103515245u + 12345u;
            unused = (noiseState_ >> 16) & 0x3u;
        }
        // E.g. channel 3 with code 0x2A5 and no noise gives bytes 0x32 and 0xA5.
        const uint8_t bytes[2] = {static_cast<uint8_t>((nibble << 4) | (unused << 2) | (code >> 8)),
                                  static_cast<uint8_t>(code & 0xFFu)};
        for (int j = 0; j < 2; ++j) {
            // Byte positions 0 to 19 within the frame are the coordinates that dropByte and
            // setSilentFrom use.
            const int index = 2 * k + j;
            // The offset applies to frame 0 only: an offset of 3 drops its bytes 0 to 2, so the
            // host starts mid-sample.
            if (n == 0 && index < startOffset_)
                continue;
            if (droppedBytes_.count({n, index}) != 0)
                continue;
            // Pairs compare frame first, then byte, so (5, 7) silences frame 5 from byte 7 on and
            // every byte of all later frames.
            if (silentFrom_ && std::make_pair(n, index) >= *silentFrom_)
                continue;
            toHost_.push_back(bytes[j]);
        }
    }
}

TFtStatus TSimulatedErgoUnit::open(int index)
{
    std::lock_guard lock(mutex_);
    TFtStatus status = ftdi::ftOk;
    // A second open while already open fails, and only index 0 exists. A successful open restores
    // 9600 baud and zero time-outs and drops any queued bytes.
    if (open_)
        status = ftdi::ftDeviceNotOpened;
    else if (!present_ || index != 0)
        status = ftdi::ftDeviceNotFound;
    else {
        open_ = true;
        baudRate_ = 9600;
        readTimeoutMs_ = 0;
        writeTimeoutMs_ = 0;
        toHost_.clear();
    }
    log("open " + std::to_string(index) + statusSuffix(status));
    return status;
}

TFtStatus TSimulatedErgoUnit::setDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity)
{
    std::lock_guard lock(mutex_);
    // The values are only logged; the call succeeds exactly when the device is open.
    const TFtStatus status = open_ ? ftdi::ftOk : ftdi::ftInvalidHandle;
    log("setDataCharacteristics " + std::to_string(wordLength) + " " + std::to_string(stopBits) + " "
        + std::to_string(parity) + statusSuffix(status));
    return status;
}

TFtStatus TSimulatedErgoUnit::setFlowControl(uint16_t flowControl, uint8_t xonChar, uint8_t xoffChar)
{
    std::lock_guard lock(mutex_);
    const TFtStatus status = open_ ? ftdi::ftOk : ftdi::ftInvalidHandle;
    log("setFlowControl " + std::to_string(flowControl) + " " + std::to_string(xonChar) + " "
        + std::to_string(xoffChar) + statusSuffix(status));
    return status;
}

TFtStatus TSimulatedErgoUnit::setUsbParameters(uint32_t inTransferSize, uint32_t outTransferSize)
{
    std::lock_guard lock(mutex_);
    const TFtStatus status = open_ ? ftdi::ftOk : ftdi::ftInvalidHandle;
    log("setUsbParameters " + std::to_string(inTransferSize) + " " + std::to_string(outTransferSize)
        + statusSuffix(status));
    return status;
}

TFtStatus TSimulatedErgoUnit::setTimeouts(uint32_t readTimeoutMs, uint32_t writeTimeoutMs)
{
    std::lock_guard lock(mutex_);
    const TFtStatus status = open_ ? ftdi::ftOk : ftdi::ftInvalidHandle;
    // Time-outs set while closed are not stored, and the next open resets them to 0 anyway.
    if (open_) {
        readTimeoutMs_ = readTimeoutMs;
        writeTimeoutMs_ = writeTimeoutMs;
    }
    log("setTimeouts " + std::to_string(readTimeoutMs) + " " + std::to_string(writeTimeoutMs)
        + statusSuffix(status));
    return status;
}

TFtStatus TSimulatedErgoUnit::setBaudRate(uint32_t baudRate)
{
    std::lock_guard lock(mutex_);
    TFtStatus status = open_ ? ftdi::ftOk : ftdi::ftInvalidHandle;
    // Zero is refused and the previous rate kept; any other rate is stored, and the query is
    // answered only when it equals answerRate_.
    if (open_ && baudRate == 0)
        status = ftdi::ftInvalidBaudRate;
    if (status == ftdi::ftOk)
        baudRate_ = baudRate;
    log("setBaudRate " + std::to_string(baudRate) + statusSuffix(status));
    return status;
}

TFtStatus TSimulatedErgoUnit::purge(uint32_t mask)
{
    std::lock_guard lock(mutex_);
    const TFtStatus status = open_ ? ftdi::ftOk : ftdi::ftInvalidHandle;
    if (open_) {
        // Advancing first turns frames already due into bytes, so the receive purge discards them
        // too instead of letting them arrive after it.
        advance(TClock::now());
        // Commands are taken the moment they are written, so there is never
        // anything to drop on the transmit side.
        if ((mask & ftdi::purgeRx) != 0)
            toHost_.clear();
    }
    log("purge " + std::to_string(mask) + statusSuffix(status));
    return status;
}

TFtStatus TSimulatedErgoUnit::write(const void* buffer, uint32_t count, uint32_t& written)
{
    std::lock_guard lock(mutex_);
    written = 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    // The entry is built before the open check so that a refused write still logs its bytes, e.g.
    // "write 0f 01"; hex holds a space, two digits and the terminator.
    std::string entry = "write";
    for (uint32_t i = 0; i < count; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", bytes[i]);
        entry += hex;
    }
    if (!open_) {
        log(entry + statusSuffix(ftdi::ftInvalidHandle));
        return ftdi::ftInvalidHandle;
    }
    const TClock::time_point now = TClock::now();
    // Frames due before these commands are queued first, under the stream state they were made in,
    // before start resets framesDone_.
    advance(now);
    for (uint32_t i = 0; i < count; ++i) {
        switch (bytes[i]) {
        case queryCommand:
            // A reply sent at another rate than the host's arrives as noise
            // the host discards; modelled as no reply.
            if (!silent_ && answerRate_ != 0 && baudRate_ == answerRate_) {
                char reply[64];
                std::snprintf(reply, sizeof reply, "baudrate=%u\r\n", static_cast<unsigned>(answerRate_));
                const std::string text = replyText_ ? *replyText_ : std::string(reply);
                toHost_.insert(toHost_.end(), text.begin(), text.end());
            }
            break;
        case startCommand:
            // Frame numbering restarts at 0 here, so the per-frame injections (start offset,
            // dropped bytes, nibbles, silence point) hit every stream at the same place.
            streaming_ = true;
            streamStart_ = now;
            streamEnd_.reset();
            framesDone_ = 0;
            noiseState_ = 1;
            break;
        case stopCommand:
            // A stop while idle does nothing. With lag 0 the advance below ends the stream at
            // once; with 40 ms, about ten more frames follow.
            if (streaming_) {
                streamEnd_ = now + std::chrono::milliseconds(stopLagMs_);
                advance(now);
            }
            break;
        default:
            break;  // the unit ignores bytes it does not know
        }
    }
    // A successful write always takes every byte.
    written = count;
    log(entry);
    // Wakes a read blocked in another thread so that it sees a reply or a new stream at once.
    changed_.notify_all();
    return ftdi::ftOk;
}

TFtStatus TSimulatedErgoUnit::read(void* buffer, uint32_t count, uint32_t& received)
{
    std::unique_lock lock(mutex_);
    received = 0;
    const std::string entry = "read " + std::to_string(count);
    if (!open_) {
        log(entry + " -> status " + std::to_string(ftdi::ftInvalidHandle));
        return ftdi::ftInvalidHandle;
    }
    // A negative count never decrements, so every read fails; a failed read takes none of the
    // queued bytes.
    if (failReadsLeft_ != 0) {
        if (failReadsLeft_ > 0)
            --failReadsLeft_;
        log(entry + " -> status " + std::to_string(failStatus_));
        return failStatus_;
    }
    // Before the host sets its time-outs a read waits for nothing.
    const TClock::time_point deadline = TClock::now() + scaled(readTimeoutMs_);
    // With a zero time-out the deadline is already reached on the first pass, so the read returns
    // whatever one advance produced.
    for (;;) {
        const TClock::time_point now = TClock::now();
        try {
            advance(now);
        } catch (...) {
            // A waveform that fails does so after the frames made before it
            // were sent: those reach the host first, however many fell due
            // in one pass, and the failure surfaces at the read that finds
            // nothing left to hand over.
            if (toHost_.empty())
                throw;
            break;
        }
        if (toHost_.size() >= count || now >= deadline)
            break;
        TClock::time_point wake = deadline;
        // A streaming read wakes as each frame falls due instead of sleeping until the deadline.
        if (streaming_)
            wake = std::min(wake, frameDue(framesDone_));
        changed_.wait_until(lock, wake);
    }
    // A time-out returns fewer than count bytes, or none at all, still with ftOk.
    const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(toHost_.size()));
    auto* out = static_cast<uint8_t*>(buffer);
    std::copy_n(toHost_.begin(), n, out);
    toHost_.erase(toHost_.begin(), toHost_.begin() + n);
    received = n;
    log(entry + " -> " + std::to_string(n));
    return ftdi::ftOk;
}

TFtStatus TSimulatedErgoUnit::close()
{
    std::lock_guard lock(mutex_);
    // Closing twice reports ftInvalidHandle, yet every close stops the stream and empties the
    // queue.
    const TFtStatus status = open_ ? ftdi::ftOk : ftdi::ftInvalidHandle;
    open_ = false;
    streaming_ = false;
    streamEnd_.reset();
    toHost_.clear();
    log("close" + statusSuffix(status));
    changed_.notify_all();
    return status;
}

void TSimulatedErgoUnit::setPresent(bool present)
{
    std::lock_guard lock(mutex_);
    present_ = present;
}

void TSimulatedErgoUnit::setAnswerRate(uint32_t baudRate)
{
    std::lock_guard lock(mutex_);
    answerRate_ = baudRate;
}

void TSimulatedErgoUnit::setReplyText(std::string text)
{
    std::lock_guard lock(mutex_);
    replyText_ = std::move(text);
}

void TSimulatedErgoUnit::setStartOffset(int bytes)
{
    std::lock_guard lock(mutex_);
    // Clamped to 0 to 20: an offset of 20 skips the whole first frame.
    startOffset_ = std::clamp(bytes, 0, frameBytes);
}

void TSimulatedErgoUnit::dropByte(int64_t frame, int byte)
{
    std::lock_guard lock(mutex_);
    // Entries are never removed, so they apply to every later stream too.
    droppedBytes_.insert({frame, byte});
}

void TSimulatedErgoUnit::setChannelNibble(int64_t frame, int sample, int nibble)
{
    std::lock_guard lock(mutex_);
    // Only the low four bits of nibble are sent.
    nibbles_[{frame, sample}] = nibble;
}

void TSimulatedErgoUnit::setIgnoredBitsNoise(bool on)
{
    std::lock_guard lock(mutex_);
    noise_ = on;
}

void TSimulatedErgoUnit::failReads(TFtStatus status, int count)
{
    std::lock_guard lock(mutex_);
    failStatus_ = status;
    // A count of 0 turns injected read failures off.
    failReadsLeft_ = count;
    changed_.notify_all();
}

void TSimulatedErgoUnit::setSilent(bool silent)
{
    std::lock_guard lock(mutex_);
    // Frames due before the silence began still reach the host.
    advance(TClock::now());
    silent_ = silent;
    changed_.notify_all();
}

void TSimulatedErgoUnit::setSilentFrom(int64_t frame, int byte)
{
    std::lock_guard lock(mutex_);
    // Replaces any earlier silence point; the new one is kept across streams.
    silentFrom_ = std::make_pair(frame, byte);
}

void TSimulatedErgoUnit::setStopLagMs(int milliseconds)
{
    std::lock_guard lock(mutex_);
    // Negative lags are taken as 0.
    stopLagMs_ = std::max(0, milliseconds);
}

void TSimulatedErgoUnit::setTimeScale(double scale)
{
    std::lock_guard lock(mutex_);
    // Negative scales are taken as 0, which makes every read return at once.
    timeScale_ = std::max(0.0, scale);
}

std::vector<std::string> TSimulatedErgoUnit::callLog() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can inspect it while further calls go on.
    return log_;
}

void TSimulatedErgoUnit::clearCallLog()
{
    std::lock_guard lock(mutex_);
    log_.clear();
}

void TSimulatedErgoUnit::setCallLogEnabled(bool enabled)
{
    std::lock_guard lock(mutex_);
    logEnabled_ = enabled;
}

bool TSimulatedErgoUnit::isOpen() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

bool TSimulatedErgoUnit::isStreaming() const
{
    std::lock_guard lock(mutex_);
    if (!streaming_)
        return false;
    // After the stop lag this reports false at once, even before an advance has cleared
    // streaming_.
    return !streamEnd_ || TClock::now() < *streamEnd_;
}

uint32_t TSimulatedErgoUnit::baudRate() const
{
    std::lock_guard lock(mutex_);
    return baudRate_;
}
