// A prepared report on its way to the print system: the pages the print
// dialog asked for, at the scale they were designed, and what the operator
// hears when the print system does not print them.
#include "platform/i18n/Translation.h"
#include "platform/qt/PrintSystem.h"
#include "platform/qt/QtText.h"
#include "reports/engine/TfrPrintDialog.h"
#include "reports/engine/TfrPreview.h"
#include "reports/engine/TfrObjectRegistry.h"
#include "reports/engine/TfrPrinting.h"
#include "reports/engine/TfrReport.h"
#include "reports/engine/TfrView.h"
#include "support/Built.h"
#include "support/PdfTools.h"
#include "support/Sanitized.h"
#include "support/TempDir.h"
#include "support/qt/PrintDialogSteps.h"
#include "support/qt/TFakePrintService.h"
#include "support/qt/TPrintServiceWire.h"
#include "support/qt/TPrivateCupsd.h"
#include "support/qt/TScriptedDialogs.h"
#include "support/qt/TScriptedMessages.h"
#include "support/qt/TTestPrintSystem.h"
#include "support/qt/TurnClock.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPageRanges>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kSheetWords[] = {"Primera", "Segunda", "Tercera", "Cuarta", "Quinta"};

// Five sheets, each saying which it is.
TfrReport& fiveSheets(TfrReport& report)
{
    QString pages;
    for (const char* word : kSheetWords) {
        if (!pages.isEmpty()) pages += ",";
        pages += QStringLiteral(R"({"objects": [{"class": "TfrMemoView", "name": "Which", "x": 100, "y": 100, "w": 300,
                                   "h": 40, "text": ["%1"]}]})")
                     .arg(word);
    }
    report.loadFromJson(QStringLiteral(R"({"title": "Informe", "pages": [%1]})").arg(pages).toUtf8());
    report.prepareReport();
    return report;
}

// The print dialog as the operator leaves it: the pages typed in its page
// list ("3,5"), or all of them, and odd or even ones only; then its own
// Imprimir, so its checks run.
TScriptedDialogs::TStep choosePages(const QString& list, frprint::TPageSet set = frprint::TPageSet::All)
{
    return [list, set](QDialog& dialog) {
        TfrPrintDialog& print = listed(dialog);
        if (!list.isEmpty()) {
            print.rbPageList->setChecked(true);
            print.edPageList->setText(list);
        }
        print.cbPageSet->setCurrentIndex(set == frprint::TPageSet::All ? 0 : set == frprint::TPageSet::Odd ? 1 : 2);
        return TScriptedDialogs::acceptThroughDialog(dialog);
    };
}

// The job's PDF as a file of its own, for poppler's tools.
std::string keep(const TTempDir& dir, const QByteArray& pdf, const std::string& name)
{
    const std::string path = dir.file(name);
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::WriteOnly)) file.write(pdf);
    return path;
}

// Which pages of a page set, for the messages.
std::string named(frprint::TPageSet set)
{
    return set == frprint::TPageSet::All ? "all pages" : set == frprint::TPageSet::Odd ? "odd pages" : "even pages";
}

bool heardBack(const TScriptedMessages& messages, int count)
{
    return QTest::qWaitFor([&] { return static_cast<int>(messages.asked().size()) >= count; }, 15000);
}

// The program closes afterMs from now, as its main window does: what it
// says of the prints still on their way is said before this returns. How
// long it took.
qint64 closeProgram(int afterMs = 0)
{
    QTimer::singleShot(afterMs, qApp, [] { QCoreApplication::quit(); });
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::exec();
    return clock.elapsed();
}

}  // namespace

TEST(ReportPrinting, thePageListPrintsEveryPageAskedForOnce)
{
    const TTestPrintSystem printers({"Consultorio"});
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TTempDir dir;
    TfrReport report;
    fiveSheets(report);
    struct TCase {
        const char* list;
        frprint::TPageSet set;
        std::vector<int> pages;
    };
    // Odd and even are the report's page numbers, also with a page list.
    const TCase cases[] = {{"3,5", frprint::TPageSet::All, {3, 5}},      {"1,3", frprint::TPageSet::All, {1, 3}},
                           {"2-4", frprint::TPageSet::All, {2, 3, 4}},   {"5,4,5", frprint::TPageSet::All, {4, 5}},
                           {"", frprint::TPageSet::All, {1, 2, 3, 4, 5}}, {"2-5", frprint::TPageSet::Odd, {3, 5}},
                           {"2-5", frprint::TPageSet::Even, {2, 4}},     {"", frprint::TPageSet::Even, {2, 4}},
                           {"1,2,4", frprint::TPageSet::Odd, {1}}};
    size_t handed = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE("page list \"" + std::string(c.list) + "\", " + named(c.set));
        dialogs.expect(choosePages(c.list, c.set));
        ASSERT_TRUE(frprint::printWithDialog(report, nullptr, "Pérez Juan - Informe"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return printers.printed().size() > handed; }, 15000));
        const TTestPrintSystem::TPrinted job = printers.printed()[handed++];
        EXPECT_EQ(job.job.title, QString("Pérez Juan - Informe")) << "named in the queue by what it is";
        // What the print service prints of the PDF: it would pick again by
        // any page list or odd and even pages it were told.
        const std::string pdf = keep(dir, job.pdf, "job.pdf");
        const std::vector<int> printed = TTestPrintSystem::pagesPrinted(job.job, pdftools::pageCount(pdf));
        ASSERT_EQ(printed.size(), c.pages.size());
        for (size_t k = 0; k < c.pages.size(); ++k) {
            const std::string text = pdftools::text(pdf, printed[k]);
            EXPECT_THAT(text, ::testing::HasSubstr(kSheetWords[c.pages[k] - 1])) << "printed page " << k + 1;
        }
    }
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join(" | ").toStdString();
}

// A page choice that leaves nothing to print keeps the dialog open and says
// why; the page list is read as the report's page numbers.
TEST(ReportPrinting, aPageChoiceThatPrintsNothingIsSaid)
{
    struct TCase {
        const char* list;
        frprint::TPageSet set;
        std::vector<int> sheets;
    };
    const TCase asked[] = {{"", frprint::TPageSet::All, {0, 1, 2, 3, 4}}, {"2-9", frprint::TPageSet::All, {1, 2, 3, 4}},
                           {"4-2", frprint::TPageSet::All, {}},           {"x", frprint::TPageSet::All, {}},
                           {"7", frprint::TPageSet::All, {}},             {"2", frprint::TPageSet::Odd, {}},
                           {"", frprint::TPageSet::Odd, {0, 2, 4}}};
    for (const TCase& c : asked)
        EXPECT_EQ(frprint::pagesAskedFor(c.list, c.set, 5), c.sheets) << "page list \"" << c.list << "\", " << named(c.set);

    const TTestPrintSystem printers({"Consultorio"});
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TfrReport report;
    fiveSheets(report);
    struct TSaid {
        const char* list;
        frprint::TPageSet set;
        const char* text;
    };
    const TSaid said[] = {{"7", frprint::TPageSet::All, "Escriba las páginas entre 1 y 5, por ejemplo 1-3,5."},
                          {"2", frprint::TPageSet::Odd, "No queda ninguna página para imprimir."}};
    for (const TSaid& c : said) {
        SCOPED_TRACE(c.list);
        messages.clear();
        int stayedOpen = -1;
        dialogs.expect([&](QDialog& dialog) {
            choosePages(c.list, c.set)(dialog);
            stayedOpen = dialog.isVisible() ? 1 : 0;
            return int(QDialog::Rejected);
        });
        EXPECT_FALSE(frprint::printWithDialog(report));
        EXPECT_EQ(stayedOpen, 1);
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.text)});
    }
    EXPECT_TRUE(printers.printed().empty());
}

// A page list that reaches past the report's end says what is cut before
// anything prints: the operator prints the rest, or goes back to the list.
TEST(ReportPrinting, aPageListPastTheEndSaysWhatIsCut)
{
    struct TBeyond {
        const char* list;
        int count;
        const char* beyond;
    };
    const TBeyond beyond[] = {{"3-42", 32, "33-42"}, {"3,40,5", 32, "40"}, {"30-35,40", 32, "33-35,40"},
                              {"1-32", 32, ""},      {"", 32, ""},         {"x", 32, ""}};
    for (const TBeyond& c : beyond)
        EXPECT_EQ(frprint::pagesBeyond(c.list, c.count), QString(c.beyond)) << "\"" << c.list << "\" of " << c.count;

    const TTestPrintSystem printers({"Consultorio"});
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TTempDir dir;
    TfrReport report;
    fiveSheets(report);
    const QString asked = QString::fromUtf8(
        "El informe termina en la página 5; lo pedido más allá (6-9) no se imprimirá. ¿Imprimir el resto?");
    // No: back to the page list, nothing printed.
    messages.answer(messages::mbNo);
    bool stayedOpen = false;
    dialogs.expect([&](QDialog& dialog) {
        choosePages("3-9")(dialog);
        stayedOpen = dialog.isVisible();
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(frprint::printWithDialog(report));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(messages.texts(), QStringList{asked});
    EXPECT_EQ(messages.asked().front().kind, messages::TKind::Confirmation);
    EXPECT_TRUE(printers.printed().empty());
    // Yes: the pages the report has.
    messages.clear();
    messages.answer(messages::mbYes);
    dialogs.expect(choosePages("3-9"));
    EXPECT_TRUE(frprint::printWithDialog(report));
    EXPECT_EQ(messages.texts(), QStringList{asked});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !printers.printed().empty(); }, 15000));
    const std::string pdf = keep(dir, printers.printed().front().pdf, "rest.pdf");
    ASSERT_EQ(pdftools::pageCount(pdf), 3);
    EXPECT_THAT(pdftools::text(pdf, 1), ::testing::HasSubstr("Tercera"));
    EXPECT_THAT(pdftools::text(pdf, 3), ::testing::HasSubstr("Quinta"));
}

