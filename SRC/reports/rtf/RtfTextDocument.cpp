#include "reports/rtf/RtfTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/base/FontFamily.h"
#include "platform/base/Windows1252.h"
#include "reports/engine/TfrRichView.h"
#include "reports/rtf/TRTFContentReader.h"

namespace {

// The reader hands over text a character or an escape at a time; each
// insertion lays its paragraph out again, so runs of one format are gathered
// and inserted whole: loading takes time in proportion to the text.
class TTextDocumentSink : public IRTFContentSink {
public:
    explicit TTextDocumentSink(QTextDocument& document) : cursor_(&document) {}

    void onRTFText(const std::string& text, const TRTFTextAttributes& attributes) override
    {
        append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), attributes);
    }
    void onRTFParagraph(const TRTFTextAttributes& attributes) override
    {
        flush();
        // An empty paragraph is as high as the type its mark was given (the
        // first one of a text too); a mark given none keeps the document's.
        if (!blockHasText_ && !(attributes == TRTFTextAttributes{})) cursor_.setBlockCharFormat(charFormat(attributes));
        cursor_.insertBlock(cursor_.blockFormat(), charFormat(attributes));
        paragraphs_ = true;
        blockHasText_ = false;
    }
    void onRTFLineBreak(const TRTFTextAttributes& attributes) override
    {
        append(QString(QChar::LineSeparator), attributes);
    }

    // The mark that closes the last paragraph opens no paragraph of its own.
    void finish()
    {
        flush();
        if (paragraphs_ && !blockHasText_) cursor_.deletePreviousChar();
    }

private:
    static QTextCharFormat charFormat(const TRTFTextAttributes& a)
    {
        QTextCharFormat format;
        format.setFontWeight(a.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(a.italic);
        format.setFontUnderline(a.underline);
        format.setFontStrikeOut(a.strikeOut);
        format.setFontPointSize(a.fontSize / 2.0);
        if (!a.fontName.empty()) format.setFontFamilies({QString::fromStdString(a.fontName)});
        if (a.color != TRTFTextAttributes::automaticColor)
            format.setForeground(QColor(a.color & 0xFF, (a.color >> 8) & 0xFF, (a.color >> 16) & 0xFF));
        return format;
    }

    void append(const QString& text, const TRTFTextAttributes& attributes)
    {
        if (!pending_.isEmpty() && !(attributes == pendingAttributes_)) flush();
        pending_ += text;
        pendingAttributes_ = attributes;
        blockHasText_ = true;
    }

    void flush()
    {
        if (pending_.isEmpty()) return;
        cursor_.insertText(pending_, charFormat(pendingAttributes_));
        pending_.clear();
    }

    QTextCursor cursor_;
    bool paragraphs_ = false;
    bool blockHasText_ = false;
    QString pending_;
    TRTFTextAttributes pendingAttributes_;
};

struct TRunFormat {
    int font = 0;
    int color = 0; // index into the colour table, 0 automatic
    int halfPoints = 24;
    bool bold = false, italic = false, underline = false, strikeOut = false;
};

class TRtfWriter {
public:
    explicit TRtfWriter(const QTextDocument& document) : document_(document)
    {
        fontIndex(document.defaultFont().family());
    }

