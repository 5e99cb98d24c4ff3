#include "platform/qt/ItemViews.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QEvent>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

#include <algorithm>

namespace itemviews {
namespace {

// The width a column needs for its title (when titles show) and its texts.
// The view's own measure (a tree's texts with the indentation of their
// level in the tree's column; a table's with its grid line) is public
// through the base class only.
int neededWidth(const QAbstractItemView& view, const QHeaderView& header, int column)
{
    const int title = header.isHidden() ? 0 : header.sectionSizeHint(column);
    return std::max(title, view.sizeHintForColumn(column));
}

int neededWidth(const QTreeView& view, int column)
{
    return neededWidth(view, *view.header(), column);
}

// Keeps the view at least as wide as columns, its frame and a vertical
// scroll bar.
void keepWidth(QTreeView& view, int columns)
{
    const int scrollBar = view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view.verticalScrollBar());
    const int needed = columns + 2 * view.frameWidth() + scrollBar;
    if (needed > view.minimumWidth()) view.setMinimumWidth(needed);
}

// Keeps a table's columns whole and one of them as wide as the room the
// others leave; lives as the view's child, so it goes with the view.
class TWholeColumns : public QObject {
public:
    static constexpr const char* kName = "itemviews.wholeColumns";

    explicit TWholeColumns(QTableView& view) : QObject(&view), view(view)
    {
        setObjectName(kName);
        // The viewport's size follows the view's and the scroll bars'; its
        // font follows the view's (a screen that scales its texts).
        view.viewport()->installEventFilter(this);
        connect(view.horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section) {
            if (section != free) fit();
        });
    }
    void set(int freeColumn, int freeLeast)
    {
        free = freeColumn;
        least = freeLeast;
        fit();
    }
    void fit()
    {
        if (fitting) return;
        fitting = true;
        const QHeaderView& header = *view.horizontalHeader();
        int others = 0;
        for (int c = 0; c < header.count(); ++c) {
            if (c == free || view.isColumnHidden(c)) continue;
            const int needed = neededWidth(view, header, c);
            if (needed > view.columnWidth(c)) view.setColumnWidth(c, needed);
            others += view.columnWidth(c);
        }
        if (free >= 0 && free < header.count()) {
            // No more than the room left: the figures beside it stay in view
            // where the room is short, and the text is cut only then.
            const int width = std::max(least, view.viewport()->width() - others);
            if (width != view.columnWidth(free)) view.setColumnWidth(free, width);
        }
        fitting = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) fit();
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView& view;
    int free = -1;
    int least = 0;
    bool fitting = false;
};

}  // namespace

void keepColumnsWhole(QTableView& view, int freeColumn, int least)
{
    // Only this helper names a child so; it carries no meta-object of its own.
    auto* whole = static_cast<TWholeColumns*>(view.findChild<QObject*>(TWholeColumns::kName, Qt::FindDirectChildrenOnly));
    if (!whole) whole = new TWholeColumns(view);
    whole->set(freeColumn, least);
}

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
