// Prepared reports written as PDF files and read back with poppler: pages,
// texts in place, rotated and accented text, frames, pictures, rich text,
// drawn report objects, hostile rich text and a failing export.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "ObjectFixtures.h"
#include "platform/base/DiskFull.h"
#include "platform/pdf/EPdfError.h"
#include "reports/engine/TfrExportFilters.h"
#include "reports/engine/TfrLineView.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrObjectRegistry.h"
#include "reports/engine/TfrPage.h"
#include "reports/engine/TfrPictureView.h"
#include "reports/engine/TfrPreparedPage.h"
#include "reports/engine/TfrRenderer.h"
#include "reports/engine/TfrReport.h"
#include "reports/rtf/RtfTextDocument.h"
#include "reports/engine/TfrRichView.h"
#include "reports/engine/TfrShapeView.h"
#include "reports/engine/TfrTextLayout.h"
#include "reports/objects/ReportObjects.h"
#include "reports/objects/TfrEcgView.h"
#include "reports/objects/TfrSignalView.h"
#include "reports/pdf/OutsidePicture.h"
#include "reports/pdf/TfrPDFExportFilter2.h"
#include "support/PdfTools.h"
#include "support/TempDir.h"
#include "support/qt/PreviewFace.h"

namespace {

namespace fs = std::filesystem;
constexpr double k = TfrPDFExportFilter2::k;
constexpr double pageHeight = 2970 * TfrPDFExportFilter2::pointsPerTenthMm; // A4, 841.89 points

// A drawn object that paints its whole box in one colour, so its place on
// the rendered page can be checked.
class TSolidView : public TfrView {
public:
    QString className() const override { return QStringLiteral("TTestSolidView"); }
    void draw(QPainter& painter, const TfrDrawContext& context) override
    {
        painter.fillRect(context.rect, QColor(0, 160, 0));
    }
};

// A drawn object that paints far beyond its box on every side.
class TSpillView : public TfrView {
public:
    QString className() const override { return QStringLiteral("TTestSpillView"); }
    void draw(QPainter& painter, const TfrDrawContext& context) override
    {
        const QRectF r = context.rect;
        painter.fillRect(r.adjusted(-r.width(), -r.height(), r.width(), r.height()), QColor(0, 160, 0));
    }
};

template <class T>
T* add(TfrPage& page, std::unique_ptr<T> view, int x, int y, int w, int h, const char* name = "")
{
    view->setBounds(x, y, w, h);
    view->setName(name);
    T* raw = view.get();
    page.addObject(std::move(view));
    return raw;
}

TfrMemoView* memo(TfrPage& page, const QString& text, int x, int y, int w, int h, bool bold = false)
{
    auto m = std::make_unique<TfrMemoView>();
    m->setText(text);
    TfrFont font;
    font.size = 10;
    font.bold = bold;
    m->setFont(font);
    return add(page, std::move(m), x, y, w, h);
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage colourPicture(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QImage renderPage(const std::string& pdf, const fs::path& folder, int dpi = 72)
{
    const std::string prefix = (folder / "page").string();
    pdftools::run("pdftoppm -png -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile " + pdftools::quoted(pdf) + " " +
                  pdftools::quoted(prefix));
    return QImage(QString::fromStdString(prefix + ".png"));
}

class PdfExport : public testing::Test {
protected:
    void SetUp() override
    {
        frRegisterObject("TTestSolidView", [] { return std::make_unique<TSolidView>(); });
        frRegisterObject("TTestSpillView", [] { return std::make_unique<TSpillView>(); });
        registerReportObjects();
        // Rich text is read as the program reads it: the PDF writes the
        // lines the preview lays out.
        installRtfConverter();
    }
    void TearDown() override
    {
        TfrRichView::setConverter(nullptr);
        TfrRichView::setWriter(nullptr);
    }
    std::string exportReport(TfrReport& report, const std::string& name = "report.pdf")
    {
        report.prepareReport();
        const std::string file = dir.file(name);
        exportReportToPdf(report, QString::fromStdString(file));
        return file;
    }
    TTempDir dir;
};

TEST_F(PdfExport, writesEveryObjectKind_inPlaceOnTheRightPages)
{
    TfrReport report;
    report.setTitle("Informe de prueba");
    TfrPage& first = *report.addPage();
    memo(first, QString::fromUtf8("Paciente: Pérez Núñez, José"), 100, 100, 400, 20, true);
    memo(first, "Segunda linea", 100, 140, 400, 20);
    auto* vertical = memo(first, "Vertical", 20, 300, 30, 200);
    vertical->setRotated(true);

    auto jpeg = std::make_unique<TfrPictureView>();
    ASSERT_TRUE(jpeg->setPictureData(encoded(colourPicture(60, 40, Qt::red), "JPG")));
    add(first, std::move(jpeg), 100, 400, 120, 80);
    auto bitmap = std::make_unique<TfrPictureView>();
    ASSERT_TRUE(bitmap->setPictureData(encoded(colourPicture(40, 40, Qt::blue), "PNG")));
    add(first, std::move(bitmap), 300, 400, 40, 40);

    auto rich = std::make_unique<TfrRichView>();
    rich->loadRichText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\fs20 Conclusi\\'f3n: {\\b isquemia} "
                       "{\\i leve}\\par Sin marca final");
    add(first, std::move(rich), 100, 550, 400, 100);
    auto shape = std::make_unique<TfrShapeView>();
    shape->setFillColor(0x00E0E0E0);
    add(first, std::move(shape), 450, 700, 100, 50);
    add(first, frCreateObject(TfrView::kTypeAddIn, "TTestSolidView"), 100, 800, 200, 100);

    TfrPage& second = *report.addPage();
    second.landscape = true;
    memo(second, "Hoja apaisada", 100, 100, 300, 20);

    const std::string file = exportReport(report);
    EXPECT_EQ(pdftools::pageCount(file), 2);
    EXPECT_EQ(pdftools::pageSize(file, 1), "595.276 x 841.89") << "A4 to the hundredth of a point";
    EXPECT_EQ(pdftools::pageSize(file, 2), "841.89 x 595.276");
    EXPECT_THAT(pdftools::info(file), ::testing::HasSubstr("Informe de prueba"));

    const std::string text = pdftools::text(file, 1);
    const auto patient = text.find("Paciente: Pérez Núñez, José");
    const auto second_line = text.find("Segunda linea");
    ASSERT_NE(patient, std::string::npos) << text;
    EXPECT_LT(patient, second_line) << "texts in reading order";
    for (const char* word : {"Conclusión:", "isquemia", "leve", "Sin marca final", "Vertical"})
        EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
    EXPECT_THAT(pdftools::text(file, 2), ::testing::HasSubstr("Hoja apaisada"));

    const std::string boxes = pdftools::boxes(file);
    const auto paciente = pdftools::findWord(boxes, "Paciente:");
    ASSERT_TRUE(paciente.found);
    // Memo lines start inside the memo's gaps (2 units across, 1 down); the
    // baseline is one font size under the line's top.
    EXPECT_NEAR(paciente.xMin, 102 * k, 1.0);
    EXPECT_GT(paciente.yMin, 101 * k);
    EXPECT_LT(paciente.yMax, 101 * k + 10 + 3);
    const auto turned = pdftools::findWord(boxes, "Vertical");
    ASSERT_TRUE(turned.found) << boxes;
    EXPECT_GT(turned.yMax - turned.yMin, 2 * (turned.xMax - turned.xMin)) << "runs up the page";
    EXPECT_NEAR(turned.yMax, (300 + 200 - 2) * k, 2.0) << "starts near the memo's bottom and runs upward";
    EXPECT_GT(turned.xMin, 20 * k) << "one font size to the right of the line's x, growing left";
    EXPECT_LT(turned.xMax, 21 * k + 10 + 3);

    const std::string fonts = pdftools::run("pdffonts " + pdftools::quoted(file));
    for (const char* font : {"Helvetica ", "Helvetica-Bold ", "Helvetica-Oblique"})
        EXPECT_NE(fonts.find(font), std::string::npos) << font << fonts;

    const std::string images = pdftools::run("pdfimages -list " + pdftools::quoted(file));
    EXPECT_NE(images.find("jpeg"), std::string::npos) << images;
    EXPECT_NE(images.find("   40    40  "), std::string::npos) << images;
    const int graphicW = TfrPDFExportFilter2::graphicPixels(200);
    const int graphicH = TfrPDFExportFilter2::graphicPixels(100);
    EXPECT_EQ(graphicW, 656) << "Trunc(300 / 25.4 / 3.6 x 200)";
    EXPECT_NE(images.find(std::to_string(graphicW) + "   " + std::to_string(graphicH)), std::string::npos) << images;

    const QImage page = renderPage(file, dir.path());
    ASSERT_FALSE(page.isNull());
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
    };
    EXPECT_TRUE(near(page.pixelColor(int(200 * k), int(850 * k)), QColor(0, 160, 0))) << "drawn object";
    EXPECT_TRUE(near(page.pixelColor(int(320 * k), int(420 * k)), Qt::blue)) << "bitmap";
    EXPECT_TRUE(near(page.pixelColor(int(130 * k), int(420 * k)), Qt::red)) << "jpeg";
    EXPECT_TRUE(near(page.pixelColor(int(500 * k), int(740 * k)), QColor(0xE0, 0xE0, 0xE0))) << "shape fill";
}

TEST_F(PdfExport, drawsFramesWithTheirWidthsDashesAndSideOrder)
{
    TfrReport report;
    TfrPage& page = *report.addPage();
    struct TCase {
        double width;
        int style;
    };
    for (const TCase c : {TCase{0.5, 0}, TCase{2, 1}, TCase{1, 5}, TCase{1, 2}, TCase{1, 3}, TCase{1, 4}, TCase{1, 6}}) {
        auto shape = std::make_unique<TfrShapeView>();
        shape->setFrame({frsAll, c.width, 0x0000FF, c.style});
        add(page, std::move(shape), 100, 100, 100, 50);
    }
    const std::string file = exportReport(report);
    const std::string content = pdftools::inflatedStreams(readFileBytes(file));
    // libharu writes "[16 8 ] 0 d" for the dash array [16 8].
    const std::vector<std::string> expected = {
        "0 w\n1 0 0 RG\n[] 0 d\n",                                   // width 0.5: thinnest, solid
        "\n1.5748 w\n1 0 0 RG\n[16 8 ] 0 d\n",                       // width 2: 2 k
        "\n0.7874 w\n1 0 0 RG\n157.48032 763.1496 m\n",            // style 5: no dash operator
        "\n[3 ] 0 d\n", "\n[8 7 2 7 ] 0 d\n", "\n[8 4 2 4 2 4 ] 0 d\n",
        "\n[] 0 d\n157.48032"};                                       // style 6: solid again
    size_t at = 0;
    for (const std::string& piece : expected) {
        const auto found = content.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "missing, in order: " << piece << "\n" << content.substr(0, 3000);
        at = found + 1;
    }
    // Four strokes of their own per frame: right, left, top, bottom.
    EXPECT_NE(content.find("157.48032 763.1496 m\n157.48032 723.77954 l\nS\n"
                           "78.74016 763.1496 m\n78.74016 723.77954 l\nS\n"
                           "78.74016 763.1496 m\n157.48032 763.1496 l\nS\n"
                           "78.74016 723.77954 m\n157.48032 723.77954 l\nS\n"),
              std::string::npos);
    size_t strokes = 0;
    for (size_t p = content.find("\nS\n"); p != std::string::npos; p = content.find("\nS\n", p + 1)) ++strokes;
    EXPECT_EQ(strokes, 7u * 4u);
}

TEST_F(PdfExport, placesPicturesAsTheirFlagsSay_andKeepsThemInsideTheirObject)
{
    TfrReport report;
    TfrPage& page = *report.addPage();
    const QByteArray png = encoded(colourPicture(100, 50, Qt::blue), "PNG");
    auto natural = std::make_unique<TfrPictureView>();
    natural->setPictureData(png);
    add(page, std::move(natural), 100, 100, 40, 20);                 // smaller than the picture
    auto aspect = std::make_unique<TfrPictureView>();
    aspect->setPictureData(png);
    aspect->setFlags(TfrPictureView::kStretched | TfrPictureView::kKeepAspect);
    add(page, std::move(aspect), 100, 300, 200, 200);
    auto filled = std::make_unique<TfrPictureView>();
    filled->setPictureData(png);
    filled->setFlags(TfrPictureView::kStretched);
    add(page, std::move(filled), 100, 600, 200, 200);
    auto empty = std::make_unique<TfrPictureView>();
    add(page, std::move(empty), 400, 100, 50, 50);

    report.prepareReport();
    const std::string file = dir.file("pictures.pdf");
    TfrPDFExportFilter2 filter(QString::fromStdString(file));
    report.exportTo(filter);
    EXPECT_EQ(filter.imageCount(), 3) << "an empty picture takes no image number";
    EXPECT_TRUE(filter.warnings().isEmpty());

    const std::string content = pdftools::inflatedStreams(readFileBytes(file));
    EXPECT_NE(content.find("157 0 0 78 "), std::string::npos) << "keep-aspect: Trunc of 78.74 x 2 and 39.37 x 2";
    EXPECT_NE(content.find("157.48032 0 0 157.48032 "), std::string::npos) << "stretched fills the object";
    const QImage rendered = renderPage(file, dir.path());
    const QColor inside = rendered.pixelColor(int(120 * k), int(110 * k));
    const QColor outside = rendered.pixelColor(int(170 * k), int(110 * k));
    EXPECT_LT(inside.red(), 60);
    EXPECT_EQ(outside, QColor(Qt::white)) << "a natural-size picture is cut at its object's edge";
}

TEST_F(PdfExport, rendersAnEcgStripObject_atItsPlaceWithOneMillivoltAsTenMillimetres)
{
    // One lead, 8 s at 250 Hz, flat but for a 1 mV step in the middle second.
    auto signal = fixture::signal(1, 2000, [](int, int k) { return k >= 1000 && k < 1250 ? 256 : 0; });
    TfrReport report;
    TfrPage& page = *report.addPage();
    page.ignoresMargins = true;
    auto strip = frCreateObject(TfrView::kTypeAddIn, "TfrSignalView");
    auto* view = static_cast<TfrSignalView*>(strip.get());
    view->setViewTime(8.0);
    const char flags[] = {1};
    view->setSignal(signal.get(), nullptr, nullptr, flags);
    // 200 mm x 42 mm of paper (3.6 units per mm), 20 mm from the left and top.
    add(page, std::move(strip), 72, 72, 720, 151, "SignalStrip");
    const std::string file = exportReport(report);
    EXPECT_THAT(pdftools::run("pdfimages -list " + pdftools::quoted(file)), ::testing::HasSubstr("image"));

    // Rendered at the objects' own 300 dpi, so no pixel of the trace is
    // blurred away.
    const double pxPerMm = 300 / 25.4;
    const QImage rendered = renderPage(file, dir.path(), 300);
    ASSERT_FALSE(rendered.isNull());
    const int left = static_cast<int>(20 * pxPerMm);
    const int top = static_cast<int>(20 * pxPerMm);
    auto traceIn = [&](double mm) {
        return fixture::traceRow(rendered, left + static_cast<int>(mm * pxPerMm), 1, top, top + static_cast<int>(42 * pxPerMm));
    };
    // 25 mm/s: the step's middle is 4.5 s (112.5 mm) in; the flat trace 2 s in.
    const int flat = traceIn(50.5);
    const int raised = traceIn(112.5);
    ASSERT_GT(flat, 0);
    ASSERT_GT(raised, 0);
    EXPECT_NEAR((flat - raised) / pxPerMm, 10, 0.3) << "1 mV spans 10 mm on the PDF page";
    EXPECT_EQ(rendered.pixelColor(left - 30, top + 200), QColor(Qt::white)) << "nothing left of the object";
}

TEST_F(PdfExport, isTheEnginesFilterForPdfFiles_onceRegistered)
{
    registerPdfExportFilter();
    TfrReport report;
    memo(*report.addPage(), "Registrado", 10, 10, 200, 20);
    report.prepareReport();
    const std::string file = dir.file("registered.pdf");
    frExportToFile(report, "*.pdf", QString::fromStdString(file));
    EXPECT_THAT(pdftools::text(file), ::testing::HasSubstr("Registrado"));
    const auto& filters = frExportFilters();
    EXPECT_TRUE(std::any_of(filters.begin(), filters.end(),
                            [](const TfrExportFilterInfo& f) { return f.description == "Adobe PDF (*.pdf)"; }));
}

TEST_F(PdfExport, objectsLargerThanTheirBoxes_leaveThePixelsOutsideUntouched_onPaperAndInThePdf)
{
    TfrReport report;
    TfrPage& page = *report.addPage();
    page.ignoresMargins = true;
    const QRect spill(100, 100, 100, 60);
    const QRect text(100, 250, 120, 24);   // more lines than its memo holds, even in the smallest type
    const QRect rich(100, 400, 200, 40);   // a conclusion longer than its box
    add(page, frCreateObject(TfrView::kTypeAddIn, "TTestSpillView"), spill.x(), spill.y(), spill.width(), spill.height());
    memo(page, "Tel. 848 42 22 22 - cardiologia@hospitalnavarra.example\nsegunda\ntercera\ncuarta\nquinta\nsexta\nséptima\n"
               "octava\nnovena\ndécima",
         text.x(), text.y(), text.width(), text.height());
    auto conclusion = std::make_unique<TfrRichView>();
    std::string body = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\fs20 ";
    for (int i = 0; i < 12; ++i) body += "Infradesnivel del ST de 1.5 mm en V4-V5 \\par ";
    conclusion->loadRichText(QByteArray::fromStdString(body + "}"));
    add(page, std::move(conclusion), rich.x(), rich.y(), rich.width(), rich.height());
    const std::string file = exportReport(report);

    // A band right of each box and one below it: white on paper (the
    // preview and the printer draw through one renderer) and in the PDF.
    auto untouched = [](const QImage& image, double pxPerUnit, const QRect& box, const char* what, const char* where) {
        const QRect px(int(box.x() * pxPerUnit), int(box.y() * pxPerUnit), int(box.width() * pxPerUnit),
                       int(box.height() * pxPerUnit));
        const QRect right(px.right() + 3, px.top(), int(60 * pxPerUnit), px.height());
        const QRect below(px.left(), px.bottom() + 3, px.width() + int(60 * pxPerUnit), int(40 * pxPerUnit));
        int inside = 0;
        for (int y = px.top() + 1; y < px.bottom() - 1; ++y)
            for (int x = px.left() + 1; x < px.right() - 1; ++x) inside += image.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_GT(inside, 0) << what << " draws inside its box, " << where;
        for (const QRect& band : {right, below})
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x)
                    if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                        ADD_FAILURE() << what << " drew outside its box at " << x << "," << y << ", " << where;
                        return;
                    }
    };
    TfrPreparedPage& sheet = report.preparedPage(0);
    const QImage paper = frrender::renderSheet(sheet, 150);
    const double paperScale = paper.width() / sheet.widthUnits();
    const QImage pdf = renderPage(file, dir.path(), 150);
    ASSERT_FALSE(pdf.isNull());
    const double pdfScale = k * 150 / 72;
    for (const auto& [box, what] : {std::pair{spill, "a drawn object"}, {text, "a memo"}, {rich, "rich text"}}) {
        untouched(paper, paperScale, box, what, "on paper");
        untouched(pdf, pdfScale, box, what, "in the PDF");
    }
    // At the smallest type the box holds five of the ten lines.
    EXPECT_EQ(pdftools::text(file).find("décima"), std::string::npos) << "a memo line below the memo is not written";
}

