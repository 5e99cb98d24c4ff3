#include "TDemoRecording.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "BeatMorphology.h"
#include "TRandom.h"

namespace demogen {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Seeds of the two independent streams: the rhythm and the electrode noise.
// Retuning the noise must not move a single beat.
constexpr uint64_t kRhythmSeed = 0x4F5256414E544131ULL;
constexpr uint64_t kNoiseSeed = 0x5A5552495A41524FULL;

// Largest R wave of a sinus beat, and largest deflection of a ventricular
// beat, in mV: tall enough to look like a real recording, with room for the
// ST shift, the wander and the noise inside the recorder's +-2 mV.
constexpr double kSinusPeak = 1.35;
constexpr double kVentricularPeak = 1.55;
// ST depression of V5 at the peak rate of the test, mV.
constexpr double kPeakDepressionV5 = 0.22;

struct TEctopic {
    double time; // s: the first sinus cycle that contains it gets it
    char symbol; // V or A
    double coupling; // fraction of the current sinus cycle
};

// A few of each, at rest, through the stages and in recovery, none at the
// very peak where a premature beat would fall on the T wave.
const TEctopic kEctopics[] = {
    { 95.0, 'A', 0.70 },
    { 130.0, 'V', 0.62 },
    // A second one at rest: a lone premature beat at a rate no other
    // ventricular beat shares stays an undetermined class of one, since the
    // beat labelling reads ventricular morphology from classes of two beats
    // or more.
    { 150.0, 'V', 0.62 },
    { 220.0, 'A', 0.72 },
    { 265.0, 'V', 0.60 },
    { 350.0, 'A', 0.74 },
    { 410.0, 'V', 0.64 },
    { 455.0, 'A', 0.75 },
    { 470.0, 'V', 0.66 },
    { 580.0, 'A', 0.78 },
    { 600.0, 'V', 0.68 },
    { 760.0, 'A', 0.72 },
    { 790.0, 'V', 0.64 },
    { 845.0, 'A', 0.70 },
    { 860.0, 'V', 0.62 },
};

// Depth of the ischaemic ST response, 0..1: none up to 95 bpm, then growing
// faster than linearly with the rate.
double ischaemicDepth(double heartRate)
{
    return std::pow(std::clamp((heartRate - 95.0) / 65.0, 0.0, 1.0), 1.4);
}

// Largest value (or largest magnitude) that a beat reaches in any lead.
double peakOf(const TBeatShape& beat, const TLeadSystem& leads, bool magnitude)
{
    double peak = 0.0;
    for (double t = beat.start(); t < beat.end(); t += 0.0005) {
        for (double v : leads.leadsOf(beat.dipoleAt(t)))
            peak = std::max(peak, magnitude ? std::abs(v) : v);
    }
    return peak;
}

// A sinusoid a sin(x + phase) kept as a sin(x) cos(phase) + a cos(x) sin(phase),
// so the many electrodes that share x need one sine and one cosine per frame.
struct TPhased {
    double sinPart = 0.0, cosPart = 0.0;
    TPhased() = default;
    TPhased(double amplitude, double phase)
        : sinPart(amplitude * std::cos(phase))
        , cosPart(amplitude * std::sin(phase))
    {
    }
    double at(double sinX, double cosX) const { return sinPart * sinX + cosPart * cosX; }
};

struct TElectrodeNoise {
    bool limb = false;
    TPhased hum, breath, stride, stride2;
    double drift = 0.0;
    double lastWhite = 0.0;
};

} // namespace

TDemoRecording::TDemoRecording()
{
    frameCount_ = static_cast<int>(TExerciseProfile::kDuration * kRate);
    respirationPhase_.resize(frameCount_);
    double phase = 0.0;
    for (int n = 0; n < frameCount_; ++n) {
        respirationPhase_[n] = phase;
        phase += kTwoPi * profile_.respirationRate(static_cast<double>(n) / kRate) / kRate;
    }
    scheduleBeats();
    synthesise();
}

