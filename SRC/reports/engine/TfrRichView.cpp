#include "reports/engine/TfrRichView.h"

#include "reports/engine/TfrStream.h"
#include "reports/engine/TfrTextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr double kLayoutPixelsPerUnit = TfrRichView::layoutPixelsPerUnit;

QPaintDevice* layoutDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dotsPerMeter = static_cast<int>(96.0 / 0.0254 + 0.5);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return &device;
}

// Without the product's RTF reader: the text of an RTF document without its
// control words and destinations, paragraphs kept.
QString roughRtfText(const QByteArray& rtf)
{
    QString out;
    int depth = 0;
    int skipBelow = -1;  // inside a destination group opened at this depth
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '{') {
            ++depth;
            if (i + 2 < rtf.size() && rtf[i + 1] == '\\' && rtf[i + 2] == '*' && skipBelow < 0) skipBelow = depth;
            continue;
        }
        if (c == '}') {
            if (skipBelow == depth) skipBelow = -1;
            --depth;
            continue;
        }
        if (c == '\\') {
            qsizetype j = i + 1;
            if (j < rtf.size() && rtf[j] == '\'' && j + 2 < rtf.size()) {
                // \'hh: a character of the document's code page (Latin-1 here).
                bool ok = false;
                const int code = rtf.mid(j + 1, 2).toInt(&ok, 16);
                if (ok && skipBelow < 0) out += QChar(code);
                i = j + 2;
                continue;
            }
            if (j < rtf.size() && !std::isalpha(static_cast<unsigned char>(rtf[j]))) {
                if (skipBelow < 0 && (rtf[j] == '\\' || rtf[j] == '{' || rtf[j] == '}')) out += QLatin1Char(rtf[j]);
                i = j;
                continue;
            }
            QByteArray word;
            while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) word += rtf[j++];
            QByteArray number;
            while (j < rtf.size() && number.size() < 10 && (std::isdigit(static_cast<unsigned char>(rtf[j])) || rtf[j] == '-')) number += rtf[j++];
            if (j < rtf.size() && rtf[j] == ' ') ++j;
            if (word == "u" && skipBelow < 0) {
                // \uN followed by one substitute character for old readers.
                const int code = number.toInt();
                out += QChar(static_cast<char16_t>(code < 0 ? code + 65536 : code));
                if (j < rtf.size() && rtf[j] != '\\' && rtf[j] != '{' && rtf[j] != '}') ++j;
            }
            i = j - 1;
            if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info") skipBelow = depth;
            if (skipBelow < 0 && (word == "par" || word == "line")) out += QLatin1Char('\n');
            continue;
        }
        if (c == '\r' || c == '\n') continue;
        if (skipBelow < 0) out += QChar::fromLatin1(c);
    }
    while (out.endsWith(QLatin1Char('\n'))) out.chop(1);
    return out;
}

void fallbackConverter(const QByteArray& text, QTextDocument& document)
{
    document.setPlainText(TfrRichView::isRtf(text) ? roughRtfText(text) : QString::fromUtf8(text));
}

TfrRichView::TConverter& converter()
{
    static TfrRichView::TConverter current = fallbackConverter;
    return current;
}

// The characters from..to as the document's plain text gives them.
QByteArray plainWriter(const QTextDocument& document, int from, int to)
{
    QStringList paragraphs;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
        const int start = std::max(from, block.position());
        const int end = std::min(to, block.position() + block.length() - 1);
        paragraphs << block.text().mid(start - block.position(), std::max(0, end - start));
    }
    QString text = paragraphs.join(QLatin1Char('\n'));
    for (QChar& c : text) {
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1)
            c = QLatin1Char('\n');
        else if (c == QChar::Nbsp)
            c = QLatin1Char(' ');
    }
    return text.toUtf8();
}

TfrRichView::TWriter& writer()
{
    static TfrRichView::TWriter current = plainWriter;
    return current;
}

int toUnits(double pixels) { return static_cast<int>(std::ceil(pixels / kLayoutPixelsPerUnit)); }

}  // namespace

// Where a line of a laid-out document lies, in its pixels, with its
// characters and the line itself: where the layout that cut the text placed
// it, which may lie below where this layout has it. A line of a paragraph
// this thread's faces break elsewhere is laid out apart (layout holds its
// characters alone): it stands at x, narrowed by scale to the width of its
// line's room, which starts left pixels right of the box's left edge and is
// width pixels wide.
struct TfrRichView::TLine {
    double top = 0;
    double bottom = 0;
    int position = 0;
    int length = 0;
    const QTextLayout* layout = nullptr;
    int index = 0;
    QTextBlock block;
    bool apart = false;
    double x = 0;
    double scale = 1;
    double left = 0;
    double width = 0;
};

// Where the layout that cut a text put one of its lines, which characters
// it holds, and where its box starts and how wide it is.
struct TfrRichView::TPlaced {
    double top = 0;
    double bottom = 0;
    int position = 0;
    int length = 0;
    double left = 0;
    double width = 0;
};