// 1 mm of the design is 1 mm of paper: the bar from 100 to 400 report
// units (3.6 to the millimetre) ends 111.1 mm from the paper's edge, as in
// the saved PDF; spread over the paper's width in the page's own units the
// sheets printed half a percent larger (the bar's end at 111.7 mm, the 5 mm
// grid at 5.027 mm).
TEST(ReportPrinting, printedSheetsKeepTheDesignedScale)
{
    const TTestPrintSystem printers({"Consultorio"});
    TScriptedDialogs dialogs;
    TTempDir dir;
    TfrReport report;
    report.loadFromJson(QByteArray(R"({"title": "Informe", "pages": [{"objects": [
        {"class": "TfrMemoView", "name": "Bar", "x": 100, "y": 400, "w": 300, "h": 20, "fill": "#000000"}]}]})"));
    report.prepareReport();
    dialogs.expect(choosePages({}));
    ASSERT_TRUE(frprint::printWithDialog(report));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !printers.printed().empty(); }, 15000));
    const std::string pdf = keep(dir, printers.printed().front().pdf, "scale.pdf");
    // At 254 dpi a pixel is a tenth of a millimetre.
    pdftools::run("pdftoppm -r 254 -png -f 1 -l 1 " + pdftools::quoted(pdf) + " " + pdftools::quoted(dir.file("page")));
    const QImage page(QString::fromStdString(dir.file("page-1.png")));
    ASSERT_FALSE(page.isNull()) << "pdftoppm is not installed";
    const int row = static_cast<int>(410 / 3.6 * 10 + 0.5);
    int first = -1;
    int last = -1;
    for (int y = row - 3; y <= row + 3; ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128) {
                if (first < 0 || x < first) first = x;
                last = std::max(last, x);
            }
    ASSERT_GE(first, 0) << "no bar near " << row;
    EXPECT_NEAR(first, 100 / 3.6 * 10, 2.0) << "tenths of a millimetre";
    EXPECT_NEAR(last, 400 / 3.6 * 10, 2.0) << "tenths of a millimetre";
}

// After the dialog the print system says no: the operator reads that the
// report was not printed and why, in the interface's language.
TEST(ReportPrinting, aPrintThatFailsAfterTheDialogIsSaid)
{
    TTestPrintSystem printers({"Consultorio"});
    TScriptedDialogs dialogs;
    TfrReport report;
    fiveSheets(report);
    struct TCase {
        printsystem::TAnswer answer;
        const char* es;
        const char* en;
    };
    const TCase cases[] = {
        {printsystem::TAnswer::Refused, "No se imprimió el informe. La impresora Consultorio no acepta trabajos.",
         "The report was not printed. The printer Consultorio is not accepting jobs."},
        {printsystem::TAnswer::NotAnswering, "No se imprimió el informe. El servicio de impresión no responde.",
         "The report was not printed. The print service is not responding."},
        {printsystem::TAnswer::PrinterGone, "No se imprimió el informe. La impresora Consultorio ya no está instalada.",
         "The report was not printed. The printer Consultorio is no longer installed."},
    };
    ASSERT_BUILT(built::catalogue("en"));
    for (const TCase& c : cases) {
        for (const char* language : {"es", "en"}) {
            SCOPED_TRACE(language);
            i18n::setLanguage(language);
            TScriptedMessages messages;
            printers.answer(c.answer);
            dialogs.expect(choosePages("2"));
            EXPECT_TRUE(frprint::printWithDialog(report)) << "handed over";
            ASSERT_TRUE(heardBack(messages, 1));
            EXPECT_EQ(messages.texts().front(), QString::fromUtf8(std::string(language) == "es" ? c.es : c.en));
            EXPECT_EQ(messages.asked().front().kind, messages::TKind::Warning);
        }
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

namespace {

// What the program may hold the interface at most while the print system's
// thread waits on a print service: far above a turn of the event loop (tens
// of milliseconds, a few hundred under the sanitizer), far below a wait on a
// print service that does not answer (seconds, a minute or more).
constexpr double kWaitedAtMostMs = 2000;

// What the interface thread may work without a turn of its loop while a
// job is handed over: far above copying the sheets (a few milliseconds), far
// below drawing them there (most of a second for thirty dense pages, several
// times that under the sanitizer).
constexpr double kWorkedAtMostMs = kSanitized ? 600 : 200;

// What the program may hold it meanwhile, working or waiting: far above what
// a disk or memory busy with other programs makes of the hand-over, far below
// a wait there on the print service (seconds).
constexpr double kHeldAtMostMs = kSanitized ? 3000 : 1500;

// A print service at a loopback address that takes every connection and
// never answers, as cupsd stopped with kill -STOP; the real print system's
// client reaches it through CUPS_SERVER for the object's lifetime.
class TSilentPrintService {
public:
    TSilentPrintService()
    {
        if (const char* server = std::getenv("CUPS_SERVER")) before = server;
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The kernel completes the connections in the backlog: nothing
        // here ever reads or answers them.
        listening = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    listen(listener, 16) == 0 && getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0;
        setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(ntohs(address.sin_port))).c_str(), 1);
    }
    ~TSilentPrintService()
    {
        // Closed, the connections waiting in it are reset: the print
        // system's thread is freed before the next test.
        if (listener >= 0) close(listener);
        printsystem::settle(20000);
        if (before) setenv("CUPS_SERVER", before->c_str(), 1);
        else unsetenv("CUPS_SERVER");
    }
    TSilentPrintService(const TSilentPrintService&) = delete;
    TSilentPrintService& operator=(const TSilentPrintService&) = delete;

    bool ready() const { return listening; }

private:
    int listener = -1;
    bool listening = false;
    std::optional<std::string> before;
};

}  // namespace

// The report's print command on a print service that never answers, through
// the real print system's client: the dialog opens at once saying that the
// printers are being asked for, then that the print service does not
// answer, and its Imprimir says so again. Also when the print system's
// thread is still busy with a strip for the same service, so that the list
// comes after the time the dialog waits for it. The user-interface thread
// keeps turning throughout.
TEST(ReportPrinting, theDialogOpensAtOnceOnAPrintServiceThatNeverAnswers)
{
    const TSilentPrintService service;
    ASSERT_TRUE(service.ready());
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TfrReport report;
    fiveSheets(report);
    TfrPreview preview;
    preview.setReport(&report);
    TTempDir dir;
    const std::string silent = std::getenv("CUPS_SERVER");
    struct TCase {
        const char* what;
        std::string server;
        bool stripFirst;
    };
    // A stopped print service (nothing at its socket) answers at once, and
    // is said as one that does not answer, never as a missing printer.
    const TCase cases[] = {{"stopped", dir.file("stopped.sock"), false},
                           {"never answers", silent, false},
                           {"never answers, the print system's thread busy with a strip", silent, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("CUPS_SERVER", c.server.c_str(), 1);
        const bool stripFirst = c.stripFirst;
        messages.clear();
        std::optional<printsystem::TReply> strip;
        if (stripFirst) frprint::printDirect(report, {0}, "Trazado", [&](const printsystem::TReply& reply) { strip = reply; });
        QString askingText, neverCameText;
        bool askingShown = false, printDisabled = false, stayedOpen = false;
        int printersOffered = -1;
        QStringList saidOnPrint;
        dialogs.expect([&](QDialog& dialog) {
            auto& print = dynamic_cast<TfrPrintDialog&>(dialog);
            askingShown = print.asking() && print.lbPrinterState->isVisible();
            askingText = print.lbPrinterState->text();
            printDisabled = !print.btPrint->isEnabled();
            listed(print);
            neverCameText = print.lbPrinterState->isVisible() ? print.lbPrinterState->text() : QString();
            printersOffered = print.cbPrinter->count();
            TScriptedDialogs::acceptThroughDialog(print);
            stayedOpen = print.isVisible();
            saidOnPrint = messages.texts();
            return int(QDialog::Rejected);
        });
        const TTurnClock turns;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(preview.print());
        const qint64 dialogOpenMs = clock.elapsed();
        EXPECT_TRUE(dialogs.allRun()) << "the print dialog opened";
        EXPECT_TRUE(askingShown);
        EXPECT_EQ(askingText, QString("Pidiendo la lista de impresoras al servicio de impresión…"));
        EXPECT_TRUE(printDisabled) << "Imprimir before the printers are known";
        EXPECT_EQ(neverCameText, QString("El servicio de impresión no responde."));
        EXPECT_EQ(printersOffered, 0);
        EXPECT_TRUE(stayedOpen) << "Imprimir with no printer to print on";
        EXPECT_EQ(saidOnPrint, QStringList{"El servicio de impresión no responde."});
        // The dialog waits for the list as long as it may, and a busy
        // machine adds a little; a dialog waiting on the print service
        // itself stays open for a minute or more.
        EXPECT_LT(dialogOpenMs, printsystem::kAnswerLimitMs + 10000) << "milliseconds the dialog was open";
        EXPECT_LT(turns.longestHeldMs(), kWaitedAtMostMs) << "milliseconds the user-interface thread was held";
        std::printf("longest event-loop gap %.0f ms (held %.0f ms), dialog open %lld ms\n", turns.longestMs(),
                    turns.longestHeldMs(), static_cast<long long>(dialogOpenMs));
        if (stripFirst) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return strip.has_value(); }, 15000));
            EXPECT_EQ(strip.value_or(printsystem::TReply{}).answer, printsystem::TAnswer::NotAnswering);
        }
    }
}

