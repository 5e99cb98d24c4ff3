#pragma once
// An export filter turns the prepared sheets of a report into a file. The
// report (TfrReport::exportTo) drives it:
//
//   onBeginDoc(title, sheet count)
//   for every prepared sheet:
//     onBeginPage(sheet)
//     for every visible object of the sheet, in drawing order:
//       onData(x, y, view)                  every object, memos included
//       onText(x, y, line, memo) ...        then one call per text line of a memo
//     onEndPage()
//   onEndDoc()
//
// What each call gives:
// - the sheet: its paper size in tenths of a millimetre (orientation
//   applied) and its size in report units;
// - onData: the object's place on the sheet in report units (y from the top
//   of the sheet), and the object, whose size (width(), height()), fill
//   colour (frColorNone: no fill), frame (sides, width in units, colour,
//   style) and class tell the filter what to draw: TfrPictureView (picture,
//   its bytes and format, flags), TfrRichView (richText(), RTF or plain),
//   TfrShapeView, TfrLineView (a rule, drawn by its frame side), and add-in
//   objects (objectType() == TfrView::kTypeAddIn), which draw themselves
//   into a bitmap of any size through drawToImage;
// - onText: one line of a memo's text, as laid out by the engine (the same
//   line breaks as on screen and paper), with the top-left corner of the
//   line in report units on the sheet, and the memo for its font (style,
//   size in points, colour) and alignment (adjust()). For rotated text the
//   point is where the line starts, at its baseline side, and the text runs
//   upward from it.
//
// A filter may throw; the export stops and the error reaches the caller.
#include <QString>

class TfrMemoView;
class TfrView;

struct TfrExportPage {
    int index = 0;             // 0-based among the prepared sheets
    int paperWidth = 2100;     // tenths of a millimetre, orientation applied
    int paperHeight = 2970;
    double widthUnits = 0;     // report units (paper / 2.79255)
    double heightUnits = 0;
    bool landscape = false;
};

class TfrExportFilter {
public:
    virtual ~TfrExportFilter() = default;

    virtual void onBeginDoc(const QString& title, int pageCount) { (void)title; (void)pageCount; }
    virtual void onEndDoc() {}
    virtual void onBeginPage(const TfrExportPage& page) { (void)page; }
    virtual void onEndPage() {}
    virtual void onData(int x, int y, TfrView& view) { (void)x; (void)y; (void)view; }
    virtual void onText(int x, int y, const QString& text, const TfrMemoView& memo)
    {
        (void)x; (void)y; (void)text; (void)memo;
    }
};