namespace {

// How far right of its box's left edge a line's text starts, when it
// leaves room pixels of the box empty: as the paragraph's alignment, read in
// the direction of its first letter that has one, puts it (on the page
// too).
double alignedOffset(const QTextBlock& block, const QTextLayout& layout, double room)
{
    Qt::Alignment alignment = layout.textOption().alignment() & Qt::AlignHorizontal_Mask;
    if (frtext::lineDirection(block.text()) == Qt::RightToLeft && !(alignment & Qt::AlignAbsolute)) {
        if (alignment & Qt::AlignLeft) alignment = (alignment & ~Qt::AlignLeft) | Qt::AlignRight;
        else if (alignment & Qt::AlignRight) alignment = (alignment & ~Qt::AlignRight) | Qt::AlignLeft;
        else if (!(alignment & Qt::AlignHCenter)) alignment |= Qt::AlignRight;
    }
    if (alignment & Qt::AlignHCenter) return room / 2;
    if (alignment & Qt::AlignRight) return room;
    return 0;
}

// The formats of a paragraph's characters from start on, length of them,
// from the first of them.
QList<QTextLayout::FormatRange> formatsOf(const QTextBlock& block, int start, int length)
{
    QList<QTextLayout::FormatRange> formats;
    for (const QTextLayout::FormatRange& range : block.textFormats()) {
        const int from = std::max(range.start, start);
        const int to = std::min(range.start + range.length, start + length);
        if (to > from) formats.append({from - start, to - from, range.format});
    }
    return formats;
}

// A blank a line may break after, which then ends the line: not one that
// keeps its words together, nor a line break.
bool isBreakingBlank(QChar c)
{
    return c == u'\t' || (c.category() == QChar::Separator_Space && c.decompositionTag() != QChar::NoBreak);
}

// Past a line's letters and blanks, less room than any character after
// them takes: that character starts the next line.
constexpr double kBlankRoom = 0.25;

// A line's characters in its paragraph's formats and direction, laid out
// alone on one line on this thread, its text from the layout's left edge.
std::unique_ptr<QTextLayout> layOutAlone(const QTextBlock& block, int start, int length)
{
    auto layout = std::make_unique<QTextLayout>(block.text().mid(start, length), block.document()->defaultFont(), layoutDevice());
    layout->setFormats(formatsOf(block, start, length));
    QTextOption option = block.layout()->textOption();
    option.setWrapMode(QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setNumColumns(std::max(1, length));
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return layout;
}

// A line that ends in blanks where its paragraph goes on, laid out with the
// character after them on a line of its own, so that it breaks after the
// blanks as the document's layout broke it; null where it breaks elsewhere.
std::unique_ptr<QTextLayout> layOutBrokenAfterItsBlanks(const QTextBlock& block, int start, int length, double reach)
{
    const QString text = block.text();
    const int end = start + length;
    const int after = end + (text[end].isHighSurrogate() && end + 1 < text.size() ? 2 : 1);
    auto layout = std::make_unique<QTextLayout>(text.mid(start, after - start), block.document()->defaultFont(), layoutDevice());
    layout->setFormats(formatsOf(block, start, after - start));
    QTextOption option = block.layout()->textOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout->setTextOption(option);
    layout->beginLayout();
    // As wide as the line reaches with its blanks: the character after them
    // starts the next line.
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(reach + kBlankRoom);
        line.setPosition(QPointF(0, 0));
    }
    for (QTextLine rest = layout->createLine(); rest.isValid(); rest = layout->createLine()) rest.setNumColumns(after - end);
    layout->endLayout();
    if (layout->lineCount() < 1 || layout->lineAt(0).textLength() != length) return nullptr;
    return layout;
}

// A line's characters laid out alone on this thread, as tall as the layout
// that broke the paragraph made the line: a line that ends in blanks where
// the paragraph goes on is as tall as its letters and the blanks before
// them, as a document's layout makes such a line, not as tall as the
// blanks' type (a blank of a larger type at its end would drop its letters
// into the lines below, and at a sheet's foot below the box's edge).
std::unique_ptr<QTextLayout> layOutApart(const QTextBlock& block, int start, int length)
{
    auto layout = layOutAlone(block, start, length);
    const QString text = block.text();
    const int end = start + length;
    if (length < 1 || end >= text.size() || !isBreakingBlank(text[end - 1]) || isBreakingBlank(text[end])) return layout;
    const QTextLine alone = layout->lineAt(0);
    if (!alone.isValid()) return layout;
    auto broken = layOutBrokenAfterItsBlanks(block, start, length, alone.naturalTextWidth());
    if (!broken) return layout;
    const QTextLine line = broken->lineAt(0);
    // The blanks' type made the line no taller: it stays as it was.
    if (line.ascent() == alone.ascent() && line.descent() == alone.descent() && line.leading() == alone.leading()) return layout;
    return broken;
}

// A paragraph's characters laid out in its formats and direction, on this
// thread, broken into lines room pixels wide as the document's layout
// breaks them: at a word's end, inside a word wider than a line at a
// letter's end. Its lines stand from the layout's left edge, each below the
// one before.
std::unique_ptr<QTextLayout> layOutWrapped(const QTextBlock& block, double room)
{
    const int length = static_cast<int>(block.text().size());
    // An empty line (after a line break that ends the paragraph) is as high
    // as the paragraph's type, as the document's layout has it.
    const QFont font = block.charFormat().font().resolve(block.document()->defaultFont());
    auto layout = std::make_unique<QTextLayout>(block.text(), font, layoutDevice());
    layout->setFormats(formatsOf(block, 0, length));
    QTextOption option = block.layout()->textOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout->setTextOption(option);
    layout->beginLayout();
    double y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(room);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

}  // namespace

// A text laid out once at a width, on one thread (its fonts are that
// thread's); the parts cut from it only read it. A long text is laid out as
// far down as it is asked for: the preview's first sheet does not wait for
// the lines of the last.
struct TfrRichView::TLaidOut {
    std::unique_ptr<QTextDocument> document;
    int width = 0;
    std::thread::id thread;
    // Where the layout that cut the text placed its lines, when another
    // one did: the faces a thread resolves for letters a face lacks may
    // make a line taller or shorter there than here, or wider, so that the
    // paragraph breaks elsewhere; a sheet shows the lines it was given,
    // broken where they were and where they were placed.
    std::shared_ptr<const std::vector<TPlaced>> placed;
    // The lines laid out so far, top to bottom, and the paragraph after them.
    mutable std::vector<TLine> lines;
    mutable QTextBlock next;
    // How far below this layout's lines the last one placed stands.
    mutable double shift = 0;
    // The lines laid out apart.
    mutable std::vector<std::unique_ptr<QTextLayout>> apart;

