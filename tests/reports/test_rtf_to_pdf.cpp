// Rich text written into a PDF page: wrapping, styles, paragraphs,
// right-to-left paragraphs with formatted words, and the hostile texts that
// must still end and export.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/pdf/TPdfCanvas.h"
#include "platform/pdf/TPdfDoc.h"
#include "reports/pdf/TRTF2PDF.h"
#include "support/PdfTools.h"
#include "support/TempDir.h"

namespace {

constexpr double left = 50;
constexpr double top = 800;   // 42 points below the top of an 842-point page

std::string exportRtf(const TTempDir& dir, const std::string& rtf, double width, const std::string& name = "rtf.pdf",
                      double height = 100)
{
    TPdfDoc doc;
    doc.NewDoc();
    doc.AddPage();
    doc.Canvas().SetPageWidth(595);
    doc.Canvas().SetPageHeight(842);
    TRTF2PDF(rtf, doc, left, top, width, height).Execute();
    const std::string file = dir.file(name);
    doc.saveToFile(file);
    return file;
}

std::string rtfBody(const std::string& body)
{
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"
           "{\\colortbl ;\\red0\\green0\\blue0;}{\\*\\generator Riched20 10.0;}\\viewkind4\\uc1\\pard\\f0\\fs24 " +
           body + "}";
}

// The text of each line, in order, as pdftotext lays it out (trimmed).
std::vector<std::string> lines(const std::string& file)
{
    std::vector<std::string> out;
    const std::string text = pdftools::text(file, 1);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\f')) line.pop_back();
        if (!line.empty() && line != "\f") out.push_back(line);
        start = end + 1;
    }
    return out;
}

// Every word of the page with the right and lower edges of its box.
struct TPlacedWord {
    std::string text;
    double xMax = 0;
    double yMax = 0;
};

std::vector<TPlacedWord> placedWords(const std::string& bbox)
{
    std::vector<TPlacedWord> out;
    for (std::size_t at = bbox.find("<word "); at != std::string::npos; at = bbox.find("<word ", at + 1)) {
        const std::size_t open = bbox.find('>', at);
        const std::size_t close = bbox.find("</word>", open);
        if (open == std::string::npos || close == std::string::npos) break;
        const std::string tag = bbox.substr(at, open - at);
        auto value = [&](const std::string& name) {
            const std::size_t v = tag.find(name + "=\"");
            return v == std::string::npos ? 0.0 : numtext::parseDouble(tag.substr(v + name.size() + 2)).value_or(0.0);
        };
        out.push_back({bbox.substr(open + 1, close - open - 1), value("xMax"), value("yMax")});
    }
    return out;
}

TEST(RtfToPdf, writesEveryParagraph_withTheFirstBaselineTwelvePointsBelowTheTop)
{
    TTempDir dir;
    const std::string file =
        exportRtf(dir, rtfBody("Prueba ergom\\'e9trica {\\b positiva}\\par Sin {\\i arritmias} graves\\par Fin sin marca"), 400);
    EXPECT_EQ(lines(file), (std::vector<std::string>{"Prueba ergométrica positiva", "Sin arritmias graves", "Fin sin marca"}));
    const std::string boxes = pdftools::boxes(file);
    const auto first = pdftools::findWord(boxes, "Prueba");
    ASSERT_TRUE(first.found) << boxes;
    EXPECT_NEAR(first.xMin, left, 0.5);
    // pdftotext measures from the page top; the baseline is 12 points below
    // the box top and the glyph box reaches a little under it.
    EXPECT_GT(first.yMax, 842 - top + 10);
    EXPECT_LT(first.yMax, 842 - top + 16);
    const auto second = pdftools::findWord(boxes, "Sin");
    EXPECT_NEAR(second.yMax - first.yMax, 12, 0.5) << "a paragraph mark moves down by the font size";
    const std::string fonts = pdftools::run("pdffonts " + pdftools::quoted(file));
    EXPECT_NE(fonts.find("Helvetica-Bold "), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("Helvetica-Oblique"), std::string::npos) << fonts;
}

