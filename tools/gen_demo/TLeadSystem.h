#pragma once
// The electrodes of a 13-lead stress test and the leads the recorder derives
// from them. Every lead is computed from electrode potentials exactly as the
// amplifier does, so the limb-lead identities (II = I + III, aVR = -(I+II)/2,
// ...) hold for the noise too, not only for the heart's own signal.
#include <array>

#include "Vec3.h"

namespace demogen {

enum TElectrode { RA, LA, LL, E_V1, E_V2, E_V3, E_V4, E_V5, E_V6, E_CM5_POS, E_CM5_NEG, ELECTRODE_COUNT };

// Channel order of the recording.
enum TLead { L_I, L_II, L_III, L_AVR, L_AVL, L_AVF, L_V1, L_V2, L_V3, L_V4, L_V5, L_V6, L_CM5, LEAD_COUNT };

using TElectrodeValues = std::array<double, ELECTRODE_COUNT>;
using TLeadValues = std::array<double, LEAD_COUNT>;

class TLeadSystem {
public:
    TLeadSystem();

    // Potential seen by each electrode from a heart dipole (mV).
    TElectrodeValues potentials(Vec3 dipole) const;
    // The 13 leads from electrode potentials.
    static TLeadValues leads(const TElectrodeValues& potential);
    // Shortcut for a noise-free dipole.
    TLeadValues leadsOf(Vec3 dipole) const { return leads(potentials(dipole)); }

    static const char* leadName(int lead);

private:
    std::array<Vec3, ELECTRODE_COUNT> vector_;
};

} // namespace demogen
