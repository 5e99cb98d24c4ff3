/*
 * Calls the host's drawing callback after a resize or when its picture's size no longer matches,
 * then copies that picture.
 */
#include "app/TSessionPaintBox.h"

#include <QPainter>

void TSessionPaintBox::paintEvent(QPaintEvent*)
{
    if (onPaint && (picture.size() != size() || dirty)) {
        dirty = false;
        onPaint();
    }
    QPainter painter(this);
    if (!picture.isNull()) painter.drawImage(0, 0, picture);
}