// Imprimir hands a long report over without drawing it: its sheets are
// copied and written on the print system's thread, as the automatic strips
// are, and the job reaches the print service. Drawn on the user-interface
// thread, thirty dense pages held it for most of a second.
TEST(ReportPrinting, imprimirHandsALongReportOverWithoutDrawingIt)
{
    TTempDir dir;
    TFakePrintService service(dir.path().string(), {"Consultorio"}, "Consultorio");
    ASSERT_TRUE(service.ready());
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    QString pages;
    for (int p = 0; p < 30; ++p) {
        QString objects;
        for (int row = 0; row < 60; ++row)
            for (int column = 0; column < 4; ++column) {
                if (!objects.isEmpty()) objects += ",";
                objects += QStringLiteral(R"({"class": "TfrMemoView", "name": "M%1_%2", "x": %3, "y": %4, "w": 170,
                                            "h": 16, "frame": {"sides": "TLBR"}, "text": ["Página %5 fila %1 columna %2 ST -1,25 mm"]})")
                               .arg(row)
                               .arg(column)
                               .arg(40 + column * 180)
                               .arg(40 + row * 17)
                               .arg(p + 1);
            }
        if (!pages.isEmpty()) pages += ",";
        pages += QStringLiteral(R"({"objects": [%1]})").arg(objects);
    }
    TfrReport report;
    report.loadFromJson(QStringLiteral(R"({"title": "Informe", "pages": [%1]})").arg(pages).toUtf8());
    report.prepareReport();
    ASSERT_EQ(report.preparedPageCount(), 30);
    TfrPreview preview;
    preview.setReport(&report);
    // From the press until the print command is done.
    std::optional<TTurnClock> fromImprimir;
    dialogs.expect([&](QDialog& dialog) {
        TfrPrintDialog& print = listed(dialog);
        fromImprimir.emplace();
        return TScriptedDialogs::acceptThroughDialog(print);
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(preview.print());
    QTest::qWait(50);
    ASSERT_TRUE(fromImprimir.has_value());
    const double heldByImprimir = fromImprimir->longestHeldMs();
    const double workedByImprimir = fromImprimir->longestWorkMs();
    const qint64 afterImprimir = clock.elapsed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.jobs().empty(); }, 30000)) << "the job reached the print service";
    EXPECT_EQ(service.jobs().front().printer, "Consultorio");
    std::printf("Imprimir held the user-interface thread %.0f ms without a turn; the job reached the print service "
                "%lld ms after the command\n",
                heldByImprimir, static_cast<long long>(clock.elapsed()));
    EXPECT_LT(workedByImprimir, kWorkedAtMostMs) << "milliseconds Imprimir worked the user-interface thread without a turn";
    EXPECT_LT(heldByImprimir, kHeldAtMostMs) << "milliseconds Imprimir held the user-interface thread without a turn";
    EXPECT_LT(afterImprimir, 20000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return printsystem::settle(0); }, 20000));
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join(" | ").toStdString();
}

namespace {

// Ends the program, saying why, when the user-interface thread has not come
// back within the limit: a print road that waits on a print service that
// hangs would otherwise hold the test for minutes.
class TWatchdog {
public:
    TWatchdog(int seconds, const char* what)
        : watching([this, seconds, what] {
              std::unique_lock<std::mutex> wait(lock);
              if (!ended.wait_for(wait, std::chrono::seconds(seconds), [&] { return done; })) {
                  std::fprintf(stderr, "\n%s: still held after %d s\n", what, seconds);
                  std::_Exit(1);
              }
          })
    {
    }
    ~TWatchdog()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            done = true;
        }
        ended.notify_all();
        watching.join();
    }
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

private:
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread watching;
};

}  // namespace

// The print service answers while the dialog opens and hangs before its
// Imprimir is pressed (cupsd stopped with kill -STOP): the real print
// system's client, through the real dialog's accept. The program is never
// held longer than the printer list may hold it, and the operator then
// hears that the print service does not answer.
TEST(ReportPrinting, aPrintServiceThatHangsWhileTheDialogIsOpenNeverHoldsTheProgram)
{
    TTempDir dir;
    TFakePrintService service(dir.path().string(), {"Consultorio"}, "Consultorio");
    ASSERT_TRUE(service.ready());
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TfrReport report;
    fiveSheets(report);
    dialogs.expect([&](QDialog& dialog) {
        listed(dialog);
        service.hang();
        return TScriptedDialogs::acceptThroughDialog(dialog);
    });
    QElapsedTimer clock;
    clock.start();
    {
        const TWatchdog watchdog(20, "printing with the dialog on a print service that hangs");
        EXPECT_TRUE(frprint::printWithDialog(report, nullptr, "Pérez Juan - Informe"));
    }
    EXPECT_LT(clock.elapsed(), printsystem::kAnswerLimitMs) << "milliseconds the interface was held";
    EXPECT_TRUE(dialogs.allRun());
    ASSERT_TRUE(heardBack(messages, 1));
    EXPECT_EQ(messages.texts(), QStringList{"No se imprimió el informe. El servicio de impresión no responde."});
    EXPECT_TRUE(service.jobs().empty());
}

// The default printer deleted, with others left: nothing prints on a
// printer nobody chose. A strip is not printed and the operator is told as
// for no printer; the dialog offers the printers with none chosen.
TEST(ReportPrinting, withoutADefaultPrinterNothingPrintsUnchosen)
{
    TTempDir dir;
    TFakePrintService service(dir.path().string(), {"Consultorio", "Sala"}, "Sala");
    ASSERT_TRUE(service.ready());
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TfrReport report;
    fiveSheets(report);
    const auto printDirect = [&] {
        std::optional<printsystem::TReply> heard;
        frprint::printDirect(report, {0}, "Pérez Juan - Trazado de ECG", [&](const printsystem::TReply& reply) { heard = reply; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return heard.has_value(); }, 20000));
        return heard.value_or(printsystem::TReply{printsystem::TAnswer::Failed, {}, "no answer"});
    };
    printsystem::TReply reply = printDirect();
    EXPECT_EQ(reply.answer, printsystem::TAnswer::Done);
    ASSERT_EQ(service.jobs().size(), 1u);
    EXPECT_EQ(service.jobs().front().printer, "Sala") << "the default printer";

    service.setDefault("");
    reply = printDirect();
    EXPECT_EQ(reply.answer, printsystem::TAnswer::NoDefault);
    EXPECT_EQ(printsystem::failureText(printsystem::TPaper::Strip, reply), QString("No hay ninguna impresora predeterminada."));
    EXPECT_EQ(service.jobs().size(), 1u) << "sent to " << service.jobs().back().printer;

    QStringList offered;
    QString chosen = "?";
    dialogs.expect([&](QDialog& dialog) {
        TfrPrintDialog& print = listed(dialog);
        for (int i = 0; i < print.cbPrinter->count(); ++i) offered << print.cbPrinter->itemText(i);
        chosen = print.cbPrinter->currentText();
        return TScriptedDialogs::acceptThroughDialog(dialog);
    });
    EXPECT_FALSE(frprint::printWithDialog(report));
    EXPECT_EQ(offered, (QStringList{"Consultorio", "Sala"}));
    EXPECT_EQ(chosen, QString());
    EXPECT_EQ(messages.texts(), QStringList{"Elija la impresora."});
    EXPECT_EQ(service.jobs().size(), 1u);
}

