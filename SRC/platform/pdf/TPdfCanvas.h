#pragma once
// Drawing on the current page of a TPdfDoc, in points from the bottom-left
// corner. Colours are the product's 0x00BBGGRR values. Texts are
// Windows-1252 bytes (see platform/base/Windows1252.h), the encoding of the
// standard fonts, or UTF-8 in the calls that say so: these show what
// Windows-1252 has in the standard font, as the others do, and every other
// character in the document's unicode face.
//
// A UTF-8 text with right-to-left characters is drawn and measured in
// visual order, Arabic letters joined (see visualOrder in the source). A
// character no face can draw prints as an empty box.
//
// libharu keeps PDF's two modes apart: texts are shown only inside a text
// object (BeginText .. EndText), while the matrix, paths and images are
// changed only outside one. TextOut opens and closes its own text object.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/TPdfDoc.h"

class TPdfImage;

class TPdfCanvas {
public:
    explicit TPdfCanvas(TPdfDoc& doc) : doc_(doc) {}

    void setPage(void* page);

    // Points need not be whole: A4 is 595.28 x 841.89.
    void SetPageWidth(double points);
    void SetPageHeight(double points);
    double GetPageWidth() const { return pageWidth_; }
    double GetPageHeight() const { return pageHeight_; }

    void SetRGBFillColor(int color);
    void SetRGBStrokeColor(int color);
    void Rectangle(double x, double y, double width, double height);
    void Fill();
    void SetLineWidth(double width);
    // An empty pattern, or one whose first value is 0, is a solid line.
    void SetDash(const std::vector<std::uint16_t>& pattern, unsigned phase);
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void Stroke();

    // "Arial", "Arial-Bold", "Arial-Italic", "Arial-BoldItalic" (Helvetica
    // and its bold and oblique faces); another family in the same styles
    // ("Liberation Serif-Bold") is drawn in the face the screen draws it in
    // (see TPdfDoc), else as "Arial". The calls that take Windows-1252
    // bytes draw in the standard font always.
    void SetFont(const std::string& name, double size);
    double fontSize() const { return fontSize_; }
    void SetLeading(double leading);
    // The width of the text shown next, in percent of its natural width.
    void SetHorizontalScaling(double percent);
    void TextOut(double x, double y, const std::string& winAnsi);
    void BeginText();
    void EndText();
    void MoveTextPoint(double x, double y);
    void ShowText(const std::string& winAnsi);
    void MoveToNextLine();
    double TextWidth(const std::string& winAnsi) const;
    // The number of leading bytes of the text that fit in `width` points.
    int MeasureText(const std::string& winAnsi, double width) const;
    // The same in a given font, without touching the page: a layout that
    // measures many pieces writes nothing for them.
    double TextWidth(const std::string& fontName, double size, const std::string& winAnsi) const;
    int MeasureText(const std::string& fontName, double size, const std::string& winAnsi, double width) const;

    void TextOutUtf8(double x, double y, const std::string& utf8);
    void ShowTextUtf8(const std::string& utf8);

    // A line whose runs differ in font (a bold word, an italic one) is put
    // in visual order whole, across its runs, as the screen lays it out: a
    // right-to-left word keeps its place in the line whatever run it is in,
    // and Arabic letters join across a change of style. The line reads in
    // the direction given (that of its paragraph).
    struct TLineRun {
        std::string utf8;      // as typed
        std::string fontName;  // as SetFont takes it
        double size = 0;
    };
    // What one run draws of the line, from the left: its characters in the
    // order drawn and their width in points.
    struct TDrawnPiece {
        std::size_t run = 0;
        std::string drawn;
        double width = 0;
    };
    std::vector<TDrawnPiece> drawnPieces(const std::vector<TLineRun>& runs, bool rightToLeft) const;
    // Shows a piece of drawnPieces, already in the order drawn, in the
    // current font.
    void ShowDrawnUtf8(const std::string& drawn);
    double TextWidthUtf8(const std::string& fontName, double size, const std::string& utf8) const;
    // The number of leading bytes, whole letters with their marks, that fit
    // in `width`.
    int MeasureTextUtf8(const std::string& fontName, double size, const std::string& utf8, double width) const;

    void GSave();
    void GRestore();
    void Concat(double a, double b, double c, double d, double e, double f);
    // Limits what follows to the rectangle, until the next GRestore.
    void ClipRect(double x, double y, double width, double height);

    // The image with its lower-left corner at (x, y), scaled to the size.
    void DrawXObject(double x, double y, double width, double height, const std::string& name);
    void drawImage(TPdfImage& image, double x, double y, double width, double height);

private:
    void* page() const;
    void showInFace(const std::string& face, const std::string& utf8);
    // Around a run drawn in a face that lacks the font name's style.
    void startSynthesis(const TPdfDoc::TSynthesis& synthesis);
    void endSynthesis(const TPdfDoc::TSynthesis& synthesis);
    std::string faceOfLetter(const std::string& fontName, std::string_view letter, bool unicode) const;
    // The width of characters as drawn, in the faces that draw them.
    double runsWidth(const std::string& fontName, double size, const std::string& drawn) const;

    TPdfDoc& doc_;
    void* page_ = nullptr;
    double pageWidth_ = 0;
    double pageHeight_ = 0;
    double fontSize_ = 0;
    std::string fontName_ = "Arial";
    struct TColour {
        float r = 0, g = 0, b = 0;
    };
    TColour strokeBefore_;
    float lineWidthBefore_ = 1;
};

// The letters typed for each joined glyph a page draws: an Arabic letter's
// form at a word's start, inside it, at its end or alone stands for the
// letter, the one glyph of lam and alef for the two. The text map gives them
// back, so that the text read, searched and copied from the page is the
// text typed.
std::map<char32_t, std::u32string> pdfJoinedForms();

// The width in points of a UTF-8 line as any page draws it (see
// TPdfCanvas::TextWidthUtf8), for laying text out before there is a
// document; from any thread.
double pdfTextWidth(const std::string& fontName, double size, const std::string& utf8);