// A drawn object whose box ends on a box's rule leaves the rule's outer half:
// its bitmap of whole pixels is drawn inside the object's bounds, so a
// viewer that rounds an image outwards to its own pixels still shows the
// rule beside it, at the resolution of the pictures looked at and at that of
// the bitmaps. (Where the viewer narrows the rule to the one pixel the
// image's edge falls in, no placement inside the bounds can keep it.)
TEST_F(PdfExport, aDrawnObjectEndingOnARuleLeavesTheRuleShowing)
{
    TfrReport report;
    TfrPage& page = *report.addPage();
    page.ignoresMargins = true;
    auto rule = std::make_unique<TfrLineView>();
    rule->setLine(716, 80, 300, true, 1, frColorBlack);
    page.addObject(std::move(rule));
    add(page, frCreateObject(TfrView::kTypeAddIn, "TfrTrendView"), 442, 115, 274, 125);
    const std::string file = exportReport(report);
    for (const int dpi : {100, 300}) {
        const QImage rendered = renderPage(file, dir.path(), dpi);
        ASSERT_FALSE(rendered.isNull());
        const double pxPerUnit = k * dpi / 72;
        auto ruleShows = [&](int units) {
            const int y = static_cast<int>(units * pxPerUnit);
            const int x = static_cast<int>(716 * pxPerUnit);
            for (int dx = -2; dx <= 2; ++dx)
                if (qGray(rendered.pixel(x + dx, y)) < 128) return true;
            return false;
        };
        EXPECT_TRUE(ruleShows(95)) << dpi << " dpi, above the object";
        EXPECT_TRUE(ruleShows(180)) << dpi << " dpi, beside the object";
    }
}

