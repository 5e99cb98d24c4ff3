#pragma once
// Status codes and constants of the FTDI serial-converter calls, with the
// values the vendor's own driver library gives them, so the acquisition unit
// code reads the same whichever implementation of IFtdiDevice sits below it.
#include <cstdint>

using TFtStatus = uint32_t;

namespace ftdi {

constexpr TFtStatus ftOk = 0;
constexpr TFtStatus ftInvalidHandle = 1;
constexpr TFtStatus ftDeviceNotFound = 2;
constexpr TFtStatus ftDeviceNotOpened = 3;
constexpr TFtStatus ftIoError = 4;
constexpr TFtStatus ftInsufficientResources = 5;
constexpr TFtStatus ftInvalidParameter = 6;
constexpr TFtStatus ftInvalidBaudRate = 7;
constexpr TFtStatus ftOtherError = 18;

// purge() mask bits.
constexpr uint32_t purgeRx = 1;
constexpr uint32_t purgeTx = 2;

// setDataCharacteristics() values.
constexpr uint8_t bits8 = 8;
constexpr uint8_t stopBits1 = 0;
constexpr uint8_t parityNone = 0;

// setFlowControl() value.
constexpr uint16_t flowNone = 0;

// The standard FTDI vendor id and the product ids of the common converter
// chips (FT232R/FT245R, FT2232, FT4232H, FT232H, FT-X series): the devices
// libftdi enumerates when asked for vendor and product 0, which is how the
// real device is found.
constexpr int vendorId = 0x0403;
constexpr int productIds[] = {0x6001, 0x6010, 0x6011, 0x6014, 0x6015};

}  // namespace ftdi
