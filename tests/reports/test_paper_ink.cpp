// The drawn objects of both reports weigh the same on paper as in the saved
// PDF: the report printed through the real print service (a private cupsd,
// its printer stopped so the job's document stays in its spool) and the
// report saved as PDF are rendered side by side, and every trend chart,
// strip, full-disclosure page, averaged beat and ECG excerpt carries as much
// ink, in as many dots and dashes, on the printed sheet as on the saved one.
// A 1200 dpi sheet drawn in device pixels prints hairlines (a quarter of the
// ink) and dotted grids and calibration pulses as solid lines or specks.
#include "ReportFormFixture.h"

#include "engine/TErgoProtocol.h"
#include "reports/engine/TfrPreparedPage.h"
#include "reports/engine/TfrPrinting.h"
#include "reports/engine/TfrReport.h"
#include "reports/forms/TFormEcgReport.h"
#include "reports/forms/TFormErgoReport.h"
#include "reports/objects/TfrCustomGraphicView.h"
#include "reports/pdf/TfrPDFExportFilter2.h"
#include "study/TXmlFileErgoReportData.h"
#include "support/PdfTools.h"
#include "support/qt/PrintDialogSteps.h"
#include "support/qt/TPrivateCupsd.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

using namespace reportformtest;

namespace {

// Both sheets are read at the saved PDF's own picture resolution.
constexpr int kDpi = 300;

QImage rendered(const std::string& pdf, int page, const std::string& prefix)
{
    // Raw grey pixels: a 300 dpi sheet costs ten times more to pack as PNG
    // than to draw.
    pdftools::run("pdftoppm -gray -r " + std::to_string(kDpi) + " -f " + std::to_string(page) + " -l " +
                  std::to_string(page) + " -singlefile " + pdftools::quoted(pdf) + " " + pdftools::quoted(prefix));
    return QImage(QString::fromStdString(prefix + ".pgm"));
}

// What an object's box holds: its ink (a black pixel counts one, a grey one
// its share) and its edges (neighbouring pixels, across or down, of which
// one is dark and the other not), which a dotted line has at every dot and
// a solid one only along its sides.
struct TInk {
    double ink = 0;
    long edges = 0;
    TInk& operator+=(const TInk& other)
    {
        ink += other.ink;
        edges += other.edges;
        return *this;
    }
};

TInk inkIn(const QImage& page, const QRect& box)
{
    const QRect area = box & page.rect();
    TInk found;
    const auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 128; };
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            found.ink += (255 - qGray(page.pixel(x, y))) / 255.0;
            if (x < area.right() && dark(x, y) != dark(x + 1, y)) ++found.edges;
            if (y < area.bottom() && dark(x, y) != dark(x, y + 1)) ++found.edges;
        }
    return found;
}

// The object's box in pixels of the rendering, a few pixels inside its
// edges (the frame the engine draws around it is not the object's).
QRect boxOf(const TfrView& view)
{
    const double k = kDpi / 25.4 / kReportUnitsPerMm;
    return QRectF(view.x() * k, view.y() * k, view.width() * k, view.height() * k).toAlignedRect().adjusted(4, 4, -4, -4);
}

class TPaperInkTest : public TReportFormFixture {
protected:
    void SetUp() override
    {
        TReportFormFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (pdftools::run("command -v pdftoppm 2>/dev/null").empty()) GTEST_SKIP() << "pdftoppm is not installed (Debian package poppler-utils)";
    }

    // The report printed as the report window's Imprimir prints it, on the
    // default printer of a print service of its own, stopped; the document
    // the print service was given.
    std::string printed(const TfrReport& report, const std::string& name)
    {
        const std::string folder = file(name + "-cups");
        TPrivateCupsd cups(folder);
        if (!cups.missing().empty()) {
            missing = cups.missing();
            return {};
        }
        EXPECT_TRUE(cups.failure().empty()) << cups.failure();
        EXPECT_TRUE(cups.addPdfQueue("Consultorio", true)) << cups.log();
        EXPECT_TRUE(cups.stop("Consultorio")) << cups.log();
        dialogs.expect([](QDialog& dialog) { return TScriptedDialogs::acceptThroughDialog(listed(dialog)); });
        EXPECT_TRUE(frprint::printWithDialog(report, nullptr, QString::fromStdString(name)));
        EXPECT_TRUE(printsystem::settle(120000)) << "the job never reached the print service";
        const QStringList spooled =
            QDir(QString::fromStdString(folder + "/spool")).entryList({QStringLiteral("d*-001")}, QDir::Files, QDir::Name);
        EXPECT_EQ(spooled.size(), 1) << cups.log();
        if (spooled.isEmpty()) return {};
        return folder + "/spool/" + spooled.last().toStdString();
    }

    std::string missing;  // the print service's tool that is not installed
};