// A drawn object lets what lies beneath it show where it draws nothing, as
// the preview does: a shaded box given before it, and its own fill. Its
// strokes still lie on top.
TEST_F(PdfExport, aDrawnObjectShowsWhatLiesBeneathIt_whereItDrawsNothing)
{
    constexpr int kShade = 0x00C0C0C0;
    struct TCase {
        const char* what;
        bool ownFill;
    };
    auto signal = fixture::signal(1, 1000, [](int, int k) { return k >= 500 && k < 750 ? 256 : 0; });
    const char flags[] = {1};
    for (const TCase& c : {TCase{"a shaded box beneath", false}, TCase{"its own fill", true}}) {
        SCOPED_TRACE(c.what);
        TfrReport report;
        TfrPage& page = *report.addPage();
        page.ignoresMargins = true;
        // The ECG report's excerpt, which paints no background of its own.
        auto strip = frCreateObject(TfrView::kTypeAddIn, "TfrEcgView");
        auto* ecg = static_cast<TfrEcgView*>(strip.get());
        ecg->singleColumn = true;
        ecg->setViewTime(4.0);
        ecg->setSignal(signal.get(), nullptr, nullptr, flags);
        if (c.ownFill) {
            strip->setFillColor(kShade);
        } else {
            auto shape = std::make_unique<TfrShapeView>();
            shape->setFillColor(kShade);
            add(page, std::move(shape), 100, 100, 400, 200);
        }
        add(page, std::move(strip), 100, 100, 400, 200);
        const std::string file = exportReport(report);
        const QImage rendered = renderPage(file, dir.path(), 100);
        ASSERT_FALSE(rendered.isNull());
        const double pxPerUnit = k * 100 / 72;
        const QRect box = QRectF(100 * pxPerUnit, 100 * pxPerUnit, 400 * pxPerUnit, 200 * pxPerUnit).toAlignedRect().adjusted(3, 3, -3, -3);
        int shaded = 0, dark = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const int grey = qGray(rendered.pixel(x, y));
                shaded += std::abs(grey - 0xC0) <= 8;
                dark += grey < 0x80;
            }
        const double area = box.width() * box.height();
        EXPECT_GT(shaded / area, 0.5) << "the shade shows through the object";
        EXPECT_GT(dark, 0) << "the object's own strokes show";
    }
}

