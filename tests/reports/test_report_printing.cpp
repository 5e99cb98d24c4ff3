// A prepared report on its way to the print system: the pages the print
// dialog asked for, at the scale they were designed, and what the operator
// hears when the print system does not print them.
#include "platform/i18n/Translation.h"
#include "platform/qt/PrintSystem.h"
#include "reports/engine/TfrPrinting.h"
#include "reports/engine/TfrReport.h"
#include "support/PdfTools.h"
#include "support/TempDir.h"
#include "support/qt/TScriptedDialogs.h"
#include "support/qt/TScriptedMessages.h"
#include "support/qt/TTestPrintSystem.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPageRanges>
#include <QPrintDialog>
#include <QPrinter>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
// list ("3,5"), or all of them.
TScriptedDialogs::TStep choosePages(const QString& list)
{
    return [list](QDialog& dialog) {
        QPrinter* printer = static_cast<QPrintDialog&>(dialog).printer();
        if (!list.isEmpty()) {
            printer->setPrintRange(QPrinter::PageRange);
            printer->setPageRanges(QPageRanges::fromString(list));
        }
        return int(QDialog::Accepted);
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

bool heardBack(const TScriptedMessages& messages, int count)
{
    return QTest::qWaitFor([&] { return static_cast<int>(messages.asked().size()) >= count; }, 15000);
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
        std::vector<int> pages;
    };
    const TCase cases[] = {{"3,5", {3, 5}}, {"1,3", {1, 3}}, {"2-4", {2, 3, 4}}, {"5,4,5", {4, 5}}, {"", {1, 2, 3, 4, 5}}};
    size_t handed = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.list);
        dialogs.expect(choosePages(c.list));
        ASSERT_TRUE(frprint::printWithDialog(report, nullptr, "Pérez Juan - Informe"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return printers.printed().size() > handed; }, 15000));
        const TTestPrintSystem::TPrinted job = printers.printed()[handed++];
        EXPECT_EQ(job.job.title, QString("Pérez Juan - Informe")) << "named in the queue by what it is";
        for (const auto& option : job.job.options)
            EXPECT_NE(option.first, QByteArray("page-ranges")) << "the print service must not choose again";
        const std::string pdf = keep(dir, job.pdf, "job.pdf");
        ASSERT_EQ(pdftools::pageCount(pdf), static_cast<int>(c.pages.size()));
        for (size_t k = 0; k < c.pages.size(); ++k) {
            const std::string text = pdftools::text(pdf, static_cast<int>(k) + 1);
            EXPECT_NE(text.find(kSheetWords[c.pages[k] - 1]), std::string::npos)
                << "printed page " << k + 1 << " reads " << text;
        }
    }
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join(" | ").toStdString();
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
    const bool english = std::filesystem::exists(i18n::localeFolder() + "/en/LC_MESSAGES/default.mo");
    for (const TCase& c : cases) {
        for (const char* language : {"es", "en"}) {
            if (std::string(language) == "en" && !english) continue;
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

// The real print system's client, against a print service that was stopped
// (nothing at its socket) and one that hangs (it takes the connection and
// never answers): either is said as a print service that does not answer,
// within the few seconds the interface waits, never as a missing printer.
TEST(ReportPrinting, aPrintServiceStoppedOrHungIsSaidWithinTheLimit)
{
    TTempDir dir;
    const std::string hung = dir.file("hung.sock");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(hung.size(), sizeof address.sun_path);
    std::copy(hung.begin(), hung.end(), address.sun_path);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    const std::string before = std::getenv("CUPS_SERVER") != nullptr ? std::getenv("CUPS_SERVER") : "";

    TScriptedMessages messages;
    TfrReport report;
    fiveSheets(report);
    for (const std::string& server : {dir.file("stopped.sock"), hung}) {
        SCOPED_TRACE(server);
        setenv("CUPS_SERVER", server.c_str(), 1);
        messages.clear();
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(frprint::printWithDialog(report));
        EXPECT_LT(clock.elapsed(), printsystem::kAnswerLimitMs + 1000) << "milliseconds the interface waited";
        EXPECT_EQ(messages.texts(), QStringList{"El servicio de impresión no responde."});
    }
    setenv("CUPS_SERVER", before.c_str(), 1);
    close(listener);
}
