/*
 * Draws a time trend into an off-screen image that a child paint box shows; the title is painted
 * on the frame itself. The frame positions the paint box and, through trendscale, splits the image
 * into plot, value-axis and time-axis areas; resizes and font changes redo this layout and redraw.
 * The paint box forwards presses, moves, releases, clicks and double-clicks to the chart. The
 * chart pans or stretches its time and value windows while dragging, selects the item at or before
 * a clicked time, and emits OnSelectTime and OnDblClick. Drawing the grids recomputes timeStep
 * from the label width and the current scale.
 */
#include "displays/TTrendChart.h"

#include "displays/LabelPlacement.h"
#include "displays/Raster.h"
#include "platform/qt/Colors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace trendscale;

namespace {
// Least pixels between a time label moved in from the right edge and the
// label before it.
constexpr int kTimeLabelGap = 5;
// The axes' figures on a chart in the program's own face.
constexpr int kLabelPoints = 8;
} // namespace

// The drawing surface: it shows the chart's picture and hands the pointer to
// the chart, in its own pixels.
class TTrendPaintBox : public QWidget {
public:
    explicit TTrendPaintBox(TTrendChart* owner) : QWidget(owner), chart(owner)
    {
        // The paint event covers the whole box with the bitmap, which placePaintBox keeps at the
        // box's size, so Qt need not erase first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, move events arrive only while a button is held, which is all the
        // dragging needs.
        setMouseTracking(false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, chart->bitmap);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // Remembers a left press so the release can tell whether it completes a click.
        pressed = e->button() == Qt::LeftButton;
        const QPoint p = e->position().toPoint();
        chart->PaintBoxMouseDown(p.x(), p.y(), e->button());
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPoint p = e->position().toPoint();
        chart->PaintBoxMouseMove(p.x(), p.y());
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const QPoint p = e->position().toPoint();
        chart->PaintBoxMouseUp();
        // A click is a left press and release over the box.
        if (e->button() == Qt::LeftButton && pressed && rect().contains(p))
            chart->PaintBoxClick(p.x(), p.y());
        pressed = false;
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // Clears the flag so the release that follows a double-click does not also count as a
        // single click.
        pressed = false;
        if (e->button() == Qt::LeftButton)
            chart->PaintBoxDblClick();
    }

private:
    TTrendChart* chart;
    bool pressed = false;
};

// The label font starts at 8 pt and changeEvent rescales it with the chart's font.
TTrendChart::TTrendChart(QWidget* owner) : QFrame(owner), labelFont(QStringLiteral("Arial"), kLabelPoints)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setFocusPolicy(Qt::StrongFocus);
    paintBox = new TTrendPaintBox(this);
    setGeometry(0, 0, 300, 200);
    placePaintBox();
}

TTrendChart::~TTrendChart() = default;

double TTrendChart::textScale() const
{
    // With a chart font of 12 pt and an application font of 8 pt the scale is 1.5. A pixel-sized
    // font reports a point size of -1, which gives 1.0.
    const double own = font().pointSizeF();
    const double program = QApplication::font(this).pointSizeF();
    return own > 0 && program > 0 ? own / program : 1.0;
}

void TTrendChart::placePaintBox()
{
    // The panel's bevel is one pixel wide and it has no border.
    const TPaintBoxPlace place = paintBoxPlace(width(), height(), 1, 0, textScale());
    const QRect before = paintBox->geometry();
    paintBox->setGeometry(place.left, place.top, std::max(place.width, 1),
                          std::max(place.height, 1));
    // A new bitmap is made only when the size changes; a move with the same size just re-lays the
    // areas.
    if (bitmap.size() != paintBox->size()) {
        bitmap = QImage(paintBox->size(), QImage::Format_RGB32);
        bitmap.fill(Qt::white);
        layoutAreas();
    } else if (paintBox->geometry() != before) {
        layoutAreas();
    }
}

void TTrendChart::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // Font change events can arrive before the paint box exists, and the layout below needs it.
    if (event->type() != QEvent::FontChange || paintBox == nullptr) return;
    // The axes' figures follow the chart's face, and their strips and the
    // title's room follow them.
    labelFont.setPointSizeF(kLabelPoints * textScale());
    placePaintBox();
    layoutAreas();
    updateGraphic();
}

void TTrendChart::layoutAreas()
{
    const TChartAreas a = trendscale::layoutAreas(bitmap.width(), bitmap.height(), textScale());
    plotArea = a.plot;
    valueAxisArea = a.valueAxis;
    timeAxisArea = a.timeAxis;
}

void TTrendChart::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const QSize before = bitmap.size();
    placePaintBox();
    // Only a new bitmap, which is filled white, needs drawing here; a same-size resize keeps the
    // old picture.
    if (bitmap.size() != before)
        updateGraphic();
}

