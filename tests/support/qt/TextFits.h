#pragma once
// Whether the texts of a list or tree read whole: each text, with the
// margins the style keeps around an item and, in the tree's column, the
// indentation of its level, fits the width its column has on the screen;
// so does each column title; a table's texts and the room it leaves empty.
// And whether a label's text reads whole.
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QStringList>
#include <QStyle>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtMath>

#include <algorithm>

namespace textfits {

// A text's width in whole pixels, its fractions of a pixel rounded up as a
// view lays its texts out.
inline int textWidth(const QFont& font, const QString& text)
{
    return qCeil(QFontMetricsF(font).horizontalAdvance(text));
}

inline int itemTextWidth(const QTreeWidget& tree, const QTreeWidgetItem& item, int column)
{
    const QFont font = item.data(column, Qt::FontRole).isValid() ? item.font(column) : tree.font();
    const int margin = tree.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tree) + 1;
    int indent = 0;
    if (column == tree.header()->logicalIndex(0)) {
        int depth = tree.rootIsDecorated() ? 1 : 0;
        for (const QTreeWidgetItem* up = item.parent(); up != nullptr; up = up->parent()) ++depth;
        indent = depth * tree.indentation();
    }
    return indent + textWidth(font, item.text(column)) + 2 * margin;
}

// The texts and titles wider than their column, each with the width it
// needs and the width it has.
inline QStringList cutTexts(const QTreeWidget& tree)
{
    QStringList cut;
    auto check = [&](const QString& text, int needed, int column) {
        if (needed > tree.columnWidth(column))
            cut << QStringLiteral("%1 (%2 > %3)").arg(text).arg(needed).arg(tree.columnWidth(column));
    };
    if (!tree.isHeaderHidden()) {
        const int margin = tree.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, tree.header());
        for (int c = 0; c < tree.columnCount(); ++c) {
            const QString title = tree.headerItem()->text(c);
            check(title, textWidth(tree.header()->font(), title) + 2 * margin, c);
        }
    }
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it)
        for (int c = 0; c < tree.columnCount(); ++c) check((*it)->text(c), itemTextWidth(tree, **it, c), c);
    return cut;
}

// The texts of a table wider than their column (less its grid line), each
// with the width it needs and the width it has.
inline QStringList cutTexts(const QTableWidget& table)
{
    QStringList cut;
    const int margin = table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
    const int grid = table.showGrid() ? 1 : 0;
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < table.columnCount(); ++c) {
            const QTableWidgetItem* item = table.item(r, c);
            if (!item || table.isColumnHidden(c)) continue;
            const QFont font = item->data(Qt::FontRole).isValid() ? item->font() : table.font();
            const int needed = textWidth(font, item->text()) + 2 * margin + grid;
            if (needed > table.columnWidth(c))
                cut << QStringLiteral("%1 (%2 > %3)").arg(item->text()).arg(needed).arg(table.columnWidth(c));
        }
    }
    return cut;
}

// The column of a table that holds the text in some row; -1 when none does.
inline int columnHolding(const QTableWidget& table, const QString& text)
{
    for (int r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < table.columnCount(); ++c)
            if (table.item(r, c) && table.item(r, c)->text() == text) return c;
    return -1;
}

// What a table with a column of free text (a comment) shows wrong: room
// left empty at the right of its columns, any other text cut, or the free
// text cut while the columns run past the view (the free column took room
// the other columns then lack).
inline QStringList freeTextFaults(const QTableWidget& table, int freeColumn)
{
    QStringList faults;
    int columns = 0;
    for (int c = 0; c < table.columnCount(); ++c)
        if (!table.isColumnHidden(c)) columns += table.columnWidth(c);
    const int room = table.viewport()->width();
    if (columns < room) faults << QStringLiteral("%1 px empty of %2").arg(room - columns).arg(room);
    for (const QString& cut : cutTexts(table)) {
        bool free = false;
        for (int r = 0; r < table.rowCount() && !free; ++r)
            free = table.item(r, freeColumn) && cut.startsWith(table.item(r, freeColumn)->text() + " (");
        if (!free || columns > room) faults << QStringLiteral("cut: %1").arg(cut);
    }
    return faults;
}

// The columns of a table other than its free text's that are not whole
// inside its view, each with where it runs and the view's width.
inline QStringList columnsOutOfView(const QTableWidget& table, int freeColumn)
{
    QStringList out;
    const int room = table.viewport()->width();
    for (int c = 0; c < table.columnCount(); ++c) {
        if (c == freeColumn || table.isColumnHidden(c)) continue;
        const int left = table.columnViewportPosition(c);
        if (left < 0 || left + table.columnWidth(c) > room) {
            const QTableWidgetItem* title = table.horizontalHeaderItem(c);
            out << QStringLiteral("%1 at %2 to %3 of %4 px")
                       .arg(title ? title->text() : QString::number(c))
                       .arg(left)
                       .arg(left + table.columnWidth(c))
                       .arg(room);
        }
    }
    return out;
}

// A label's text laid out as the label lays it out, wrapped only where the
// label wraps, against the room inside its margins: empty when it fits
// both ways, else what it needs and what it has. A label that does not
// wrap answers its own height for any width, so its height alone says
// nothing of a line cut at its right edge.
inline QString labelCut(const QLabel& label)
{
    QRect room = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(), -label.margin());
    const int indent = label.indent() >= 0 ? label.indent()
                       : label.frameWidth() > 0 ? label.fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2
                                                : 0;
    room.setWidth(room.width() - indent);
    const int flags = static_cast<int>(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0);
    const QRect needs = label.fontMetrics().boundingRect(QRect(room.topLeft(), QSize(room.width(), 1 << 20)), flags,
                                                         label.text());
    if (needs.width() <= room.width() && needs.height() <= room.height()) return {};
    return QStringLiteral("%1 needs %2x%3 px, has %4x%5")
        .arg(label.text())
        .arg(needs.width())
        .arg(needs.height())
        .arg(room.width())
        .arg(room.height());
}

}  // namespace textfits