    // Lays out at least count lines, or all there are; the lines laid out.
    std::size_t linesUpTo(std::size_t count) const
    {
        while (lines.size() < count && next.isValid()) {
            document->documentLayout()->blockBoundingRect(next);
            if (const QTextLayout* layout = next.layout()) {
                const std::size_t recorded = placedIn(next);
                if (recorded > 0 && !brokenAsPlaced(*layout, recorded)) {
                    placeApart(*layout, recorded);
                } else if (recorded == 0 && wordWrappedPastItsRoom(*layout)) {
                    placeWrapped(*layout);
                } else {
                    for (int i = 0; i < layout->lineCount(); ++i) {
                        const QTextLine line = layout->lineAt(i);
                        const double own = layout->position().y() + line.y();
                        const int position = next.position() + line.textStart();
                        double top = own + shift;
                        double bottom = top + line.height();
                        const std::size_t k = lines.size();
                        if (placed && k < placed->size() && (*placed)[k].position == position) {
                            top = (*placed)[k].top;
                            bottom = (*placed)[k].bottom;
                            shift = top - own;
                        }
                        const double left = layout->position().x() + line.x();
                        lines.push_back({top, bottom, position, line.textLength(), layout, i, next, false, 0.0, 1.0, left, line.width()});
                    }
                }
            }
            next = next.next();
        }
        return lines.size();
    }
    // How many of the lines placed from the next one on lie in block.
    std::size_t placedIn(const QTextBlock& block) const
    {
        std::size_t k = lines.size();
        if (!placed || k >= placed->size() || (*placed)[k].position != block.position()) return 0;
        const int end = block.position() + block.length();
        while (k < placed->size() && (*placed)[k].position < end) ++k;
        return k - lines.size();
    }
    // Whether this thread breaks the paragraph where the layout that cut
    // the text broke it.
    bool brokenAsPlaced(const QTextLayout& layout, std::size_t recorded) const
    {
        if (static_cast<std::size_t>(layout.lineCount()) != recorded) return false;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const TPlaced& at = (*placed)[lines.size() + i];
            const QTextLine line = layout.lineAt(i);
            if (at.position != next.position() + line.textStart() || at.length != line.textLength()) return false;
        }
        return true;
    }
    // The paragraph's lines as the layout that cut the text broke and
    // placed them, each laid out apart in this thread's faces: a line
    // these faces draw wider than its box is narrowed to it, as the page
    // narrows it.
    void placeApart(const QTextLayout& layout, std::size_t recorded) const
    {
        for (std::size_t i = 0; i < recorded; ++i) {
            const TPlaced& at = (*placed)[lines.size()];
            placeLineApart(layout, at.position, at.length, at.top, at.bottom, at.left, at.width);
        }
        // The paragraphs after it, if no layout placed them, follow it.
        if (layout.lineCount() > 0) {
            const QTextLine last = layout.lineAt(layout.lineCount() - 1);
            shift = lines.back().bottom - (layout.position().y() + last.y() + last.height());
        }
    }
    // The next line, of the paragraph laid out as layout, laid out apart in
    // this thread's faces and placed in its room: where these faces draw it
    // wider than the room, it is narrowed to it, as the page narrows it.
    void placeLineApart(const QTextLayout& layout, int position, int length, double top, double bottom, double left,
                        double width) const
    {
        apart.push_back(layOutApart(next, position - next.position(), length));
        const QTextLine line = apart.back()->lineAt(0);
        const double natural = line.isValid() ? line.naturalTextWidth() : 0.0;
        const double scale = natural > width && natural > 0 ? width / natural : 1.0;
        const double x = left + alignedOffset(next, layout, width - natural * scale);
        lines.push_back({top, bottom, position, length, apart.back().get(), 0, next, true, x, scale, left, width});
    }
    // The width the document's layout gives each line of the next
    // paragraph: the text's, less the paragraph's margins (the room kept
    // for its letters' ink among them).
    double roomOfNext() const
    {
        const QTextBlockFormat format = next.blockFormat();
        const QTextFrameFormat frame = document->rootFrame()->frameFormat();
        return document->textWidth() - frame.leftMargin() - frame.rightMargin() - format.leftMargin() - format.rightMargin();
    }
    // Whether the document's layout set a line of the paragraph wider than
    // its room. Where a line's last letter reaches past the room, which the
    // layout measured by its advance (an italic letter of a face found for
    // it), the layout lays the line out again as wide as it reaches and
    // breaks the paragraph's further lines at word ends only: a run of
    // letters without a blank then stands on one line, twice the box's
    // width or more, that the box cuts. The lines of a paragraph broken
    // where they fit are all as wide as its room; a paragraph of one line
    // has no further lines to break.
    static bool wordWrappedPastItsRoom(const QTextLayout& layout)
    {
        const int count = layout.lineCount();
        if (count < 2) return false;
        const double first = layout.lineAt(0).width();
        for (int i = 1; i < count; ++i)
            if (std::abs(layout.lineAt(i).width() - first) > kWholeLineSlack) return true;
        return false;
    }
    // The paragraph laid out as layout broken again into lines of its room,
    // at word ends and inside a word wider than a line, in this thread's
    // faces, each line below the one before from where its first stands.
    void placeWrapped(const QTextLayout& layout) const
    {
        const double room = roomOfNext();
        apart.push_back(layOutWrapped(next, room));
        const QTextLayout& wrapped = *apart.back();
        const double left = layout.position().x();
        double top = layout.position().y() + layout.lineAt(0).y() + shift;
        for (int i = 0; i < wrapped.lineCount(); ++i) {
            const QTextLine line = wrapped.lineAt(i);
            // Aligned by its letters' advance, as the document's layout
            // aligns its lines.
            const double x = left + alignedOffset(next, layout, room - line.horizontalAdvance());
            lines.push_back({top, top + line.height(), next.position() + line.textStart(), line.textLength(), &wrapped, i, next,
                             true, x, 1.0, left, room});
            top += line.height();
        }
        // The paragraphs after it follow it.
        const QTextLine last = layout.lineAt(layout.lineCount() - 1);
        shift = top - (layout.position().y() + last.y() + last.height());
    }
    std::size_t lineCount() const { return linesUpTo(std::size_t(-1)); }
    // The whole text's height, in pixels.
    double height() const
    {
        lineCount();
        return document->size().height() + shift;
    }
    // Where its lines lie, for a layout of the text made elsewhere.
    std::shared_ptr<const std::vector<TPlaced>> placement() const
    {
        if (placed && placed->size() >= lines.size()) return placed;
        auto out = std::make_shared<std::vector<TPlaced>>();
        out->reserve(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (placed && i < placed->size()) {
                out->push_back((*placed)[i]);
                continue;
            }
            const TLine& line = lines[i];
            out->push_back({line.top, line.bottom, line.position, line.length, line.left, line.width});
        }
        return out;
    }
};

