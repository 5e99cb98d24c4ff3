// A conclusion in the rich-text editor: RTF read into a QTextDocument and
// written back, so that edit -> save -> reopen keeps every word and style.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <QRegularExpression>

#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "PreviewText.h"
#include "platform/base/NumberText.h"
#include "reports/engine/TfrPreparedPage.h"
#include "reports/engine/TfrRenderer.h"
#include "reports/engine/TfrReport.h"
#include "reports/engine/TfrRichView.h"
#include "reports/pdf/TfrPDFExportFilter2.h"
#include "reports/rtf/RtfTextDocument.h"
#include "support/PdfTools.h"
#include "support/TempDir.h"

namespace {

// Every fragment as text plus the styles a printed conclusion shows.
std::string describe(const QTextDocument& document)
{
    std::string out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        out += "<p>";
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat c = f.charFormat();
            out += "[" + f.text().toStdString();
            if (c.fontWeight() >= QFont::DemiBold) out += "|b";
            if (c.fontItalic()) out += "|i";
            if (c.fontUnderline()) out += "|u";
            if (c.fontStrikeOut()) out += "|s";
            out += "|" + numtext::formatFixed(c.fontPointSize(), 6);
            if (c.hasProperty(QTextFormat::ForegroundBrush)) out += "|" + c.foreground().color().name().toStdString();
            const QStringList families = c.fontFamilies().toStringList();
            if (!families.isEmpty()) out += "|" + families.first().toStdString();
            out += "]";
        }
    }
    return out;
}

QTextCharFormat format(bool bold, bool italic, bool underline, double points, const QString& family = "Arial")
{
    QTextCharFormat f;
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(italic);
    f.setFontUnderline(underline);
    f.setFontPointSize(points);
    f.setFontFamilies({family});
    return f;
}

TEST(RichTextDocument, keepsWordsAndStyles_throughSaveAndReopen)
{
    QTextDocument edited;
    QTextCursor cursor(&edited);
    cursor.insertText(QString::fromUtf8("Conclusión: "), format(false, false, false, 10));
    cursor.insertText("isquemia {leve}", format(true, false, false, 10));
    cursor.insertText(QString::fromUtf8(" en cara inferior\\lateral"), format(false, true, false, 10));
    cursor.insertBlock();
    cursor.insertText(QString::fromUtf8("ST −1,5 mm€\t✓ ") + QChar::LineSeparator + "fin", format(false, false, true, 14, "Liberation Serif"));
    QTextCharFormat red = format(true, true, false, 12);
    red.setForeground(QColor(200, 0, 10));
    red.setFontStrikeOut(true);
    cursor.insertText("rojo", red);
    cursor.insertBlock();
    cursor.insertBlock();
    cursor.insertText(QString::fromUtf8("Última línea sin marca 😀"), format(false, false, false, 10));

    const std::string saved = textDocumentToRtf(edited);
    QTextDocument reopened;
    ASSERT_TRUE(rtfToTextDocument(saved, reopened)) << saved;
    EXPECT_EQ(describe(reopened), describe(edited)) << saved;
    EXPECT_EQ(reopened.blockCount(), 4);
    // Saving the reopened text again changes nothing.
    EXPECT_EQ(textDocumentToRtf(reopened), saved);
}

TEST(RichTextDocument, writesOnlySevenBitText_soTheStoredFieldIsCodePageFree)
{
    QTextDocument document;
    document.setPlainText(QString::fromUtf8("Pérez ñandú € — ✓"));
    const std::string rtf = textDocumentToRtf(document);
    for (const char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80u) << rtf;
    EXPECT_NE(rtf.find("\\'e9"), std::string::npos);
    EXPECT_NE(rtf.find("\\u10003?"), std::string::npos);
}

