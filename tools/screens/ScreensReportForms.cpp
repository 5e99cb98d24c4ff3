// Pictures of the reports of the demo study: every page of the stress test
// report and both pages of the resting ECG report, rendered from the PDF
// files the report view saves (written beside the pictures), and the report
// dialogs.
#include "TScreenRegistry.h"

#include "DemoConclusion.h"
#include "OpenDemoStudy.h"
#include "platform/i18n/Translation.h"
#include "reports/engine/TfrReport.h"
#include "reports/forms/ReportForms.h"
#include "reports/forms/TFormEcgReport.h"
#include "reports/forms/TFormErgoReport.h"
#include "reports/forms/TFormInstitutionDataConfig.h"
#include "reports/forms/TFormReportDataEditor.h"
#include "reports/forms/TFormReportOptions.h"
#include "reports/pdf/TfrPDFExportFilter2.h"
#include "study/TXmlFileErgoReportData.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>

#include <filesystem>
#include <map>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Pages of the demo study's stress test report with the options below.
constexpr int kStressPages = 15;
// Where the resting ECG's printed strip starts, in seconds.
constexpr double kRestingStripStart = 12;

// Draws a white image of `size` with the given draw function, saves it into the work folder under
// `name` and returns its path. The settings store this path, not the picture, and QImage::save
// picks the file format from the name's suffix.
std::string pictureFile(TScreenContext& context, const char* name, void (*draw)(QPainter&, QSize), QSize size)
{
    const std::string path = (fs::path(context.workFolder()) / name).string();
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, size);
    // Ends painting before saving, so every stroke is on the image that gets written.
    painter.end();
    image.save(QString::fromStdString(path));
    return path;
}

