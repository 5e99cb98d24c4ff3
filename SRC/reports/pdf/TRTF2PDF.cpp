#include "reports/pdf/TRTF2PDF.h"

#include "platform/pdf/TPdfCanvas.h"
#include "platform/pdf/TPdfDoc.h"
#include "reports/engine/TfrRichView.h"
#include "reports/engine/TfrTextLayout.h"

#include <QString>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// The page's font name: the run's family (Arial where it names none) and
// its style, so the page draws it in the face the preview draws it in.
std::string fontNameOf(const TRTFTextAttributes& a)
{
    const std::string family = a.fontName.empty() ? std::string("Arial") : a.fontName;
    if (a.bold && a.italic) return family + "-BoldItalic";
    if (a.bold) return family + "-Bold";
    if (a.italic) return family + "-Italic";
    return family;
}

// The bytes of the UTF-8 character at `at` (a stray byte counts alone).
std::size_t characterLength(const std::string& text, std::size_t at)
{
    std::size_t length = 1;
    while (at + length < text.size() && length < 4 && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

// The formatting of a run of the laid-out text, as the page draws it.
TRTFTextAttributes attributesOf(const QTextCharFormat& format, const QFont& defaultFont)
{
    const QFont font = format.font().resolve(defaultFont);
    TRTFTextAttributes a;
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
    a.fontSize = std::max(1, static_cast<int>(std::lround(points * 2)));
    a.bold = font.weight() > QFont::Medium;
    a.italic = font.italic();
    a.underline = font.underline();
    a.strikeOut = font.strikeOut();
    a.fontName = font.family().toStdString();
    return a;
}

// The characters of a run as the page writes them: a tab as blanks, a line
// separator or another control character as a blank, an embedded object as
// nothing.
std::string pageText(const QString& text, int tabSpaces)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\t')) out += QString(tabSpaces, QLatin1Char(' '));
        else if (c == QChar::ObjectReplacementCharacter) continue;
        else if (c.unicode() < 32 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) out += QLatin1Char(' ');
        else out += c;
    }
    return frtext::pdfText(out);
}

} // namespace

TRTF2PDF::TRTF2PDF(const std::string& rtf, TPdfDoc& doc, double left, double top, double width, double height)
    : reader_(rtf), doc_(doc), Left(left), Top(top), Width(width), Height(height)
{
}

TRTF2PDF::TRTF2PDF(const TfrRichView::TShownLines& lines, double pointsPerPixel, TPdfDoc& doc, double left, double top,
                   double width, double height)
    : reader_(std::string()), shown_(lines), pointsPerPixel_(pointsPerPixel), doc_(doc), Left(left), Top(top),
      Width(width), Height(height)
{
}

void TRTF2PDF::Execute()
{
    Init();
    if (shown_.document) layOutAsGiven();
    else reader_.read(*this);
    Done();
}

// Sizes in whole points, half points divided down as the rich edit does; a
// size below one point would make a line of nothing. The preview's layout
// keeps its half points.
double TRTF2PDF::pointsOf(const TRTFTextAttributes& a) const
{
    if (shown_.document) return std::max(1, a.fontSize) / 2.0;
    const int points = a.fontSize / 2;
    return points < 1 ? 1 : points;
}

// The lines the object shows, each with the runs of its paragraph that it
// holds: the lines of the layout from the first one's top down to the last
// one's foot.
void TRTF2PDF::layOutAsGiven()
{
    const QFont defaultFont = shown_.document->defaultFont();
    shown_.forEachLine([&](const TfrRichView::TShownLines::TDrawnLine& line) {
        const QTextBlock& block = line.block;
        const bool rightToLeft = frtext::lineDirection(block.text()) == Qt::RightToLeft;
        TLaidLine laid;
        laid.baseline = Top - (line.top - shown_.top + line.line.ascent()) * pointsPerPixel_;
        laid.rightToLeft = rightToLeft;
        laid.placed = true;
        laid.left = line.left() * pointsPerPixel_;
        laid.width = line.width() * pointsPerPixel_;
        const int from = block.position() + line.start;
        const int to = from + line.length;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const int start = std::max(from, fragment.position());
            const int end = std::min(to, fragment.position() + fragment.length());
            if (end <= start) continue;
            // A soft hyphen shows only where the line breaks at it.
            const QString text =
                frtext::withSoftHyphensAsDrawn(fragment.text().mid(start - fragment.position(), end - start), end == to);
            const TRTFTextAttributes attributes = attributesOf(fragment.charFormat(), defaultFont);
            std::string bytes = pageText(text, tabSpaces);
            if (bytes.empty()) continue;
            if (!laid.runs.empty() && laid.runs.back().attributes == attributes) laid.runs.back().text += bytes;
            else laid.runs.push_back({std::move(bytes), attributes});
        }
        // An empty paragraph's line takes its room and shows nothing:
        // a cut is marked on a line with text.
        laid.text = !laid.runs.empty();
        laid_.push_back(std::move(laid));
    });
    // The box cuts the object's lines: the last one written says so.
    full_ = shown_.cut;
}