// Characters the standard fonts lack are shown in the embedded DejaVu Sans,
// in memos (turned ones too) and rich text, in every style, between words
// that keep the standard fonts; a document without such a character embeds
// no font, and the words of a line keep their places up to the first one.
TEST_F(PdfExport, showsCharactersWinAnsiLacksInAnEmbeddedFont_andOnlyWhereNeeded)
{
    struct Case {
        const char* text;
        bool bold;
        bool italic;
    };
    const Case cases[] = {{"ST ≥ 1 mm", false, false}, {"R 50 Ω ≤ 60 Ω, 3 µV, 120 €, Жук", true, false}, {"Δ ST −0,5 mV", false, true},
                          {"Señal ≈ 1 mV", true, true}};
    TfrReport report;
    TfrPage& first = *report.addPage();
    int y = 100;
    for (const Case& c : cases) {
        TfrMemoView* line = memo(first, QString::fromUtf8(c.text), 100, y, 500, 20, c.bold);
        TfrFont font = line->font();
        font.italic = c.italic;
        line->setFont(font);
        y += 40;
    }
    memo(first, QStringLiteral("ST = 1 mm"), 100, y, 500, 20);
    auto* turned = memo(first, QString::fromUtf8("Ω↑"), 20, 400, 30, 200);
    turned->setRotated(true);
    auto rich = std::make_unique<TfrRichView>();
    rich->loadRichText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\fs20 Conclusi\\'f3n: ST \\u8805? 1 mm {\\b 50 \\u937?}\\par "
                       "{\\i Rango \\u8804? 2}\\par");
    add(first, std::move(rich), 100, 600, 400, 100);
    TfrPage& second = *report.addPage();
    memo(second, QString::fromUtf8("Sólo Latin-1: µ € ñ"), 100, 100, 400, 20);

    const std::string file = exportReport(report);
    const std::string text = pdftools::text(file, 1);
    for (const Case& c : cases) EXPECT_NE(text.find(c.text), std::string::npos) << c.text << "\n" << text;
    for (const char* typed : {"Ω↑", "Conclusión: ST ≥ 1 mm 50 Ω", "Rango ≤ 2"})
        EXPECT_NE(text.find(typed), std::string::npos) << typed << "\n" << text;
    EXPECT_EQ(text.find('?'), std::string::npos) << text;
    const std::string fonts = pdftools::run("pdffonts " + pdftools::quoted(file));
    for (const char* font : {"+DejaVuSans,Book", "+DejaVuSans-Bold", "+DejaVuSans-Oblique", "+DejaVuSans-BoldOblique", "Helvetica "})
        EXPECT_NE(fonts.find(font), std::string::npos) << font << "\n" << fonts;

    const std::string boxes = pdftools::boxes(file);
    const auto sign = pdftools::findWord(boxes, "≥");
    const auto equal = pdftools::findWord(boxes, "=");
    ASSERT_TRUE(sign.found && equal.found) << boxes;
    EXPECT_NEAR(sign.xMin, equal.xMin, 0.01) << "the words before the sign keep their places";

    TfrReport plain;
    memo(*plain.addPage(), QString::fromUtf8("Sólo Latin-1: µ € ñ"), 100, 100, 400, 20);
    const std::string plainFile = exportReport(plain, "plain.pdf");
    EXPECT_THAT(pdftools::text(plainFile), ::testing::HasSubstr("Sólo Latin-1: µ € ñ"));
    const std::string plainFonts = pdftools::run("pdffonts " + pdftools::quoted(plainFile));
    EXPECT_EQ(plainFonts.find("DejaVu"), std::string::npos) << plainFonts;
    EXPECT_EQ(plainFonts.find(" yes "), std::string::npos) << "no font embedded:\n" << plainFonts;
}

