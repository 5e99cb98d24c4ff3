#include "platform/ftdi/TLibFtdiDevice.h"

#include <ftdi.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// libftdi answers negative numbers for every kind of failure; the callers
// only tell success from failure, so one I/O error code stands for them all.
TFtStatus statusOf(int result) { return result < 0 ? ftdi::ftIoError : ftdi::ftOk; }

}  // namespace

TLibFtdiDevice::TLibFtdiDevice() = default;

TLibFtdiDevice::~TLibFtdiDevice() { close(); }

TFtStatus TLibFtdiDevice::open(int index)
{
    if (context_ != nullptr)
        return ftdi::ftDeviceNotOpened;  // one handle per object, as the vendor's open gives
    if (index < 0)
        return ftdi::ftDeviceNotFound;
    ftdi_context* context = ftdi_new();
    if (context == nullptr)
        return ftdi::ftInsufficientResources;

    // Vendor and product 0 make libftdi look for the standard vendor id with
    // the common product ids (ftdi::productIds), in bus order: the same first
    // device the vendor's library numbers 0.
    ftdi_device_list* list = nullptr;
    const int found = ftdi_usb_find_all(context, &list, 0, 0);
    if (found <= index) {
        ftdi_list_free(&list);
        ftdi_free(context);
        return found < 0 ? ftdi::ftIoError : ftdi::ftDeviceNotFound;
    }
    ftdi_device_list* entry = list;
    for (int i = 0; i < index; ++i)
        entry = entry->next;
    const int opened = ftdi_usb_open_dev(context, entry->dev);
    ftdi_list_free(&list);
    if (opened < 0) {
        ftdi_free(context);
        return ftdi::ftDeviceNotOpened;
    }
    context_ = context;
    readTimeoutMs_ = 0;
    return ftdi::ftOk;
}

TFtStatus TLibFtdiDevice::setDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity)
{
    if (context_ == nullptr)
        return ftdi::ftInvalidHandle;
    // The vendor's codes: 7 or 8 data bits; stop bits 0 = one, 2 = two;
    // parity 0 none, 1 odd, 2 even, 3 mark, 4 space (libftdi's order too).
    if ((wordLength != 7 && wordLength != 8) || (stopBits != 0 && stopBits != 2) || parity > 4)
        return ftdi::ftInvalidParameter;
    return statusOf(ftdi_set_line_property(context_, wordLength == 8 ? BITS_8 : BITS_7,
                                           stopBits == 0 ? STOP_BIT_1 : STOP_BIT_2,
                                           static_cast<ftdi_parity_type>(parity)));
}

TFtStatus TLibFtdiDevice::setFlowControl(uint16_t flowControl, uint8_t xonChar, uint8_t xoffChar)
{
    if (context_ == nullptr)
        return ftdi::ftInvalidHandle;
    // The vendor's flow-control codes (0x0100 RTS/CTS, 0x0200 DTR/DSR,
    // 0x0400 XON/XOFF) carry the same values as libftdi's SIO_* constants.
    if (flowControl == 0x0400)
        return statusOf(ftdi_setflowctrl_xonxoff(context_, xonChar, xoffChar));
    switch (flowControl) {
    case 0x0000: return statusOf(ftdi_setflowctrl(context_, SIO_DISABLE_FLOW_CTRL));
    case 0x0100: return statusOf(ftdi_setflowctrl(context_, SIO_RTS_CTS_HS));
    case 0x0200: return statusOf(ftdi_setflowctrl(context_, SIO_DTR_DSR_HS));
    default: return ftdi::ftInvalidParameter;
    }
}

TFtStatus TLibFtdiDevice::setUsbParameters(uint32_t inTransferSize, uint32_t outTransferSize)
{
    if (context_ == nullptr)
        return ftdi::ftInvalidHandle;
    // libftdi has no device-side transfer size request; its nearest setting
    // is the size of the bulk transfers it asks the converter for (the read
    // and write chunk sizes), which bounds how many bytes one USB request
    // carries just as the vendor's IN transfer size does.
    TFtStatus status = ftdi::ftOk;
    if (inTransferSize != 0 && ftdi_read_data_set_chunksize(context_, inTransferSize) < 0)
        status = ftdi::ftIoError;
    if (outTransferSize != 0 && ftdi_write_data_set_chunksize(context_, outTransferSize) < 0)
        status = ftdi::ftIoError;
    return status;
}