TEST(RichTextDocument, readsARichEditConclusion_withItsLastParagraphAndGroups)
{
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang3082{\\fonttbl{\\f0\\fnil\\fcharset0 MS Sans Serif;}}\r\n"
        "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
        "\\pard\\f0\\fs17 Prueba {\\b positiva}\\par\r\nSin cambios del {\\i ST}}";
    QTextDocument document;
    ASSERT_TRUE(rtfToTextDocument(rtf, document));
    EXPECT_EQ(document.toPlainText().toStdString(), "Prueba positiva\nSin cambios del ST");
    EXPECT_EQ(describe(document),
              "<p>[Prueba |8.500000|MS Sans Serif][positiva|b|8.500000|MS Sans Serif]"
              "<p>[Sin cambios del |8.500000|MS Sans Serif][ST|i|8.500000|MS Sans Serif]");
}

TEST(RichTextDocument, opensPlainTextAsPlainText_andRefusesItAsRichText)
{
    QTextDocument document;
    loadRichOrPlainText("Normal.\nSin arritmias.", document);
    EXPECT_EQ(document.toPlainText().toStdString(), "Normal.\nSin arritmias.");
    EXPECT_FALSE(rtfToTextDocument("Normal.", document));
    EXPECT_TRUE(document.isEmpty());
}

TEST(RichTextDocument, readsHostileText_withoutLosingWhatItCanRead)
{
    std::string rtf = "{\\rtf1\\ansi " + std::string(5000, '{') + "\\b hondo\\par " + "\\fs999999999 x\xDC";
    QTextDocument document;
    ASSERT_TRUE(rtfToTextDocument(rtf, document));
    EXPECT_EQ(document.toPlainText().toStdString(), "hondo\nx\xC3\x9C");
}

TEST(RichTextDocument, drawsRichTextReportObjects_withTheSameReader)
{
    installRtfConverter();
    TfrRichView view;
    view.setBounds(0, 0, 400, 200);
    view.loadRichText("{\\rtf1\\ansi a{\\b b}c\\par fin}");
    const auto document = view.document();
    EXPECT_EQ(document->toPlainText().toStdString(), "abc\nfin");
    TfrRichView::setConverter(nullptr);
}


// Every character but the paragraph marks, with the styles it prints in.
std::vector<std::pair<QChar, std::string>> styledCharacters(const QTextDocument& document)
{
    std::vector<std::pair<QChar, std::string>> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            QTextDocument one;
            QTextCursor(&one).insertText(QStringLiteral("x"), f.charFormat());
            std::string style = describe(one);
            style.erase(0, style.find('|'));
            for (const QChar c : f.text()) out.emplace_back(c, style);
        }
    }
    return out;
}

// Where each line's foot lies in the text laid out, in its pixels.
std::vector<double> feetOf(const QTextDocument& document)
{
    // Laid out to its end: the layout lays out a long text as it is asked for.
    (void)document.size();
    std::vector<double> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            out.push_back(block.layout()->position().y() + block.layout()->lineAt(i).y() + block.layout()->lineAt(i).height());
    return out;
}

// A conclusion of paragraphs that wrap at the object's width, with bold,
// italic and coloured runs across lines and paragraphs, as the conclusion
// view stores it.
// With marks, the paragraphs hold capitals with marks over them ("Á", "Q"
// and U+0301), which stand above the font's ascent, on their first lines
// and on others.
std::string styledConclusion(int paragraphs, bool marks = false)
{
    QTextDocument typed;
    QTextCursor cursor(&typed);
    QTextCharFormat red = format(true, false, false, 10);
    red.setForeground(QColor(200, 0, 10));
    for (int i = 1; i <= paragraphs; ++i) {
        if (i > 1) cursor.insertBlock();
        cursor.insertText(QString::fromUtf8("Párrafo %1: descenso del ST ").arg(i), format(false, false, false, 10));
        if (marks) cursor.insertText(QString::fromUtf8("Ángel Q\u0301uintana Íñiguez "), format(false, false, false, 10 + i % 3));
        cursor.insertText(QString::fromUtf8("horizontal de 1,5 mm en V4 a V6 "), format(true, false, false, 10));
        if (marks) cursor.insertText(QString::fromUtf8("Élida "), format(false, false, false, 9));
        if (i % 3 == 0) cursor.insertText(QString::fromUtf8("en la recuperación temprana, {sin} dolor "), format(false, true, false, 12));
        if (i % 4 == 0) cursor.insertText(QStringLiteral("ni arritmias"), red);
        if (i % 5 == 0) cursor.insertBlock();  // an empty paragraph between
    }
    return textDocumentToRtf(typed);
}

