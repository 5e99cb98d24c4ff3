#pragma once
// Where labels go so that every one is read whole: axis labels kept inside
// the picture, caliper labels kept apart from each other and from the other
// calipers' lines. A label is shown whole, moved, or left out; it is never
// cut, because a cut time or value reads as another one ("00:05:0").
// Plain functions, tested as tables; the displays and the printed report
// objects draw where they say. Pixels are the drawing's own coordinates; a
// text is a box [left, left + width) measured with the device's font.
#include <optional>
#include <vector>

namespace labelplace {

// A label along one axis: the pixel it stands for (a grid line, a second)
// and where it would start, centred or offset as its chart draws it, with
// its extent along the axis.
struct TAxisLabel {
    int anchor = 0;
    int start = 0;
    int size = 0;
};
// Where a label is drawn; `shown` false when it is left out.
struct TPlacedLabel {
    int start = 0;
    bool shown = false;
};

// Labels laid along [lo, hi): a label whose anchor lies outside [lo, hi]
// (the far edge is still the picture's own), or which is
// longer than the range, is left out; one that reaches past an end is moved
// inward until it fits whole; a moved label that then comes closer than
// `gap` pixels to another shown label is left out (the labels at their own
// places win). One result per label, in the given order.
std::vector<TPlacedLabel> placeAlongAxis(const std::vector<TAxisLabel>& labels, int lo, int hi, int gap);

// Labels that mark a place (a time label its second): each stands where
// it is given when it lies whole inside [lo, hi), else it is left out. None
// is moved, since a moved label would mark another place. One result per
// label, in the given order.
std::vector<TPlacedLabel> placeAtAnchors(const std::vector<TAxisLabel>& labels, int lo, int hi);

// A caliper: the column of its line and the width of its label.
struct TCaliper {
    int x = 0;
    int width = 0;
};
// Where a caliper's label goes: its left edge and its row, 0 for the
// bottom row and each further row one label height above.
struct TCaliperLabel {
    int left = 0;
    int row = 0;
};

// Pixels between a caliper's line and its label.
constexpr int kCaliperLabelOffset = 2;

// Labels of calipers whose lines all run the full height of [lo, hi):
// each label sits right of its own line (2 pixels off), or left of it when
// another caliper's line would cross it there and not on the left; inside
// [lo, hi) whole when it fits. Then, taken from left to right, each label
// goes to the lowest row where it keeps `gap` pixels from every label
// already there; never above row `maxRows` - 1 (where labels may then meet).
std::vector<TCaliperLabel> placeCaliperLabels(const std::vector<TCaliper>& calipers, int lo, int hi,
                                              int gap, int maxRows);

// True when a line at column `x` runs through a label from `left` that is
// `width` pixels wide.
bool crosses(int x, int left, int width);

// --- texts beside and under marks (printed strips, chart values) ---

// A run of pixel columns [from, to) that a text must not cover.
struct TSpan {
    int from = 0;
    int to = 0;
};

// The left edge of a text of `width` beside a beat mark at `markX` whose
// arrowhead reaches `halfArrow` pixels either side: right of the arrow when
// the text lies whole inside [lo, hi), else left of it; in both cases not
// before `clearFrom` (where the previous text of the row ends). None when
// neither side has room: the text is then left out rather than cut.
std::optional<int> besideMark(int markX, int halfArrow, int width, int lo, int hi, int clearFrom);

// A text of `width` centred under a mark, pushed inside [lo, hi) and kept
// from `clearFrom` on; none when it cannot be.
std::optional<int> underMark(int markX, int width, int lo, int hi, int clearFrom);

// The left edge nearest to `preferred`, never right of it, at which a text
// of `width` lies inside [lo, hi) and meets none of the blocked spans; none
// when there is no such place.
std::optional<int> clearOf(int preferred, int width, int lo, int hi, const std::vector<TSpan>& blocked);

// The same walking right: the left edge nearest to `preferred`, never left
// of it (a lead name that follows its band's start).
std::optional<int> clearAfter(int preferred, int width, int lo, int hi, const std::vector<TSpan>& blocked);

// The start of a text of `size` pixels moved as little as possible from
// `at` to lie inside [lo, hi); `lo` wins when the room is smaller than the
// text.
int inside(int at, int size, int lo, int hi);

} // namespace labelplace
