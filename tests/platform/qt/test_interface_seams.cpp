// The seams every window talks through: colours kept as the product stores
// them, the message service and the dialog runner that tests script.
#include "platform/qt/Colors.h"
#include "platform/qt/TDialogRunner.h"
#include "platform/qt/TMessageService.h"
#include "support/qt/TScriptedDialogs.h"
#include "support/qt/TScriptedMessages.h"

#include <QDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

TEST(Colors, storedValuesAreBlueGreenRed)
{
    struct TCase {
        int stored;
        QColor color;
    };
    const TCase cases[] = {{clRed, QColor(255, 0, 0)},   {clBlue, QColor(0, 0, 255)},
                           {clLime, QColor(0, 255, 0)},  {clNavy, QColor(0, 0, 128)},
                           {0x00336699, QColor(0x99, 0x66, 0x33)}};
    for (const TCase& c : cases) {
        EXPECT_EQ(toQColor(c.stored), c.color) << std::hex << c.stored;
        EXPECT_EQ(toColorValue(c.color), c.stored) << std::hex << c.stored;
    }
}

TEST(Messages, scriptedServiceAnswersInOrderAndRecordsTexts)
{
    TScriptedMessages script;
    script.answer(messages::mbNo);
    EXPECT_EQ(messages::ask("¿Desea finalizar el protocolo?"), messages::mbNo);
    // With nothing queued a question is answered Yes.
    EXPECT_EQ(messages::ask("¿Seguro?"), messages::mbYes);
    messages::warn("Disco lleno");
    ASSERT_EQ(script.asked().size(), 3u);
    EXPECT_EQ(script.asked()[0].caption, "Atención");
    EXPECT_EQ(script.asked()[0].kind, messages::TKind::Confirmation);
    EXPECT_EQ(script.asked()[2].kind, messages::TKind::Warning);
    EXPECT_EQ(script.texts().last(), "Disco lleno");
}

TEST(Dialogs, scriptedRunnerFillsTheDialogInsteadOfExec)
{
    TScriptedDialogs script;
    QDialog dialog;
    dialog.setObjectName("FormExample");
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName("edName");
    script.expect([](QDialog& d) {
        d.findChild<QLineEdit*>("edName")->setText("Marta");
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(dialogs::run(dialog), QDialog::Accepted);
    EXPECT_EQ(edit->text(), "Marta");
    // Nothing more scripted: the next showing is cancelled, never left open.
    EXPECT_EQ(dialogs::run(dialog), QDialog::Rejected);
    EXPECT_EQ(script.shown(), QStringList({"FormExample", "FormExample"}));
}