// The note under the printers says they are being asked for while the
// print system has not listed them; once they come it goes, and the room
// it took with it: the dialog is no higher than what it shows needs.
TEST(ReportPrinting, theNoteOfPrintersAskedForGoesWithItsRoom)
{
    TTestPrintSystem printers({"Consultorio", "Sala"});
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TfrReport report;
    fiveSheets(report);
    printers.hold(std::chrono::seconds(30));
    bool asking = false;
    int heightAsking = 0, heightListed = 0, needed = 0;
    dialogs.expect([&](QDialog& dialog) {
        auto& print = dynamic_cast<TfrPrintDialog&>(dialog);
        QTest::qWait(20);
        asking = print.asking() && print.lbPrinterState->isVisible();
        heightAsking = print.height();
        printers.letGo();
        listed(print);
        EXPECT_TRUE(QTest::qWaitFor([&] { return print.cbPrinter->count() == 2; }, 10000)) << "the list came";
        QTest::qWait(20);
        EXPECT_FALSE(print.lbPrinterState->isVisible()) << print.lbPrinterState->text().toStdString();
        heightListed = print.height();
        QLayout& layout = *print.layout();
        needed = layout.hasHeightForWidth() ? layout.totalHeightForWidth(print.width()) : layout.totalSizeHint().height();
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(frprint::printWithDialog(report));
    EXPECT_TRUE(asking) << "the note said the printers are asked for";
    EXPECT_LT(heightListed, heightAsking) << "pixels of the dialog, the note shown and gone";
    EXPECT_LE(heightListed, needed) << "pixels of the dialog left empty where the note was";
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join(" | ").toStdString();
}

// A list of printers that comes after the dialog said the print service
// does not answer chooses the default printer, as a list in time does, and
// its Imprimir prints there.
TEST(ReportPrinting, aLateListOfPrintersChoosesTheDefaultOne)
{
    TTestPrintSystem printers({"Sala", "Consultorio"});
    printers.setDefault("Consultorio");
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TfrReport report;
    fiveSheets(report);
    printers.hold(std::chrono::seconds(30));
    QString saidFirst, chosen;
    dialogs.expect([&](QDialog& dialog) {
        TfrPrintDialog& print = listed(dialog);
        saidFirst = print.lbPrinterState->text();
        printers.letGo();
        EXPECT_TRUE(QTest::qWaitFor([&] { return print.cbPrinter->count() == 2; }, 10000)) << "the list came";
        chosen = print.printer();
        EXPECT_FALSE(print.lbPrinterState->isVisible()) << print.lbPrinterState->text().toStdString();
        return TScriptedDialogs::acceptThroughDialog(print);
    });
    EXPECT_TRUE(frprint::printWithDialog(report));
    EXPECT_EQ(saidFirst, QString("El servicio de impresión no responde."));
    EXPECT_EQ(chosen, QString("Consultorio"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !printers.printed().empty(); }, 15000));
    EXPECT_EQ(printers.printed().front().job.printer, QString("Consultorio"));
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join(" | ").toStdString();
}

// The print service hangs as the print dialog opens (cupsd stopped with
// kill -STOP) and comes back after the time the dialog waits for the list
// (kill -CONT): the list that comes late chooses the default printer. Asked
// while the service hangs, the default goes unanswered and the printers are
// listed when it comes back, none marked the default; the default is asked
// again. A strip printed while the service hangs (at a stage's end) prints
// on the default printer once the service is back, or says that the print
// service does not answer: never that there is no default printer.
TEST(ReportPrinting, aPrintServiceThatHangsForSecondsStillPrintsOnTheDefault)
{
    TTempDir dir;
    TPrivateCupsd cups(dir.path().string());
    if (!cups.missing().empty()) GTEST_SKIP() << cups.missing();
    ASSERT_TRUE(cups.failure().empty()) << cups.failure();
    ASSERT_TRUE(cups.addPdfQueue("Sala", false)) << cups.log();
    ASSERT_TRUE(cups.addPdfQueue("Consultorio", true)) << cups.log();
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TfrReport report;
    fiveSheets(report);
    // As the operator found it: back 7.5 s after the dialog opened.
    const int backAfterMs = printsystem::kAnswerLimitMs + 2500;
    QString chosen;
    int offered = 0;
    QElapsedTimer clock;
    dialogs.expect([&](QDialog& dialog) {
        TfrPrintDialog& print = listed(dialog);
        QTest::qWait(static_cast<int>(std::max<qint64>(0, backAfterMs - clock.elapsed())));
        EXPECT_TRUE(cups.resume());
        (void)QTest::qWaitFor([&] { return !print.printer().isEmpty(); }, 30000);
        chosen = print.printer();
        offered = print.cbPrinter->count();
        return TScriptedDialogs::acceptThroughDialog(print);
    });
    ASSERT_TRUE(cups.hang());
    clock.start();
    frprint::printWithDialog(report, nullptr, "Pérez Juan - Informe");
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(chosen, QString("Consultorio")) << "the default printer";
    ASSERT_TRUE(printsystem::settle(60000));
    QCoreApplication::sendPostedEvents();  // the answers posted before the print thread settled
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join(" | ").toStdString();

    // As at "Próxima etapa": slow for 6.6 s.
    ASSERT_TRUE(cups.hang());
    std::optional<printsystem::TReply> heard;
    frprint::printDirect(report, {0}, "Pérez Juan - Trazado de ECG", [&](const printsystem::TReply& reply) { heard = reply; });
    QTest::qWait(6600);
    EXPECT_TRUE(cups.resume());
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.has_value(); }, 60000));
    if (heard->answer == printsystem::TAnswer::Done) {
        EXPECT_EQ(heard->printer, QString("Consultorio"));
    } else {
        EXPECT_EQ(printsystem::failureText(printsystem::TPaper::Strip, *heard),
                  QString("No se imprimió el trazado. El servicio de impresión no responde."));
    }
}

// The print service lists the printers but does not say in time which is
// the default one, through the real print system's client: a strip says
// that the print service does not answer, never that there is no default
// printer; the dialog shows the printers, says that it asks for the
// default, its Imprimir with none chosen says why, and once the service
// names the default it is chosen and printed on.
TEST(ReportPrinting, aDefaultPrinterNotNamedInTimeIsAskedAgain)
{
    TTempDir dir;
    TFakePrintService service(dir.path().string(), {"Sala", "Consultorio"}, "Consultorio");
    ASSERT_TRUE(service.ready());
    service.holdDefault(true);
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TfrReport report;
    fiveSheets(report);
    std::optional<printsystem::TReply> heard;
    frprint::printDirect(report, {0}, "Pérez Juan - Trazado de ECG", [&](const printsystem::TReply& reply) { heard = reply; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.has_value(); }, 60000));
    EXPECT_EQ(printsystem::failureText(printsystem::TPaper::Strip, *heard),
              QString("No se imprimió el trazado. El servicio de impresión no responde."));
    EXPECT_TRUE(service.jobs().empty());

    QString under, chosenFirst, chosen;
    QStringList saidOnPrint;
    bool stayedOpen = false;
    dialogs.expect([&](QDialog& dialog) {
        TfrPrintDialog& print = listed(dialog);
        EXPECT_TRUE(QTest::qWaitFor([&] { return print.cbPrinter->count() == 2; }, 60000)) << "the list came";
        under = print.lbPrinterState->isVisible() ? print.lbPrinterState->text() : QString();
        chosenFirst = print.printer();
        TScriptedDialogs::acceptThroughDialog(print);
        stayedOpen = print.isVisible();
        saidOnPrint = messages.texts();
        service.holdDefault(false);
        (void)QTest::qWaitFor([&] { return !print.printer().isEmpty(); }, 60000);
        chosen = print.printer();
        return TScriptedDialogs::acceptThroughDialog(print);
    });
    EXPECT_TRUE(frprint::printWithDialog(report, nullptr, "Pérez Juan - Informe"));
    EXPECT_EQ(under, QString::fromUtf8("Pidiendo la impresora predeterminada al servicio de impresión…"));
    EXPECT_EQ(chosenFirst, QString());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(saidOnPrint, QStringList{"El servicio de impresión no responde. Elija la impresora."});
    EXPECT_EQ(chosen, QString("Consultorio"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.jobs().empty(); }, 30000));
    EXPECT_EQ(service.jobs().front().printer, "Consultorio");
}

