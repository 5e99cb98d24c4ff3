#include "engine/TUSBSourceReader.h"

#include "engine/SampleConversion.h"
#include "engine/TUSBSourceBuffer.h"
#include "platform/base/Errors.h"

#include <vector>

TUSBSourceReader::TUSBSourceReader(TUSBSourceBuffer* queue, TUSBErgoDevice* unit) : queue_(queue), unit_(unit)
{
    unit_->getDeviceInfo(description_);
    if (description_.bytesPerSample != 2)
        throw ETextError("solamente se soportan dispositivos de 16 bits por muestra");
}

TUSBSourceReader::~TUSBSourceReader()
{
    terminate();
    waitFor();
}

void TUSBSourceReader::resume()
{
    if (thread_.joinable())
        return;
    thread_ = std::thread([this] {
        try {
            execute();
        } catch (...) {
            // Nothing can be reported from this thread; the driver learns of
            // the end through isOk. The stop command is not sent.
            failed_ = true;
        }
    });
}

void TUSBSourceReader::terminate()
{
    terminated_ = true;
}

void TUSBSourceReader::waitFor()
{
    if (thread_.joinable())
        thread_.join();
}

int TUSBSourceReader::saturate(double x) const
{
    return sampleconv::saturate(x, description_.bitsPerSample);
}

bool TUSBSourceReader::readByte(unsigned char& b)
{
    // Every unit read waits at most one read time-out, so a request to end
    // is seen within that time. A unit that stays silent (unplugged, or
    // failing on every attempt) would otherwise hold the reader here for
    // good with the source still reporting OK and the monitors frozen.
    int emptyReads = 0;
    while (!terminated_) {
        const int n = unit_->read(&b, 1);
        if (terminated_)
            return false;
        if (n > 0)
            return true;
        if (++emptyReads >= silentReadLimit)
            return false;
    }
    return false;
}

bool TUSBSourceReader::readFrame(unsigned char* raw, int16_t* values)
{
    const int n = description_.channels;
    for (;;) {
        // Synchronise on a byte that carries channel number 0.
        do {
            if (terminated_ || !readByte(raw[0]))
                return false;
        } while ((raw[0] >> 4) != 0);

        bool complete = true;
        for (int k = 0; k < n; ++k) {
            if (terminated_ || !readByte(raw[2 * k + 1]))
                return false;
            if (k + 1 == n)
                break;
            if (terminated_ || !readByte(raw[2 * k + 2]))
                return false;
            if ((raw[2 * k + 2] >> 4) != k + 1) {
                // A lost or corrupt byte: drop the frame. The byte that broke
                // it is not a candidate for the next frame's start.
                complete = false;
                break;
            }
        }
        if (complete)
            break;
    }
    for (int k = 0; k < n; ++k) {
        const int word = raw[2 * k] * 256 + raw[2 * k + 1];
        values[k] = static_cast<int16_t>((word & 0x3FF) - 512);
    }
    return true;
}

void TUSBSourceReader::execute()
{
    const int n = description_.channels;
    std::vector<unsigned char> raw(2 * static_cast<size_t>(n));
    std::vector<int16_t> c(static_cast<size_t>(n));
    unsigned char out[outputFrameBytes];

    unit_->start();
    while (!terminated_) {
        if (!readFrame(raw.data(), c.data())) {
            // An end asked for by stop is no failure.
            failed_ = !terminated_;
            break;
        }
        // The unit's first nine channels arrive with inverted polarity.
        for (int k = 0; k < 9 && k < n; ++k)
            c[k] = static_cast<int16_t>(-c[k]);
        const int lead[outputChannels] = {
            c[0],
            c[1],
            c[2],
            saturate(-(c[0] + c[1]) * 0.5),
            saturate((c[0] - c[2]) * 0.5),
            saturate((c[1] + c[2]) * 0.5),
            c[3], c[4], c[5], c[6], c[7], c[8],
            c[9],
        };
        for (int i = 0; i < outputChannels; ++i) {
            const auto v = static_cast<uint16_t>(static_cast<int16_t>(lead[i]));
            out[2 * i] = static_cast<unsigned char>(v & 0xFF);
            out[2 * i + 1] = static_cast<unsigned char>(v >> 8);
        }
        queue_->write(out, outputFrameBytes);
    }
    unit_->stop();
}
