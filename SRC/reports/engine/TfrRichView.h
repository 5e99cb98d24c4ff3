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

#include <functional>
#include <memory>

class QTextDocument;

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

    // The text as a document laid out at the object's width.
    std::unique_ptr<QTextDocument> document() const;

    // The height of the whole lines, from the first, that end within limit
    // units of the top: the whole text's height when all of it does, 0 when
    // not even the first line does.
    int heightOfLinesWithin(int limit) const;
    // A text that goes on on a further sheet: this object keeps the lines
    // that end within limit units and becomes as high as they are; the
    // object returned holds the rest, as high as it needs, at this one's
    // place. Nullptr, and nothing changed, when all lines fit or none does.
    // The rest is not written out nor laid out again: it stays a part of the
    // text laid out here until its own text is asked for, so a text of many
    // sheets is cut in time proportional to its length.
    std::unique_ptr<TfrRichView> splitAfter(int limit);

    void draw(QPainter& painter, const TfrDrawContext& context) override;
    int neededHeight() const override;
    void saveToStream(TfrStream& stream) const override;
    void loadFromStream(TfrStream& stream) override;
    void assign(const TfrView& source) override;
    // Lets the laid-out text go; the next measure or drawing lays it out
    // again. Laid-out text holds the fonts of the thread that laid it out,
    // which go with that thread.
    void releaseLayout() const;

private:
    // A text laid out at a width, with where its lines lie.
    struct TLaidOut;

    // The laid-out text this object's lines lie in: its own, or the whole
    // text it was cut from.
    TLaidOut& layout() const;
    // The object's own text laid out, for drawing.
    QTextDocument& laidOut() const;
    // A rest that still lies in the text it was cut from takes its own text.
    void writeOut() const;
    bool hasText() const { return unwritten || !content.isEmpty(); }
    // Where this object's top lies in its layout, in its pixels: its first
    // line's top less the room its own layout makes above that line.
    double topInLayout() const;

    mutable QByteArray content;
    bool expanding = true;
    mutable std::shared_ptr<TLaidOut> laid;
    // When unwritten: this object is the lines of laid from firstLine on,
    // and its text is not written out yet.
    mutable std::size_t firstLine = 0;
    mutable bool unwritten = false;
    // When unwritten: where its top lies in laid (see topInLayout).
    double partTop = 0;
};
