// The study window's report view: regeneration, preview, save as PDF and
// printing, over the recorded demo study.
#include "ReportFormFixture.h"

#include "engine/TErgoProtocol.h"
#include "platform/base/Errors.h"
#include "platform/i18n/Translation.h"
#include "reports/engine/TfrObjectRegistry.h"
#include "reports/engine/TfrPreview.h"
#include "reports/engine/TfrPrinting.h"
#include "reports/engine/TfrReport.h"
#include "reports/forms/TFormErgoReport.h"
#include "reports/forms/TFrameReportView.h"
#include "reports/objects/ReportObjects.h"
#include "study/TXmlFileErgoReportData.h"
#include "support/TempDir.h"
#include "support/qt/PrintDialogSteps.h"
#include "support/qt/TTestPrintSystem.h"

#include <QAction>
#include <QFileDialog>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QToolBar>
#include <QTest>
#include <QToolButton>

using namespace reportformtest;

TEST_F(TReportFormFixture, reportView_regenerationReplacesTheReportOnlyWhenItWasBuilt)
{
    TErgoStudy& s = open();
    TFrameReportView view(nullptr, &s);
    view.beforeShow();
    view.refresh();
    ASSERT_NE(view.report, nullptr);
    TfrReport* first = view.report;
    const int pages = view.frPreview->pageCount();
    EXPECT_EQ(pages, first->preparedPageCount());
    EXPECT_GT(pages, 1);

    view.frPreview->setCurrentPage(1);
    view.refresh();
    EXPECT_EQ(view.frPreview->currentPage(), 1) << "the page shown before";
    view.refresh();
    EXPECT_EQ(TFormErgoReport::liveForms(), 1) << "earlier reports are released";

    TfrReport* good = view.report;
    frRegisterObject("TfrSignalView", []() -> std::unique_ptr<TfrView> { throw ETextError("sin tira"); });
    view.refresh();
    registerReportObjects();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0], "Error durante generación del informe: sin tira");
    EXPECT_EQ(view.report, good) << "save and print keep the report the preview shows";
    EXPECT_EQ(view.frPreview->report(), good);
    EXPECT_EQ(TFormErgoReport::liveForms(), 1);
}

TEST_F(TReportFormFixture, reportView_savesThePagesThePreviewShows)
{
    TErgoStudy& s = open();
    database->setConfig("language/report", "en");
    TFrameReportView view(nullptr, &s);
    view.refresh();
    const QString pdf = QString::fromStdString(file("guardado.pdf"));
    dialogs.expect([&](QDialog& d) {
        EXPECT_EQ(d.objectName(), "SaveDialog1");
        auto& files = static_cast<QFileDialog&>(d);
        EXPECT_TRUE(files.selectedFiles().value(0).endsWith(QStringLiteral("Iriarte Goñi Marta - Informe Zurizarozu.pdf")));
        files.selectFile(pdf);
        return QDialog::Accepted;
    });
    view.saveReport();
    ASSERT_TRUE(QFile::exists(pdf));
    const QStringList pages = pdfPages(pdf);
    if (pages.isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_EQ(pages.size(), view.frPreview->pageCount());
    if (!std::filesystem::exists(i18n::localeFolder() + "/en/LC_MESSAGES/ErgoReport.mo")) GTEST_SKIP() << "catalogues not built";
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Results")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Resultados"))) << "one language, the preview's";
}

