#include "displays/TSignalMonitorDisplay.h"

#include "displays/PaperNavigation.h"
#include "displays/Raster.h"
#include "platform/qt/Colors.h"
#include "signal/TChannel.h"
#include "signal/TSignal.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

namespace {

// The monitor's corner dots are light grey whatever the grid colour is.
constexpr int monitorDotColor = 0xC0C0C0;

} // namespace

TSignalMonitorDisplay::TSignalMonitorDisplay(QWidget* parent)
    : TPaperDisplay(parent, paperColors(true))
{
}

void TSignalMonitorDisplay::setSignal(TSignal* newSignal)
{
    signal = newSignal;
    changed();
}

void TSignalMonitorDisplay::setStartTime(double seconds)
{
    startTime = seconds;
    changed();
}

void TSignalMonitorDisplay::changed()
{
    gridGraphic = QImage();
    updateGraphic();
}

sweep::TPage TSignalMonitorDisplay::currentPage() const
{
    if (!signal)
        return {};
    return sweep::page(signal->getSampleCount(), signal->getSamplingRate(), viewSpan,
                       graphic.width());
}

void TSignalMonitorDisplay::draw()
{
    if (graphic.isNull())
        return;
    drawGrid();
    drawSignal();
    QPainter painter(&graphic);
    drawNameLabels(painter);
}

void TSignalMonitorDisplay::drawGrid()
{
    if (!signal || viewSpan == 0)
        return;
    if (gridGraphic.size() != graphic.size()) {
        gridGraphic = QImage(graphic.size(), QImage::Format_RGB32);
        gridGraphic.fill(toQColor(backgroundColor));
        drawPaperGrid(gridGraphic, monitorDotColor);
    }
    // Same size and format: a plain copy of the bytes clears what the last
    // sweep drew.
    std::copy(gridGraphic.constBits(), gridGraphic.constBits() + gridGraphic.sizeInBytes(),
              graphic.bits());
}

void TSignalMonitorDisplay::drawSignal()
{
    if (!signal || viewSpan == 0 || getVisibleChannelCount() == 0)
        return;
    const sweep::TPage page = currentPage();
    if (page.count <= 0)
        return;
    if (page.expanded)
        drawSignalExpanded(page);
    else
        drawSignalCompressed(page);
}

void TSignalMonitorDisplay::drawSignalExpanded(const sweep::TPage& page)
{
    const int width = graphic.width();
    const double dx = static_cast<double>(width) / page.count;
    const paper::TSampleScale scale = sampleScale();
    const std::vector<int> channels = visibleChannelList();
    const std::vector<int> rows = baselines();
    const QColor trace = toQColor(signalColor);

    QPainter painter(&graphic);
    painter.setPen(QPen(trace, 1));
    QPolygon points;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const int channel = channels[c];
        const int y0 = rows[c];
        if (interpolateMode == imCubic) {
            // Ahead of the sweep the samples read 0: the trace lies on the
            // baseline there, and the previous page is not shown.
            resampleIn.resize(static_cast<std::size_t>(page.count) + 3);
            resampleOut.resize(static_cast<std::size_t>(width));
            signal->getSamples(channel, page.first - 1, page.count + 3, resampleIn.data());
            for (int k = page.first; k <= page.first + page.count + 1; ++k) {
                if (k > page.last)
                    resampleIn[static_cast<std::size_t>(k - page.first + 1)] = 0.0;
            }
            sweep::cubicResample(resampleIn.data(), page.count, width, resampleOut.data());
            points.resize(width);
            for (int i = 0; i < width; ++i)
                points[i] = QPoint(i, paper::valueToY(scale, y0, resampleOut[i], 0.0));
            painter.drawPolyline(points);
            continue;
        }
        // The newest part of the page, from the left edge to the sweep.
        points.clear();
        int k = page.first;
        double x = 0.0;
        points << QPoint(0, paper::countToY(scale, y0, signal->getSample(channel, k), 0));
        while (k < page.last) {
            ++k;
            x += dx;
            points << QPoint(static_cast<int>(x), paper::countToY(scale, y0, signal->getSample(channel, k), 0));
        }
        if (points.size() > 1)
            painter.drawPolyline(points);
        // The page before, from the sweep to the right edge; not joined to
        // the newest part.
        points.clear();
        k -= page.count;
        points << QPoint(static_cast<int>(x), paper::countToY(scale, y0, signal->getSample(channel, k), 0));
        while (k < page.first + page.count && x <= width) {
            ++k;
            x += dx;
            points << QPoint(static_cast<int>(x), paper::countToY(scale, y0, signal->getSample(channel, k), 0));
        }
        if (points.size() > 1)
            painter.drawPolyline(points);
    }

    if (sampleMarks && dx >= 4) {
        painter.setBrush(trace);
        for (std::size_t c = 0; c < channels.size(); ++c) {
            for (int k = page.first; k < page.first + page.count; ++k) {
                const int x = static_cast<int>((k - page.first) * dx);
                const int y = paper::countToY(scale, rows[c], signal->getSample(channels[c], k), 0);
                painter.fillRect(x - 1, y - 1, 3, 3, trace);
            }
        }
    }

    const int cursor = sweep::expandedCursorX(page, width);
    raster::verticalLine(graphic, cursor, 0, graphic.height() - 1,
                         toQColor(fixedColor("WeakSignal")).rgb());
}

