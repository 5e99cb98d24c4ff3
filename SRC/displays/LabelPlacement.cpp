/*
 * Computes where labels and texts go so each is drawn whole or not at all, on one axis of pixel
 * columns with half-open ranges, and leaves the drawing to the caller. placeAlongAxis and
 * placeCaliperLabels work in two passes: first a position per label, then a check against the
 * labels already placed. The helpers for texts at marks return no value when no room is left, and
 * several use 64-bit sums so that left plus width cannot overflow near the int limits.
 */
#include "displays/LabelPlacement.h"

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <numeric>

namespace labelplace {

namespace {

// Two extents along one axis closer than `gap` pixels (or overlapping).
bool tooClose(int start, int size, int otherStart, int otherSize, int gap)
{
    // Example with gap 4: extents at 0 and 22, both 20 wide, are too close since 22 < 0 + 20 + 4.
    return start < otherStart + otherSize + gap && otherStart < start + size + gap;
}

bool fits(std::int64_t left, int width, int lo, int hi, int clearFrom)
{
    // clearFrom keeps the text off the previous text of its row.
    return left >= lo && left >= clearFrom && left + width <= hi;
}

} // namespace

std::vector<TPlacedLabel> placeAlongAxis(const std::vector<TAxisLabel>& labels, int lo, int hi, int gap)
{
    std::vector<TPlacedLabel> placed(labels.size());
    std::vector<bool> moved(labels.size(), false);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const TAxisLabel& l = labels[i];
        if (l.anchor < lo || l.anchor > hi || l.size > hi - lo)
            continue;
        // Example: lo 0, hi 100 and a label of size 20 starting at -5 move it to 0.
        placed[i].start = std::clamp(l.start, lo, hi - l.size);
        placed[i].shown = true;
        moved[i] = placed[i].start != l.start;
    }
    // Only labels at an end move, so this looks at a handful of labels.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Labels at their own places are never hidden here; a moved label is tested against every
        // label still shown, so a moved label hidden earlier no longer blocks later ones.
        if (!moved[i])
            continue;
        for (std::size_t j = 0; j < labels.size(); ++j) {
            if (j == i || !placed[j].shown)
                continue;
            if (tooClose(placed[i].start, labels[i].size, placed[j].start, labels[j].size, gap)) {
                placed[i].shown = false;
                break;
            }
        }
    }
    return placed;
}

std::vector<TPlacedLabel> placeAtAnchors(const std::vector<TAxisLabel>& labels, int lo, int hi)
{
    std::vector<TPlacedLabel> placed(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const TAxisLabel& l = labels[i];
        placed[i].start = l.start;
        // The 64-bit sum keeps start plus size from overflowing; a negative size leaves the label
        // out.
        placed[i].shown = l.size >= 0 && l.start >= lo && std::int64_t{l.start} + l.size <= hi;
    }
    return placed;
}

bool crosses(int x, int left, int width)
{
    return x >= left && x < left + width;
}

std::vector<TCaliperLabel> placeCaliperLabels(const std::vector<TCaliper>& calipers, int lo, int hi,
                                              int gap, int maxRows)
{
    const std::size_t n = calipers.size();
    std::vector<TCaliperLabel> placed(n);
    // Whether any other caliper's line runs through this label when its left edge is `left`.
    const auto clear = [&](std::size_t self, int left) {
        for (std::size_t j = 0; j < n; ++j) {
            if (j != self && crosses(calipers[j].x, left, calipers[self].width))
                return false;
        }
        return true;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const TCaliper& c = calipers[i];
        const int right = c.x + kCaliperLabelOffset;
        const int left = c.x - kCaliperLabelOffset - c.width;
        const bool rightInside = right >= lo && right + c.width <= hi;
        const bool leftInside = left >= lo && left + c.width <= hi;
        // Whole first, then clear of the other lines; right of the line
        // when both sides are as good.
        if (rightInside && clear(i, right))
            placed[i].left = right;
        else if (leftInside && clear(i, left))
            placed[i].left = left;
        else if (rightInside)
            placed[i].left = right;
        else if (leftInside)
            placed[i].left = left;
        else
            placed[i].left = inside(right, c.width, lo, hi);
    }

    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The stable sort keeps the given order for equal left edges, so the rows come out the same
    // each time.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return placed[a].left < placed[b].left; });
    const int rows = std::max(maxRows, 1);
    std::vector<std::vector<std::size_t>> rowMembers(static_cast<std::size_t>(rows));
    // First fit: each label takes the lowest row where it keeps gap pixels from every label
    // already there.
    for (std::size_t i : order) {
        int row = 0;
        for (; row < rows; ++row) {
            bool free = true;
            for (std::size_t j : rowMembers[static_cast<std::size_t>(row)]) {
                if (tooClose(placed[i].left, calipers[i].width, placed[j].left, calipers[j].width, gap)) {
                    free = false;
                    break;
                }
            }
            if (free)
                break;
        }
        // When no row is free the loop ends at rows, and the label goes to the top row, where it
        // may overlap.
        row = std::min(row, rows - 1);
        placed[i].row = row;
        rowMembers[static_cast<std::size_t>(row)].push_back(i);
    }
    return placed;
}

