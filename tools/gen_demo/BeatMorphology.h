#pragma once
// The three beat morphologies of the demo recording, built as dipole loops.
#include "TBeatShape.h"

namespace demogen {

struct TBeatParams {
    double qt = 0.38; // s, QRS onset to T end of a sinus beat at this rate
    double pr = 0.16; // s, P onset to QRS onset
    double gain = 1.0; // mV per unit lead vector for the whole complex
    double pGain = 1.0; // relative P amplitude (grows with effort)
    double tGain = 1.0; // relative T amplitude
    Vec3 st; // ST offset, mV per unit lead vector (not scaled by gain)
};

// Onset of a sinus QRS before its fiducial point, s.
constexpr double kQrsOnset = 0.040;

// Sinus rhythm: normal P, narrow QRS (q in the lateral leads, rS in V1),
// concordant T.
TBeatShape makeSinusBeat(const TBeatParams& params);
// Supraventricular premature beat: the same narrow QRS after an ectopic,
// low-atrial P (negative in the inferior leads) and a shorter PR.
TBeatShape makeSupraventricularBeat(const TBeatParams& params);
// Ventricular premature beat: no P, a wide QRS with a left-superior axis and
// slow forces, discordant ST-T.
TBeatShape makeVentricularBeat(const TBeatParams& params);

} // namespace demogen