TEST(RtfToPdf, wrapsAtSpaces_withinTheBoxWidth)
{
    TTempDir dir;
    const double width = 150;
    const std::string text =
        "Durante la prueba se observa un descenso horizontal del segmento ST de dos milimetros en cara inferior";
    const std::string file = exportRtf(dir, rtfBody(text + "\\par"), width);
    const auto got = lines(file);
    ASSERT_GT(got.size(), 2u);
    std::string joined;
    for (const auto& line : got) joined += (joined.empty() ? "" : " ") + line;
    EXPECT_EQ(joined, text) << "no word lost or reordered";
    const std::string boxes = pdftools::boxes(file);
    for (const char* word : {"Durante", "descenso", "inferior"}) {
        const auto box = pdftools::findWord(boxes, word);
        ASSERT_TRUE(box.found) << word;
        EXPECT_LE(box.xMax, left + width + 0.5) << word;
    }
}

TEST(RtfToPdf, cutsAWordWiderThanTheBox_andWritesTheRestBelow)
{
    TTempDir dir;
    const std::string file = exportRtf(dir, rtfBody("Electrocardiograficamente\\par"), 60);
    const auto got = lines(file);
    ASSERT_GE(got.size(), 2u);
    std::string joined;
    for (const auto& line : got) joined += line;
    EXPECT_EQ(joined, "Electrocardiograficamente");
}

