#include "reports/objects/TfrCustomGraphicView.h"

#include "reports/engine/TfrStream.h"
#include "reports/objects/GraphicPaint.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The default object: it only exists so that an unfinished class still shows.
class TPlainGraphicView : public TfrCustomGraphicView {};

// The device pixels that lie wholly inside the bounds: what the object
// paints, its background first. A rule drawn on the bounds' edge keeps the
// half that lies outside, whatever object is drawn over it. Bounds a hair off
// a whole pixel count as on it.
QRect innerPixels(const QRectF& bounds)
{
    constexpr double hair = 1e-6;
    const int left = paint::clampInt(std::ceil(bounds.left() - hair));
    const int top = paint::clampInt(std::ceil(bounds.top() - hair));
    const int right = paint::clampInt(std::floor(bounds.right() + hair));
    const int bottom = paint::clampInt(std::floor(bounds.bottom() + hair));
    return QRect(left, top, right > left ? paint::clampInt64(std::int64_t{right} - left) : 0,
                 bottom > top ? paint::clampInt64(std::int64_t{bottom} - top) : 0);
}

}  // namespace

void TfrCustomGraphicView::draw(QPainter& painter, const TfrDrawContext& context)
{
    mmLeft = x() / unitsPerMm;
    mmTop = y() / unitsPerMm;
    mmWidth = width() / unitsPerMm;
    mmHeight = height() / unitsPerMm;
    const QRect r = innerPixels(context.rect);
    x0 = r.x();
    y0 = r.y();
    dx = r.width();
    dy = r.height();
    ScaleX = context.scaleX;
    ScaleY = context.scaleY;
    IsPrinting = context.isPrinting;
    dot = paint::dotPixels(std::min(ScaleX, ScaleY) * unitsPerMm);
    painter.save();
    painter.setClipRect(r, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, false);
    CustomDraw(painter);
    painter.restore();
}

void TfrCustomGraphicView::CustomDraw(QPainter& painter)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(Qt::red), dot));
    painter.drawRect(x0, y0, dx, dy);
    painter.drawLine(x0, y0, x0 + dx, y0 + dy);
}

std::unique_ptr<TfrCustomGraphicView> TfrCustomGraphicView::makeEmpty() const
{
    return std::make_unique<TPlainGraphicView>();
}

void TfrCustomGraphicView::saveToStream(TfrStream& stream) const
{
    TfrView::saveToStream(stream);
    saveFields(stream);
}

void TfrCustomGraphicView::loadFromStream(TfrStream& stream)
{
    std::unique_ptr<TfrCustomGraphicView> loaded = makeEmpty();
    loaded->TfrView::loadFromStream(stream);
    loaded->loadFields(stream);
    assign(*loaded);
}

void TfrCustomGraphicView::assign(const TfrView& source)
{
    if (&source == this) return;
    TfrView::assign(source);
    const auto* view = dynamic_cast<const TfrCustomGraphicView*>(&source);
    if (view && view->className() == className()) assignFields(*view);
}

void TfrCustomGraphicView::useFont(QPainter& painter, bool bold, const QColor& color) const
{
    QFont font(QStringLiteral("Arial"));
    if (IsPrinting) {
        font.setPointSize(8);
    } else {
        const double h = 10 * ScaleY;
        font.setPixelSize(h < 1 ? 1 : paint::clampInt(h));
    }
    font.setBold(bold);
    painter.setFont(font);
    painter.setPen(color);
}