// A conclusion longer than a sheet is cut at the foot of each sheet, the
// rest going on on the next: the parts, read back, hold every character of
// the conclusion once and in order, in its styles, each paragraph mark but
// the one a cut falls on, and no part is taller than its room; each part
// shows the lines of the one layout that follow the part before it, each
// whole in its box, also where its first line has marks over its capitals. With the program's RTF reader
// and writer, and with the plain-text fallback.
TEST(RichTextDocument, aConclusionCutSheetAfterSheet_keepsEveryCharacterOnceInOrderWithItsStyle)
{
    struct Case {
        const char* what;
        bool rtfConverter;
        int room;  // report units a sheet leaves the text
        bool marks;
    };
    for (const Case c : {Case{"RTF, rooms of 30 units", true, 30, false}, Case{"RTF, rooms of 47 units", true, 47, false},
                         Case{"RTF, rooms of 131 units", true, 131, false}, Case{"plain text, rooms of 47 units", false, 47, false},
                         Case{"RTF with marks over capitals, rooms of 30 units", true, 30, true},
                         Case{"RTF with marks over capitals, rooms of 47 units", true, 47, true},
                         Case{"RTF with marks over capitals, rooms of 131 units", true, 131, true},
                         Case{"plain text with marks over capitals, rooms of 47 units", false, 47, true}}) {
        SCOPED_TRACE(c.what);
        const std::string rtf = styledConclusion(40, c.marks);
        if (c.rtfConverter) installRtfConverter();
        QTextDocument expected;
        if (c.rtfConverter) {
            ASSERT_TRUE(rtfToTextDocument(rtf, expected));
        }
        auto text = std::make_unique<TfrRichView>();
        text->setBounds(0, 0, 160, 18);
        if (c.rtfConverter) {
            text->loadRichText(QByteArray::fromStdString(rtf));
        } else {
            QTextDocument read;
            ASSERT_TRUE(rtfToTextDocument(rtf, read));
            text->loadRichText(read.toPlainText().toUtf8());
            expected.setPlainText(read.toPlainText());
        }
        const int whole = text->neededHeight();
        const double wholeFoot = feetOf(*text->document()).back();

        std::vector<std::unique_ptr<TfrRichView>> parts;
        while (text) {
            std::unique_ptr<TfrRichView> rest = text->splitAfter(c.room);
            parts.push_back(std::move(text));
            text = std::move(rest);
        }
        ASSERT_GT(parts.size(), 3u);

        const QString all = expected.toPlainText();
        qsizetype at = 0;
        std::vector<std::pair<QChar, std::string>> styled;
        int heights = 0;
        double stopped = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::unique_ptr<QTextDocument> part = parts[i]->document();
            const QString shown = part->toPlainText();
            EXPECT_EQ(all.mid(at, shown.size()), shown) << "part " << i;
            at += shown.size();
            // The paragraph mark a cut falls on belongs to neither part.
            if (i + 1 < parts.size() && at < all.size() && all[at] == QLatin1Char('\n')) ++at;
            for (const auto& character : styledCharacters(*part)) styled.push_back(character);
            if (i + 1 < parts.size()) {
                EXPECT_LE(parts[i]->height(), c.room) << "part " << i;
            }
            // Each part shows a range of the one layout's lines, each whole
            // in its box, from where the part before it stopped.
            const TfrRichView::TShownLines lines = parts[i]->shownLines();
            EXPECT_FALSE(lines.cut) << "part " << i << " has lines its box cuts";
            if (i > 0) {
                EXPECT_NEAR(lines.first, stopped, 0.01) << "part " << i << " starts where the one before stopped";
            }
            stopped = lines.last;
            heights += parts[i]->height();
        }
        EXPECT_EQ(at, all.size());
        EXPECT_NEAR(stopped, wholeFoot, 0.01) << "the last part stops at the text's last line";
        if (c.rtfConverter) {
            EXPECT_EQ(styled, styledCharacters(expected));
        }
        // The lines are those of the whole text: its height, give or take a
        // unit where each cut rounds, and the few units a part whose first
        // line has marks over it leaves above them.
        EXPECT_NEAR(heights, whole, static_cast<double>(parts.size() * (c.marks ? 5 : 1)));
        TfrRichView::setConverter(nullptr);
        TfrRichView::setWriter(nullptr);
    }
}

