#pragma once
// Small signals for the paper controls' tests: the live signal's format
// (10-bit counts over +-2 mV, 256 counts per mV, 250 samples per second),
// filled with known values so a test can compute where a pixel must be.
#include "signal/TBufferedSignal.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

inline std::unique_ptr<TBufferedSignal<short>> liveFormatSignal(int channels, int capacity = 1 << 16)
{
    auto signal = std::make_unique<TBufferedSignal<short>>(1024, capacity, channels, 250);
    signal->setResolution(10);
    signal->setGain(-2.0, 2.0);
    static const char* const names[] = {"I",  "II", "III", "aVR", "aVL", "aVF", "V1", "V2",
                                        "V3", "V4", "V5",  "V6",  "CM5", "X1",  "X2", "X3"};
    for (int c = 0; c < channels; ++c)
        signal->getChannel(c)->setName(names[c]);
    return signal;
}

// Appends `count` samples of value(channel, index) to every channel.
template <typename F>
void appendSamples(TSignal& signal, int count, F value)
{
    const int channels = signal.getChannelCount();
    const int first = signal.getSampleCount();
    std::vector<std::vector<short>> data(channels, std::vector<short>(count));
    std::vector<short*> rows(channels);
    for (int c = 0; c < channels; ++c) {
        for (int k = 0; k < count; ++k)
            data[c][k] = static_cast<short>(value(c, first + k));
        rows[c] = data[c].data();
    }
    signal.appendData(rows.data(), count);
}

// Shows a control offscreen at the given size, so it gets its graphic.
inline void showAt(QWidget& widget, int width, int height)
{
    widget.resize(width, height);
    widget.show();
}

inline QColor pixelAt(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y));
}

#include <QApplication>
#include <QWheelEvent>

// One notch of the mouse wheel at a point (QTest has no wheel in this Qt);
// positive angles turn forward.
inline void turnWheel(QWidget& widget, QPoint at, int angle, Qt::KeyboardModifiers modifiers = {})
{
    QWheelEvent event(QPointF(at), QPointF(widget.mapToGlobal(at)), QPoint(), QPoint(0, angle),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}
