#pragma once
// The treadmill and cycle ergometer controllers.
//
// A device family registers a factory under its type name; the session asks
// for a controller by the type and port the operator configured
// (controller/type, controller/port) and hands it back when the test ends.
// The simulated treadmill and cycle ergometer are always registered, so a
// whole test can run without hardware; a real device family registers
// itself the same way.
#include <functional>
#include <string>
#include <vector>

class TErgoController {
public:
    enum { TREADMILL_TYPE = 0, ERGOMETER_TYPE = 1 };

    virtual ~TErgoController() = default;

    // 0 treadmill, 1 cycle ergometer.
    int type = TREADMILL_TYPE;

    virtual bool start() = 0;
    virtual bool stop() = 0;
    // Applies the settings of a stage; its result is not used.
    virtual void commit() = 0;
    // "speed" in km/h and "incline" in %, or "workload" in watts.
    virtual bool setParameter(const char* name, double value) = 0;

    // Null-terminated lists: "type/display name" per device family, and the
    // ports a device can be reached on.
    static const char* const* controllerNames();
    static const char* const* controllerPorts();

    // A controller of that type on that port, or null when the type is
    // unknown or the device cannot be reached there.
    static TErgoController* createController(const char* type, const char* port);
    // Takes back a controller from createController; null is allowed.
    static void freeController(TErgoController* controller);

    using TFactory = std::function<TErgoController*(const std::string& port)>;
    // Adds a device family ("type/display name" goes into controllerNames).
    static void registerDevice(const std::string& type, const std::string& displayName, TFactory factory);
};