// A memo prints in the face the preview draws it in, in its style: a
// TrueType face embedded, a CFF family in its Type 1 twin, and a character
// the face lacks ("≥" has no place in the Type 1 face's encoding) as
// before, in DejaVu Sans. A family the system lacks prints in the face the
// machine's font matching puts in its place, the one the preview draws
// ("Times New Roman" in Liberation Serif where fonts-liberation2 is
// installed). Each reads back as typed, upright or turned.
TEST_F(PdfExport, aMemoInAFamilyTheSystemHas_printsInThatFace_andWhatItLacksAsBefore)
{
    struct Case {
        const char* family;
        bool bold;
        bool italic;
        bool turned;
        const char* text;
        std::vector<const char*> faces;
        const char* package;
    };
    const Case cases[] = {
        {"Nimbus Sans Narrow", false, false, false, "Señal ≥ 1 mV, tensión 140/90", {"NimbusSansNarrow-Regular", "+DejaVuSans,Book"}, "fonts-urw-base35"},
        {"Nimbus Sans Narrow", true, false, true, "Conclusión: prueba negativa", {"NimbusSansNarrow-Bold "}, "fonts-urw-base35"},
        {"Liberation Serif", false, true, false, "Frecuencia máxima 164 lpm", {"+LiberationSerif-Italic"}, "fonts-liberation2"},
        {"DejaVu Serif", true, true, true, "Depresión del ST Δ 1 mm", {"+DejaVuSerif-BoldItalic"}, "fonts-dejavu-core"},
        // The face the preview draws these in.
        {"Zurizarozu Ausente", false, false, false, "Señal estable", {}, nullptr},
        {"Times New Roman", true, false, false, "Señal estable", {}, nullptr},
        {"Courier New", false, true, true, "Conclusión: prueba negativa", {}, nullptr},
    };
    std::string missing;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + ": " + c.text);
        if (c.package && pdftools::run("fc-list " + pdftools::quoted(c.family) + " family 2>/dev/null").empty()) {
            missing += std::string(missing.empty() ? "" : ", ") + c.family + " (Debian package " + c.package + ")";
            continue;
        }
        TfrReport report;
        TfrMemoView* line = c.turned ? memo(*report.addPage(), QString::fromUtf8(c.text), 20, 100, 30, 600)
                                     : memo(*report.addPage(), QString::fromUtf8(c.text), 100, 100, 500, 30);
        TfrFont font = line->font();
        font.name = QString::fromUtf8(c.family);
        font.bold = c.bold;
        font.italic = c.italic;
        line->setFont(font);
        line->setRotated(c.turned);
        const std::string file = exportReport(report, "family" + std::to_string(&c - cases) + ".pdf");
        EXPECT_THAT(pdftools::text(file), ::testing::HasSubstr(c.text));
        const std::string fonts = pdftools::run("pdffonts " + pdftools::quoted(file));
        for (const char* face : c.faces) EXPECT_NE(fonts.find(face), std::string::npos) << face << "\n" << fonts;
        if (c.faces.empty()) {
            const QRawFont drawn = QRawFont::fromFont(frtext::deviceFont(font, 1, 96));
            const std::string face = postScriptNameOf(drawn);
            EXPECT_TRUE(pdfFontsName(fonts, face)) << "the preview draws it in " << face << ", the PDF only in\n" << fonts;
        }
    }
    if (!missing.empty()) GTEST_SKIP() << "fonts not installed: " << missing;
}

// A family whose face is a symbol font keeps its own codes for its glyphs
// ("Symbol", pasted from a word processor, is drawn in Standard Symbols PS;
// "Zapf Dingbats" in D050000L): its Type 1 twin, reached through
// Windows-1252 bytes, would print the letters blank. They print in
// Helvetica, visible and read back as typed.
TEST_F(PdfExport, aMemoInASymbolFace_printsItsLettersVisibly)
{
    if (pdftools::run("pdftoppm -v 2>&1").empty()) GTEST_SKIP() << "pdftoppm is not installed";
    const char* const families[] = {"Symbol", "Standard Symbols PS", "Zapf Dingbats"};
    for (const char* family : families) {
        SCOPED_TRACE(family);
        TfrReport report;
        TfrMemoView* line = memo(*report.addPage(), QStringLiteral("abc Señal"), 100, 100, 500, 40);
        TfrFont font = line->font();
        font.name = QString::fromUtf8(family);
        font.size = 20;
        line->setFont(font);
        const std::string file = exportReport(report, "symbols.pdf");
        EXPECT_THAT(pdftools::text(file), ::testing::HasSubstr("abc Señal"));
        const QImage page = renderPage(file, dir.path());
        ASSERT_FALSE(page.isNull());
        int ink = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) ink += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
        EXPECT_GT(ink, 50) << "dark pixels on the page\n" << pdftools::run("pdffonts " + pdftools::quoted(file));
    }
}

namespace {

// Whether the system has a face the PDF can embed (TrueType outlines, no
// colour bitmaps) with the character, as fontconfig lists the fonts.
bool systemFaceHas(char32_t character)
{
    char query[96];
    std::snprintf(query, sizeof query, "fc-list ':charset=%x:fontformat=TrueType:color=False' file 2>/dev/null",
                  static_cast<unsigned>(character));
    return !pdftools::run(query).empty();
}

}  // namespace

// A character DejaVu Sans lacks prints in a system face that has it, as the
// preview shows it: the text reads back and another face is embedded for it.
// Each case runs where the system has such a face (CI's fonts have "˪";
// "中" needs a CJK font); a case left out for want of one makes the run
// report a skip that names it. A title outside WinAnsi reads as typed,
// not "?".
TEST_F(PdfExport, charactersDejaVuLacks_printInASystemFaceThatHasThem_andTheTitleReadsAsTyped)
{
    struct Case {
        const char* text;
        char32_t character;
    };
    std::string leftOut;
    for (const Case c : {Case{"Paciente ˪ fin", 0x02EA}, Case{"Paciente 中 fin", 0x4E2D}}) {
        if (!systemFaceHas(c.character)) {
            leftOut += std::string(leftOut.empty() ? "" : ", ") + c.text;
            continue;
        }
        TfrReport report;
        memo(*report.addPage(), QString::fromUtf8(c.text), 100, 100, 400, 20);
        const std::string file = exportReport(report, "faces.pdf");
        EXPECT_NE(pdftools::text(file, 1).find(c.text), std::string::npos) << c.text;
        const std::string fonts = pdftools::run("pdffonts " + pdftools::quoted(file));
        bool other = false;
        std::size_t at = 0;
        for (std::string line; at < fonts.size(); at += line.size() + 1) {
            line = fonts.substr(at, fonts.find('\n', at) - at);
            if (line.find(" yes ") != std::string::npos && line.find("DejaVuSans") == std::string::npos) other = true;
        }
        EXPECT_TRUE(other) << c.text << ": a face other than DejaVu Sans embedded\n" << fonts;
    }

    TfrReport titled;
    titled.setTitle(QString::fromUtf8("Informe ≥ Ω Ñandú 中"));
    memo(*titled.addPage(), QStringLiteral("Hoja"), 100, 100, 400, 20);
    const std::string file = exportReport(titled, "title.pdf");
    const std::string info = pdftools::run("pdfinfo -enc UTF-8 " + pdftools::quoted(file));
    EXPECT_NE(info.find("Informe ≥ Ω Ñandú 中"), std::string::npos) << info;
    TfrReport latin;
    latin.setTitle(QString::fromUtf8("Informe Ñandú"));
    memo(*latin.addPage(), QStringLiteral("Hoja"), 100, 100, 400, 20);
    const std::string latinFile = exportReport(latin, "latin.pdf");
    EXPECT_THAT(pdftools::run("pdfinfo -enc UTF-8 " + pdftools::quoted(latinFile)), ::testing::HasSubstr("Informe Ñandú"));
    // The titles were checked; the run says which texts it could not.
    if (!leftOut.empty()) GTEST_SKIP() << "left out, no system face has their characters: " << leftOut;
}

