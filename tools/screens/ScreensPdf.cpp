// The PDF export seen as a viewer shows it: a report page with one object of
// every kind (the report-objects picture's drawn objects among the engine's
// own), exported and rendered back by poppler at 100 dpi.
#include "DemoReportPage.h"
#include "TScreenRegistry.h"

#include "reports/pdf/TfrPDFExportFilter2.h"
#include "reports/rtf/RtfTextDocument.h"

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

void registerPdfScreens(TScreenRegistry& registry)
{
    registry.add("pdf-sample", [](TScreenContext& context) {
        installRtfConverter();
        demoreport::TOpenDemoStudy open(context.demo());
        TfrReport report;
        report.setTitle(QString::fromUtf8("Informe de prueba de esfuerzo"));
        const demoreport::TDemoReportObjects objects(*open.study);
        demoreport::addObjectsPage(report, objects);
        report.prepareReport();
        const std::filesystem::path folder = std::filesystem::path(context.workFolder()) / "pdf";
        std::filesystem::create_directories(folder);
        const std::string pdf = (folder / "sample.pdf").string();
        exportReportToPdf(report, QString::fromStdString(pdf));
        const std::string prefix = (folder / "sample").string();
        const std::string command =
            "pdftoppm -png -r 100 -f 1 -l 1 -singlefile '" + pdf + "' '" + prefix + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("pdftoppm could not render the PDF");
        QImage page(QString::fromStdString(prefix + ".png"));
        if (page.isNull()) throw std::runtime_error("no rendered page");
        return page;
    });
}
