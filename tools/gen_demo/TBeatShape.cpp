#include "TBeatShape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace demogen {

namespace {

// Gaussians are cut at 4 sigma (3e-4 of the peak, far below one quantum of
// the 10-bit recorder) so a QRS never leaks into the ST segment it precedes.
constexpr double kGaussCut = 4.0;

// Raised cosine from 0 at u = 0 to 1 at u = 1.
double rise(double u)
{
    return 0.5 * (1.0 - std::cos(std::numbers::pi * std::clamp(u, 0.0, 1.0)));
}

} // namespace

double TBeatShape::start() const
{
    double s = hasP ? pOnset : 0.0;
    for (const TGaussWave& w : qrs)
        s = std::min(s, w.centre - kGaussCut * w.sigma);
    return std::min(s, stRiseStart);
}

double TBeatShape::end() const
{
    return tEnd;
}

Vec3 TBeatShape::dipoleAt(double time) const
{
    Vec3 h;
    for (const TGaussWave& w : qrs) {
        const double u = (time - w.centre) / w.sigma;
        if (std::abs(u) < kGaussCut) h = h + std::exp(-0.5 * u * u) * w.force;
    }
    if (hasP && time > pOnset && time < pOnset + pDuration) {
        const double u = (time - pOnset) / pDuration;
        h = h + (0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * u))) * p;
    }
    // The T wave rises slowly and falls faster, as a real repolarisation does.
    double tWave = 0.0;
    if (time > tOnset && time < tPeak)
        tWave = rise((time - tOnset) / (tPeak - tOnset));
    else if (time >= tPeak && time < tEnd)
        tWave = 1.0 - rise((time - tPeak) / (tEnd - tPeak));
    h = h + tWave * t;

    double plateau = 0.0;
    if (time > stRiseStart && time < jPoint)
        plateau = rise((time - stRiseStart) / (jPoint - stRiseStart));
    else if (time >= jPoint && time < tPeak)
        plateau = 1.0;
    else if (time >= tPeak && time < tEnd)
        plateau = 1.0 - rise((time - tPeak) / (tEnd - tPeak));
    return h + plateau * st;
}

} // namespace demogen