TEST_F(PdfExport, exportsAHostileRichText)
{
    TfrReport report;
    TfrPage& page = *report.addPage();
    auto rich = std::make_unique<TfrRichView>();
    std::string hostile = "{\\rtf1\\ansi " + std::string(300, '{') + "\\b hondo\\par " + std::string(1200, 'M') +
                          " \\fs99999999999 \\fs20 fin {\\i abierto";
    rich->loadRichText(QByteArray::fromStdString(hostile));
    add(page, std::move(rich), 50, 50, 300, 1000);  // tall enough for every line
    const std::string file = exportReport(report);
    const std::string text = pdftools::text(file);
    EXPECT_THAT(text, ::testing::HasSubstr("hondo"));
    EXPECT_NE(text.find("abierto"), std::string::npos) << "the unclosed group's text";
}

TEST_F(PdfExport, raisesAClearError_andLeavesNoFile_whenTheFolderCannotBeWritten)
{
    TfrReport report;
    memo(*report.addPage(), "Nada", 10, 10, 100, 20);
    report.prepareReport();
    const fs::path folder = dir.path() / "no-such-folder";
    const std::string file = (folder / "informe.pdf").string();
    try {
        exportReportToPdf(report, QString::fromStdString(file));
        FAIL() << "export into a missing folder succeeded";
    } catch (const EWriteError& e) {
        EXPECT_NE(std::string(e.what()).find("informe.pdf"), std::string::npos) << e.what();
        EXPECT_EQ(e.error(), ENOENT);
    }
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(PdfExport, treatsUnreadableOrHugeSettingsPictures_asMissingWithOneWarning)
{
    const std::string corrupt = dir.file("logo.jpg");
    writeFileBytes(corrupt, "\xFF\xD8\xFF\xE0 not really a jpeg");
    // A PNG that declares 40000 x 40000 pixels: 6 GB decoded.
    QImage small(1, 1, QImage::Format_RGB32);
    QByteArray png = encoded(small, "PNG");
    png.replace(16, 8, QByteArray::fromHex("00009c4000009c40"));
    const std::string huge = dir.file("huge.png");
    writeFileBytes(huge, png.toStdString());
    const std::string good = dir.file("sign.png");
    writeFileBytes(good, encoded(colourPicture(30, 10, Qt::black), "PNG").toStdString());

    struct TCase {
        std::string path;
        bool loaded;
        bool warned;
    };
    for (const TCase& c : {TCase{corrupt, false, true}, TCase{huge, false, true}, TCase{dir.file("none.png"), false, true},
                           TCase{"", false, false}, TCase{good, true, false}}) {
        TfrPictureView view;
        QString warning;
        EXPECT_EQ(loadOutsidePicture(view, QString::fromStdString(c.path), &warning), c.loaded) << c.path;
        EXPECT_EQ(!warning.isEmpty(), c.warned) << c.path;
        EXPECT_EQ(view.picture().isNull(), !c.loaded) << c.path;
    }

    TfrReport report;
    TfrPage& page = *report.addPage();
    auto logo = std::make_unique<TfrPictureView>();
    QString warning;
    loadOutsidePicture(*logo, QString::fromStdString(corrupt), &warning);
    add(page, std::move(logo), 10, 10, 100, 50, "PictureLogo");
    memo(page, "Informe", 10, 100, 100, 20);
    const std::string file = exportReport(report);
    EXPECT_THAT(pdftools::text(file), ::testing::HasSubstr("Informe"));
}

} // namespace

namespace {

// The letters of a text as read back, in reading order: without blanks and
// without the embedding marks poppler puts around a right-to-left run.
QString plainLetters(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (!c.isSpace() && !(c.unicode() >= 0x202A && c.unicode() <= 0x202E)) out += c;
    return out;
}

bool hasJoinedArabicForms(const QString& text)
{
    for (const QChar c : text)
        if ((c.unicode() >= 0xFB50 && c.unicode() <= 0xFDFF) || (c.unicode() >= 0xFE70 && c.unicode() <= 0xFEFF)) return true;
    return false;
}

}  // namespace

// What was typed prints as typed. A letter typed with a combining accent
// (e + U+0301, as a paste from another program brings it) prints as the
// accented letter.
// Hebrew and Arabic names are drawn in the order they read, right to left,
// the Arabic letters joined, as the screen shows them: read back they give
// the letters as typed, the Arabic ones too, not the joined forms drawn.
TEST_F(PdfExport, printsWhatWasTyped_composedAccents_andRightToLeftNamesInVisualOrderJoined)
{
    const QString nfd = QStringLiteral("Paciente: Jose\u0301 Rene\u0301e Mu\u0308ller");
    const QString hebrew = QStringLiteral("Apellido: \u05DB\u05D4\u05DF \u05DC\u05D5\u05D9 fin");
    const QString arabic = QStringLiteral("Apellido: \u0645\u062D\u0645\u062F \u0627\u0644\u0639\u0644\u064A fin");
    TfrReport report;
    TfrPage& page = *report.addPage();
    memo(page, nfd, 100, 100, 500, 20);
    memo(page, hebrew, 100, 180, 500, 20);
    memo(page, arabic, 100, 220, 500, 20);
    const std::string file = exportReport(report);
    const std::string text = pdftools::text(file, 1);
    const QString read = QString::fromStdString(text);

    EXPECT_NE(text.find("Paciente: José Renée Müller"), std::string::npos) << text;
    // Poppler reads the glyphs of a right-to-left run from the right.
    for (const QString& typed : {hebrew, arabic})
        EXPECT_TRUE(plainLetters(read).contains(plainLetters(typed))) << "read as typed: " << typed.toStdString() << "\n" << text;
    EXPECT_FALSE(hasJoinedArabicForms(read)) << "the Arabic letters, not their joined forms:\n" << text;
}

