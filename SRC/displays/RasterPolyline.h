#pragma once
// One-pixel polylines written straight into a 32-bit image. The beat grids
// draw a template of about 125 points per lead per cell, thousands of short
// strokes per picture; a plain integer line walk is several times cheaper
// than sending them through QPainter. As the platform draws lines, every
// segment leaves out its end point (the next segment starts there), so the
// last point of the polyline is not set. Pixels outside the image are skipped.
#include <QImage>
#include <QPoint>

#include <cstdlib>

namespace raster {

inline void polyline(QImage& image, const QPoint* points, int count, QRgb colour)
{
    const int width = image.width();
    const int height = image.height();
    const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    QRgb* bits = reinterpret_cast<QRgb*>(image.bits());
    for (int i = 0; i + 1 < count; ++i) {
        int x = points[i].x();
        int y = points[i].y();
        const int x1 = points[i + 1].x();
        const int y1 = points[i + 1].y();
        const int dx = std::abs(x1 - x);
        const int dy = -std::abs(y1 - y);
        const int sx = x < x1 ? 1 : -1;
        const int sy = y < y1 ? 1 : -1;
        int error = dx + dy;
        while (x != x1 || y != y1) {
            if (x >= 0 && y >= 0 && x < width && y < height)
                bits[y * stride + x] = colour;
            const int twice = 2 * error;
            if (twice >= dy) {
                error += dy;
                x += sx;
            }
            if (twice <= dx) {
                error += dx;
                y += sy;
            }
        }
    }
}

} // namespace raster