    // The characters from..to (not included): every paragraph they reach
    // ends with its mark, as in a document that held only them.
    std::string write(int from, int to)
    {
        std::string body;
        for (QTextBlock block = document_.findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
            // A paragraph with no characters here keeps the type of its mark,
            // which makes its line as high as it is laid out in the document.
            if (block.length() <= 1) writeFormat(body, block.charFormat());
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.isValid()) continue;
                const int start = std::max(from, fragment.position());
                const int end = std::min(to, fragment.position() + fragment.length());
                if (start >= end) continue;
                if (start == fragment.position() && end == fragment.position() + fragment.length())
                    writeFragment(body, fragment.charFormat(), fragment.text());
                else
                    writeFragment(body, fragment.charFormat(), fragment.text().mid(start - fragment.position(), end - start));
            }
            body += "\\par\n";
        }
        std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
        for (std::size_t i = 0; i < fonts_.size(); ++i) {
            rtf += "{\\f" + std::to_string(i) + "\\fnil ";
            appendText(rtf, fonts_[i]);
            rtf += ";}";
        }
        rtf += "}\n";
        if (!colors_.empty()) {
            rtf += "{\\colortbl ;";
            for (const QRgb rgb : colors_) {
                rtf += "\\red" + std::to_string(qRed(rgb)) + "\\green" + std::to_string(qGreen(rgb)) +
                       "\\blue" + std::to_string(qBlue(rgb)) + ";";
            }
            rtf += "}\n";
        }
        rtf += "\\uc1\\pard\\plain ";
        rtf += body;
        rtf += "}\n";
        return rtf;
    }

private:
    // A family is stored by its plain name, which every reader of the text
    // and the PDF's faces know it by.
    int fontIndex(const QString& shownFamily)
    {
        const QString family = QString::fromStdString(plainFamilyName(shownFamily.toStdString()));
        for (std::size_t i = 0; i < fonts_.size(); ++i)
            if (fonts_[i] == family) return static_cast<int>(i);
        fonts_.push_back(family);
        return static_cast<int>(fonts_.size() - 1);
    }

    int colorIndex(const QTextCharFormat& format)
    {
        if (!format.hasProperty(QTextFormat::ForegroundBrush)) return 0;
        const QRgb rgb = format.foreground().color().rgb() & 0xFFFFFF;
        for (std::size_t i = 0; i < colors_.size(); ++i)
            if (colors_[i] == rgb) return static_cast<int>(i + 1);
        colors_.push_back(rgb);
        return static_cast<int>(colors_.size());
    }

    TRunFormat runFormat(const QTextCharFormat& format)
    {
        TRunFormat run;
        const QStringList families = format.fontFamilies().toStringList();
        run.font = families.isEmpty() ? 0 : fontIndex(families.first());
        run.color = colorIndex(format);
        double points = format.fontPointSize();
        if (points <= 0 && format.hasProperty(QTextFormat::FontPixelSize))
            points = pointsOfPixels(format.intProperty(QTextFormat::FontPixelSize));
        if (points <= 0 || format.hasProperty(QTextFormat::FontSizeAdjustment)) points = defaultPoints();
        if (points <= 0) points = 12;
        // Text sized by a keyword (pasted "x-large", "<font size=5>") is
        // shown at that step from the document's type, whatever size it
        // names besides: stored at the size shown.
        if (format.hasProperty(QTextFormat::FontSizeAdjustment))
            points *= sizeStep(format.intProperty(QTextFormat::FontSizeAdjustment));
        run.halfPoints = static_cast<int>(std::lround(points * 2));
        run.bold = format.fontWeight() >= QFont::DemiBold;
        run.italic = format.fontItalic();
        run.underline = format.fontUnderline();
        run.strikeOut = format.fontStrikeOut();
        return run;
    }

    double defaultPoints() const
    {
        const QFont font = document_.defaultFont();
        if (font.pointSizeF() > 0) return font.pointSizeF();
        return font.pixelSize() > 0 ? pointsOfPixels(font.pixelSize()) : 0.0;
    }

    // The steps of the size keywords from "xx-small" to "xxx-large" (font
    // sizes 1 to 7), medium the document's own, as the editor draws them.
    static double sizeStep(int adjustment)
    {
        static constexpr double steps[] = {0.7, 0.8, 1.0, 1.2, 1.5, 2.0, 2.4};
        return steps[std::clamp(adjustment + 2, 0, 6)];
    }

    // Text sized in pixels (pasted from a web page, say) is shown that many
    // pixels high: stored in the points that are as high on the screen it
    // is shown on, so it reopens as large as it was shown.
    double pointsOfPixels(int pixels) const
    {
        const QPaintDevice* device = document_.documentLayout()->paintDevice();
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = device ? device->logicalDpiY() : screen ? screen->logicalDotsPerInchY() : 96.0;
        return pixels * 72.0 / (dpi > 0 ? dpi : 96.0);
    }

    void writeFragment(std::string& out, const QTextCharFormat& format, const QString& text)
    {
        writeFormat(out, format);
        appendText(out, text);
    }

    void writeFormat(std::string& out, const QTextCharFormat& format)
    {
        const TRunFormat run = runFormat(format);
        out += "\\plain\\f" + std::to_string(run.font) + "\\fs" + std::to_string(run.halfPoints);
        if (run.color) out += "\\cf" + std::to_string(run.color);
        if (run.bold) out += "\\b";
        if (run.italic) out += "\\i";
        if (run.underline) out += "\\ul";
        if (run.strikeOut) out += "\\strike";
        out += ' ';
    }

    static void appendText(std::string& out, const QString& text)
    {
        const QList<uint> characters = text.toUcs4();
        for (const uint c : characters) {
            if (c == '\\' || c == '{' || c == '}') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c == '\t') {
                out += "\\tab ";
            } else if (c == QChar::LineSeparator) {
                out += "\\line ";
            } else if (c == QChar::ParagraphSeparator || c == '\n') {
                out += "\\par ";
            } else if (c == 0x00A0) {
                out += "\\~";
            } else if (c < 0x20) {
                // Other control characters carry nothing printable.
            } else if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (const int byte = unicodeToWindows1252(c); byte >= 0) {
                char escape[16];
                std::snprintf(escape, sizeof escape, "\\'%02x", byte);
                out += escape;
            } else {
                appendUnicode(out, c);
            }
        }
    }

    // RTF numbers are signed 16-bit: characters above the basic plane go as
    // their two surrogates, each with "?" for readers without Unicode.
    static void appendUnicode(std::string& out, uint c)
    {
        auto unit = [&](uint u) {
            const int signedUnit = u > 32767 ? static_cast<int>(u) - 65536 : static_cast<int>(u);
            out += "\\u" + std::to_string(signedUnit) + "?";
        };
        if (c > 0xFFFF) {
            c -= 0x10000;
            unit(0xD800 + (c >> 10));
            unit(0xDC00 + (c & 0x3FF));
        } else {
            unit(c);
        }
    }

    const QTextDocument& document_;
    std::vector<QString> fonts_;
    std::vector<QRgb> colors_;
};

} // namespace

