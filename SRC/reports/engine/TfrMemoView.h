#pragma once
// A text object: lines of text with [name] variables, a font, alignment,
// rotation and word wrap. On a prepared sheet its lines hold the text with
// the variables replaced.
#include "reports/engine/TfrFont.h"
#include "reports/engine/TfrView.h"

#include <QStringList>

#include <vector>

enum class TfrHAlign { Left, Right, Center, Justify };
enum class TfrVAlign { Top, Middle, Bottom };

// One laid-out line of a memo: its text and its top-left corner in report
// units, relative to the memo's top-left corner (for rotated text, the
// corner where the line starts, the text running upward).
struct TfrTextLine {
    QString text;
    double x = 0;
    double y = 0;
    double width = 0;
};

class TfrMemoView : public TfrView {
public:
    // Space kept between the frame and the text, in report units.
    static constexpr double kGapX = 2.0;
    static constexpr double kGapY = 1.0;

    QString className() const override { return QStringLiteral("TfrMemoView"); }
    int objectType() const override { return kTypeMemo; }

    QStringList& lines() { return memo; }
    const QStringList& lines() const { return memo; }
    // The lines joined by line feeds, and back.
    QString text() const { return memo.join(QLatin1Char('\n')); }
    void setText(const QString& text);

    const TfrFont& font() const { return textFont; }
    void setFont(const TfrFont& font) { textFont = font; }
    TfrHAlign hAlign() const { return horizontal; }
    void setHAlign(TfrHAlign align) { horizontal = align; }
    TfrVAlign vAlign() const { return vertical; }
    void setVAlign(TfrVAlign align) { vertical = align; }
    bool rotated() const { return rotation; }
    void setRotated(bool on) { rotation = on; }
    bool wordWrap() const { return wrapping; }
    void setWordWrap(bool on) { wrapping = on; }

    // Alignment as one number for exports: bits 0-1 horizontal (0 left,
    // 1 right, 2 centre, 3 justified), bit value 4 rotated, bits 3-4
    // vertical (0 top, 8 middle, 16 bottom).
    int adjust() const;

    // The lines as they print inside the current bounds: wrapped, aligned,
    // the vertical alignment applied.
    std::vector<TfrTextLine> layout() const;

    // Whether every character prints inside the box: no line wider than
    // the box, and lines under lines whole inside it (a single line may
    // overhang a box cut to its type, as designed).
    bool fitsBox() const;
    // A text the box would cut prints smaller, taking a second line where
    // the box's height allows one: the largest quarter point at which it
    // fits, down to smallestPoints. A text that fits is left as it is.
    // False when even the smallest size cuts it: it then prints at that
    // size, in the lines the box holds, the last ending in "…" where the
    // text is cut (a text designed smaller still prints as designed).
    bool fitInBox(double smallestPoints);

    void draw(QPainter& painter, const TfrDrawContext& context) override;
    int neededHeight() const override;
    void saveToStream(TfrStream& stream) const override;
    void loadFromStream(TfrStream& stream) override;
    void assign(const TfrView& source) override;

private:
    // The share of the box's width a fitted text takes at most.
    static constexpr double kFittedWidthShare = 0.95;

    QStringList wrappedLines() const;
    bool fitsBox(double widthShare) const;
    bool linesFitHeight(int count) const;

    QStringList memo;
    TfrFont textFont;
    TfrHAlign horizontal = TfrHAlign::Left;
    TfrVAlign vertical = TfrVAlign::Top;
    bool rotation = false;
    bool wrapping = true;
};