// A printer that does not accept jobs (cupsreject), through the real print
// system's client: a strip and a report from the dialog are each said as
// refused, and neither is sent to it. Whether it accepts is read off the
// print service's list of printers while that list is still there.
TEST(ReportPrinting, aPrinterThatRefusesJobsIsSaidAndSentNothing)
{
    TTempDir dir;
    TFakePrintService service(dir.path().string(), {"Consultorio", "Sala"}, "Consultorio");
    ASSERT_TRUE(service.ready());
    service.refuse("Consultorio");
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TfrReport report;
    fiveSheets(report);
    std::optional<printsystem::TReply> heard;
    frprint::printDirect(report, {0}, "Pérez Juan - Trazado de ECG", [&](const printsystem::TReply& reply) { heard = reply; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.has_value(); }, 20000));
    EXPECT_EQ(printsystem::failureText(printsystem::TPaper::Strip, *heard),
              QString("No se imprimió el trazado. La impresora Consultorio no acepta trabajos."));

    dialogs.expect(choosePages({}));
    EXPECT_TRUE(frprint::printWithDialog(report, nullptr, "Pérez Juan - Informe"));
    ASSERT_TRUE(heardBack(messages, 1));
    EXPECT_EQ(messages.texts(), QStringList{"No se imprimió el informe. La impresora Consultorio no acepta trabajos."});
    EXPECT_EQ(service.refused(), 0) << "jobs sent to the printer that refuses them";
    EXPECT_TRUE(service.jobs().empty());
}

// Jobs still queued when a test's print system goes are answered by it
// first, however slow it is: none reaches what is installed in its place.
TEST(ReportPrinting, aTestPrintSystemOutlivesEveryJobHandedToIt)
{
    TfrReport report;
    fiveSheets(report);
    std::optional<TTestPrintSystem> printers;
    printers.emplace(QStringList{"Consultorio"});
    printers->slowDown(std::chrono::milliseconds(20));
    int answered = 0;
    for (int i = 0; i < 4; ++i) frprint::printDirect(report, {i}, "Trazado", [&](const printsystem::TReply&) { ++answered; });
    printers.reset();
    EXPECT_TRUE(printsystem::settle(0)) << "jobs left for a print system that is gone";
    // The same place holds the next print system: a job that outlived the
    // first would land here.
    printers.emplace(QStringList{"Otra"});
    EXPECT_TRUE(printsystem::settle(10000));
    EXPECT_TRUE(printers->printed().empty()) << printers->printed().size() << " jobs reached the next print system";
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered == 4; }, 5000));
}

// The same for the test's print service that the real print system's
// client reaches: jobs handed to the print system while it is there are
// answered by it before it goes, however soon after the test ends, never
// said as not printed by a service that vanished under them (in the next
// test, over its messages).
TEST(ReportPrinting, aTestPrintServiceOutlivesEveryJobHandedToIt)
{
    TTempDir dir;
    TfrReport report;
    fiveSheets(report);
    std::optional<TFakePrintService> service;
    service.emplace(dir.path().string(), std::vector<std::string>{"Consultorio"}, "Consultorio");
    ASSERT_TRUE(service->ready());
    std::vector<printsystem::TReply> heard;
    for (int i = 0; i < 3; ++i)
        frprint::printDirect(report, {i}, "Trazado", [&](const printsystem::TReply& reply) { heard.push_back(reply); });
    service.reset();
    EXPECT_TRUE(printsystem::settle(0)) << "jobs left for a print service that is gone";
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() == 3; }, 20000)) << heard.size() << " answers";
    for (const printsystem::TReply& reply : heard) {
        EXPECT_EQ(reply.answer, printsystem::TAnswer::Done)
            << printsystem::failureText(printsystem::TPaper::Strip, reply).toStdString();
        EXPECT_EQ(reply.printer, QString("Consultorio"));
    }
}

// The program closes with a print still waiting on the print service: it
// waits a bounded time, then says what was not printed; a print that went
// through says nothing.
TEST(ReportPrinting, aPrintStillQueuedAtTheEndIsSaid)
{
    TTestPrintSystem printers({"Consultorio"});
    TScriptedMessages messages;
    TfrReport report;
    fiveSheets(report);
    bool heard = false;
    frprint::printDirect(report, {0}, "Pérez Juan - Informe", [&](const printsystem::TReply&) { heard = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard; }, 15000));
    closeProgram();
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join(" | ").toStdString();

    printers.hold();
    heard = false;
    frprint::printDirect(report, {1}, "Pérez Juan - Trazado de ECG", [&](const printsystem::TReply&) { heard = true; });
    const qint64 waited = closeProgram();
    EXPECT_GE(waited, printsystem::kExitWaitMs - 100);
    EXPECT_LT(waited, printsystem::kExitWaitMs + 3000);
    EXPECT_EQ(messages.texts(), QStringList{"Al cerrar el programa quedó sin imprimir:\nPérez Juan - Trazado de ECG \u2014 "
                                            "El servicio de impresión no responde."});
    printers.letGo();
    ASSERT_TRUE(printsystem::settle(10000));
    QCoreApplication::sendPostedEvents();  // the answers posted before the print thread settled
    EXPECT_FALSE(heard) << "what was said at the end is not said again";
    EXPECT_EQ(messages.asked().size(), 1u);
    EXPECT_EQ(printers.printed().size(), 1u) << "the strip said not printed went on to print";

    // A strip taken into the queue of a stopped printer while the program
    // closes prints once the printer is started: it is said as waiting,
    // never as not printed.
    printers.stop("Consultorio");
    printers.slowDown(std::chrono::milliseconds(1000));
    frprint::printDirect(report, {2}, "Pérez Juan - Trazado de ECG", [](const printsystem::TReply&) {});
    closeProgram();
    ASSERT_EQ(messages.asked().size(), 2u);
    EXPECT_EQ(messages.texts().back(),
              QString("Al cerrar el programa quedó esperando en la cola de impresión:\nPérez Juan - Trazado de ECG \u2014 "
                      "La impresora Consultorio está detenida: el trabajo espera en su cola hasta que la pongan en marcha."));

    // Nor is one let go to print as the print service stopped answering:
    // it may print when the service answers again.
    printers.start("Consultorio");
    printers.answer(printsystem::TAnswer::MayPrintLater);
    frprint::printDirect(report, {3}, "Pérez Juan - Trazado de ECG", [](const printsystem::TReply&) {});
    closeProgram();
    ASSERT_EQ(messages.asked().size(), 3u);
    EXPECT_EQ(messages.texts().back(),
              QString("Al cerrar el programa quedó a la espera del servicio de impresión:\nPérez Juan - Trazado de ECG "
                      "\u2014 El servicio de impresión no responde: puede imprimirse todavía cuando vuelva a responder."));
    printers.slowDown(std::chrono::milliseconds(0));
    std::optional<printsystem::TReply> strip;
    frprint::printDirect(report, {3}, "Pérez Juan - Trazado de ECG", [&](const printsystem::TReply& reply) { strip = reply; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.has_value(); }, 15000));
    EXPECT_EQ(printsystem::failureText(printsystem::TPaper::Strip, *strip),
              QString("El servicio de impresión no responde: el trazado puede imprimirse todavía cuando vuelva a "
                      "responder."));
}

namespace {

// Holds the print thread's drawing of every TGatedView while shut, as a
// busy computer still drawing a long report's sheets when the program
// closes; the screen's drawing never waits.
class TDrawingGate {
public:
    static TDrawingGate& instance()
    {
        static TDrawingGate gate;
        return gate;
    }
    void shut()
    {
        std::lock_guard<std::mutex> hold(lock);
        isShut = true;
        openAt = std::chrono::steady_clock::time_point::max();
    }
    void open()
    {
        std::lock_guard<std::mutex> hold(lock);
        isShut = false;
        opened.notify_all();
    }
    // Lets the drawings pass from after from now on, as a drawing that
    // takes that long on a busy machine.
    void openAfter(std::chrono::milliseconds after)
    {
        std::lock_guard<std::mutex> hold(lock);
        openAt = std::chrono::steady_clock::now() + after;
        opened.notify_all();
    }
    // A test that fails before it opens the gate is not held for ever.
    void pass()
    {
        std::unique_lock<std::mutex> wait(lock);
        ++held;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (isShut) {
            const auto until = std::min(giveUp, openAt);
            if (std::chrono::steady_clock::now() >= until) break;
            opened.wait_until(wait, until);
        }
        --held;
    }
    // Drawings waiting at the gate now.
    int waiting() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return held;
    }

private:
    mutable std::mutex lock;
    std::condition_variable opened;
    bool isShut = false;
    std::chrono::steady_clock::time_point openAt = std::chrono::steady_clock::time_point::max();
    int held = 0;
};

// Shut for its lifetime.
struct TShutGate {
    TShutGate() { TDrawingGate::instance().shut(); }
    ~TShutGate() { TDrawingGate::instance().open(); }
    TShutGate(const TShutGate&) = delete;
    TShutGate& operator=(const TShutGate&) = delete;
};

class TGatedView : public TfrView {
public:
    QString className() const override { return QStringLiteral("TGatedView"); }
    void draw(QPainter& painter, const TfrDrawContext& context) override
    {
        if (QThread::currentThread() != qApp->thread()) TDrawingGate::instance().pass();
        painter.fillRect(context.rect, Qt::black);
    }
};

