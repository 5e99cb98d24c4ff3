/*
 * Tests the device factory behind TErgoController and the simulated devices it can make. The
 * factory offers lists of names and ports ending in null, creates a device from a name and a port,
 * and frees it. TSimulatedErgoController keeps the speed, incline or workload it is given and logs
 * each call. A chosen call can be made to fail, and a port can be refused at creation until the
 * refused list is cleared.
 */
#include "platform/controller/TErgoController.h"
#include "platform/controller/TSimulatedErgoController.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using TCall = TSimulatedErgoController::TCall;

// The list must end in a null pointer; the loop stops only there.
std::vector<std::string> listOf(const char* const* list)
{
    std::vector<std::string> out;
    for (; *list; ++list) out.emplace_back(*list);
    return out;
}

TEST(ErgoController, listsNameTheSimulatedDevicesAndPorts)
{
    const auto names = listOf(TErgoController::controllerNames());
    ASSERT_GE(names.size(), 2u);
    // A listed name may carry "/" and more after the device name, so only the part before "/" is
    // compared.
    EXPECT_EQ(names[0].substr(0, names[0].find('/')), TSimulatedErgoController::TREADMILL_NAME);
    EXPECT_EQ(names[1].substr(0, names[1].find('/')), TSimulatedErgoController::ERGOMETER_NAME);
    EXPECT_FALSE(listOf(TErgoController::controllerPorts()).empty());
}

TEST(ErgoController, createsByTypeAndPort)
{
    const char* port = TErgoController::controllerPorts()[0];
    TErgoController* tread = TErgoController::createController(TSimulatedErgoController::TREADMILL_NAME, port);
    ASSERT_NE(tread, nullptr);
    EXPECT_EQ(tread->type, 0);
    // lastCreated follows the factory's most recent device and is null again once the devices are
    // freed, as checked below.
    EXPECT_EQ(TSimulatedErgoController::lastCreated(), tread);
    TErgoController* cycle = TErgoController::createController(TSimulatedErgoController::ERGOMETER_NAME, port);
    ASSERT_NE(cycle, nullptr);
    EXPECT_EQ(cycle->type, 1);
    TErgoController::freeController(tread);
    TErgoController::freeController(cycle);
    EXPECT_EQ(TSimulatedErgoController::lastCreated(), nullptr);
    // Freeing null must do nothing.
    TErgoController::freeController(nullptr);

    // An unknown name, a null name or a refused port gives null instead of a device.
    EXPECT_EQ(TErgoController::createController("noSuchDevice", port), nullptr);
    EXPECT_EQ(TErgoController::createController(nullptr, port), nullptr);
    TSimulatedErgoController::refusePort("/dev/ttyUSB0");
    EXPECT_EQ(TErgoController::createController(TSimulatedErgoController::TREADMILL_NAME, "/dev/ttyUSB0"), nullptr);
    // The refused list outlives the test, so it is emptied before other tests run.
    TSimulatedErgoController::clearRefusedPorts();
}

TEST(ErgoController, holdsCommandedStateAndLogsEveryCall)
{
    TSimulatedErgoController tread(TErgoController::TREADMILL_TYPE);
    EXPECT_TRUE(tread.start());
    EXPECT_TRUE(tread.setParameter("speed", 2.7));
    EXPECT_TRUE(tread.setParameter("incline", 10));
    tread.commit();
    // Workload belongs to the ergometer, so a treadmill refuses it but still logs the call.
    EXPECT_FALSE(tread.setParameter("workload", 50));  // not a treadmill parameter
    EXPECT_TRUE(tread.running());
    EXPECT_DOUBLE_EQ(tread.speed(), 2.7);
    EXPECT_DOUBLE_EQ(tread.incline(), 10);
    EXPECT_TRUE(tread.stop());
    EXPECT_FALSE(tread.running());
    // Each entry holds the call's name, parameter and value, with an empty parameter and 0 for
    // calls that take none.
    const std::vector<TCall> expected = {{"start", "", 0},           {"setParameter", "speed", 2.7},
                                         {"setParameter", "incline", 10}, {"commit", "", 0},
                                         {"setParameter", "workload", 50}, {"stop", "", 0}};
    EXPECT_EQ(tread.calls(), expected);

    TSimulatedErgoController cycle(TErgoController::ERGOMETER_TYPE);
    EXPECT_TRUE(cycle.setParameter("workload", 75));
    EXPECT_DOUBLE_EQ(cycle.workload(), 75);
    EXPECT_FALSE(cycle.setParameter("speed", 3));
}

TEST(ErgoController, nthCallCanBeMadeToFail)
{
    TSimulatedErgoController tread(TErgoController::TREADMILL_TYPE);
    // Failures are counted per call name: the second setParameter and the first start fail, and a
    // failed call changes no state, so the speed stays 1.
    tread.failOnCall("setParameter", 2);
    tread.failOnCall("start", 1);
    EXPECT_FALSE(tread.start());
    EXPECT_FALSE(tread.running());
    EXPECT_TRUE(tread.start());
    EXPECT_TRUE(tread.setParameter("speed", 1));
    EXPECT_FALSE(tread.setParameter("speed", 2));
    EXPECT_DOUBLE_EQ(tread.speed(), 1);
    EXPECT_TRUE(tread.setParameter("speed", 3));
    EXPECT_EQ(tread.calls().size(), 5u);  // failed calls are logged too
}

}  // namespace
