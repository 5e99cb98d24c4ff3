/*
 * Implements the paper frame shared by the monitor and the strip. It keeps the paper settings and
 * caches three colours, turns them into pixel sizes through the paper functions, and draws the
 * grid and lead names into images its subclasses supply. Most setters store their value and then
 * call the overridable changed() to redraw. setWidthUnit and setPaperResolution go through
 * setViewTime, so viewSpan is always recomputed from viewTime and widthUnit. resizeGraphic
 * rebuilds the graphic, and with a paper resolution set it also re-derives the view time, but it
 * does not call changed().
 */
#include "displays/TPaperDisplay.h"

#include "displays/Raster.h"
#include "platform/qt/Colors.h"
#include "signal/TChannel.h"
#include "signal/TSignal.h"

#include <QPainter>

#include <algorithm>
#include <utility>

// Builds the key list in a fixed order: the three cached keys first, the optional weak-signal key
// next, then the rest. This gives twelve entries without the weak-signal key and thirteen with it.
std::vector<TColorCode::TEntry> TPaperDisplay::paperColors(bool withWeakSignal)
{
    std::vector<TColorCode::TEntry> keys = {
        {"Signal", 0x000000},      {"Background", 0xFFFFFF}, {"Grid", 0xC0C0C0},
    };
    if (withWeakSignal)
        keys.push_back({"WeakSignal", 0x808080});
    const std::vector<TColorCode::TEntry> rest = {
        {"BackSelect", 0xD0D0D0},  {"SignalSelect", 0xF0F0F0},    {"Highlight", 0xF0F0E0},
        {"TimeLabel", 0x808080},   {"NameLabel", 0x808080},       {"Normal", 0x000000},
        {"Ventricular", 0x0000FF}, {"Supra ventricular", 0x808080}, {"Indeterminado", 0x000000},
    };
    keys.insert(keys.end(), rest.begin(), rest.end());
    return keys;
}

TPaperDisplay::TPaperDisplay(QWidget* parent, std::vector<TColorCode::TEntry> defaults)
    : TDisplayControl(parent, std::move(defaults))
{
    // Seeds the three cached colours, which have no member initialiser, before any setColorCode
    // call; each call passes its own fallback colour.
    backgroundColor = builtInColor("Background", 0xFFFFFF);
    signalColor = builtInColor("Signal", 0x000000);
    gridColor = builtInColor("Grid", 0xC0C0C0);
}

void TPaperDisplay::setColorCode(const std::string& key, int color)
{
    colorCode.set(key, color);
    // The cached copies follow only the exact key, as the colour groups
    // write it; a removed one falls back to the built-in colour rather than
    // drawing the whole paper in "no colour".
    const auto cache = [&](int& slot) {
        // A noColor value caches builtInColor(key, 0) instead, so removing "Grid" brings back the
        // grid's built-in colour rather than caching noColor.
        slot = color == TColorCode::noColor ? builtInColor(key, 0) : color;
    };
    if (key == "Background")
        cache(backgroundColor);
    else if (key == "Signal")
        cache(signalColor);
    else if (key == "Grid")
        cache(gridColor);
    // Runs after the cache is updated so the redraw already uses the new colour.
    changed();
}

void TPaperDisplay::setViewTime(double seconds)
{
    // The span is derived from the clamped time: setViewTime(10) with widthUnit 2 gives a 20 s
    // span, per the header's viewTime x widthUnit.
    viewTime = paper::clampViewTime(seconds);
    viewSpan = paper::viewSpanOf(viewTime, widthUnit);
    changed();
}

void TPaperDisplay::setWidthUnit(double unit)
{
    widthUnit = unit;
    // Re-running setViewTime with the unchanged time recomputes viewSpan for the new unit and
    // redraws.
    setViewTime(viewTime);
}

void TPaperDisplay::setHeightUnit(double unit)
{
    heightUnit = unit;
    changed();
}

void TPaperDisplay::setPaperResolution(double pixelsPerMm)
{
    // Zero or negative input is stored as 0, which turns off width-following in resizeGraphic.
    paperResolution = pixelsPerMm > 0 ? pixelsPerMm : 0.0;
    // With no graphic yet the width is unknown; resizeGraphic applies the resolution once the
    // graphic exists.
    if (paperResolution > 0 && !graphic.isNull())
        setViewTime(paper::viewTimeForResolution(graphic.width(), paperResolution));
}

void TPaperDisplay::setInterpolateMode(TInterpolateMode mode)
{
    interpolateMode = mode;
    changed();
}

void TPaperDisplay::setSampleMarks(bool on)
{
    sampleMarks = on;
    changed();
}

void TPaperDisplay::setShowAnnotations(bool on)
{
    showAnnotations = on;
    changed();
}

void TPaperDisplay::setSignalStart(double days)
{
    signalStart = days;
    changed();
}

void TPaperDisplay::setHighlight(double fromSeconds, double toSeconds)
{
    highlightStart = fromSeconds;
    highlightEnd = toSeconds;
    changed();
}

paper::TGeometry TPaperDisplay::paperGeometry() const
{
    return paper::geometry(graphic.width(), viewSpan, widthUnit, heightUnit);
}

