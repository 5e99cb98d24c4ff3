#include "reports/engine/TfrRichView.h"

#include "reports/engine/TfrStream.h"
#include "reports/engine/TfrTextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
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

// Where a line of a laid-out document lies, in its pixels, with the
// position of the line's first character.
struct TLine {
    double top = 0;
    double bottom = 0;
    int position = 0;
    // The line itself, in its paragraph's layout.
    const QTextLayout* layout = nullptr;
    int index = 0;
};

std::vector<TLine> linesOf(const QTextDocument& document)
{
    std::vector<TLine> lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout) continue;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const double top = layout->position().y() + line.y();
            lines.push_back({top, top + line.height(), block.position() + line.textStart(), layout, i});
        }
    }
    return lines;
}

int toUnits(double pixels) { return static_cast<int>(std::ceil(pixels / kLayoutPixelsPerUnit)); }

}  // namespace

// Laid out once; the parts cut from it share it and only read it.
struct TfrRichView::TLaidOut {
    std::unique_ptr<QTextDocument> document;
    int width = 0;
    double height = 0;  // pixels
    std::vector<TLine> lines;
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

}  // namespace

void TfrRichView::setWriter(TWriter w)
{
    writer() = w ? std::move(w) : TWriter(plainWriter);
}

bool TfrRichView::standsWhole(double foot, double box) { return foot <= box + kWholeLineSlack; }

void TfrRichView::setConverter(TConverter c) { converter() = c ? std::move(c) : TConverter(fallbackConverter); }

bool TfrRichView::isRtf(const QByteArray& text) { return text.trimmed().startsWith("{\\rtf"); }

TfrRichView::TfrRichView() = default;
TfrRichView::~TfrRichView() = default;

void TfrRichView::loadRichText(const QByteArray& text)
{
    content = text;
    unwritten = false;
    laid.reset();
    firstLine = 0;
}

void TfrRichView::addLine(const QString& line)
{
    writeOut();
    if (isRtf(content)) {
        const qsizetype end = content.lastIndexOf('}');
        content.insert(end < 0 ? content.size() : end, "\\par " + rtfEscaped(line));
    } else {
        if (!content.isEmpty()) content += '\n';
        content += line.toUtf8();
    }
    laid.reset();
}

std::unique_ptr<QTextDocument> TfrRichView::document() const
{
    writeOut();
    auto doc = std::make_unique<QTextDocument>();
    doc->documentLayout()->setPaintDevice(layoutDevice());
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10);
    doc->setDefaultFont(font);
    doc->setDocumentMargin(0);
    converter()(content, *doc);
    drawSlantlessUpright(*doc);
    doc->setTextWidth(std::max(1.0, width() * kLayoutPixelsPerUnit));
    makeRoomAboveTheFirstLine(*doc);
    return doc;
}

const QByteArray& TfrRichView::richText() const
{
    writeOut();
    return content;
}

void TfrRichView::writeOut() const
{
    if (!unwritten) return;
    const QTextDocument& whole = *laid->document;
    content = writer()(whole, laid->lines[firstLine].position, whole.characterCount() - 1);
    unwritten = false;
    laid.reset();
    firstLine = 0;
}

TfrRichView::TLaidOut& TfrRichView::layout() const
{
    // A part measured at another width than its text was laid out at wraps
    // anew: it is laid out on its own.
    if (unwritten && laid->width != width()) writeOut();
    if (!laid || laid->width != width()) {
        auto fresh = std::make_shared<TLaidOut>();
        fresh->document = document();
        fresh->width = width();
        fresh->height = fresh->document->size().height();
        fresh->lines = linesOf(*fresh->document);
        laid = std::move(fresh);
        firstLine = 0;
    }
    return *laid;
}

QTextDocument& TfrRichView::laidOut() const
{
    writeOut();
    return *layout().document;
}

double TfrRichView::topInLayout() const
{
    return firstLine == 0 || firstLine >= laid->lines.size() ? 0.0 : partTop;
}