void TSignalMonitorDisplay::drawSignalCompressed(const sweep::TPage& page)
{
    const int width = graphic.width();
    const paper::TSampleScale scale = sampleScale();
    const std::vector<int> channels = visibleChannelList();
    const std::vector<int> rows = baselines();
    const QRgb trace = toQColor(signalColor).rgb();
    mins.assign(static_cast<std::size_t>(width), 0);
    maxs.assign(static_cast<std::size_t>(width), 0);
    for (std::size_t c = 0; c < channels.size(); ++c) {
        // Columns beyond the newest sample take the page before (wrap).
        signal->getChannel(channels[c])->getEnvelope(page.first, page.count, mins.data(),
                                                     maxs.data(), 0, width, true);
        const int y0 = rows[c];
        for (int j = 0; j < width; ++j) {
            const int ya = paper::countToY(scale, y0, mins[j], 0);
            const int yb = paper::countToY(scale, y0, maxs[j], 0);
            if (ya == yb)
                raster::setPixel(graphic, j, ya, trace);
            else
                raster::verticalLine(graphic, j, ya, yb, trace);
        }
    }
    const int cursor = sweep::compressedCursorX(page, signal->getSampleCount(), width);
    raster::verticalLine(graphic, cursor, 0, graphic.height() - 1, trace);
}

void TSignalMonitorDisplay::resizeGraphic(int width, int height)
{
    TPaperDisplay::resizeGraphic(width, height);
    changed();
}

void TSignalMonitorDisplay::zoom(double newViewTime)
{
    const double centre = startTime + 0.5 * viewTime;
    setViewTime(newViewTime);
    startTime = centre - 0.5 * viewTime;
}

void TSignalMonitorDisplay::keyPressEvent(QKeyEvent* event)
{
    if (!signal) {
        event->ignore();
        return;
    }
    const double duration = signal->getDuration();
    switch (event->key()) {
    case Qt::Key_Plus:
        if (paper::canZoomIn(viewSpan))
            zoom(paper::zoomedInViewTime(viewTime));
        break;
    case Qt::Key_Minus:
        if (paper::canZoomOut(viewSpan))
            zoom(paper::zoomedOutViewTime(viewTime));
        break;
    case Qt::Key_PageDown:
        for (int i = 0; i < 5 && startTime + viewSpan <= duration; ++i)
            setStartTime(startTime + 0.2 * viewSpan);
        break;
    case Qt::Key_PageUp:
        for (int i = 0; i < 5 && startTime > 0; ++i)
            setStartTime(startTime - 0.2 * viewSpan);
        break;
    case Qt::Key_Home:
        setStartTime(0);
        break;
    case Qt::Key_End:
        setStartTime(duration - viewSpan);
        break;
    case Qt::Key_Up:
        verticalOffset -= 1;
        changed();
        break;
    case Qt::Key_Down:
        verticalOffset += 1;
        changed();
        break;
    case Qt::Key_Right:
        setStartTime(paper::stepRight(startTime, viewSpan, duration));
        break;
    case Qt::Key_Left:
        setStartTime(paper::stepLeft(startTime, viewSpan));
        break;
    default:
        passKeyOn(event);
        event->ignore();
        return;
    }
    passKeyOn(event);
    event->accept();
}

void TSignalMonitorDisplay::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
}
