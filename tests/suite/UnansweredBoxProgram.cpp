// A test program built with the interface tests' main(): its first test
// answers its boxes with a script and leaves behind, queued, a box that
// comes late (as the answer of a print handed over in it); the second test
// runs the event loop and so shows that box with no script installed.
#include "platform/qt/TMessageService.h"
#include "support/qt/TScriptedMessages.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

TEST(UnansweredBox, leavesABoxBehind)
{
    TScriptedMessages script;
    messages::warn(nullptr, "Hecho.");
    EXPECT_EQ(script.texts(), QStringList{"Hecho."});
    QTimer::singleShot(0, [] { messages::warn(nullptr, "No se imprimió el informe."); });
}

TEST(UnansweredBox, showsItLater)
{
    QTest::qWait(100);
}
