// The main window's report commands on a stored study: File > Save report
// ends in a PDF in the folder the operator chose, in a dialog that speaks
// the chosen language; File > Print report without a printer tells the
// operator; a report saved or printed after an edit of the study data
// names the patient as stored; a conclusion being typed is asked about
// before any report is prepared.
#include "ShellFixture.h"
#include "support/Built.h"
#include "support/qt/PrintDialogSteps.h"
#include "../reports/PreviewText.h"

#include "app/ConfigDialogs.h"
#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "engine/TErgoResultSet.h"
#include "engine/TValue.h"
#include "engine/TValueArray.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrPreparedPage.h"
#include "reports/engine/TfrPreview.h"
#include "reports/engine/TfrReport.h"
#include "reports/engine/TfrRichView.h"
#include "reports/forms/TFrameReportView.h"
#include "review/TFormStudy.h"
#include "review/TFrameConclusionView.h"
#include "review/TFrameTableView.h"
#include "study/TErgoStudy.h"
#include "support/PdfTools.h"
#include "platform/qt/QtNumbers.h"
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
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QElapsedTimer>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QLabel>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

using namespace shelltest;

namespace {

// Saves the active study's report through File > Save report as
// informes/informe.pdf in the test's folder and gives the PDF's text (empty,
// with a failure, where no file was written).
std::string reportSavedAsPdfText(TTempDir& temp, TScriptedDialogs& dialogs, TMainForm& window)
{
    const std::string folder = temp.file("informes");
    std::filesystem::create_directories(folder);
    const QString pdf = QString::fromStdString(folder + "/informe.pdf");
    dialogs.expect([pdf](QDialog& d) {
        EXPECT_EQ(d.objectName(), "SaveDialog1");
        static_cast<QFileDialog&>(d).selectFile(pdf);
        return QDialog::Accepted;
    });
    window.action("FileSaveReport")->trigger();
    if (!QFile::exists(pdf)) {
        ADD_FAILURE() << "no report saved at " << pdf.toStdString();
        return {};
    }
    return pdftools::text(pdf.toStdString());
}

}  // namespace

TEST_F(TShellFixture, fileSaveReport_writesThePdfWhereTheOperatorChose)
{
    start();
    openThroughDialog(studyId);
    ASSERT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    const std::string text = reportSavedAsPdfText(temp, dialogs, *window);
    ASSERT_READ_FROM_PDF(text);
    const QString content = QString::fromStdString(text);
    EXPECT_TRUE(content.contains(QStringLiteral("Marta Iriarte")));
    EXPECT_TRUE(content.contains(QStringLiteral("Resultados")));
}

// A study holding what the build before stored (a double product of 999
// typed at the session, a stage speed, a duration and a double product
// typed at the review, exponents too) opens at the next start without a
// word and its report shows each value as stored.
TEST_F(TShellFixture, aStudyHoldingWhatTheBuildBeforeStored_opensAndItsReportShowsItAsStored)
{
    {
        TVclErgoDatabase db(databaseFolder, std::make_unique<TIniConfiguration>(configFile));
        TErgoStudy* stored = db.openStudy(studyId);
        ASSERT_NE(stored, nullptr);
        ASSERT_GT(stored->protocol->getStageCount(), 2);
        ASSERT_EQ(stored->protocol->getType(), TErgoProtocol::TREADMILL);
        auto& dp = dynamic_cast<TValueArray*>(stored->results->getResult("DP_PER_STAGE"))->values;
        dp.resize(std::max<size_t>(dp.size(), 3), 0.0);
        dp[1] = 155229;
        dp[2] = 1e12;
        dynamic_cast<TValue*>(stored->results->getResult("MAX_DP"))->value = 1e300;
        stored->protocol->getStage(1)->setParameter("speed", 540000, "km/h");
        stored->protocol->getStage(2)->setDuration(540000);
        db.saveStudy(stored);
        db.closeStudy(stored);
    }
    start();
    openThroughDialog(studyId);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    ASSERT_NE(window->activeStudyWindow(), nullptr);
    const std::string text = reportSavedAsPdfText(temp, dialogs, *window);
    ASSERT_READ_FROM_PDF(text);
    for (const char* shown : {"155229", "1000000000000", "540000", "9000:00"}) {
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
    }
}

