/*
 * Implements a fake controller that logs every call, then asks answer() whether to succeed.
 * answer() counts calls per operation and checks them against the arranged failures. The commanded
 * state changes only on success. Refused ports and the last-created pointer are file-scope state
 * shared by every instance.
 */
#include "platform/controller/TSimulatedErgoController.h"

namespace {

std::set<std::string> refusedPorts;
TSimulatedErgoController* last = nullptr;

}  // namespace

TSimulatedErgoController::TSimulatedErgoController(int kind)
{
    type = kind;
}

bool TSimulatedErgoController::answer(const std::string& operation)
{
    // Counting starts at 1 and includes failed calls. With failOnCall("start", 2), the first start
    // succeeds, the second fails and the third succeeds.
    const int n = ++counts_[operation];
    auto it = failures_.find(operation);
    return it == failures_.end() || it->second.count(n) == 0;
}

bool TSimulatedErgoController::start()
{
    // Logged before answering, so failed calls also appear in calls().
    calls_.push_back({"start", "", 0});
    if (!answer("start")) return false;
    running_ = true;
    return true;
}

bool TSimulatedErgoController::stop()
{
    calls_.push_back({"stop", "", 0});
    if (!answer("stop")) return false;
    running_ = false;
    return true;
}

void TSimulatedErgoController::commit()
{
    calls_.push_back({"commit", "", 0});
    // The answer is ignored, but the call still uses up a count.
    answer("commit");
}

bool TSimulatedErgoController::setParameter(const char* name, double value)
{
    // A null name is logged as empty and matches no parameter, so the call returns false.
    const std::string param = name ? name : "";
    calls_.push_back({"setParameter", param, value});
    if (!answer("setParameter")) return false;
    if (param == "speed" && type == TREADMILL_TYPE) {
        speed_ = value;
    } else if (param == "incline" && type == TREADMILL_TYPE) {
        incline_ = value;
    } else if (param == "workload" && type == ERGOMETER_TYPE) {
        workload_ = value;
    } else {
        // For example, "workload" on a treadmill is logged and counted but returns false.
        return false;  // a parameter this kind of machine does not have
    }
    return true;
}

void TSimulatedErgoController::refusePort(const std::string& port)
{
    refusedPorts.insert(port);
}

void TSimulatedErgoController::clearRefusedPorts()
{
    refusedPorts.clear();
}

TSimulatedErgoController* TSimulatedErgoController::lastCreated()
{
    return last;
}

TSimulatedErgoController* TSimulatedErgoController::create(int kind, const std::string& port)
{
    // The port must match exactly. No instance is made, and last keeps its previous value.
    if (refusedPorts.count(port)) return nullptr;
    last = new TSimulatedErgoController(kind);
    return last;
}

void TSimulatedErgoController::forget(TErgoController* controller)
{
    // Only the most recently created controller is tracked, so freeing an older one leaves last
    // unchanged.
    if (controller && controller == last) last = nullptr;
}