void TDemoRecording::scheduleBeats()
{
    TRandom random(kRhythmSeed);
    const double lastBeat = TExerciseProfile::kDuration - 0.6;
    double time = 0.5;
    double cycle = 60.0 / profile_.heartRate(time);
    double correlated = 0.0;
    std::size_t ectopic = 0;
    const std::size_t ectopicCount = std::size(kEctopics);
    while (time < lastBeat) {
        schedule_.push_back({ time, 'N', cycle });
        // Sinus variability shrinks with effort: respiratory sinus arrhythmia,
        // a 0.1 Hz baroreflex wave, and short-memory irregularity.
        const double effort = profile_.effort(time);
        const double calm = (1.0 - effort) * (1.0 - effort);
        const double breath = respirationPhase_[std::min(frameCount_ - 1, static_cast<int>(time * kRate))];
        correlated = 0.6 * correlated + 0.006 * (1.0 - 0.7 * effort) * random.gaussian();
        const double rr = 60.0 / profile_.heartRate(time)
            * (1.0 - (0.004 + 0.040 * calm) * std::sin(breath)
                + (0.002 + 0.015 * calm) * std::sin(kTwoPi * 0.1 * time + 0.7) + correlated);
        // QT and the ischaemic response follow the rate with a lag.
        cycle = 0.85 * cycle + 0.15 * rr;
        if (ectopic < ectopicCount && kEctopics[ectopic].time <= time + rr) {
            const TEctopic& e = kEctopics[ectopic++];
            const double early = time + e.coupling * rr;
            if (early < lastBeat) schedule_.push_back({ early, e.symbol, cycle });
            // A ventricular beat leaves the sinus node alone: the next sinus beat
            // keeps its time (full compensatory pause). An atrial one resets it.
            time = e.symbol == 'V' ? time + 2.0 * rr : early + 1.06 * rr;
        } else {
            time += rr;
        }
    }
}