// A character the program has no glyph for prints as a visible mark, on
// paper and on the PDF page, never as nothing: an emoji (past the basic
// plane, which the PDF's faces cannot reach) and a letter of a script no
// font on the machine has. Between two words, the mark leaves ink where the
// character stands.
TEST_F(PdfExport, aCharacterNoFaceDraws_printsAsAVisibleMark_onPaperAndOnThePage)
{
    struct Case {
        const char* text;
        char32_t character;
    };
    int y = 100;
    TfrReport report;
    TfrPage& page = *report.addPage();
    std::vector<Case> cases;
    for (const Case c : {Case{"antes \xF0\x9F\x98\x80 luego", 0x1F600}, Case{"antes \xE0\xA4\x95 luego", 0x0915}}) {
        // A machine with a face for the letter draws the letter itself.
        if (c.character <= 0xFFFF && systemFaceHas(c.character)) continue;
        memo(page, QString::fromUtf8(c.text), 100, y, 600, 40);
        y += 100;
        cases.push_back(c);
    }
    const std::string file = exportReport(report);
    const QImage pdf = renderPage(file, dir.path(), 150);
    ASSERT_FALSE(pdf.isNull()) << "pdftoppm is not installed";
    TfrPreparedPage& sheet = report.preparedPage(0);
    const QImage paper = frrender::renderSheet(sheet, 150);
    const std::string boxes = pdftools::boxes(file);
    const double scale = 150.0 / 72.0;
    std::size_t from = 0;
    for (const Case& c : cases) {
        // The words' boxes as the PDF's text layer has them, the n-th of each.
        auto next = [&](const std::string& word) {
            const auto at = boxes.find(">" + word + "</word>", from);
            if (at == std::string::npos) return std::pair{pdftools::TWordBox{}, at};
            const auto box = pdftools::findWord(boxes.substr(boxes.rfind("<word", at)), word);
            return std::pair{box, at};
        };
        const auto [before, beforeAt] = next("antes");
        ASSERT_TRUE(before.found) << c.text << "\n" << boxes;
        from = beforeAt + 1;
        const auto [after, afterAt] = next("luego");
        ASSERT_TRUE(after.found) << c.text << "\n" << boxes;
        from = afterAt + 1;
        const QRect between(QPoint(int((before.xMax + 2) * scale), int(before.yMin * scale)),
                            QPoint(int((after.xMin - 2) * scale), int(before.yMax * scale)));
        auto inked = [&](const QImage& image) {
            int count = 0;
            for (int py = between.top(); py <= between.bottom(); ++py)
                for (int px = between.left(); px <= between.right(); ++px) count += qGray(image.pixel(px, py)) < 160;
            return count;
        };
        EXPECT_GT(inked(paper), 0) << c.text << ": a mark on paper";
        EXPECT_GT(inked(pdf), 0) << c.text << ": a mark on the PDF page";
    }
}

