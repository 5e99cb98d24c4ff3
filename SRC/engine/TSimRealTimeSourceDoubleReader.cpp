/*
 * Implements the replay thread. execute validates the format, seeks past the header, then loops:
 * it reads one frame of doubles, scales and clips each to an integer sample, writes the frame
 * little-endian to the queue and, unless pacing is 0, sleeps after each burst of about 25 ms.
 * terminate sets a flag and wakes any sleep, and waitFor joins. Every way the loop ends by itself
 * clears ok_.
 */
#include "engine/TSimRealTimeSourceDoubleReader.h"

#include "engine/SampleConversion.h"
#include "engine/TSimRealTimeSourceDoubleBuffer.h"
#include "platform/base/Errors.h"
#include "platform/base/LittleEndian.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <vector>


TSimRealTimeSourceDoubleReader::TSimRealTimeSourceDoubleReader(TSimRealTimeSourceDoubleBuffer* queue,
                                                               const std::string& fileName, int channels,
                                                               int sampleRate, double gain, int bytesPerSample,
                                                               int bitsPerSample, int headerOffset, double pacing)
    : queue_(queue),
      file_(std::fopen(fileName.c_str(), "rb"), &std::fclose),
      fileName_(fileName),
      channels_(channels),
      sampleRate_(sampleRate),
      gain_(gain),
      bytesPerSample_(bytesPerSample),
      bitsPerSample_(bitsPerSample),
      headerOffset_(headerOffset),
      pacing_(pacing)
{
    // A throw here skips the destructor; a null file_ is never passed to fclose.
    if (!file_) throw ETextError("no se pudo abrir el archivo");
}

TSimRealTimeSourceDoubleReader::~TSimRealTimeSourceDoubleReader()
{
    // Joining before the members go keeps the thread from using a destroyed object.
    terminate();
    waitFor();
}

void TSimRealTimeSourceDoubleReader::resume()
{
    // A thread that ended but was not joined still counts as started.
    if (thread_.joinable()) return;
    thread_ = std::thread([this] {
        try {
            execute();
        } catch (...) {
            // Nothing can be reported from this thread; the driver learns of
            // the end through isOk.
            ok_ = false;
        }
    });
}

void TSimRealTimeSourceDoubleReader::terminate()
{
    {
        std::lock_guard guard(sleepLock_);
        // Setting the flag under the sleep lock keeps a sleeper from missing it between its
        // predicate check and its wait.
        terminated_ = true;
    }
    sleepWake_.notify_all();
}

void TSimRealTimeSourceDoubleReader::waitFor()
{
    if (thread_.joinable()) thread_.join();
}

int TSimRealTimeSourceDoubleReader::saturate(double x) const
{
    return sampleconv::saturate(x, bitsPerSample_);
}

void TSimRealTimeSourceDoubleReader::sleepUntil(std::chrono::steady_clock::time_point wakeUp)
{
    std::unique_lock lock(sleepLock_);
    sleepWake_.wait_until(lock, wakeUp, [this] { return terminated_.load(); });
}

size_t TSimRealTimeSourceDoubleReader::readFrame(double* frame, size_t frameBytes)
{
    std::vector<unsigned char> raw(frameBytes);
    size_t n = std::fread(raw.data(), 1, frameBytes, file_.get());
    if (n < frameBytes) {
        // A read error is not retried; it ends the replay.
        if (std::ferror(file_.get())) return 0;
        // End of the recording: the partial frame is dropped and the replay
        // starts again at the first frame.
        if (std::fseek(file_.get(), headerOffset_, SEEK_SET) != 0) return 0;
        n = std::fread(raw.data(), 1, frameBytes, file_.get());
        // A file holding no whole frame after its header ends the replay here.
        if (n < frameBytes) return 0;
    }
    for (int i = 0; i < channels_; ++i) frame[i] = le::getF64(raw.data() + 8 * static_cast<size_t>(i));
    return n;
}

void TSimRealTimeSourceDoubleReader::execute()
{
    // Only one- and two-byte output samples are produced.
    if (channels_ <= 0 || sampleRate_ <= 0 || (bytesPerSample_ != 1 && bytesPerSample_ != 2)) {
        ok_ = false;
        return;
    }
    // Each channel is one 8-byte double in the file.
    const size_t frameBytes = static_cast<size_t>(channels_) * 8;
    std::vector<double> frame(static_cast<size_t>(channels_));
    std::vector<unsigned char> output(static_cast<size_t>(channels_) * static_cast<size_t>(bytesPerSample_));
    if (std::fseek(file_.get(), headerOffset_, SEEK_SET) != 0) {
        ok_ = false;
        return;
    }
    bytesDelivered_ = 0;
    secondsSlept_ = 0.0;
    const double scale = sampleconv::countsPerUnit(gain_, bitsPerSample_);
    // E.g. 8 channels at 500 Hz read 32000 file bytes per second.
    const double bytesPerSecond = static_cast<double>(frameBytes) * sampleRate_;
    const auto replayStart = std::chrono::steady_clock::now();

    while (!terminated_) {
        const size_t n = readFrame(frame.data(), frameBytes);
        if (n == 0) {
            ok_ = false;
            return;
        }
        for (int i = 0; i < channels_; ++i) {
            const int sample = saturate(frame[static_cast<size_t>(i)] * scale);
            if (bytesPerSample_ == 1) {
                output[static_cast<size_t>(i)] = static_cast<unsigned char>(static_cast<int8_t>(sample));
            } else {
                // Two's complement, low byte first: sample -2 becomes 0xFFFE and is sent as FE FF.
                const auto v = static_cast<uint16_t>(static_cast<int16_t>(sample));
                output[2 * static_cast<size_t>(i)] = static_cast<unsigned char>(v & 0xFF);
                output[2 * static_cast<size_t>(i) + 1] = static_cast<unsigned char>(v >> 8);
            }
        }
        queue_->write(output.data(), static_cast<int>(output.size()));

        // Counts file bytes, matching bytesPerSecond, not output bytes.
        bytesDelivered_ += static_cast<int64_t>(n);
        const double dataTime = static_cast<double>(bytesDelivered_) / bytesPerSecond;
        // At 500 Hz each frame is 2 ms of signal, so a burst ends after 13 frames, at 26 ms.
        if (dataTime > secondsSlept_ + 0.025) {
            const double d = dataTime - secondsSlept_;
            // Bursts of a little more than 25 ms of signal, then a sleep until
            // the burst is due. The wake-up is anchored to the start of the
            // replay rather than added up from the sleeps: every sleep
            // overruns a little (half a millisecond on a busy machine), and
            // summed over the bursts that slowed the replay by 2 % and more.
            if (pacing_ > 0.0) {
                // secondsSlept_ + d equals dataTime, so the wake-up falls at dataTime / pacing
                // after the start; pacing 2 plays twice as fast.
                sleepUntil(replayStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>((secondsSlept_ + d) / pacing_)));
            }
            // Advanced even when pacing is 0, so bursts keep being measured the same way.
            secondsSlept_ += d;
        }
    }
}
