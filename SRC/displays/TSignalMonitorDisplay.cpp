/*
 * Draws the live sweep monitor incrementally. changed() drops the cached grid image and marks the
 * picture unprepared. draw() then rebuilds or recopies the grid and collects trace and cursor runs
 * through plotRun into newRuns. paintRuns rewrites only the columns whose runs differ from the
 * last drawing, and the lead names are then drawn on top with their rectangles kept for the next
 * pass. sweep::page decides between two trace paths: expanded, which joins samples with lines, and
 * compressed, which plots a min/max envelope per column.
 */
#include "displays/TSignalMonitorDisplay.h"

#include "displays/PaperNavigation.h"
#include "displays/Raster.h"
#include "platform/qt/Colors.h"
#include "signal/TChannel.h"
#include "signal/TSignal.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The monitor's corner dots are light grey whatever the grid colour is.
constexpr int monitorDotColor = 0xC0C0C0;

} // namespace

// Uses the key list with "WeakSignal", which the expanded path uses for its cursor.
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
    // Nulling the cached grid makes the size check in drawGrid fail, so the grid is rebuilt before
    // the next picture.
    gridGraphic = QImage();
    picturePrepared = false;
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
    if (!signal || viewSpan == 0)
        return;
    // plotRun clips against these captured sizes, and newRuns must start empty because paintRuns
    // swaps it with the previous drawing's runs.
    newRuns.clear();
    runWidth = graphic.width();
    runHeight = graphic.height();
    drawSignal();
    // Runs are painted before the names, so the labels always end up on top of the traces.
    paintRuns();
    QPainter painter(&graphic);
    // The label rectangles collected here tell the next paintRuns which areas to restore and which
    // columns to force.
    drawNameLabels(painter, &drawnLabels);
}

void TSignalMonitorDisplay::groupByColumn(std::vector<TRun>& runs, std::vector<int>& offsets,
                                          int columns)
{
    // A stable counting sort keeps each column's runs in drawing order.
    offsets.assign(static_cast<std::size_t>(columns) + 1, 0);
    // Stable counting sort by column. For runs with x = 2, 0, 2 and three columns, the counts give
    // offsets [0,1,0,2], which the prefix sums turn into [0,1,1,3]. The run at x 0 then lands in
    // slot 0 and the two x-2 runs land in slots 1 and 2, in their original order.
    for (const TRun& run : runs)
        ++offsets[static_cast<std::size_t>(run.x) + 1];
    for (int j = 0; j < columns; ++j)
        offsets[j + 1] += offsets[j];
    // sortNext holds the next free slot of each column, starting at that column's offset.
    sortNext.assign(offsets.begin(), offsets.end() - 1);
    sortBuffer.resize(runs.size());
    for (const TRun& run : runs)
        sortBuffer[static_cast<std::size_t>(sortNext[run.x]++)] = run;
    // The sorted runs take the place of the input, and sortBuffer keeps the old storage for reuse
    // in the next drawing.
    runs.swap(sortBuffer);
}

void TSignalMonitorDisplay::paintRuns()
{
    const int width = graphic.width();
    groupByColumn(newRuns, newOffsets, width);
    // An empty old-offset table gives every column an empty old range, so every column's new runs
    // are drawn.
    if (drawnOffsets.size() != newOffsets.size())
        drawnOffsets.assign(newOffsets.size(), 0);

    // Columns under the lead names are always repainted: the names are
    // drawn again over them, and antialiased text must not be blended twice.
    std::vector<char> forced(static_cast<std::size_t>(width), 0);
    const QRect bounds = graphic.rect();
    for (const QRect& label : drawnLabels) {
        const QRect r = label.intersected(bounds);
        for (int x = r.left(); x <= r.right(); ++x)
            forced[static_cast<std::size_t>(x)] = 1;
    }

    // Both images share size and format through drawGrid, so one stride, counted in 4-byte RGB32
    // pixels, indexes both.
    QRgb* const pixels = reinterpret_cast<QRgb*>(graphic.bits());
    const QRgb* const grid = reinterpret_cast<const QRgb*>(gridGraphic.constBits());
    const qsizetype stride = graphic.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    // Restores the grid under the previous labels before any column work, so the new traces and
    // labels are not drawn over old text.
    for (const QRect& label : drawnLabels) {
        const QRect r = label.intersected(bounds);
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::copy(grid + y * stride + r.left(), grid + y * stride + r.right() + 1,
                      pixels + y * stride + r.left());
    }
    drawnLabels.clear();

    // std::equal with four pointers also compares the lengths, so a column is skipped only when
    // its old and new runs match exactly.
    for (int x = 0; x < width; ++x) {
        const TRun* oldBegin = drawnRuns.data() + drawnOffsets[x];
        const TRun* oldEnd = drawnRuns.data() + drawnOffsets[x + 1];
        const TRun* newBegin = newRuns.data() + newOffsets[x];
        const TRun* newEnd = newRuns.data() + newOffsets[x + 1];
        if (!forced[static_cast<std::size_t>(x)] && std::equal(oldBegin, oldEnd, newBegin, newEnd))
            continue;
        // Old runs are erased back to the grid before the new runs are painted; the other order
        // would wipe new pixels where old and new runs overlap.
        for (const TRun* run = oldBegin; run != oldEnd; ++run) {
            for (qsizetype at = run->top * stride + x; at <= run->bottom * stride + x; at += stride)
                pixels[at] = grid[at];
        }
        for (const TRun* run = newBegin; run != newEnd; ++run) {
            for (qsizetype at = run->top * stride + x; at <= run->bottom * stride + x; at += stride)
                pixels[at] = run->color;
        }
    }
    // The current runs become the reference for the next drawing; newRuns now holds the old ones
    // and is cleared at the start of draw().
    drawnRuns.swap(newRuns);
    drawnOffsets.swap(newOffsets);
}