namespace {

// The texts of the report the study window shows, as prepared: each text
// box of every sheet, whole, however little of it its box shows, without
// the blanks and line breaks its box's width put in.
QString unbroken(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

QStringList memoTexts(TMainForm& window)
{
    QStringList texts;
    TFormStudy* study = window.activeStudyWindow();
    auto* view = study ? dynamic_cast<TFrameReportView*>(study->view("report")) : nullptr;
    if (!view || !view->report) return texts;
    for (int s = 0; s < view->report->preparedPageCount(); ++s)
        for (const auto& object : view->report->preparedPage(s).objects)
            if (const auto* memo = dynamic_cast<const TfrMemoView*>(object.get())) texts << unbroken(memo->text());
    return texts;
}

}  // namespace

// Stages of an hour or more, two edited through "Modificar datos de etapa"
// and two an earlier review stored (a day, and more seconds than a 32-bit
// count holds): the stage table on the screen and the report's stage table,
// for each kind of protocol, give each stage its start and duration in whole
// minutes, as stored.
TEST_F(TShellFixture, stagesOfAnHourOrMore_startAndLastOnTheReportAsOnTheScreen)
{
    {
        TVclErgoDatabase db(databaseFolder, std::make_unique<TIniConfiguration>(configFile));
        TErgoStudy* stored = db.openStudy(studyId);
        ASSERT_NE(stored, nullptr);
        ASSERT_GT(stored->protocol->getStageCount(), 4);
        ASSERT_EQ(stored->protocol->getMode(), TErgoProtocol::STAGE);
        stored->protocol->getStage(2)->setDuration(86400);
        stored->protocol->getStage(3)->setDuration(3e9);
        db.saveStudy(stored);
        db.closeStudy(stored);
    }
    start();
    openThroughDialog(studyId);
    TFormStudy* study = window->activeStudyWindow();
    ASSERT_NE(study, nullptr);
    window->action("ShowTables")->trigger();
    auto* tables = dynamic_cast<TFrameTableView*>(study->view("tables"));
    ASSERT_NE(tables, nullptr);
    for (const auto& [row, typed] : {std::pair{0, "59:59"}, std::pair{1, "70:00"}}) {
        tables->lvGeneral->selectRow(row);
        dialogs.expect([typed](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Modificar datos de etapa");
            d.findChild<QLineEdit*>("edDuration")->setText(typed);
            return TScriptedDialogs::acceptThroughDialog(d);
        });
        tables->ActionEdit->trigger();
    }
    ASSERT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(study->study->protocol->getStage(1)->getDuration(), 4200);

    // Start and duration of the first five stages.
    const QString starts[] = {"00:00", "59:59", "129:59", "1569:59", "50001569:59"};
    const QString lasts[] = {"59:59", "70:00", "1440:00", "50000000:00"};
    QTableWidget* general = tables->lvGeneral;
    int durationColumn = -1;
    for (int c = 0; c < general->columnCount(); ++c)
        if (general->horizontalHeaderItem(c)->text() == QString::fromUtf8("Duración")) durationColumn = c;
    ASSERT_GE(durationColumn, 0);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(general->item(r, durationColumn)->text(), lasts[r]) << r;

    const std::string folder = temp.file("informes");
    std::filesystem::create_directories(folder);
    const struct {
        const char* kind;
        int type;
    } kinds[] = {{"treadmill", TErgoProtocol::TREADMILL}, {"ergometer", TErgoProtocol::ERGOMETER},
                 {"generic", TErgoProtocol::GENERIC}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        study->study->protocol->setType(kind.type);
        // The report is prepared again for the kind: hidden, it is prepared
        // when the save shows it.
        if (study->isViewVisible("report")) window->action("ShowReport")->trigger();
        ASSERT_FALSE(study->isViewVisible("report"));
        const QString pdf = QString::fromStdString(folder + "/" + kind.kind + ".pdf");
        dialogs.expect([&](QDialog& d) {
            static_cast<QFileDialog&>(d).selectFile(pdf);
            return QDialog::Accepted;
        });
        window->action("FileSaveReport")->trigger();
        ASSERT_TRUE(QFile::exists(pdf));
        const std::string text = pdftools::text(pdf.toStdString(), 0, true);
        ASSERT_READ_FROM_PDF(text);
        // Each stage's row on the page: its caption, its start, its duration
        // (the fourth row's duration and the fifth row's start are wider
        // than their columns, which show only part of them).
        const QStringList lines = QString::fromStdString(text).split(QLatin1Char('\n'));
        for (int r = 0; r < 4; ++r) {
            const QString figures = starts[r] + (r < 3 ? "\\s+" + lasts[r] : QString()) + "(\\s|$)";
            const QRegularExpression row(QString::fromUtf8("^\\s*\\dº \\S+\\s+") + figures);
            const bool found = std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return row.match(l).hasMatch(); });
            EXPECT_TRUE(found) << "stage " << r + 1 << " " << starts[r].toStdString() << " in\n" << text;
        }
        // The prepared report holds them whole.
        const QStringList memos = memoTexts(*window);
        EXPECT_TRUE(memos.contains(lasts[3])) << memos.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(memos.contains(starts[4])) << memos.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(TShellFixture, aHeartRateTooLargeForAPercentage_showsAsStoredWithThePercentagesItAllows)
{
    const double maxBpm = 1e307;
    {
        TVclErgoDatabase db(databaseFolder, std::make_unique<TIniConfiguration>(configFile));
        TErgoStudy* stored = db.openStudy(studyId);
        ASSERT_NE(stored, nullptr);
        auto set = [stored](const char* name, double v) {
            auto* value = dynamic_cast<TValue*>(stored->results->getResult(name));
            ASSERT_NE(value, nullptr) << name;
            value->value = v;
        };
        set("MAX_BPM", maxBpm);
        set("PREDICTED_MAX_BPM", 1e307);  // a share of 100 %
        set("PREDICTED_SUBMAX_BPM", 0.05);  // a share beyond any number
        auto& bpm = dynamic_cast<TValueArray*>(stored->results->getResult("BPM_PER_STAGE"))->values;
        ASSERT_FALSE(bpm.empty());
        bpm[0] = maxBpm;
        db.saveStudy(stored);
        db.closeStudy(stored);
    }
    start();
    openThroughDialog(studyId);
    ASSERT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    TFormStudy* study = window->activeStudyWindow();
    ASSERT_NE(study, nullptr);
    window->action("ShowTables")->trigger();
    auto* tables = dynamic_cast<TFrameTableView*>(study->view("tables"));
    ASSERT_NE(tables, nullptr);
    const QString figure = formatUserFixed(maxBpm, 0);
    ASSERT_TRUE(figure.startsWith("1000000") || figure.startsWith("9999999")) << figure.toStdString();
    EXPECT_EQ(tables->lbMaxBPM->text(), " " + figure + "  (100%/-)");
    for (int c = 0; c < tables->lvGeneral->columnCount(); ++c) {
        if (tables->lvGeneral->horizontalHeaderItem(c)->text() == "FC (ppm)") {
            EXPECT_EQ(tables->lvGeneral->item(0, c)->text(), figure);
        }
    }
    for (int r = 0; r < tables->lvGeneral->rowCount(); ++r) {
        for (int c = 0; c < tables->lvGeneral->columnCount(); ++c) {
            const QTableWidgetItem* item = tables->lvGeneral->item(r, c);
            const QString cell = item ? item->text().toUpper() : QString();
            EXPECT_FALSE(cell.contains("INF") || cell.contains("NAN")) << r << "," << c << " " << cell.toStdString();
        }
    }

    const std::string text = reportSavedAsPdfText(temp, dialogs, *window);
    ASSERT_READ_FROM_PDF(text);
    // The figure is wider than its line, which ends in an ellipsis before
    // the percentages (the report's values are read in the report's tests).
    EXPECT_EQ(text.find("INF"), std::string::npos) << text;
    EXPECT_EQ(text.find("NAN"), std::string::npos) << text;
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

// What the interface thread may work without a turn: far above the
// hand-over of a hundred prepared pages (tens of milliseconds, a few hundred
// under the sanitizer), far below preparing them there (seconds).
constexpr double kWorkedAtMostMs = kSanitized ? 1500 : 500;

// What the program may hold it, working or waiting: far above what a disk or
// memory busy with other programs makes of the hand-over, far below a wait
// there for the pages (seconds).
constexpr double kHeldAtMostMs = kSanitized ? 3000 : 1500;

}  // namespace

// "Imprimir informe" (Ctrl+I) and "Informe" (F9) from another view on a
// report of a hundred pages (a conclusion of 6,000 lines): the pages are
// prepared while the interface keeps turning and says that it prepares
// them; then the view shows them, every line of the conclusion once and in
// order, in the type it was written in, and the print dialog opens on them.
// The conclusion is read and cut through the RTF reader and writer the
// program installs at its start.
TEST_F(TShellFixture, aLongReportAskedForFromAnotherViewNeverHoldsTheInterface)
{
    const TTestPrintSystem printers({"Consultorio"});
    installRtfConverter();
    struct TBuiltInConverter {
        ~TBuiltInConverter()
        {
            TfrRichView::setConverter(nullptr);
            TfrRichView::setWriter(nullptr);
        }
    } afterwards;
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
        // What the screen says while the pages are prepared, looked at on
        // every few turns rather than once at a set moment: a quick machine
        // has the pages before any fixed moment comes. The watch ends with
        // this case, so it never outlives what it writes to.
        QString waitShown;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (waitShown.isEmpty() && !view->lbPreparing->isHidden()) waitShown = view->lbPreparing->text();
        });
        watch.start();
        QElapsedTimer clock;
        clock.start();
        const TTurnClock turns;
        window->action(c.command)->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->report != nullptr && view->report->preparedPageCount() > 90 &&
                                                 (!c.printDialog || dialogs.allRun()); },
                                    120000));
        std::printf("%s: %d pages; the interface went %.0f ms at the most without a turn, of which the program held it "
                    "%.0f ms; the report was ready after %lld ms\n",
                    c.command, view->report->preparedPageCount(), turns.longestMs(), turns.longestHeldMs(),
                    static_cast<long long>(clock.elapsed()));
        // Where the pages were prepared, read off the interface thread's own
        // processor time and the time the program held it, which a busy
        // machine does not stretch: preparing them there, or waiting there
        // for them, held it for seconds without a turn of its loop; what is
        // left there is the hand-over of the pages, tens of milliseconds
        // (several times that under the sanitizer).
        EXPECT_LT(turns.longestWorkMs(), kWorkedAtMostMs) << "milliseconds the interface thread worked without a turn";
        EXPECT_LT(turns.longestHeldMs(), kHeldAtMostMs) << "milliseconds the interface thread was held without a turn";
        EXPECT_EQ(waitShown, QString::fromUtf8("Preparando el informe…"));
        EXPECT_TRUE(view->lbPreparing->isHidden());
        EXPECT_EQ(view->frPreview->report(), view->report);
        if (c.printDialog) {
            EXPECT_EQ(sheetsInDialog, 1);
        }
        EXPECT_EQ(previewtext::linesHolding(previewtext::previewPages(*view->report), QStringLiteral("Línea")), lines);
        // Every sheet's part prints in the type of the first.
        double firstEm = 0;
        for (int s = 0; s < view->report->preparedPageCount(); ++s) {
            for (const auto& piece : previewtext::drawnPieces(view->report->preparedPage(s), 96)) {
                if (!piece.text.startsWith(QStringLiteral("Línea"))) continue;
                if (firstEm == 0) firstEm = piece.em;
                EXPECT_NEAR(piece.em, firstEm, 0.01) << "sheet " << s << ": " << piece.text.toStdString();
            }
        }
        EXPECT_GT(firstEm, 0);
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

