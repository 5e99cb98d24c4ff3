// A program of the interface tests' main() that closes with a print still
// on its way, run by the printing tests as a process of its own: how it
// ends (its exit status, a crash at exit() included) and what it leaves in
// its temporary folder is what they look at. Each test closes it once.
#include "platform/qt/PrintSystem.h"
#include "reports/engine/TfrObjectRegistry.h"
#include "reports/engine/TfrPrinting.h"
#include "reports/engine/TfrReport.h"
#include "reports/engine/TfrView.h"
#include "support/qt/PrintDialogSteps.h"
#include "support/qt/TScriptedDialogs.h"
#include "support/qt/TScriptedMessages.h"
#include "support/qt/TTestPrintSystem.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

// The program's status when the application went while the print thread
// still drew: the printing tests name it.
constexpr int kDrawingOutlivedTheApplication = 3;

namespace {

// How long the drawing of one object goes on after the closing box, as a
// busy machine's: a sound program's end waits it out (the application
// cannot go while the print thread draws), so each closing while drawing
// takes this long; an end that does not wait lets the application go well
// within it.
constexpr std::chrono::seconds kOneObjectAfterTheBox(5);

// What the print thread's drawing waits for and what it did: the closing
// box answered, the application gone (its fonts and what a painter draws
// with torn down), the objects drawn now and those begun after the box.
struct TMoments {
    std::mutex lock;
    std::condition_variable changed;
    bool boxAnswered = false;
    bool applicationGone = false;
    int drawingsAtTheBox = 0;  // drawings waiting for the box now
    int drawingNow = 0;
    int begunAfterTheBox = 0;

    static TMoments& instance()
    {
        // Never destroyed: the print thread may still wait on it as the
        // program ends.
        static auto* const moments = new TMoments();
        return *moments;
    }
    void answerTheBox()
    {
        std::lock_guard<std::mutex> hold(lock);
        boxAnswered = true;
        changed.notify_all();
    }
    // On the user-interface thread, as the application's last objects go.
    // A drawing still under way then goes on with fonts and a painter's
    // tools that are no more: whether that crashes the program or leaves
    // its PDF behind is down to chance, so it is said here at once, every
    // time, with a status of its own.
    void applicationGoes()
    {
        std::lock_guard<std::mutex> hold(lock);
        applicationGone = true;
        changed.notify_all();
        if (drawingNow > 0) {
            std::fputs("The print thread was still drawing as the application went\n", stderr);
            std::fflush(stderr);
            std::_Exit(kDrawingOutlivedTheApplication);
        }
    }
    // An object's drawing starts: false when the closing box was answered
    // before it, as the close should have stopped the drawing there.
    bool begin()
    {
        std::lock_guard<std::mutex> hold(lock);
        ++drawingNow;
        if (boxAnswered) ++begunAfterTheBox;
        return !boxAnswered;
    }
    void end()
    {
        std::lock_guard<std::mutex> hold(lock);
        --drawingNow;
    }
    // A program whose test failed before the moment came is not held for
    // ever.
    void waitFor(bool TMoments::*moment, int* waiting = nullptr,
                 std::chrono::milliseconds atMost = std::chrono::seconds(60))
    {
        std::unique_lock<std::mutex> wait(lock);
        if (waiting != nullptr) ++*waiting;
        changed.wait_for(wait, atMost, [&] { return this->*moment; });
        if (waiting != nullptr) --*waiting;
    }
    int waitingForTheBox()
    {
        std::lock_guard<std::mutex> hold(lock);
        return drawingsAtTheBox;
    }
    int drawnAfterTheBox()
    {
        std::lock_guard<std::mutex> hold(lock);
        return begunAfterTheBox;
    }
};

// On the print thread, the drawing of an object started before the closing
// box goes on once the box is answered, as a long report still being drawn
// when the operator closes, and then takes kOneObjectAfterTheBox more, or
// until the application is gone, as a busy machine's drawing of one object.
// One started after the box is drawn at once: the close should have
// stopped the drawing before it, and a drawing that goes on to its end
// does not hold the close for long. Each then draws its words, with the
// fonts the application gave it.
class TClosingView : public TfrView {
public:
    QString className() const override { return QStringLiteral("TClosingView"); }
    void draw(QPainter& painter, const TfrDrawContext& context) override
    {
        const bool printThread = QThread::currentThread() != qApp->thread();
        TMoments& moments = TMoments::instance();
        if (printThread && moments.begin()) {
            moments.waitFor(&TMoments::boxAnswered, &moments.drawingsAtTheBox);
            moments.waitFor(&TMoments::applicationGone, nullptr, kOneObjectAfterTheBox);
        }
        painter.fillRect(context.rect, Qt::black);
        painter.setPen(Qt::white);
        painter.drawText(context.rect, QStringLiteral("Prueba de esfuerzo"));
        if (printThread) moments.end();
    }
};

// Two sheets, each a few words and one more object: a TClosingView when
// held, else more words.
TfrReport& twoSheets(TfrReport& report, bool held)
{
    frRegisterObject("TClosingView", [] { return std::make_unique<TClosingView>(); });
    const QString sheet = QStringLiteral(R"({"objects": [{"class": "TfrMemoView", "name": "Which", "x": 100, "y": 100,
                                           "w": 300, "h": 40, "text": ["Informe"]}, {"class": "%1", "name": "%2",
                                           "x": 100, "y": 200, "w": 300, "h": 100}]})");
    const QString object = held ? sheet.arg("TClosingView", "Held") : sheet.arg("TfrMemoView", "Plain");
    report.loadFromJson(QStringLiteral(R"({"title": "Informe", "pages": [%1, %2]})").arg(object, object).toUtf8());
    report.prepareReport();
    return report;
}

