// The conclusion's font dialog opened as the "A" button opens it: the type
// of the selection read, the dialog built and shown (painted once), then
// closed. On a caret (argument 0) and on a select-all of 3,000 lines of
// three runs each, 9,000 runs (argument 1). Each opening calls one function
// of its own a fixed number of times, so that an instruction count taken
// with valgrind --tool=callgrind --toggle-collect='*fontDialogOnce*'
// compares from one build to another on a busy machine, as time does not.
#include "shared/QtBench.h"

#include "review/ConclusionFont.h"
#include "review/TConclusionFontDialog.h"

#include <QApplication>
#include <QListWidget>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLines = 3000;

// A conclusion of 3,000 lines, each a plain, a bold and an italic run, as
// a long text typed with a word or two set off reads.
void fillConclusion(QTextEdit& editor)
{
    QTextCharFormat plain;
    plain.setFontFamilies({QStringLiteral("Arial")});
    plain.setFontPointSize(12);
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat italic = plain;
    italic.setFontItalic(true);
    QTextCursor cursor(editor.document());
    cursor.beginEditBlock();
    for (int line = 0; line < kLines; ++line) {
        if (line > 0) cursor.insertBlock();
        cursor.insertText(QStringLiteral("Prueba ergométrica %1: ").arg(line + 1), plain);
        cursor.insertText(QStringLiteral("suficiente"), bold);
        cursor.insertText(QStringLiteral(", clínica y eléctricamente negativa."), italic);
    }
    cursor.endEditBlock();
}

[[gnu::noinline]] int fontDialogOnce(QTextEdit& editor)
{
    TConclusionFontDialog dialog(&editor, faceOfSelection(editor));
    dialog.show();
    QApplication::processEvents();
    const int families = dialog.listFamily->count();
    dialog.close();
    return families;
}

void BM_ConclusionFontDialogOpened(benchmark::State& state)
{
    benchsupport::qtApplication();
    QTextEdit editor;
    editor.resize(700, 500);
    fillConclusion(editor);
    editor.show();
    if (state.range(0) != 0) {
        editor.selectAll();
    } else {
        editor.moveCursor(QTextCursor::End);
    }
    QApplication::processEvents();
    {
        // The first opening reads the installed families for the whole
        // run: left out of the count.
        TConclusionFontDialog first(&editor, faceOfSelection(editor));
        first.show();
        QApplication::processEvents();
    }
    for (auto _ : state) benchmark::DoNotOptimize(fontDialogOnce(editor));
    state.counters["runs"] = editor.textCursor().hasSelection() ? 3 * kLines : 1;
}
BENCHMARK(BM_ConclusionFontDialogOpened)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
