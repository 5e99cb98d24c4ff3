#include "engine/TTrigeminyAnalysis.h"

namespace {

//                                        N  V  other
constexpr uint8_t kNext[10][3] = {/* 0 nothing       */ {1, 0, 0},
                                  /* 1 N             */ {2, 0, 0},
                                  /* 2 N N           */ {2, 3, 0},
                                  /* 3 N N V         */ {4, 0, 0},
                                  /* 4 N N V N       */ {5, 0, 0},
                                  /* 5 N N V N N     */ {2, 6, 0},
                                  /* 6 N N V N N V   */ {7, 0, 0},
                                  /* 7 ... V N       */ {8, 0, 0},
                                  /* 8 ... V N N     */ {2, 9, 0},
                                  /* 9 ... V N N V   */ {7, 0, 0}};
// Under way in 7 to 9: anything but the expected symbol ends the episode.
constexpr bool kEnds[10][3] = {{false, false, false}, {false, false, false}, {false, false, false},
                               {false, false, false}, {false, false, false}, {false, false, false},
                               {false, false, false}, {false, true, true},   {true, false, true},
                               {false, true, true}};

// The first V is processed in state 2; two beat lengths back is about
// where the first of the two normal beats before it began.
constexpr TBeatPatternAnalysis::TPattern kTrigeminy{10, kNext, kEnds, 2, 2.0, 7};

}  // namespace

TTrigeminyAnalysis::TTrigeminyAnalysis()
    : TBeatPatternAnalysis(kTrigeminy, {"TRIGEMINY_EVENTS", "Trigeminismos", "TRIGEMINY_COUNT",
                                        "Cantidad total de trigeminismos", "TRIGEMINY_COUNT_PER_HOUR",
                                        "Cantidad total de trigeminismos por hora"})
{
}