// Each sheet's cut reads and writes only the lines of that sheet: the whole
// conclusion is read once and each part written once, so a conclusion of
// many sheets costs in proportion to its length, never the rest of the text
// again at each sheet.
TEST(RichTextDocument, aConclusionCutSheetAfterSheet_isReadAndWrittenOnce)
{
    const std::string rtf = styledConclusion(300);
    qsizetype read = 0;
    qsizetype written = 0;
    // The program's reader and writer (installRtfConverter), counting what
    // goes through them.
    TfrRichView::setConverter([&read](const QByteArray& text, QTextDocument& document) {
        read += text.size();
        loadRichOrPlainText(text.toStdString(), document);
    });
    TfrRichView::setWriter([&written](const QTextDocument& document, int from, int to) {
        const QByteArray rtf = QByteArray::fromStdString(textDocumentRangeToRtf(document, from, to));
        written += rtf.size();
        return rtf;
    });
    auto text = std::make_unique<TfrRichView>();
    text->setBounds(0, 0, 300, 18);
    text->loadRichText(QByteArray::fromStdString(rtf));
    int parts = 0;
    qsizetype partsText = 0;
    while (text) {
        std::unique_ptr<TfrRichView> rest = text->splitAfter(200);
        ++parts;
        partsText += text->richText().size();
        text = std::move(rest);
    }
    EXPECT_GT(parts, 20);
    EXPECT_EQ(read, static_cast<qsizetype>(rtf.size())) << "bytes read for " << parts << " parts";
    EXPECT_EQ(written, partsText) << "bytes written for " << parts << " parts";
    TfrRichView::setConverter(nullptr);
    TfrRichView::setWriter(nullptr);
}

} // namespace

namespace {

// The numbers of the lines ("Línea 07") a text shows, in order.
std::vector<int> linesNumbered(const QStringList& texts)
{
    static const QRegularExpression mark(QStringLiteral("Línea (\\d\\d)"));
    std::vector<int> out;
    for (const QString& text : texts)
        for (auto it = mark.globalMatch(text); it.hasNext();) out.push_back(it.next().captured(1).toInt());
    return out;
}

// One line a paragraph in one size, numbered from 1.
QByteArray numberedLines(int count, double points)
{
    QTextDocument typed;
    QTextCursor cursor(&typed);
    for (int i = 1; i <= count; ++i) {
        if (i > 1) cursor.insertBlock();
        cursor.insertText(QStringLiteral("Línea %1 de la conclusión").arg(i, 2, 10, QLatin1Char('0')),
                          format(false, false, false, points));
    }
    return QByteArray::fromStdString(textDocumentToRtf(typed));
}

}  // namespace

