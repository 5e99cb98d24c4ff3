/*
 * Keeps a process-wide registry of device families, built on first use with the simulated
 * treadmill and cycle ergometer. registerDevice appends further families. createController picks a
 * factory by exact type name, and freeController detaches a simulated controller from its test
 * hook before deleting it. The name and port lists are handed out as null-terminated arrays of
 * pointers into the registry.
 */
#include "platform/controller/TErgoController.h"

#include "platform/controller/TSimulatedErgoController.h"

#include <memory>

namespace {

struct TDevice {
    std::string type;
    std::string entry;  // "type/display name"
    TErgoController::TFactory factory;
};

struct TRegistry {
    std::vector<TDevice> devices;
    std::vector<const char*> names;
    std::vector<const char*> ports;

    TRegistry()
    {
        // Serial and USB-serial ports where treadmills and ergometers are
        // usually attached on Linux.
        static const char* const kPorts[] = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3",
                                             "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyACM1"};
        for (const char* p : kPorts) ports.push_back(p);
        // The trailing null ends the port list for callers that walk it until null.
        ports.push_back(nullptr);
        add(TSimulatedErgoController::TREADMILL_NAME, "Cinta simulada", [](const std::string& port) {
            return TSimulatedErgoController::create(TErgoController::TREADMILL_TYPE, port);
        });
        add(TSimulatedErgoController::ERGOMETER_NAME, "Cicloergómetro simulado", [](const std::string& port) {
            return TSimulatedErgoController::create(TErgoController::ERGOMETER_TYPE, port);
        });
    }

    void add(const std::string& type, const std::string& displayName, TErgoController::TFactory factory)
    {
        devices.push_back({type, type + "/" + displayName, std::move(factory)});
        // Pushing onto devices can move the stored strings, so every c_str pointer is taken again
        // and the null terminator re-appended after each add.
        names.clear();
        for (const TDevice& d : devices) names.push_back(d.entry.c_str());
        names.push_back(nullptr);
    }
};

TRegistry& registry()
{
    // A function-local static builds the registry on its first call, so the simulated families
    // always come before any registered later.
    static TRegistry r;
    return r;
}

}  // namespace

const char* const* TErgoController::controllerNames()
{
    return registry().names.data();
}

const char* const* TErgoController::controllerPorts()
{
    return registry().ports.data();
}

TErgoController* TErgoController::createController(const char* type, const char* port)
{
    if (!type || !port) return nullptr;
    // The first family with an equal type wins, so a second registration under an existing type is
    // never reached.
    for (const TDevice& d : registry().devices) {
        if (d.type == type) return d.factory(port);
    }
    return nullptr;
}

void TErgoController::freeController(TErgoController* controller)
{
    // Runs before delete so lastCreated never returns freed memory. For other controllers it only
    // compares pointers.
    TSimulatedErgoController::forget(controller);
    delete controller;
}

void TErgoController::registerDevice(const std::string& type, const std::string& displayName, TFactory factory)
{
    registry().add(type, displayName, std::move(factory));
}
