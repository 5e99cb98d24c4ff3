#pragma once
// Reading back what a widget drew: tests check a few pixels at computed
// coordinates, never whole golden images.
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QString>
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

// Whether `text` in `font` stands whole in `image` with its top-left corner at
// `topLeft`: its box lies inside the image, and every pixel the glyphs cover
// fully when the text is written alone has about `colour` there. A text cut
// at an edge, moved, or crossed by a line of another colour fails.
inline bool textDrawnAt(const QImage& image, QPoint topLeft, const QString& text, const QFont& font,
                        const QColor& colour, int tolerance = 40)
{
    const QFontMetrics metrics(font);
    const QRect box(topLeft, QSize(metrics.horizontalAdvance(text), metrics.height()));
    if (box.isEmpty() || !image.rect().contains(box)) return false;
    QImage alone(box.size(), QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        QPainter painter(&alone);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(0, metrics.ascent(), text);
    }
    int inked = 0;
    for (int y = 0; y < box.height(); ++y) {
        for (int x = 0; x < box.width(); ++x) {
            if (qGray(alone.pixel(x, y)) >= 0x20) continue;
            ++inked;
            if (!colorsNear(image.pixelColor(box.x() + x, box.y() + y), colour, tolerance)) return false;
        }
    }
    return inked > 0;
}