// The text as given, never changed once made: an edit makes another. Its
// layout is kept for the parts that show its lines.
struct TfrRichView::TText {
    explicit TText(QByteArray given) : content(std::move(given)) {}
    const QByteArray content;
    std::mutex guard;
    std::shared_ptr<const TLaidOut> laid;
    // The content read into a document without a layout, for the thread
    // the document belongs to, to lay out at readWidth.
    std::unique_ptr<QTextDocument> read;
    int readWidth = 0;
    // Where the layout that cut the text at readWidth placed its lines.
    std::shared_ptr<const std::vector<TPlaced>> placed;
};

namespace {

QByteArray rtfEscaped(const QString& line)
{
    QByteArray out;
    for (QChar ch : line) {
        const char16_t u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u < 0x80) {
            out += static_cast<char>(u);
        } else {
            out += "\\u" + QByteArray::number(static_cast<qint16>(u)) + '?';
        }
    }
    return out;
}

// The italic letters no face on the machine has in italic (Arabic, Thai)
// are drawn upright, as the PDF draws them, rather than as nothing.
void drawSlantlessUpright(QTextDocument& document)
{
    std::vector<std::pair<int, int>> upright;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().fontItalic()) continue;
            const QFont font = fragment.charFormat().font().resolve(document.defaultFont());
            for (const QTextLayout::FormatRange& range : frtext::uprightRanges(fragment.text(), font))
                upright.emplace_back(fragment.position() + range.start, range.length);
        }
    }
    QTextCharFormat format;
    format.setFontItalic(false);
    for (const auto& [start, length] : upright) {
        QTextCursor cursor(&document);
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
}

