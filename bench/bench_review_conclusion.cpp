// Loading a rich-text conclusion into the conclusion view's editor: one
// paragraph of accented letters as the product's own writer stores them
// (every letter a \'xx escape, a space after every seven), 32,000 and
// 200,000 characters. The figures are the load time in milliseconds and the
// characters loaded per second, which stays level when loading takes time in
// proportion to the text.
#include "shared/QtBench.h"

#include "reports/rtf/RtfTextDocument.h"

#include <QTextDocument>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string escapedConclusion(int characters)
{
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\n\\uc1\\pard\\plain\\f0\\fs24 ";
    rtf.reserve(rtf.size() + 4 * static_cast<size_t>(characters) + 8);
    for (int i = 0; i < characters; ++i) rtf += (i % 8 == 7) ? " " : "\\'e1";
    rtf += "\\par\n}\n";
    return rtf;
}

void BM_RichConclusionLoad(benchmark::State& state)
{
    benchsupport::qtApplication();
    const int characters = static_cast<int>(state.range(0));
    const std::string rtf = escapedConclusion(characters);
    QTextEdit editor;
    editor.resize(800, 400);
    for (auto _ : state) {
        loadRichOrPlainText(rtf, *editor.document());
        benchmark::DoNotOptimize(editor.document()->characterCount());
    }
    state.counters["characters"] = characters;
    state.counters["chars_per_s"] = benchmark::Counter(
        static_cast<double>(characters) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RichConclusionLoad)->Arg(32000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
