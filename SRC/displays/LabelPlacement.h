#pragma once
// Where labels go so that every one is read whole: axis labels kept inside
// the picture, caliper labels kept apart from each other and from the other
// calipers' lines. A label is shown whole, moved, or left out; it is never
// cut, because a cut time or value reads as another one ("00:05:0").
// Plain functions, tested as tables; the displays draw where they say.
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

} // namespace labelplace
