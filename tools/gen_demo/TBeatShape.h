#pragma once
// One beat of the cardiac dipole: a 3-D heart vector as a function of time
// relative to the beat's fiducial point (the peak of the main QRS force).
// Depolarisation is a sum of short Gaussian forces whose directions rotate
// through the QRS loop; P and T are smooth bumps with compact support; the ST
// offset is its own vector, held flat from the J point to the T peak, so
// every lead's ST level is a plateau that reads the same between J+40 ms and
// J+80 ms and is exactly zero in the PR segment.
#include <vector>

#include "Vec3.h"

namespace demogen {

struct TGaussWave {
    double centre; // s from the fiducial point
    double sigma; // s
    Vec3 force; // peak dipole, mV per unit lead vector
};

class TBeatShape {
public:
    std::vector<TGaussWave> qrs;
    bool hasP = false;
    double pOnset = 0.0; // s from the fiducial point (negative)
    double pDuration = 0.0;
    Vec3 p;
    double tOnset = 0.0;
    double tPeak = 0.0;
    double tEnd = 0.0;
    Vec3 t;
    double jPoint = 0.0; // end of the QRS, s from the fiducial point
    double stRiseStart = 0.0; // the ST offset builds up inside the QRS
    Vec3 st; // ST offset, mV per unit lead vector

    // First and last instant where the dipole can be non-zero.
    double start() const;
    double end() const;
    Vec3 dipoleAt(double time) const;
};

} // namespace demogen