// A PDF the disk has no room for is said as a full disk with its folder,
// after the report's own prefix, in the operator's language, as an error;
// no file is left behind.
TEST_F(TReportFormFixture, reportView_aPdfOntoAFullDisk_saysTheDiskIsFullAndNamesTheFolder)
{
    TErgoStudy& s = open();
    TFrameReportView view(nullptr, &s);
    view.refresh();
    const std::filesystem::path pdf = file("lleno.pdf");
    const QString folder = QString::fromStdString(pdf.parent_path().string());
    const size_t before = filesIn(pdf.parent_path());
    const struct {
        const char* language;
        QString text;
    } cases[] = {
        {"es", QString::fromUtf8("Error durante generación del informe: el disco está lleno, no se puede grabar en la "
                                 "carpeta ") + folder},
        {"en", "Error while generating the report: the disk is full; nothing can be written in the folder " + folder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        i18n::setLanguage(c.language);
        messages.clear();
        bool saved = true;
        withFileSizeLimit(4096, [&] { saved = view.saveReportTo(QString::fromStdString(pdf.string())); });
        EXPECT_FALSE(saved);
        ASSERT_EQ(messages.asked().size(), 1u);
        EXPECT_EQ(messages.asked()[0].text, c.text);
        EXPECT_EQ(messages.asked()[0].kind, messages::TKind::Error);
        EXPECT_FALSE(std::filesystem::exists(pdf));
        EXPECT_EQ(filesIn(pdf.parent_path()), before) << "no temporary file left";
    }
    i18n::setLanguage("es");
}

TEST_F(TReportFormFixture, reportView_printingWithoutAPrinterTellsTheOperator)
{
    const TTestPrintSystem noPrinters;
    TErgoStudy& s = open();
    TFrameReportView view(nullptr, &s);
    view.refresh();
    // The print dialog says it, and its Imprimir says it again.
    QString said;
    dialogs.expect([&](QDialog& dialog) {
        TfrPrintDialog& print = listed(dialog);
        said = print.lbPrinterState->text();
        return TScriptedDialogs::acceptThroughDialog(print);
    });
    view.printReport();
    EXPECT_EQ(said, QString("No hay ninguna impresora instalada."));
    ASSERT_EQ(messages.asked().size(), 1u);
    EXPECT_EQ(messages.asked()[0].text, QString("No hay ninguna impresora instalada."));
}

// The print queue names the report as its saved file is named: the patient
// and what it is.
TEST_F(TReportFormFixture, reportView_printsUnderThePatientsName)
{
    const TTestPrintSystem printers({"Consultorio"});
    TErgoStudy& s = open();
    TFrameReportView view(nullptr, &s);
    view.refresh();
    dialogs.expect([](QDialog& dialog) { return TScriptedDialogs::acceptThroughDialog(listed(dialog)); });
    view.printReport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !printers.printed().empty(); }, 20000));
    const QString title = printers.printed().front().job.title;
    EXPECT_EQ(title, QString::fromStdString(s.demographics["patient/surname"] + " " + s.demographics["patient/name"]) +
                         " - Informe Zurizarozu");
    EXPECT_TRUE(messages.asked().empty());
}

TEST_F(TReportFormFixture, reportView_ecgStudyShowsTheCardOnlyWhenAsked)
{
    TErgoStudy& s = open();
    s.protocol->setType(TErgoProtocol::ECG);
    TFrameReportView view(nullptr, &s);
    view.resize(1600, 900);
    view.show();
    EXPECT_TRUE(view.tbCard->isVisible());
    EXPECT_TRUE(view.tbUpdate->isVisible());
    EXPECT_FALSE(view.ActionOptions->isEnabled());
    view.refresh();
    EXPECT_EQ(view.frPreview->pageCount(), 1);
    view.ActionCard->trigger();
    EXPECT_EQ(view.frPreview->pageCount(), 2);
}

TEST(ReportViewZoom, stepsThroughTheFixedZooms)
{
    struct TCase {
        double from, in, out;
    } cases[] = {{60, 75, 50}, {200, 0, 150}, {10, 25, 0}, {250, 0, 200}, {100, 150, 75}};
    for (const TCase& c : cases) {
        EXPECT_EQ(TFrameReportView::zoomInFrom(c.from), c.in) << c.from;
        EXPECT_EQ(TFrameReportView::zoomOutFrom(c.from), c.out) << c.from;
    }
}

// At the main window's full width (1600 px) the letterhead list stands on
// the tool bar beside its label "Encabezado: ", never alone in the bar's
// overflow with the label left behind.
TEST_F(TReportFormFixture, reportView_letterheadListBesideItsLabelAtFullWidth)
{
    TErgoStudy& s = open();
    database->headings = {{"Hospital de Navarra", "Cardiolog\xc3\xad" "a", "", "", "0", "", "", "true"},
                          {"Cl\xc3\xadnica San Fermin", "Ergometr\xc3\xad" "a", "", "", "0", "", "", "false"}};
    database->setConfig("institution/name", "Hospital de Navarra");
    TFrameReportView view(nullptr, &s);
    view.resize(1598, 900);
    view.beforeShow();
    view.show();
    QApplication::processEvents();
    auto* bar = view.findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    auto* label = view.findChild<QLabel*>(QStringLiteral("lbHeading"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Encabezado: "));
    EXPECT_EQ(view.cbHeadings->currentText(), QStringLiteral("Hospital de Navarra"));
    ASSERT_TRUE(view.cbHeadings->isVisible()) << "the list went to the bar's overflow";
    const QRect list(view.cbHeadings->mapTo(bar, QPoint(0, 0)), view.cbHeadings->size());
    const QRect text(label->mapTo(bar, QPoint(0, 0)), label->size());
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(bar->rect().contains(list)) << "the list is cut by the bar's end";
    EXPECT_LE(text.right(), list.left()) << "label before its list";
    EXPECT_LT(list.left() - text.right(), 20) << "label and list side by side";
}
