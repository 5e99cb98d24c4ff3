/*
 * Maps a page of lines of fixed seconds onto the graphic: line and band heights, the scroll range
 * in lines, the rectangle a beat covers, the colour map painted from those rectangles, the start
 * times of the paging keys, the time under a click and the line labels. A section from sectionRect
 * is handed to TColourMap::paint, which writes into the width-by-lines entries that reset laid
 * out.
 */
#include "displays/CompressedLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace compressedlayout {

namespace {
// Real-to-int conversions of page positions: a start time or a beat far from
// the page must not overflow the integer it becomes.
int truncClamped(double v)
{
    if (std::isnan(v))
        return 0;
    // Clamping before the cast keeps the conversion defined; the cast then truncates toward zero.
    return static_cast<int>(std::clamp(v, -1e9, 1e9));
}
} // namespace

int lineHeight(int graphicHeight, int lineCount)
{
    if (lineCount <= 0)
        return std::max(graphicHeight, 1);
    return std::max(graphicHeight / lineCount, 1);
}

int bandHeight(int lineHeight, int visibleChannels)
{
    return visibleChannels > 0 ? lineHeight / visibleChannels : 0;
}

int drawnLines(int graphicHeight, int lineHeight, int lineCount)
{
    if (lineHeight <= 0 || graphicHeight <= 0)
        return 0;
    // Rounds up so a partly visible last line counts: height 500 and line height 60 give 9 lines,
    // fewer when the page has fewer.
    return std::min(lineCount, (graphicHeight + lineHeight - 1) / lineHeight);
}

int totalLines(double duration, double lineLength)
{
    if (!(lineLength > 0.0) || !(duration > 0.0))
        return 0;
    // 125 s in 10 s lines give 13 lines, the last one partly filled.
    return truncClamped(std::ceil(duration / lineLength));
}

int scrollMaximum(int totalLines, int lineCount)
{
    return totalLines > lineCount ? totalLines - lineCount : 0;
}

int scrollPosition(double startTime, double lineLength, int maximum)
{
    const int line = truncClamped(std::floor(startTime / lineLength));
    return std::clamp(line, 0, std::max(maximum, 0));
}

TSection sectionRect(double beatStart, double beatEnd, double startTime, double lineLength,
                     int lineCount, int width, int lineHeight)
{
    const double page = lineCount * lineLength;
    // A beat wholly before or after the page yields an empty section.
    if (beatEnd <= startTime || beatStart >= startTime + page)
        return {};
    const double p = (beatStart - startTime) * (1.0 / lineLength);
    const double q = (beatEnd - startTime) * (1.0 / lineLength);
    TSection s;
    // Example: start 0, 10 s lines, width 1000, line height 50 and a beat from 18.5 to 21.2 s give
    // p 1.85 and q 2.12, so left 850, right 120, top 50 and bottom 150; right below left marks the
    // line crossing.
    s.left = truncClamped(width * (p - std::floor(p)));
    s.right = truncClamped(width * (q - std::floor(q)));
    // A beat longer than the page still ends on the line after the page.
    const int firstLine = std::clamp(truncClamped(p), -1, lineCount + 1);
    const int lastLine = std::clamp(truncClamped(q), -1, lineCount + 1);
    s.top = firstLine * lineHeight;
    s.bottom = (lastLine + 1) * lineHeight;
    return s;
}

void TColourMap::reset(int w, int n)
{
    width = std::max(w, 0);
    lines = std::max(n, 0);
    entries.assign(std::size_t(width) * lines, none);
}

void TColourMap::paint(const TSection& s, int lineHeight, int colour)
{
    if (lineHeight <= 0 || width <= 0)
        return;
    auto fill = [&](int line, int from, int to) {
        if (line < 0 || line >= lines)
            return;
        from = std::max(from, 0);
        to = std::min(to, width);
        for (int x = from; x < to; ++x)
            entries[std::size_t(line) * width + x] = colour;
    };
    if (s.right >= s.left) {
        fill(s.top / lineHeight, s.left, s.right);
    } else {
        fill(s.top / lineHeight, s.left, width);
        fill(((s.top + s.bottom) / 2) / lineHeight, 0, s.right);
    }
}

double shorterLines(double lineLength)
{
    // 20 s becomes 10 s; 10 s stays as it is.
    return lineLength > 10.0 ? lineLength - 10.0 : lineLength;
}

double longerLines(double lineLength)
{
    return lineLength < 30.0 ? lineLength + 10.0 : lineLength;
}

double pageDownStart(double startTime, double page, double duration)
{
    // Advances a whole page while the start lies before the last page's start, else jumps there:
    // duration 300 and page 120 send a start of 200 to 180.
    if (duration - page > startTime)
        return startTime + page;
    return lastPageStart(page, duration);
}

double pageUpStart(double startTime, double page)
{
    return startTime > page ? startTime - page : 0.0;
}

double lastPageStart(double page, double duration)
{
    return duration > page ? duration - page : 0.0;
}

bool clickTime(int x, int y, int width, int lineHeight, double startTime, double lineLength,
               double* t)
{
    if (width <= 0 || lineHeight <= 0 || x < 0 || y < 0 || x >= width)
        return false;
    const int line = y / lineHeight;
    // t may be null when only the hit test is wanted.
    if (t)
        *t = startTime + (line + double(x) / width) * lineLength;
    return true;
}

std::vector<std::string> lineLabels(double signalStart, double startTime, double lineLength,
                                    int lineCount)
{
    std::vector<std::string> labels;
    // The fraction of a day in signalStart becomes seconds since midnight, to which the page start
    // is added.
    const double dayFraction = signalStart - std::floor(signalStart);
    long long t = static_cast<long long>(
        std::clamp(std::floor(dayFraction * 86400.0 + startTime), -1e15, 1e15));
    // Rounds up to the next multiple of ten: 43203 becomes 43210, which prints as 12:00:10.
    t = ((t + 9) / 10) * 10;
    labels.reserve(std::max(lineCount, 0));
    for (int i = 0; i < lineCount; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "%2.2lli:%2.2lli:%2.2lli", (t / 3600) % 24, (t / 60) % 60,
                      t % 60);
        labels.emplace_back(text);
        // Each next label is one line length later, truncated to whole seconds.
        t = static_cast<long long>(std::clamp(t + lineLength, -1e15, 1e15));
    }
    return labels;
}

} // namespace compressedlayout