int TfrRichView::neededHeight() const
{
    if (!hasText()) return 0;
    const TLaidOut& text = layout();
    return toUnits(text.height - topInLayout());
}

int TfrRichView::heightOfLinesWithin(int limit) const
{
    if (!hasText()) return 0;
    const int whole = neededHeight();
    if (whole <= limit) return whole;
    const TLaidOut& text = layout();
    const double top = topInLayout();
    int height = 0;
    for (std::size_t i = firstLine; i < text.lines.size(); ++i) {
        const int bottom = toUnits(text.lines[i].bottom - top);
        if (bottom > limit) break;
        height = bottom;
    }
    return height;
}

std::unique_ptr<TfrRichView> TfrRichView::splitAfter(int limit)
{
    if (!hasText() || neededHeight() <= limit) return nullptr;
    layout();
    const std::shared_ptr<TLaidOut> text = laid;
    const std::vector<TLine>& lines = text->lines;
    const double top = topInLayout();
    std::size_t end = firstLine;
    while (end < lines.size() && toUnits(lines[end].bottom - top) <= limit) ++end;
    if (end == firstLine || end == lines.size()) return nullptr;
    const int from = firstLine == 0 ? 0 : lines[firstLine].position;
    const int at = lines[end].position;

    // The rest begins with the first line that does not fit; a paragraph cut
    // between its lines goes on where it stopped, so it wraps as before. It
    // stays in this layout: the rest of a long text is neither written out
    // nor laid out again at each sheet.
    auto tail = std::make_unique<TfrRichView>();
    tail->assign(*this);
    tail->content.clear();
    tail->laid = text;
    tail->firstLine = end;
    tail->unwritten = true;
    // Written out, the rest is laid out on its own, and its first line then
    // makes the room above it that the text's first line makes: the rest is
    // measured with it, so that it is as high as it is drawn.
    const TLine& first = lines[end];
    tail->partTop = first.top - roomAboveFirst(first.layout->lineAt(first.index));
    tail->setHeight(tail->neededHeight());

    // This object keeps its own lines, without the mark that ends the
    // paragraph the rest begins with.
    const bool paragraphStart = text->document->findBlock(at).position() == at;
    const int height = toUnits(lines[end - 1].bottom - top);
    content = writer()(*text->document, from, paragraphStart ? at - 1 : at);
    unwritten = false;
    laid.reset();
    firstLine = 0;
    setHeight(height);
    return tail;
}

void TfrRichView::releaseLayout() const
{
    writeOut();
    laid.reset();
}

void TfrRichView::draw(QPainter& painter, const TfrDrawContext& context)
{
    if (!hasText()) return;
    QTextDocument& doc = laidOut();
    // The lines the box holds whole, as the PDF writes them: a line the box
    // would cut is not drawn in part.
    const double box = height() * kLayoutPixelsPerUnit;
    double shown = box;
    const TLaidOut& text = layout();
    if (!standsWhole(text.height, box)) {
        shown = 0;
        for (const TLine& line : text.lines) {
            if (!standsWhole(line.bottom, box)) break;
            shown = line.bottom;
        }
        if (shown <= 0) return;
    }
    painter.save();
    painter.setClipRect(context.rect, Qt::IntersectClip);
    painter.translate(context.rect.topLeft());
    painter.scale(context.scaleX / kLayoutPixelsPerUnit, context.scaleY / kLayoutPixelsPerUnit);
    doc.drawContents(&painter, QRectF(0, 0, width() * kLayoutPixelsPerUnit, shown));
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
        // A part not written out yet stays one: the layout it lies in is
        // only read.
        content = other->content;
        expanding = other->expanding;
        unwritten = other->unwritten;
        laid = other->unwritten ? other->laid : nullptr;
        firstLine = other->unwritten ? other->firstLine : 0;
        partTop = other->unwritten ? other->partTop : 0.0;
    }
}
