#pragma once
// The drawn report objects (trends, ECG strips, full disclosure, averaged
// beat, plots) share this base: it plugs them into the report engine as
// add-in objects and gives their drawing the object's size in millimetres,
// so ECG paper comes out at 25 mm/s and 10 mm/mV on any device.
//
// A drawn object never reads the study: the report form fills it while the
// report is prepared, and from then on it carries everything it draws, so
// the engine can copy it (Assign), keep it in prepared pages (streams) and
// draw the copies for preview, printer and PDF.
#include <QColor>
#include <QString>

#include <cstdint>

class QIODevice;
class QImage;
class QPainter;
class TObjectReader;
class TObjectWriter;

class TfrCustomGraphicView {
public:
    // Report units per millimetre of the drawn objects and the PDF export.
    static constexpr double unitsPerMm = 3.6;
    // The report engine's type of add-in objects.
    static constexpr int addInType = 10;

    TfrCustomGraphicView();
    virtual ~TfrCustomGraphicView();
    TfrCustomGraphicView(const TfrCustomGraphicView&) = delete;
    TfrCustomGraphicView& operator=(const TfrCustomGraphicView&) = delete;

    virtual const char* className() const { return "TfrCustomGraphicView"; }

    // Copies the engine's part and, when `source` is of the same class, the
    // object's own data (deeply: the copy owns its arrays).
    void Assign(const TfrCustomGraphicView& source);
    void SaveToStream(QIODevice& stream) const;
    // All or nothing: a refused stream leaves the object as it was.
    void LoadFromStream(QIODevice& stream);

    // Preview and printing: the bounds are in report units, ScaleX/ScaleY
    // and OffsX/OffsY map them onto the painter's device.
    void Draw(QPainter& painter);
    // The whole object scaled into `bitmap` (the PDF export's entry).
    void DrawToBitmap(QImage& bitmap);

    // Engine's part of the object.
    QString name;
    int objectType = addInType;
    int x = 0, y = 0, dx = 0, dy = 0;  // report units at rest, device pixels while drawing
    double ScaleX = 1, ScaleY = 1;     // device pixels per report unit
    int OffsX = 0, OffsY = 0;
    bool IsPrinting = false;
    bool visible = true;

    // The object's place and size on paper, from its report-unit bounds;
    // valid from the first draw on.
    double mmLeft = 0, mmTop = 0, mmWidth = 0, mmHeight = 0;

protected:
    // The object's drawing: x, y, dx, dy are pixels of the painter's device.
    // The default marks a class that draws nothing of its own.
    virtual void CustomDraw(QPainter& painter);

    virtual void saveFields(TObjectWriter&) const {}
    virtual void loadFields(TObjectReader&) {}
    virtual void assignFields(const TfrCustomGraphicView&) {}

    // Arial: 8 points on the printer, else ten report units high.
    void useFont(QPainter& painter, bool bold, const QColor& color) const;

private:
    void setMillimetres();
};