std::optional<int> besideMark(int markX, int halfArrow, int width, int lo, int hi, int clearFrom)
{
    if (width < 0) return std::nullopt;
    // Example: a mark at 100, half arrow 3, width 30 and hi 120 put the right side at 104, ending
    // at 134, so the left side at 66 is tried.
    const std::int64_t right = std::int64_t{markX} + halfArrow + 1;
    if (fits(right, width, lo, hi, clearFrom)) return static_cast<int>(right);
    const std::int64_t left = std::int64_t{markX} - halfArrow - 1 - width;
    if (fits(left, width, lo, hi, clearFrom)) return static_cast<int>(left);
    return std::nullopt;
}

std::optional<int> underMark(int markX, int width, int lo, int hi, int clearFrom)
{
    if (width < 0 || std::int64_t{hi} - lo < width) return std::nullopt;
    // Centres first, then pushes inside [max(lo, clearFrom), hi); fits then rejects a text that
    // clearFrom pushed past hi.
    const int left = inside(markX - width / 2, width, std::max(lo, clearFrom), hi);
    if (!fits(left, width, lo, hi, clearFrom)) return std::nullopt;
    return left;
}

std::optional<int> clearOf(int preferred, int width, int lo, int hi, const std::vector<TSpan>& blocked)
{
    if (width < 0) return std::nullopt;
    // Starts no further right than where the text still ends at hi.
    std::int64_t left = std::min<std::int64_t>(preferred, std::int64_t{hi} - width);
    // Each blocked span met moves the text to end where the span begins, so
    // the walk only goes left and ends after at most one move per span.
    for (std::size_t moves = 0; moves <= blocked.size(); ++moves) {
        if (left < lo) return std::nullopt;
        const TSpan* met = nullptr;
        for (const TSpan& span : blocked)
            if (span.from < span.to && left < span.to && left + width > span.from && (!met || span.from < met->from))
                met = &span;
        if (!met) return static_cast<int>(left);
        // Example: preferred 50, width 20 and a blocked span [40, 60) move the text to 20, which
        // is then checked again.
        left = std::int64_t{met->from} - width;
    }
    return std::nullopt;
}

std::optional<int> clearAfter(int preferred, int width, int lo, int hi, const std::vector<TSpan>& blocked)
{
    if (width < 0) return std::nullopt;
    std::int64_t left = std::max<std::int64_t>(preferred, lo);
    // Each blocked span met moves the text to start where the span ends.
    for (std::size_t moves = 0; moves <= blocked.size(); ++moves) {
        if (left + width > hi) return std::nullopt;
        const TSpan* met = nullptr;
        for (const TSpan& span : blocked)
            if (span.from < span.to && left < span.to && left + width > span.from && (!met || span.to > met->to))
                met = &span;
        if (!met) return static_cast<int>(left);
        left = met->to;
    }
    return std::nullopt;
}

int inside(int at, int size, int lo, int hi)
{
    // Example: at 90, size 20, lo 0 and hi 100 give 80; when hi - size is below lo, the max makes
    // lo win.
    const std::int64_t last = std::int64_t{hi} - size;
    std::int64_t v = std::min<std::int64_t>(at, last);
    return static_cast<int>(std::max<std::int64_t>(v, lo));
}

} // namespace labelplace
