// The stress test report of a study whose conclusion runs over many sheets:
// 1,500, 3,000 and 6,000 lines typed in the conclusion view (stored as the
// product's RTF), the report built and its pages prepared as the report
// view has them prepared, with the rich-text converter the program installs
// at its start. The figure is the milliseconds per prepared page, which
// stays level when the pages cost in proportion to their number. Then the
// prepared report saved as PDF as the report view saves it, and the sheets
// the preview shows first and last drawn on the interface's thread.
//
// Last, the report with a conclusion of several sheets prepared aside, and
// each of its sheets drawn for the preview (on the interface's thread, at
// the screen's resolution) and for paper (copies of the sheets drawn into a
// PDF, as the print system's thread draws them): typed Latin text (arg 0),
// or wrapping paragraphs of mathematical letters, emoji and Arabic words
// that the paragraphs' types lack (arg 1). A fixed number of iterations, so
// that an instruction count taken with valgrind --tool=callgrind
// --toggle-collect='*prepareOnce*' (or '*previewOnce*', '*paperOnce*')
// compares from one build to another.
#include "shared/QtBench.h"

#include "DemoStudy.h"
#include "OpenDemoStudy.h"
#include "reports/engine/TfrPreparedPage.h"
#include "reports/engine/TfrRenderer.h"
#include "reports/engine/TfrReport.h"
#include "reports/forms/ReportForms.h"
#include "reports/forms/TFormErgoReport.h"
#include "reports/objects/ReportObjects.h"
#include "reports/pdf/TfrPDFExportFilter2.h"
#include "reports/rtf/RtfTextDocument.h"
#include "platform/i18n/Translation.h"
#include "study/TErgoStudy.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const TDemoStudy& demoStudy()
{
    static const TDemoStudy demo = prepareDemoStudy((fs::temp_directory_path() / "orvanta-bench-conclusion-study").string());
    return demo;
}

// As main() starts the program: the report objects, then the RTF reader and
// writer every rich text draws and cuts through.
void startAsTheProgram()
{
    static const bool started = [] {
        benchsupport::qtApplication();
        registerReportObjects();
        installRtfConverter();
        reportforms::registerReportForms();
        return true;
    }();
    (void)started;
}

std::string typedConclusion(int lines)
{
    QStringList typed;
    for (int i = 1; i <= lines; ++i) typed << QStringLiteral("Línea %1 de la conclusión del estudio").arg(i);
    QTextDocument document;
    document.setPlainText(typed.join(QLatin1Char('\n')));
    return textDocumentToRtf(document);
}

