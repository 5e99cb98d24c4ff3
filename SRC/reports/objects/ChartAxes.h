#pragma once
// The chart frame of the printed trend, min/max trend and plot objects: a
// value-label strip on the left, a time-label strip below, dotted grid
// lines, an axis cross two dots thick and the series walk that turns points
// closer than a pixel into one vertical stroke. Weights and dot patterns
// count in dots (paint::dotPixels), so they read alike at any resolution.
#include <QPainter>

#include <string>
#include <vector>

namespace chart {

struct TLayout {
    int th = 0;   // text height of "1"
    int tw5 = 0;  // text width of "000.0"
    int w1 = 0;   // value-label strip
    int h1 = 0;   // time-label strip
    int left = 0, right = 0, top = 0, bottom = 0;
    int dot = 1;  // device pixels of the finest line
    bool usable() const { return left < right && top < bottom; }
};

// With the painter's current font, lines `dot` pixels at the finest.
TLayout layout(const QPainter& p, int x0, int y0, int dx, int dy, int dot);

// The row of a value (ky pixels per unit, negative upward), pinned.
int row(double value, double valueMin, double ky, int bottom);
int column(double t, double timeMin, double kx, int left);

// The value span of one and a half text heights, as a 1-2-5 step.
double autoValueStep(int textHeight, double ky);

// Grid lines and labels of the value axis every `step` (or a multiple of it
// when labels would come closer than 1.5 text heights), from the first
// multiple at or above valueMin; labels with their left edge at labelX.
void valueGrid(QPainter& p, const TLayout& l, double valueMin, double ky, double step, const std::string& format,
               int labelX);

// Seconds between time labels (1, 5, 10, 30 s, 1, 5, 10, 30 min or an
// hour) so that labels of labelWidth pixels stay 1.3 widths apart at kx
// pixels per day.
double timeStepSeconds(int labelWidth, double kx);

// The time axis in days: a step from the fixed table of seconds so that
// labels stay 1.3 label widths apart; returns it (days).
double timeGrid(QPainter& p, const TLayout& l, int y0, int dy, double timeMin, double kx);

void axes(QPainter& p, const TLayout& l, int axisX);

// FormatDateTime when the format is a date-time format, else FormatFloat.
QString label(const std::string& format, double value);

// The series walk (times increasing): style 0 line of penWidth dots,
// otherwise bars from the zero line. Points closer than one pixel form a
// group drawn as one vertical stroke from its lowest to its highest value.
void series(QPainter& p, const std::vector<double>& times, const std::vector<double>& values, double timeMin,
            double timeMax, double valueMin, double kx, double ky, int left, int bottom, int style,
            const QColor& color, int penWidth, int dot);

}  // namespace chart
