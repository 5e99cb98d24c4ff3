// The main window's report commands on a stored study: File > Save report
// ends in a PDF in the folder the operator chose, in a dialog that speaks
// the chosen language; File > Print report without a printer tells the
// operator; a report saved or printed after an edit of the study data
// names the patient as stored.
#include "ShellFixture.h"
#include "support/Built.h"
#include "support/qt/PrintDialogSteps.h"
#include "../reports/PreviewText.h"

#include "app/ConfigDialogs.h"
#include "engine/TErgoProtocol.h"
#include "reports/engine/TfrPreview.h"
#include "reports/engine/TfrReport.h"
#include "reports/forms/TFrameReportView.h"
#include "review/TFormStudy.h"
#include "study/TErgoStudy.h"
#include "support/PdfTools.h"
#include "support/Sanitized.h"
#include "platform/i18n/Translation.h"
#include "reports/engine/TfrPrinting.h"
#include "support/qt/TTestPrintSystem.h"
#include "support/qt/TurnClock.h"
#include "reports/rtf/RtfTextDocument.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTest>
#include <QElapsedTimer>
#include <QTextDocument>
#include <QTimer>
#include <QLabel>

#include <cstdio>
#include <filesystem>

using namespace shelltest;

TEST_F(TShellFixture, fileSaveReport_writesThePdfWhereTheOperatorChose)
{
    start();
    openThroughDialog(studyId);
    ASSERT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    const std::string folder = temp.file("informes");
    std::filesystem::create_directories(folder);
    const QString pdf = QString::fromStdString(folder + "/informe.pdf");
    dialogs.expect([&](QDialog& d) {
        EXPECT_EQ(d.objectName(), "SaveDialog1");
        static_cast<QFileDialog&>(d).selectFile(pdf);
        return QDialog::Accepted;
    });
    window->action("FileSaveReport")->trigger();
    ASSERT_TRUE(QFile::exists(pdf));
    const std::string text = pdftools::text(pdf.toStdString());
    ASSERT_READ_FROM_PDF(text);
    const QString content = QString::fromStdString(text);
    EXPECT_TRUE(content.contains(QStringLiteral("Marta Iriarte")));
    EXPECT_TRUE(content.contains(QStringLiteral("Resultados")));
}

TEST_F(TShellFixture, fileSaveReport_theToolkitsDialogSpeaksTheLanguageChosen)
{
    const QString toolkit = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* file : {"qtbase_es.qm", "qtbase_it.qm", "qtbase_pt_BR.qm"}) {
        if (!QFile::exists(toolkit + "/" + file)) GTEST_SKIP() << "the toolkit's catalogues are not installed";
    }
    ASSERT_BUILT(built::catalogue("it"));
    start();
    openThroughDialog(studyId);
    const struct {
        const char* language;
        const char* title;
        const char* cancel;
    } cases[] = {{"it", "Salva come", "Annulla"},
                 {"pt", "Salvar como", "Cancelar"},
                 {"es", "Guardar como", "Cancelar"},
                 // The catalogue of the language before is taken out.
                 {"en", "Save As", "Cancel"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        dialogs.expect([&](QDialog& d) {
            auto& form = static_cast<TFormLanguageConfig&>(d);
            form.cbAppLanguage->setCurrentIndex(static_cast<int>(form.appLanguageCodes.indexOf(c.language)));
            d.findChild<QPushButton*>("btOK")->click();
            return d.result();
        });
        window->action("ConfigLanguage")->trigger();
        ASSERT_EQ(config().getConfig("language/application"), c.language);
        dialogs.expect([&](QDialog& d) {
            EXPECT_EQ(d.objectName(), "SaveDialog1");
            EXPECT_EQ(d.windowTitle(), QString::fromUtf8(c.title));
            auto* buttons = d.findChild<QDialogButtonBox*>();
            EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel));
            return QDialog::Rejected;
        });
        window->action("FileSaveReport")->trigger();
    }
}

