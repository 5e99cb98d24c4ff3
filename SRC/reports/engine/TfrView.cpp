/*
 * Implements the base part that every report object shares: bounds, stream reading and writing,
 * copying and drawing into an image. saveToStream and loadFromStream handle the same fields in the
 * same order, so a derived class that appends its own fields after the base part keeps its stream
 * readable. clone builds a blank object of the same class through the registry and then copies
 * into it through the virtual assign.
 */
#include "reports/engine/TfrView.h"

#include "reports/engine/TfrObjectRegistry.h"
#include "reports/engine/TfrStream.h"

#include <QImage>
#include <QPainter>

TfrView::~TfrView() = default;

void TfrView::setBounds(int x, int y, int width, int height)
{
    left = x;
    top = y;
    dx = width;
    dy = height;
}

void TfrView::draw(QPainter&, const TfrDrawContext&) {}

int TfrView::neededHeight() const { return dy; }

void TfrView::saveToStream(TfrStream& stream) const
{
    stream.writeString(objectName);
    stream.writeI32(left);
    stream.writeI32(top);
    stream.writeI32(dx);
    stream.writeI32(dy);
    stream.writeBool(visible);
    stream.writeBool(stretching);
    stream.writeI32(frameLines.sides);
    stream.writeDouble(frameLines.width);
    stream.writeI32(frameLines.color);
    stream.writeI32(frameLines.style);
    stream.writeI32(fill);
}

void TfrView::loadFromStream(TfrStream& stream)
{
    objectName = stream.readString();
    left = stream.readI32();
    top = stream.readI32();
    dx = stream.readI32();
    dy = stream.readI32();
    visible = stream.readBool();
    stretching = stream.readBool();
    // Masking with frsAll keeps only the four side bits, so a stored 0x1F reads back as 15.
    frameLines.sides = stream.readI32() & frsAll;
    frameLines.width = stream.readDouble();
    frameLines.color = stream.readI32();
    frameLines.style = stream.readI32();
    fill = stream.readI32();
}

void TfrView::assign(const TfrView& source)
{
    objectName = source.objectName;
    left = source.left;
    top = source.top;
    dx = source.dx;
    dy = source.dy;
    visible = source.visible;
    stretching = source.stretching;
    frameLines = source.frameLines;
    fill = source.fill;
}

std::unique_ptr<TfrView> TfrView::clone() const
{
    // The registry must know className(), or there is no object to copy into.
    std::unique_ptr<TfrView> copy = TfrObjectRegistry::instance().create(className());
    copy->assign(*this);
    // assign leaves the band alone, so the copy is attached to the original's band here.
    copy->setBand(parentBand);
    return copy;
}

void TfrView::drawToImage(QImage& image)
{
    // Returning early on an empty image or a zero or negative size keeps the scale divisions below
    // from dividing by zero.
    if (image.isNull() || dx <= 0 || dy <= 0) return;
    QPainter painter(&image);
    TfrDrawContext context;
    context.rect = QRectF(0, 0, image.width(), image.height());
    // An image 200 pixels wide for an object 100 units wide gives 2 device pixels per report unit.
    context.scaleX = image.width() / static_cast<double>(dx);
    context.scaleY = image.height() / static_cast<double>(dy);
    context.isPrinting = false;
    draw(painter, context);
}
