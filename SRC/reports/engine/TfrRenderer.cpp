/*
 * Draws prepared sheets on any painter by mapping report units onto a target rectangle, so the
 * preview, a printer and an image all share one path. drawSheet works out one scale per axis,
 * turns each visible object's position and size into a device box and passes it to drawObject.
 * drawObject fills the box, clips to it while the object draws itself, then draws the frame on the
 * box's edge. renderSheet sizes a white image from the paper's tenths of a millimetre and draws
 * the sheet onto it.
 */
#include "reports/engine/TfrRenderer.h"

#include "platform/qt/Colors.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace frrender {

// The floor of 1.0 keeps a sheet of zero width or height from dividing by zero; such a sheet maps
// one unit to the whole target.
double scaleX(const TfrPreparedPage& sheet, const QRectF& target) { return target.width() / std::max(1.0, sheet.widthUnits()); }
double scaleY(const TfrPreparedPage& sheet, const QRectF& target) { return target.height() / std::max(1.0, sheet.heightUnits()); }

void drawFrame(QPainter& painter, const QRectF& rect, const TfrFrame& frame, double scale)
{
    // With no side bit set nothing is drawn and the painter's state is never touched.
    if (frame.sides == 0) return;
    QPen pen(toQColor(frame.color));
    // Below one unit a frame is the thinnest line the device draws.
    pen.setWidthF(frame.width < 1.0 ? 0.0 : frame.width * scale);
    switch (frame.style) {
    case frstDash: pen.setStyle(Qt::DashLine); break;
    case frstDot: pen.setStyle(Qt::DotLine); break;
    case frstDashDot: pen.setStyle(Qt::DashDotLine); break;
    case frstDashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
    default: pen.setStyle(Qt::SolidLine);
    }
    // Square caps reach half a pen width past each end, so two sides that meet fill their corner
    // instead of leaving a notch.
    pen.setCapStyle(Qt::SquareCap);
    // Saved and restored so the caller's pen and brush reach the next object unchanged.
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (frame.sides & frsRight) painter.drawLine(rect.topRight(), rect.bottomRight());
    if (frame.sides & frsLeft) painter.drawLine(rect.topLeft(), rect.bottomLeft());
    if (frame.sides & frsTop) painter.drawLine(rect.topLeft(), rect.topRight());
    if (frame.sides & frsBottom) painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.restore();
}

void drawObject(QPainter& painter, TfrView& view, const TfrDrawContext& context)
{
    if (view.fillColor() != frColorNone && context.rect.width() > 0 && context.rect.height() > 0)
        painter.fillRect(context.rect, toQColor(view.fillColor()));
    // Whatever an object draws stays inside its box: a trace, a picture or
    // a text larger than the box is cut at the frame, never drawn into the
    // next box. The frame itself is drawn on the box's edge, after.
    painter.save();
    painter.setClipRect(context.rect, Qt::IntersectClip);
    view.draw(painter, context);
    painter.restore();
    // The smaller axis scale sets the frame's width, so an unevenly stretched sheet draws its
    // frame at the narrower axis's thickness.
    drawFrame(painter, context.rect, view.frame(), std::min(context.scaleX, context.scaleY));
}

bool drawSheet(QPainter& painter, TfrPreparedPage& sheet, const QRectF& target, bool isPrinting,
               const std::function<bool()>& goOn)
{
    const double sx = scaleX(sheet, target);
    const double sy = scaleY(sheet, target);
    for (auto& view : sheet.objects) {
        if (!view->isVisible()) continue;
        // Hidden objects are skipped before goOn is asked, so only visible objects count as
        // stopping points.
        if (goOn && !goOn()) return false;
        TfrDrawContext context;
        // For example, an object at x 36 units with sx 2 starts 72 pixels right of the target's
        // left edge.
        context.rect = QRectF(target.left() + view->x() * sx, target.top() + view->y() * sy, view->width() * sx, view->height() * sy);
        context.scaleX = sx;
        context.scaleY = sy;
        context.isPrinting = isPrinting;
        drawObject(painter, *view, context);
    }
    return true;
}

QImage renderSheet(TfrPreparedPage& sheet, double dpi)
{
    // Paper sizes are in tenths of a millimetre, 254 to the inch: 2100 tenths at 96 dpi gives 2100
    // * 96 / 254 ≈ 793.7, rounded to 794 pixels.
    const double pixelsPerTenth = dpi / 254.0;
    const QSize size(std::max(1, static_cast<int>(std::lround(sheet.paperWidth * pixelsPerTenth))),
                     std::max(1, static_cast<int>(std::lround(sheet.paperHeight * pixelsPerTenth))));
    QImage image(size, QImage::Format_RGB32);
    // Recorded on the image so it carries its resolution: 96 dpi gives 96 / 0.0254 ≈ 3780 dots per
    // metre.
    const int dotsPerMeter = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Drawn as a screen image, not a print, and with no goOn, so the drawing always runs to the
    // end.
    drawSheet(painter, sheet, QRectF(QPointF(0, 0), QSizeF(size)), false);
    return image;
}

}  // namespace frrender
