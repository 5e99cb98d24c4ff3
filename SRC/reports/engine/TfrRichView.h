#pragma once
// A rich-text object: holds its text as given (RTF, or plain text) and
// draws it through a QTextDocument made by the rich-text converter that is
// plugged in at start-up (the product's RTF reader). Until one is plugged
// in, plain text prints as it is and RTF with its control words removed.
//
// Bracketed variables in the text are replaced at preparation unless the
// object is told not to (a conclusion prints literally).
#include "reports/engine/TfrView.h"

#include <QByteArray>
#include <QTextBlock>
#include <QTextLayout>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QTextDocument;
class QThread;

class TfrRichView : public TfrView {
public:
    // Fills document from text (RTF or plain text).
    using TConverter = std::function<void(const QByteArray& text, QTextDocument& document)>;
    // nullptr restores the built-in fallback.
    static void setConverter(TConverter converter);
    // Whether text is RTF (begins with "{\rtf").
    static bool isRtf(const QByteArray& text);
    // Writes the characters of a document from position from up to to (not
    // included) as text the converter loads again to the same words and
    // styles (RTF); nullptr restores the built-in one, which keeps the words
    // as plain text.
    using TWriter = std::function<QByteArray(const QTextDocument& document, int from, int to)>;
    static void setWriter(TWriter writer);

    // The text is laid out on a 96 dpi surface: one report unit (1/3.6 mm)
    // is this many of its pixels.
    static constexpr double layoutPixelsPerUnit = 96.0 / (25.4 * 3.6);

    // Whether a line of the text laid out as document() lays it out, whose
    // foot lies foot pixels below the top, stands whole in a box as many
    // pixels high: the preview, the paper and the PDF draw the lines that
    // do and no other; the sheets are cut so that every line does. A
    // fiftieth of a pixel spares the rounding of the layout's sizes to the
    // box's whole units.
    static constexpr double kWholeLineSlack = 0.02;
    static bool standsWhole(double foot, double box);

    TfrRichView();
    ~TfrRichView() override;

    QString className() const override { return QStringLiteral("TfrRichView"); }

    const QByteArray& richText() const;
    // Replaces the text; text that is not RTF is kept as plain text.
    void loadRichText(const QByteArray& text);
    // Appends one paragraph holding line.
    void addLine(const QString& line);

    bool expandVariables() const { return expanding; }
    void setExpandVariables(bool on) { expanding = on; }

    // The object's own text as a document laid out at its width, on its
    // own; a part of a cut text writes its lines out first.
    std::unique_ptr<QTextDocument> document() const;

    // The lines this object shows: a range of the one layout of the text
    // it was cut from (all of it, for a text not cut), the document kept
    // alive as long as it is held. top is where the box's top lies in the
    // layout; first is the shown lines' top and last the foot of the last
    // one that stands whole in the box, in the layout's pixels. The
    // preview, the paper and the PDF draw these lines and no other.
    struct TShownLines {
        std::shared_ptr<const QTextDocument> document;
        double top = 0;
        double first = 0;
        double last = 0;
        // Some line of the range does not stand whole in the box.
        bool cut = false;
        // The one line shown is taller than the box, which cuts off its
        // top: top is then where the box's top lies over the line.
        bool lineCut = false;
        // Where the first line's characters start in the document.
        int position = 0;
        // One of the lines: its paragraph, its characters there and where
        // its top stands in the layout, in the layout's pixels.
        struct TDrawnLine {
            QTextBlock block;
            // The line as this thread lays it out: a line of the paragraph's
            // layout, or of the line's characters alone where this thread's
            // faces would break the paragraph elsewhere.
            QTextLine line;
            int start = 0;
            int length = 0;
            double top = 0;
            // Where its text starts from the box's left edge, and how wide
            // it is drawn.
            double left() const;
            double width() const;
            // Draws it there.
            void draw(QPainter& painter) const;

        private:
            friend class TfrRichView;
            // Where line.draw() takes the layout's origin, and how much the
            // line is narrowed to the width the layout that cut it gave it;
            // a line laid out apart starts its text there.
            double x = 0;
            double scale = 1;
            bool apart = false;
        };
        // Calls visit with each of these lines, top to bottom: the one
        // choice of what is drawn, and where.
        void forEachLine(const std::function<void(const TDrawnLine&)>& visit) const;