void TDemoRecording::synthesise()
{
    // Calibrate the dipole so the tallest lead reaches the intended height.
    TBeatParams unitParams;
    const double sinusGain = kSinusPeak / peakOf(makeSinusBeat(unitParams), leads_, false);
    const double ventricularGain = kVentricularPeak / peakOf(makeVentricularBeat(unitParams), leads_, true);
    // Subendocardial ischaemia: the ST vector points away from the lateral
    // wall (to the right, up and back), so V4-V6, CM5 and I read the deepest
    // depression, II and aVF less, aVR an elevation, V1 and III almost nothing.
    const Vec3 stDirection = unit(Vec3 { -0.75, -0.45, -0.30 });
    const double stPerUnit = -leads_.leadsOf(stDirection)[L_V5];
    const Vec3 peakSt = (kPeakDepressionV5 / stPerUnit) * stDirection;

    std::vector<Vec3> dipole(frameCount_);
    truth_.clear();
    for (const TScheduledBeat& b : schedule_) {
        const double effort = profile_.effort(b.time);
        const int frame = static_cast<int>(std::lround(b.time * kRate));
        TBeatParams params;
        params.qt = 0.405 * std::pow(b.cycle, 0.33);
        params.pr = 0.160 - 0.035 * effort;
        params.pGain = 1.0 + 0.5 * effort;
        params.tGain = 1.0 - 0.15 * effort;
        params.st = ischaemicDepth(60.0 / b.cycle) * peakSt;
        // Breathing swings the heart's axis and distance: the QRS amplitude
        // rises and falls a few per cent with each breath.
        const double breathing
            = 1.0 + 0.05 * std::sin(respirationPhase_[std::min(frame, frameCount_ - 1)] + 0.5);
        TBeatShape shape;
        if (b.symbol == 'V') {
            params.gain = ventricularGain * breathing;
            shape = makeVentricularBeat(params);
        } else {
            params.gain = sinusGain * breathing;
            shape = b.symbol == 'A' ? makeSupraventricularBeat(params) : makeSinusBeat(params);
        }
        const int first = std::max(0, static_cast<int>(std::ceil((b.time + shape.start()) * kRate)));
        const int last
            = std::min(frameCount_ - 1, static_cast<int>(std::floor((b.time + shape.end()) * kRate)));
        for (int n = first; n <= last; ++n) {
            dipole[n] = dipole[n] + shape.dipoleAt(static_cast<double>(n) / kRate - b.time);
        }
        truth_.push_back({ frame, b.symbol, leads_.leadsOf(shape.st) });
    }

    // Electrode noise, each electrode on its own: respiration wander, slow
    // electrode drift, motion artefact while pedalling, muscle noise that
    // grows with effort (more on the limbs, which grip and push), and a small
    // 50 Hz pick-up.
    TRandom random(kNoiseSeed);
    std::vector<TElectrodeNoise> noise(ELECTRODE_COUNT);
    for (int e = 0; e < ELECTRODE_COUNT; ++e) {
        TElectrodeNoise& z = noise[e];
        z.limb = e == RA || e == LA || e == LL;
        const double mainsAmplitude = 0.004 + 0.006 * random.uniform();
        z.hum = TPhased(mainsAmplitude, kTwoPi * random.uniform());
        const double breathAmplitude = 0.020 + 0.030 * random.uniform();
        z.breath = TPhased(breathAmplitude, kTwoPi * random.uniform());
        // The electrode's swing with each pedal stroke, with its second harmonic.
        const double motionPhase = kTwoPi * random.uniform();
        const double motionAmplitude = z.limb ? 0.030 : 0.010;
        z.stride = TPhased(motionAmplitude, motionPhase);
        z.stride2 = TPhased(0.4 * motionAmplitude, motionPhase);
    }
    const double driftPole = std::exp(-kTwoPi * 0.05 / kRate);
    const double driftDrive = std::sqrt(1.0 - driftPole * driftPole);
    double pedalPhase = 0.0;
    samples_.resize(static_cast<std::size_t>(frameCount_) * LEAD_COUNT);
    for (int n = 0; n < frameCount_; ++n) {
        const double time = static_cast<double>(n) / kRate;
        const double effort = profile_.effort(time);
        const double motion = profile_.motion(time);
        pedalPhase += kTwoPi * (1.0 + 0.4 * effort) / kRate;
        const double mains = kTwoPi * 50.0 * time;
        const double sinMains = std::sin(mains), cosMains = std::cos(mains);
        const double sinBreath = std::sin(respirationPhase_[n]), cosBreath = std::cos(respirationPhase_[n]);
        const double sinPedal = std::sin(pedalPhase), cosPedal = std::cos(pedalPhase);
        const double sinPedal2 = 2.0 * sinPedal * cosPedal, cosPedal2 = 1.0 - 2.0 * sinPedal * sinPedal;
        const double breathing = 0.6 + 0.8 * effort;
        TElectrodeValues potential = leads_.potentials(dipole[n]);
        for (int e = 0; e < ELECTRODE_COUNT; ++e) {
            TElectrodeNoise& z = noise[e];
            const double emgLevel
                = z.limb ? 0.004 + 0.030 * motion * motion : 0.003 + 0.012 * motion * motion;
            const double white = random.gaussian();
            const double emg = emgLevel * std::numbers::sqrt2 * 0.5 * (white - z.lastWhite);
            z.lastWhite = white;
            z.drift = driftPole * z.drift + driftDrive * (0.03 + 0.02 * motion) * random.gaussian();
            const double breath = breathing * z.breath.at(sinBreath, cosBreath);
            const double stride
                = motion * (z.stride.at(sinPedal, cosPedal) + z.stride2.at(sinPedal2, cosPedal2));
            const double hum = z.hum.at(sinMains, cosMains);
            potential[e] += emg + z.drift + breath + stride + hum;
        }
        const TLeadValues lead = TLeadSystem::leads(potential);
        std::copy(lead.begin(), lead.end(), samples_.begin() + static_cast<std::ptrdiff_t>(n) * LEAD_COUNT);
    }
}

} // namespace demogen
