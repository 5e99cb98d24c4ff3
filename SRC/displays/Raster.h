#pragma once
// Direct pixel writes into a 32-bit off-screen image. The paper controls
// redraw their whole picture at every change, and a live monitor does so for
// every block of samples: their grids and their min/max columns are thousands
// of one-pixel dots and vertical runs, which are far cheaper written straight
// into the scan lines than sent through QPainter one by one. Every call clips
// to the image, so callers pass unclamped coordinates.
#include <QImage>

#include <algorithm>

namespace raster {

// The image must be Format_RGB32 or Format_ARGB32(_Premultiplied).
inline void setPixel(QImage& image, int x, int y, QRgb color)
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return;
    reinterpret_cast<QRgb*>(image.scanLine(y))[x] = color;
}

// Both ends included, in either order.
inline void verticalLine(QImage& image, int x, int y0, int y1, QRgb color)
{
    if (x < 0 || x >= image.width())
        return;
    if (y0 > y1)
        std::swap(y0, y1);
    y0 = std::max(y0, 0);
    y1 = std::min(y1, image.height() - 1);
    if (y0 > y1)
        return;
    const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    QRgb* p = reinterpret_cast<QRgb*>(image.scanLine(y0)) + x;
    for (int y = y0; y <= y1; ++y, p += stride)
        *p = color;
}

inline void horizontalLine(QImage& image, int x0, int x1, int y, QRgb color)
{
    if (y < 0 || y >= image.height())
        return;
    if (x0 > x1)
        std::swap(x0, x1);
    x0 = std::max(x0, 0);
    x1 = std::min(x1, image.width() - 1);
    if (x0 > x1)
        return;
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    std::fill(line + x0, line + x1 + 1, color);
}

// A one-pixel line from (x0, y0) to (x1, y1) as vertical runs, one per
// column: plot(x, top, bottom) with top <= bottom. Each column covers the
// part of the segment within half a pixel of it (the end columns from the
// end point), so neighbouring columns share a row and a steep QRS edge
// stays one connected run.
template <typename Plot>
void columnLine(int x0, int y0, int x1, int y1, Plot&& plot)
{
    if (x0 == x1) {
        plot(x0, std::min(y0, y1), std::max(y0, y1));
        return;
    }
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    // y at column boundary x - 1/2 is y0 + dy (2 (x - x0) - 1) / (2 dx),
    // rounded half up in integers (no libm call per pixel in a live sweep).
    const long long dy = y1 - y0;
    const long long den = 2LL * (x1 - x0);
    const auto rowAt = [&](long long twiceOffset) {
        const long long num = dy * twiceOffset;
        // floor((2 num + den) / (2 den)) for either sign of num.
        const long long n = 2 * num + den;
        const long long d = 2 * den;
        return static_cast<int>(y0 + (n >= 0 ? n / d : -((-n + d - 1) / d)));
    };
    if (x1 - x0 == 1) {
        // The usual step of a trace: one boundary half-way.
        const int middle = rowAt(1);
        plot(x0, std::min(y0, middle), std::max(y0, middle));
        plot(x1, std::min(middle, y1), std::max(middle, y1));
        return;
    }
    int previous = y0;
    for (int x = x0; x <= x1; ++x) {
        const int next = x == x1 ? y1 : rowAt(2LL * (x - x0) + 1);
        plot(x, std::min(previous, next), std::max(previous, next));
        previous = next;
    }
}

} // namespace raster
