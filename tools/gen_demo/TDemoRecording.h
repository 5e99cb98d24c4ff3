#pragma once
// The whole demo recording: the beat sequence (sinus rhythm following the
// exercise profile, with premature beats), the 13-lead signal synthesised
// from the dipole of every beat plus the electrode noise, and the ground truth
// of every beat.
#include <vector>

#include "TExerciseProfile.h"
#include "TLeadSystem.h"

namespace demogen {

struct TTruthBeat {
    long sample = 0; // frame of the fiducial point (peak of the main QRS force)
    char symbol = 'N'; // N, V or A
    TLeadValues st {}; // ST offset per lead, mV, against the PR segment
};

class TDemoRecording {
public:
    static constexpr int kRate = 250;

    TDemoRecording();

    int frameCount() const { return frameCount_; }
    // frameCount() x LEAD_COUNT values in mV, interleaved.
    const std::vector<double>& samples() const { return samples_; }
    const std::vector<TTruthBeat>& beats() const { return truth_; }

private:
    struct TScheduledBeat {
        double time;
        char symbol;
        double cycle; // smoothed sinus cycle length, s (drives QT and ST)
    };

    void scheduleBeats();
    void synthesise();

    TExerciseProfile profile_;
    TLeadSystem leads_;
    int frameCount_ = 0;
    std::vector<double> respirationPhase_; // per frame, radians
    std::vector<TScheduledBeat> schedule_;
    std::vector<double> samples_;
    std::vector<TTruthBeat> truth_;
};

} // namespace demogen
