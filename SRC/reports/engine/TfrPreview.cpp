/*
 * Shows a prepared report's sheets in a scroll area, each drawn once into a cached image at the
 * current scale and painted centred on the desk, or scrolled when larger than the viewport.
 * pixelsPerTenth derives the scale from the zoom mode and the current sheet's paper size;
 * pageSize, contentSize and pageRect all build on it. Each change of report, page, zoom or
 * viewport size goes through relayout, which resets the scroll ranges from contentSize and drops
 * both cached images.
 */
#include "reports/engine/TfrPreview.h"

#include "platform/qt/QtStartup.h"
#include "reports/engine/TfrPrinting.h"
#include "reports/engine/TfrRenderer.h"
#include "reports/engine/TfrReport.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

TfrPreview::TfrPreview(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
}

void TfrPreview::setReport(TfrReport* report)
{
    shown = report;
    // Keeps the current page within the new report's sheets; with no sheets it becomes 0.
    current = std::clamp(current, 0, std::max(0, pageCount() - 1));
    relayout();
}

int TfrPreview::pageCount() const { return shown ? shown->preparedPageCount() : 0; }

void TfrPreview::setCurrentPage(int page)
{
    const int clamped = std::clamp(page, 0, std::max(0, pageCount() - 1));
    // A request that clamps to the page already shown, such as next() on the last one, neither
    // relayouts nor emits pageChanged.
    if (clamped == current) return;
    current = clamped;
    relayout();
    // A newly chosen page starts scrolled to its top.
    verticalScrollBar()->setValue(0);
    emit pageChanged(current);
}

double TfrPreview::pixelsPerTenth() const
{
    const double screen = screenPixelsPerMm(this) / 10.0;  // pixels per tenth of a mm at 100 %
    // The report may have been prepared again (with fewer sheets, or none
    // after a failure) since it was handed over.
    if (!shown || current >= pageCount()) return screen * percent / 100.0;
    const TfrPreparedPage& sheet = shown->preparedPage(current);
    // The desk margin is taken off each side, and each dimension is kept at least 1 pixel so the
    // fitting modes never divide by zero or go negative.
    const QSize room = viewport()->size() - QSize(2 * kDesk, 2 * kDesk);
    const double w = std::max(1, room.width());
    const double h = std::max(1, room.height());
    switch (zoomMode) {
    case TMode::Percent: return screen * percent / 100.0;
    // The smaller ratio makes both dimensions fit: a 600 by 800 room on a 2100 by 2970 sheet gives
    // min(0.286, 0.269), so 0.269.
    case TMode::WholePage: return std::min(w / sheet.paperWidth, h / sheet.paperHeight);
    // The scroll bar's width is kept free so the sheet still fits across once a vertical scroll
    // bar shows.
    case TMode::PageWidth: return (w - style()->pixelMetric(QStyle::PM_ScrollBarExtent)) / sheet.paperWidth;
    case TMode::TwoPages: {
        int width = sheet.paperWidth;
        int height = sheet.paperHeight;
        if (current + 1 < pageCount()) {
            const TfrPreparedPage& other = shown->preparedPage(current + 1);
            width += other.paperWidth;
            height = std::max(height, other.paperHeight);
        }
        // Two sheets side by side with one kDesk gap between them; with no next sheet only the
        // current one is fitted.
        return std::min((w - kDesk) / width, h / height);
    }
    }
    return screen;
}

double TfrPreview::zoom() const
{
    // Turned back into a percent of real size, so the fitting modes report the percent they came
    // to.
    return pixelsPerTenth() / (screenPixelsPerMm(this) / 10.0) * 100.0;
}

void TfrPreview::setZoom(double value)
{
    percent = std::clamp(value, 1.0, 1000.0);
    setMode(TMode::Percent);
}

void TfrPreview::setMode(TMode mode)
{
    zoomMode = mode;
    relayout();
    emit zoomChanged(zoom());
}

bool TfrPreview::print() { return shown && frprint::printWithDialog(*shown, this); }

