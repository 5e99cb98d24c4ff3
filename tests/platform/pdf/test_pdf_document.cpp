// Our layer over libharu: pages, drawing, text in WinAnsi, images, the error
// that libharu reports raised from C++, and a save that never leaves half a
// file behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "support/PdfTools.h"
#include "support/TempDir.h"
#include "platform/base/DiskFull.h"
#include "platform/base/Windows1252.h"
#include "platform/pdf/EPdfError.h"
#include "platform/pdf/TPdfCanvas.h"
#include "platform/pdf/TPdfDoc.h"

namespace {

namespace fs = std::filesystem;

void newPage(TPdfDoc& doc, int width, int height)
{
    doc.AddPage();
    doc.Canvas().SetPageWidth(width);
    doc.Canvas().SetPageHeight(height);
}

TEST(PdfDocument, writesPagesTextsAndShapes_thatAViewerReadsBack)
{
    TTempDir dir;
    TPdfDoc doc;
    doc.NewDoc();
    doc.setInfo({"Informe de prueba", "", "Orvanta"});
    newPage(doc, 595, 841);
    TPdfCanvas& canvas = doc.Canvas();
    canvas.SetRGBFillColor(0x00C0C0C0);
    canvas.Rectangle(50, 700, 200, 40);
    canvas.Fill();
    for (const std::vector<std::uint16_t>& dash : {std::vector<std::uint16_t>{0}, {}, {16, 8}, {3}, {8, 4, 2, 4, 2, 4}}) {
        canvas.SetDash(dash, 0);
        canvas.SetLineWidth(0);
        canvas.MoveTo(50, 650);
        canvas.LineTo(250, 650);
        canvas.Stroke();
    }
    canvas.SetRGBFillColor(0x000000FF);
    canvas.SetFont("Arial-Bold", 14);
    EXPECT_EQ(canvas.fontSize(), 14);
    canvas.TextOut(60, 600, utf8ToWindows1252("Electrocardiograma de esfuerzo: Pérez Ñandú"));
    // Rotated text: the matrix changes outside the text object.
    canvas.GSave();
    canvas.Concat(0, 1, -1, 0, 300, 300);
    canvas.BeginText();
    canvas.SetFont("Arial", 10);
    canvas.ShowText("Vertical");
    canvas.EndText();
    canvas.GRestore();
    newPage(doc, 842, 595);
    doc.Canvas().SetFont("Arial-BoldItalic", 12);
    doc.Canvas().TextOut(40, 500, "Segunda");
    const std::string file = dir.file("doc.pdf");
    doc.saveToFile(file);

    EXPECT_EQ(pdftools::pageCount(file), 2);
    EXPECT_EQ(pdftools::pageSize(file, 1), "595 x 841");
    EXPECT_EQ(pdftools::pageSize(file, 2), "842 x 595");
    const std::string first = pdftools::text(file, 1);
    EXPECT_NE(first.find("Electrocardiograma de esfuerzo: Pérez Ñandú"), std::string::npos) << first;
    EXPECT_NE(first.find("Vertical"), std::string::npos) << first;
    EXPECT_NE(pdftools::text(file, 2).find("Segunda"), std::string::npos);
    EXPECT_NE(pdftools::info(file).find("Informe de prueba"), std::string::npos);
    EXPECT_FALSE(fs::exists(file + ".partial"));
}

TEST(PdfDocument, measuresTextInTheCurrentFont)
{
    TPdfDoc doc;
    doc.NewDoc();
    newPage(doc, 595, 841);
    TPdfCanvas& canvas = doc.Canvas();
    canvas.SetFont("Arial", 10);
    const double plain = canvas.TextWidth("Hola mundo");
    canvas.SetFont("Arial-Bold", 10);
    EXPECT_GT(canvas.TextWidth("Hola mundo"), plain);
    canvas.SetFont("Arial", 20);
    EXPECT_NEAR(canvas.TextWidth("Hola mundo"), 2 * plain, 0.01);
    EXPECT_EQ(canvas.MeasureText("Hola mundo", canvas.TextWidth("Hola") + 0.01), 4);
    EXPECT_EQ(canvas.MeasureText("Hola", 0.1), 0);
    EXPECT_EQ(canvas.MeasureText("Hola", 1000), 4);
}

// A line with a right-to-left run is drawn in visual order (poppler, which
// reads such runs from the right, gives back the letters as typed: Arabic
// ones too, though drawn in their joined forms, lam and alef in one glyph
// as two letters), and a
// layout that measures before there is a document gets the width the page
// gives the line: an Arabic run is measured in the joined forms the page
// draws, not letter by letter as typed.
TEST(PdfDocument, drawsRightToLeftRunsInVisualOrder_andMeasuresLinesAsThePageDrawsThem)
{
    TTempDir dir;
    TPdfDoc doc;
    doc.NewDoc();
    newPage(doc, 595, 841);
    TPdfCanvas& canvas = doc.Canvas();
    canvas.SetFont("Arial", 12);
    const std::string hebrew = "Apellido: \u05DB\u05D4\u05DF \u05DC\u05D5\u05D9 fin";
    const std::string greek = "\u03A9\u03BC\u03AD\u03B3\u03B1";
    canvas.TextOutUtf8(60, 700, hebrew);
    canvas.TextOutUtf8(60, 650, greek);
    const double width = canvas.TextWidthUtf8("Arial", 12, greek);
    const std::string arabic = "Nombre: \u0645\u062D\u0645\u062F \u0633\u0644\u064A\u0645 final";
    canvas.TextOutUtf8(60, 600, arabic);
    const double arabicWidth = canvas.TextWidthUtf8("Arial", 12, arabic);
    canvas.TextOutUtf8(60, 550, "\u0644\u0627 \u062A\u0648\u062C\u062F \u0627\u0644\u0625\u062C\u0647\u0627\u062F");
    const std::string file = dir.file("rtl.pdf");
    doc.saveToFile(file);

    std::string read;
    const std::string text = pdftools::text(file, 1);
    for (const char32_t c : utf8ToUnicode(text))
        if (c != ' ' && c != '\n' && !(c >= 0x202A && c <= 0x202E)) appendUtf8(read, c);
    EXPECT_NE(read.find("Apellido:\u05DB\u05D4\u05DF\u05DC\u05D5\u05D9fin"), std::string::npos) << text;
    EXPECT_NE(read.find("Nombre:\u0645\u062D\u0645\u062F\u0633\u0644\u064A\u0645final"), std::string::npos) << text;
    EXPECT_NE(read.find("\u0644\u0627\u062A\u0648\u062C\u062F\u0627\u0644\u0625\u062C\u0647\u0627\u062F"), std::string::npos) << text;
    EXPECT_NEAR(pdfTextWidth("Arial", 12, greek), width, 1e-9);
    const std::string words = pdftools::boxes(file);
    const auto drawn = pdftools::findWord(words, greek);
    ASSERT_TRUE(drawn.found);
    EXPECT_NEAR(drawn.xMax - drawn.xMin, width, 0.05);
    EXPECT_NEAR(pdfTextWidth("Arial", 12, arabic), arabicWidth, 1e-9);
    const auto first = pdftools::findWord(words, "Nombre:");
    const auto last = pdftools::findWord(words, "final");
    ASSERT_TRUE(first.found && last.found) << words;
    EXPECT_NEAR(last.xMax - first.xMin, arabicWidth, 0.05) << "the Arabic line, from its first word to its last";
}

TEST(PdfDocument, embedsGreyAndColourPixels)
{
    TTempDir dir;
    TPdfDoc doc;
    doc.NewDoc();
    newPage(doc, 200, 200);
    std::vector<std::uint8_t> rgb(40 * 20 * 3, 0);
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 255;
    std::vector<std::uint8_t> grey(10 * 10, 128);
    doc.AddXObject("imageXObject1", doc.createRawImage(40, 20, 3, rgb.data()));
    doc.AddXObject("imageXObject2", doc.createRawImage(10, 10, 1, grey.data()));
    doc.Canvas().DrawXObject(10, 10, 80, 40, "imageXObject1");
    doc.Canvas().DrawXObject(100, 100, 50, 50, "imageXObject2");
    const std::string file = dir.file("images.pdf");
    doc.saveToFile(file);
    const std::string list = pdftools::run("pdfimages -list " + pdftools::quoted(file));
    EXPECT_NE(list.find("40    20  rgb     3   8  image"), std::string::npos) << list;
    EXPECT_NE(list.find("10    10  gray    1   8  image"), std::string::npos) << list;
    EXPECT_THROW(doc.Canvas().DrawXObject(0, 0, 1, 1, "imageXObject9"), EPdfError);
    EXPECT_THROW(doc.createRawImage(0, 5, 3, rgb.data()), EPdfError);
}

TEST(PdfDocument, raisesLibraryErrorsFromCpp_andKeepsWorkingAfterwards)
{
    TTempDir dir;
    TPdfDoc doc;
    doc.NewDoc();
    newPage(doc, 300, 300);
    TPdfCanvas& canvas = doc.Canvas();
    canvas.BeginText();
    // A matrix change inside a text object is refused by libharu.
    EXPECT_THROW(canvas.Concat(1, 0, 0, 1, 5, 5), EPdfError);
    canvas.EndText();
    EXPECT_THROW(doc.createJpegImage("not a jpeg"), EPdfError);
    canvas.SetFont("Arial", 12);
    canvas.TextOut(10, 100, "Sigue");
    const std::string file = dir.file("after-error.pdf");
    doc.saveToFile(file);
    EXPECT_NE(pdftools::text(file).find("Sigue"), std::string::npos);
}

TEST(PdfDocument, leavesNoFile_whenTheFolderCannotBeWritten)
{
    TTempDir dir;
    // A read-only folder stops everybody but root; /proc stops root too.
    fs::path locked = dir.path() / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    if (geteuid() == 0) locked = "/proc";
    TPdfDoc doc;
    doc.NewDoc();
    newPage(doc, 100, 100);
    const std::string file = (locked / "report.pdf").string();
    try {
        doc.saveToFile(file);
        FAIL() << "saved into a folder that cannot be written";
    } catch (const EWriteError& e) {
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
        EXPECT_NE(e.error(), 0) << "the system's cause goes with it";
    }
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file + ".partial"));
    fs::permissions(dir.path() / "locked", fs::perms::owner_all);
}

