#pragma once
// Writes the RTF of a rich-text report object (the conclusion, for
// instance) into the current page of a PDF document: Arial text wrapped to
// the width of the object's box, bold, italic, underline, strike-out and
// size honoured, every paragraph (the last one too, with or without its
// mark) written line under line from the box's top. As on the screen, a
// paragraph reads in the direction of its first letter that has one: a
// right-to-left paragraph stands at the box's right edge, every line of it
// in visual order whole, across its runs; any other paragraph stands at the
// left edge.
//
// Given the lines a rich-text object shows (a range of the one layout of the
// text it was cut from, as the preview draws them), the writer breaks no
// line of its own: the page holds those lines, each where the preview has
// it, and a line the page's faces draw wider than the preview's is narrowed
// to the preview's width, so no line runs out of the box and none moves
// down out of it.
#include <cstddef>
#include <string>
#include <vector>

#include "reports/engine/TfrRichView.h"
#include "reports/rtf/IRTFContentSink.h"
#include "reports/rtf/TRTFContentReader.h"
#include "reports/rtf/TRTFTextAttributes.h"

class TPdfDoc;

// One run of a paragraph: UTF-8 text and the formatting it had.
struct TRTFTextSegment {
    std::string text;
    TRTFTextAttributes attributes;
};

class TRTF2PDF : private IRTFContentSink {
public:
    // left, top, width, height in points; top is the box's upper edge,
    // measured upward from the page's bottom. A text longer than the box is
    // cut after the last line that fits whole above its lower edge, as the
    // preview and the printer cut it, and that line ends in "…" so no one
    // takes what is written for the whole.
    TRTF2PDF(const std::string& rtf, TPdfDoc& doc, double left, double top, double width, double height);
    // The lines an object shows, one page point for pointsPerPixel of the
    // layout's pixels, the box's top at the lines' top: those lines and no
    // other. When the box cuts the object's own lines, the last one
    // written ends in "…" as above.
    TRTF2PDF(const TfrRichView::TShownLines& lines, double pointsPerPixel, TPdfDoc& doc, double left, double top,
             double width, double height);

    void Execute();

    // A tab is written as this many spaces.
    static constexpr int tabSpaces = 8;

private:
    struct TPosition {
        std::size_t segment = 0;
        std::size_t byte = 0;
        bool operator==(const TPosition&) const = default;
    };

    void Init();
    void Done();
    void SetPDFFont(const TRTFTextAttributes& attributes);
    struct TLaidLine;

    void endParagraph(bool atEnd);
    void flushPara();
    void writeLine(TPosition from, TPosition to);
    void nextLine();
    void emitLine(const TLaidLine& line);
    void markCut(std::vector<TRTFTextSegment>& runs) const;
    double widthOf(const TRTFTextSegment& segment, std::size_t from, std::size_t count) const;
    double pointsOf(const TRTFTextAttributes& attributes) const;
    void layOutAsGiven();

    void onRTFText(const std::string& text, const TRTFTextAttributes& attributes) override;
    void onRTFParagraph(const TRTFTextAttributes& attributes) override;
    void onRTFLineBreak(const TRTFTextAttributes& attributes) override;

    TRTFContentReader reader_;
    // The preview's lines, when given, and their scale.
    TfrRichView::TShownLines shown_;
    double pointsPerPixel_ = 0;
    TPdfDoc& doc_;
    double Left;
    double Top;
    double Width;
    double Height;
    std::vector<TRTFTextSegment> segments_;
    // The lines of the paragraph before each line break in it, laid out
    // when the paragraph ends: its direction is that of all its text.
    std::vector<std::vector<TRTFTextSegment>> broken_;
    bool rightToLeft_ = false;
    // Where the current line stands and how far the next one is; once a
    // line would reach below the box nothing more is written.
    double baseline_ = 0;
    double leading_ = 0;
    bool full_ = false;
    // The lines laid out, written to the page at the end: only then is it
    // known whether the last line that fits is the last of the text. A
    // line with no runs stands for a move to the next line.
    struct TLaidLine {
        std::vector<TRTFTextSegment> runs;
        bool text = false;
        double baseline = 0;
        bool rightToLeft = false;
        // From the preview's layout: where the line starts from the box's
        // left edge and how wide the preview draws it, in points.
        bool placed = false;
        double left = 0;
        double width = 0;
    };
    std::vector<TLaidLine> laid_;
};
