/*
 * Sum group trend: reset zeroes every bin, and accumulate adds each value to its bin.
 */
#include "engine/TSumGroupTrend.h"

#include <algorithm>

void TSumGroupTrend::reset()
{
    std::fill(bins.begin(), bins.end(), 0.0);
}

void TSumGroupTrend::accumulate(int bin, double value)
{
    bins[static_cast<size_t>(bin)] += value;
}
