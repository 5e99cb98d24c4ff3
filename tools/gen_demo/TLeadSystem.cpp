#include "TLeadSystem.h"

#include <cmath>
#include <numbers>

namespace demogen {

namespace {

// A chest electrode in the transverse plane: angle from the patient's left
// towards the front, the small inferior offset of its level below the heart's
// centre, and a gain for how close it sits to the heart (V2-V4 are closest).
Vec3 chest(double angleDeg, double inferior, double gain)
{
    const double a = angleDeg * std::numbers::pi / 180.0;
    return gain * Vec3 { std::cos(a), inferior, std::sin(a) };
}

} // namespace

TLeadSystem::TLeadSystem()
{
    // Limb electrodes on an equilateral triangle around the heart; the length
    // 1/sqrt(3) makes each bipolar limb lead a unit vector along its axis
    // (I at 0, II at +60, III at +120 degrees), and their sum is zero, so the
    // central terminal carries no heart signal.
    const double r = 1.0 / std::sqrt(3.0);
    const double c30 = std::cos(std::numbers::pi / 6.0);
    vector_[RA] = r * Vec3 { -c30, -0.5, 0.0 };
    vector_[LA] = r * Vec3 { c30, -0.5, 0.0 };
    vector_[LL] = r * Vec3 { 0.0, 1.0, 0.0 };
    vector_[E_V1] = chest(115.0, 0.05, 0.90);
    vector_[E_V2] = chest(94.0, 0.05, 1.30);
    vector_[E_V3] = chest(75.0, 0.10, 1.35);
    vector_[E_V4] = chest(58.0, 0.15, 1.25);
    vector_[E_V5] = chest(30.0, 0.15, 1.05);
    vector_[E_V6] = chest(0.0, 0.15, 0.85);
    // CM5: positive electrode at the V5 position, negative on the manubrium,
    // which sits above and a little right of the heart; the lead reads like V5
    // with a slightly larger, more inferior axis.
    vector_[E_CM5_POS] = vector_[E_V5];
    vector_[E_CM5_NEG] = Vec3 { -0.08, -0.28, 0.10 };
}

TElectrodeValues TLeadSystem::potentials(Vec3 dipole) const
{
    TElectrodeValues out {};
    for (int e = 0; e < ELECTRODE_COUNT; ++e)
        out[e] = dot(vector_[e], dipole);
    return out;
}

TLeadValues TLeadSystem::leads(const TElectrodeValues& p)
{
    TLeadValues out {};
    out[L_I] = p[LA] - p[RA];
    out[L_II] = p[LL] - p[RA];
    out[L_III] = p[LL] - p[LA];
    out[L_AVR] = p[RA] - 0.5 * (p[LA] + p[LL]);
    out[L_AVL] = p[LA] - 0.5 * (p[RA] + p[LL]);
    out[L_AVF] = p[LL] - 0.5 * (p[RA] + p[LA]);
    const double wilson = (p[RA] + p[LA] + p[LL]) / 3.0;
    for (int v = 0; v < 6; ++v)
        out[L_V1 + v] = p[E_V1 + v] - wilson;
    out[L_CM5] = p[E_CM5_POS] - p[E_CM5_NEG];
    return out;
}

const char* TLeadSystem::leadName(int lead)
{
    static const char* const names[LEAD_COUNT]
        = { "I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6", "CM5" };
    return names[lead];
}

} // namespace demogen