void TSignalMonitorDisplay::drawGrid()
{
    if (!signal || viewSpan == 0)
        return;
    // Rebuilds when the size or format differs, which includes the null image left by changed().
    if (gridGraphic.size() != graphic.size() || gridGraphic.format() != graphic.format()) {
        gridGraphic = QImage(graphic.size(), graphic.format());
        gridGraphic.fill(toQColor(backgroundColor));
        drawPaperGrid(gridGraphic, monitorDotColor);
        // A new grid means the picture must be refilled from it, not patched.
        picturePrepared = false;
    }
    if (!picturePrepared) {
        // A plain byte copy is valid because gridGraphic was created with the graphic's size and
        // format.
        std::copy(gridGraphic.constBits(), gridGraphic.constBits() + gridGraphic.sizeInBytes(),
                  graphic.bits());
        // The picture is now grid only, so the record of drawn runs and labels is emptied to
        // match.
        drawnRuns.clear();
        drawnOffsets.assign(static_cast<std::size_t>(graphic.width()) + 1, 0);
        drawnLabels.clear();
        picturePrepared = true;
    }
}

void TSignalMonitorDisplay::drawSignal()
{
    if (!signal || viewSpan == 0 || getVisibleChannelCount() == 0)
        return;
    const sweep::TPage page = currentPage();
    // A page with no samples draws no trace and no cursor.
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
    // dx is pixels per sample: 1000 px over 250 samples gives dx 4, which is enough to enable the
    // sample marks below.
    const double dx = static_cast<double>(width) / page.count;
    const paper::TSampleScale scale = sampleScale();
    const std::vector<int> channels = visibleChannelList();
    const std::vector<int> rows = baselines();
    const QRgb trace = toQColor(signalColor).rgb();
    const auto plot = [&](int x, int top, int bottom) { plotRun(x, top, bottom, trace); };

    for (std::size_t c = 0; c < channels.size(); ++c) {
        const int channel = channels[c];
        const int y0 = rows[c];
        if (interpolateMode == imCubic) {
            // Ahead of the sweep the samples read 0: the trace lies on the
            // baseline there, and the previous page is not shown.
            resampleIn.resize(static_cast<std::size_t>(page.count) + 3);
            resampleOut.resize(static_cast<std::size_t>(width));
            signal->getSamples(channel, page.first - 1, page.count + 3, resampleIn.data());
            // Slot k - first + 1 holds sample k; slot 0 is the sample before the page. With first
            // 500, count 250 and last 600, slots 102 to 251 are set to 0.
            for (int k = page.first; k <= page.first + page.count + 1; ++k) {
                if (k > page.last)
                    resampleIn[static_cast<std::size_t>(k - page.first + 1)] = 0.0;
            }
            sweep::cubicResample(resampleIn.data(), page.count, width, resampleOut.data());
            // Each resampled column is joined to the one before it, so the trace has no gaps when
            // the values jump.
            int previous = paper::valueToY(scale, y0, resampleOut[0], 0.0);
            for (int i = 1; i < width; ++i) {
                const int y = paper::valueToY(scale, y0, resampleOut[i], 0.0);
                raster::columnLine(i - 1, previous, i, y, plot);
                previous = y;
            }
            // The cubic path has drawn the whole width, so the linear path below is skipped.
            continue;
        }
        // The newest part of the page, from the left edge to the sweep.
        int k = page.first;
        double x = 0.0;
        int px = 0;
        // The first sample is plotted on its own so that a page holding a single sample still
        // shows a dot.
        int py = paper::countToY(scale, y0, signal->getSample(channel, k), 0);
        plot(0, py, py);
        // x accumulates as a double and is truncated per sample, so rounding errors do not build
        // up across the page.
        while (k < page.last) {
            ++k;
            x += dx;
            const int nx = static_cast<int>(x);
            const int ny = paper::countToY(scale, y0, signal->getSample(channel, k), 0);
            raster::columnLine(px, py, nx, ny, plot);
            px = nx;
            py = ny;
        }
        // The page before, from the sweep to the right edge; not joined to
        // the newest part.
        k -= page.count;
        // The old part restarts at the sweep column from a fresh point; it is not linked to the
        // newest sample.
        px = static_cast<int>(x);
        py = paper::countToY(scale, y0, signal->getSample(channel, k), 0);
        while (k < page.first + page.count && x <= width) {
            ++k;
            x += dx;
            const int nx = static_cast<int>(x);
            const int ny = paper::countToY(scale, y0, signal->getSample(channel, k), 0);
            raster::columnLine(px, py, nx, ny, plot);
            px = nx;
            py = ny;
        }
    }

    // Each mark is 3 px wide, so with at least 4 px per sample the marks never touch.
    if (sampleMarks && dx >= 4) {
        for (std::size_t c = 0; c < channels.size(); ++c) {
            for (int k = page.first; k < page.first + page.count; ++k) {
                const int x = static_cast<int>((k - page.first) * dx);
                const int y = paper::countToY(scale, rows[c], signal->getSample(channels[c], k), 0);
                for (int i = -1; i <= 1; ++i)
                    plot(x + i, y - 1, y + 1);
            }
        }
    }

    // The cursor is a full-height run in the "WeakSignal" colour, queued like the traces so
    // paintRuns clears it when it moves.
    const int cursor = sweep::expandedCursorX(page, width);
    plotRun(cursor, 0, graphic.height() - 1, toQColor(fixedColor("WeakSignal")).rgb());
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
    // Reserves one run per channel and column, plus one for the cursor.
    newRuns.reserve(channels.size() * static_cast<std::size_t>(width) + 1);
    for (std::size_t c = 0; c < channels.size(); ++c) {
        // Columns beyond the newest sample take the page before (wrap).
        signal->getChannel(channels[c])->getEnvelope(page.first, page.count, mins.data(),
                                                     maxs.data(), 0, width, true);
        const int y0 = rows[c];
        for (int j = 0; j < width; ++j) {
            const int ya = paper::countToY(scale, y0, mins[j], 0);
            const int yb = paper::countToY(scale, y0, maxs[j], 0);
            // countToY can map the minimum above or below the maximum, so min and max put the
            // run's top above its bottom.
            plotRun(j, std::min(ya, yb), std::max(ya, yb), trace);
        }
    }
    // Unlike the expanded path, the compressed cursor uses the trace colour.
    const int cursor = sweep::compressedCursorX(page, signal->getSampleCount(), width);
    plotRun(cursor, 0, graphic.height() - 1, trace);
}

void TSignalMonitorDisplay::resizeGraphic(int width, int height)
{
    // The base reallocates the graphic; changed() then drops the grid cache so it is rebuilt at
    // the new size and redraws.
    TPaperDisplay::resizeGraphic(width, height);
    picturePrepared = false;
    changed();
}

void TSignalMonitorDisplay::zoom(double newViewTime)
{
    // Keeps the centre: with startTime 10 and viewTime 10 the centre is 15, and zooming to 5 s
    // sets startTime to 12.5. The new startTime is computed from viewTime after setViewTime has
    // clamped it.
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
        // Up to five steps of 20% of the span, stopping once the window's end passes the duration;
        // each step redraws.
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
        // One millimetre of paper per key press; a negative offset moves the traces up.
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
        // Unhandled keys are still passed on, then ignored so the parent widget can handle them.
        passKeyOn(event);
        event->ignore();
        return;
    }
    passKeyOn(event);
    event->accept();
}

void TSignalMonitorDisplay::mousePressEvent(QMouseEvent* event)
{
    // Taking focus on a click lets the navigation keys reach keyPressEvent.
    QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
}
