// The reports of a 30-minute 13-lead test: the stress test report built and
// prepared from its template (target at most 1 s), the same saved as PDF
// (at most 1.5 s in all, the file at most 3 MB), and the resting ECG report
// built and prepared (at most 0.5 s), and the time the user-interface thread
// is held from the print dialog's Imprimir until the report is handed to
// the print system (a fraction of a second: the pages are drawn on the
// print system's thread). Every option of the stress report is on, full
// disclosure included, so the figures are those of the largest report the
// study gives.
#include "shared/QtBench.h"

#include "DemoStudy.h"
#include "OpenDemoStudy.h"
#include "engine/TErgoProtocol.h"
#include "platform/qt/PrintSystem.h"
#include "platform/qt/TDialogRunner.h"
#include "reports/engine/TfrPrintDialog.h"
#include "reports/engine/TfrPrinting.h"
#include "reports/engine/TfrReport.h"
#include "reports/forms/ReportForms.h"
#include "reports/forms/TFormEcgReport.h"
#include "reports/forms/TFormErgoReport.h"
#include "reports/pdf/TfrPDFExportFilter2.h"
#include "signal/TRawFileSignal.h"
#include "study/TXmlFileErgoReportData.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const TDemoStudy& longStudy()
{
    static const TDemoStudy demo = prepareDemoStudy((fs::temp_directory_path() / "orvanta-bench-long-study").string(), 1800.0);
    return demo;
}

void allOptions(TErgoStudy& study)
{
    for (const char* key : {"printProtocolTable", "printSTLevelTable", "printSTSlopeTable", "printProtocolGraphic",
                            "printSTLevelGraphic", "printSTSlopeGraphic", "printAveragedBeats", "printFullDisclosure"})
        study.reportData->setOption(key, "true");
    study.reportData->setOption("printCompleteEvent", "false");
    study.reportData->setOption("fullDisclosureMinutesPerPage", "10");
    ErgoDatabase->setConfigBool("show/CM5", true);
}

void BM_StressReportBuiltAndPrepared(benchmark::State& state)
{
    benchsupport::qtApplication();
    reportforms::registerReportForms();
    TOpenDemoStudy study(longStudy());
    allOptions(*study.get());
    int pages = 0;
    for (auto _ : state) {
        TFormErgoReport form;
        form.buildReport(study.get());
        pages = form.report->preparedPageCount();
    }
    state.counters["pages"] = pages;
    state.counters["minutes"] = study->signal->getDuration() / 60.0;
}
BENCHMARK(BM_StressReportBuiltAndPrepared)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_StressReportSavedAsPdf(benchmark::State& state)
{
    benchsupport::qtApplication();
    reportforms::registerReportForms();
    TOpenDemoStudy study(longStudy());
    allOptions(*study.get());
    const QString file = QString::fromStdString((fs::temp_directory_path() / "orvanta-bench-report.pdf").string());
    int pages = 0;
    for (auto _ : state) {
        TFormErgoReport form;
        form.buildReport(study.get());
        exportReportToPdf(*form.report, file);
        pages = form.report->preparedPageCount();
    }
    state.counters["pages"] = pages;
    state.counters["MB"] = static_cast<double>(fs::file_size(file.toStdString())) / (1024.0 * 1024.0);
}
BENCHMARK(BM_StressReportSavedAsPdf)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_EcgReportBuiltAndPrepared(benchmark::State& state)
{
    benchsupport::qtApplication();
    reportforms::registerReportForms();
    TOpenDemoStudy study(longStudy());
    study->protocol->setType(TErgoProtocol::ECG);
    for (auto _ : state) {
        TFormEcgReport form;
        form.buildReport(study.get());
        form.report->prepareReport();
        benchmark::DoNotOptimize(form.report->preparedPageCount());
    }
}
BENCHMARK(BM_EcgReportBuiltAndPrepared)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A print system with one printer that takes every job as it comes.
class TTakingPrintSystem : public printsystem::IPrintSystem {
public:
    printsystem::TReply printers(QStringList& names, QStringList& stopped) override
    {
        names = {"Consultorio"};
        stopped.clear();
        return {printsystem::TAnswer::Done, "Consultorio", {}};
    }
    printsystem::TReply print(const printsystem::TJob&) override { return {}; }
};

// The print dialog as the operator uses it: waits for the printers, then
// presses Imprimir; the clock starts at the press.
class TImprimir : public dialogs::IDialogRunner {
public:
    int run(QDialog& dialog) override
    {
        auto& print = dynamic_cast<TfrPrintDialog&>(dialog);
        dialog.show();
        QElapsedTimer waited;
        waited.start();
        while (print.cbPrinter->count() == 0 && waited.elapsed() < 10000) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        pressed.start();
        dialog.setResult(QDialog::Rejected);
        QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
        dialog.hide();
        return dialog.result();
    }
    QElapsedTimer pressed;
};

// From Imprimir to the report handed over: the time the user-interface
// thread is held, with the printing itself left to the print system.
void BM_StressReportImprimirHoldsTheInterface(benchmark::State& state)
{
    benchsupport::qtApplication();
    reportforms::registerReportForms();
    TOpenDemoStudy study(longStudy());
    allOptions(*study.get());
    TFormErgoReport form;
    form.buildReport(study.get());
    TTakingPrintSystem printers;
    printsystem::install(&printers);
    TImprimir imprimir;
    dialogs::install(&imprimir);
    for (auto _ : state) {
        const bool handed = frprint::printWithDialog(*form.report, nullptr, "Informe");
        state.SetIterationTime(static_cast<double>(imprimir.pressed.nsecsElapsed()) / 1e9);
        if (!handed) state.SkipWithError("the report was not handed over");
        // Each press finds the print system idle, as an operator's would.
        printsystem::settle(60000);
    }
    dialogs::install(nullptr);
    printsystem::install(nullptr);
    state.counters["pages"] = form.report->preparedPageCount();
}
// A fixed count: each press costs its drawing on the print side too.
BENCHMARK(BM_StressReportImprimirHoldsTheInterface)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