void TRTF2PDF::Init()
{
    segments_.clear();
    broken_.clear();
    const TRTFTextAttributes defaults;
    SetPDFFont(defaults);
    baseline_ = Top - doc_.Canvas().fontSize();
    full_ = false;
    laid_.clear();
}

void TRTF2PDF::Done()
{
    // The words after the last paragraph mark belong to the text as much as
    // any other.
    endParagraph(true);
    // A text cut at the box's edge: its last line written ends in the mark.
    std::size_t marked = laid_.size();
    if (full_) {
        for (std::size_t i = laid_.size(); i-- > 0;) {
            if (laid_[i].text) {
                marked = i;
                markCut(laid_[i].runs);
                // It takes the box's width, as the mark makes it longer
                // than the line laid out.
                laid_[i].placed = false;
                break;
            }
        }
    }
    // A line taller than its box is cut at the box's edges, as the preview
    // and the printer cut it.
    const bool clipped = shown_.lineCut;
    if (clipped) {
        doc_.Canvas().GSave();
        doc_.Canvas().ClipRect(Left, Top - Height, Width, Height);
    }
    for (std::size_t i = 0; i < laid_.size(); ++i) {
        if (laid_[i].text) emitLine(laid_[i]);
        if (i == marked) break;
    }
    if (clipped) doc_.Canvas().GRestore();
    laid_.clear();
}

// The line's runs in visual order whole, from the box's left edge or, in a
// right-to-left paragraph, up to its right edge; the blanks that end the
// line take no room, as on the screen. Underline and strike-out are drawn
// under and through the pieces that have them once the text is written,
// since a page draws no rules inside a text object.
void TRTF2PDF::emitLine(const TLaidLine& line)
{
    TPdfCanvas& canvas = doc_.Canvas();
    std::vector<TPdfCanvas::TLineRun> runs;
    for (const TRTFTextSegment& run : line.runs)
        runs.push_back({run.text, fontNameOf(run.attributes), pointsOf(run.attributes)});
    while (!runs.empty()) {
        std::string& text = runs.back().utf8;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!text.empty()) break;
        runs.pop_back();
    }
    const std::vector<TPdfCanvas::TDrawnPiece> pieces = canvas.drawnPieces(runs, line.rightToLeft);
    double natural = 0;
    for (const TPdfCanvas::TDrawnPiece& piece : pieces) natural += piece.width;
    // A line of the preview's layout stands where the preview draws it; the
    // page's faces may draw it wider (another face for the family, for the
    // letters Windows-1252 lacks), and then it is narrowed to the width the
    // preview gives it, and never past the box's edge.
    double scale = 1;
    double x = line.rightToLeft ? Left + Width - natural : Left;
    if (line.placed && natural > 0) {
        const double room = line.rightToLeft ? line.left + line.width : Width - line.left;
        scale = std::min({1.0, std::max(line.width, 0.0) / natural, std::max(room, 0.0) / natural});
        x = line.rightToLeft ? Left + line.left + line.width - natural * scale : Left + line.left;
    }
    if (!pieces.empty()) {
        canvas.BeginText();
        if (scale < 1) canvas.SetHorizontalScaling(100 * scale);
        canvas.MoveTextPoint(x, line.baseline);
        for (const TPdfCanvas::TDrawnPiece& piece : pieces) {
            SetPDFFont(line.runs[piece.run].attributes);
            canvas.ShowDrawnUtf8(piece.drawn);
        }
        if (scale < 1) canvas.SetHorizontalScaling(100);
        canvas.EndText();
    }
    struct TRule {
        double from, to, y, thickness;
    };
    std::vector<TRule> rules;
    double at = x;
    for (const TPdfCanvas::TDrawnPiece& piece : pieces) {
        const TRTFTextAttributes& a = line.runs[piece.run].attributes;
        const double size = pointsOf(a);
        // Arial's own rules: the underline a tenth of the size below the
        // baseline, the strike-out through the middle of the small letters,
        // both a twentieth of the size thick.
        const double drawn = piece.width * scale;
        if (a.underline) rules.push_back({at, at + drawn, line.baseline - 0.1 * size, 0.05 * size});
        if (a.strikeOut) rules.push_back({at, at + drawn, line.baseline + 0.26 * size, 0.05 * size});
        at += drawn;
    }
    if (!rules.empty()) {
        canvas.GSave();
        canvas.SetDash({}, 0);
        canvas.SetRGBStrokeColor(0);
        for (const TRule& rule : rules) {
            canvas.SetLineWidth(rule.thickness);
            canvas.MoveTo(rule.from, rule.y);
            canvas.LineTo(rule.to, rule.y);
            canvas.Stroke();
        }
        canvas.GRestore();
    }
    // The next line's advance is that of the line's last run, as it was
    // laid out.
    if (!line.runs.empty()) SetPDFFont(line.runs.back().attributes);
}

