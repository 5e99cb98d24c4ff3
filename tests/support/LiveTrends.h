#pragma once
// The trends a live test leaves after a number of beats at 150 per minute:
// one point per beat of the heart rate, the METs and each of 13 leads' ST
// level and slope. Header-only, so the benchmarks can use it too.
#include "engine/TErgoResultSet.h"
#include "engine/TTrend.h"

#include <cstdio>

inline void addLiveTrends(TErgoResultSet& results, int beats)
{
    for (int k = 0; k < beats; ++k) {
        const double t = 0.4 * k + 0.0123 * (k % 7);
        static_cast<TTrend*>(results.getResult("BPM_TREND"))->add(t, 150.0 - (k % 11));
        static_cast<TTrend*>(results.getResult("METS_TREND"))->add(t, 1.0 + k / 400.0);
        for (int lead = 0; lead < 13; ++lead) {
            char level[32];
            char slope[32];
            std::snprintf(level, sizeof level, "STLEVEL_TREND(%d)", lead);
            std::snprintf(slope, sizeof slope, "STSLOPE_TREND(%d)", lead);
            static_cast<TTrend*>(results.getResult(level))->add(t, -0.05 * lead + 0.001 * (k % 13));
            static_cast<TTrend*>(results.getResult(slope))->add(t, 0.3 - 0.01 * (k % 17));
        }
    }
}