std::vector<int> TPaperDisplay::baselines() const
{
    const std::vector<int> channels = visibleChannelList();
    // All visible channels share equal bands of the graphic height; the k-th baseline uses the
    // band position k, not the channel number.
    const int band = paper::bandHeight(graphic.height(), static_cast<int>(channels.size()));
    const int h = paperGeometry().pixelsPer10mm;
    std::vector<int> out;
    out.reserve(channels.size());
    for (std::size_t k = 0; k < channels.size(); ++k)
        out.push_back(paper::baseline(static_cast<int>(k), band, h, verticalOffset));
    return out;
}

int TPaperDisplay::shownChannelCount() const
{
    // Counts every channel of the signal, visible or not.
    return signal ? signal->getChannelCount() : 0;
}

void TPaperDisplay::resizeGraphic(int width, int height)
{
    // The minimum size is applied before reservedBottom is subtracted; the final max(h, 1) keeps
    // the image non-empty even when the reserve exceeds the height.
    const int w = std::max(width, paper::minGraphicSize);
    const int h = std::max(height, paper::minGraphicSize) - reservedBottom;
    graphic = QImage(w, std::max(h, 1), QImage::Format_RGB32);
    clearGraphic();
    // Sets the fields directly rather than through setViewTime, so no changed() is issued from
    // inside the resize.
    if (paperResolution > 0) {
        viewTime = paper::viewTimeForResolution(w, paperResolution);
        viewSpan = paper::viewSpanOf(viewTime, widthUnit);
    }
}

void TPaperDisplay::clearGraphic()
{
    graphic.fill(toQColor(backgroundColor));
}

void TPaperDisplay::drawPaperGrid(QImage& target, int cornerDotColor) const
{
    // With no signal or a zero span the target keeps whatever fill it already has.
    if (!signal || viewSpan == 0)
        return;
    const paper::TGeometry g = paper::geometry(target.width(), viewSpan, widthUnit, heightUnit);
    const paper::TGridPlan plan = paper::gridPlan(g.bigSquare);
    const int width = target.width();
    const int height = target.height();
    const QRgb grid = toQColor(gridColor).rgb();
    // gridPlan chooses from the big-square size: dotted small lines, dots at small-square
    // crossings, or neither. The big lines are decided independently of this choice.
    if (plan.smallLines) {
        QPainter painter(&target);
        painter.setPen(QPen(toQColor(gridColor), 1, Qt::DotLine));
        for (int x : paper::gridPositions(g.smallSquare, width))
            painter.drawLine(x, 0, x, height);
        for (int y : paper::gridPositions(g.smallSquare, height))
            painter.drawLine(0, y, width, y);
    } else if (plan.smallDots) {
        const QRgb dot = toQColor(cornerDotColor).rgb();
        const std::vector<int> rows = paper::gridPositions(g.smallSquare, height);
        for (int x : paper::gridPositions(g.smallSquare, width)) {
            for (int y : rows)
                raster::setPixel(target, x, y, dot);
        }
    }
    if (plan.bigLines) {
        // Big lines are drawn after the small ones so that they cover them where they meet.
        for (int x : paper::gridPositions(g.bigSquare, width))
            raster::verticalLine(target, x, 0, height - 1, grid);
        for (int y : paper::gridPositions(g.bigSquare, height))
            raster::horizontalLine(target, 0, width - 1, y, grid);
    }
}

void TPaperDisplay::drawNameLabels(QPainter& painter, std::vector<QRect>* drawn) const
{
    const std::vector<int> channels = visibleChannelList();
    if (!signal || channels.empty())
        return;
    const int band = paper::bandHeight(graphic.height(), static_cast<int>(channels.size()));
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(toQColor(fixedColor("NameLabel")));
    const int ascent = painter.fontMetrics().ascent();
    for (std::size_t k = 0; k < channels.size(); ++k) {
        // channels[k] is the signal's channel index; k is its band position.
        const char* name = signal->getChannel(channels[k])->getName();
        // Unnamed channels get no label, but k still advances, so the labels that are drawn stay
        // on their own bands.
        if (!name || !*name)
            continue;
        const int y = paper::nameLabelY(static_cast<int>(k), band, graphic.width(), viewSpan,
                                        verticalOffset);
        const QString text = QString::fromUtf8(name);
        // Text starts 5 px from the left; adding the ascent turns the label's top row into the
        // text baseline.
        painter.drawText(5, y + ascent, text);
        if (drawn) {
            // Antialiased glyph edges reach a pixel beyond the advance.
            drawn->push_back(painter.fontMetrics()
                                 .boundingRect(text)
                                 .translated(5, y + ascent)
                                 .adjusted(-2, -2, 2, 2));
        }
    }
}

paper::TSampleScale TPaperDisplay::sampleScale() const
{
    if (!signal)
        return {};
    // Combines the signal's gain range and resolution with the pixels per 10 mm and heightUnit.
    // Without a signal the returned scale is default-constructed.
    return paper::sampleScale(signal->getGainMin(), signal->getGainMax(), signal->getResolution(),
                              paperGeometry().pixelsPer10mm, heightUnit);
}