// Whether a line stands whole in its box is one measure for the preview and
// the PDF: a box holding more text than fits shows the lines whose foot is
// inside it, in the preview and on the page, the last one written ending
// in "…" on the page; and a line whose foot lies below the box's edge by
// less than the measure's allowance for rounding is shown in both.
TEST(RichTextDocument, aLineStandsWholeInItsBox_byOneMeasure_inThePreviewAndThePdf)
{
    if (!pdftools::installed()) GTEST_SKIP() << "pdftotext is not installed";
    installRtfConverter();
    constexpr double ppu = TfrRichView::layoutPixelsPerUnit;
    constexpr int width = 400;
    struct TCase {
        std::string what;
        double points;
        int box;     // units
        int shown;   // lines
        bool cut;
    };
    std::vector<TCase> cases;
    {
        // The box ends between the sixth line's baseline and its foot: a
        // drawing that cut it would show its letters without their feet.
        TfrRichView probe;
        probe.setBounds(0, 0, width, 50);
        probe.loadRichText(numberedLines(20, 10));
        const std::vector<double> feet = feetOf(*probe.document());
        cases.push_back({"a box holding more text than fits", 10, static_cast<int>(std::floor((feet[5] - 1) / ppu)), 5, true});
    }
    // A size at which a line's foot falls a little below a whole unit.
    for (int half = 12; half <= 48 && cases.size() < 2; ++half) {
        TfrRichView probe;
        probe.setBounds(0, 0, width, 50);
        probe.loadRichText(numberedLines(20, half / 2.0));
        const std::vector<double> feet = feetOf(*probe.document());
        for (std::size_t i = 0; i + 1 < feet.size(); ++i) {
            const double below = feet[i] - std::floor(feet[i] / ppu) * ppu;
            if (below > 0.001 && below <= TfrRichView::kWholeLineSlack * 0.9) {
                cases.push_back({"line " + std::to_string(i + 1) + " at " + std::to_string(half / 2.0) +
                                     " points, its foot a little below the box",
                                 half / 2.0, static_cast<int>(std::floor(feet[i] / ppu)), static_cast<int>(i + 1), true});
                break;
            }
        }
    }
    ASSERT_EQ(cases.size(), 2u) << "no size puts a line's foot a little below a whole unit";
    TTempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TfrPreparedPage sheet;
        auto text = std::make_unique<TfrRichView>();
        text->setBounds(100, 100, width, c.box);
        text->loadRichText(numberedLines(20, c.points));
        sheet.objects.push_back(std::move(text));

        std::vector<int> expected(static_cast<std::size_t>(c.shown));
        std::iota(expected.begin(), expected.end(), 1);
        EXPECT_EQ(linesNumbered(previewtext::shownTexts(sheet)), expected) << "in the preview";

        const std::string pdf = dir.file("box.pdf");
        {
            TfrPDFExportFilter2 filter(QString::fromStdString(pdf));
            TfrReport::exportSheets(QStringLiteral("Informe"), {&sheet}, filter);
        }
        const QStringList page = QString::fromStdString(pdftools::text(pdf, 1)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(linesNumbered(page), expected) << "on the page:\n" << page.join(QLatin1Char('\n')).toStdString();
        if (!page.isEmpty()) {
            EXPECT_EQ(page.filter(QStringLiteral("Línea")).last().trimmed().endsWith(QChar(0x2026)), c.cut) << "the last line written";
        }
    }
    TfrRichView::setConverter(nullptr);
    TfrRichView::setWriter(nullptr);
}

// A text cut into boxes too low for one of its lines: a box that stays where
// it is and cannot hold its text's next line passes that line on, whole,
// with all after it; a box as large as any the text is given holds such a
// line alone, its top cut off and its end marked "…", in the preview and on
// the page; every other line stands whole on exactly one part, in order.
namespace {

// The dark pixels of a sheet drawn at dpi inside the box of a report
// object and outside it (a pixel of slack around the box).
struct TInkAround {
    int inside = 0;
    int outside = 0;
};

TInkAround inkAround(const QImage& image, const TfrView& view, double dpi)
{
    const double scale = TfrPDFExportFilter2::k * dpi / 72.0;
    const QRectF box(view.x() * scale, view.y() * scale, view.width() * scale, view.height() * scale);
    const QRectF slack = box.adjusted(-1, -1, 1, 1);
    TInkAround ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160) ++(slack.contains(QPointF(x + 0.5, y + 0.5)) ? ink.inside : ink.outside);
    return ink;
}

}  // namespace

