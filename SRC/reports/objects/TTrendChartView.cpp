/*
 * Saves, loads and copies a trend chart's axis window and styling, and draws its frame, grid and
 * axes. beginChart must run first. It clears the object's box to white and returns the
 * pixel-per-unit scales drawGridAndAxes needs. It returns none when either range is empty or the
 * layout has no room.
 */
#include "reports/objects/TTrendChartView.h"

#include "reports/engine/TfrStream.h"
#include "reports/objects/GraphicPaint.h"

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
    // The style is stored as one byte, so only its low 8 bits are saved.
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
    // times is copied here although it is not part of the saved window.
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

std::optional<TTrendChartView::TChartArea> TTrendChartView::beginChart(QPainter& painter)
{
    useFont(painter, false, Qt::black);
    const chart::TLayout l = chart::layout(painter, x0, y0, dx, dy, dot);
    paint::fillBox(painter, x0, y0, x0 + dx, y0 + dy, Qt::white);
    // The box is filled before the check, so an unusable chart still leaves a blank white box. The
    // !(x > 0) form also rejects NaN ranges.
    if (!(timeMax - timeMin > 0) || !(valueMax - valueMin > 0) || !l.usable()) return std::nullopt;
    // For example, top 10, bottom 110 and values 0..50 give ky = -100 / 50 = -2.
    return TChartArea{l, (l.right - l.left) / (timeMax - timeMin), (l.top - l.bottom) / (valueMax - valueMin)};
}

void TTrendChartView::drawGridAndAxes(QPainter& painter, const TChartArea& area)
{
    const chart::TLayout& l = area.layout;
    chart::valueGrid(painter, l, valueMin, area.ky, valueStep, numberFormat, x0 + l.tw5 / 4);
    // The step timeGrid returns replaces timeStep, so a later save stores the step actually drawn.
    timeStep = chart::timeGrid(painter, l, y0, dy, timeMin, area.kx);
    chart::axes(painter, l, x0 + l.w1);
}
