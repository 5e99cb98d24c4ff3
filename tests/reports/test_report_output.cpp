// Prepared reports drawn, exported, printed and previewed.
#include "reports/ReportFixtures.h"

#include "platform/qt/QtStartup.h"
#include "platform/base/Errors.h"
#include "reports/engine/TfrExportFilters.h"
#include "reports/engine/TfrPreview.h"
#include "reports/engine/TfrPrinting.h"
#include "reports/engine/TfrRenderer.h"
#include "support/TempDir.h"
#include "support/qt/Pixels.h"
#include "support/qt/PrintDialogSteps.h"
#include "support/qt/TScriptedDialogs.h"
#include "support/qt/TScriptedMessages.h"
#include "support/qt/TTestPrintSystem.h"

#include <QFile>
#include <QLabel>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace reportfixtures;

namespace {

// At 254 dpi a tenth of a millimetre is one pixel, so a report unit is
// 2.79255 pixels.
constexpr double kDpi = 254.0;
constexpr double kPixelsPerUnit = 2.79255;

// Rounds to the nearest pixel: px(125) is lround(349.07), that is 349.
int px(double units) { return static_cast<int>(std::lround(units * kPixelsPerUnit)); }

// Records the calls of an export, one text each.
class TRecordingFilter : public TfrExportFilter {
public:
    // One text per callback, in call order. The export test compares the whole list, so order and
    // count both matter.
    QStringList calls;
    void onBeginDoc(const QString& title, int pages) override { calls << QStringLiteral("doc %1 %2").arg(title).arg(pages); }
    void onEndDoc() override { calls << "end doc"; }
    void onBeginPage(const TfrExportPage& page) override
    {
        calls << QStringLiteral("page %1 %2x%3").arg(page.index).arg(page.paperWidth).arg(page.paperHeight);
    }
    void onEndPage() override { calls << "end page"; }
    void onData(int x, int y, TfrView& view) override { calls << QStringLiteral("data %1 %2,%3").arg(view.name()).arg(x).arg(y); }
    void onText(int, int y, const QString& text, const TfrMemoView& memo) override
    {
        // Records "top" when the line's y is at or below the memo's top, and "above" otherwise.
        calls << QStringLiteral("text %1 %2 y>=%3").arg(memo.name(), text).arg(y >= memo.y() ? "top" : "above");
    }
};

QByteArray twoSheetTemplate()
{
    // The first sheet is portrait, with a red box framed in blue, a two-line memo and a 3-unit
    // rule. The second sheet is landscape, with one grey shape.
    return QStringLiteral(R"({"title": "Informe", "pages": [
        {"margins": [72, 36, 36, 36], "objects": [
           {"class": "TfrMemoView", "name": "Box", "x": 100, "y": 100, "w": 50, "h": 50, "fill": "#FF0000",
            "frame": {"sides": "TLBR", "width": 2, "color": "#0000FF"}},
           {"class": "TfrMemoView", "name": "Text", "x": 300, "y": 100, "w": 200, "h": 40, "text": ["Uno", "Dos"]},
           {"class": "TfrLineView", "name": "Rule", "x": 100, "y": 400, "w": 300, "h": 0, "width": 3}]},
        {"orientation": "landscape", "objects": [
           {"class": "TfrShapeView", "name": "Shape", "x": 400, "y": 618, "w": 256, "h": 34, "fill": "#E0E0E0"}]}]})")
        .toUtf8();
}

}  // namespace

TEST(ReportOutput, sheetsDrawFillsFramesAndRulesAtTheirPlaces)
{
    TfrReport report;
    report.loadFromJson(twoSheetTemplate());
    report.prepareReport();
    const QImage image = frrender::renderSheet(report.preparedPage(0), kDpi);
    // A4 at 254 dpi: 210 by 297 mm make 2100 by 2970 pixels.
    EXPECT_EQ(image.size(), QSize(2100, 2970));

    struct Probe {
        const char* what;
        QPoint at;
        QColor color;
    };
    // The box spans 100 to 150 units on both axes: 125 is its middle, 100 its left edge, 150 its
    // bottom edge, and 170 lies 20 units outside. The rule lies at y 400, and 410 is 10 units
    // below it.
    const Probe probes[] = {
        {"fill inside the box", {px(125), px(125)}, Qt::red},
        {"frame on the box's left side", {px(100), px(125)}, Qt::blue},
        {"frame on the box's bottom side", {px(125), px(150)}, Qt::blue},
        {"paper outside the box", {px(170), px(125)}, Qt::white},
        {"the rule", {px(250), px(400)}, Qt::black},
        {"paper beside the rule", {px(250), px(410)}, Qt::white},
    };
    // colorsNear leaves room for antialiasing. On failure, the pixel's actual colour is printed.
    for (const Probe& p : probes) EXPECT_TRUE(colorsNear(image.pixelColor(p.at), p.color)) << p.what << ": " << image.pixelColor(p.at).name().toStdString();

    // Text draws inside its memo only.
    int dark = 0;
    // Counts dark pixels over the Text memo's area, 300 to 500 across by 100 to 140 down. More
    // than 50 means its lines were drawn there.
    for (int y = px(100); y < px(140); ++y)
        for (int x = px(300); x < px(500); ++x) dark += image.pixelColor(x, y).lightness() < 128;
    EXPECT_GT(dark, 50);

    const QImage landscape = frrender::renderSheet(report.preparedPage(1), kDpi);
    // Landscape swaps the paper's sides.
    EXPECT_EQ(landscape.size(), QSize(2970, 2100));
    // The shape spans 400 to 656 across and 618 to 652 down. Its centre is 400 + 128 = 528 and 618
    // + 17 = 635.
    EXPECT_TRUE(colorsNear(landscape.pixelColor(px(528), px(635)), QColor(0xE0, 0xE0, 0xE0)));
}

