/*
 * Finds where a label of a given width may start so that it lies within [lo, hi], starts at or
 * right of clearFrom, or avoids blocked spans. Every sum is taken in 64 bits, so extreme int
 * arguments cannot overflow. A result of nullopt means that no such place exists.
 */
#include "reports/objects/LabelPlacement.h"

#include <algorithm>
#include <cstdint>

namespace labels {

namespace {

bool fits(std::int64_t left, int width, int lo, int hi, int clearFrom)
{
    return left >= lo && left >= clearFrom && left + width <= hi;
}

}  // namespace

std::optional<int> besideMark(int markX, int halfArrow, int width, int lo, int hi, int clearFrom)
{
    if (width < 0) return std::nullopt;
    // The right side of the arrow is tried first, one pixel clear of it. With markX 100 and
    // halfArrow 3, the label starts at 104; otherwise it ends at 96.
    const std::int64_t right = std::int64_t{markX} + halfArrow + 1;
    if (fits(right, width, lo, hi, clearFrom)) return static_cast<int>(right);
    const std::int64_t left = std::int64_t{markX} - halfArrow - 1 - width;
    if (fits(left, width, lo, hi, clearFrom)) return static_cast<int>(left);
    return std::nullopt;
}

std::optional<int> underMark(int markX, int width, int lo, int hi, int clearFrom)
{
    if (width < 0 || std::int64_t{hi} - lo < width) return std::nullopt;
    // inside can leave the label left of clearFrom or running past hi when the window is too
    // tight, so fits checks it again.
    const int left = inside(markX - width / 2, width, std::max(lo, clearFrom), hi);
    if (!fits(left, width, lo, hi, clearFrom)) return std::nullopt;
    return left;
}

std::optional<int> clearOf(int preferred, int width, int lo, int hi, const std::vector<TSpan>& blocked)
{
    if (width < 0) return std::nullopt;
    std::int64_t left = std::min<std::int64_t>(preferred, std::int64_t{hi} - width);
    // Each blocked span met moves the text to end where the span begins, so
    // the walk only goes left and ends after at most one move per span.
    for (std::size_t moves = 0; moves <= blocked.size(); ++moves) {
        if (left < lo) return std::nullopt;
        const TSpan* met = nullptr;
        // Of the spans that overlap the text, the one starting furthest left is chosen. Empty
        // spans are ignored.
        for (const TSpan& span : blocked)
            if (span.from < span.to && left < span.to && left + width > span.from && (!met || span.from < met->from))
                met = &span;
        if (!met) return static_cast<int>(left);
        left = std::int64_t{met->from} - width;
    }
    return std::nullopt;
}

int inside(int at, int size, int lo, int hi)
{
    const std::int64_t last = std::int64_t{hi} - size;
    // The upper bound is applied first, so lo wins when size exceeds hi - lo. With at 90, size 20,
    // lo 0 and hi 100, the result is 80.
    std::int64_t v = std::min<std::int64_t>(at, last);
    return static_cast<int>(std::max<std::int64_t>(v, lo));
}

}  // namespace labels
