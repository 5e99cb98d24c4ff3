#pragma once
// Reading back what a widget drew: tests check a few pixels at computed
// coordinates, never whole golden images.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <cstdlib>

inline QImage renderWidget(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

inline bool colorsNear(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether a pixel of the colour lies within radius of p (antialiasing and
// rounding move a line by a pixel).
inline bool hasColorNear(const QImage& image, QPoint p, const QColor& color, int radius = 1, int tolerance = 24)
{
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint q(p.x() + dx, p.y() + dy);
            if (image.rect().contains(q) && colorsNear(image.pixelColor(q), color, tolerance)) return true;
        }
    }
    return false;
}