TEST_F(TShellFixture, filePrintReport_withoutAPrinterTellsTheOperator)
{
    const TTestPrintSystem noPrinters;
    start();
    openThroughDialog(studyId);
    const int before = messages.texts().size();
    // The print dialog opens and says it; its Imprimir says it in a box.
    dialogs.expect([](QDialog& d) { return TScriptedDialogs::acceptThroughDialog(listed(d)); });
    window->action("FilePrintReport")->trigger();
    ASSERT_EQ(messages.texts().size(), before + 1);
    // The box belongs to the report view that printed, never to no window.
    EXPECT_NE(messages.asked().back().owner, nullptr);
}

// "Datos del estudio" while the report is shown: the new name is what the
// preview, "Guardar" and "Imprimir" give at once, for both report kinds,
// without "Actualizar" or another view in between; the window's caption
// names the patient as stored too.
TEST_F(TShellFixture, anEditedPatientIsWhatTheShownReportSavesAndPrints)
{
    const TTestPrintSystem printers({"Consultorio"});
    start();
    openThroughDialog(studyId);
    TFormStudy* study = window->activeStudyWindow();
    ASSERT_NE(study, nullptr);
    const std::string folder = temp.file("informes");
    std::filesystem::create_directories(folder);
    const struct {
        const char* kind;
        bool ecg;
        const char* surname;
        const char* name;
    } cases[] = {{"stress report", false, "Zubizarreta Etxeberria", "Ainhoa"},
                 {"ECG report", true, "Lasa Arrieta", "Jon"}};
    QString before = QStringLiteral("Iriarte");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        study->study->protocol->setType(c.ecg ? TErgoProtocol::ECG : TErgoProtocol::TREADMILL);
        // The report as the view shows it before the edit.
        if (study->isViewVisible("report")) window->action("ShowReport")->trigger();
        window->action("ShowReport")->trigger();
        ASSERT_TRUE(study->isViewVisible("report"));
        auto* view = dynamic_cast<TFrameReportView*>(study->view("report"));
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->report, nullptr);
        const QString surname = QString::fromUtf8(c.surname);
        const QString name = QString::fromUtf8(c.name);
        dialogs.expect([&](QDialog& d) {
            d.findChild<QLineEdit*>("edSurname")->setText(surname);
            d.findChild<QLineEdit*>("edName")->setText(name);
            return TScriptedDialogs::acceptThroughDialog(d);
        });
        window->action("StudyData")->trigger();
        ASSERT_TRUE(dialogs.allRun());
        ASSERT_EQ(study->study->demographics["patient/surname"], c.surname);

        EXPECT_TRUE(study->windowTitle().startsWith(QString::fromUtf8("Estudio: ") + name + " " + surname + " - "))
            << study->windowTitle().toStdString();
        const QString shown = previewtext::shownTexts(view->frPreview->report()->preparedPage(0)).join(QLatin1Char(' '));
        EXPECT_TRUE(shown.contains(name + " " + surname)) << shown.toStdString();
        EXPECT_FALSE(shown.contains(before)) << shown.toStdString();

        const QString pdf = QString::fromStdString(folder) + "/" + QString::fromUtf8(c.kind) + ".pdf";
        dialogs.expect([&](QDialog& d) {
            auto& files = static_cast<QFileDialog&>(d);
            EXPECT_TRUE(files.selectedFiles().value(0).endsWith(surname + " " + name + " - Informe Zurizarozu.pdf"))
                << files.selectedFiles().value(0).toStdString();
            files.selectFile(pdf);
            return QDialog::Accepted;
        });
        view->findChild<QAction*>("ActionSave")->trigger();
        ASSERT_TRUE(QFile::exists(pdf));
        const QString saved = QString::fromStdString(pdftools::text(pdf.toStdString()));
        EXPECT_TRUE(saved.contains(name + " " + surname)) << saved.toStdString();
        EXPECT_FALSE(saved.contains(before));

        const size_t handed = printers.printed().size();
        dialogs.expect([](QDialog& d) { return TScriptedDialogs::acceptThroughDialog(listed(d)); });
        view->findChild<QAction*>("ActionPrint")->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return printers.printed().size() > handed; }, 30000));
        const TTestPrintSystem::TPrinted job = printers.printed().back();
        EXPECT_EQ(job.job.title, surname + " " + name + " - Informe Zurizarozu");
        const std::string jobPdf = temp.file("trabajo.pdf");
        {
            QFile out(QString::fromStdString(jobPdf));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(job.pdf);
        }
        const QString printed = QString::fromStdString(pdftools::text(jobPdf));
        EXPECT_TRUE(printed.contains(name + " " + surname)) << printed.toStdString();
        EXPECT_FALSE(printed.contains(before));
        before = surname;
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