// Whole characters go from the line's end, and the blanks before them,
// until the line and "…" fit the box's width. The mark reads in the
// direction of the letter it follows, so it stands where the text is cut.
void TRTF2PDF::markCut(std::vector<TRTFTextSegment>& runs) const
{
    if (runs.empty()) return;
    const TRTFTextAttributes last = runs.back().attributes;
    auto markAfter = [&] {
        QString text;
        for (const TRTFTextSegment& run : runs) text += QString::fromStdString(run.text);
        return frtext::cutMark(text).toStdString();
    };
    auto width = [&] {
        const std::string mark = markAfter();
        double sum = widthOf({mark, last}, 0, mark.size());
        for (const TRTFTextSegment& run : runs) sum += widthOf(run, 0, run.text.size());
        return sum;
    };
    auto dropTrailingBlanks = [&] {
        while (!runs.empty()) {
            std::string& text = runs.back().text;
            while (!text.empty() && text.back() == ' ') text.pop_back();
            if (!text.empty()) break;
            runs.pop_back();
        }
    };
    dropTrailingBlanks();
    while (!runs.empty() && width() > Width) {
        QString text = QString::fromUtf8(runs.back().text);
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
        characters.toEnd();
        const qsizetype kept = std::max<qsizetype>(0, characters.toPreviousBoundary());
        runs.back().text = text.left(kept).toStdString();
        dropTrailingBlanks();
    }
    const std::string mark = markAfter();
    if (runs.empty() || !(runs.back().attributes == last)) runs.push_back({mark, last});
    else runs.back().text += mark;
}

void TRTF2PDF::SetPDFFont(const TRTFTextAttributes& attributes)
{
    TPdfCanvas& canvas = doc_.Canvas();
    const double points = pointsOf(attributes);
    canvas.SetFont(fontNameOf(attributes), points);
    canvas.SetRGBFillColor(0);
    canvas.SetLeading(points);
    leading_ = points;
}

void TRTF2PDF::nextLine()
{
    laid_.push_back({});
    baseline_ -= leading_;
}

void TRTF2PDF::onRTFText(const std::string& text, const TRTFTextAttributes& attributes)
{
    std::string bytes;
    for (const char c : text) {
        if (c == '\t') bytes.append(tabSpaces, ' ');
        else if (static_cast<unsigned char>(c) < 32) bytes.push_back(' ');
        else bytes.push_back(c);
    }
    if (!segments_.empty() && segments_.back().attributes == attributes) segments_.back().text += bytes;
    else segments_.push_back({std::move(bytes), attributes});
}

void TRTF2PDF::onRTFParagraph(const TRTFTextAttributes&)
{
    endParagraph(false);
}

// A line break starts a new line within the paragraph: the words on either
// side are laid out apart, in the paragraph's one direction.
void TRTF2PDF::onRTFLineBreak(const TRTFTextAttributes&)
{
    broken_.push_back(std::move(segments_));
    segments_.clear();
}

// Each part of the paragraph between its line breaks is laid out as a
// paragraph of its own; the words after the last paragraph mark of the text
// (atEnd) are laid out only when there are any.
void TRTF2PDF::endParagraph(bool atEnd)
{
    QString text;
    for (const auto& part : broken_)
        for (const TRTFTextSegment& segment : part) text += QString::fromStdString(segment.text);
    for (const TRTFTextSegment& segment : segments_) text += QString::fromStdString(segment.text);
    rightToLeft_ = frtext::lineDirection(text) == Qt::RightToLeft;
    std::vector<TRTFTextSegment> last = std::move(segments_);
    for (auto& part : broken_) {
        segments_ = std::move(part);
        flushPara();
    }
    broken_.clear();
    segments_ = std::move(last);
    if (!atEnd || !segments_.empty()) flushPara();
    segments_.clear();
}

