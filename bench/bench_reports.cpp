// Preparing and drawing a report: a ten-sheet report of 40 objects a sheet
// (page header and footer, framed rows of values with rules), prepared from
// its template and drawn at 150 dpi. Target: at most 200 ms for the whole
// report, preparation and drawing together.
#include "shared/QtBench.h"

#include "reports/engine/TfrRenderer.h"
#include "reports/engine/TfrReport.h"

#include <QImage>
#include <QVariant>
#include <QString>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// The sheet count times kRowsPerSheet sets the dataset's length: 10 x 10 gives 100 rows, so the
// row band is printed 100 times.
constexpr int kSheets = 10;
// Body from 36 + 40 to 1027 - 28: ten rows of 90 units a sheet.
constexpr int kRowsPerSheet = 10;

// Bracketed names in the texts are filled through the report's value callback. The "Row" band
// reads the "rows" dataset, and each object sits at the y of the header, row or footer band.
QByteArray benchTemplate()
{
    return QByteArray(R"({"title": "Informe", "pages": [{"margins": [72, 36, 36, 36],
      "bands": [
        {"name": "Header", "type": "pageHeader", "y": 28, "height": 40},
        {"name": "Row", "type": "masterData", "y": 100, "height": 90, "dataset": "rows", "stretch": true},
        {"name": "Footer", "type": "pageFooter", "y": 944, "height": 28}],
      "objects": [
        {"name": "Title", "x": 76, "y": 40, "w": 140, "h": 18, "text": "[REPORT_NAME]", "font": {"size": 9, "bold": true}},
        {"name": "Study", "x": 220, "y": 40, "w": 492, "h": 18, "align": "right", "font": {"size": 9, "bold": true},
         "text": "Estudio: [demo/patient/name] [demo/patient/surname]  -  [studyDateTime]"},
        {"class": "TfrLineView", "x": 72, "y": 60, "w": 644, "h": 0},
        {"name": "Stage", "x": 76, "y": 104, "w": 120, "h": 16, "text": "[stageName]", "frame": {"sides": "TLBR"}},
        {"name": "Values", "x": 200, "y": 104, "w": 300, "h": 16, "frame": {"sides": "TLBR"},
         "text": "FC [BPM_PER_STAGE] lpm - PAS/PAD [SYS_BP_PER_STAGE]/[DIA_BP_PER_STAGE] mmHg"},
        {"name": "Comment", "x": 76, "y": 124, "w": 636, "h": 16, "fill": "#F0F0F0",
         "text": "Comentario de la etapa [stageName]: sin cambios significativos del segmento ST en las derivaciones registradas."},
        {"class": "TfrLineView", "x": 72, "y": 188, "w": 644, "h": 0},
        {"name": "Printed", "x": 76, "y": 952, "w": 200, "h": 18, "text": "Impreso: [DATE]", "font": {"size": 9, "bold": true}},
        {"name": "Sheet", "x": 612, "y": 952, "w": 96, "h": 18, "text": "Hoja [PAGE#]", "align": "right", "font": {"size": 9, "bold": true}}]}]})");
}

// The lambdas capture this, so a copied or moved TBenchReport would still call into the original.
// Since report is declared after rows, it is destroyed first and never outlives the dataset it
// holds a pointer to.
struct TBenchReport {
    // This name has to match the template's "dataset": "rows" for the row band to read from this
    // dataset.
    TfrUserDataset rows{QStringLiteral("rows")};
    int cursor = 0;
    TfrReport report;

    TBenchReport()
    {
        // The cursor is the only row state, and both the end test and the value callback read it.
        rows.onFirst = [this] { cursor = 0; };
        rows.onNext = [this] { ++cursor; };
        // The end is reached when cursor reaches 100, so the rows are cursor 0 to 99.
        rows.onCheckEOF = [this](bool& eof) { eof = cursor >= kSheets * kRowsPerSheet; };
        report.addDataset(&rows);
        report.setOnGetValue([this](const QString& name, QVariant& value) {
            // For cursor 4 this gives "5º Esfuerzo". DATE and PAGE# are left unset. Every other
            // name, such as BPM_PER_STAGE or studyDateTime, gets 120 + cursor, so it reads "124"
            // on that row.
            if (name == QLatin1String("stageName")) value = QStringLiteral("%1º Esfuerzo").arg(cursor + 1);
            else if (name == QLatin1String("REPORT_NAME")) value = QStringLiteral("Orvanta Zurizarozu");
            else if (name.startsWith(QLatin1String("demo/"))) value = QStringLiteral("Pérez");
            else if (name != QLatin1String("DATE") && name != QLatin1String("PAGE#")) value = QString::number(120 + cursor);
        });
        report.loadFromJson(benchTemplate());
    }
};

// Every prepared page is rendered at 150 dpi. DoNotOptimize on the pixels keeps the rendering from
// being dropped, and each image is freed before the next page.
void drawAll(TfrReport& report)
{
    for (int i = 0; i < report.preparedPageCount(); ++i) {
        QImage image = frrender::renderSheet(report.preparedPage(i), 150.0);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The counters read the page count left by the last preparation. For 5 iterations totalling 0.5 s
// over 10 sheets, ms_per_report is 100 and ms_per_sheet is 10. With no sheets, the per-sheet
// figures are 0 rather than a division by zero.
void reportFigures(benchmark::State& state, const TfrReport& report, double seconds)
{
    const int sheets = report.preparedPageCount();
    std::size_t objects = 0;
    for (int i = 0; i < sheets; ++i) objects += report.preparedPage(i).objects.size();
    state.counters["sheets"] = sheets;
    state.counters["objects_per_sheet"] = sheets ? static_cast<double>(objects) / sheets : 0;
    state.counters["ms_per_report"] = benchmark::Counter(seconds * 1000.0 / static_cast<double>(state.iterations()));
    state.counters["ms_per_sheet"] = benchmark::Counter(sheets ? seconds * 1000.0 / static_cast<double>(state.iterations()) / sheets : 0);
}

void BM_PrepareReport(benchmark::State& state)
{
    benchsupport::qtApplication();
    TBenchReport bench;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Each iteration prepares the same report again from the first row, which the dataset's
        // onFirst callback restarts.
        bench.report.prepareReport();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    reportFigures(state, bench.report, seconds);
}

void BM_DrawPreparedReport150dpi(benchmark::State& state)
{
    benchsupport::qtApplication();
    TBenchReport bench;
    // The report is prepared once outside the loop, so only drawing is timed.
    bench.report.prepareReport();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        drawAll(bench.report);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    reportFigures(state, bench.report, seconds);
}

void BM_PrepareAndDrawReport150dpi(benchmark::State& state)
{
    benchsupport::qtApplication();
    TBenchReport bench;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Preparing and drawing are timed together, which is the figure the 200 ms target applies
        // to.
        bench.report.prepareReport();
        drawAll(bench.report);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    reportFigures(state, bench.report, seconds);
}

}  // namespace

BENCHMARK(BM_PrepareReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawPreparedReport150dpi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareAndDrawReport150dpi)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