// A paragraph whose letters reach past their advance (an italic "f", a mark
// the face places after its letter, as Liberation Serif does the tilde of
// "ẹ̃") ends its lines that much before the box's right edge: a line filled
// to the edge would draw them across it, where the box cuts them, while the
// page, which writes the lines where the layout has them, shows them whole.
// Measured on the characters before the layout, so the text is laid out
// once.
void keepInkInsideTheBox(QTextDocument& document)
{
    // How far each character of a format reaches past its advance, measured
    // once per format and character.
    struct TFormatReach {
        int format = -1;
        std::unique_ptr<QFontMetricsF> metrics;
        std::unordered_map<char32_t, double> reach;
    };
    std::vector<TFormatReach> formats;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        double reach = 0;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const int index = fragment.charFormatIndex();
            auto known = std::find_if(formats.begin(), formats.end(), [index](const TFormatReach& f) { return f.format == index; });
            if (known == formats.end()) {
                const QFont font = fragment.charFormat().font().resolve(document.defaultFont());
                known = formats.insert(formats.end(), {index, std::make_unique<QFontMetricsF>(font, layoutDevice()), {}});
            }
            const QString text = fragment.text();
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QChar c = text[i];
                if (c.isSpace() || c.isLowSurrogate()) continue;
                // A letter outside the basic plane (a mathematical letter, an
                // emoji) is drawn in a face found for it: measured as the
                // layout draws it.
                if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                    const char32_t code = QChar::surrogateToUcs4(c, text[i + 1]);
                    auto at = known->reach.find(code);
                    if (at == known->reach.end()) {
                        const QString letter = text.mid(i, 2);
                        at = known->reach.emplace(code, known->metrics->boundingRect(letter).right() - known->metrics->horizontalAdvance(letter)).first;
                    }
                    reach = std::max(reach, at->second);
                    continue;
                }
                auto at = known->reach.find(c.unicode());
                if (at == known->reach.end()) at = known->reach.emplace(c.unicode(), -known->metrics->rightBearing(c)).first;
                reach = std::max(reach, at->second);
            }
        }
        if (reach <= TfrRichView::kWholeLineSlack) continue;
        QTextBlockFormat format = block.blockFormat();
        format.setRightMargin(format.rightMargin() + std::ceil(reach));
        QTextCursor(block).setBlockFormat(format);
    }
}

// How far the glyphs of a laid-out line reach above its top, in pixels: a
// mark over a capital ("Á", "Q" and U+0301) stands above the font's ascent.
double reachAbove(const QTextLine& line)
{
    double top = 0;
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
            top = std::min(top, positions[i].y() + font.boundingRect(glyphs[i]).top() - line.y());
    }
    return -top;
}

// The room a text makes above its first line when that line's marks stand
// above its top, where the box's edge would cut them off: as much, with a
// pixel to spare for the rounding of the glyphs at other sizes.
double roomAboveFirst(const QTextLine& line)
{
    const double reach = reachAbove(line);
    return reach > 0 ? std::ceil(reach) + 1 : 0.0;
}

void makeRoomAboveTheFirstLine(QTextDocument& document)
{
    const QTextBlock first = document.begin();
    if (!first.isValid()) return;
    document.documentLayout()->blockBoundingRect(first);
    const QTextLayout* layout = first.layout();
    if (!layout || layout->lineCount() == 0) return;
    const double room = roomAboveFirst(layout->lineAt(0));
    if (room <= 0) return;
    QTextFrameFormat format = document.rootFrame()->frameFormat();
    format.setTopMargin(room);
    document.rootFrame()->setFrameFormat(format);
}

// A line taller than its box, as the page writes it: whole characters go
// from its end, and the blanks before them, until it and "…" fit the box's
// width; it stands at the box's left edge (at its right, reading right to
// left), on the line's own baseline.
void drawMarkedCut(QPainter& painter, const TfrRichView::TShownLines::TDrawnLine& line, double width)
{
    const QTextBlock& block = line.block;
    const int start = line.start;
    const QString whole = block.text().mid(start, line.length);
    const QList<QTextLayout::FormatRange> formats = formatsOf(block, start, line.length);
    const QTextCharFormat markFormat = formats.isEmpty() ? QTextCharFormat() : formats.back().format;
    QTextLayout marked(QString(), block.document()->defaultFont(), layoutDevice());
    QTextOption option;
    option.setTextDirection(frtext::lineDirection(block.text()));
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    marked.setTextOption(option);
    const auto layOut = [&](const QString& kept) {
        const QString mark = frtext::cutMark(kept);
        QList<QTextLayout::FormatRange> shown;
        for (QTextLayout::FormatRange range : formats) {
            range.length = std::min<int>(range.length, static_cast<int>(kept.size()) - range.start);
            if (range.length > 0) shown.append(range);
        }
        shown.append({static_cast<int>(kept.size()), static_cast<int>(mark.size()), markFormat});
        marked.clearLayout();
        marked.setText(kept + mark);
        marked.setFormats(shown);
        marked.beginLayout();
        QTextLine only = marked.createLine();
        only.setNumColumns(static_cast<int>(marked.text().size()));
        marked.endLayout();
        return only;
    };
    QString kept = whole;
    const auto dropBlanks = [&kept] {
        while (!kept.isEmpty() && kept.back().isSpace()) kept.chop(1);
    };
    dropBlanks();
    QTextLine shown = layOut(kept);
    while (!kept.isEmpty() && shown.naturalTextWidth() > width) {
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, kept);
        characters.toEnd();
        kept.truncate(std::max<qsizetype>(0, characters.toPreviousBoundary()));
        dropBlanks();
        shown = layOut(kept);
    }
    const double baseline = line.top + line.line.ascent();
    const double x = option.textDirection() == Qt::RightToLeft ? width - shown.naturalTextWidth() : 0.0;
    marked.draw(&painter, QPointF(x, baseline - shown.ascent()));
}