void BM_LongConclusionReportPrepared(benchmark::State& state)
{
    startAsTheProgram();
    TOpenDemoStudy study(demoStudy());
    study->demographics["conclusion"] = typedConclusion(static_cast<int>(state.range(0)));
    int pages = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TFormErgoReport form;
        form.buildReport(study.get());
        pages = form.report->preparedPageCount();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perReport = seconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["lines"] = static_cast<double>(state.range(0));
    state.counters["pages"] = pages;
    state.counters["ms_per_report"] = perReport;
    state.counters["ms_per_page"] = pages ? perReport / pages : 0.0;
}
BENCHMARK(BM_LongConclusionReportPrepared)
    ->Arg(1500)
    ->Arg(3000)
    ->Arg(6000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

void BM_LongConclusionReportSaved(benchmark::State& state)
{
    startAsTheProgram();
    TOpenDemoStudy study(demoStudy());
    study->demographics["conclusion"] = typedConclusion(static_cast<int>(state.range(0)));
    TFormErgoReport form;
    form.adaptReport(study.get());
    reportforms::prepareAside(*form.report);
    const QString file = QString::fromStdString((fs::temp_directory_path() / "orvanta-bench-conclusion.pdf").string());
    for (auto _ : state) exportReportToPdfAside(*form.report, file);
    state.counters["lines"] = static_cast<double>(state.range(0));
    state.counters["pages"] = form.report->preparedPageCount();
    fs::remove(file.toStdString());
}
BENCHMARK(BM_LongConclusionReportSaved)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Prepared aside as the report view has it prepared; the preview then draws
// its first sheet, or its last, at the screen's resolution.
void BM_LongConclusionSheetShown(benchmark::State& state)
{
    startAsTheProgram();
    TOpenDemoStudy study(demoStudy());
    study->demographics["conclusion"] = typedConclusion(static_cast<int>(state.range(0)));
    const bool last = state.range(1) != 0;
    double seconds = 0;
    for (auto _ : state) {
        TFormErgoReport form;
        form.adaptReport(study.get());
        reportforms::prepareAside(*form.report);
        const auto start = std::chrono::steady_clock::now();
        QImage image = frrender::renderSheet(form.report->preparedPage(last ? form.report->preparedPageCount() - 1 : 0), 96.0);
        benchmark::DoNotOptimize(image.constBits());
        const double taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += taken;
        state.SetIterationTime(taken);
    }
    state.counters["lines"] = static_cast<double>(state.range(0));
    state.counters["ms_per_sheet"] = seconds * 1000.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LongConclusionSheetShown)->Args({3000, 0})->Args({3000, 1})->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

std::string paragraphsConclusion(bool fallback)
{
    QTextDocument typed;
    typed.setDefaultFont(QFont(QStringLiteral("Arial"), 10));
    QTextCursor cursor(&typed);
    const QString letters[] = {QStringLiteral("\U0001D44E\U0001D453"), QStringLiteral("\U0001F600\u2764"),
                               QStringLiteral("القلب"), QStringLiteral("\U0001D6FD\U0001D487")};
    const QString families[] = {QStringLiteral("Arial"), QStringLiteral("DejaVu Serif"), QStringLiteral("Liberation Serif")};
    for (int p = 0; p < 60; ++p) {
        QTextCharFormat format;
        format.setFontFamilies({families[p % 3]});
        format.setFontPointSize(9 + p % 3);
        format.setFontItalic(p % 2 == 0);
        QString text;
        for (int w = 0; w < 30; ++w) {
            if (w) text += QLatin1Char(' ');
            text += fallback ? QStringLiteral("w%1").arg(p * 30 + w) + letters[(p + w) % 4]
                             : QStringLiteral("palabra%1").arg(p * 30 + w);
        }
        if (p > 0) cursor.insertBlock(QTextBlockFormat(), format);
        else cursor.setBlockCharFormat(format);
        cursor.insertText(text, format);
    }
    return textDocumentToRtf(typed);
}

// On a thread of its own, as the report view prepares aside: the texts
// go to the interface's thread read.
__attribute__((noinline)) void prepareOnce(TfrReport& report, QThread* drawing)
{
    report.prepareReport();
    report.releaseLayouts(drawing);
}

__attribute__((noinline)) void previewOnce(TfrReport& report)
{
    for (int p = 0; p < report.preparedPageCount(); ++p) {
        QImage image = frrender::renderSheet(report.preparedPage(p), 96.0);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// On a thread of its own, as the print system's thread draws a job.
__attribute__((noinline)) void paperOnce(const std::vector<std::unique_ptr<TfrPreparedPage>>& copies)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setResolution(600);
    QPainter painter;
    if (!painter.begin(&writer)) return;
    const double pixelsPerUnit = 600.0 / (25.4 * 3.6);
    for (std::size_t k = 0; k < copies.size(); ++k) {
        if (k > 0) writer.newPage();
        const QRectF target(0, 0, copies[k]->paperWidth / 10.0 * 3.6 * pixelsPerUnit, copies[k]->paperHeight / 10.0 * 3.6 * pixelsPerUnit);
        frrender::drawSheet(painter, *copies[k], target, true);
    }
    painter.end();
    benchmark::DoNotOptimize(out.size());
}

void BM_ReportPreparedAndEachSheetDrawn(benchmark::State& state)
{
    startAsTheProgram();
    TOpenDemoStudy study(demoStudy());
    study->demographics["conclusion"] = paragraphsConclusion(state.range(0) != 0);
    int pages = 0;
    for (auto _ : state) {
        TFormErgoReport form;
        form.adaptReport(study.get());
        QThread* const drawing = QThread::currentThread();
        const std::string language = reportforms::reportLanguage();
        std::thread([&] {
            const i18n::TThreadLanguage inReportLanguage(language, i18n::kDomainErgoReport);
            prepareOnce(*form.report, drawing);
        }).join();
        previewOnce(*form.report);
        std::vector<const TfrPreparedPage*> sheets;
        for (int p = 0; p < form.report->preparedPageCount(); ++p) sheets.push_back(&form.report->preparedPage(p));
        const std::vector<std::unique_ptr<TfrPreparedPage>> copies = TfrPreparedPage::copiesOf(sheets);
        std::thread([&] { paperOnce(copies); }).join();
        pages = form.report->preparedPageCount();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_ReportPreparedAndEachSheetDrawn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
