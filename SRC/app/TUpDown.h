#pragma once
// A pair of arrow buttons that steps a whole position between a minimum and
// a maximum, beside the edit it belongs to (the edit shows the position in
// the edit's own units).
#include <QWidget>

class QToolButton;

class TUpDown : public QWidget {
    Q_OBJECT
public:
    TUpDown(int maximum, QWidget* parent = nullptr);

    int position() const { return pos; }
    // Sets the position (clamped to the range) without telling anyone.
    void setPosition(int value);
    int maximum() const { return max; }

    // What an arrow press does: step, then tell.
    void stepUp();
    void stepDown();

signals:
    void clicked();

private:
    int pos = 0;
    int max;
    QToolButton* up;
    QToolButton* down;
};
