#pragma once
// The base of every object on a report page: memos, pictures, lines, shapes,
// rich text, bands and the add-in objects that draw trends, strips and beats.
//
// Units. Positions and sizes are whole report units. Page and band
// arithmetic counts 2.79255 tenths of a millimetre per unit (an A4 page is
// 752 x 1063 units); the drawn objects and the PDF export convert with 3.6
// units per millimetre. Both are kept as they are: templates are laid out
// in the first, and the objects' own millimetre scales follow the second.
//
// Life of an object. A template object is created empty (by its class or by
// the registry, TfrObjectRegistry), given a name, bounds, flags and a band,
// and owned by its page. While a report is prepared the engine copies it
// (clone: a new object of the same registered class, then assign) once for
// every time it prints, hands the copy to the report's enter-rect handler
// (which fills it through its setters), measures it and keeps it on the
// prepared sheet, from which it is drawn any number of times (preview,
// printer, images, export). So an object holds everything it draws as its
// own data, copies it deeply in assign and writes it in its stream.
//
// Colours are the product's colour values, 0x00BBGGRR integers; frColorNone
// means "no fill".
#include <QRect>
#include <QRectF>
#include <QString>

#include <memory>

class QImage;
class QPainter;
class TfrBand;
class TfrStream;

inline constexpr double kReportUnitTenthsMm = 2.79255;
inline constexpr double kReportUnitsPerMm = 3.6;
inline constexpr int frColorNone = 0x1FFFFFFF;
inline constexpr int frColorBlack = 0x000000;
inline constexpr int frColorWhite = 0xFFFFFF;

// Which sides of an object are framed: these bit values.
enum TfrFrameSide { frsRight = 1, frsBottom = 2, frsLeft = 4, frsTop = 8, frsAll = 15 };

// Line styles of a frame.
enum TfrFrameStyle { frstSolid = 0, frstDash = 1, frstDot = 2, frstDashDot = 3, frstDashDotDot = 4, frstDouble = 5 };

struct TfrFrame {
    int sides = 0;            // TfrFrameSide bits
    double width = 1.0;       // report units; below 1 the thinnest line the device draws
    int color = frColorBlack;
    int style = frstSolid;    // TfrFrameStyle, 0 .. 6
    bool operator==(const TfrFrame&) const = default;
};

// Where and how an object is being drawn.
struct TfrDrawContext {
    QRectF rect;              // the object's bounds on the device, in device pixels
    double scaleX = 1.0;      // device pixels per report unit
    double scaleY = 1.0;
    bool isPrinting = false;  // the device is a printer
};

class TfrView {
public:
    // The type byte of the object kinds; add-in objects (shapes, rich text
    // and every registered graphic object) are all of type 10.
    static constexpr int kTypeMemo = 0;
    static constexpr int kTypePicture = 1;
    static constexpr int kTypeBand = 2;
    static constexpr int kTypeLine = 4;
    static constexpr int kTypeAddIn = 10;

    TfrView() = default;
    virtual ~TfrView();
    TfrView(const TfrView&) = delete;
    TfrView& operator=(const TfrView&) = delete;

    // The name the class is registered and created under ("TfrMemoView",
    // "TfrSignalView", ...).
    virtual QString className() const = 0;
    virtual int objectType() const { return kTypeAddIn; }

    const QString& name() const { return objectName; }
    void setName(const QString& name) { objectName = name; }

    // Bounds in report units: x from the left edge of the sheet; in a
    // template y is the design position on the page (its band's y plus its
    // offset in the band), on a prepared sheet the place it printed at.
    int x() const { return left; }
    int y() const { return top; }
    int width() const { return dx; }
    int height() const { return dy; }
    QRect bounds() const { return QRect(left, top, dx, dy); }
    void setBounds(int x, int y, int width, int height);
    void setX(int x) { left = x; }
    void setY(int y) { top = y; }
    void setWidth(int width) { dx = width; }
    void setHeight(int height) { dy = height; }

    bool isVisible() const { return visible; }
    void setVisible(bool on) { visible = on; }

    // A stretching object in a stretching band grows with its content, and
    // reaches down to the band's bottom when the band has grown.
    bool stretches() const { return stretching; }
    void setStretches(bool on) { stretching = on; }

    const TfrFrame& frame() const { return frameLines; }
    void setFrame(const TfrFrame& frame) { frameLines = frame; }
    int fillColor() const { return fill; }
    void setFillColor(int color) { fill = color; }

    // The band the object belongs to (not owned); none for an object that
    // stands directly on its page.
    TfrBand* band() const { return parentBand; }
    void setBand(TfrBand* band) { parentBand = band; }

    // Draws the object's content inside context.rect. The engine paints the
    // fill colour before and the frame after, so an object draws neither.
    // The default draws nothing.
    virtual void draw(QPainter& painter, const TfrDrawContext& context);

    // Height in report units that the content needs at the current width;
    // only asked of stretching objects. The default is the design height.
    virtual int neededHeight() const;

    // The base part: name, bounds, visibility, stretching, frame and fill.
    // A derived class writes (reads) the base part first, then its fields.
    virtual void saveToStream(TfrStream& stream) const;
    virtual void loadFromStream(TfrStream& stream);

    // Copies the base part (not the band); a derived class calls this and
    // then copies its own data deeply.
    virtual void assign(const TfrView& source);

    // A new object of the same registered class holding a copy of this one.
    std::unique_ptr<TfrView> clone() const;

    // Draws the whole object scaled into the image (no fill, no frame),
    // for exports that embed objects as pictures.
    void drawToImage(QImage& image);

private:
    QString objectName;
    int left = 0;
    int top = 0;
    int dx = 0;
    int dy = 0;
    bool visible = true;
    bool stretching = false;
    TfrFrame frameLines;
    int fill = frColorNone;
    TfrBand* parentBand = nullptr;
};