// Lays a document that has no layout out at a width of that many units, as
// far as the first lines; the rest as far as it is asked for.
void layOutRead(QTextDocument& doc, int width)
{
    // With an empty page the layout made next lays nothing out until it has
    // its device and width.
    doc.setPageSize(QSizeF(0, 0));
    doc.documentLayout()->setPaintDevice(layoutDevice());
    doc.setTextWidth(std::max(1.0, width * kLayoutPixelsPerUnit));
}

// The text laid out at a width of that many units, as every drawing of it
// lays it out.
std::unique_ptr<QTextDocument> layOut(const QByteArray& content, int width)
{
    auto doc = std::make_unique<QTextDocument>();
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10);
    doc->setDefaultFont(font);
    doc->setDocumentMargin(0);
    // Filled before it has a layout: the text is laid out once, at its
    // width, and only as far as it is asked for.
    converter()(content, *doc);
    drawSlantlessUpright(*doc);
    keepInkInsideTheBox(*doc);
    layOutRead(*doc, width);
    makeRoomAboveTheFirstLine(*doc);
    return doc;
}

}  // namespace

void TfrRichView::setWriter(TWriter w)
{
    writer() = w ? std::move(w) : TWriter(plainWriter);
}

bool TfrRichView::standsWhole(double foot, double box) { return foot <= box + kWholeLineSlack; }

void TfrRichView::setConverter(TConverter c) { converter() = c ? std::move(c) : TConverter(fallbackConverter); }

bool TfrRichView::isRtf(const QByteArray& text) { return text.trimmed().startsWith("{\\rtf"); }

TfrRichView::TfrRichView() : text(std::make_shared<TText>(QByteArray())) {}
TfrRichView::~TfrRichView() = default;

void TfrRichView::loadRichText(const QByteArray& given)
{
    text = std::make_shared<TText>(given);
    part = false;
    firstLineCut = false;
    partWritten = false;
    partText.clear();
}

void TfrRichView::addLine(const QString& line)
{
    becomeWhole();
    QByteArray content = text->content;
    if (isRtf(content)) {
        const qsizetype end = content.lastIndexOf('}');
        content.insert(end < 0 ? content.size() : end, "\\par " + rtfEscaped(line));
    } else {
        if (!content.isEmpty()) content += '\n';
        content += line.toUtf8();
    }
    text = std::make_shared<TText>(std::move(content));
}

std::unique_ptr<QTextDocument> TfrRichView::document() const { return layOut(richText(), width()); }

const QByteArray& TfrRichView::richText() const
{
    if (!part) return text->content;
    if (!partWritten) {
        partText = writtenPart(*layout());
        partWritten = true;
    }
    return partText;
}

QByteArray TfrRichView::writtenPart(const TLaidOut& laid) const
{
    const QTextDocument& whole = *laid.document;
    const std::size_t end = endOf(laid);
    // A box that passed all its lines on holds no text.
    if (end <= firstLine && !toTheEnd()) return QByteArray();
    const int from = firstLine == 0 || firstLine >= end ? 0 : laid.lines[firstLine].position;
    if (toTheEnd() || laid.linesUpTo(end + 1) <= end) return writer()(whole, from, whole.characterCount() - 1);
    // Without the mark that ends the line before the next part: a paragraph
    // mark, or a line break typed at the end of a line.
    const int at = laid.lines[end].position;
    const bool afterMark = whole.findBlock(at).position() == at || whole.characterAt(at - 1) == QChar::LineSeparator;
    return writer()(whole, from, afterMark ? at - 1 : at);
}

void TfrRichView::becomeWhole() const
{
    if (!part) return;
    QByteArray own = partWritten ? partText : writtenPart(*laidOutAt(partWidth));
    text = std::make_shared<TText>(std::move(own));
    part = false;
    partWritten = false;
    partText.clear();
}

std::shared_ptr<const TfrRichView::TLaidOut> TfrRichView::laidOutAt(int at) const
{
    TText& shared = *text;
    const std::lock_guard lock(shared.guard);
    if (shared.laid && shared.laid->width == at && shared.laid->thread == std::this_thread::get_id()) return shared.laid;
    auto fresh = std::make_shared<TLaidOut>();
    if (shared.read && shared.readWidth == at && shared.read->thread() == QThread::currentThread()) {
        // Read, made room above its first line and given to this thread by
        // the thread that laid it out before.
        fresh->document = std::move(shared.read);
        layOutRead(*fresh->document, at);
    } else {
        fresh->document = layOut(shared.content, at);
    }
    fresh->width = at;
    if (shared.readWidth == at) fresh->placed = shared.placed;
    fresh->thread = std::this_thread::get_id();
    fresh->next = fresh->document->begin();
    shared.laid = fresh;
    return fresh;
}

