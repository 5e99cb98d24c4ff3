#include "reports/engine/TfrMemoView.h"

#include "platform/qt/Colors.h"
#include "reports/engine/TfrStream.h"
#include "reports/engine/TfrTextLayout.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

void TfrMemoView::setText(const QString& text)
{
    memo = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

int TfrMemoView::adjust() const
{
    int bits = 0;
    switch (horizontal) {
    case TfrHAlign::Left: break;
    case TfrHAlign::Right: bits |= 1; break;
    case TfrHAlign::Center: bits |= 2; break;
    case TfrHAlign::Justify: bits |= 3; break;
    }
    if (rotation) bits |= 4;
    if (vertical == TfrVAlign::Middle) bits |= 8;
    if (vertical == TfrVAlign::Bottom) bits |= 16;
    return bits;
}

QStringList TfrMemoView::wrappedLines() const
{
    const double room = (rotation ? height() : width()) - 2 * kGapX;
    return frtext::wrap(textFont, memo, room, wrapping);
}

std::vector<TfrTextLine> TfrMemoView::layout() const
{
    std::vector<TfrTextLine> out;
    const QStringList wrapped = wrappedLines();
    if (wrapped.isEmpty()) return out;
    const frtext::TMetrics m = frtext::metrics(textFont);
    // Along the text and across it: for rotated text the lines run up the
    // object's height and stack from its left edge.
    const double along = rotation ? height() : width();
    const double across = rotation ? width() : height();
    const double block = wrapped.size() * m.lineHeight;
    double first = kGapY;
    if (vertical == TfrVAlign::Middle) first = (across - block) / 2;
    if (vertical == TfrVAlign::Bottom) first = across - kGapY - block;
    for (int i = 0; i < wrapped.size(); ++i) {
        TfrTextLine line;
        line.text = wrapped[i];
        line.width = frtext::textWidth(textFont, line.text);
        double offset = kGapX;
        if (horizontal == TfrHAlign::Right) offset = along - kGapX - line.width;
        if (horizontal == TfrHAlign::Center) offset = (along - line.width) / 2;
        const double stack = first + i * m.lineHeight;
        if (rotation) {
            line.x = stack;
            line.y = height() - offset;
        } else {
            line.x = offset;
            line.y = stack;
        }
        out.push_back(line);
    }
    return out;
}

bool TfrMemoView::fitsBox() const
{
    return fitsBox(1.0);
}

bool TfrMemoView::fitsBox(double widthShare) const
{
    if (rotation || memo.isEmpty()) return true;
    const double room = (width() - 2 * kGapX) * widthShare;
    const QStringList wrapped = frtext::wrap(textFont, memo, room, wrapping);
    // A hair of slack for the measuring's own rounding.
    for (const QString& line : wrapped)
        if (frtext::textWidth(textFont, line) > room + 0.01) return false;
    return linesFitHeight(static_cast<int>(wrapped.size()));
}

bool TfrMemoView::linesFitHeight(int count) const
{
    if (count < 2) return true;
    // Lines under lines: each whole inside the box, half a unit of slack.
    const frtext::TMetrics m = frtext::metrics(textFont);
    const double block = count * m.lineHeight;
    double first = kGapY;
    if (vertical == TfrVAlign::Middle) first = (height() - block) / 2;
    if (vertical == TfrVAlign::Bottom) first = height() - kGapY - block;
    const double lastBottom = first + (count - 1) * m.lineHeight + m.ascent + m.descent;
    return first >= -0.5 && lastBottom <= height() + 0.5;
}

bool TfrMemoView::fitInBox(double smallestPoints)
{
    if (fitsBox()) return true;
    const double design = textFont.size;
    const bool designWrap = wrapping;
    // Broken at blanks where it can, inside a word (an identifier) where it
    // must; a little narrower than the box, since a screen's pixels may draw
    // a line a shade wider than it measures.
    wrapping = true;
    const double room = (width() - 2 * kGapX) * kFittedWidthShare;
    const int smallest = static_cast<int>(std::ceil(smallestPoints * 4));
    for (int quarters = static_cast<int>(std::floor(design * 4)); quarters >= smallest; --quarters) {
        textFont.size = quarters / 4.0;
        if (fitsBox(kFittedWidthShare)) {
            // The lines as fitted, so every device draws these and no other.
            memo = frtext::wrap(textFont, memo, room, true);
            wrapping = false;
            return true;
        }
    }
    if (design * 4 < smallest) {
        textFont.size = design;
        wrapping = designWrap;
        return false;
    }
    // Cut even then: at the smallest size, the lines the box holds, and
    // "…" where the text is cut, so no one takes the rest for the whole.
    textFont.size = smallest / 4.0;
    QStringList shown = frtext::wrap(textFont, memo, room, true);
    int count = static_cast<int>(shown.size());
    while (count > 1 && !linesFitHeight(count)) --count;
    shown = shown.mid(0, count);
    QString& last = shown.last();
    while (!last.isEmpty() && frtext::textWidth(textFont, last + frtext::cutMark(last)) > room) {
        // A whole character goes: its marks, its letter, both halves of one
        // outside the basic plane.
        while (!last.isEmpty() && last.back().category() == QChar::Mark_NonSpacing) last.chop(1);
        last.chop(1);
        if (!last.isEmpty() && last.back().isHighSurrogate()) last.chop(1);
    }
    last += frtext::cutMark(last);
    memo = shown;
    wrapping = false;
    return false;
}

int TfrMemoView::neededHeight() const
{
    if (rotation) return height();
    const int lines = static_cast<int>(wrappedLines().size());
    if (lines == 0) return 0;
    return static_cast<int>(std::ceil(lines * frtext::metrics(textFont).lineHeight + 2 * kGapY));
}

namespace {

// One line in its box as QPainter::drawText lays it out (top, the given
// alignment, not clipped), its letters the slant lacks drawn upright.
void drawLine(QPainter& painter, const QRectF& box, Qt::Alignment align, const QString& text)
{
    const QList<QTextLayout::FormatRange> upright = frtext::uprightRanges(text, painter.font());
    if (upright.isEmpty()) {
        painter.drawText(box, align | Qt::AlignTop | Qt::TextDontClip, text);
        return;
    }
    QTextLayout layout(text, painter.font(), painter.device());
    QTextOption option(align);
    option.setTextDirection(painter.layoutDirection());
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setFormats(upright);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(box.width());
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    layout.draw(&painter, box.topLeft());
}

}  // namespace

void TfrMemoView::draw(QPainter& painter, const TfrDrawContext& context)
{
    if (memo.isEmpty()) return;
    const std::vector<TfrTextLine> laid = layout();
    if (laid.empty()) return;
    const double dpi = painter.device() ? painter.device()->logicalDpiY() : 96.0;
    const double scale = context.scaleY;
    painter.save();
    painter.setClipRect(context.rect, Qt::IntersectClip);
    painter.setFont(frtext::deviceFont(textFont, scale, dpi));
    painter.setPen(toQColor(textFont.color));
    const frtext::TMetrics m = frtext::metrics(textFont);
    // Each line reads in its own direction and stays where the alignment
    // puts it, as the PDF lays it out: Qt would otherwise take a left
    // alignment of a right-to-left line for a right one.
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignAbsolute;
    if (horizontal == TfrHAlign::Right) align = Qt::AlignRight | Qt::AlignAbsolute;
    if (horizontal == TfrHAlign::Center) align = Qt::AlignHCenter;
    if (rotation) {
        painter.translate(context.rect.left(), context.rect.bottom());
        painter.rotate(-90);
        // Now x runs up the object and y across it, both in device pixels.
        for (const TfrTextLine& line : laid) {
            const QRectF box(kGapX * context.scaleY, line.x * context.scaleX,
                             context.rect.height() - 2 * kGapX * context.scaleY, m.lineHeight * context.scaleX);
            painter.setLayoutDirection(frtext::lineDirection(line.text));
            drawLine(painter, box, align, line.text);
        }
    } else {
        for (const TfrTextLine& line : laid) {
            const QRectF box(context.rect.left() + kGapX * context.scaleX, context.rect.top() + line.y * scale,
                             context.rect.width() - 2 * kGapX * context.scaleX, m.lineHeight * scale);
            painter.setLayoutDirection(frtext::lineDirection(line.text));
            drawLine(painter, box, align, line.text);
        }
    }
    painter.restore();
}

void TfrMemoView::saveToStream(TfrStream& stream) const
{
    TfrView::saveToStream(stream);
    stream.writeI32(static_cast<std::int32_t>(memo.size()));
    for (const QString& line : memo) stream.writeString(line);
    stream.writeString(textFont.name);
    stream.writeDouble(textFont.size);
    stream.writeU8(static_cast<std::uint8_t>((textFont.bold ? 1 : 0) | (textFont.italic ? 2 : 0) |
                                             (textFont.underline ? 4 : 0) | (textFont.strikeOut ? 8 : 0)));
    stream.writeI32(textFont.color);
    stream.writeI32(adjust());
    stream.writeBool(wrapping);
}

void TfrMemoView::loadFromStream(TfrStream& stream)
{
    TfrView::loadFromStream(stream);
    memo.clear();
    const std::size_t count = stream.readCount(4);  // every line is at least its length field
    for (std::size_t i = 0; i < count; ++i) memo << stream.readString();
    textFont.name = stream.readString();
    textFont.size = stream.readDouble();
    const std::uint8_t style = stream.readU8();
    textFont.bold = style & 1;
    textFont.italic = style & 2;
    textFont.underline = style & 4;
    textFont.strikeOut = style & 8;
    textFont.color = stream.readI32();
    const int bits = stream.readI32();
    static constexpr TfrHAlign kH[] = {TfrHAlign::Left, TfrHAlign::Right, TfrHAlign::Center, TfrHAlign::Justify};
    horizontal = kH[bits & 3];
    rotation = bits & 4;
    vertical = (bits & 16) ? TfrVAlign::Bottom : (bits & 8) ? TfrVAlign::Middle : TfrVAlign::Top;
    wrapping = stream.readBool();
}

void TfrMemoView::assign(const TfrView& source)
{
    TfrView::assign(source);
    if (const auto* other = dynamic_cast<const TfrMemoView*>(&source)) {
        memo = other->memo;
        textFont = other->textFont;
        horizontal = other->horizontal;
        vertical = other->vertical;
        rotation = other->rotation;
        wrapping = other->wrapping;
    }
}
