/*
 * Precomputes the trend heart rate once, on a 0.1 s grid, and answers each later query by linear
 * interpolation between grid points. Effort, motion and breathing rate are all derived from that
 * trend, so they lag the stage changes just as the heart does.
 */
#include "TExerciseProfile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace demogen {

namespace {

// The rate each stage drives towards; the heart follows with a lag.
double stageTarget(double time)
{
    if (time < TExerciseProfile::kRestEnd) return 70.0 + 1.5 * std::sin(2.0 * std::numbers::pi * time / 97.0);
    if (time < 360.0) return 103.0;
    if (time < 540.0) return 131.0;
    return 163.0;
}

} // namespace

TExerciseProfile::TExerciseProfile()
{
    // Two more entries than grid steps, so heartRate can always read rate_[i + 1], even at the end
    // of the test.
    const int count = static_cast<int>(kDuration / kStep) + 2;
    rate_.resize(count);
    double rate = 70.0;
    double peak = rate;
    for (int i = 0; i < count; ++i) {
        const double time = i * kStep;
        if (time < kExerciseEnd) {
            // First-order response, quicker at the first onset of exercise.
            const double tau = time < 360.0 ? 28.0 : 35.0;
            // One Euler step of a first-order lag: from 70 bpm towards 103 with tau 28 s, the
            // first step adds 33 * 0.1 / 28, about 0.12 bpm.
            rate += (stageTarget(time) - rate) * kStep / tau;
            peak = rate;
        } else {
            // Recovery: a fast vagal fall followed by a slow one.
            const double since = time - kExerciseEnd;
            // At the end of exercise the two weights sum to 1, so the rate starts at peak without
            // a jump and then decays towards 88 bpm.
            rate = 88.0 + (peak - 88.0) * (0.55 * std::exp(-since / 30.0) + 0.45 * std::exp(-since / 140.0));
        }
        rate_[i] = rate;
    }
}

double TExerciseProfile::heartRate(double time) const
{
    const double x = std::clamp(time, 0.0, kDuration) / kStep;
    // Capping i at size - 2 keeps i + 1 inside the table when the time is clamped to kDuration.
    const int i = std::min(static_cast<int>(x), static_cast<int>(rate_.size()) - 2);
    const double f = x - i;
    return rate_[i] * (1.0 - f) + rate_[i + 1] * f;
}

double TExerciseProfile::effort(double time) const
{
    // For example, 115 bpm gives (115 - 70) / 90 = 0.5.
    return std::clamp((heartRate(time) - 70.0) / 90.0, 0.0, 1.0);
}

double TExerciseProfile::motion(double time) const
{
    if (time < kRestEnd) return 0.0;
    // Motion fades to zero over the 8 s after exercise ends, while start fades it in over the
    // first 8 s of exercise.
    const double ramp = std::clamp((kExerciseEnd + 8.0 - time) / 8.0, 0.0, 1.0);
    const double start = std::clamp((time - kRestEnd) / 8.0, 0.0, 1.0);
    return std::max(0.15, effort(time)) * ramp * start;
}

double TExerciseProfile::respirationRate(double time) const
{
    return 0.25 + 0.30 * effort(time);
}

} // namespace demogen
