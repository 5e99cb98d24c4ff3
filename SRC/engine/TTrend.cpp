#include "engine/TTrend.h"

void TTrend::clear()
{
    timestamps.clear();
    values.clear();
}

void TTrend::add(double time, double value)
{
    timestamps.push_back(time);
    values.push_back(value);
}

int TTrend::getCount() const
{
    return static_cast<int>(timestamps.size());
}

double TTrend::getTime(int i) const
{
    return timestamps[static_cast<size_t>(i)];
}

double TTrend::getValue(int i) const
{
    return values[static_cast<size_t>(i)];
}