// The ink of every drawn object of the report on its printed sheet and on
// its saved one, summed by the object's class; a failure names the objects.
void compareSheets(const TfrReport& report, const std::string& paper, const std::string& saved, const std::string& scratch,
                   const std::map<std::string, int>& expected)
{
    struct TBoth {
        TInk paper, saved;
        int objects = 0;
        std::string names;
    };
    std::map<std::string, TBoth> byClass;
    for (int p = 0; p < report.preparedPageCount(); ++p) {
        const TfrPreparedPage& sheet = report.preparedPage(p);
        QImage printedPage, savedPage;
        for (const auto& view : sheet.objects) {
            if (!dynamic_cast<const TfrCustomGraphicView*>(view.get()) || !view->isVisible()) continue;
            if (printedPage.isNull()) {
                printedPage = rendered(paper, p + 1, scratch + "-paper");
                savedPage = rendered(saved, p + 1, scratch + "-saved");
                ASSERT_FALSE(printedPage.isNull()) << "the printed job has no sheet " << p + 1;
                ASSERT_FALSE(savedPage.isNull()) << "the saved PDF has no sheet " << p + 1;
            }
            TBoth& both = byClass[view->className().toStdString()];
            both.paper += inkIn(printedPage, boxOf(*view));
            both.saved += inkIn(savedPage, boxOf(*view));
            ++both.objects;
            if (both.names.find(view->name().toStdString()) == std::string::npos) both.names += " " + view->name().toStdString();
        }
    }
    for (const auto& [name, count] : expected) {
        const auto it = byClass.find(name);
        ASSERT_TRUE(it != byClass.end()) << name << " is on no sheet";
        EXPECT_GE(it->second.objects, count) << name;
    }
    for (const auto& [name, both] : byClass) {
        std::ostringstream what;
        what << name << " (" << both.names << " ): ink " << both.paper.ink << " printed, " << both.saved.ink
             << " saved; edges " << both.paper.edges << " printed, " << both.saved.edges << " saved";
        ASSERT_GT(both.saved.ink, 0) << what.str();
        ASSERT_GT(both.saved.edges, 0) << what.str();
        const double ink = both.paper.ink / both.saved.ink;
        const double edges = static_cast<double>(both.paper.edges) / static_cast<double>(both.saved.edges);
        EXPECT_GT(ink, 0.8) << what.str() << ": the curves and grids print lighter than they are saved";
        EXPECT_LT(ink, 1.25) << what.str() << ": the curves and grids print heavier than they are saved";
        // A line a dot wide lands across two pixels of the reading or on one,
        // as it falls: the edges only tell dots from solid lines and
        // hairlines, which leave a fraction of them.
        EXPECT_GT(edges, 0.75) << what.str() << ": dotted lines print solid, or as hairlines";
        EXPECT_LT(edges, 2.0) << what.str() << ": solid lines print as dots";
    }
}

}  // namespace

// The stress test report with every chart, the strips of its events, the
// averaged beats and the full disclosure; and the resting ECG report with
// its excerpt's grid and calibration pulses.
// Each report a test of its own, so that shares of the run take them apart.
class TPaperInkOfReport : public TPaperInkTest, public testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Reports, TPaperInkOfReport, testing::Values(0, 1));

TEST_P(TPaperInkOfReport, everyDrawnObjectPrintsWithTheInkAndDotsOfTheSavedPdf)
{
    struct TCase {
        bool ecg;
        std::map<std::string, int> objects;  // the drawn objects the report must hold, at least so many
    };
    const TCase cases[] = {
        {false,
         {{"TfrTrendView", 4}, {"TfrSignalView", 1}, {"TfrFullDisclosureView", 1}}},
        {true, {{"TfrEcgView", 1}}},
    };
    database->setConfigBool("show/CM5", false);
    TErgoStudy& s = open();
    for (const char* key : {"printProtocolTable", "printSTLevelTable", "printSTSlopeTable", "printTwoColumns"})
        s.reportData->setOption(key, "false");
    for (const char* key : {"printProtocolGraphic", "printSTLevelGraphic", "printSTSlopeGraphic", "printAveragedBeats",
                            "printCompleteEvent", "printFullDisclosure"})
        s.reportData->setOption(key, "true");
    const int stressType = s.protocol->getType();
    {
        const TCase& c = cases[GetParam()];
        SCOPED_TRACE(c.ecg ? "resting ECG report" : "stress test report");
        const std::string kind = c.ecg ? "ecg" : "ergo";
        s.protocol->setType(c.ecg ? TErgoProtocol::ECG : stressType);
        std::unique_ptr<TFormErgoReport> ergo;
        std::unique_ptr<TFormEcgReport> resting;
        TfrReport* report = nullptr;
        if (c.ecg) {
            resting = std::make_unique<TFormEcgReport>();
            resting->buildReport(&s);
            resting->report->prepareReport();
            report = resting->report;
        } else {
            ergo = std::make_unique<TFormErgoReport>();
            ergo->buildReport(&s);
            report = ergo->report;
        }
        const std::string saved = file(kind + ".pdf");
        exportReportToPdf(*report, QString::fromStdString(saved));
        const std::string paper = printed(*report, kind);
        s.protocol->setType(stressType);
        if (!missing.empty()) GTEST_SKIP() << missing;
        ASSERT_FALSE(paper.empty()) << "no job in the print service's spool";
        compareSheets(*report, paper, saved, file(kind), c.objects);
    }
}
