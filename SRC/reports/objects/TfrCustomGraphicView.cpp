#include "reports/objects/TfrCustomGraphicView.h"

#include "reports/objects/GraphicPaint.h"
#include "reports/objects/TObjectStream.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>

TfrCustomGraphicView::TfrCustomGraphicView() = default;
TfrCustomGraphicView::~TfrCustomGraphicView() = default;

void TfrCustomGraphicView::Assign(const TfrCustomGraphicView& source)
{
    if (&source == this) return;
    name = source.name;
    x = source.x;
    y = source.y;
    dx = source.dx;
    dy = source.dy;
    visible = source.visible;
    if (std::strcmp(source.className(), className()) == 0) assignFields(source);
}

void TfrCustomGraphicView::SaveToStream(QIODevice& stream) const
{
    TObjectWriter out(stream);
    saveFields(out);
}

void TfrCustomGraphicView::LoadFromStream(QIODevice& stream)
{
    TObjectReader in(stream);
    loadFields(in);
}

void TfrCustomGraphicView::setMillimetres()
{
    mmLeft = x / unitsPerMm;
    mmTop = y / unitsPerMm;
    mmWidth = dx / unitsPerMm;
    mmHeight = dy / unitsPerMm;
}

void TfrCustomGraphicView::Draw(QPainter& painter)
{
    setMillimetres();
    const int saveX = x, saveY = y, saveDX = dx, saveDY = dy;
    x = static_cast<int>(std::lround(x * ScaleX)) + OffsX;
    y = static_cast<int>(std::lround(y * ScaleY)) + OffsY;
    dx = static_cast<int>(std::lround(dx * ScaleX));
    dy = static_cast<int>(std::lround(dy * ScaleY));
    painter.save();
    painter.setClipRect(x, y, dx + 1, dy + 1, Qt::IntersectClip);
    CustomDraw(painter);
    painter.restore();
    x = saveX;
    y = saveY;
    dx = saveDX;
    dy = saveDY;
}

void TfrCustomGraphicView::DrawToBitmap(QImage& bitmap)
{
    setMillimetres();
    const int saveX = x, saveY = y, saveDX = dx, saveDY = dy;
    OffsX = OffsY = 0;
    ScaleX = dx != 0 ? static_cast<double>(bitmap.width()) / dx : 1.0;
    ScaleY = dy != 0 ? static_cast<double>(bitmap.height()) / dy : 1.0;
    x = y = 0;
    dx = bitmap.width();
    dy = bitmap.height();
    {
        QPainter painter(&bitmap);
        CustomDraw(painter);
    }
    x = saveX;
    y = saveY;
    dx = saveDX;
    dy = saveDY;
}

void TfrCustomGraphicView::CustomDraw(QPainter& painter)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(Qt::red), 1));
    painter.drawRect(x, y, dx, dy);
    painter.drawLine(x, y, x + dx, y + dy);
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
