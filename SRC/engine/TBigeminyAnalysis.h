#pragma once
// Ventricular bigeminy: normal and ventricular beats alternating, at least
// N V N V N, recorded on the first beat that breaks the alternation.
#include "engine/TBeatPatternAnalysis.h"

class TBigeminyAnalysis : public TBeatPatternAnalysis {
public:
    TBigeminyAnalysis();
};