bool isRichText(const std::string& text)
{
    const auto start = text.find_first_not_of(" \t\r\n");
    return start != std::string::npos && text.compare(start, 5, "{\\rtf") == 0;
}

bool rtfToTextDocument(const std::string& rtf, QTextDocument& document)
{
    document.clear();
    if (!isRichText(rtf)) return false;
    TRTFContentReader reader(rtf.substr(rtf.find_first_not_of(" \t\r\n")));
    TTextDocumentSink sink(document);
    const bool recognised = reader.read(sink);
    sink.finish();
    return recognised;
}

void loadRichOrPlainText(const std::string& stored, QTextDocument& document)
{
    if (!rtfToTextDocument(stored, document))
        document.setPlainText(QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size())));
}

std::string textDocumentToRtf(const QTextDocument& document)
{
    return textDocumentRangeToRtf(document, 0, document.characterCount() - 1);
}

std::string textDocumentRangeToRtf(const QTextDocument& document, int from, int to)
{
    return TRtfWriter(document).write(from, to);
}

void installRtfConverter()
{
    TfrRichView::setConverter([](const QByteArray& text, QTextDocument& document) {
        loadRichOrPlainText(text.toStdString(), document);
    });
    TfrRichView::setWriter([](const QTextDocument& document, int from, int to) {
        return QByteArray::fromStdString(textDocumentRangeToRtf(document, from, to));
    });
}
