#pragma once
// A shape: a rectangle drawn with the object's fill colour and frame.
// The kind is kept for templates that name others; they draw as rectangles.
#include "reports/engine/TfrView.h"

class TfrShapeView : public TfrView {
public:
    enum TKind { skRectangle = 0, skRoundRectangle = 1, skEllipse = 2, skTriangle = 3 };

    QString className() const override { return QStringLiteral("TfrShapeView"); }

    int kind() const { return shapeKind; }
    void setKind(int kind) { shapeKind = kind; }

    void saveToStream(TfrStream& stream) const override;
    void loadFromStream(TfrStream& stream) override;
    void assign(const TfrView& source) override;

private:
    int shapeKind = skRectangle;
};
