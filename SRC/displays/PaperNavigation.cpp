/*
 * Computes the paper controls' zoom, arrow-key and scroll-bar values from the start time, view
 * span and signal duration; the scroll bar counts tenths of a second.
 */
#include "displays/PaperNavigation.h"

#include "signal/SampleMath.h"

#include <algorithm>

namespace paper {

using samplemath::truncateToInt;

double zoomedInViewTime(double viewTime)
{
    return viewTime * 3 * 0.25;
}

double zoomedOutViewTime(double viewTime)
{
    return viewTime * 4 / 3;
}

bool canZoomIn(double viewSpan)
{
    return viewSpan > 1;
}

bool canZoomOut(double viewSpan)
{
    return viewSpan < 60;
}

double arrowStep(double viewSpan)
{
    // A 10 s span steps 1 s; a span of 1 s or less also steps a whole second.
    return viewSpan > 1 ? 0.1 * viewSpan : 1.0;
}

double stepRight(double startTime, double viewSpan, double duration)
{
    const double step = arrowStep(viewSpan);
    // Within one step of the end, the start snaps to the last full window.
    if (startTime + viewSpan >= duration - step)
        return duration - viewSpan;
    return startTime + step;
}

double stepLeft(double startTime, double viewSpan)
{
    const double step = arrowStep(viewSpan);
    return startTime > step ? startTime - step : 0.0;
}

TScrollRange scrollRange(double duration, double viewSpan, bool hasSignal)
{
    TScrollRange range;
    range.smallStep = viewSpan > 1 ? truncateToInt(viewSpan) : 1;
    range.largeStep = truncateToInt(10 * viewSpan);
    // Duration 30 s and span 10 s give a maximum of 210, one second past the 200 from
    // initialScrollMaximum.
    if (hasSignal && duration > viewSpan)
        range.maximum = std::max(0, truncateToInt((duration - viewSpan + 1) * 10));
    return range;
}

int initialScrollMaximum(double duration, double viewSpan, bool hasSignal)
{
    if (hasSignal && duration > viewSpan)
        return std::max(0, truncateToInt((duration - viewSpan) * 10));
    return 0;
}

int scrollPosition(double startTime, int maximum)
{
    return std::clamp(truncateToInt(10 * startTime), 0, std::max(maximum, 0));
}

} // namespace paper
