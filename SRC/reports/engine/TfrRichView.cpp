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

// Documents are laid out on a 96 dpi surface; a report unit is 1/3.6 mm,
// so one unit is this many of its pixels.
constexpr double kLayoutPixelsPerUnit = 96.0 / (25.4 * 3.6);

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

QByteArray plainWriter(const QTextDocument& document) { return document.toPlainText().toUtf8(); }

TfrRichView::TWriter& writer()
{
    static TfrRichView::TWriter current = plainWriter;
    return current;
}

// Where each line of a laid-out document ends, in report units from its
// top, with the position of the line's first character.
struct TLineEnd {
    int bottom = 0;
    int position = 0;
};

std::vector<TLineEnd> lineEnds(const QTextDocument& document)
{
    std::vector<TLineEnd> ends;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout) continue;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const double bottom = layout->position().y() + line.y() + line.height();
            ends.push_back({static_cast<int>(std::ceil(bottom / kLayoutPixelsPerUnit)), block.position() + line.textStart()});
        }
    }
    return ends;
}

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

// A mark over a capital of the first line ("Q" and U+0301) stands above
// the font's ascent, that is above the box's top, where the box's edge
// would cut it off; the text then starts that much lower, with a pixel to
// spare for the rounding of the glyphs at other sizes.
void makeRoomAboveTheFirstLine(QTextDocument& document)
{
    const QTextBlock first = document.begin();
    if (!first.isValid()) return;
    document.documentLayout()->blockBoundingRect(first);
    const QTextLayout* layout = first.layout();
    if (!layout || layout->lineCount() == 0) return;
    const QTextLine line = layout->lineAt(0);
    double top = 0;
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
            top = std::min(top, positions[i].y() + font.boundingRect(glyphs[i]).top() - line.y());
    }
    if (top >= 0) return;
    QTextFrameFormat format = document.rootFrame()->frameFormat();
    format.setTopMargin(std::ceil(-top) + 1);
    document.rootFrame()->setFrameFormat(format);
}

}  // namespace

void TfrRichView::setWriter(TWriter w)
{
    writer() = w ? std::move(w) : TWriter(plainWriter);
}

void TfrRichView::setConverter(TConverter c) { converter() = c ? std::move(c) : TConverter(fallbackConverter); }

bool TfrRichView::isRtf(const QByteArray& text) { return text.trimmed().startsWith("{\\rtf"); }

TfrRichView::TfrRichView() = default;
TfrRichView::~TfrRichView() = default;

void TfrRichView::loadRichText(const QByteArray& text)
{
    content = text;
    cache.reset();
}

void TfrRichView::addLine(const QString& line)
{
    if (isRtf(content)) {
        const qsizetype end = content.lastIndexOf('}');
        content.insert(end < 0 ? content.size() : end, "\\par " + rtfEscaped(line));
    } else {
        if (!content.isEmpty()) content += '\n';
        content += line.toUtf8();
    }
    cache.reset();
}

std::unique_ptr<QTextDocument> TfrRichView::document() const
{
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

QTextDocument& TfrRichView::laidOut() const
{
    if (!cache || cacheWidth != width()) {
        cache = document();
        cacheWidth = width();
    }
    return *cache;
}

int TfrRichView::neededHeight() const
{
    if (content.isEmpty()) return 0;
    return static_cast<int>(std::ceil(laidOut().size().height() / kLayoutPixelsPerUnit));
}

int TfrRichView::heightOfLinesWithin(int limit) const
{
    if (content.isEmpty()) return 0;
    const int whole = neededHeight();
    if (whole <= limit) return whole;
    int height = 0;
    for (const TLineEnd& end : lineEnds(laidOut())) {
        if (end.bottom > limit) break;
        height = end.bottom;
    }
    return height;
}

std::unique_ptr<TfrRichView> TfrRichView::splitAfter(int limit)
{
    if (content.isEmpty() || neededHeight() <= limit) return nullptr;
    const QTextDocument& whole = laidOut();
    const std::vector<TLineEnd> ends = lineEnds(whole);
    std::size_t kept = 0;
    while (kept < ends.size() && ends[kept].bottom <= limit) ++kept;
    if (kept == 0 || kept == ends.size()) return nullptr;
    const int at = ends[kept].position;

    // The rest begins with the first line that does not fit; a paragraph cut
    // between its lines goes on where it stopped, so it wraps as before.
    std::unique_ptr<QTextDocument> head(whole.clone());
    QTextCursor cut(head.get());
    const bool paragraphStart = head->findBlock(at).position() == at;
    cut.setPosition(paragraphStart && at > 0 ? at - 1 : at);
    cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    std::unique_ptr<QTextDocument> rest(whole.clone());
    QTextCursor start(rest.get());
    start.setPosition(at, QTextCursor::KeepAnchor);
    start.removeSelectedText();

    auto tail = std::make_unique<TfrRichView>();
    tail->assign(*this);
    tail->loadRichText(writer()(*rest));
    tail->setHeight(tail->neededHeight());
    loadRichText(writer()(*head));
    setHeight(ends[kept - 1].bottom);
    return tail;
}

void TfrRichView::releaseLayout() const
{
    cache.reset();
    cacheWidth = -1;
}

void TfrRichView::draw(QPainter& painter, const TfrDrawContext& context)
{
    if (content.isEmpty()) return;
    QTextDocument& doc = laidOut();
    painter.save();
    painter.setClipRect(context.rect, Qt::IntersectClip);
    painter.translate(context.rect.topLeft());
    painter.scale(context.scaleX / kLayoutPixelsPerUnit, context.scaleY / kLayoutPixelsPerUnit);
    doc.drawContents(&painter, QRectF(0, 0, width() * kLayoutPixelsPerUnit, height() * kLayoutPixelsPerUnit));
    painter.restore();
}

void TfrRichView::saveToStream(TfrStream& stream) const
{
    TfrView::saveToStream(stream);
    stream.writeBool(expanding);
    stream.writeByteArray(content);
}

void TfrRichView::loadFromStream(TfrStream& stream)
{
    TfrView::loadFromStream(stream);
    expanding = stream.readBool();
    content = stream.readByteArray();
    cache.reset();
}

void TfrRichView::assign(const TfrView& source)
{
    TfrView::assign(source);
    if (const auto* other = dynamic_cast<const TfrRichView*>(&source)) {
        content = other->content;
        expanding = other->expanding;
        cache.reset();
    }
}
