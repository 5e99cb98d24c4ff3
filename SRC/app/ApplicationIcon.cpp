/*
 * Draws the application icon with QPainter and caches it: drawIcon renders one square pixmap for a
 * given size, and applicationIcon collects six sizes into a single QIcon the first time it is
 * asked for.
 */
#include "app/ApplicationIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace {

// Every coordinate is a fraction of size, so the shape scales. At 32 px the corner radius is 32 ×
// 0.18 = 5.76 and the pen width is max(1.5, 32/14 ≈ 2.29) = 2.29. At 16 px, 16/14 ≈ 1.14 is raised
// to the 1.5 floor, so the trace stays visible.
QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    // Starting transparent keeps the corners outside the rounded square see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x10, 0x2a, 0x4a));
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);
    // One beat across the square: baseline, a tall R wave, a rounded T wave.
    QPainterPath trace;
    trace.moveTo(s * 0.06, s * 0.60);
    trace.lineTo(s * 0.30, s * 0.60);
    trace.lineTo(s * 0.38, s * 0.14);
    trace.lineTo(s * 0.46, s * 0.80);
    trace.lineTo(s * 0.52, s * 0.60);
    trace.quadTo(s * 0.68, s * 0.36, s * 0.80, s * 0.60);
    trace.lineTo(s * 0.94, s * 0.60);
    p.setPen(QPen(QColor(0x60, 0xff, 0x90), std::max(1.5, s / 14.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(trace);
    return pixmap;
}

}  // namespace

QIcon applicationIcon()
{
    // The function-local static is built on the first call only, and C++ makes that initialisation
    // thread-safe. Every later call returns the same icon without drawing again.
    static const QIcon icon = [] {
        QIcon made;
        for (int size : {16, 24, 32, 48, 64, 128}) made.addPixmap(drawIcon(size));
        return made;
    }();
    return icon;
}
