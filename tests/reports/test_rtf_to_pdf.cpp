// Rich text written into a PDF page: wrapping, styles, paragraphs, and the
// hostile texts that must still end and export.
#include <gtest/gtest.h>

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

TEST(RtfToPdf, cutAtTheBoxsLowerEdge_forThirtyParagraphs)
{
    TTempDir dir;
    std::string body;
    for (int i = 1; i <= 30; ++i) body += "Parrafo" + std::to_string(i) + "\\par ";
    const std::string file = exportRtf(dir, rtfBody(body), 300);
    const auto got = lines(file);
    // 12-point lines from 12 points below the top: the eighth line's
    // descenders end 98.5 points down, the ninth would reach 110.5.
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got.back(), "Parrafo8");
    const auto last = pdftools::findWord(pdftools::boxes(file), "Parrafo8");
    EXPECT_LE(last.yMax, 842 - top + 100) << "inside the 100-point box";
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