// The program closes as its main window does: what it says of the prints
// still on their way is said before this returns.
void closeProgram()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
}

// A print service that takes the job's document and never answers, as one
// stopped with kill -STOP: the print thread is still waiting on it as the
// program ends.
class THungPrintSystem : public printsystem::IPrintSystem {
public:
    printsystem::TReply printers(QStringList&, QStringList&) override { return hang(); }
    printsystem::TReply print(const printsystem::TJob&) override { return hang(); }
    bool asked()
    {
        std::lock_guard<std::mutex> hold(lock);
        return calls > 0;
    }

private:
    printsystem::TReply hang()
    {
        std::unique_lock<std::mutex> wait(lock);
        ++calls;
        never.wait(wait, [] { return false; });
        return {};
    }
    std::mutex lock;
    std::condition_variable never;
    int calls = 0;
};

}  // namespace

// The operator answers the closing box while the print thread still draws
// the first of the report's two sheets, printed without asking or through
// the print dialog: the drawing stops at its next object, no object is
// begun after the box, the application goes only once the object under way
// is drawn (its status says otherwise), and the report's PDF goes with it.
void closeWhileTheSheetsAreDrawn(bool throughTheDialog)
{
    TMoments& moments = TMoments::instance();
    // Destroyed with the application, after its fonts.
    QObject::connect(new QObject(qApp), &QObject::destroyed, [] { TMoments::instance().applicationGoes(); });
    // Never destroyed: its end waits for the print thread to settle, which
    // would keep the drawing from meeting the application's end as the
    // program's own close leaves it.
    auto* const printers = new TTestPrintSystem({"Consultorio"});
    TScriptedMessages messages;
    messages.answer(messages::mbOK, [&] { moments.answerTheBox(); });
    TScriptedDialogs dialogs;
    dialogs.expect([](QDialog& dialog) { return TScriptedDialogs::acceptThroughDialog(listed(dialog)); });
    TfrReport report;
    twoSheets(report, true);
    if (throughTheDialog) EXPECT_TRUE(frprint::printWithDialog(report, nullptr, "Pérez Juan - Informe de esfuerzo"));
    else frprint::printDirect(report, {0, 1}, "Pérez Juan - Informe de esfuerzo", [](const printsystem::TReply&) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return moments.waitingForTheBox() == 1; }, 30000)) << "the drawing started";
    closeProgram();
    EXPECT_EQ(messages.texts(),
              QStringList{"Al cerrar el programa quedó sin imprimir:\nPérez Juan - Informe de esfuerzo \u2014 El programa "
                          "todavía estaba preparando sus hojas: no se envió nada a la impresora. Vuelva a imprimirlo."});
    EXPECT_EQ(moments.drawnAfterTheBox(), 0) << "objects the print thread began to draw after the closing box";
    EXPECT_TRUE(printers->printed().empty());
}

TEST(PrintAtClose, answeredWhileTheSheetsAreStillDrawn) { closeWhileTheSheetsAreDrawn(false); }

TEST(PrintAtClose, answeredWhileTheDialogsSheetsAreStillDrawn) { closeWhileTheSheetsAreDrawn(true); }

// The print thread still waits on a print service that hangs as the
// program ends: the job's PDF does not stay behind with it.
TEST(PrintAtClose, answeredWhileTheServiceHangs)
{
    // Never destroyed: the print thread is still inside it at exit().
    auto* const hung = new THungPrintSystem();
    printsystem::install(hung);
    TScriptedMessages messages;
    messages.answer(messages::mbOK);
    TfrReport report;
    twoSheets(report, false);
    frprint::printDirect(report, {0, 1}, "Pérez Juan - Informe de esfuerzo", [](const printsystem::TReply&) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return hung->asked(); }, 30000)) << "the job reached the print service";
    closeProgram();
    EXPECT_EQ(messages.texts(), QStringList{"Al cerrar el programa quedó sin imprimir:\nPérez Juan - Informe de esfuerzo "
                                            "\u2014 El servicio de impresión no responde."});
}