// Two sheets, each with an object drawn through the gate.
TfrReport& gatedSheets(TfrReport& report)
{
    frRegisterObject("TGatedView", [] { return std::make_unique<TGatedView>(); });
    const QString sheet = QStringLiteral(R"({"objects": [{"class": "TfrMemoView", "name": "Which", "x": 100, "y": 100,
                                           "w": 300, "h": 40, "text": ["%1"]}, {"class": "TGatedView", "name": "Held",
                                           "x": 100, "y": 200, "w": 300, "h": 100}]})");
    report.loadFromJson(QStringLiteral(R"({"title": "Informe", "pages": [%1, %2]})")
                            .arg(sheet.arg("Primera"), sheet.arg("Segunda"))
                            .toUtf8());
    report.prepareReport();
    return report;
}

// How long the print thread draws the report's sheets as the program
// closes: no time, until the closing box is answered, or six of the eight
// seconds the close waits.
enum class TDrawing { Quick, UntilTheBox, MostOfTheWait };

// What holds the report and the strip after it as the program closes just
// after Imprimir.
struct TCloseAfterImprimir {
    const char* name;
    TDrawing drawing;
    // The print service hangs once the print dialog listed its printers.
    bool serviceHangs;
    // Why each of them did not print, as the closing box says it.
    const char* cause;
};

const char* const kStillDrawing =
    "El programa todavía estaba preparando sus hojas: no se envió nada a la impresora. Vuelva a imprimirlo.";

const TCloseAfterImprimir kClosesAfterImprimir[] = {
    // A service that answers at once was never asked: the program's own
    // drawing held both, and the service is not blamed for it.
    {"sheetsStillBeingDrawn", TDrawing::UntilTheBox, false, kStillDrawing},
    {"aServiceThatHangs", TDrawing::Quick, true, "El servicio de impresión no responde."},
    // The drawing held the thread most of the wait, and the print service
    // was asked only in its last seconds: the box names the drawing, not
    // the call the thread happened to be in as the wait ended.
    {"drawnForMostOfTheWait", TDrawing::MostOfTheWait, true, kStillDrawing},
};

void PrintTo(const TCloseAfterImprimir& close, std::ostream* out) { *out << close.name; }

class ReportPrintingClosedAfterImprimir : public ::testing::TestWithParam<TCloseAfterImprimir> {};

}  // namespace

// The program closes right after Imprimir, with a strip printed without
// asking queued behind the report, through the real print system's client:
// the closing box names for each the cause that held it, and nothing of a
// job it calls unprinted reaches the printer afterwards.
TEST_P(ReportPrintingClosedAfterImprimir, theClosingBoxSaysWhatHeldEachJob)
{
    const TCloseAfterImprimir& close = GetParam();
    TTempDir dir;
    TFakePrintService service(dir.path().string(), {"Consultorio"}, "Consultorio");
    ASSERT_TRUE(service.ready());
    std::optional<TShutGate> gate;
    if (close.drawing != TDrawing::Quick) gate.emplace();
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    int drawingsHeldAtTheBox = 0;
    messages.answer(messages::mbOK, [&] {
        drawingsHeldAtTheBox = TDrawingGate::instance().waiting();
        gate.reset();
    });
    TfrReport report;
    gatedSheets(report);
    dialogs.expect([&](QDialog& dialog) {
        TfrPrintDialog& print = listed(dialog);
        if (close.serviceHangs) service.hang();
        return TScriptedDialogs::acceptThroughDialog(print);
    });
    bool heard = false;
    EXPECT_TRUE(frprint::printWithDialog(report, nullptr, "Pérez Juan - Informe de esfuerzo"));
    frprint::printDirect(report, {1}, "Pérez Juan - Trazado de ECG", [&](const printsystem::TReply&) { heard = true; });
    if (close.drawing == TDrawing::MostOfTheWait) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return TDrawingGate::instance().waiting() == 1; }, 30000));
        TDrawingGate::instance().openAfter(std::chrono::milliseconds(printsystem::kExitWaitMs * 3 / 4));
    }
    closeProgram();
    EXPECT_EQ(drawingsHeldAtTheBox, close.drawing == TDrawing::UntilTheBox ? 1 : 0);
    const QString cause = QString::fromUtf8(close.cause);
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("Al cerrar el programa quedó sin imprimir:\n"
                                                              "Pérez Juan - Informe de esfuerzo \u2014 %1\n"
                                                              "Pérez Juan - Trazado de ECG \u2014 %1")
                                                .arg(cause)});
    ASSERT_TRUE(printsystem::settle(30000)) << "the print thread never went on";
    // Every answer the print thread gave was posted before it settled.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(heard) << "what was said at the end is not said again";
    EXPECT_EQ(messages.asked().size(), 1u) << messages.texts().join(" | ").toStdString();
    EXPECT_TRUE(service.jobs().empty()) << service.jobs().size() << " jobs said unprinted reached the printer";
}

INSTANTIATE_TEST_SUITE_P(ReportPrinting, ReportPrintingClosedAfterImprimir, ::testing::ValuesIn(kClosesAfterImprimir),
                         [](const ::testing::TestParamInfo<TCloseAfterImprimir>& info) {
                             return std::string(info.param.name);
                         });

// The program closed with a print on its way, as a process of its own with
// a temporary folder of its own: the box answered while the print thread
// still draws the first of the report's sheets (its object held until
// then, and after it a few seconds or until the application is gone), or
// while it waits on a print service that hangs. Either way the program
// ends with status 0 and leaves no file in its temporary folder: the job's
// PDF holds the patient's report. The close is bounded by what the print
// thread draws, not by a clock: the child fails when it begins an object
// after the box (the drawing went on to its end), and ends with status 3
// when the application goes while the object under way is still drawn
// (with the fonts gone, a crash some of the times).
TEST(ReportPrinting, theProgramClosedWithAPrintOnItsWayEndsCleanly)
{
    const std::string program = ORVANTA_PRINT_AT_CLOSE_PROGRAM;
    ASSERT_TRUE(std::filesystem::exists(program)) << program << " was not built";
    for (const std::string test :
         {"answeredWhileTheSheetsAreStillDrawn", "answeredWhileTheDialogsSheetsAreStillDrawn", "answeredWhileTheServiceHangs"}) {
        SCOPED_TRACE(test);
        TTempDir dir;
        const std::filesystem::path temporary = dir.path() / "tmp";
        std::filesystem::create_directory(temporary);
        // The toolkit's own folder elsewhere, as on a desktop.
        const std::filesystem::path runtime = dir.path() / "runtime";
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        const std::string out = dir.file("out.txt");
        // The child picks its test by name: the share of the suite this run
        // was given is not its own.
        const int raw = std::system(("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_OUTPUT XDG_RUNTIME_DIR='" + runtime.string() + "' TMPDIR='" + temporary.string() + "' '" + program +
                                     "' --gtest_filter='PrintAtClose." + test + "' > '" + out + "' 2>&1")
                                        .c_str());
        const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        const std::string output = readFileBytes(out);
        EXPECT_EQ(status, 0) << "exit status (3: drawing as the application went; 139: a crash)\n" << output;
        EXPECT_THAT(output, ::testing::HasSubstr("[       OK ] PrintAtClose." + test)) << output;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(temporary))
            left.push_back(entry.path().lexically_relative(temporary).string());
        EXPECT_THAT(left, ::testing::IsEmpty()) << "left in the temporary folder";
    }
}

