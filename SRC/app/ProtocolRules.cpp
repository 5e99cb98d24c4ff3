/*
 * Rules for exercise protocols: the order of phases, oxygen uptake from speed and incline and its
 * inverse, a predicted maximum by age, and the ramp. planRamp checks a ramp request and derives
 * the step length, step count and print interval. buildRampStages takes that plan and replaces all
 * of a protocol's stages with a rest stage, the ramp steps and a recovery stage.
 */
#include "app/ProtocolRules.h"

#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "platform/base/NumberText.h"

#include <cmath>
#include <stdexcept>

namespace protocolrules {
namespace {

// Per-exercise coefficients of the uptake formula: one per km/h, and one per km/h per incline
// percent.
struct TConstants {
    double speed;
    double speedIncline;
};

TConstants constantsOf(TExercise exercise)
{
    return exercise == RUNNING ? TConstants{3.35, 0.15075} : TConstants{1.675, 0.3015};
}

constexpr double kRestingVO2 = 3.5;

}  // namespace

// A valid protocol is one or more REST, then any number of EXERCISE, then one or more RECOVERY.
// REST, RECOVERY is valid and REST, EXERCISE is not. A lone REST is accepted only for the ECG and
// GENERIC types.
bool isProtocolValid(const std::vector<int>& phases, int protocolType)
{
    if (phases.empty() || phases.front() != TErgoProtocolStage::REST) return false;
    if (phases.size() == 1) return protocolType == TErgoProtocol::ECG || protocolType == TErgoProtocol::GENERIC;
    size_t i = 0;
    while (i < phases.size() && phases[i] == TErgoProtocolStage::REST) ++i;
    if (i == phases.size()) return false;
    while (i < phases.size() && phases[i] == TErgoProtocolStage::EXERCISE) ++i;
    if (i == phases.size() || phases[i] != TErgoProtocolStage::RECOVERY) return false;
    while (i < phases.size() && phases[i] == TErgoProtocolStage::RECOVERY) ++i;
    return i == phases.size();
}

bool isProtocolValid(const TErgoProtocol& protocol)
{
    std::vector<int> phases;
    for (int i = 0; i < protocol.getStageCount(); ++i) phases.push_back(protocol.getStage(i)->getPhase());
    return isProtocolValid(phases, protocol.getType());
}

double vo2(double speedKmh, double inclinePercent, TExercise exercise)
{
    const TConstants k = constantsOf(exercise);
    // Running at 6 km/h and 10%: 6 × 3.35 = 20.1, plus 6 × 0.15075 × 10 = 9.045, plus 3.5, gives
    // 32.645.
    return speedKmh * k.speed + speedKmh * k.speedIncline * inclinePercent + kRestingVO2;
}

// This inverts vo2, in tenths of a percent, rounding by adding 0.5. Inverting 32.645 at 6 km/h
// running gives (32.645 − 20.1 − 3.5) / 0.9045 = 10 %, so 100. Zero speed returns 0 before the
// division by zero.
int inclineTenthsFor(double vo2, double speedKmh, TExercise exercise)
{
    if (speedKmh == 0.0) return 0;
    const TConstants k = constantsOf(exercise);
    // Any typed uptake gives a position, held to the integer's range.
    return numtext::wholeInt((vo2 - speedKmh * k.speed - kRestingVO2) / (speedKmh * k.speedIncline) * 10.0 + 0.5);
}

float predictedVO2Max(int age)
{
    // Age 40 gives (60 − 22) × 1.11 = 42.18.
    return static_cast<float>((60.0 - 0.55 * age) * 1.11);
}

std::optional<TRampPlan> planRamp(const TRampInput& input, std::string* refusal)
{
    auto refuse = [&](const char* text) -> std::optional<TRampPlan> {
        if (refusal != nullptr) *refusal = text;
        return std::nullopt;
    };
    // Speeds are handled in tenths of km/h, so each step raises speed by 0.1 km/h. With speedInit
    // 2, speedEnd 8 and 600 s: s0 = 20 and s1 = 80, so stepSeconds is 600 / 60 = 10 and
    // plannedSteps is 60. One event minute then gives printEvery = 60 / 10 = 6.
    const float s0 = static_cast<float>(input.speedInit * 10.0);
    const float s1 = static_cast<float>(input.speedEnd * 10.0);
    // Written as !(s1 > s0) so that NaN speeds are refused as well.
    if (!(s1 > s0)) return refuse("La velocidad final debe ser mayor que la inicial");
    TRampPlan plan;
    plan.stepSeconds = static_cast<int>(std::floor(input.seconds / (s1 - s0) + 0.5));
    if (plan.stepSeconds <= 0) return refuse("La duración de la prueba es demasiado corta para la rampa");
    plan.plannedSteps = input.seconds / plan.stepSeconds;
    if (plan.plannedSteps < 2) return refuse("La rampa debe tener al menos dos etapas");
    plan.printEvery = input.eventMinutes * 60 / plan.stepSeconds;
    if (plan.printEvery <= 0) return refuse("El intervalo de eventos es menor que una etapa de la rampa");
    return plan;
}

// Any refusal from planRamp becomes an invalid_argument carrying the same text, thrown before the
// protocol is touched.
void buildRampStages(TErgoProtocol& protocol, const TRampInput& input)
{
    std::string refusal;
    const std::optional<TRampPlan> plan = planRamp(input, &refusal);
    if (!plan) throw std::invalid_argument(refusal);
    while (protocol.getStageCount() > 0) protocol.removeStage(protocol.getStageCount() - 1);

    auto addStage = [&](int phase, double seconds, bool printed, double speed, double incline) {
        TErgoProtocolStage* stage = protocol.insertStage(protocol.getStageCount());
        stage->setPhase(phase);
        stage->setDuration(seconds);
        stage->setComment("");
        stage->setPrintStage(printed);
        stage->setStageVisible(printed);
        stage->setParameter("speed", speed, "km/h");
        stage->setParameter("incline", incline, "%");
    };
    const float s0 = static_cast<float>(input.speedInit * 10.0);
    const float s1 = static_cast<float>(input.speedEnd * 10.0);
    const float g0 = static_cast<float>(input.inclineInit * 10.0);
    const float g1 = static_cast<float>(input.inclineEnd * 10.0);
    // Dividing by plannedSteps − 1 makes the step at index plannedSteps − 1 land exactly on the
    // end values. In the example, ds = 60 / 59 ≈ 1.017 tenths of km/h per step.
    const float ds = (s1 - s0) / static_cast<float>(plan->plannedSteps - 1);
    const float dg = (g1 - g0) / static_cast<float>(plan->plannedSteps - 1);

    addStage(TErgoProtocolStage::REST, 60, true, 0.0, 0.0);
    float s = s0;
    float g = g0;
    // The loop adds 2 × plannedSteps exercise stages. After the end values, speed and incline keep
    // rising by ds and dg each step.
    for (int i = 0; i < 2 * plan->plannedSteps; ++i) {
        // A stage is printed and visible when its index is a multiple of printEvery, starting with
        // the first. Tenths are converted back to km/h and % by multiplying by 0.1.
        addStage(TErgoProtocolStage::EXERCISE, plan->stepSeconds, i % plan->printEvery == 0, s * 0.1, g * 0.1);
        s += ds;
        g += dg;
    }
    // Recovery lasts 300 s at the requested recovery speed and incline, after a fixed 60 s rest at
    // zero speed and incline.
    addStage(TErgoProtocolStage::RECOVERY, 300, true, input.speedRecovery, input.inclineRecovery);
}

}  // namespace protocolrules