TEST(ReportOutput, exportDrivesTheFilterSheetBySheetObjectByObject)
{
    TfrReport report;
    report.loadFromJson(twoSheetTemplate());
    report.prepareReport();
    TRecordingFilter filter;
    report.exportTo(filter);
    const QStringList expected = {
        "doc Informe 2",
        "page 0 2100x2970",
        "data Box 100,100",
        "data Text 300,100",
        "text Text Uno y>=top",
        "text Text Dos y>=top",
        "data Rule 100,400",
        "end page",
        "page 1 2970x2100",
        "data Shape 400,618",
        "end page",
        "end doc",
    };
    // The filter is driven in object order, in report units. For a memo, its data call comes
    // before its text lines.
    EXPECT_EQ(filter.calls, expected);
}

TEST(ReportOutput, printingIntoAPdfPrinterPrintsEverySheetOnItsPaper)
{
    TTempDir dir;
    TfrReport report;
    report.loadFromJson(twoSheetTemplate());
    report.prepareReport();

    struct Case {
        int from;
        int to;
        int pages;
    };
    // from and to are sheet indices, and -1 runs to the last sheet: {0, -1} prints both sheets,
    // {1, 1} the second, and {0, 0} the first.
    const Case cases[] = {{0, -1, 2}, {1, 1, 1}, {0, 0, 1}};
    for (const Case& c : cases) {
        const QString path = QString::fromStdString(dir.file("report.pdf"));
        // Removed first, so that a case never reads the PDF a previous case left behind.
        QFile::remove(path);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        ASSERT_TRUE(frprint::printSheets(report, printer, c.from, c.to));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        EXPECT_TRUE(pdf.startsWith("%PDF"));
        // Counts page objects by "/Type /Page" followed by one of four delimiters. This excludes
        // the "/Type /Pages" tree node.
        const int pages = pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") + pdf.count("/Type /Page/") + pdf.count("/Type /Page>");
        EXPECT_EQ(pages, c.pages) << c.from << ".." << c.to;
    }

    TfrReport empty;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.file("empty.pdf")));
    // A report that was never prepared has no sheets, and printSheets returns false.
    EXPECT_FALSE(frprint::printSheets(empty, printer)) << "nothing prepared, nothing printed";
}

TEST(ReportOutput, printingWithoutAPrinterTellsTheOperator)
{
    const TTestPrintSystem noPrinters;
    TfrReport report;
    report.loadFromJson(twoSheetTemplate());
    report.prepareReport();
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    // The dialog says it, and its Imprimir says it again.
    QString said;
    // The script reads the note under the printer list, then presses the dialog's own Imprimir so
    // its checks run.
    dialogs.expect([&](QDialog& dialog) {
        TfrPrintDialog& print = listed(dialog);
        said = print.lbPrinterState->text();
        return TScriptedDialogs::acceptThroughDialog(print);
    });
    EXPECT_FALSE(frprint::printWithDialog(report));
    EXPECT_EQ(said, QString("No hay ninguna impresora instalada."));
    EXPECT_EQ(messages.texts(), (QStringList{"No hay ninguna impresora instalada."}));
    EXPECT_EQ(messages.asked().front().kind, messages::TKind::Warning);
    // Printed without asking, the answer goes to the caller alone.
    std::optional<printsystem::TReply> heard;
    // printDirect answers through the callback, later. qWaitFor keeps the event loop turning for
    // up to 10 s until the answer comes.
    frprint::printDirect(report, {0}, "Informe", [&](const printsystem::TReply& reply) { heard = reply; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.has_value(); }, 10000));
    EXPECT_EQ(heard->answer, printsystem::TAnswer::NoPrinter);
    // A direct print reports only to its caller: the one message is still the dialog's.
    EXPECT_EQ(messages.texts().size(), 1);
}

