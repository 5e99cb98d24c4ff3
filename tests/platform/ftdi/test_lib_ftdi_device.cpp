/*
 * Checks that a TLibFtdiDevice with no open handle refuses every call with ftInvalidHandle and
 * zeroes any byte count, and that failed opens leave no handle behind.
 */
#include "platform/ftdi/TLibFtdiDevice.h"

#include <gtest/gtest.h>

namespace {

TEST(LibFtdiDevice, callsOnAClosedHandleFailWithoutTouchingTheBus)
{
    TLibFtdiDevice device;
    uint8_t byte = 0x0F;
    // Count starts nonzero, so the test sees a refused write or read set it to 0.
    uint32_t count = 7;
    EXPECT_EQ(device.setDataCharacteristics(8, 0, 0), ftdi::ftInvalidHandle);
    EXPECT_EQ(device.setFlowControl(0, 0, 0), ftdi::ftInvalidHandle);
    EXPECT_EQ(device.setUsbParameters(128, 0), ftdi::ftInvalidHandle);
    EXPECT_EQ(device.setTimeouts(3000, 3000), ftdi::ftInvalidHandle);
    EXPECT_EQ(device.setBaudRate(300000), ftdi::ftInvalidHandle);
    EXPECT_EQ(device.purge(ftdi::purgeRx | ftdi::purgeTx), ftdi::ftInvalidHandle);
    EXPECT_EQ(device.write(&byte, 1, count), ftdi::ftInvalidHandle);
    EXPECT_EQ(count, 0u);
    // Reset so that read's zeroing is checked apart from write's.
    count = 7;
    EXPECT_EQ(device.read(&byte, 1, count), ftdi::ftInvalidHandle);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(device.close(), ftdi::ftInvalidHandle);
}

TEST(LibFtdiDevice, openingAMissingDeviceFails)
{
    TLibFtdiDevice device;
    EXPECT_EQ(device.open(-1), ftdi::ftDeviceNotFound);
    // Far beyond any bench of converters: never present.
    EXPECT_NE(device.open(1000), ftdi::ftOk);
    // Neither failed open leaves a handle, so close still finds none.
    EXPECT_EQ(device.close(), ftdi::ftInvalidHandle);
}

}  // namespace
