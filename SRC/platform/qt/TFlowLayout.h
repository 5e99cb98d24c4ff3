#pragma once
// A row of controls that goes on in a second row, and a third, where the
// width it is given ends, instead of asking for the width of the whole row:
// a view's command bar stays whole on a narrow screen and takes one row on a
// wide one. Each item keeps its own width; items are placed left to right
// in the order they were added.
#include <QLayout>
#include <QList>

class TFlowLayout : public QLayout {
public:
    explicit TFlowLayout(QWidget* parent, int horizontalSpacing = 4, int verticalSpacing = 2);
    ~TFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (only measures when `place` is false) and
    // answers the height they take.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> items;
    int horizontal;
    int vertical;
};
