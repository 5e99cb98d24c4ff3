/*
 * Implements the time series with copy-on-write times: add reuses a shared entry whose bits match,
 * appends at the end, and otherwise splits off a private copy.
 */
#include "engine/TTrend.h"

#include <cstring>

void TTrend::clear()
{
    // A shared sequence is left to its other holders; clearing it would empty their times.
    if (timestamps.use_count() > 1) timestamps = std::make_shared<std::vector<double>>();
    else timestamps->clear();
    count = 0;
    values.clear();
}

void TTrend::add(double time, double value)
{
    std::vector<double>& times = *timestamps;
    if (count == times.size()) {
        times.push_back(time);
    } else if (std::memcmp(&times[count], &time, sizeof time) != 0) {
        // Another trend holds a different time here: from now on this one
        // keeps its own.
        auto own = std::make_shared<std::vector<double>>(times.begin(), times.begin() + static_cast<long>(count));
        own->push_back(time);
        timestamps = std::move(own);
    }
    ++count;
    values.push_back(value);
}

int TTrend::getCount() const
{
    return static_cast<int>(count);
}

double TTrend::getTime(int i) const
{
    return (*timestamps)[static_cast<size_t>(i)];
}

double TTrend::getValue(int i) const
{
    return values[static_cast<size_t>(i)];
}

void TTrend::shareTimesWith(TTrend& other)
{
    if (count != 0 || other.count != 0) return;
    timestamps = other.timestamps;
}

bool TTrend::hasTimesOf(const TTrend& other) const
{
    return timestamps == other.timestamps && count == other.count && getCount() == other.getCount();
}
