#include "BeatMorphology.h"

#include <algorithm>

namespace demogen {

namespace {

// Forces of a sinus QRS at unit gain: septal (rightward, anterior), main
// left-inferior force, its posterior swing towards V6, and the terminal
// posterior-superior force that draws the S waves of V1-V3.
void addSinusQrs(TBeatShape& beat, double gain)
{
    beat.qrs = {
        { -0.022, 0.0070, gain * Vec3 { -0.45, 0.10, 0.55 } * 0.22 },
        { -0.002, 0.0095, gain * Vec3 { 0.62, 0.62, 0.15 } },
        { 0.006, 0.0090, gain * Vec3 { 0.75, 0.25, -0.45 } * 0.55 },
        { 0.022, 0.0080, gain * Vec3 { -0.30, -0.35, -0.75 } * 0.42 },
    };
    beat.jPoint = 0.045;
    beat.stRiseStart = -0.020;
}

// Repolarisation of a narrow beat: the T starts well after the ST window
// (J+85 ms at the fastest rate) and shortens with the QT.
void addSinusT(TBeatShape& beat, const TBeatParams& params)
{
    beat.tEnd = params.qt - kQrsOnset;
    beat.tOnset = beat.jPoint + 0.085 + 0.35 * std::max(0.0, params.qt - 0.29);
    beat.tOnset = std::min(beat.tOnset, beat.tEnd - 0.09);
    beat.tPeak = beat.tOnset + 0.62 * (beat.tEnd - beat.tOnset);
    beat.t = (params.gain * params.tGain * 0.32) * Vec3 { 0.55, 0.55, 0.35 };
    beat.st = params.st;
}

} // namespace

TBeatShape makeSinusBeat(const TBeatParams& params)
{
    TBeatShape beat;
    addSinusQrs(beat, params.gain);
    beat.hasP = true;
    beat.pDuration = 0.095;
    beat.pOnset = -kQrsOnset - params.pr;
    beat.p = (params.gain * params.pGain * 0.12) * Vec3 { 0.45, 0.75, 0.12 };
    addSinusT(beat, params);
    return beat;
}

TBeatShape makeSupraventricularBeat(const TBeatParams& params)
{
    TBeatShape beat;
    addSinusQrs(beat, params.gain);
    beat.hasP = true;
    beat.pDuration = 0.085;
    beat.pOnset = -kQrsOnset - (params.pr - 0.025);
    beat.p = (params.gain * params.pGain * 0.11) * Vec3 { 0.30, -0.55, 0.20 };
    addSinusT(beat, params);
    return beat;
}

TBeatShape makeVentricularBeat(const TBeatParams& params)
{
    TBeatShape beat;
    const Vec3 main { 0.85, -0.40, -0.35 };
    beat.qrs = {
        { -0.030, 0.016, (params.gain * 0.50) * Vec3 { 0.25, -0.45, -0.60 } },
        { 0.000, 0.020, params.gain * main },
        { 0.038, 0.018, (params.gain * 0.45) * Vec3 { 0.05, 0.35, 0.70 } },
    };
    beat.jPoint = 0.090;
    beat.stRiseStart = -0.040;
    // A ventricular beat repolarises late and against its QRS.
    beat.tOnset = beat.jPoint + 0.085;
    beat.tEnd = std::max(params.qt + 0.030, beat.tOnset + 0.14);
    beat.tPeak = beat.tOnset + 0.55 * (beat.tEnd - beat.tOnset);
    beat.t = (-0.45 * params.gain * params.tGain) * unit(main);
    beat.st = params.st + (-0.08) * unit(main);
    return beat;
}

} // namespace demogen