std::shared_ptr<const TfrRichView::TLaidOut> TfrRichView::layout() const
{
    // A part measured at another width than its text was laid out at wraps
    // anew: it becomes a text of its own.
    if (part && partWidth != width()) becomeWhole();
    return laidOutAt(part ? partWidth : width());
}

bool TfrRichView::toTheEnd() const { return !part || endLine == std::size_t(-1); }

std::size_t TfrRichView::endOf(const TLaidOut& laid) const
{
    return toTheEnd() ? laid.lineCount() : std::min(endLine, laid.linesUpTo(endLine));
}

double TfrRichView::topIn(const TLaidOut&) const { return part ? partTop : 0.0; }

bool TfrRichView::hasText() const { return part || !text->content.isEmpty(); }

int TfrRichView::neededHeight() const
{
    if (!hasText()) return 0;
    const std::shared_ptr<const TLaidOut> laid = layout();
    const std::size_t end = endOf(*laid);
    // A part that goes to the text's end is as high as the rest of it.
    const double foot = toTheEnd() ? laid->height() : end > firstLine ? laid->lines[end - 1].bottom : topIn(*laid);
    return toUnits(foot - topIn(*laid));
}

int TfrRichView::heightOfLinesWithin(int limit) const
{
    if (!hasText()) return 0;
    const int whole = neededHeight();
    if (whole <= limit) return whole;
    const std::shared_ptr<const TLaidOut> laid = layout();
    const double top = topIn(*laid);
    int height = 0;
    for (std::size_t i = firstLine; i < endOf(*laid); ++i) {
        const int bottom = toUnits(laid->lines[i].bottom - top);
        if (bottom > limit) break;
        height = bottom;
    }
    return height;
}

std::unique_ptr<TfrRichView> TfrRichView::splitAfter(int limit, TOverflow overflow)
{
    if (!hasText() || neededHeight() <= limit) return nullptr;
    const std::shared_ptr<const TLaidOut> laid = layout();
    const std::vector<TLine>& lines = laid->lines;
    const double top = topIn(*laid);
    const std::size_t last = endOf(*laid);
    std::size_t end = firstLine;
    while (end < last && toUnits(lines[end].bottom - top) <= limit) ++end;
    if (end == last) return nullptr;
    if (end == firstLine) {
        if (overflow == TOverflow::MovesOn) return nullptr;
        // No other box holds the line whole: this one shows it, cut.
        if (overflow == TOverflow::HoldsCut) {
            firstLineCut = true;
            if (++end == last) {
                setHeight(std::max(0, limit));
                return nullptr;
            }
        }
    }

    // The rest begins with the first line that does not fit. Both parts
    // show lines of this one layout: neither is written out nor laid out
    // again, so each sheet draws its lines as they were measured here.
    auto tail = std::make_unique<TfrRichView>();
    tail->assign(*this);
    tail->part = true;
    tail->firstLine = end;
    tail->endLine = part ? endLine : std::size_t(-1);
    tail->partWidth = laid->width;
    tail->partWritten = false;
    tail->partText.clear();
    tail->firstLineCut = false;
    // Its top makes the room above its first line that the text makes above
    // its own first line, for the marks over its capitals.
    const TLine& first = lines[end];
    tail->partTop = first.top - roomAboveFirst(first.layout->lineAt(first.index));
    tail->setHeight(tail->neededHeight());

    if (!part) {
        part = true;
        firstLine = 0;
        partTop = 0;
        partWidth = laid->width;
    }
    endLine = end;
    partWritten = false;
    partText.clear();
    if (firstLineCut) setHeight(std::max(0, limit));
    else setHeight(end > firstLine ? toUnits(lines[end - 1].bottom - top) : 0);
    return tail;
}

void TfrRichView::releaseLayout(QThread* drawing) const
{
    TText& shared = *text;
    const std::lock_guard lock(shared.guard);
    std::shared_ptr<const TLaidOut> laid = std::exchange(shared.laid, nullptr);
    // Only a layout of this thread that nothing else draws from: its
    // document changes here.
    if (!drawing || !laid || laid.use_count() != 1 || laid->document->thread() != QThread::currentThread()) return;
    // The lines stay where this layout put them when the sheets were cut.
    shared.placed = laid->placement();
    std::unique_ptr<QTextDocument> read = std::move(std::const_pointer_cast<TLaidOut>(laid)->document);
    // The layout goes with the blocks' lines and this thread's fonts they
    // hold; the text, its formats and the room above its first line stay.
    read->setDocumentLayout(nullptr);
    read->moveToThread(drawing);
    shared.read = std::move(read);
    shared.readWidth = laid->width;
}

