#include "reports/objects/TTrendChartView.h"

#include "reports/engine/TfrStream.h"

void TTrendChartView::saveWindow(TfrStream& out) const
{
    out.writeDouble(timeStep);
    out.writeDouble(valueStep);
    out.writeDouble(timeMin);
    out.writeDouble(timeMax);
    out.writeDouble(valueMin);
    out.writeDouble(valueMax);
    out.writeFixedText(numberFormat, formatWidth);
    out.writeFixedText(title, titleWidth);
    out.writeI32(color);
    out.writeU8(static_cast<std::uint8_t>(style));
}

void TTrendChartView::loadWindow(TfrStream& in)
{
    timeStep = in.readDouble();
    valueStep = in.readDouble();
    timeMin = in.readDouble();
    timeMax = in.readDouble();
    valueMin = in.readDouble();
    valueMax = in.readDouble();
    numberFormat = in.readFixedText(formatWidth);
    title = in.readFixedText(titleWidth);
    color = in.readI32();
    style = in.readU8();
}

void TTrendChartView::assignWindow(const TTrendChartView& s)
{
    times = s.times;
    timeStep = s.timeStep;
    valueStep = s.valueStep;
    timeMin = s.timeMin;
    timeMax = s.timeMax;
    valueMin = s.valueMin;
    valueMax = s.valueMax;
    numberFormat = s.numberFormat;
    title = s.title;
    color = s.color;
    style = s.style;
}