// A text that no type fits is cut at the smallest one and marked with "…"
// where it is cut: an Arabic line, which reads from the right, is cut at
// its left end; a line that starts in Latin and is cut inside its Arabic
// words, at the far end of the last Arabic word shown, right after the
// Latin word. Read back from the PDF's words in their places.
TEST_F(PdfExport, aRightToLeftTextCut_isMarkedWhereItIsCut)
{
    QString arabic;
    for (int i = 0; i < 30; ++i) arabic += QStringLiteral("محمد العلي ");
    struct Case {
        QString text;
        int marked;  // which word of the line, from the left, holds the mark
    };
    const Case cases[] = {{arabic.trimmed(), 0}, {QStringLiteral("Paciente: ") + arabic.trimmed(), 1}};
    TfrReport report;
    TfrPage& page = *report.addPage();
    int y = 100;
    for (const Case& c : cases) {
        memo(page, c.text, 100, y, 200, 7);
        y += 100;
    }
    const std::string file = exportReport(report);
    const std::string boxes = pdftools::boxes(file);
    ASSERT_FALSE(boxes.empty()) << "pdftotext is not installed";
    static const QRegularExpression tag(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    int i = 0;
    for (const auto& view : report.preparedPage(0).objects) {
        const auto* cut = dynamic_cast<const TfrMemoView*>(view.get());
        if (!cut) continue;
        const Case& c = cases[i++];
        ASSERT_EQ(cut->text().split(QLatin1Char('\n')).size(), 1) << "one line";
        ASSERT_TRUE(cut->text().contains(QChar(0x2026))) << cut->text().toStdString();
        const QRectF box(cut->x() * k, cut->y() * k, cut->width() * k, cut->height() * k);
        std::vector<std::pair<double, QString>> line;
        for (auto it = tag.globalMatch(QString::fromStdString(boxes)); it.hasNext();) {
            const auto m = it.next();
            const QRectF word(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                              QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
            if (box.contains(word.center())) line.emplace_back(word.left(), m.captured(5));
        }
        std::sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QStringList read;
        for (const auto& [x, word] : line) read << word;
        ASSERT_GT(line.size(), static_cast<std::size_t>(c.marked)) << read.join(' ').toStdString();
        EXPECT_TRUE(line[static_cast<std::size_t>(c.marked)].second.contains(QChar(0x2026)))
            << "word " << c.marked << " from the left holds the mark: " << read.join(' ').toStdString();
    }
    EXPECT_EQ(i, 2);
}

namespace {

// The ink of an image inside a rectangle in its separate pieces (pixels
// darker than mid-grey that touch, corners too), each piece's bounds, the
// largest first.
std::vector<std::pair<int, QRect>> inkPieces(const QImage& image, const QRect& area)
{
    const QRect inside = area & image.rect();
    std::vector<std::pair<int, QRect>> pieces;
    std::vector<char> seen(static_cast<std::size_t>(inside.width()) * static_cast<std::size_t>(inside.height()), 0);
    const auto index = [&](int x, int y) {
        return static_cast<std::size_t>(y - inside.top()) * static_cast<std::size_t>(inside.width()) +
               static_cast<std::size_t>(x - inside.left());
    };
    const auto inked = [&](int x, int y) { return inside.contains(x, y) && !seen[index(x, y)] && qGray(image.pixel(x, y)) < 128; };
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (!inked(x, y)) continue;
            std::vector<QPoint> pending{QPoint(x, y)};
            seen[index(x, y)] = 1;
            int count = 0;
            QRect bounds;
            while (!pending.empty()) {
                const QPoint at = pending.back();
                pending.pop_back();
                ++count;
                bounds |= QRect(at, QSize(1, 1));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (inked(at.x() + dx, at.y() + dy)) {
                            seen[index(at.x() + dx, at.y() + dy)] = 1;
                            pending.emplace_back(at.x() + dx, at.y() + dy);
                        }
            }
            pieces.emplace_back(count, bounds);
        }
    std::stable_sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return pieces;
}

}  // namespace

// A letter typed with combining marks that have no composed form ("Q́",
// "x̃", "X̂", and "q̣" with its dot below) prints with each mark on its
// letter in every face a conclusion's text is embedded in: the TrueType
// families in their styles, and where the letter goes to DejaVu Sans (in
// "Arial", and in a family embedded as its Type 1 twin, which holds no
// marks). The page is drawn once with the marks and once without: what the
// marks add lies within the letter's ink across, a mark above between the
// letter's top and the line's, a mark below under the letter; the words
// read back as typed, and poppler finds no fault with the file.
TEST_F(PdfExport, aLetterWithCombiningMarks_hasEachMarkOnItsLetter_inEveryEmbeddedFace)
{
    if (pdftools::run("pdftoppm -v 2>&1").empty()) GTEST_SKIP() << "pdftoppm is not installed";
    struct TFace {
        const char* family;
        bool bold;
        bool italic;
        const char* package;
    };
    const TFace faces[] = {
        {"Liberation Sans", false, false, "fonts-liberation2"},
        {"Liberation Serif", false, false, "fonts-liberation2"},
        {"Liberation Serif", true, true, "fonts-liberation2"},
        {"Arial", false, false, nullptr},
        {"DejaVu Sans", false, false, "fonts-dejavu-core"},
        {"DejaVu Serif", false, true, "fonts-dejavu-core"},
        {"Nimbus Sans Narrow", false, false, "fonts-urw-base35"},
    };
    struct TLetter {
        const char* bare;
        const char* rtfMarks;   // the marks as the conclusion's RTF holds them
        QString typed;
        bool above;
    };
    const TLetter letters[] = {
        {"Q", "\\u769?", QStringLiteral("Q\u0301"), true},
        {"x", "\\u771?", QStringLiteral("x\u0303"), true},
        {"X", "\\u770?", QStringLiteral("X\u0302"), true},
        {"q", "\\u803?", QStringLiteral("q\u0323"), false},
    };
    std::vector<const TFace*> shown;
    std::string missing;
    for (const TFace& face : faces) {
        if (face.package && pdftools::run("fc-list " + pdftools::quoted(face.family) + " family 2>/dev/null").empty()) {
            if (missing.find(face.family) == std::string::npos)
                missing += std::string(missing.empty() ? "" : ", ") + face.family + " (Debian package " + face.package + ")";
            continue;
        }
        shown.push_back(&face);
    }
    // A box for each face and letter, the face's row under the last, and
    // last in the row an accented capital typed composed ("Ć", which
    // Windows-1252 lacks, so it is drawn in the face the marked letters
    // are): how high the face itself sets a mark over a capital.
    constexpr int points = 16;
    TfrReport report;
    TfrPage& sheet = *report.addPage();
    sheet.ignoresMargins = true;
    const auto boxOf = [](std::size_t f, std::size_t l) { return QRect(60 + 120 * static_cast<int>(l), 60 + 90 * static_cast<int>(f), 100, 60); };
    const std::size_t accented = std::size(letters);
    for (std::size_t f = 0; f < shown.size(); ++f)
        for (std::size_t l = 0; l <= accented; ++l) {
            auto rich = std::make_unique<TfrRichView>();
            const TFace& face = *shown[f];
            rich->loadRichText(QByteArray::fromStdString(std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 ") + face.family +
                                                         ";}}\\pard\\f0\\fs" + std::to_string(2 * points) +
                                                         (face.bold ? "\\b" : "") + (face.italic ? "\\i" : "") + " " +
                                                         (l < accented ? std::string(letters[l].bare) + letters[l].rtfMarks : "\\u262?") +
                                                         "\\par}"));
            const QRect box = boxOf(f, l);
            add(sheet, std::move(rich), box.x(), box.y(), box.width(), box.height());
        }
    const std::string file = exportReport(report, "marks.pdf");
    constexpr int dpi = 216;
    const double px = dpi / 72.0;
    const QImage rendered = renderPage(file, dir.path(), dpi);
    ASSERT_FALSE(rendered.isNull());
    const std::string boxes = pdftools::boxes(file);
    ASSERT_READ_FROM_PDF(boxes);
    static const QRegularExpression tag(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    const double em = points * px;
    const int slack = static_cast<int>(std::ceil(0.06 * em));
    for (std::size_t f = 0; f < shown.size(); ++f) {
        // How far the face's "Ć" stands above its box, if at all.
        const QRect capital = boxOf(f, accented);
        const QRect capitalBox = QRectF(capital.x() * k * px, capital.y() * k * px, capital.width() * k * px, capital.height() * k * px).toAlignedRect();
        const auto capitalInk = inkPieces(rendered, capitalBox.adjusted(0, -capitalBox.height(), 0, 0));
        ASSERT_FALSE(capitalInk.empty()) << shown[f]->family;
        int highest = capitalBox.top();
        for (const auto& [count, piece] : capitalInk) highest = std::min(highest, piece.top());
        const int overTheBox = capitalBox.top() - highest;
        for (std::size_t l = 0; l < accented; ++l) {
            const TFace& face = *shown[f];
            const TLetter& letter = letters[l];
            const std::string what = std::string(face.family) + (face.bold ? " bold" : "") + (face.italic ? " italic" : "") +
                                     ": " + letter.typed.toStdString();
            const QRect units = boxOf(f, l);
            const QRectF box(units.x() * k, units.y() * k, units.width() * k, units.height() * k);
            QRectF word;
            QString text;
            for (auto it = tag.globalMatch(QString::fromStdString(boxes)); it.hasNext();) {
                const auto m = it.next();
                const QRectF read(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                  QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
                if (box.contains(read.center())) {
                    word = read;
                    text += m.captured(5);
                }
            }
            EXPECT_EQ(text.normalized(QString::NormalizationForm_C), letter.typed.normalized(QString::NormalizationForm_C))
                << what << ": read back as typed";
            ASSERT_FALSE(word.isEmpty()) << what;
            // The letter is the largest piece of ink about its word (a
            // line above and one below it, half a size to each side); the
            // marks are the others.
            const QRect line = QRectF(QPointF(word.left() * px, word.top() * px), QPointF(word.right() * px, word.bottom() * px)).toAlignedRect();
            // The line is the box's first: its top is the box's.
            const int top = static_cast<int>(std::lround(box.top() * px));
            const int half = static_cast<int>(em / 2);
            const auto pieces = inkPieces(rendered, line.adjusted(-half, -line.height(), half, line.height()));
            ASSERT_GE(pieces.size(), 2u) << what << ": the letter and its mark apart";
            const QRect ink = pieces[0].second;
            QRect mark;
            for (std::size_t i = 1; i < pieces.size(); ++i) mark |= pieces[i].second;
            const auto where = [&] {
                return " (letter " + std::to_string(ink.left()) + ".." + std::to_string(ink.right()) + " x " +
                       std::to_string(ink.top()) + ".." + std::to_string(ink.bottom()) + ", mark " +
                       std::to_string(mark.left()) + ".." + std::to_string(mark.right()) + " x " +
                       std::to_string(mark.top()) + ".." + std::to_string(mark.bottom()) + ", line's top " +
                       std::to_string(top) + " px)";
            };
            EXPECT_GE(mark.left(), ink.left() - slack) << what << ": the mark within the letter across" << where();
            EXPECT_LE(mark.right(), ink.right() + slack) << what << ": the mark within the letter across" << where();
            if (letter.above) {
                EXPECT_LT(mark.bottom(), ink.top()) << what << ": the mark over the letter" << where();
                EXPECT_GE(mark.top(), top - overTheBox - slack)
                    << what << ": the mark under the line's top, or no higher than the face's \"Ć\" sets its accent ("
                    << overTheBox << " px over it)" << where();
            } else {
                EXPECT_GT(mark.top(), ink.bottom()) << what << ": the mark under the letter" << where();
            }
        }
    }
    if (!missing.empty()) GTEST_SKIP() << "fonts not installed: " << missing;
}
