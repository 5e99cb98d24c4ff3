#pragma once
// Drawing report objects into images at a known number of pixels per
// millimetre, and small signals to fill them from.
#include "reports/engine/TfrStream.h"
#include "reports/engine/TfrView.h"
#include "signal/TBufferedSignal.h"

#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>
#include <vector>

namespace fixture {

// Report units per millimetre of the drawn objects.
constexpr double kUnitsPerMm = 3.6;

// Places the object at the origin, widthMm x heightMm on paper, and draws
// it into a white image at pxPerMm.
inline QImage draw(TfrView& view, double widthMm, double heightMm, double pxPerMm, bool printing = false)
{
    view.setBounds(0, 0, static_cast<int>(widthMm * kUnitsPerMm + 0.5), static_cast<int>(heightMm * kUnitsPerMm + 0.5));
    const int w = static_cast<int>(widthMm * pxPerMm + 0.5);
    const int h = static_cast<int>(heightMm * pxPerMm + 0.5);
    QImage image(w, h, QImage::Format_RGB32);
    image.setDotsPerMeterX(static_cast<int>(pxPerMm * 1000 + 0.5));
    image.setDotsPerMeterY(static_cast<int>(pxPerMm * 1000 + 0.5));
    image.fill(Qt::white);
    QPainter painter(&image);
    TfrDrawContext context;
    context.rect = QRectF(0, 0, w, h);
    context.scaleX = w / static_cast<double>(view.width());
    context.scaleY = h / static_cast<double>(view.height());
    context.isPrinting = printing;
    view.draw(painter, context);
    return image;
}

inline QByteArray saved(const TfrView& view)
{
    TfrStream stream;
    view.saveToStream(stream);
    return stream.data();
}

// A ring of `channels` leads named I, II, ... at 250 Hz, 10 bits over
// -2..2 mV (256 counts per millivolt), channel c sample i = value(c, i).
inline std::unique_ptr<TBufferedSignal<short>> signal(int channels, int samples,
                                                       const std::function<int(int, int)>& value)
{
    static const char* const names[] = {"I",  "II", "III", "aVR", "aVL", "aVF", "V1",  "V2",
                                        "V3", "V4", "V5",  "V6",  "CM5", "X1",  "X2",  "X3"};
    auto ring = std::make_unique<TBufferedSignal<short>>(1024, 1 << 20, channels, 250);
    ring->setResolution(10);
    ring->setGain(-2.0, 2.0);
    for (int c = 0; c < channels; ++c) ring->getChannel(c)->setName(names[c]);
    std::vector<std::vector<short>> data(channels, std::vector<short>(samples));
    std::vector<short*> pointers(channels);
    for (int c = 0; c < channels; ++c) {
        for (int k = 0; k < samples; ++k) data[c][k] = static_cast<short>(value(c, k));
        pointers[c] = data[c].data();
    }
    ring->appendData(pointers.data(), samples);
    return ring;
}

inline bool dark(const QImage& image, int x, int y)
{
    if (!image.rect().contains(x, y)) return false;
    const QColor c = image.pixelColor(x, y);
    return c.red() < 64 && c.green() < 64 && c.blue() < 64;
}

// Middle row of the first run of at least `thickness` dark pixels in a
// column (a trace drawn with a pen that thick, not a one-pixel grid dot or
// dotted line); -1 when there is none.
inline int traceRow(const QImage& image, int x, int thickness, int fromY = 0, int toY = -1)
{
    if (toY < 0) toY = image.height();
    for (int y = fromY; y < toY; ++y) {
        int run = 0;
        while (y + run < toY && dark(image, x, y + run)) ++run;
        if (run >= thickness) return y + (run - 1) / 2;
        y += run;
    }
    return -1;
}

inline int countDark(const QImage& image, QRect area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += dark(image, x, y) ? 1 : 0;
    return n;
}

}  // namespace fixture
