/*
 * Saves, loads and copies a shape's kind after the fields every object shares, so base fields
 * always come first in the stream; assign copies the kind only from another shape.
 */
#include "reports/engine/TfrShapeView.h"

#include "reports/engine/TfrStream.h"

void TfrShapeView::saveToStream(TfrStream& stream) const
{
    TfrView::saveToStream(stream);
    stream.writeI32(shapeKind);
}

void TfrShapeView::loadFromStream(TfrStream& stream)
{
    TfrView::loadFromStream(stream);
    shapeKind = stream.readI32();
}

void TfrShapeView::assign(const TfrView& source)
{
    TfrView::assign(source);
    if (const auto* other = dynamic_cast<const TfrShapeView*>(&source)) shapeKind = other->shapeKind;
}
