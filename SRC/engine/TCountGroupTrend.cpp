/*
 * Adds one per entry to its bin; reset zeroes the bins and keeps their number.
 */
#include "engine/TCountGroupTrend.h"

#include <algorithm>

void TCountGroupTrend::reset()
{
    std::fill(bins.begin(), bins.end(), 0.0);
}

void TCountGroupTrend::accumulate(int bin, double)
{
    bins[static_cast<size_t>(bin)] += 1.0;
}