// A paragraph typed in "Conclusiones" and not saved (its "Guardar" lit),
// then a report asked for from that view or another one: "Informe",
// "Guardar informe" and "Imprimir informe" ask first, for both report
// kinds. Yes stores the text and the report holds it as typed; No prepares
// the report with the stored conclusion and keeps the typed text in the
// editor, still unsaved; Cancel prepares, saves and prints nothing.
TEST_F(TShellFixture, aConclusionBeingTypedIsAskedAboutBeforeAnyReportHoldsIt)
{
    const TTestPrintSystem printers({"Consultorio"});
    start();
    openThroughDialog(studyId);
    TFormStudy* study = window->activeStudyWindow();
    ASSERT_NE(study, nullptr);
    auto* conclusion = dynamic_cast<TFrameConclusionView*>(study->view("conclusion"));
    auto* view = dynamic_cast<TFrameReportView*>(study->view("report"));
    ASSERT_NE(conclusion, nullptr);
    ASSERT_NE(view, nullptr);
    const std::string folder = temp.file("informes");
    std::filesystem::create_directories(folder);
    const QString question = QString::fromUtf8(
        "Las conclusiones tienen cambios sin guardar. ¿Desea guardarlos antes de preparar el informe?\n"
        "Si responde No, el informe lleva las conclusiones guardadas.");
    enum class TRoad { Show, Save, Print };
    // The view the command is given from, and the action that shows it.
    struct TFrom {
        const char* view;
        const char* action;
    };
    const TFrom conclusions{"conclusion", "ShowConclusion"};
    const TFrom tables{"tables", "ShowTables"};
    const TFrom events{"events", "ShowEvents"};
    const struct {
        const char* name;
        bool ecg;
        TFrom from;
        TRoad road;
        int answer;
    } cases[] = {
        {"stress report shown, Yes", false, conclusions, TRoad::Show, messages::mbYes},
        {"stress report saved, No", false, conclusions, TRoad::Save, messages::mbNo},
        {"stress report printed, Yes", false, conclusions, TRoad::Print, messages::mbYes},
        {"stress report saved from the tables, Cancel", false, tables, TRoad::Save, messages::mbCancel},
        {"stress report saved from the tables, Yes", false, tables, TRoad::Save, messages::mbYes},
        {"ECG report shown, No", true, conclusions, TRoad::Show, messages::mbNo},
        {"ECG report saved, Yes", true, conclusions, TRoad::Save, messages::mbYes},
        {"ECG report printed from the events, No", true, events, TRoad::Print, messages::mbNo},
        {"ECG report printed, Cancel", true, conclusions, TRoad::Print, messages::mbCancel},
        {"ECG report shown from the events, Cancel", true, events, TRoad::Show, messages::mbCancel},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        study->study->protocol->setType(c.ecg ? TErgoProtocol::ECG : TErgoProtocol::TREADMILL);
        // The operator types a paragraph of his own at the end of the text.
        if (!study->isViewVisible("conclusion")) window->action("ShowConclusion")->trigger();
        ASSERT_TRUE(study->isViewVisible("conclusion"));
        const QString typed = QStringLiteral("Segundo parrafo escrito en el caso %1").arg(n);
        conclusion->richEditText->setFocus();
        QTest::keyClick(conclusion->richEditText, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(conclusion->richEditText, Qt::Key_Return);
        QTest::keyClicks(conclusion->richEditText, typed);
        ASSERT_TRUE(conclusion->ActionSave->isEnabled());
        if (!study->isViewVisible(c.from.view)) window->action(c.from.action)->trigger();
        ASSERT_TRUE(study->isViewVisible(c.from.view));
        ASSERT_FALSE(study->isViewVisible("report"));

        messages.clear();
        messages.answer(c.answer);
        const bool cancelled = c.answer == messages::mbCancel;
        const QString pdf = QString::fromStdString(folder) + QStringLiteral("/caso%1.pdf").arg(n);
        const size_t handed = printers.printed().size();
        const qsizetype dialogsBefore = dialogs.shown().size();
        switch (c.road) {
        case TRoad::Show: window->action("ShowReport")->trigger(); break;
        case TRoad::Save:
            if (!cancelled) {
                dialogs.expect([&](QDialog& d) {
                    static_cast<QFileDialog&>(d).selectFile(pdf);
                    return QDialog::Accepted;
                });
            }
            window->action("FileSaveReport")->trigger();
            break;
        case TRoad::Print:
            if (!cancelled) dialogs.expect([](QDialog& d) { return TScriptedDialogs::acceptThroughDialog(listed(d)); });
            window->action("FilePrintReport")->trigger();
            break;
        }
        ASSERT_TRUE(dialogs.allRun());
        ASSERT_EQ(messages.asked().size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(messages.asked()[0].text, question);
        EXPECT_EQ(messages.asked()[0].buttons, messages::mbYes | messages::mbNo | messages::mbCancel);

        if (cancelled) {
            EXPECT_FALSE(study->isViewVisible("report"));
            EXPECT_FALSE(QFile::exists(pdf));
            EXPECT_EQ(printers.printed().size(), handed);
            EXPECT_EQ(dialogs.shown().size(), dialogsBefore) << "no file or print dialog opened";
            EXPECT_TRUE(conclusion->isModified());
            continue;
        }
        ASSERT_TRUE(study->isViewVisible("report"));
        ASSERT_NE(view->report, nullptr);
        const QString shown = previewtext::previewPages(*view->frPreview->report()).join(QLatin1Char('\n'));
        // What the road gives the operator: the preview, the file, the job.
        QString read;
        switch (c.road) {
        case TRoad::Show: read = shown; break;
        case TRoad::Save:
            ASSERT_TRUE(QFile::exists(pdf));
            read = QString::fromStdString(pdftools::text(pdf.toStdString()));
            break;
        case TRoad::Print: {
            ASSERT_TRUE(QTest::qWaitFor([&] { return printers.printed().size() > handed; }, 30000));
            const std::string jobPdf = temp.file("trabajo.pdf");
            QFile out(QString::fromStdString(jobPdf));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(printers.printed().back().pdf);
            out.close();
            read = QString::fromStdString(pdftools::text(jobPdf));
            break;
        }
        }
        ASSERT_TRUE(read.contains(QStringLiteral("Marta Iriarte"))) << read.toStdString();
        const bool stored = c.answer == messages::mbYes;
        EXPECT_EQ(shown.contains(typed), stored) << shown.toStdString();
        EXPECT_EQ(read.contains(typed), stored) << read.toStdString();
        EXPECT_EQ(conclusion->isModified(), !stored);
        EXPECT_EQ(QString::fromStdString(study->study->demographics["conclusion"]).contains(typed), stored);
    }

    // In English the question is asked in English.
    if (!std::filesystem::exists(i18n::localeFolder() + "/en/LC_MESSAGES/default.mo")) return;
    i18n::setLanguage("en");
    if (!study->isViewVisible("conclusion")) window->action("ShowConclusion")->trigger();
    QTest::keyClicks(conclusion->richEditText, QStringLiteral(" y algo mas"));
    messages.clear();
    messages.answer(messages::mbCancel);
    window->action("ShowReport")->trigger();
    EXPECT_EQ(messages.texts(), QStringList{"The conclusions have unsaved changes. Do you want to save them before the "
                                            "report is prepared?\nIf you answer No, the report holds the saved "
                                            "conclusions."});
    EXPECT_FALSE(study->isViewVisible("report"));
}

namespace {

// The Title line of a PDF's information, as pdfinfo reads it.
QString pdfTitle(const std::string& pdf)
{
    for (const QString& line : QString::fromStdString(pdftools::info(pdf)).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Title:"))) return line.mid(6).trimmed();
    return {};
}

// The study's report of one kind (the ECG report or the stress test
// report), shown anew through "Informe" so it is prepared for that kind.
TFrameReportView* reportOfKind(TMainForm& window, TFormStudy& study, bool ecg)
{
    study.study->protocol->setType(ecg ? TErgoProtocol::ECG : TErgoProtocol::TREADMILL);
    if (study.isViewVisible("report")) window.action("ShowReport")->trigger();
    window.action("ShowReport")->trigger();
    return dynamic_cast<TFrameReportView*>(study.view("report"));
}

}  // namespace

// "Guardar" on both report kinds: the PDF is written while the interface
// keeps turning and says that it saves, then says where the file is.
// Written on the interface's thread, nine pages held it 1.3 s on a loaded
// machine, with no word of the wait or of the file.
TEST_F(TShellFixture, guardarWritesThePdfAsideAndSaysWhereItIs)
{
    start();
    openThroughDialog(studyId);
    TFormStudy* study = window->activeStudyWindow();
    ASSERT_NE(study, nullptr);
    const std::string folder = temp.file("informes");
    std::filesystem::create_directories(folder);
    const struct {
        const char* kind;
        bool ecg;
    } cases[] = {{"stress report", false}, {"ECG report", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TFrameReportView* view = reportOfKind(*window, *study, c.ecg);
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->report, nullptr);
        const QString pdf = QString::fromStdString(folder) + "/" + QString::fromUtf8(c.kind) + ".pdf";
        // The interface's turns from the file's choice until the command is
        // done, and what the view says meanwhile.
        bool saving = false;
        int turns = 0;
        QString said;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (!saving) return;
            ++turns;
            if (!view->lbPreparing->isHidden()) said = view->lbPreparing->text();
        });
        ticker.start(5);
        std::optional<TTurnClock> held;
        dialogs.expect([&](QDialog& d) {
            static_cast<QFileDialog&>(d).selectFile(pdf);
            saving = true;
            held.emplace();
            return QDialog::Accepted;
        });
        QElapsedTimer clock;
        clock.start();
        view->findChild<QAction*>("ActionSave")->trigger();
        saving = false;
        ASSERT_TRUE(QFile::exists(pdf));
        ASSERT_TRUE(held.has_value());
        std::printf("%s: written in %lld ms; the interface turned %d times meanwhile, held %.0f ms at the most\n",
                    c.kind, static_cast<long long>(clock.elapsed()), turns, held->longestMs());
        EXPECT_GT(turns, 0) << "the PDF was written on the interface's thread";
        EXPECT_EQ(said, QString::fromUtf8("Guardando el informe…"));
        EXPECT_TRUE(view->lbPreparing->isHidden());
        EXPECT_FALSE(view->lbSaved->isHidden());
        EXPECT_EQ(view->lbSaved->text(), "Informe guardado en " + pdf);
        EXPECT_TRUE(QString::fromStdString(pdftools::text(pdf.toStdString())).contains(QStringLiteral("Iriarte")));
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

// Reports written in English on a Spanish interface: the print job's name
// and the PDF's title, saved and printed, are the report's words, for both
// report kinds.
TEST_F(TShellFixture, thePrintJobAndThePdfTitleSpeakTheReportsLanguage)
{
    ASSERT_TRUE(std::filesystem::exists(i18n::localeFolder() + "/en/LC_MESSAGES/default.mo")) << "catalogues not built";
    const TTestPrintSystem printers({"Consultorio"});
    config().setConfig("language/report", "en");
    start();
    openThroughDialog(studyId);
    TFormStudy* study = window->activeStudyWindow();
    ASSERT_NE(study, nullptr);
    const std::string folder = temp.file("informes");
    std::filesystem::create_directories(folder);
    const struct {
        const char* kind;
        bool ecg;
    } cases[] = {{"stress report", false}, {"ECG report", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TFrameReportView* view = reportOfKind(*window, *study, c.ecg);
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->report, nullptr);
        const std::string pdf = folder + "/" + c.kind + ".pdf";
        dialogs.expect([&](QDialog& d) {
            static_cast<QFileDialog&>(d).selectFile(QString::fromStdString(pdf));
            return QDialog::Accepted;
        });
        view->findChild<QAction*>("ActionSave")->trigger();
        ASSERT_TRUE(QFile::exists(QString::fromStdString(pdf)));
        EXPECT_EQ(pdfTitle(pdf), QString("Report Orvanta Zurizarozu")) << "the saved PDF's title";

        const size_t handed = printers.printed().size();
        dialogs.expect([](QDialog& d) { return TScriptedDialogs::acceptThroughDialog(listed(d)); });
        view->findChild<QAction*>("ActionPrint")->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return printers.printed().size() > handed; }, 30000));
        const TTestPrintSystem::TPrinted job = printers.printed().back();
        EXPECT_EQ(job.job.title, QString("Iriarte Goñi Marta - Zurizarozu report")) << "the print job's name";
        const std::string jobPdf = temp.file("trabajo.pdf");
        {
            QFile out(QString::fromStdString(jobPdf));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(job.pdf);
        }
        EXPECT_EQ(pdfTitle(jobPdf), QString("Iriarte Goñi Marta - Zurizarozu report")) << "the printed PDF's title";
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}