QSize TfrPreview::pageSize(int index) const
{
    if (!shown || index < 0 || index >= pageCount()) return {};
    const TfrPreparedPage& sheet = shown->preparedPage(index);
    const double scale = pixelsPerTenth();
    // At least 1 pixel each way, so a shown page's image and rectangle are never empty.
    return QSize(std::max(1, static_cast<int>(std::lround(sheet.paperWidth * scale))),
                 std::max(1, static_cast<int>(std::lround(sheet.paperHeight * scale))));
}

QSize TfrPreview::contentSize() const
{
    QSize size = pageSize(current);
    if (zoomMode == TMode::TwoPages && current + 1 < pageCount()) {
        const QSize second = pageSize(current + 1);
        size = QSize(size.width() + kDesk + second.width(), std::max(size.height(), second.height()));
    }
    return size + QSize(2 * kDesk, 2 * kDesk);
}

QRect TfrPreview::pageRect(int index) const
{
    // The page after the current one has a place only in two-page mode, and only when it exists.
    const bool second = zoomMode == TMode::TwoPages && index == current + 1 && index < pageCount();
    if (index != current && !second) return {};
    const QSize content = contentSize();
    const QSize room = viewport()->size();
    // Centred while smaller than the viewport, scrolled otherwise.
    const int left = content.width() < room.width() ? (room.width() - content.width()) / 2 : -horizontalScrollBar()->value();
    const int top = content.height() < room.height() ? (room.height() - content.height()) / 2 : -verticalScrollBar()->value();
    QPoint origin(left + kDesk, top + kDesk);
    if (second) origin.rx() += pageSize(current).width() + kDesk;
    return QRect(origin, pageSize(index));
}

const QImage& TfrPreview::pageImage(int index) const
{
    // Slot 0 caches the current page and slot 1 the page beside it in two-page mode.
    const int slot = index == current ? 0 : 1;
    const QSize size = pageSize(index);
    // Drawn again when the slot holds another page or the scale has changed its pixel size.
    if (cachePage[slot] != index || cache[slot].size() != size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        frrender::drawSheet(painter, shown->preparedPage(index), QRectF(QPointF(0, 0), QSizeF(size)), false);
        painter.end();
        cache[slot] = std::move(image);
        cachePage[slot] = index;
    }
    return cache[slot];
}

void TfrPreview::relayout()
{
    // Marks both slots empty so the next paint draws at the new scale.
    cachePage[0] = cachePage[1] = -1;
    const QSize content = contentSize();
    const QSize room = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - room.width()));
    horizontalScrollBar()->setPageStep(room.width());
    verticalScrollBar()->setRange(0, std::max(0, content.height() - room.height()));
    verticalScrollBar()->setPageStep(room.height());
    verticalScrollBar()->setSingleStep(std::max(1, room.height() / 20));
    viewport()->update();
}

void TfrPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    // The viewport's own dark fill is all that shows when there is no sheet to draw.
    if (!shown || current >= pageCount()) return;
    for (int index : {current, current + 1}) {
        const QRect rect = pageRect(index);
        if (rect.isEmpty()) continue;
        // A shadow offset 3 pixels down and right, painted before the page covers most of it.
        painter.fillRect(rect.translated(3, 3), palette().color(QPalette::Shadow));
        painter.drawImage(rect.topLeft(), pageImage(index));
        painter.setPen(palette().color(QPalette::Mid));
        // Shrunk by one pixel so the outline lies inside the page rectangle.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

void TfrPreview::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// Only a repaint is needed: pageRect reads the scroll bar values itself.
void TfrPreview::scrollContentsBy(int, int) { viewport()->update(); }

void TfrPreview::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    // Page keys move between sheets rather than scrolling within one.
    case Qt::Key_PageDown: next(); break;
    case Qt::Key_PageUp: prev(); break;
    case Qt::Key_Home: first(); break;
    case Qt::Key_End: last(); break;
    default: QAbstractScrollArea::keyPressEvent(event);
    }
}
