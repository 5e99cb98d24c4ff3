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

} // namespace raster