TEST(ReportOutput, previewNavigatesAndZoomsByMode)
{
    TCountingDataset rows("rows", 30);
    TfrReport report;
    report.addDataset(&rows);
    report.loadFromJson(page({band("Row", "masterData", 100, 100, R"("dataset": "rows")")}, {memo("Row", 80, 100, 100, 20, "r")}));
    report.prepareReport();
    // Thirty rows fill four sheets.
    ASSERT_EQ(report.preparedPageCount(), 4);

    TfrPreview preview;
    preview.resize(800, 600);
    preview.setReport(&report);
    preview.show();

    // Navigation is clamped to the sheets there are.
    struct Step {
        void (TfrPreview::*move)();
        int page;
    };
    // next at the last sheet and prev at the first leave the page unchanged; first and last jump
    // to the ends.
    const Step steps[] = {{&TfrPreview::next, 1}, {&TfrPreview::last, 3}, {&TfrPreview::next, 3}, {&TfrPreview::prev, 2},
                          {&TfrPreview::first, 0}, {&TfrPreview::prev, 0}};
    for (const Step& s : steps) {
        (preview.*s.move)();
        EXPECT_EQ(preview.currentPage(), s.page);
    }
    // An index past the end is clamped to the last sheet.
    preview.setCurrentPage(99);
    EXPECT_EQ(preview.currentPage(), 3);
    preview.first();

    const QSize room = preview.viewport()->size();
    preview.wholePage();
    QRect page0 = preview.pageRect(0);
    EXPECT_LE(page0.height(), room.height());
    // Whole page fits the sheet to the viewport's height, keeping A4's proportions.
    EXPECT_NEAR(page0.width() / static_cast<double>(page0.height()), 2100.0 / 2970.0, 0.01);

    preview.pageWidth();
    // Page width is wider than whole page but never wider than the viewport.
    EXPECT_GT(preview.pageRect(0).width(), page0.width());
    EXPECT_LE(preview.pageRect(0).width(), room.width());

    preview.twoPages();
    EXPECT_FALSE(preview.pageRect(1).isEmpty());
    EXPECT_GT(preview.pageRect(1).left(), preview.pageRect(0).right());

    preview.setZoom(100);
    EXPECT_DOUBLE_EQ(preview.zoom(), 100);
    // At 100 %, a 210 mm sheet is 210 millimetres of screen.
    EXPECT_NEAR(preview.pageRect(0).width(), 210 * screenPixelsPerMm(&preview), 1.0) << "100 % is the paper's own size";
    EXPECT_TRUE(preview.pageRect(1).isEmpty()) << "one page at a time outside the two-page mode";

    // Prepared again behind the preview's back, to fewer sheets or none: it
    // draws what is there and never reaches past the end.
    preview.last();
    // With no rows, preparing leaves no sheets while the preview still stands on sheet 3. Drawing
    // must not reach for it.
    rows.count = 0;
    report.prepareReport();
    renderWidget(preview);
    EXPECT_TRUE(preview.pageRect(3).isEmpty());
    rows.count = 30;
    report.prepareReport();
    preview.setReport(&report);

    // The page shows white paper on the grey desk.
    preview.first();
    preview.wholePage();
    const QImage shot = renderWidget(*preview.viewport());
    page0 = preview.pageRect(0);
    EXPECT_TRUE(colorsNear(shot.pixelColor(page0.center()), Qt::white));
    EXPECT_FALSE(colorsNear(shot.pixelColor(2, 2), Qt::white));
}

TEST(ReportOutput, exportToAFileGoesThroughTheFilterRegisteredForItsKind)
{
    TfrReport report;
    report.loadFromJson(twoSheetTemplate());
    report.prepareReport();
    QStringList files;
    QStringList calls;
    // The filter finishes its file when destroyed.
    struct TFileFilter : TRecordingFilter {
        QStringList& sink;
        explicit TFileFilter(QStringList& out) : sink(out) {}
        ~TFileFilter() override { sink = calls; }
    };
    // The factory records each file it is asked for and returns a fresh filter.
    frRegisterExportFilter("Prueba (*.prb)", "*.prb", [&](const QString& file) {
        files << file;
        return std::make_unique<TFileFilter>(calls);
    });
    // The filter is found by its mask, in any letter case, and by its description.
    frExportToFile(report, "*.PRB", "/tmp/a.prb");
    frExportToFile(report, "Prueba (*.prb)", "/tmp/b.prb");
    EXPECT_EQ(files, (QStringList{"/tmp/a.prb", "/tmp/b.prb"}));
    // Twelve calls are one whole export. The second filter overwrote the first one's list, so the
    // count is 12, not 24.
    EXPECT_EQ(calls.size(), 12) << "the whole document, before the export returned";
    // A kind with no registered filter throws.
    EXPECT_THROW(frExportToFile(report, "*.doc", "/tmp/c.doc"), ETextError);
}