double TRTF2PDF::widthOf(const TRTFTextSegment& segment, std::size_t from, std::size_t count) const
{
    return doc_.Canvas().TextWidthUtf8(fontNameOf(segment.attributes), pointsOf(segment.attributes),
                                       segment.text.substr(from, count));
}

void TRTF2PDF::writeLine(TPosition from, TPosition to)
{
    if (full_ || from.segment >= segments_.size()) return;
    // The line's descenders (a fifth of the font size in Arial) must stay
    // inside the box.
    if (baseline_ - 0.21 * pointsOf(segments_[from.segment].attributes) < Top - Height) {
        full_ = true;
        return;
    }
    TLaidLine line;
    line.text = true;
    line.baseline = baseline_;
    line.rightToLeft = rightToLeft_;
    for (std::size_t s = from.segment; s <= to.segment && s < segments_.size(); ++s) {
        const std::string& text = segments_[s].text;
        const std::size_t begin = s == from.segment ? from.byte : 0;
        const std::size_t end = s == to.segment ? to.byte : text.size();
        if (end <= begin) continue;
        line.runs.push_back({text.substr(begin, end - begin), segments_[s].attributes});
        // The line advance is that of the last run written, as the page's
        // leading is set with each run's font.
        leading_ = pointsOf(segments_[s].attributes);
    }
    laid_.push_back(std::move(line));
}

// Word wrap over the paragraph's runs. A unit is a word with the spaces
// after it and the first byte of the next word; a break point is the first
// byte after a run of spaces, so a word that runs across segments (a style
// change inside it) stays whole.
void TRTF2PDF::flushPara()
{
    // A letter typed with a combining accent prints as the one accented
    // character, as in every other text of the page.
    for (TRTFTextSegment& segment : segments_) segment.text = frtext::pdfText(QString::fromStdString(segment.text));
    TPdfCanvas& canvas = doc_.Canvas();
    TPosition lineStart;
    TPosition scan;
    TPosition breakPoint = lineStart;
    double sum = 0;
    while (scan.segment < segments_.size()) {
        const TRTFTextSegment& segment = segments_[scan.segment];
        const std::string& text = segment.text;
        const std::size_t w = scan.byte;
        std::size_t unitLength = 0;
        std::size_t next = 0;
        const std::size_t space = text.find(' ', w);
        if (space == std::string::npos) {
            unitLength = text.size() - w;
            next = text.size();
            sum += widthOf(segment, w, unitLength);
        } else {
            std::size_t p = space;
            while (p < text.size() && text[p] == ' ') ++p;
            const std::size_t first = p < text.size() ? characterLength(text, p) : 1;
            unitLength = (p < text.size() ? p + first : p) - w;
            sum += widthOf(segment, w, unitLength);
            if (sum < Width) breakPoint = {scan.segment, p};
            next = p + first;
        }
        if (sum < Width) {
            scan.byte = next;
            if (scan.byte >= text.size()) {
                ++scan.segment;
                scan.byte = 0;
            }
            continue;
        }
        // The line is full.
        if (breakPoint == lineStart) {
            const double unitWidth = widthOf(segment, w, unitLength);
            const int fits = canvas.MeasureTextUtf8(fontNameOf(segment.attributes), pointsOf(segment.attributes),
                                                    text.substr(w, unitLength), unitWidth + Width - sum);
            breakPoint = {scan.segment, w + static_cast<std::size_t>(fits > 0 ? fits : 0)};
            // Not even one character fits: it goes on the line all the same,
            // or the layout would retry the same break for ever.
            if (breakPoint == lineStart) breakPoint.byte = lineStart.byte + characterLength(text, lineStart.byte);
        }
        writeLine(lineStart, breakPoint);
        nextLine();
        scan = breakPoint;
        if (scan.segment < segments_.size() && scan.byte >= segments_[scan.segment].text.size()) {
            ++scan.segment;
            scan.byte = 0;
        }
        lineStart = breakPoint = scan;
        sum = 0;
    }
    if (!segments_.empty()) writeLine(lineStart, {segments_.size() - 1, segments_.back().text.size()});
    nextLine();
    segments_.clear();
}
