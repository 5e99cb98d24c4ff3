#include "reports/engine/TfrTextLayout.h"

#include "platform/base/Windows1252.h"
#include "platform/pdf/TPdfCanvas.h"

#include <QFontMetricsF>
#include <QImage>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

namespace frtext {
namespace {

// Measured at eight times the size on a 72 dpi surface (a point is a
// pixel there), so rounding inside the font engine stays well below a unit.
constexpr double kMeasureScale = 8.0;

QFont baseFont(const TfrFont& font)
{
    QFont f(font.name);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setStrikeOut(font.strikeOut);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

const QPaintDevice& measureDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dotsPerMeter = static_cast<int>(72.0 / 0.0254 + 0.5);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

const QFontMetricsF& fontMetrics(const TfrFont& font)
{
    using Key = std::tuple<QString, double, bool, bool, bool, bool>;
    // One cache per thread: a strip is drawn for printing on a thread of its
    // own while the interface lays out its reports, and a font's metrics may
    // only be used on the thread that made them.
    static thread_local std::map<Key, std::unique_ptr<QFontMetricsF>> cache;
    const Key key{font.name, font.size, font.bold, font.italic, font.underline, font.strikeOut};
    auto it = cache.find(key);
    if (it == cache.end()) {
        QFont f = baseFont(font);
        f.setPointSizeF(std::max(0.5, font.size) * kMeasureScale);
        it = cache.emplace(key, std::make_unique<QFontMetricsF>(f, &measureDevice())).first;
    }
    return *it->second;
}

double toUnits(double measured) { return measured / kMeasureScale * kUnitsPerPoint; }

bool standardFontsShow(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80 && unicodeToWindows1252(c.unicode()) < 0) return false;
    return true;
}

// The width a PDF page gives the text, where it draws it in a face other
// than the standard fonts; 0 where it does not.
double pdfWidth(const TfrFont& font, const QString& text)
{
    if (standardFontsShow(text)) return 0;
    return pdfTextWidth(pdfFontName(font), std::max(0.5, font.size), pdfText(text)) * kUnitsPerPoint;
}

}  // namespace

std::string pdfFontName(const TfrFont& font)
{
    const std::string family = font.name.isEmpty() ? std::string("Arial") : font.name.toStdString();
    return family + (font.bold && font.italic ? "-BoldItalic" : font.bold ? "-Bold" : font.italic ? "-Italic" : "");
}

std::string pdfText(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toStdString();
}

TMetrics metrics(const TfrFont& font)
{
    const QFontMetricsF& m = fontMetrics(font);
    return {toUnits(m.ascent()), toUnits(m.descent()), toUnits(m.lineSpacing())};
}

double textWidth(const TfrFont& font, const QString& text)
{
    return std::max(toUnits(fontMetrics(font).horizontalAdvance(text)), pdfWidth(font, text));
}

QStringList wrap(const TfrFont& font, const QStringList& paragraphs, double width, bool wordWrap)
{
    QStringList lines;
    if (!wordWrap) return paragraphs;
    const double limit = std::max(0.0, width);
    const auto fits = [&](const QString& text) { return textWidth(font, text) <= limit; };
    for (const QString& paragraph : paragraphs) {
        if (fits(paragraph)) {
            lines << paragraph;
            continue;
        }
        QString current;
        const QStringList words = paragraph.split(QLatin1Char(' '));
        for (int w = 0; w < words.size(); ++w) {
            QString word = words[w];
            const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            if (fits(candidate)) {
                current = candidate;
                continue;
            }
            if (!current.isEmpty()) lines << current;
            current.clear();
            // A word wider than the line is cut where it no longer fits,
            // keeping at least one character per line so the loop ends.
            while (!fits(word) && word.size() > 1) {
                int n = 1;
                while (n < word.size() && fits(word.left(n + 1))) ++n;
                // A mark stays with its letter, the two halves of a
                // character outside the basic plane together.
                while (n > 1 && n < word.size() && (word[n].isLowSurrogate() || word[n].category() == QChar::Mark_NonSpacing)) --n;
                lines << word.left(n);
                word = word.mid(n);
            }
            current = word;
        }
        lines << current;
    }
    return lines;
}

QString withSoftHyphensAsDrawn(QString text, bool endsTheLine)
{
    constexpr QChar kSoftHyphen(0x00AD);
    const bool hyphenated = endsTheLine && text.endsWith(kSoftHyphen);
    text.remove(kSoftHyphen);
    if (hyphenated) text += QLatin1Char('-');
    return text;
}

Qt::LayoutDirection lineDirection(const QString& line)
{
    return line.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

QString cutMark(const QString& cut)
{
    const auto rightToLeft = [](QChar::Direction d) { return d == QChar::DirR || d == QChar::DirAL; };
    const QString mark(QChar(0x2026));
    if (std::none_of(cut.begin(), cut.end(), [&](QChar c) { return rightToLeft(c.direction()); })) return mark;
    for (auto c = cut.rbegin(); c != cut.rend(); ++c) {
        if (rightToLeft(c->direction())) return mark + QChar(0x200F);
        if (c->direction() == QChar::DirL) return mark + QChar(0x200E);
    }
    return mark;
}

QFont deviceFont(const TfrFont& font, double pixelsPerUnit, double dpiY)
{
    QFont f = baseFont(font);
    const double pixels = std::max(0.5, font.size) * kUnitsPerPoint * pixelsPerUnit;
    f.setPointSizeF(std::max(0.1, pixels * 72.0 / (dpiY > 0 ? dpiY : 96.0)));
    return f;
}

}  // namespace frtext
