#pragma once
// The arithmetic of the trend charts: where the plot and the axis strips lie,
// how a time or a value maps to a pixel, which grid steps the labels leave
// room for, which items share a pixel column, and how drags and zoom keys
// move the windows. The charts paint and react by calling these; nothing
// here touches a widget.
#include <QString>

#include <cmath>
#include <vector>

namespace trendscale {

// Right and bottom are exclusive, as the chart lays its areas out.
struct TArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool hasRoom() const { return left < right && top < bottom; }
    bool operator==(const TArea&) const = default;
};

struct TChartAreas {
    TArea plot;
    TArea valueAxis;
    TArea timeAxis;
};

// The value strip is 30 pixels wide and the time strip 20 high, for labels
// in the chart's own 8-point face; labels drawn `scale` times as large (a
// screen that scales its texts) take strips as many times as wide and high.
TChartAreas layoutAreas(int width, int height, double scale = 1.0);

// Where the drawing surface sits inside the chart's panel: below the title,
// inside the bevels; a panel smaller than 50 x 50 is laid out as that size.
// A title `scale` times as large as the design's pushes the surface as many
// times as far down, so the top value label never touches it.
struct TPaintBoxPlace {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
TPaintBoxPlace paintBoxPlace(int panelWidth, int panelHeight, int bevelWidth, int borderWidth, double scale = 1.0);

// Pixel offsets beyond this are clamped before they become integers: after
// heavy stretching a mapped offset can exceed any screen and even the range of
// an int, and the painter needs neither.
constexpr double kPixelLimit = 1 << 20;
int clampToPixel(double v);                // truncates toward zero
int roundHalfEvenToPixel(double v);        // a half goes to the even neighbour

// A segment between two exact pixel positions cut to `area` grown by a few
// pixels, so its ends fit in an int and its slope stays true however far
// outside they lay. False when nothing of it is left.
struct TSegment {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
};
bool clipSegment(TSegment& s, const TArea& area);

// No chart draws more grid lines than this, whatever the windows hold.
constexpr int kMaxGridLines = 1000;

struct TTrendMapping {
    TArea plot;
    double timeFrom = 0.0; // days
    double timeTo = 0.0;
    double valueMin = 0.0;
    double valueMax = 0.0;

    double pxPerDay() const { return (plot.right - plot.left) / (timeTo - timeFrom); }
    // Negative: values grow upwards.
    double pxPerValue() const { return (plot.top - plot.bottom) / (valueMax - valueMin); }
    // Both windows open and the plot has room; nothing is drawn otherwise.
    bool drawable() const
    {
        return timeTo - timeFrom > 0 && valueMax - valueMin > 0 && plot.hasRoom();
    }
    int valueRow(double v) const;
    int gridColumn(double t) const;
    int itemColumn(double t) const;
    // The row before truncation, for clipping segments that leave the plot.
    double valueRowExact(double v) const;
    double itemColumnExact(double t) const;
};

// Value span of one label's height split by toScientific into the next 2, 5
// or 10 times a power of ten. 0 when no step can be derived.
double valueBaseStep(double labelHeight, double pxPerValueMagnitude);
// The least whole multiple of `base` wider than one label (the base itself,
// or twice it when one base step spans exactly one label).
double gridStep(double labelSize, double pxPerUnit, double base);
// Seconds between time labels: 1, 5, 10, 30 s, 1, 5, 10, 30 min or an hour.
double timeBaseStepSeconds(double labelWidth, double pxPerDay);
// The least multiple of step at or above `from`.
double firstGridValue(double from, double step);

struct TGridLine {
    double value = 0.0;
    int pixel = 0;
};
// Horizontal lines from the bottom up while their row lies below the top of
// the value strip; vertical lines left to right while their column lies left
// of the time strip's end. Both stop when a step no longer advances the value
// and after kMaxGridLines lines.
std::vector<TGridLine> valueGridLines(const TTrendMapping& map, double step);
std::vector<TGridLine> timeGridLines(const TTrendMapping& map, double step, int axisRight);

// One drawing step of a curve: a segment from item `first` to item `last`
// (= first + 1), or, when `run`, the items first..last sharing first's pixel
// column, lo and hi being the least and greatest of their values.
struct TTrendStep {
    int first = 0;
    int last = 0;
    bool run = false;
    double lo = 0.0;
    double hi = 0.0;
    bool operator==(const TTrendStep&) const = default;
};

// Walks the items of a window as the line and bar styles draw them: from the
// last item before the window whose successor lies in it (or item 0) up to
// the first item at or after `timeTo`; items closer than one pixel column
// (`columnDays`) to the run's first are folded into one run.
template <class TimeOf, class ValueOf>
std::vector<TTrendStep> walkItems(int count, TimeOf timeOf, ValueOf valueOf, double timeFrom,
                                  double timeTo, double columnDays)
{
    std::vector<TTrendStep> steps;
    int i = 0;
    while (i < count - 1 && timeOf(i + 1) < timeFrom)
        ++i;
    if (i >= count - 1)
        return steps;
    int j = i;
    while (j < count - 1 && timeOf(j) < timeTo) {
        const double tj = timeOf(j);
        if (timeOf(j + 1) - tj >= columnDays) {
            steps.push_back({j, j + 1, false, 0.0, 0.0});
            ++j;
            continue;
        }
        double lo = valueOf(j);
        double hi = lo;
        int k = j + 1;
        int last = j;
        while (k < count && timeOf(k) - tj < columnDays) {
            const double v = valueOf(k);
            if (v < lo)
                lo = v;
            if (v > hi)
                hi = v;
            last = k;
            ++k;
        }
        steps.push_back({j, last, true, lo, hi});
        j = last;
    }
    return steps;
}

// The last item whose time is at or before t, or item 0 when t lies before
// every item; -1 without items. Items come in non-decreasing time order.
template <class TimeOf>
int findItemAtOrBefore(int count, TimeOf timeOf, double t)
{
    if (count <= 0)
        return -1;
    int lo = 0;
    int hi = count - 1;
    if (timeOf(0) > t)
        return 0;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (timeOf(mid) <= t)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

struct TWindows {
    double timeFrom = 0.0;
    double timeTo = 0.0;
    double valueMin = 0.0;
    double valueMax = 0.0;
    bool operator==(const TWindows&) const = default;
};

// Keypad + narrows the time window to three quarters while it spans more than
// a second, keypad - widens it by half while it spans less than ten days; the
// window is centred on the selected time when that is above 0, else on its
// own middle. False when nothing changes.
bool zoomTimeWindow(TWindows& w, double selectedTime, bool narrower);

// One step of a drag on an axis strip by (dx, dy) pixels of a paint box of
// boxWidth x boxHeight: panning moves both windows with the pointer,
// stretching narrows (right, up) or widens (left, down) them about their middle.
void dragWindows(TWindows& w, int dx, int dy, int boxWidth, int boxHeight, bool stretch);

// Press on an axis strip: outside the plot, whose right and bottom edges count
// as inside.
bool startsDrag(const TArea& plot, int x, int y);
// The time a click selects: only strictly inside the plot.
bool clickTime(const TTrendMapping& map, int x, int y, double* t);

// "hh:nn:ss" of a day fraction, as the axis and the selection label show it.
QString formatDayTime(double days);
// A number through a fixed-point FormatFloat pattern ("0", "0.0", "#0.00"):
// as many decimals as the pattern has digit places after its point, in the
// user's decimal separator.
QString formatPattern(const QString& pattern, double value);

} // namespace trendscale