TEST(RichTextDocument, aLineTallerThanItsBox_goesOnWhole_orStandsAloneCutWhereNoBoxHoldsIt)
{
    if (!pdftools::installed()) GTEST_SKIP() << "pdftotext is not installed";
    installRtfConverter();
    QTextDocument typed;
    QTextCursor cursor(&typed);
    for (int i = 1; i <= 8; ++i) {
        if (i > 1) cursor.insertBlock();
        cursor.insertText(QStringLiteral("Línea %1 de la conclusión").arg(i, 2, 10, QLatin1Char('0')),
                          format(false, false, false, i == 3 ? 40 : 10));
    }
    auto text = std::make_unique<TfrRichView>();
    text->setBounds(100, 100, 400, 10);
    text->loadRichText(QByteArray::fromStdString(textDocumentToRtf(typed)));

    // The first box, fixed where it is, is lower than the first line.
    std::vector<std::unique_ptr<TfrRichView>> parts;
    std::unique_ptr<TfrRichView> rest = text->splitAfter(10, TfrRichView::TOverflow::PassesOn);
    ASSERT_TRUE(rest) << "the first box keeps the text it cannot show";
    parts.push_back(std::move(text));
    // Each further box holds two lines of 10 points, never one of 40.
    while (rest) {
        std::unique_ptr<TfrRichView> next = rest->splitAfter(35, TfrRichView::TOverflow::HoldsCut);
        parts.push_back(std::move(rest));
        rest = std::move(next);
        ASSERT_LT(parts.size(), 20u) << "the text goes on for ever";
    }

    TTempDir dir;
    std::vector<int> previewed;
    std::vector<int> paged;
    int held = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE("part " + std::to_string(i));
        const TfrRichView::TShownLines lines = parts[i]->shownLines();
        if (i > 0) {
            EXPECT_LE(parts[i]->height(), 35) << "a part taller than its room";
        }
        TfrPreparedPage sheet;
        sheet.objects.push_back(parts[i]->clone());
        const QStringList preview = previewtext::shownTexts(sheet);
        const std::string pdf = dir.file("part.pdf");
        {
            TfrPDFExportFilter2 filter(QString::fromStdString(pdf));
            TfrReport::exportSheets(QStringLiteral("Informe"), {&sheet}, filter);
        }
        const QString page = QString::fromStdString(pdftools::text(pdf, 1)).trimmed();
        for (const int n : linesNumbered(preview)) previewed.push_back(n);
        for (const int n : linesNumbered({page})) paged.push_back(n);
        const bool marked = preview.join(QString()).contains(QChar(0x2026));
        EXPECT_EQ(page.contains(QChar(0x2026)), marked) << "the preview: " << preview.join(" | ").toStdString() << "\nthe page: " << page.toStdString();
        if (lines.lineCut) {
            ++held;
            EXPECT_TRUE(marked) << "a line held cut ends in the mark: " << preview.join(" | ").toStdString();
            EXPECT_EQ(parts[i]->height(), 35);
            // The page cuts the line at the box's edges as the preview does:
            // its text alone cannot tell.
            constexpr double dpi = 144;
            pdftools::run("pdftoppm -r 144 -f 1 -l 1 -singlefile -png " + pdftools::quoted(pdf) + " " + pdftools::quoted(dir.file("part")));
            const QImage page(QString::fromStdString(dir.file("part.png")));
            ASSERT_FALSE(page.isNull()) << "the PDF page drawn";
            TfrPreparedPage drawn;
            drawn.objects.push_back(parts[i]->clone());
            for (const auto& [where, image] : {std::pair("the PDF page", page), std::pair("the preview", frrender::renderSheet(drawn, dpi))}) {
                const TInkAround ink = inkAround(image, *parts[i], dpi);
                EXPECT_GT(ink.inside, 0) << where << " draws the line in its box";
                EXPECT_EQ(ink.outside, 0) << where << " draws ink outside the box";
            }
        } else {
            EXPECT_FALSE(lines.cut) << "a part with lines its box cuts";
            EXPECT_FALSE(marked);
        }
    }
    EXPECT_EQ(held, 2) << "the 40-point paragraph's two lines, each alone";
    EXPECT_EQ(previewed, std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8})) << "in the preview";
    EXPECT_EQ(paged, previewed) << "on the pages";
    TfrRichView::setConverter(nullptr);
    TfrRichView::setWriter(nullptr);
}
