#include "engine/TBigeminyAnalysis.h"

namespace {

//                                       N  V  other
constexpr uint8_t kNext[7][3] = {/* 0 nothing     */ {1, 0, 0},
                                 /* 1 N           */ {1, 2, 0},
                                 /* 2 N V         */ {3, 0, 0},
                                 /* 3 N V N       */ {1, 4, 0},
                                 /* 4 N V N V     */ {5, 0, 0},
                                 /* 5 N V N V N   */ {1, 6, 0},
                                 /* 6 ... N V     */ {5, 0, 0}};
// Under way in 5 and 6: anything but the expected symbol ends the episode.
constexpr bool kEnds[7][3] = {{false, false, false}, {false, false, false}, {false, false, false},
                              {false, false, false}, {false, false, false}, {true, false, true},
                              {false, true, true}};

// The first V of the episode is processed in state 1; one beat length back
// is about where the normal beat before it began.
constexpr TBeatPatternAnalysis::TPattern kBigeminy{7, kNext, kEnds, 1, 1.0, 5};

}  // namespace

TBigeminyAnalysis::TBigeminyAnalysis()
    : TBeatPatternAnalysis(kBigeminy, {"BIGEMINY_EVENTS", "Bigeminismos", "BIGEMINY_COUNT",
                                       "Cantidad total de bigeminismos", "BIGEMINY_COUNT_PER_HOUR",
                                       "Cantidad total de bigeminismos por hora"})
{
}