TFtStatus TLibFtdiDevice::setTimeouts(uint32_t readTimeoutMs, uint32_t writeTimeoutMs)
{
    if (context_ == nullptr)
        return ftdi::ftInvalidHandle;
    // libftdi keeps only per-transfer libusb time-outs. The write time-out
    // maps onto its write transfer time-out directly; the read time-out also
    // bounds the wait for the whole count in read() below, because one libftdi
    // read returns after each USB packet, not when the count is complete.
    context_->usb_read_timeout = static_cast<int>(readTimeoutMs);
    context_->usb_write_timeout = static_cast<int>(writeTimeoutMs);
    readTimeoutMs_ = readTimeoutMs;
    return ftdi::ftOk;
}

TFtStatus TLibFtdiDevice::setBaudRate(uint32_t baudRate)
{
    if (context_ == nullptr)
        return ftdi::ftInvalidHandle;
    if (baudRate == 0 || baudRate > 12000000)
        return ftdi::ftInvalidBaudRate;
    // -1 is libftdi's "rate not reachable by this chip"; the rest are
    // transfer failures.
    const int result = ftdi_set_baudrate(context_, static_cast<int>(baudRate));
    if (result == -1)
        return ftdi::ftInvalidBaudRate;
    return statusOf(result);
}

TFtStatus TLibFtdiDevice::purge(uint32_t mask)
{
    if (context_ == nullptr)
        return ftdi::ftInvalidHandle;
    // The vendor's receive side (bytes coming from the unit) is libftdi's
    // "input" flush, which also empties libftdi's own read buffer.
    TFtStatus status = ftdi::ftOk;
    if ((mask & ftdi::purgeRx) != 0 && ftdi_tciflush(context_) < 0)
        status = ftdi::ftIoError;
    if ((mask & ftdi::purgeTx) != 0 && ftdi_tcoflush(context_) < 0)
        status = ftdi::ftIoError;
    return status;
}

TFtStatus TLibFtdiDevice::write(const void* buffer, uint32_t count, uint32_t& written)
{
    written = 0;
    if (context_ == nullptr)
        return ftdi::ftInvalidHandle;
    const int result = ftdi_write_data(context_, static_cast<const unsigned char*>(buffer), static_cast<int>(count));
    if (result < 0)
        return ftdi::ftIoError;
    written = static_cast<uint32_t>(result);
    return ftdi::ftOk;
}

TFtStatus TLibFtdiDevice::read(void* buffer, uint32_t count, uint32_t& received)
{
    received = 0;
    if (context_ == nullptr)
        return ftdi::ftInvalidHandle;
    // The vendor's read waits until the whole count arrived or the read
    // time-out passed. libftdi returns what one USB packet brought (the
    // converter sends a packet at least every latency period, 16 ms, even an
    // empty one), so collect packets until the count or the deadline.
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(readTimeoutMs_);
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (received < count) {
        const auto before = clock::now();
        const int result = ftdi_read_data(context_, bytes + received, static_cast<int>(count - received));
        if (result < 0)
            return ftdi::ftIoError;
        received += static_cast<uint32_t>(result);
        const auto now = clock::now();
        if (received >= count || now >= deadline)
            break;
        // An empty answer that came back at once must not turn this loop
        // into a busy wait.
        if (result == 0 && now - before < std::chrono::milliseconds(1))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ftdi::ftOk;
}

TFtStatus TLibFtdiDevice::close()
{
    if (context_ == nullptr)
        return ftdi::ftInvalidHandle;
    const int result = ftdi_usb_close(context_);
    ftdi_free(context_);
    context_ = nullptr;
    return statusOf(result);
}
