#pragma once
// Ventricular trigeminy: two normal beats then a ventricular one, repeated,
// at least N N V N N V N, recorded on the first beat that breaks it.
#include "engine/TBeatPatternAnalysis.h"

class TTrigeminyAnalysis : public TBeatPatternAnalysis {
public:
    TTrigeminyAnalysis();
};