namespace {

// A stopped default printer (cupsdisable), Consultorio, beside Sala, in the
// operator's language: the dialog marks it in the list and says under it,
// whole, that what is printed there waits; after Imprimir the operator
// hears that the report waits in its queue and will print, never that it
// was not printed, and so for a strip printed without asking.
// queued: the jobs waiting in Consultorio's queue, as the print service
// counts them.
void checkStoppedPrinterIsSaid(const std::function<int()>& queued)
{
    TScriptedDialogs dialogs;
    TfrReport report;
    fiveSheets(report);
    struct TWords {
        const char* language;
        const char* item;
        const char* under;
        const char* afterImprimir;
        const char* strip;
    };
    const TWords languages[] = {
        {"es", "Consultorio (detenida)",
         "La impresora Consultorio está detenida: lo que se imprima en ella esperará en su cola hasta que la pongan en "
         "marcha.",
         "El informe espera en la cola de la impresora Consultorio, que está detenida: se imprimirá en cuanto la pongan "
         "en marcha.",
         "El trazado espera en la cola de la impresora Consultorio, que está detenida: se imprimirá en cuanto la pongan "
         "en marcha."},
        {"en", "Consultorio (stopped)",
         "The printer Consultorio is stopped: what is printed on it waits in its queue until the printer is started "
         "again.",
         "The report is waiting in the queue of the printer Consultorio, which is stopped: it will print as soon as the "
         "printer is started again.",
         "The strip is waiting in the queue of the printer Consultorio, which is stopped: it will print as soon as the "
         "printer is started again."},
    };
    ASSERT_BUILT(built::catalogue("en"));
    int jobs = 0;
    for (const TWords& words : languages) {
        SCOPED_TRACE(words.language);
        i18n::setLanguage(words.language);
        TScriptedMessages messages;
        QStringList offered;
        QString chosen, under;
        int noteHeight = 0, noteNeeds = 0;
        dialogs.expect([&](QDialog& dialog) {
            TfrPrintDialog& print = listed(dialog);
            for (int i = 0; i < print.cbPrinter->count(); ++i) offered << print.cbPrinter->itemText(i);
            chosen = print.printer();
            under = print.lbPrinterState->isVisible() ? print.lbPrinterState->text() : QString();
            QTest::qWait(20);
            noteHeight = print.lbPrinterState->height();
            noteNeeds = print.lbPrinterState->heightForWidth(print.lbPrinterState->width());
            // Another printer chosen, nothing is said under the list.
            print.cbPrinter->setCurrentIndex(1);
            EXPECT_FALSE(print.lbPrinterState->isVisible()) << print.lbPrinterState->text().toStdString();
            print.cbPrinter->setCurrentIndex(0);
            return TScriptedDialogs::acceptThroughDialog(print);
        });
        EXPECT_TRUE(frprint::printWithDialog(report, nullptr, "Pérez Juan - Informe"));
        EXPECT_EQ(offered, (QStringList{QString::fromUtf8(words.item), "Sala"}));
        EXPECT_EQ(chosen, QString("Consultorio")) << "the default printer, by its own name";
        EXPECT_EQ(under, QString::fromUtf8(words.under));
        EXPECT_GE(noteHeight, noteNeeds) << "pixels of the note under the list: its first and last lines cut";
        ASSERT_TRUE(heardBack(messages, 1)) << "nothing was said after Imprimir";
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(words.afterImprimir)});
        EXPECT_EQ(messages.asked().front().kind, messages::TKind::Warning);
        EXPECT_TRUE(QTest::qWaitFor([&] { return queued() == jobs + 1; }, 10000)) << queued() << " jobs waiting";
        ++jobs;

        // A strip printed without asking, as at a stage's or the test's end.
        std::optional<printsystem::TReply> heard;
        frprint::printDirect(report, {0}, "Pérez Juan - Trazado de ECG", [&](const printsystem::TReply& reply) { heard = reply; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.has_value(); }, 20000));
        EXPECT_EQ(heard->answer, printsystem::TAnswer::Stopped);
        EXPECT_EQ(printsystem::failureText(printsystem::TPaper::Strip, *heard), QString::fromUtf8(words.strip));
        EXPECT_TRUE(QTest::qWaitFor([&] { return queued() == jobs + 1; }, 10000)) << queued() << " jobs waiting";
        ++jobs;
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

}  // namespace

// A printer stopped in the print system, through the real print system's
// client on a print service of the test's own.
TEST(ReportPrinting, aStoppedPrinterIsSaidWhereverItPrints)
{
    TTempDir dir;
    TFakePrintService service(dir.path().string(), {"Consultorio", "Sala"}, "Consultorio");
    ASSERT_TRUE(service.ready());
    service.stop("Consultorio");
    checkStoppedPrinterIsSaid([&] {
        int count = 0;
        for (const TFakePrintService::TJobSeen& job : service.jobs()) count += job.printer == "Consultorio" ? 1 : 0;
        return count;
    });
}

// The same on the real print service: cupsd with a cups-pdf queue stopped
// by cupsdisable.
TEST(ReportPrinting, aPrinterStoppedInCupsIsSaidWhereverItPrints)
{
    TTempDir dir;
    TPrivateCupsd cups(dir.path().string());
    if (!cups.missing().empty()) GTEST_SKIP() << cups.missing();
    ASSERT_TRUE(cups.failure().empty()) << cups.failure();
    ASSERT_TRUE(cups.addPdfQueue("Consultorio", true)) << cups.log();
    ASSERT_TRUE(cups.addPdfQueue("Sala", false)) << cups.log();
    ASSERT_TRUE(cups.stop("Consultorio")) << cups.log();
    checkStoppedPrinterIsSaid([&] { return cups.queued("Consultorio"); });
}

namespace {

// The states of the jobs of a queue, as the private print service tells
// them.
std::vector<ipp_jstate_t> jobStates(const TPrivateCupsd& cups, const char* queue)
{
    std::vector<ipp_jstate_t> states;
    http_t* http = httpConnect2(cups.socket().c_str(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (http == nullptr) return states;
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(http, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i) states.push_back(jobs[i].state);
    cupsFreeJobs(count, jobs);
    httpClose(http);
    return states;
}

std::string named(const std::vector<ipp_jstate_t>& states)
{
    std::string text;
    for (const ipp_jstate_t state : states) text += std::string(text.empty() ? "" : ", ") + ippEnumString("job-state", state);
    return text.empty() ? "no job" : text;
}

// Cases run against a private print service (cupsd) with the default
// queue Consultorio (cups-pdf), skipped where it is not installed.
template <typename TCase>
class WithPrivateCupsd : public ::testing::TestWithParam<TCase> {
protected:
    void SetUp() override
    {
        service.emplace(dir.path().string());
        if (!service->missing().empty()) GTEST_SKIP() << service->missing();
        ASSERT_TRUE(service->failure().empty()) << service->failure();
        ASSERT_TRUE(service->addPdfQueue("Consultorio", true)) << service->log();
    }

    TTempDir dir;
    std::optional<TPrivateCupsd> service;
};

// The print service (cupsd) stops (kill -STOP) at a moment of the report's
// way to it and comes back (kill -CONT) once the operator was told.
struct THang {
    const char* name;
    TPrintServiceWire::TMoment at;
    // The program's connections are cut before the service comes back, as
    // when the program closes with the job's cancellation still owed.
    bool programGone;
    const char* said;
    // The job's state once the service is back; processing stands for any
    // of the printer's: printing, done, or stopped by the printer's own
    // failure (cups-pdf as root on some machines).
    ipp_jstate_t last;
};

const char* const kNotPrinted = "No se imprimió el informe. El servicio de impresión no responde.";

const THang kHangs[] = {
    // As the operator found it: the document on its way.
    {"whileTheDocumentIsSent", TPrintServiceWire::TMoment::DocumentAsked, false, kNotPrinted, IPP_JSTATE_CANCELED},
    {"beforeTheDocumentCame", TPrintServiceWire::TMoment::DocumentComing, false, kNotPrinted, IPP_JSTATE_CANCELED},
    // Held, the job does not print even with its cancellation lost.
    {"whileTheDocumentIsSentAndTheProgramIsGone", TPrintServiceWire::TMoment::DocumentAsked, true, kNotPrinted,
     IPP_JSTATE_HELD},
    // The whole document answered, the service stops as the job is let go
    // to print: it may print, and it does, once.
    {"asTheJobIsLetGo", TPrintServiceWire::TMoment::JobLetGo, false,
     "El servicio de impresión no responde: el informe puede imprimirse todavía cuando vuelva a responder.",
     IPP_JSTATE_PROCESSING},
};

void PrintTo(const THang& hang, std::ostream* out) { *out << hang.name; }

class ReportPrintingHang : public WithPrivateCupsd<THang> {};

}  // namespace

// A report said not printed never prints when the print service comes
// back, through the real print system's client on a print service of the
// test's own, far past the fraction of a second a small report takes to
// print; a report said as one that may still print prints once.
TEST_P(ReportPrintingHang, aReportSaidNotPrintedNeverPrintsLater)
{
    const THang& hang = GetParam();
    TPrivateCupsd& cups = *service;
    std::atomic<bool> hung{false};
    std::optional<TPrintServiceWire> wire;
    wire.emplace(dir.path().string(), cups.socket(), hang.at, [&] { hung = cups.hang(); });
    ASSERT_TRUE(wire->ready());
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TfrReport report;
    fiveSheets(report);
    dialogs.expect(choosePages({}));
    EXPECT_TRUE(frprint::printWithDialog(report, nullptr, "Pérez Juan - Informe"));
    ASSERT_TRUE(printsystem::settle(120000)) << "the job was never answered";
    ASSERT_TRUE(heardBack(messages, 1));
    EXPECT_TRUE(wire->reached());
    EXPECT_TRUE(hung) << "the print service was not stopped";
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(hang.said)});

