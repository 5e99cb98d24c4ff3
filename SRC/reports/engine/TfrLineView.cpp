/*
 * Sets a rule's bounds and its one frame side together.
 */
#include "reports/engine/TfrLineView.h"

void TfrLineView::setLine(int x, int y, int length, bool vertical, double width, int color)
{
    // Zero width marks a vertical rule; isVertical() reads it back.
    setBounds(x, y, vertical ? 0 : length, vertical ? length : 0);
    TfrFrame line;
    line.sides = vertical ? frsLeft : frsTop;
    line.width = width;
    line.color = color;
    setFrame(line);
}
