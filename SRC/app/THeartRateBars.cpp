/*
 * Paints the heart-rate bars and the two reference lines on white, mapping 40 to 210 bpm linearly
 * from the bottom edge to the top edge.
 */
#include "app/THeartRateBars.h"

#include "platform/qt/Colors.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

void THeartRateBars::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const int w = width();
    const int h = height();
    // For example, with h 170, 125 bpm gives y 85 and 210 bpm gives y 0.
    auto yOf = [h](int bpm) { return h - static_cast<int>(std::floor(h * (bpm - 40) / 170.0 + 0.5)); };
    const int n = session::kHeartRateBars;
    const double step = static_cast<double>(w) / n;
    painter.setPen(Qt::NoPen);
    painter.setBrush(toQColor(0xAFAF00));
    for (int i = 0; i < n; ++i) {
        // Position 0 is the newest rate, drawn at the right end.
        const int bpm = rates[static_cast<size_t>(i)];
        if (bpm <= 40) continue;
        const int x = static_cast<int>((n - 1 - i) * step);
        // Rates above 210 are clipped to the top edge.
        const int top = std::max(0, yOf(std::min(bpm, 210)));
        painter.drawRect(QRect(x + 1, top, std::max(1, static_cast<int>(step) - 2), h - top));
    }
    painter.setPen(QPen(toQColor(0x000080), 2));
    painter.drawLine(0, yOf(subMax), w, yOf(subMax));
    painter.setPen(QPen(toQColor(0x0000FF), 2));
    painter.drawLine(0, yOf(max), w, yOf(max));
}
