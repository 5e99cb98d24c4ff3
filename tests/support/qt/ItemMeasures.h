#pragma once
// Counts what a view's delegate is asked to measure (a column fitted to its
// texts asks it the size of every text of the column, a view drawn only
// to paint them) and the paints a widget receives.
#include <QAbstractItemView>
#include <QEvent>
#include <QStyledItemDelegate>
#include <QWidget>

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

class TPaints : public QObject {
public:
    explicit TPaints(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    long count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

}  // namespace itemmeasures
