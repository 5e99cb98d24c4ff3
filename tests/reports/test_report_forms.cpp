// The stress test report of the recorded demo study, built, exported as
// PDF and read back.
#include "ReportFormFixture.h"

#include "reports/engine/TfrReport.h"
#include "reports/forms/TFormErgoReport.h"
#include "reports/pdf/TfrPDFExportFilter2.h"

#include <iostream>

using namespace reportformtest;

TEST_F(TReportFormFixture, smoke)
{
    TErgoStudy& s = open();
    TFormErgoReport form;
    form.buildReport(&s);
    std::cout << "pages " << form.report->preparedPageCount() << "\n";
    exportReportToPdf(*form.report, "/tmp/report-smoke.pdf");
    for (const QString& page : pdfPages("/tmp/report-smoke.pdf")) std::cout << page.toStdString() << "\n=====\n";
}
