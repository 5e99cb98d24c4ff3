#pragma once
// The drawn report objects (trends, ECG strips, full disclosure, averaged
// beat, plots) share this base: it gives their drawing the object's bounds
// in device pixels and its size in millimetres, so ECG paper comes out at
// 25 mm/s and 10 mm/mV on any device.
//
// A drawn object never reads the study: the report form fills it while the
// report is prepared, and from then on it carries everything it draws, so
// the engine can copy it (assign), keep it in prepared pages (streams) and
// draw the copies for preview, printer and PDF. Each derived class writes
// its fields after the engine's part, reads them all before it changes
// anything (a refused stream leaves the object as it was) and copies them
// deeply.
#include "reports/engine/TfrView.h"

#include <QColor>

class QImage;
class QPainter;

class TfrCustomGraphicView : public TfrView {
public:
    static constexpr double unitsPerMm = kReportUnitsPerMm;

    QString className() const override { return QStringLiteral("TfrCustomGraphicView"); }

    // Preview, printing and images: clips to the object's rectangle and runs
    // CustomDraw with the bounds in the device's pixels.
    void draw(QPainter& painter, const TfrDrawContext& context) override;
    // The whole object scaled into the bitmap (the PDF export's entry).
    void DrawToBitmap(QImage& bitmap) { drawToImage(bitmap); }

    void saveToStream(TfrStream& stream) const override;
    void loadFromStream(TfrStream& stream) override;
    void assign(const TfrView& source) override;

    // The object's place and size on paper, from its report-unit bounds;
    // valid from the first draw on.
    double mmLeft = 0, mmTop = 0, mmWidth = 0, mmHeight = 0;

protected:
    // The object's drawing. The default marks a class that draws nothing of
    // its own: a red rectangle crossed by one diagonal.
    virtual void CustomDraw(QPainter& painter);

    // The object's own fields after the engine's part. loadFields fills a
    // fresh object of the same class; assignFields copies from one.
    virtual void saveFields(TfrStream&) const {}
    virtual void loadFields(TfrStream&) {}
    virtual void assignFields(const TfrCustomGraphicView&) {}
    // A new empty object of the same class (for all-or-nothing loading).
    virtual std::unique_ptr<TfrCustomGraphicView> makeEmpty() const;

    // Arial: 8 points on the printer, else ten report units high.
    void useFont(QPainter& painter, bool bold, const QColor& color) const;

    // While drawing: the bounds in device pixels, the device pixels per
    // report unit and whether the device is a printer.
    int x0 = 0, y0 = 0, dx = 0, dy = 0;
    double ScaleX = 1, ScaleY = 1;
    bool IsPrinting = false;
    // The device pixels of the finest line and point (paint::dotPixels):
    // every pen width and point of a drawing is a multiple of it.
    int dot = 1;
};