    private:
        friend class TfrRichView;
        std::vector<TDrawnLine> drawn;
    };
    TShownLines shownLines() const;

    // The height of the whole lines, from the first, that end within limit
    // units of the top: the whole text's height when all of it does, 0 when
    // not even the first line does.
    int heightOfLinesWithin(int limit) const;
    // What a box does with the next line of its text when it cannot hold
    // it whole.
    enum class TOverflow {
        // The object moves on whole (a band's text goes with its band).
        MovesOn,
        // The box stays where it is, and passes the line on, whole, with
        // every line after it.
        PassesOn,
        // The box is as large as any sheet gives the text: a line taller
        // than it is shown here alone, cut at the box's foot and marked so.
        HoldsCut,
    };
    // A text that goes on on a further sheet: this object keeps the lines
    // that end within limit units and becomes as high as they are; the
    // object returned holds the rest, as high as it needs, at this one's
    // place. Nullptr, and nothing changed, when all lines fit; when not even
    // the first line does, as overflow says: MovesOn leaves it whole (and
    // returns nullptr), PassesOn keeps no line, HoldsCut keeps that one line
    // and becomes limit units high. Neither part is written out nor laid out
    // again: both show lines of the text laid out here, so a text of many
    // sheets is cut in time proportional to its length, and each sheet draws
    // its lines as they were measured.
    std::unique_ptr<TfrRichView> splitAfter(int limit, TOverflow overflow = TOverflow::MovesOn);

    // Copies of objects drawn on another thread share the texts they were
    // cut from among themselves only: each such text is laid out once
    // there, and its layout goes with the copies.
    static void shareTextsAmong(const std::vector<TfrView*>& copies);

    void draw(QPainter& painter, const TfrDrawContext& context) override;
    int neededHeight() const override;
    void saveToStream(TfrStream& stream) const override;
    void loadFromStream(TfrStream& stream) override;
    void assign(const TfrView& source) override;
    // Lets the laid-out text go; the next measure or drawing lays it out
    // again. Laid-out text holds the fonts of the thread that laid it out,
    // which go with that thread. Given the thread that draws next (the
    // interface's, after a preparation aside), the document the text was
    // read into goes to it without its layout: the first drawing there lays
    // out only the lines it shows, without reading the text again, and the
    // lines fall where the layout of the text read anew puts them.
    void releaseLayout(QThread* drawing = nullptr) const;

private:
    // A text and its layout at a width, shared by the parts cut from it.
    struct TText;
    // Where the layout that cut a text put one of its lines.
    struct TPlaced;
    // Where a line of the layout lies, in its pixels.
    struct TLine;
    struct TLaidOut;

    // A line of the layout as the sheets draw it.
    static TShownLines::TDrawnLine drawnLine(const TLine& line);
    // The layout this object's lines lie in, laid out on this thread.
    std::shared_ptr<const TLaidOut> layout() const;
    // The object's text laid out at width units, once for all its parts.
    std::shared_ptr<const TLaidOut> laidOutAt(int width) const;
    bool hasText() const;
    // The lines of layout this object shows: [first, end), laid out.
    std::size_t endOf(const TLaidOut& laid) const;
    // Whether the object shows its text to its end: a whole text, or the
    // last part cut from one.
    bool toTheEnd() const;
    // Where this object's top lies in its layout, in its pixels.
    double topIn(const TLaidOut& laid) const;
    // A part measured at another width than its text was laid out at, or
    // given text of its own, becomes a text of its own.
    void becomeWhole() const;
    // The part's lines written out as text the converter reads again.
    QByteArray writtenPart(const TLaidOut& laid) const;

    mutable std::shared_ptr<TText> text;
    bool expanding = true;
    // A part: it shows the lines [firstLine, endLine) of text (endLine
    // npos: to its end), laid out at partWidth; its top lies partTop
    // pixels below the layout's.
    mutable bool part = false;
    mutable std::size_t firstLine = 0;
    mutable std::size_t endLine = 0;
    mutable int partWidth = 0;
    mutable double partTop = 0;
    // A part that shows its first line though the box cuts it: a line
    // taller than any box the text is given.
    mutable bool firstLineCut = false;
    // A part's lines written out, once asked for.
    mutable QByteArray partText;
    mutable bool partWritten = false;
};