void TTrendChart::setTimeLimits(TDateTime from, TDateTime to)
{
    // The limit setters do not redraw; the caller calls updateGraphic when ready.
    timeFrom = from;
    timeTo = to;
}

void TTrendChart::setValueLimits(double min, double max)
{
    valueMin = min;
    valueMax = max;
}

void TTrendChart::setScaleInterval(TDateTime timeStepDays, double valueStepUnits)
{
    timeStep = timeStepDays;
    valueStep = valueStepUnits;
}

void TTrendChart::setTitle(const QString& title)
{
    if (title == Title)
        return;
    Title = title;
    // The title belongs to the frame's paintEvent, not the bitmap, so only the frame is repainted.
    update();
}

void TTrendChart::setColor(int color)
{
    if (color == Color)
        return;
    Color = color;
    updateGraphic();
}

void TTrendChart::setSelectedTime(TDateTime t)
{
    const int n = itemCount();
    // With no items, or the same time again, nothing changes and no signal is emitted.
    if (n <= 0 || t == selectedTime)
        return;
    // Picks the last item whose time is at or before t, then redraws before telling listeners.
    const int i = findItemAtOrBefore(n, [this](int k) { return itemTime(k); }, t);
    takeSelection(i);
    updateGraphic();
    emit OnSelectTime(this);
}

TTrendChart::TDateTime TTrendChart::startTime() const
{
    // Returns 0.0 when the chart has no items.
    return itemCount() > 0 ? itemTime(0) : 0.0;
}

TTrendChart::TDateTime TTrendChart::endTime() const
{
    const int n = itemCount();
    return n > 0 ? itemTime(n - 1) : 0.0;
}

void TTrendChart::updateGraphic()
{
    if (!parentWidget() && !isWindow())
        return;
    // The bitmap is null only before placePaintBox has first sized it.
    if (bitmap.isNull())
        return;
    draw();
    paintBox->update();
}

TTrendMapping TTrendChart::mapping() const
{
    return {plotArea, timeFrom, timeTo, valueMin, valueMax};
}

int TTrendChart::getLabelHeight() const
{
    // Three pixels of spacing are added to the font height.
    return QFontMetrics(labelFont).height() + 3;
}

int TTrendChart::getLabelWidth() const
{
    // The width of a full "00:00:00" time plus a 10-pixel margin sets the spacing of the time
    // grid.
    return QFontMetrics(labelFont).horizontalAdvance(QStringLiteral("00:00:00")) + 10;
}

void TTrendChart::clearGraphic(QPainter&)
{
    bitmap.fill(Qt::white);
}

void TTrendChart::drawStrips()
{
    // Lines two pixels apart, each a shade darker than the one before.
    int shade = 0xFD;
    for (int x = valueAxisArea.left; x < valueAxisArea.right; x += 2, shade -= 2)
        raster::verticalLine(bitmap, x, valueAxisArea.top, valueAxisArea.bottom - 1,
                             qRgb(shade, shade, shade));
    shade = 0xFD;
    // The time strip is shaded from its bottom upward, so it darkens toward the plot.
    for (int y = timeAxisArea.bottom; y > timeAxisArea.top; y -= 2, shade -= 2)
        raster::horizontalLine(bitmap, timeAxisArea.left, timeAxisArea.right - 1, y,
                               qRgb(shade, shade, shade));
}

