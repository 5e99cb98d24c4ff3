/*
 * Paints the preview toolbar's icons by hand on 24-pixel pixmaps instead of loading image files.
 * icon prepares a transparent, antialiased pixmap and picks a drawing by kind: a ruled sheet, a
 * lens with minus or plus, a triangle with an optional bar, or the text "1:1". All of them share
 * the ink and paper colours.
 */
#include "reports/forms/PreviewIcons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace previewicons {

namespace {

constexpr int kSide = 24;
const QColor kInk(0x37, 0x47, 0x4f);
const QColor kPaper(Qt::white);

void page(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setPen(QPen(kInk.lighter(180), 1));
    // Rules lie every 3 pixels from 4 below the top to 2 above the bottom. For OnePage's sheet
    // (2.5 to 21.5) that gives five lines, at 6.5, 9.5, 12.5, 15.5 and 18.5.
    for (double y = r.top() + 4; y < r.bottom() - 2; y += 3) p.drawLine(QPointF(r.left() + 2.5, y), QPointF(r.right() - 2.5, y));
}

void magnifier(QPainter& p, bool plus)
{
    p.setPen(QPen(kInk, 2));
    p.setBrush(kPaper);
    // The lens spans 3 to 16, centred at 9.5, so the minus and plus strokes cross at its centre.
    // The handle runs from its edge to the corner.
    p.drawEllipse(QRectF(3, 3, 13, 13));
    p.drawLine(QPointF(14.5, 14.5), QPointF(21, 21));
    p.setPen(QPen(kInk, 1.8));
    p.drawLine(QPointF(6.5, 9.5), QPointF(12.5, 9.5));
    if (plus) p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 12.5));
}

// A triangle pointing left or right, with a bar before it for the first and
// last pages.
void pager(QPainter& p, bool forward, bool toTheEnd)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    // Forward points right, tip at 17 and base at 8; backward mirrors it, tip at 7 and base at 16.
    // The bar stands just outside the tip.
    const double tip = forward ? 17 : 7;
    const double base = forward ? 8 : 16;
    p.drawPolygon(QPolygonF({QPointF(base, 5), QPointF(tip, 12), QPointF(base, 19)}));
    if (toTheEnd) p.drawRect(forward ? QRectF(17.5, 5, 2.5, 14) : QRectF(4, 5, 2.5, 14));
}

}  // namespace

QIcon icon(TKind kind)
{
    QPixmap pixmap(kSide, kSide);
    // The transparent fill lets the toolbar show through everywhere nothing is painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case TKind::OnePage:
        page(p, QRectF(6.5, 2.5, 11, 19));
        break;
    case TKind::PageWidth:
        // A wide sheet with a double-headed arrow across it at y 12.
        page(p, QRectF(2.5, 4.5, 19, 15));
        p.setPen(QPen(kInk, 1.5));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        p.setBrush(kInk);
        p.drawPolygon(QPolygonF({QPointF(4, 12), QPointF(7.5, 9.5), QPointF(7.5, 14.5)}));
        p.drawPolygon(QPolygonF({QPointF(20, 12), QPointF(16.5, 9.5), QPointF(16.5, 14.5)}));
        break;
    case TKind::ZoomOriginal: {
        QFont font("Arial", 8);
        font.setBold(true);
        p.setFont(font);
        p.setPen(kInk);
        p.drawText(QRect(0, 0, kSide, kSide), Qt::AlignCenter, QStringLiteral("1:1"));
        break;
    }
    case TKind::TwoPages:
        page(p, QRectF(1.5, 3.5, 9.5, 17));
        // Two narrow sheets side by side, 2 pixels apart.
        page(p, QRectF(13, 3.5, 9.5, 17));
        break;
    case TKind::ZoomIn:
        magnifier(p, true);
        break;
    case TKind::ZoomOut:
        magnifier(p, false);
        break;
    case TKind::First:
        pager(p, false, true);
        break;
    case TKind::Prev:
        pager(p, false, false);
        break;
    case TKind::Next:
        pager(p, true, false);
        break;
    case TKind::Last:
        pager(p, true, true);
        break;
    }
    return QIcon(pixmap);
}

}  // namespace previewicons
