#pragma once
// The course of the demo test: three minutes of rest, nine of exercise in
// three stages, three of recovery. Gives the heart-rate trend (the rate the
// sinus node is driven to, before beat-to-beat variability), how hard the
// patient is working, and the breathing rate.
#include <vector>

namespace demogen {

class TExerciseProfile {
public:
    static constexpr double kRestEnd = 180.0;
    static constexpr double kExerciseEnd = 720.0;
    static constexpr double kDuration = 900.0;

    TExerciseProfile();

    // Trend heart rate in beats per minute.
    double heartRate(double time) const;
    // 0 at a resting rate of 70 bpm, 1 at 160 bpm.
    double effort(double time) const;
    // How much the patient is moving (pedalling, gripping): follows the effort
    // while exercising and stops with the exercise, unlike the heart rate.
    double motion(double time) const;
    // Breaths per second.
    double respirationRate(double time) const;

private:
    static constexpr double kStep = 0.1;
    std::vector<double> rate_; // on a kStep grid
};

} // namespace demogen
