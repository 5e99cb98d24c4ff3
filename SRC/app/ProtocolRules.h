#pragma once
// The rules a protocol must meet before a test runs on it, and the stages a
// treadmill ramp generates. Plain functions over the core's protocol model.
#include <optional>
#include <string>
#include <vector>

class TErgoProtocol;

namespace protocolrules {

// One or more rest stages, any number of exercise stages, then one or more
// recovery stages; a lone rest stage only for the ECG and generic types.
bool isProtocolValid(const std::vector<int>& phases, int protocolType);
bool isProtocolValid(const TErgoProtocol& protocol);

// The ACSM walking or running equation with 16.75 m/min per km/h.
enum TExercise { WALKING = 0, RUNNING = 1 };
double vo2(double speedKmh, double inclinePercent, TExercise exercise);
// The incline that reaches vo2 at that speed, in tenths of a per cent,
// rounded half up; 0 when the speed is 0.
int inclineTenthsFor(double vo2, double speedKmh, TExercise exercise);
// (60 - 0.55 x age) x 1.11, kept in single precision.
float predictedVO2Max(int age);

struct TRampInput {
    int seconds = 600;             // test duration
    double speedInit = 3.0;        // km/h
    double speedEnd = 6.0;
    double inclineInit = 0.0;      // %
    double inclineEnd = 0.0;
    double speedRecovery = 0.0;
    double inclineRecovery = 0.0;
    int eventMinutes = 3;          // interval of printed stages
};

struct TRampPlan {
    int stepSeconds = 0;  // each stage's duration
    int plannedSteps = 0; // stages from the initial to the final speed
    int printEvery = 0;   // every this many stages one is printed
};

// The plan of a ramp, or the message that refuses it: a final speed not
// above the initial one, a duration too short for a step, fewer than two
// steps or an event interval under one step would divide by zero.
std::optional<TRampPlan> planRamp(const TRampInput& input, std::string* refusal = nullptr);

// Replaces the protocol's stages by the ramp's: 60 s of rest, twice the
// planned steps of exercise (the speed goes on rising past the final one at
// the same rate, as the test may run longer than planned), 300 s of
// recovery. Throws std::invalid_argument with the refusal text when the ramp
// cannot be planned.
void buildRampStages(TErgoProtocol& protocol, const TRampInput& input);

}  // namespace protocolrules
