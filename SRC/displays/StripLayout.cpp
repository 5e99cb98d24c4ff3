/*
 * Implements the ECG strip arithmetic as stateless functions that map between seconds, sample
 * indices and pixel columns. window, timeToX and xToTime all use one start time and view span.
 * section clips an interval to the window through timeToX. timeLabels picks a step with labelStep,
 * formats each second with formatTimeOfDay and keeps only the labels that
 * labelplace::placeAtAnchors reports as shown. The remaining functions turn beat timing, paper
 * scale and drag distances into colours, pulse sizes and caliper text.
 */
#include "displays/StripLayout.h"

#include "displays/LabelPlacement.h"
#include "displays/PaperScale.h"
#include "platform/base/FloatFormat.h"
#include "signal/SampleMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace strip {

using samplemath::truncateToInt;

TWindow window(int samplingRate, double startTime, double viewSpan)
{
    TWindow w;
    w.first = paper::secondsToSample(samplingRate, startTime);
    w.count = paper::secondsToSample(samplingRate, viewSpan);
    return w;
}

int timeToX(double t, double startTime, double viewSpan, int width)
{
    if (!(viewSpan > 0))
        return 0;
    return paper::clampCoordinate(std::trunc((t - startTime) * width / viewSpan));
}

double xToTime(int x, double startTime, double viewSpan, int width)
{
    return width > 0 ? x * viewSpan / width + startTime : startTime;
}

TSpan section(double t0, double duration, double startTime, double viewSpan, int width)
{
    TSpan span;
    double t1 = t0 + duration;
    // The overlap test is half-open and written so that NaN fails it; an interval ending exactly
    // at the start time lies outside.
    if (!(t1 > startTime && startTime + viewSpan > t0))
        return span;
    t0 = std::max(t0, startTime);
    t1 = std::min(t1, startTime + viewSpan);
    span.left = timeToX(t0, startTime, viewSpan, width);
    span.right = timeToX(t1, startTime, viewSpan, width);
    span.empty = false;
    return span;
}

int labelStep(int textWidth, double viewSpan, int width)
{
    // Example: 60-pixel text, a 10 s span and a width of 1000 give d = 70 x 10 / 1000 = 0.7, so
    // the step is 1 s; zero width falls back to 60.
    const double d = width > 0 ? (textWidth + 10) * viewSpan / width : 60.0;
    if (d <= 1)
        return 1;
    if (d <= 5)
        return 5;
    if (d <= 10)
        return 10;
    if (d <= 30)
        return 30;
    return 60;
}

std::string formatTimeOfDay(long long second)
{
    const long long s = std::max(second, 0LL);
    char text[16];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", (s / 3600) % 24, (s / 60) % 60, s % 60);
    return text;
}

std::vector<TTimeLabel> timeLabels(double signalStartDays, double startTime, double viewSpan,
                                   int width, int textWidth, int pulseColumns)
{
    std::vector<TTimeLabel> labels;
    if (!(viewSpan > 0) || width <= 0)
        return labels;
    const int step = labelStep(textWidth, viewSpan, width);
    // Only the fraction of the day counts, so whole days drop out; 0.5 days gives 43200 s plus the
    // start time.
    const double t0 = (signalStartDays - std::floor(signalStartDays)) * 86400.0 + startTime;
    const long long from = static_cast<long long>(std::floor(t0));
    const long long to = static_cast<long long>(std::floor(t0 + viewSpan));
    // Smallest multiple of the step not below the first whole second.
    long long s = from >= 0 ? (from + step - 1) / step * step : -((-from) / step * step);
    // A window of at most 60 s at 1 s steps: the count is bounded, but a
    // hostile start time must not make this loop endless.
    const int right = width - std::clamp(pulseColumns, 0, width);
    std::vector<labelplace::TAxisLabel> along;
    for (int n = 0; s <= to && n < 1000; s += step, ++n) {
        TTimeLabel label;
        label.second = s;
        const int centre = paper::clampCoordinate(std::trunc(width * (s - t0) / viewSpan));
        label.x = centre - textWidth / 2;
        label.text = formatTimeOfDay(s);
        labels.push_back(label);
        along.push_back({centre, label.x, textWidth});
    }
    // A label cut at an end of the strip reads as another time ("0:00"), and
    // one moved inward to print whole marks another second: either way it
    // is left out.
    const std::vector<labelplace::TPlacedLabel> placed = labelplace::placeAtAnchors(along, 0, right);
    std::vector<TTimeLabel> whole;
    // placed is read in step with labels, so it must have one entry per anchor, in the same order.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (placed[i].shown)
            whole.push_back(labels[i]);
    }
    return whole;
}

int prematurityColor(double rr, double meanRr)
{
    // Example: rr 0.6 and mean 0.8 give d = -0.2 and g = 50, so green is 77 and red is 100; an
    // on-time beat gives g = 0, green 127 only.
    double d = rr - meanRr;
    d = std::clamp(d, -0.5, 0.0);
    const int g = truncateToInt(127 * (-2 * d));
    return ((127 - g) << 8) | (2 * g);
}

bool detailedAnnotations(double pixelsPerSecond)
{
    return pixelsPerSecond >= 150;
}

int calibrationWidth(double bigSquare, double widthUnit)
{
    // Dividing by the width unit widens the pulse when the signal is compressed; unit 0.5 gives
    // twice B columns.
    return widthUnit > 0 ? std::max(0, truncateToInt(bigSquare / widthUnit)) : 0;
}

int calibrationHalfHeight(long long m, double bigSquare, int resolution)
{
    const long long scaled = truncateToInt(static_cast<double>(m) * bigSquare);
    return paper::clampCoordinate(static_cast<std::int64_t>(scaled >> std::clamp(resolution, 0, 31)));
}

TCaliperReading caliperReading(int dx, int dy, int width, double viewSpan, int pixelsPer10mm,
                               double heightUnit)
{
    TCaliperReading reading;
    if (!(viewSpan > 0) || width <= 0)
        return reading;
    const double pixelsPerSecond = width / viewSpan;
    // Example: width 1000 and span 10 s give 100 pixels per second, so dx 25 reads 250 ms.
    reading.milliseconds = std::abs(dx) / (pixelsPerSecond * 0.001);
    const double pixelsPerMv = heightUnit > 0 ? pixelsPer10mm / heightUnit : 0.0;
    reading.millivolts = pixelsPerMv > 0 ? std::abs(dy) / pixelsPerMv : 0.0;
    reading.valid = true;
    return reading;
}

std::string formatCaliperInterval(double milliseconds)
{
    return floatformat::formatDecimals(std::min(milliseconds, 1e15), 0) + " ms.";
}

std::string formatCaliperAmplitude(double millivolts, char decimalPoint)
{
    return floatformat::formatDecimals(std::clamp(millivolts, 0.0, 1e13), 2, decimalPoint) + " mV.";
}

} // namespace strip