namespace {

// Far above the hand-over of a hundred prepared pages (tens of milliseconds,
// a few hundred under the sanitizer), far below preparing them (seconds).
constexpr double kHeldWorkingAtMostMs = kSanitized ? 1500 : 500;

}  // namespace

// "Imprimir informe" (Ctrl+I) and "Informe" (F9) from another view on a
// report of a hundred pages (a conclusion of 6,000 lines): the pages are
// prepared while the interface keeps turning and says that it prepares
// them; then the view shows them, and the print dialog opens on them.
TEST_F(TShellFixture, aLongReportAskedForFromAnotherViewNeverHoldsTheInterface)
{
    const TTestPrintSystem printers({"Consultorio"});
    start();
    openThroughDialog(studyId);
    TFormStudy* study = window->activeStudyWindow();
    ASSERT_NE(study, nullptr);
    QStringList lines;
    for (int i = 1; i <= 6000; ++i) lines << QStringLiteral("Línea %1 de la conclusión del estudio").arg(i);
    QTextDocument typed;
    typed.setPlainText(lines.join('\n'));
    study->study->demographics["conclusion"] = textDocumentToRtf(typed);
    ASSERT_FALSE(study->isViewVisible("report"));
    struct TCase {
        const char* command;
        bool printDialog;
    };
    for (const TCase c : {TCase{"FilePrintReport", true}, TCase{"ShowReport", false}}) {
        SCOPED_TRACE(c.command);
        if (study->isViewVisible("report")) window->action("ShowReport")->trigger();
        ASSERT_FALSE(study->isViewVisible("report"));
        int sheetsInDialog = 0;
        if (c.printDialog) {
            dialogs.expect([&](QDialog& d) {
                sheetsInDialog = listed(d).findChild<QComboBox*>("cbPrinter") != nullptr ? 1 : 0;
                return int(QDialog::Rejected);
            });
        }
        auto* view = dynamic_cast<TFrameReportView*>(study->view("report"));
        ASSERT_NE(view, nullptr);
        // What the screen shows a while into the preparation.
        QString waitShown;
        QTimer::singleShot(300, [&] { waitShown = view->lbPreparing->isHidden() ? QString() : view->lbPreparing->text(); });
        QElapsedTimer clock;
        clock.start();
        const TTurnClock turns;
        window->action(c.command)->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->report != nullptr && view->report->preparedPageCount() > 90 &&
                                                 (!c.printDialog || dialogs.allRun()); },
                                    120000));
        std::printf("%s: %d pages; the interface was held %.0f ms at the most, of which it worked %.0f ms; the report "
                    "was ready after %lld ms\n",
                    c.command, view->report->preparedPageCount(), turns.longestMs(), turns.longestWorkMs(),
                    static_cast<long long>(clock.elapsed()));
        // Where the pages were prepared, read off the interface thread's own
        // processor time, which a busy machine does not stretch: preparing
        // them on it worked it for seconds without a turn of its loop; what
        // is left there is the hand-over of the pages, tens of milliseconds
        // (several times that under the sanitizer).
        EXPECT_LT(turns.longestWorkMs(), kHeldWorkingAtMostMs) << "milliseconds the interface thread worked without a turn";
        EXPECT_EQ(waitShown, QString::fromUtf8("Preparando el informe…"));
        EXPECT_TRUE(view->lbPreparing->isHidden());
        EXPECT_EQ(view->frPreview->report(), view->report);
        if (c.printDialog) {
            EXPECT_EQ(sheetsInDialog, 1);
        }
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}