    if (hang.programGone) wire.reset();
    ASSERT_TRUE(cups.resume());
    std::vector<ipp_jstate_t> states;
    if (hang.last == IPP_JSTATE_HELD) {
        // Nothing is left to happen to it: a job that would print does so
        // within a second.
        QTest::qWait(3000);
        states = jobStates(cups, "Consultorio");
    } else {
        // Once the service is through with everything it was sent: every
        // job printing, printed or cancelled.
        (void)QTest::qWaitFor(
            [&] {
                states = jobStates(cups, "Consultorio");
                return !states.empty() && std::all_of(states.begin(), states.end(),
                                                      [](ipp_jstate_t state) { return state >= IPP_JSTATE_PROCESSING; });
            },
            60000);
    }
    const auto printer = [](ipp_jstate_t state) {
        return state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED || state == IPP_JSTATE_ABORTED ||
               state == IPP_JSTATE_COMPLETED;
    };
    if (hang.last == IPP_JSTATE_PROCESSING && states.size() == 1 && printer(states.front())) states = {hang.last};
    EXPECT_EQ(states, std::vector<ipp_jstate_t>{hang.last}) << named(states) << "\n" << cups.log();
}

INSTANTIATE_TEST_SUITE_P(ReportPrinting, ReportPrintingHang, ::testing::ValuesIn(kHangs),
                         [](const ::testing::TestParamInfo<THang>& info) { return std::string(info.param.name); });

namespace {

// What the print service is doing as the program closes with a strip on
// its way to it.
struct TClosing {
    const char* name;
    // Every answer of the service this late (the service answers, slowly).
    std::chrono::milliseconds late;
    // The service hangs (kill -STOP) before the strip is handed over, and
    // comes back while the closing box is open.
    bool hungFirst;
};

const TClosing kClosings[] = {
    {"aSlowService", std::chrono::milliseconds(3000), false},
    {"aServiceThatComesBackWhileTheBoxIsOpen", std::chrono::milliseconds(0), true},
};

void PrintTo(const TClosing& closing, std::ostream* out) { *out << closing.name; }

class ReportPrintingAtTheEnd : public WithPrivateCupsd<TClosing> {};

bool printing(ipp_jstate_t state)
{
    return state == IPP_JSTATE_PENDING || state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED ||
           state == IPP_JSTATE_ABORTED || state == IPP_JSTATE_COMPLETED;
}

}  // namespace

// The program closes 1.6 s after a strip was handed over, with the job
// still unanswered when the closing box comes; the print thread goes on
// while the box is open, and the service is through with everything. What
// the box says comes true: a strip it calls unprinted never prints (no job
// of it, or one held and then cancelled); one it says may still print may.
TEST_P(ReportPrintingAtTheEnd, theClosingBoxSaysWhatBecomesOfAStrip)
{
    const TClosing& closing = GetParam();
    TPrivateCupsd& cups = *service;
    TPrintServiceWire wire(dir.path().string(), cups.socket(), TPrintServiceWire::TMoment::Never, [] {});
    ASSERT_TRUE(wire.ready());
    wire.slowDown(closing.late);
    if (closing.hungFirst) {
        ASSERT_TRUE(cups.hang());
    }
    TScriptedMessages messages;
    bool threadWentOn = false;
    messages.answer(messages::mbOK, [&] {
        if (closing.hungFirst) {
            EXPECT_TRUE(cups.resume());
        }
        threadWentOn = printsystem::settle(120000);
    });
    TfrReport report;
    fiveSheets(report);
    bool heard = false;
    frprint::printDirect(report, {0}, "Pérez Juan - Trazado de ECG", [&](const printsystem::TReply&) { heard = true; });
    closeProgram(1600);
    QCoreApplication::sendPostedEvents();  // the answers posted before the print thread settled
    ASSERT_EQ(messages.asked().size(), 1u) << messages.texts().join(" | ").toStdString();
    EXPECT_TRUE(threadWentOn) << "the print thread never answered the strip";
    EXPECT_FALSE(heard) << "what was said at the end is not said again";
    const QString said = messages.texts().front();
    const QString unprinted = QString::fromUtf8("Al cerrar el programa quedó sin imprimir:\nPérez Juan - Trazado de ECG "
                                                "\u2014 El servicio de impresión no responde.");
    const QString mayPrint =
        QString::fromUtf8("Al cerrar el programa quedó a la espera del servicio de impresión:\nPérez Juan - Trazado de "
                          "ECG \u2014 El servicio de impresión no responde: puede imprimirse todavía cuando vuelva a "
                          "responder.");
    ASSERT_TRUE(said == unprinted || said == mayPrint) << said.toStdString();
    if (said == mayPrint) return;
    // Once the service is through with what it was sent: every job printing,
    // printed or cancelled; one held for good stays so.
    std::vector<ipp_jstate_t> states;
    (void)QTest::qWaitFor(
        [&] {
            states = jobStates(cups, "Consultorio");
            return std::all_of(states.begin(), states.end(), [](ipp_jstate_t state) { return state >= IPP_JSTATE_PROCESSING; });
        },
        60000);
    EXPECT_TRUE(std::none_of(states.begin(), states.end(), printing)) << named(states) << "\n" << cups.log();
}

INSTANTIATE_TEST_SUITE_P(ReportPrinting, ReportPrintingAtTheEnd, ::testing::ValuesIn(kClosings),
                         [](const ::testing::TestParamInfo<TClosing>& info) { return std::string(info.param.name); });

namespace {

// A job of somebody else's, held, put straight to the print service; its
// number.
int somebodysHeldJob(const TPrivateCupsd& cups, const TTempDir& dir)
{
    const std::string file = dir.file("otro.txt");
    std::ofstream(file) << "Otro paciente\n";
    http_t* http = httpConnect2(cups.socket().c_str(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (http == nullptr) return 0;
    cups_option_t* options = nullptr;
    const int count = cupsAddOption("job-hold-until", "indefinite", 0, &options);
    const int id = cupsPrintFile2(http, "Consultorio", file.c_str(), "Otro paciente", count, options);
    cupsFreeOptions(count, options);
    httpClose(http);
    return id;
}

// What the program still owes a job when the print service fails, and the
// answer it gave the operator.
struct TOwedOver {
    const char* name;
    TPrintServiceWire::TMoment hangsAt;
    printsystem::TAnswer heard;
};

const TOwedOver kOwedOver[] = {
    // The job's cancellation: the service hung while the document was sent.
    {"aCancellation", TPrintServiceWire::TMoment::DocumentAsked, printsystem::TAnswer::NotAnswering},
    // Its letting go to print: the service hung as it was let go.
    {"aLettingGo", TPrintServiceWire::TMoment::JobLetGo, printsystem::TAnswer::MayPrintLater},
};

void PrintTo(const TOwedOver& owed, std::ostream* out) { *out << owed.name; }

class ReportPrintingRestart : public WithPrivateCupsd<TOwedOver> {};

}  // namespace

// The print service hangs with a request about the program's job still
// owed, is killed and started again: it forgets the job and gives its
// number to somebody's job, held, made while its socket keeps the
// program's connections waiting. What the program owed never reaches that
// job: it stays held.
TEST_P(ReportPrintingRestart, anOwedRequestReachesOnlyTheJobItIsOwedTo)
{
    const TOwedOver& owed = GetParam();
    TPrivateCupsd& cups = *service;
    // The queue is kept from now on, whatever becomes of the service.
    ASSERT_TRUE(cups.restart(TPrivateCupsd::TEnd::Stopped)) << cups.log();
    std::atomic<bool> hung{false};
    TPrintServiceWire wire(dir.path().string(), cups.socket(), owed.hangsAt, [&] { hung = cups.hang(); });
    ASSERT_TRUE(wire.ready());
    TfrReport report;
    fiveSheets(report);
    std::optional<printsystem::TReply> heard;
    frprint::printDirect(report, {0}, "Pérez Juan - Trazado de ECG", [&](const printsystem::TReply& reply) { heard = reply; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.has_value(); }, 30000));
    ASSERT_TRUE(hung) << "the print service was not stopped";
    EXPECT_EQ(heard->answer, owed.heard);

    wire.holdNewConnections(true);
    ASSERT_TRUE(cups.restart(TPrivateCupsd::TEnd::Failed)) << cups.log();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wire.heldConnectionsWaiting() > 0; }, 30000))
        << "the program never asked the service again";
    ASSERT_EQ(somebodysHeldJob(cups, dir), 1) << "the program's job was the first; " << cupsLastErrorString() << "\n"
                                              << cups.log();
    const int ended = wire.heldConnectionsEnded();
    wire.holdNewConnections(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wire.heldConnectionsEnded() > ended; }, 30000))
        << "the program's request was never answered";
    const std::vector<ipp_jstate_t> states = jobStates(cups, "Consultorio");
    EXPECT_EQ(states, std::vector<ipp_jstate_t>{IPP_JSTATE_HELD}) << named(states) << "\n" << cups.log();
}

INSTANTIATE_TEST_SUITE_P(ReportPrinting, ReportPrintingRestart, ::testing::ValuesIn(kOwedOver),
                         [](const ::testing::TestParamInfo<TOwedOver>& info) { return std::string(info.param.name); });
