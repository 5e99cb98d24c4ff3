#include "engine/TUSBErgoDevice.h"

#include "platform/base/Errors.h"
#include "platform/ftdi/TLibFtdiDevice.h"
#include "platform/i18n/Translation.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr uint8_t queryCommand = 0x0F;
constexpr uint8_t startCommand = 0x01;
constexpr uint8_t stopCommand = 0x0E;

// The rates the unit may be set to, in the order they are tried.
constexpr uint32_t candidateRates[] = {300000, 250000, 230400};
// Used without a check when no candidate answered.
constexpr uint32_t fallbackRate = 750000;
constexpr int attemptsPerRate = 3;
constexpr int readAttempts = 10;

}  // namespace

TUSBErgoDevice::TUSBErgoDevice() : owned_(std::make_unique<TLibFtdiDevice>()), device_(owned_.get())
{
    openAndConfigure();
}

TUSBErgoDevice::TUSBErgoDevice(IFtdiDevice& device) : device_(&device)
{
    openAndConfigure();
}

TUSBErgoDevice::~TUSBErgoDevice()
{
    // Nothing to do about a failing close: the handle is gone either way.
    device_->close();
}

void TUSBErgoDevice::openAndConfigure()
{
    if (device_->open(0) != ftdi::ftOk)
        throw EAppError(i18n::translateIn(i18n::kDomainDefault,
                                          "No se pudo abrir el dispositivo USB (verifique que se encuentre conectado)"));
    // The set-up calls' statuses are not checked: a converter that refuses
    // them cannot talk to the unit either, and that shows where it matters,
    // in a probe that finds no rate and a stream that stays silent (which
    // ends the reader).
    device_->setDataCharacteristics(ftdi::bits8, ftdi::stopBits1, ftdi::parityNone);
    device_->setFlowControl(ftdi::flowNone, 0, 0);
    device_->setUsbParameters(128, 0);
    device_->setTimeouts(readTimeoutMs, writeTimeoutMs);
    probeBaudRate();
    device_->purge(ftdi::purgeTx);
    device_->purge(ftdi::purgeRx);
    info_ = DeviceInfo{10, 250, 2, 10, -4.0, 4.0};
}

void TUSBErgoDevice::probeBaudRate()
{
    for (uint32_t rate : candidateRates) {
        device_->setBaudRate(rate);
        for (int attempt = 0; attempt < attemptsPerRate; ++attempt) {
            if (queryAnswers(rate))
                return;
        }
    }
    // Units that answer none of the queries are driven at the fastest rate
    // without a check; a wrong guess shows as a silent stream.
    device_->setBaudRate(fallbackRate);
}

bool TUSBErgoDevice::queryAnswers(uint32_t baudRate)
{
    device_->purge(ftdi::purgeTx);
    device_->purge(ftdi::purgeRx);
    uint32_t written = 0;
    if (device_->write(&queryCommand, 1, written) != ftdi::ftOk || written != 1)
        return false;

    // One byte per read, up to the line feed that ends the reply; at most 63.
    char reply[64] = {};
    int length = 0;
    while (length < 63) {
        unsigned char byte = 0;
        uint32_t received = 0;
        if (device_->read(&byte, 1, received) != ftdi::ftOk || received == 0)
            break;
        reply[length++] = static_cast<char>(byte);
        if (byte == '\n')
            break;
    }
    char expected[64];
    std::snprintf(expected, sizeof expected, "baudrate=%i\r\n", static_cast<int>(baudRate));
    return std::string(reply, static_cast<size_t>(length)) == expected;
}

bool TUSBErgoDevice::start()
{
    // A failure here shows as a silent stream, which ends the reader.
    device_->purge(ftdi::purgeRx);
    uint32_t written = 0;
    device_->write(&startCommand, 1, written);
    return true;
}

int TUSBErgoDevice::read(unsigned char* buffer, int count)
{
    if (count <= 0)
        return 0;
    uint32_t received = 0;
    for (int attempt = 0; attempt < readAttempts; ++attempt) {
        if (device_->read(buffer, static_cast<uint32_t>(count), received) == ftdi::ftOk)
            break;
        // A failure is answered as "no bytes"; the caller's silence limit
        // decides when the unit is given up.
        std::this_thread::sleep_for(std::chrono::milliseconds(readErrorPauseMs));
    }
    return static_cast<int>(received);
}

bool TUSBErgoDevice::stop()
{
    // Failures are not checked: the receive side is purged after the wait
    // whatever the unit did, so no stale frame survives to the next start.
    uint32_t written = 0;
    device_->write(&stopCommand, 1, written);
    std::this_thread::sleep_for(std::chrono::milliseconds(stopSettleMs));
    device_->purge(ftdi::purgeRx);
    return true;
}
