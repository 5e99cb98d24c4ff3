#include "platform/qt/ItemViews.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <vector>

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
//
// The texts are measured only when they or the font change, and a hidden
// view's when it is shown: a resize only shares the room out again. The
// widths are set as the view lays its viewport out, before it is drawn,
// and without the view's own news of a resized column, which would draw it
// a second time: the resize that follows draws all of it anyway.
class TWholeColumns : public QObject {
public:
    static constexpr const char* kName = "itemviews.wholeColumns";

    explicit TWholeColumns(QTableView& view) : QObject(&view), view(view), viewport(view.viewport())
    {
        setObjectName(kName);
        // Shown, and a new font once its children (the header among them)
        // have taken it.
        view.installEventFilter(this);
        // The viewport's size follows the view's and the scroll bars'; the
        // view hears of it after this filter.
        viewport->installEventFilter(this);
        // A free text cut in its title as in its rows reads as cut.
        view.horizontalHeader()->setTextElideMode(Qt::ElideRight);
        // A column set by the program or by hand keeps that width (its texts'
        // if they need more) where the room allows.
        connect(view.horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
            if (fitting || section == free || section >= static_cast<int>(wanted.size())) return;
            wanted[section] = given[section] = size;
            fit(false);
        });
    }
    void set(int freeColumn)
    {
        free = freeColumn;
        textsChanged();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Compared with the viewport as it was made: the view's own calls
        // are not to be made while it goes, and its children still send
        // their news then.
        if (watched == viewport) {
            if (event->type() == QEvent::Resize) fit(true);
        } else if (event->type() == QEvent::FontChange) {
            textsChanged();
        } else if (event->type() == QEvent::Show && unmeasured) {
            measure();
            fit(false);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void textsChanged()
    {
        const int count = view.horizontalHeader()->count();
        wanted.resize(count, 0);
        needed.resize(count, 0);
        given.resize(count, -1);
        // A width set since the last fit is the one the column keeps where
        // the room allows.
        for (int c = 0; c < count; ++c)
            if (view.columnWidth(c) != given[c]) wanted[c] = view.columnWidth(c);
        // The least a free text keeps: a couple of letters and "…", with
        // the margins and the grid line of its cell.
        const QFontMetrics metrics(view.font());
        const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
        least = 2 * metrics.averageCharWidth() + metrics.horizontalAdvance(QChar(0x2026)) + 2 * margin + 1;
        if (view.isVisible()) measure();
        else unmeasured = true;
        fit(false);
    }
    void measure()
    {
        unmeasured = false;
        const QHeaderView& header = *view.horizontalHeader();
        for (int c = 0; c < static_cast<int>(needed.size()); ++c)
            needed[c] = c == free || view.isColumnHidden(c) ? 0 : neededWidth(view, header, c);
    }
    // The free column takes the room the others leave. Where it is short
    // the free column gives it up first, down to its least, then the others
    // what they have beyond their texts, so they stay whole in view as long
    // as they fit at all.
    void fit(bool laidOut)
    {
        QHeaderView& header = *view.horizontalHeader();
        const int count = std::min(header.count(), static_cast<int>(wanted.size()));
        const bool hasFree = free >= 0 && free < count && !view.isColumnHidden(free);
        std::vector<int> widths(count, 0);
        int others = 0;
        int surplus = 0;
        for (int c = 0; c < count; ++c) {
            widths[c] = std::max(wanted[c], needed[c]);
            if (c == free || view.isColumnHidden(c)) continue;
            others += widths[c];
            surplus += widths[c] - needed[c];
        }
        if (hasFree) {
            const int room = view.viewport()->width();
            widths[free] = std::max(least, room - others);
            // An unmeasured view knows no texts to keep whole.
            const int shortBy = unmeasured ? 0 : std::min(others + widths[free] - room, surplus);
            int spared = 0;
            int taken = 0;
            for (int c = 0; c < count && shortBy > 0; ++c) {
                if (c == free || view.isColumnHidden(c)) continue;
                spared += widths[c] - needed[c];
                const int upTo = static_cast<int>(static_cast<long long>(shortBy) * spared / surplus);
                widths[c] -= upTo - taken;
                taken = upTo;
            }
        }
        fitting = true;
        const QSignalBlocker quiet(laidOut ? &header : nullptr);
        for (int c = 0; c < count; ++c) {
            if (view.isColumnHidden(c) || (c == free && !hasFree)) continue;
            if (widths[c] != header.sectionSize(c)) header.resizeSection(c, widths[c]);
            given[c] = widths[c];
        }
        fitting = false;
    }

    QTableView& view;
    QWidget* const viewport;
    int free = -1;
    int least = 0;
    // Per column: the width set on it, which it keeps where the room allows
    // (its title's and texts' if they need more), the width they need, and
    // the width last given here.
    std::vector<int> wanted;
    std::vector<int> needed;
    std::vector<int> given;
    bool unmeasured = false;
    bool fitting = false;
};

}  // namespace

void keepColumnsWhole(QTableView& view, int freeColumn)
{
    // Only this helper names a child so; it carries no meta-object of its own.
    auto* whole = static_cast<TWholeColumns*>(view.findChild<QObject*>(TWholeColumns::kName, Qt::FindDirectChildrenOnly));
    if (!whole) whole = new TWholeColumns(view);
    whole->set(freeColumn);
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
