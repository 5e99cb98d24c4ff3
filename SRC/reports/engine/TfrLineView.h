#pragma once
// A rule: an object of width 0 (vertical) or height 0 (horizontal) whose
// line is its frame (left side for a vertical rule, top side for a
// horizontal one), so it prints wherever frames print. setLine sets the
// bounds and the side together.
#include "reports/engine/TfrView.h"

class TfrLineView : public TfrView {
public:
    QString className() const override { return QStringLiteral("TfrLineView"); }
    int objectType() const override { return kTypeLine; }

    // A rule from (x, y), length units long, of the given width and colour.
    void setLine(int x, int y, int length, bool vertical, double width = 1.0, int color = frColorBlack);
    bool isVertical() const { return width() == 0; }
};