TfrRichView::TShownLines TfrRichView::shownLines() const
{
    TShownLines shown;
    if (!hasText()) return shown;
    const std::shared_ptr<const TLaidOut> laid = layout();
    shown.document = std::shared_ptr<const QTextDocument>(laid, laid->document.get());
    shown.top = topIn(*laid);
    const std::size_t end = endOf(*laid);
    shown.first = firstLine < end ? laid->lines[firstLine].top : shown.top;
    shown.position = firstLine < end ? laid->lines[firstLine].position : 0;
    shown.last = shown.first;
    // The lines the box holds whole: one it would cut is drawn nowhere.
    const double box = height() * kLayoutPixelsPerUnit;
    for (std::size_t i = firstLine; i < end; ++i) {
        const TLine& line = laid->lines[i];
        if (!standsWhole(line.bottom - shown.top, box)) {
            shown.cut = true;
            if (i == firstLine && firstLineCut) {
                // Its foot stands on the box's: the box cuts off its top,
                // and its end, where the mark says it is cut, shows.
                shown.lineCut = true;
                shown.last = line.bottom;
                shown.top = shown.last - box;
                shown.drawn.push_back(drawnLine(line));
            }
            break;
        }
        shown.last = line.bottom;
        shown.drawn.push_back(drawnLine(line));
    }
    return shown;
}

TfrRichView::TShownLines::TDrawnLine TfrRichView::drawnLine(const TLine& laid)
{
    TShownLines::TDrawnLine drawn;
    drawn.block = laid.block;
    drawn.line = laid.layout->lineAt(laid.index);
    drawn.start = laid.position - laid.block.position();
    drawn.length = laid.length;
    drawn.top = laid.top;
    drawn.apart = laid.apart;
    drawn.x = laid.apart ? laid.x : laid.layout->position().x();
    drawn.scale = laid.scale;
    return drawn;
}

double TfrRichView::TShownLines::TDrawnLine::width() const { return line.naturalTextWidth() * scale; }

double TfrRichView::TShownLines::TDrawnLine::left() const
{
    if (apart) return x;
    return x + line.x() + alignedOffset(block, *block.layout(), line.width() - width());
}

void TfrRichView::shareTextsAmong(const std::vector<TfrView*>& copies)
{
    std::vector<std::pair<const TText*, std::shared_ptr<TText>>> own;
    for (TfrView* view : copies) {
        auto* rich = dynamic_cast<TfrRichView*>(view);
        if (!rich) continue;
        auto it = std::find_if(own.begin(), own.end(), [&](const auto& pair) { return pair.first == rich->text.get(); });
        if (it == own.end()) {
            auto copy = std::make_shared<TText>(rich->text->content);
            // The copies' layout puts the lines where the sheets were cut.
            const std::lock_guard lock(rich->text->guard);
            copy->placed = rich->text->placed;
            copy->readWidth = rich->text->readWidth;
            it = own.insert(own.end(), {rich->text.get(), std::move(copy)});
        }
        rich->text = it->second;
    }
}

void TfrRichView::TShownLines::forEachLine(const std::function<void(const TDrawnLine&)>& visit) const
{
    if (!document) return;
    for (const TDrawnLine& line : drawn) visit(line);
}

void TfrRichView::TShownLines::TDrawnLine::draw(QPainter& painter) const
{
    if (scale >= 1) {
        line.draw(&painter, QPointF(x, top - line.y()));
        return;
    }
    painter.save();
    painter.translate(x, top);
    painter.scale(scale, 1);
    line.draw(&painter, QPointF(0, -line.y()));
    painter.restore();
}

void TfrRichView::draw(QPainter& painter, const TfrDrawContext& context)
{
    const TShownLines shown = shownLines();
    if (!shown.document || shown.last <= shown.first) return;
    painter.save();
    painter.setClipRect(context.rect, Qt::IntersectClip);
    painter.translate(context.rect.topLeft());
    painter.scale(context.scaleX / kLayoutPixelsPerUnit, context.scaleY / kLayoutPixelsPerUnit);
    painter.translate(0, -shown.top);
    // This object's lines and no other: a line of the part before, above
    // the box, would be drawn where the box cuts it.
    const double width = this->width() * kLayoutPixelsPerUnit;
    // Each line where the layout that cut the text placed it.
    shown.forEachLine([&](const TShownLines::TDrawnLine& line) {
        if (shown.lineCut) drawMarkedCut(painter, line, width);
        else line.draw(painter);
    });
    painter.restore();
}

void TfrRichView::saveToStream(TfrStream& stream) const
{
    TfrView::saveToStream(stream);
    stream.writeBool(expanding);
    stream.writeByteArray(richText());
}

void TfrRichView::loadFromStream(TfrStream& stream)
{
    TfrView::loadFromStream(stream);
    expanding = stream.readBool();
    loadRichText(stream.readByteArray());
}

void TfrRichView::assign(const TfrView& source)
{
    TfrView::assign(source);
    if (const auto* other = dynamic_cast<const TfrRichView*>(&source)) {
        // A part stays one: the layout it lies in is only read.
        text = other->text;
        expanding = other->expanding;
        part = other->part;
        firstLine = other->firstLine;
        endLine = other->endLine;
        partWidth = other->partWidth;
        partTop = other->partTop;
        firstLineCut = other->firstLineCut;
        partText = other->partText;
        partWritten = other->partWritten;
    }
}
