#pragma once
// Whether the texts of a list or tree read whole: each text, with the
// margins the style keeps around an item and, in the tree's column, the
// indentation of its level, fits the width its column has on the screen;
// so does each column title.
#include <QFontMetricsF>
#include <QHeaderView>
#include <QStringList>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtMath>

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

}  // namespace textfits
