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
#include <mutex>

namespace {

// What the print thread's drawing waits for: the closing box answered, and
// the application gone (its fonts and what a painter draws with torn down).
struct TMoments {
    std::mutex lock;
    std::condition_variable changed;
    bool boxAnswered = false;
    bool applicationGone = false;
    int drawingsAtTheBox = 0;  // drawings waiting for the box now

    static TMoments& instance()
    {
        // Never destroyed: the print thread may still wait on it as the
        // program ends.
        static auto* const moments = new TMoments();
        return *moments;
    }
    void set(bool TMoments::*moment)
    {
        std::lock_guard<std::mutex> hold(lock);
        this->*moment = true;
        changed.notify_all();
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
};

// On the print thread, the first sheet's drawing goes on once the closing
// box is answered, as a long report still being drawn when the operator
// closes, and takes a few seconds more, or until the application is gone,
// as a busy machine's drawing of one object; the second sheet's goes on
// once the application is gone, as a drawing that goes on while the
// program ends. Then each draws its words, with the fonts the application
// gave it.
class TClosingView : public TfrView {
public:
    QString className() const override { return QStringLiteral("TClosingView"); }
    void draw(QPainter& painter, const TfrDrawContext& context) override
    {
        if (QThread::currentThread() != qApp->thread()) {
            TMoments& moments = TMoments::instance();
            if (name() == QLatin1String("UntilTheBox")) {
                moments.waitFor(&TMoments::boxAnswered, &moments.drawingsAtTheBox);
                moments.waitFor(&TMoments::applicationGone, nullptr, std::chrono::seconds(3));
            } else {
                moments.waitFor(&TMoments::applicationGone);
            }
        }
        painter.fillRect(context.rect, Qt::black);
        painter.setPen(Qt::white);
        painter.drawText(context.rect, QStringLiteral("Prueba de esfuerzo"));
    }
};

// Two sheets, each a few words and one object of the given names.
TfrReport& sheetsWith(TfrReport& report, const QString& first, const QString& second)
{
    frRegisterObject("TClosingView", [] { return std::make_unique<TClosingView>(); });
    const QString sheet = QStringLiteral(R"({"objects": [{"class": "TfrMemoView", "name": "Which", "x": 100, "y": 100,
                                           "w": 300, "h": 40, "text": ["Informe"]}, {"class": "%1", "name": "%2",
                                           "x": 100, "y": 200, "w": 300, "h": 100}]})");
    const auto object = [&](const QString& name) {
        return name.isEmpty() ? sheet.arg("TfrMemoView", "Plain") : sheet.arg("TClosingView", name);
    };
    report.loadFromJson(
        QStringLiteral(R"({"title": "Informe", "pages": [%1, %2]})").arg(object(first), object(second)).toUtf8());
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
// the report's sheets, printed without asking or through the print dialog:
// the drawing stops before the application goes, and the report's PDF goes
// with it.
void closeWhileTheSheetsAreDrawn(bool throughTheDialog)
{
    TMoments& moments = TMoments::instance();
    // Destroyed with the application, after its fonts.
    QObject::connect(new QObject(qApp), &QObject::destroyed, [] { TMoments::instance().set(&TMoments::applicationGone); });
    TTestPrintSystem printers({"Consultorio"});
    TScriptedMessages messages;
    messages.answer(messages::mbOK, [&] { moments.set(&TMoments::boxAnswered); });
    TScriptedDialogs dialogs;
    dialogs.expect([](QDialog& dialog) { return TScriptedDialogs::acceptThroughDialog(listed(dialog)); });
    TfrReport report;
    sheetsWith(report, "UntilTheBox", "UntilTheEnd");
    if (throughTheDialog) EXPECT_TRUE(frprint::printWithDialog(report, nullptr, "Pérez Juan - Informe de esfuerzo"));
    else frprint::printDirect(report, {0, 1}, "Pérez Juan - Informe de esfuerzo", [](const printsystem::TReply&) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return moments.waitingForTheBox() == 1; }, 30000)) << "the drawing started";
    closeProgram();
    EXPECT_EQ(messages.texts(),
              QStringList{"Al cerrar el programa quedó sin imprimir:\nPérez Juan - Informe de esfuerzo \u2014 El programa "
                          "todavía estaba preparando sus hojas: no se envió nada a la impresora. Vuelva a imprimirlo."});
    EXPECT_TRUE(printers.printed().empty());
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
    sheetsWith(report, {}, {});
    frprint::printDirect(report, {0, 1}, "Pérez Juan - Informe de esfuerzo", [](const printsystem::TReply&) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return hung->asked(); }, 30000)) << "the job reached the print service";
    closeProgram();
    EXPECT_EQ(messages.texts(), QStringList{"Al cerrar el programa quedó sin imprimir:\nPérez Juan - Informe de esfuerzo "
                                            "\u2014 El servicio de impresión no responde."});
}