void TTrendChart::drawGrids(QPainter& painter, double valueGridStep)
{
    const TTrendMapping map = mapping();
    const int labelHeight = getLabelHeight();
    const int labelWidth = getLabelWidth();
    const QRgb gridColour = qRgb(0xD0, 0xD0, 0xD0);
    painter.setFont(labelFont);
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics metrics(labelFont);

    // Every label is drawn whole inside the picture: a value label near the
    // first row (under the title) moves down, a time label at the right edge
    // moves left, or either is left out where moving it would run it into
    // its neighbour; a cut "00:05:0" or "20" would read as another number.
    const std::vector<TGridLine> valueLines = valueGridLines(map, valueGridStep);
    std::vector<labelplace::TAxisLabel> valueLabels;
    for (const TGridLine& line : valueLines) {
        // Each grid line starts 10 pixels left of the plot, reaching into the value axis as a
        // tick.
        raster::horizontalLine(bitmap, plotArea.left - 10, plotArea.right - 1, line.pixel,
                               gridColour);
        // Each label is centred on its line, starting half a label height above it.
        valueLabels.push_back({line.pixel, line.pixel - labelHeight / 2, labelHeight});
    }
    const std::vector<labelplace::TPlacedLabel> valuePlaces =
        labelplace::placeAlongAxis(valueLabels, valueAxisArea.top, bitmap.height(), 0);
    for (std::size_t i = 0; i < valueLines.size(); ++i) {
        // placeAlongAxis returns one entry per input label, in the same order as the lines.
        if (valuePlaces[i].shown)
            painter.drawText(valueAxisArea.left, valuePlaces[i].start + metrics.ascent(),
                             formatPattern(numberFormat, valueLines[i].value));
    }

    // The base step comes in seconds and is stored in days: 43200 s becomes 0.5.
    const double base = timeBaseStepSeconds(labelWidth, map.pxPerDay());
    timeStep = base / 86400.0;
    const double step = gridStep(labelWidth, map.pxPerDay(), timeStep);
    const std::vector<TGridLine> timeLines = timeGridLines(map, step, timeAxisArea.right);
    std::vector<labelplace::TAxisLabel> timeLabels;
    std::vector<QString> timeTexts;
    for (const TGridLine& line : timeLines) {
        // Each vertical line runs 9 pixels below the plot as a tick.
        raster::verticalLine(bitmap, line.pixel, plotArea.top, plotArea.bottom + 9, gridColour);
        timeTexts.push_back(formatDayTime(line.value));
        timeLabels.push_back(
            {line.pixel, line.pixel - labelWidth / 2, metrics.horizontalAdvance(timeTexts.back())});
    }
    const std::vector<labelplace::TPlacedLabel> timePlaces =
        labelplace::placeAlongAxis(timeLabels, 0, bitmap.width(), kTimeLabelGap);
    for (std::size_t i = 0; i < timeLines.size(); ++i) {
        if (timePlaces[i].shown)
            painter.drawText(timePlaces[i].start, timeAxisArea.bottom - labelHeight + metrics.ascent(),
                             timeTexts[i]);
    }
}

void TTrendChart::drawSelectionMark(QPainter& painter, int x, const QString& text)
{
    painter.save();
    painter.setClipping(false);
    // XOR drawing makes the line show over any background, and drawing it twice at the same x
    // removes it. The mode is reset before the text is drawn.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(toQColor(clSilver), 1));
    painter.drawLine(x, plotArea.top, x, plotArea.bottom - 1);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setFont(labelFont);
    const QFontMetrics metrics(labelFont);
    // The text box starts 5 pixels right of the line and is filled white so the grid does not run
    // through the text.
    const QRect box(x + 5, plotArea.top, metrics.horizontalAdvance(text), metrics.height());
    painter.fillRect(box, Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(box.left(), box.top() + metrics.ascent(), text);
    painter.restore();
}

void TTrendChart::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    // The title is drawn at the frame's top-left, above the inset paint box.
    painter.drawText(5, 2 + metrics.ascent(), Title);
}

void TTrendChart::keyPressEvent(QKeyEvent* event)
{
    // Only the keypad plus and minus keys zoom; every other key goes to QFrame.
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    const bool add = keypad && event->key() == Qt::Key_Plus;
    const bool subtract = keypad && event->key() == Qt::Key_Minus;
    if (!add && !subtract) {
        QFrame::keyPressEvent(event);
        return;
    }
    TWindows w{timeFrom, timeTo, valueMin, valueMax};
    // The zoom centres on selectedTime; only the time limits are copied back, as the value window
    // is left alone.
    if (zoomTimeWindow(w, selectedTime, add)) {
        timeFrom = w.timeFrom;
        timeTo = w.timeTo;
        updateGraphic();
    }
}

void TTrendChart::PaintBoxMouseDown(int x, int y, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    // startsDrag decides whether the press begins a drag; interaction then chooses between panning
    // and stretching.
    if (!startsDrag(plotArea, x, y))
        return;
    lastMouseX = x;
    lastMouseY = y;
    if (interaction == giPan)
        panning = true;
    else
        stretching = true;
}

void TTrendChart::PaintBoxMouseMove(int x, int y)
{
    if (!panning && !stretching)
        return;
    TWindows w{timeFrom, timeTo, valueMin, valueMax};
    // The offset since the last move is applied with the paint box size as scale, and stretching
    // switches from moving the windows to resizing them.
    dragWindows(w, x - lastMouseX, y - lastMouseY, paintBox->width(), paintBox->height(),
                stretching);
    timeFrom = w.timeFrom;
    timeTo = w.timeTo;
    valueMin = w.valueMin;
    valueMax = w.valueMax;
    updateGraphic();
    // The last position is updated after each move, so every move applies only its own increment.
    lastMouseX = x;
    lastMouseY = y;
}

void TTrendChart::PaintBoxMouseUp()
{
    panning = false;
    stretching = false;
}

void TTrendChart::PaintBoxClick(int x, int y)
{
    double t = 0.0;
    // A click that clickTime cannot map to a time leaves the selection unchanged.
    if (clickTime(mapping(), x, y, &t))
        setSelectedTime(t);
}

void TTrendChart::PaintBoxDblClick()
{
    emit OnDblClick(this);
}