// A ring inset 8 px from each edge and a heartbeat trace across the middle. On the 200×200 logo
// the trace runs from x=36 to x=164 at y=100, rises 40 px at x=92 and dips 34 px at x=110.
void drawLogo(QPainter& p, QSize size)
{
    p.setPen(QPen(QColor(0x1f, 0x4e, 0x8c), 6));
    p.drawEllipse(QRectF(8, 8, size.width() - 16, size.height() - 16));
    p.setPen(QPen(QColor(0xc0, 0x20, 0x20), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double w = size.width();
    const double h = size.height() / 2.0;
    QPainterPath beat;
    beat.moveTo(w * 0.18, h);
    beat.lineTo(w * 0.38, h);
    beat.lineTo(w * 0.46, h - 40);
    beat.lineTo(w * 0.55, h + 34);
    beat.lineTo(w * 0.62, h);
    beat.lineTo(w * 0.82, h);
    p.drawPath(beat);
}

void drawSignature(QPainter& p, QSize size)
{
    p.setPen(QPen(QColor(0x10, 0x20, 0x60), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(20, size.height() * 0.65);
    path.cubicTo(80, 10, 120, 200, 180, 60);
    path.cubicTo(220, -10, 260, 180, 320, 80);
    path.cubicTo(360, 20, 420, 150, 480, 70);
    p.drawPath(path);
    p.drawLine(QPointF(30, size.height() * 0.85), QPointF(size.width() - 30, size.height() * 0.85));
}

// The demo study open with a letterhead, a conclusion and risk factors, as a
// cardiologist's workstation would print it.
struct TReportDemo {
    // Uses the stress test demo study.
    explicit TReportDemo(TScreenContext& context) : TReportDemo(context, context.demo()) {}
    // Every setConfig call writes to the shared ErgoDatabase, and this type does not undo any of
    // them. pages() resets only "language/report" afterwards.
    TReportDemo(TScreenContext& context, const TDemoStudy& recorded) : open(recorded)
    {
        reportforms::registerReportForms();
        i18n::setLanguage(context.language());
        i18n::setTextDomain(i18n::kDomainDefault);
        ErgoDatabase->setConfig("language/report", context.language().c_str());
        ErgoDatabase->setConfig("institution/name", "Hospital de Navarra");
        ErgoDatabase->setConfig("institution/department", "Servicio de Cardiología - Unidad de Ergometría");
        ErgoDatabase->setConfig("institution/data[0]", "Calle Irunlarrea 3, 31008 Pamplona");
        ErgoDatabase->setConfig("institution/data[1]", "Tel. 848 42 22 22 - cardiologia@hospitalnavarra.example");
        // The logo and signature are redrawn into the work folder each time a TReportDemo is
        // built.
        ErgoDatabase->setConfig("institution/logo", pictureFile(context, "logo.png", drawLogo, QSize(200, 200)).c_str());
        ErgoDatabase->setConfig("institution/sign", pictureFile(context, "sign.png", drawSignature, QSize(500, 160)).c_str());
        ErgoDatabase->setConfig("institution/printSign", "1");
        TErgoStudy& s = *open.get();
        s.demographics["conclusion"] = demoConclusion(s, context.language());
        s.riskFactors = {{"Hipertensi\xc3\xb3n", 0, "en tratamiento"}, {"Tabaquismo", 1, ""}, {"Dislipemia", 0, "estatinas"}};
        // page() throws if these options stop giving the expected page count.
        for (const char* key : {"printProtocolTable", "printSTLevelTable", "printSTSlopeTable", "printProtocolGraphic",
                                "printSTLevelGraphic", "printSTSlopeGraphic", "printAveragedBeats", "printFullDisclosure"})
            s.reportData->setOption(key, "true");
        s.reportData->setOption("printCompleteEvent", "false");
        s.reportData->setOption("printTwoColumns", "false");
        // Ten minutes of full disclosure per page, printed from channel index 1.
        s.reportData->setOption("fullDisclosureMinutesPerPage", "10");
        s.reportData->setOption("fullDisclosurePrintChannelIndex", "1");
    }
    // Keeps the study open for the lifetime of the demo. Callers reach it through open.get() or
    // open->.
    TOpenDemoStudy open;
};

// The saved PDF's pages at 100 dpi, made once per language.
const std::vector<QImage>& pages(TScreenContext& context, const std::string& which)
{
    // The cache is keyed by report and language, so each PDF is built and rendered once per key.
    // References into it stay valid because std::map never moves its nodes.
    static std::map<std::string, std::vector<QImage>> made;
    const std::string key = which + "/" + context.language();
    auto found = made.find(key);
    if (found != made.end()) return found->second;
    // The PDF goes to the output folder; the page images go to the work folder.
    const QString pdf = QString::fromStdString((fs::path(context.outputFolder) / ("report-" + which + ".pdf")).string());
    {
        // "stress" picks the demo study; any other value picks the resting ECG recording.
        TReportDemo demo(context, which == "stress" ? context.demo() : context.restingEcg());
        TErgoStudy* study = demo.open.get();
        if (which == "stress") {
            TFormErgoReport form;
            form.buildReport(study);
            exportReportToPdf(*form.report, pdf);
        } else {
            // The operator's ECG strip left a little into the recording, so
            // the rhythm strip around it holds recorded signal on both sides.
            TFormEcgReport form;
            form.stripStartTime = kRestingStripStart;
            form.buildReport(study);
            // The ECG form is prepared explicitly before export, while the stress form is exported
            // right after buildReport.
            form.prepareReport();
            exportReportToPdf(*form.report, pdf);
        }
        // Clears the report language so later screens do not print in it.
        ErgoDatabase->setConfig("language/report", "");
    }
    const QString prefix = QString::fromStdString((fs::path(context.workFolder()) / ("page-" + which)).string());
    // Removes earlier page-<which>*.png files. Without this, pages left over from a longer earlier
    // run would be read in and counted.
    for (const QString& old : QDir(QString::fromStdString(context.workFolder())).entryList({"page-" + QString::fromStdString(which) + "*.png"}))
        QFile::remove(QString::fromStdString(context.workFolder()) + QLatin1Char('/') + old);
    QProcess render;
    // pdftoppm writes one PNG per page, named prefix-N.png, with N zero-padded to the width of the
    // last page number.
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"), pdf, prefix});
    // Waits up to two minutes. A timeout or a nonzero exit throws, and nothing is cached for the
    // key.
    if (!render.waitForFinished(120000) || render.exitCode() != 0) throw std::runtime_error("pdftoppm could not render " + pdf.toStdString());
    std::vector<QImage> images;
    // Sorting by name keeps page order because the page numbers are padded.
    QStringList files = QDir(QString::fromStdString(context.workFolder())).entryList({"page-" + QString::fromStdString(which) + "*.png"}, QDir::Files, QDir::Name);
    for (const QString& f : files) images.push_back(QImage(QString::fromStdString(context.workFolder()) + QLatin1Char('/') + f));
    // An empty listing caches an empty vector, which page() then rejects by its count.
    return made[key] = std::move(images);
}

// Returns the zero-based page `index` of report `which` after checking that the rendered count
// equals `expected`. A change in report length therefore fails loudly instead of shifting every
// picture, and at() throws on an index out of range.
QImage page(TScreenContext& context, const std::string& which, int index, int expected)
{
    const std::vector<QImage>& all = pages(context, which);
    if (static_cast<int>(all.size()) != expected)
        throw std::runtime_error("the " + which + " report has " + std::to_string(all.size()) + " pages, " + std::to_string(expected) + " pictures are registered");
    return all.at(static_cast<std::size_t>(index));
}

// Grabs the dialog at its current size.
QImage grabDialog(TScreenContext& context, QWidget& dialog)
{
    return context.grab(dialog, dialog.size());
}

}  // namespace

// All page screens share the cached render, so each report's PDF is exported once per language,
// whichever page is asked for first.
void registerReportFormScreens(TScreenRegistry& registry)
{
    // These are named report-stress-page1 up to report-stress-page15.
    for (int i = 0; i < kStressPages; ++i)
        registry.add("report-stress-page" + std::to_string(i + 1), [i](TScreenContext& context) { return page(context, "stress", i, kStressPages); });
    // The last full-disclosure page, where the recording ends part way.
    registry.add("report-stress-last-page", [](TScreenContext& context) { return page(context, "stress", kStressPages - 1, kStressPages); });
    // The ECG report is expected to have exactly two pages.
    for (int i = 0; i < 2; ++i)
        registry.add("report-ecg-page" + std::to_string(i + 1), [i](TScreenContext& context) { return page(context, "ecg", i, 2); });
    // The options dialog with its controls enabled, showing the demo study's report options.
    registry.add("dialog-report-options", [](TScreenContext& context) {
        TReportDemo demo(context);
        TFormReportOptions dialog;
        dialog.enableOptions(true);
        dialog.setReportData(demo.open->reportData);
        return grabDialog(context, dialog);
    });
    registry.add("dialog-report-data", [](TScreenContext& context) {
        TReportDemo demo(context);
        // This user value exists only for the picture and is removed after grabbing, leaving the
        // study's report data as it was.
        demo.open->reportData->setUserData("MAX_VO2", "48.5");
        TFormReportDataEditor dialog;
        dialog.setStudy(demo.open.get());
        QImage image = grabDialog(context, dialog);
        demo.open->reportData->removeUserData("MAX_VO2");
        return image;
    });
    registry.add("dialog-letterheads", [](TScreenContext& context) {
        TReportDemo demo(context);
        // Saves the global letterhead list, shows two made-up letterheads in the dialog, and puts
        // the saved list back after grabbing.
        const std::vector<HeadingData> kept = ErgoDatabase->headings;
        // The first letterhead reuses the logo and signature paths that TReportDemo wrote to the
        // configuration.
        HeadingData first{"Hospital de Navarra", "Servicio de Cardiolog\xc3\xad" "a", ErgoDatabase->getConfig("institution/logo"),
                          ErgoDatabase->getConfig("institution/sign"), "1", "Calle Irunlarrea 3, 31008 Pamplona", "Tel. 848 42 22 22", "true"};
        HeadingData second{"Cl\xc3\xadnica San Fermin", "Unidad de Ergometr\xc3\xad" "a", "", "", "0", "Av. Pio XII 36", "Tel. 948 29 00 00", "false"};
        ErgoDatabase->headings = {first, second};
        TFormInstitutionDataConfig dialog;
        // A fixed size, so the picture does not depend on the dialog's size hint.
        dialog.resize(560, 640);
        QImage image = grabDialog(context, dialog);
        ErgoDatabase->headings = kept;
        return image;
    });
}