// A disk without room is told as such, with the folder that needs it (the
// closing of the file counts: a small document is written only then), and
// nothing is left behind; with room again the same document is saved.
TEST(PdfDocument, aFullDisk_isSaidWithTheFolder_andLeavesNoFile)
{
    TTempDir dir;
    TPdfDoc doc;
    doc.NewDoc();
    newPage(doc, 100, 100);
    const std::string file = dir.file("report.pdf");
    try {
        withFileSizeLimit(256, [&] { doc.saveToFile(file); });
        ADD_FAILURE() << "saved onto a full disk";
    } catch (const EDiskFullError& e) {
        EXPECT_EQ(std::string(e.what()), "error writing PDF file '" + file + "'");
        EXPECT_EQ(e.folder(), dir.path().string());
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not said as a full disk: " << e.what();
    }
    EXPECT_EQ(filesIn(dir.path()), 0u);
    doc.saveToFile(file);
    const std::string bytes = readFileBytes(file);
    EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
    EXPECT_NE(bytes.find("%%EOF", bytes.size() - 8), std::string::npos) << "the whole document";
    EXPECT_EQ(filesIn(dir.path()), 1u);
}

TEST(PdfDocument, leavesNoFile_whenTheFolderDoesNotExist)
{
    TTempDir dir;
    const std::string file = (dir.path() / "missing" / "report.pdf").string();
    TPdfDoc doc;
    doc.NewDoc();
    newPage(doc, 100, 100);
    try {
        doc.saveToFile(file);
        ADD_FAILURE() << "a save into a missing folder succeeded";
    } catch (const EWriteError& e) {
        // The system's cause and the folder go with the text, for the operator.
        EXPECT_EQ(e.error(), ENOENT);
        EXPECT_EQ(e.folder(), (dir.path() / "missing").string());
        EXPECT_NE(std::string(e.what()).find("report.pdf"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

} // namespace
