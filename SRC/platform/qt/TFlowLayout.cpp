/*
 * Lays its items out in rows that wrap where the given width ends, each item at its size hint.
 * arrange does all the work: heightForWidth calls it to measure only, and setGeometry calls it to
 * place. The layout owns its items and deletes them with itself. Empty items take no room
 * anywhere.
 */
#include "platform/qt/TFlowLayout.h"

#include <QWidget>

#include <algorithm>

TFlowLayout::TFlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), horizontal(horizontalSpacing), vertical(verticalSpacing)
{
}

TFlowLayout::~TFlowLayout()
{
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void TFlowLayout::addItem(QLayoutItem* item)
{
    items.append(item);
}

int TFlowLayout::count() const
{
    return static_cast<int>(items.size());
}

QLayoutItem* TFlowLayout::itemAt(int index) const
{
    // Out of range answers null rather than failing, as callers that walk itemAt until null need.
    return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}

QLayoutItem* TFlowLayout::takeAt(int index)
{
    return index >= 0 && index < items.size() ? items.takeAt(index) : nullptr;
}

Qt::Orientations TFlowLayout::expandingDirections() const
{
    // No expanding direction: the layout never asks for more room than its items' hints.
    return {};
}

bool TFlowLayout::hasHeightForWidth() const
{
    return true;
}

int TFlowLayout::heightForWidth(int width) const
{
    // A zero-height rectangle suffices, since arrange uses only the width and the left and top.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize TFlowLayout::minimumSize() const
{
    // As narrow as the widest item: every other one can go to a row below.
    QSize least;
    for (const QLayoutItem* item : items) {
        if (!item->isEmpty()) least = least.expandedTo(item->sizeHint());
    }
    const QMargins m = contentsMargins();
    return least + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TFlowLayout::sizeHint() const
{
    // One row.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items) {
        if (item->isEmpty()) continue;
        if (width > 0) width += horizontal;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void TFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int TFlowLayout::arrange(const QRect& rect, bool place) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    // The items of the current row, placed once the row's height is known
    // so each stands centred on it.
    QList<QPair<QLayoutItem*, QPoint>> row;
    const auto closeRow = [&] {
        if (place) {
            for (const auto& [item, at] : row) {
                const QSize size = item->sizeHint();
                // Centred on the row: in a row 20 high, an item 14 high is placed 3 below the
                // row's top.
                item->setGeometry(QRect(QPoint(at.x(), at.y() + (rowHeight - size.height()) / 2), size));
            }
        }
        row.clear();
    };
    for (QLayoutItem* item : items) {
        if (item->isEmpty()) continue;
        const QSize size = item->sizeHint();
        // right() is x + width - 1, hence the + 1. With area x 0, width 100 and spacing 4, items
        // 60 and 40 wide: the second starts at 64 and 64 + 40 > 100, so it wraps. A row's first
        // item is never moved on, so an item wider than the area gets a row of its own.
        if (!row.isEmpty() && x + size.width() > area.right() + 1) {
            closeRow();
            x = area.x();
            y += rowHeight + vertical;
            rowHeight = 0;
        }
        row.append({item, QPoint(x, y)});
        x += size.width() + horizontal;
        rowHeight = std::max(rowHeight, size.height());
    }
    closeRow();
    const QMargins m = contentsMargins();
    // y is the last row's top, and area's top already includes the top margin. With no items the
    // answer is the top and bottom margins alone.
    return y + rowHeight - rect.y() + m.bottom();
}