TEST(RtfToPdf, putsOneCharacterPerLine_whenNotEvenOneFits)
{
    TTempDir dir;
    const std::string file = exportRtf(dir, rtfBody("ABC\\par"), 0.5);
    EXPECT_EQ(lines(file), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(RtfToPdf, writesSizesInWholePoints_andTabsAsSpaces)
{
    TTempDir dir;
    const std::string file = exportRtf(dir, rtfBody("\\fs21 Diez\\par\\fs24 a\\tab b\\par"), 400);
    const std::string boxes = pdftools::boxes(file);
    const auto ten = pdftools::findWord(boxes, "Diez");
    const auto a = pdftools::findWord(boxes, "a");
    const auto b = pdftools::findWord(boxes, "b");
    ASSERT_TRUE(ten.found && a.found && b.found) << boxes;
    // The line advance after the 10-point line is 10 points, not 12: the
    // boxes' lower edges differ by that plus the larger font's descent.
    EXPECT_GT(a.yMax - ten.yMax, 10);
    EXPECT_LT(a.yMax - ten.yMax, 11);
    EXPECT_NEAR(b.xMin - a.xMax, 8 * 12 * 0.278, 0.5) << "eight 12-point spaces";
}

// A text longer than its box is cut after the last line that fits, and
// that line ends in "…" inside the box's width: between paragraphs, inside a
// paragraph, after a bold run. A text that fits has no mark.
TEST(RtfToPdf, cutAtTheBoxsLowerEdge_endsInAnEllipsisInsideTheBox)
{
    TTempDir dir;
    std::string paragraphs;
    for (int i = 1; i <= 30; ++i) paragraphs += "Parrafo" + std::to_string(i) + "\\par ";
    std::string words;
    for (int i = 0; i < 60; ++i) words += "palabra" + std::to_string(i) + " ";
    const std::string ellipsis = "\xE2\x80\xA6";
    struct TCase {
        const char* what;
        std::string body;
        double width;
        std::size_t lines;  // written
        std::string last;   // the last line's end
    };
    // 12-point lines from 12 points below the top: the eighth line's
    // descenders end 98.5 points down, the ninth would reach 110.5.
    const TCase cases[] = {
        {"thirty paragraphs", paragraphs, 300, 8, "Parrafo8" + ellipsis},
        {"one long paragraph", words, 120, 8, ellipsis},
        {"a bold run at the cut", "{\\b " + words + "}", 120, 8, ellipsis},
        {"a text that fits", "Parrafo1\\par Parrafo2\\par", 300, 2, "Parrafo2"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = exportRtf(dir, rtfBody(c.body), c.width);
        const auto got = lines(file);
        ASSERT_EQ(got.size(), c.lines);
        EXPECT_TRUE(got.back().ends_with(c.last)) << got.back();
        EXPECT_EQ(got.back().find(" " + ellipsis), std::string::npos) << "no blank before the mark";
        const std::string boxes = pdftools::boxes(file);
        const std::vector<TPlacedWord> placed = placedWords(boxes);
        ASSERT_FALSE(placed.empty()) << boxes;
        for (const TPlacedWord& word : placed) {
            EXPECT_LE(word.yMax, 842 - top + 100) << word.text << " inside the 100-point box";
            EXPECT_LE(word.xMax, left + c.width + 0.5) << word.text << " inside the box's width";
        }
    }
}

namespace {

// The body with every character outside ASCII as an RTF Unicode escape, as
// the rich edit writes Hebrew and Arabic.
std::string escaped(const std::string& utf8)
{
    std::string out;
    for (const char32_t c : QString::fromStdString(utf8).toStdU32String()) {
        if (c < 0x80) out += static_cast<char>(c);
        else out += "\\u" + std::to_string(c > 0x7FFF ? static_cast<int>(c) - 0x10000 : static_cast<int>(c)) + "?";
    }
    return out;
}

// The letters of a word, in any order: poppler reads the glyphs of a
// right-to-left word from either end, the Arabic ones in their joined
// forms, and a number's point on either side of it.
std::string lettersOf(const std::string& word)
{
    QString out;
    for (const QChar c : QString::fromStdString(word).normalized(QString::NormalizationForm_KD))
        if (!c.isSpace() && c.category() != QChar::Other_Format) out += c;
    std::sort(out.begin(), out.end());
    return out.toStdString();
}

// The words of the page from the right, with their boxes.
struct TWordAt {
    std::string text;
    double xMin = 0;
    double xMax = 0;
    double yMin = 0;
    double yMax = 0;
};

std::vector<TWordAt> wordsFromTheRight(const std::string& bbox)
{
    std::vector<TWordAt> out;
    for (std::size_t at = bbox.find("<word "); at != std::string::npos; at = bbox.find("<word ", at + 1)) {
        const std::size_t open = bbox.find('>', at);
        const std::size_t close = bbox.find("</word>", open);
        if (open == std::string::npos || close == std::string::npos) break;
        const std::string tag = bbox.substr(at, open - at);
        auto value = [&](const std::string& name) {
            const std::size_t v = tag.find(name + "=\"");
            return v == std::string::npos ? 0.0 : numtext::parseDouble(tag.substr(v + name.size() + 2)).value_or(0.0);
        };
        out.push_back({bbox.substr(open + 1, close - open - 1), value("xMin"), value("xMax"), value("yMin"), value("yMax")});
    }
    std::sort(out.begin(), out.end(), [](const TWordAt& a, const TWordAt& b) { return a.xMax > b.xMax; });
    return out;
}

} // namespace

// A right-to-left paragraph whose words are bold or italic is drawn as the
// screen draws it: the line in visual order whole, across its runs, so the
// first word typed stands at the right, every word apart from its
// neighbours, an Arabic name's bold first word joined and in its place; and
// the paragraph stands at the box's right edge.
TEST(RtfToPdf, aRightToLeftParagraphWithFormattedWords_readsFromTheRightInTheOrderTyped)
{
    struct TCase {
        const char* what;
        std::string body;
        std::vector<std::string> fromTheRight;
    };
    const TCase cases[] = {
        {"bold and italic Hebrew words and a number", "{\\b שלום} עולם מה {\\i שלומך} 12.", {"שלום", "עולם", "מה", "שלומך", "12."}},
        {"a bold word after a blank", "מטופל {\\b חובה}", {"מטופל", "חובה"}},
        {"an Arabic name with a bold first word", "{\\b عبد} الله محمد", {"عبد", "الله", "محمد"}},
        {"a Latin word inside", "{\\i כהן} Cohen {\\b דוד}", {"כהן", "Cohen", "דוד"}},
    };
    TTempDir dir;
    const double width = 400;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = exportRtf(dir, rtfBody(escaped(c.body) + "\\par"), width);
        const std::vector<TWordAt> words = wordsFromTheRight(pdftools::boxes(file));
        ASSERT_READ_FROM_PDF(words);
        std::vector<std::string> read;
        for (const TWordAt& word : words) read.push_back(word.text);
        ASSERT_EQ(words.size(), c.fromTheRight.size()) << testing::PrintToString(read);
        for (std::size_t i = 0; i < words.size(); ++i)
            EXPECT_EQ(lettersOf(words[i].text), lettersOf(c.fromTheRight[i]))
                << "word " << i << " from the right: " << testing::PrintToString(read);
        EXPECT_NEAR(words.front().xMax, left + width, 1.0) << "the paragraph stands at the box's right edge";
        EXPECT_GT(words.back().xMin, left + 10) << "and not at its left edge";
    }
}

// Underlined and struck-out words carry their rules on the page, as on the
// screen, in a paragraph of either direction; a plain word has none. The
// page is rendered and each word's box searched for a row inked across it.
TEST(RtfToPdf, underlinedAndStruckOutWords_carryTheirRules_inEitherDirection)
{
    struct TCase {
        const char* what;
        std::string body;
        std::string word;
        bool underlined;
        bool struck;
    };
    const TCase cases[] = {
        {"underlined", "{\\ul subrayado} normal", "subrayado", true, false},
        {"struck out", "{\\strike tachado} normal", "tachado", false, true},
        {"plain", "{\\ul subrayado} normal", "normal", false, false},
        {"underlined Hebrew", "עולם {\\ul שלום} עולם", "שלום", true, false},
        {"struck-out Hebrew", "עולם {\\strike שלום} עולם", "שלום", false, true},
    };
    if (pdftools::run("pdftoppm -v 2>&1").empty()) GTEST_SKIP() << "pdftoppm is not installed";
    TTempDir dir;
    constexpr int dpi = 288;
    const double scale = dpi / 72.0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = exportRtf(dir, rtfBody(escaped(c.body) + "\\par"), 400);
        const std::vector<TWordAt> words = wordsFromTheRight(pdftools::boxes(file));
        ASSERT_READ_FROM_PDF(words);
        const auto word = std::find_if(words.begin(), words.end(), [&](const TWordAt& w) {
            return lettersOf(w.text) == lettersOf(c.word);
        });
        ASSERT_NE(word, words.end()) << c.word;
        const std::string prefix = dir.file("rules");
        pdftools::run("pdftoppm -png -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile " + pdftools::quoted(file) + " " +
                      pdftools::quoted(prefix));
        const QImage page(QString::fromStdString(prefix + ".png"));
        ASSERT_FALSE(page.isNull());
        // The baseline lies 12 points below the box's top; a rule is a row
        // inked across nine tenths of the word.
        const double baseline = (842 - top + 12) * scale;
        auto ruled = [&](double fromPoints, double toPoints) {
            const int x0 = static_cast<int>(word->xMin * scale) + 2;
            const int x1 = static_cast<int>(word->xMax * scale) - 2;
            for (int y = static_cast<int>(baseline - toPoints * scale); y <= static_cast<int>(baseline - fromPoints * scale); ++y) {
                int inked = 0;
                for (int x = x0; x <= x1; ++x) inked += qGray(page.pixel(x, y)) < 128;
                if (inked >= (x1 - x0 + 1) * 9 / 10) return true;
            }
            return false;
        };
        EXPECT_EQ(ruled(-2.5, -0.5), c.underlined) << "a rule under the word";
        EXPECT_EQ(ruled(2, 4.5), c.struck) << "a rule through the word";
    }
}

TEST(RtfToPdf, stillEndsAndExports_hostileText)
{
    TTempDir dir;
    std::string hostile = "{\\rtf1\\ansi ";
    hostile += std::string(400, '{') + "\\b hondo\\par " + std::string(50, '}');
    hostile += std::string(300, 'W') + "\\par \\fs-4 min\\'\xDC\\par {\\i abierto\\par\\fs999999999999 Z";
    const std::string file = exportRtf(dir, hostile, 200, "rtf.pdf", 700);
    const std::string text = pdftools::text(file, 1);
    EXPECT_NE(text.find("hondo"), std::string::npos);
    EXPECT_NE(text.find("abierto"), std::string::npos);
    EXPECT_EQ(pdftools::pageCount(file), 1);
}

TEST(RtfToPdf, writesNothing_forTextThatIsNotRtf)
{
    TTempDir dir;
    const std::string file = exportRtf(dir, "Conclusion en texto plano", 300);
    EXPECT_TRUE(lines(file).empty());
}

} // namespace
