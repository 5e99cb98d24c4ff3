#pragma once
// The arithmetic and texts of the live session screen, kept apart from its
// widgets so they can be checked case by case: clocks, stage progress, stage
// labels, pressure checks, the heart-rate bars, the printed strip's window
// and the values printed beside it.
#include <QString>

#include <array>

namespace session {

// "mm:ss" of whole seconds ("%2.2i:%2.2i" of s / 60 and s % 60).
QString clockText(int seconds);

// Position of the stage gauge: elapsed seconds x 100 over the stage's whole
// seconds. A stage shorter than one second reads 0, and the gauge never
// leaves 0..100 (the last stage runs on past its duration until the operator
// ends the test, and a time before the stage start reads 0).
int stageProgress(int elapsedSeconds, double stageDuration);

// "%iº %s" in stage mode, the phase name alone in ramp mode.
QString stageLabel(bool rampMode, int count, const QString& phaseName);

// "%.1f %s": a stage parameter in the unit it was read in.
QString parameterText(double value, const QString& unit);

// The whole number a pressure edit holds, or fallback when it holds none.
int editInteger(const QString& text, int fallback);
// The highest pressure the up-downs give; the edits hold three digits, and
// 999 typed is a slip of the keyboard, never a pressure.
constexpr int kHighestPressure = 300;
// Systolic and diastolic above 0, the systolic not below the diastolic nor
// above kHighestPressure.
bool pressuresValid(int systolic, int diastolic);

// The heart-rate bars: the newest value at position 0, the oldest dropped.
constexpr int kHeartRateBars = 30;
using THeartRates = std::array<int, kHeartRateBars>;
void pushHeartRate(THeartRates& bars, int bpm);
// Top of the label beside a predicted rate line on a chart of that height
// (the value axis runs from 40 to 210 bpm over the height).
int rateLabelTop(int chartHeight, int bpm);

// Start of the strip that ends where the beat ends, never before 0.
double autoStepStart(double beatTime, double beatDuration, double viewSpan);

// The strip printed when a stage ends: the stretch that ends 7 s before the
// newest recorded second, on the clock of the recording it is cut from (the
// recording the strip display shows), never before 0.
double stageEndStripStart(double recordedSeconds, double stripViewTime);

// Seconds of strip on the report: an object width in report units (5/18 mm)
// printed at 25 mm/s.
double stripSeconds(int widthUnits);

// "[eventPasPad]": the latest pressures when the latest systolic value is no
// older than 30 s of recording; empty otherwise.
QString pressureText(bool havePressures, double systolic, double diastolic, double pressureTime,
                     double recordedSeconds);

// "[eventWorkLoad]" by protocol type (0 treadmill, 1 ergometer, others none).
QString workloadText(int protocolType, double speed, const QString& speedUnit, double incline,
                     double workload, const QString& workloadUnit);

// The averaged-beat grid: columns for the lead count, and the lead a cell
// shows (-1 for none).
int averageGridColumns(bool showCM5);
int averageGridLead(int column, int row);

// Monitor widths inside the monitor panel of width w.
struct TMonitorPlace {
    int left1, width1, left2, width2;
};
TMonitorPlace arrangeMonitors(int panelWidth, bool twoMonitors);

}  // namespace session
