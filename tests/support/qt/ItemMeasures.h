#pragma once
// Counts what a view's delegate is asked to measure: a column fitted to its
// texts asks it the size of every text of the column, a view drawn only
// to paint them.
#include <QAbstractItemView>
#include <QStyledItemDelegate>

namespace itemmeasures {

class TMeasures : public QStyledItemDelegate {
public:
    // Becomes the view's delegate, and goes with it.
    explicit TMeasures(QAbstractItemView& view) : QStyledItemDelegate(&view) { view.setItemDelegate(this); }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ++count;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    mutable long count = 0;
};

}  // namespace itemmeasures
