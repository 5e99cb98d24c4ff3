#pragma once
// Arithmetic of the ECG strip: the window of samples, where a time or a beat
// falls in pixels, the time labels, the prematurity colour of a beat, the
// calibration pulse and the caliper readings. Plain functions, tested as
// tables; TLinearEcgDisplay draws and reacts with them.
#include <string>
#include <vector>

namespace strip {

// Samples of the window: first = sample at the start time, count = samples
// in the span, both rounded as the signals round seconds.
struct TWindow {
    int first = 0;
    int count = 0;
};
TWindow window(int samplingRate, double startTime, double viewSpan);

// Column of time t: truncate((t - start) x W / span), clamped.
int timeToX(double t, double startTime, double viewSpan, int width);
// Time under column x of a control `width` pixels wide.
double xToTime(int x, double startTime, double viewSpan, int width);

// Pixel columns of the part of [t0, t0 + duration) inside the window;
// `empty` (all zero) when it lies wholly outside.
struct TSpan {
    int left = 0;
    int right = 0;
    bool empty = true;
};
TSpan section(double t0, double duration, double startTime, double viewSpan, int width);

// Seconds between time labels for labels `textWidth` pixels wide:
// 1, 5, 10, 30 or 60.
int labelStep(int textWidth, double viewSpan, int width);
struct TTimeLabel {
    long long second = 0; // seconds of the day (or from the signal's start)
    int x = 0;            // left edge of the text
    std::string text;     // "hh:mm:ss"
};
// Labels of the window, each centred on its second and drawn whole inside
// the width; a label that would be cut at an end is left out, never moved
// off its second. The last `pulseColumns` columns hold the calibration
// pulse, whose lines would cross a label: a label reaching into them is left
// out too. signalStartDays is the
// wall-clock time of the signal's first sample in days (0: times count from
// the signal's start).
std::vector<TTimeLabel> timeLabels(double signalStartDays, double startTime, double viewSpan,
                                   int width, int textWidth, int pulseColumns = 0);
// "hh:mm:ss" of a second count, hours modulo 24.
std::string formatTimeOfDay(long long second);

// Colour (0x00BBGGRR) of a beat's prematurity marker: dark green when its RR
// is not shorter than the mean, turning red up to 0.5 s premature.
int prematurityColor(double rr, double meanRr);
// Beat annotations show their RR and wave marks from 150 pixels per second.
bool detailedAnnotations(double pixelsPerSecond);

// Width in columns of the calibration pulse block: a big square of signal.
int calibrationWidth(double bigSquare, double widthUnit);
// Row offset of the pulse's top and bottom from the baseline (128 counts).
int calibrationHalfHeight(long long m, double bigSquare, int resolution);

// Caliper readings of a drag of dx, dy pixels.
struct TCaliperReading {
    double milliseconds = 0;
    double millivolts = 0;
    bool valid = false; // false without a signal or with a zero span
};
TCaliperReading caliperReading(int dx, int dy, int width, double viewSpan, int pixelsPer10mm,
                               double heightUnit);
// "1000 ms.": rounded to whole milliseconds.
std::string formatCaliperInterval(double milliseconds);
// "1.00 mV." with the given decimal separator.
std::string formatCaliperAmplitude(double millivolts, char decimalPoint);

} // namespace strip
