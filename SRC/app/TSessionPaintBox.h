#pragma once
// A paint box: the host draws into it through a callback (the averaged-beat
// panes), keeping what it drew until the host draws again.
#include <QImage>
#include <QWidget>

#include <functional>

class TSessionPaintBox : public QWidget {
public:
    explicit TSessionPaintBox(QWidget* parent) : QWidget(parent) {}
    std::function<void()> onPaint;
    // The host's last drawing, copied to the screen at every repaint.
    QImage picture;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override { dirty = true; }

private:
    bool dirty = true;
};
