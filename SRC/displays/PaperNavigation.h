#pragma once
// Arithmetic of the paper controls' keys, wheel and scroll bar: zoom steps,
// arrow steps within the signal, and the strip's scroll range in tenths of a
// second. Plain functions, tested as tables.
namespace paper {

// Keypad + shows three quarters of the paper, keypad - four thirds.
double zoomedInViewTime(double viewTime);
double zoomedOutViewTime(double viewTime);
// Whether zooming is allowed at this span (in: span above 1 s; out: below 60).
bool canZoomIn(double viewSpan);
bool canZoomOut(double viewSpan);

// Arrow step: a tenth of the window when it spans more than a second, else 1 s.
double arrowStep(double viewSpan);
// Start after one arrow step right or left within a signal of `duration`.
double stepRight(double startTime, double viewSpan, double duration);
double stepLeft(double startTime, double viewSpan);

// Strip scroll bar, in tenths of a second.
struct TScrollRange {
    int maximum = 0;
    int smallStep = 1;
    int largeStep = 0;
};
// Maximum: truncate((duration - span + 1) x 10) when the signal is longer than
// the window (one second of room past the end), else 0.
TScrollRange scrollRange(double duration, double viewSpan, bool hasSignal);
// The maximum that setSignal sets before the first redraw:
// truncate((duration - span) x 10), else 0.
int initialScrollMaximum(double duration, double viewSpan, bool hasSignal);
// Scroll position of a start time: truncate(10 x start), clamped to 0..maximum.
int scrollPosition(double startTime, int maximum);

} // namespace paper
