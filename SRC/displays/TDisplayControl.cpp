/*
 * Implements the base shared by the drawing controls. It keeps the host's colour list, the
 * built-in defaults and the channel-visibility flags, and routes every change through changed().
 * By default changed() only calls updateGraphic(), which runs draw() into the off-screen `graphic`
 * and then asks Qt for a repaint. paintEvent only copies that image, resizeEvent rebuilds it at
 * the new size, and a focus change triggers a full redraw. A double click reaches the host as
 * OnDblClick, and a key a subclass handled as OnKeyDown.
 */
#include "displays/TDisplayControl.h"

#include "displays/TColorCode.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

TDisplayControl::TDisplayControl(QWidget* parent, std::vector<TColorCode::TEntry> defaults)
    : QWidget(parent), colorCode(defaults), defaultColors(std::move(defaults))
{
    // The flag array has no initialiser, so all sixteen channels are set visible here.
    visibleChannels.fill(true);
    // The controls take arrow keys and characters while focused, also inside
    // dialogs; a click or Tab gives them the focus.
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt the widget paints its whole area itself, so Qt does not clear the background before
    // paintEvent copies the graphic over it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TDisplayControl::~TDisplayControl() = default;

void TDisplayControl::setColorCode(const std::string& key, int color)
{
    colorCode.set(key, color);
    changed();
}

int TDisplayControl::builtInColor(const std::string& key, int fallback) const
{
    for (const TColorCode::TEntry& entry : defaultColors) {
        if (sameColorKey(entry.key, key))
            return entry.color;
    }
    return fallback;
}

int TDisplayControl::fixedColor(const std::string& key) const
{
    // A value the host stored wins; otherwise the built-in colour, and 0 when the control has no
    // built-in entry either.
    return colorCode.color(key, builtInColor(key, 0));
}

bool TDisplayControl::getVisibleChannel(int channel) const
{
    return channel >= 0 && channel < channelSlots && visibleChannels[channel];
}

void TDisplayControl::setVisibleChannel(int channel, bool visible)
{
    if (channel < 0 || channel >= channelSlots || visibleChannels[channel] == visible)
        return;
    visibleChannels[channel] = visible;
    changed();
}

int TDisplayControl::getVisibleChannelCount() const
{
    return static_cast<int>(visibleChannelList().size());
}

std::vector<int> TDisplayControl::visibleChannelList() const
{
    std::vector<int> out;
    // Clamped to the sixteen flags, so a signal with 20 channels yields indices from 0..15 only
    // and never reads past the array.
    const int shown = std::min(shownChannelCount(), static_cast<int>(channelSlots));
    for (int c = 0; c < shown; ++c) {
        if (visibleChannels[c])
            out.push_back(c);
    }
    return out;
}

void TDisplayControl::changed()
{
    updateGraphic();
}

void TDisplayControl::updateGraphic()
{
    draw();
    update();
}

void TDisplayControl::resizeGraphic(int width, int height)
{
    // At least 1×1, so the image is never null, even while the widget has zero size.
    graphic = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    graphic.fill(Qt::white);
}

void TDisplayControl::passKeyOn(QKeyEvent* event)
{
    emit OnKeyDown(this, event->key(), event->modifiers());
}

void TDisplayControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!graphic.isNull())
        painter.drawImage(0, 0, graphic);
}

void TDisplayControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    resizeGraphic(width(), height());
}

void TDisplayControl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The selection is drawn differently while the control has the focus.
    changed();
}

void TDisplayControl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    changed();
}

void TDisplayControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
    emit OnDblClick(this);
}
