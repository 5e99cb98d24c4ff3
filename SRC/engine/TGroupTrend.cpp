#include "engine/TGroupTrend.h"

#include <cmath>

void TGroupTrend::setBins(double width, int count)
{
    binWidth = width;
    binCount = count < 0 ? 0 : count;
    bins.resize(static_cast<size_t>(binCount), 0.0);
    reset();
}

void TGroupTrend::clear()
{
    reset();
}

void TGroupTrend::add(double time, double value)
{
    // Decided in floating point so a huge, infinite or NaN time (or a zero
    // width) never reaches an integer conversion.
    const double bin = std::trunc(time / binWidth);
    if (!(bin >= 0.0 && bin < static_cast<double>(binCount))) return;
    accumulate(static_cast<int>(bin), value);
}

int TGroupTrend::getCount() const
{
    return binCount;
}

double TGroupTrend::getTime(int i) const
{
    return i * binWidth;
}

double TGroupTrend::getValue(int i) const
{
    return bins[static_cast<size_t>(i)];
}
