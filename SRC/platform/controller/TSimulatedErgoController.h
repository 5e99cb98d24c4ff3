#pragma once
// A treadmill or cycle ergometer that only holds what it was told.
//
// Used for demonstrations and by the tests of the test manager: every call
// is logged, the commanded state can be read back, and a failure of the
// device (a refused port, the Nth call of an operation answering false) can
// be arranged beforehand.
#include "platform/controller/TErgoController.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class TSimulatedErgoController : public TErgoController {
public:
    static constexpr const char* TREADMILL_NAME = "simTreadmill";
    static constexpr const char* ERGOMETER_NAME = "simErgometer";

    struct TCall {
        std::string operation;  // "start", "stop", "commit", "setParameter"
        std::string name;       // parameter name for setParameter
        double value = 0;
        bool operator==(const TCall&) const = default;
    };

    explicit TSimulatedErgoController(int kind);

    bool start() override;
    bool stop() override;
    void commit() override;
    bool setParameter(const char* name, double value) override;

    bool running() const { return running_; }
    double speed() const { return speed_; }
    double incline() const { return incline_; }
    double workload() const { return workload_; }
    const std::vector<TCall>& calls() const { return calls_; }

    // The nth call (1-based) of that operation answers false.
    void failOnCall(const std::string& operation, int nth) { failures_[operation].insert(nth); }

    // Arrangements for the next controllers created: ports that have no
    // device, and the last simulated controller handed out (or null once it
    // was freed), so a test can inspect what the session commanded.
    static void refusePort(const std::string& port);
    static void clearRefusedPorts();
    static TSimulatedErgoController* lastCreated();

    // Called by the factories and by freeController.
    static TSimulatedErgoController* create(int kind, const std::string& port);
    static void forget(TErgoController* controller);

private:
    bool answer(const std::string& operation);

    bool running_ = false;
    double speed_ = 0;
    double incline_ = 0;
    double workload_ = 0;
    std::vector<TCall> calls_;
    std::map<std::string, int> counts_;
    std::map<std::string, std::set<int>> failures_;
};
