#include "platform/qt/ItemViews.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace itemviews {
namespace {

// The width a column needs for its title (when titles show) and its texts.
int neededWidth(const QTreeView& view, int column)
{
    const int title = view.isHeaderHidden() ? 0 : view.header()->sectionSizeHint(column);
    // The tree's own measure (its texts, with the indentation of their
    // level in the tree's column) is public through the base class only.
    const QAbstractItemView& items = view;
    return std::max(title, items.sizeHintForColumn(column));
}

// Keeps the view at least as wide as columns, its frame and a vertical
// scroll bar.
void keepWidth(QTreeView& view, int columns)
{
    const int scrollBar = view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view.verticalScrollBar());
    const int needed = columns + 2 * view.frameWidth() + scrollBar;
    if (needed > view.minimumWidth()) view.setMinimumWidth(needed);
}

}  // namespace

void widenColumns(QTreeView& view)
{
    for (int c = 0; c < view.header()->count(); ++c) {
        const int needed = neededWidth(view, c);
        if (needed > view.columnWidth(c)) view.setColumnWidth(c, needed);
    }
}

void fitWidthToTexts(QTreeView& view)
{
    int columns = 0;
    for (int c = 0; c < view.header()->count(); ++c)
        if (!view.isColumnHidden(c)) columns += neededWidth(view, c);
    keepWidth(view, columns);
}

void fitWidthToColumns(QTreeView& view)
{
    int last = -1;
    for (int c = 0; c < view.header()->count(); ++c)
        if (!view.isColumnHidden(c)) last = c;
    int columns = 0;
    for (int c = 0; c < last; ++c)
        if (!view.isColumnHidden(c)) columns += view.columnWidth(c);
    // A stretched last column fills what is left yet keeps the width it was
    // last given: it is given what its texts need, so that the list counted
    // here is the one drawn and no column scrolls sideways.
    if (last >= 0 && view.header()->stretchLastSection()) {
        view.setColumnWidth(last, neededWidth(view, last));
    }
    if (last >= 0) columns += view.columnWidth(last);
    keepWidth(view, columns);
}

}  // namespace itemviews
