#pragma once
// Where the drawn report objects put their small texts (RR intervals, the
// heart rate, axis values) so that each prints whole inside the object and
// off the marks it must not hide. Plain pixel arithmetic, in the object's
// own coordinates: a text is a box [left, left + width) whose width the
// caller measured with the device's font.
#include <optional>
#include <vector>

namespace labels {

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

// The start of a text of `size` pixels moved as little as possible from
// `at` to lie inside [lo, hi); `lo` wins when the room is smaller than the
// text.
int inside(int at, int size, int lo, int hi);

}  // namespace labels
