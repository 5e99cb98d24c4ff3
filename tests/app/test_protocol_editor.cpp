// The protocol table dialog, its stage editor and its ramp frame, driven
// through their named controls with scripted messages and dialogs.
#include "app/TFormProtocolEdit.h"
#include "app/TFormProtocolStageEdit.h"
#include "app/TFrameRampConfig.h"
#include "engine/TErgoProtocolStage.h"
#include "platform/config/TIniFile.h"
#include "support/qt/DesktopLocale.h"
#include "support/qt/TScriptedDialogs.h"
#include "support/qt/TScriptedMessages.h"
#include "support/qt/TTestDatabase.h"
#include "support/qt/UserNumbers.h"

#include <QAction>
#include <QButtonGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// A stage editor step: choose the phase and type the fields shown.
TScriptedDialogs::TStep typeStage(int phase, const char* duration, const char* speed = nullptr,
                                  const char* incline = nullptr, bool print = true)
{
    return [=](QDialog& d) {
        d.findChild<QRadioButton*>(QString("rgPhase%1").arg(phase))->setChecked(true);
        d.findChild<QLineEdit*>("edDuration")->setText(duration);
        if (speed) d.findChild<QLineEdit*>("edSpeed")->setText(speed);
        if (incline) d.findChild<QLineEdit*>("edIncline")->setText(incline);
        d.findChild<QCheckBox*>("cbPrintStageEnd")->setChecked(print);
        return TScriptedDialogs::acceptThroughDialog(d);
    };
}

void trigger(QDialog& d, const char* action)
{
    QAction* a = d.findChild<QAction*>(action);
    ASSERT_NE(a, nullptr) << action;
    ASSERT_TRUE(a->isEnabled()) << action;
    a->trigger();
}

}  // namespace

TEST(ProtocolEditor, newTreadmillProtocolIsBuiltSavedAndRemembered)
{
    TTestDatabase db;
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TFormProtocolEdit form;
    form.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(TErgoProtocol::TREADMILL);
    trigger(form, "ActionNewProtocol");
    form.findChild<QLineEdit*>("edProtocolName")->setText("Prueba corta");

    dialogs.expect(typeStage(TErgoProtocolStage::REST, "01:00"));
    trigger(form, "ActionAddStage");
    dialogs.expect(typeStage(TErgoProtocolStage::EXERCISE, "03:00", "2.7", "10"));
    trigger(form, "ActionAddStage");
    dialogs.expect(typeStage(TErgoProtocolStage::RECOVERY, "02:30", "1.5", "0"));
    trigger(form, "ActionAddStage");
    ASSERT_EQ(form.protocol.getStageCount(), 3);
    EXPECT_EQ(form.stageRowTexts(1),
              QStringList({"2", "1º Esfuerzo", "03:00", userNumber("2.7 km/h"), userNumber("10.0 %"), "", "Si"}));
    auto* stages = form.findChild<QTreeWidget*>("lvStages");
    EXPECT_EQ(stages->headerItem()->text(3), "Velocidad");
    // Every column, the print flag last, is in view without scrolling.
    form.show();
    QApplication::processEvents();
    const int last = stages->columnCount() - 1;
    EXPECT_LE(stages->header()->sectionPosition(last) + stages->header()->sectionSize(last),
              stages->viewport()->width());

    trigger(form, "ActionSaveProtocol");
    EXPECT_FALSE(form.modified);
    TErgoProtocol stored;
    ASSERT_TRUE(db->getProtocol("Prueba corta", &stored));
    EXPECT_EQ(stored.getStageCount(), 3);
    EXPECT_DOUBLE_EQ(stored.getStage(1)->getParameter("speed", "km/h"), 2.7);
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join("\n").toStdString();

    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    TIniFile settings(TIniFile::pathForRegistryKey("Software\\Quorix\\Orvanta Zurizarozu"));
    EXPECT_EQ(settings.readValue("FormProtocolEdit", "SelectedProtocolName"), "Prueba corta");
    EXPECT_EQ(settings.readValue("FormProtocolEdit", "SelectedProtocolType"), "0");
}

TEST(ProtocolEditor, invalidProtocolsAreRefused)
{
    TTestDatabase db;
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TFormProtocolEdit form;
    form.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(TErgoProtocol::TREADMILL);
    trigger(form, "ActionNewProtocol");
    trigger(form, "ActionSaveProtocol");
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts().last(), "Debe crear alguna etapa para el protocolo");

    dialogs.expect(typeStage(TErgoProtocolStage::REST, "01:00"));
    trigger(form, "ActionAddStage");
    dialogs.expect(typeStage(TErgoProtocolStage::EXERCISE, "03:00", "2", "5"));
    trigger(form, "ActionAddStage");
    trigger(form, "ActionSaveProtocol");
    EXPECT_TRUE(messages.texts().last().startsWith("El protocolo no es válido."));
    EXPECT_TRUE(form.modified);

    // On the way to a test an invalid protocol never leaves the dialog, even
    // unsaved.
    form.requireValidProtocol = true;
    form.setResult(QDialog::Rejected);
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(messages.texts().last().startsWith("El protocolo no es válido."));
}

TEST(ProtocolEditor, rampIsTreadmillOnlyAndGeneratedOnAccept)
{
    TTestDatabase db;
    TScriptedMessages messages;
    messages.answer(messages::mbNo);  // do not save the new ramp
    TFormProtocolEdit form;
    auto* rampButton = form.findChild<QRadioButton*>("rgProtocolMode1");
    form.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(TErgoProtocol::ERGOMETER);
    trigger(form, "ActionNewProtocol");
    EXPECT_FALSE(rampButton->isEnabled()) << "a cycle ergometer cannot follow a speed ramp";

    form.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(TErgoProtocol::TREADMILL);
    trigger(form, "ActionNewProtocol");
    ASSERT_TRUE(rampButton->isEnabled());
    rampButton->click();
    EXPECT_EQ(form.protocol.getMode(), TErgoProtocol::RAMP);
    form.requireValidProtocol = true;
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.protocol.getStageCount(), 62);

    // A final speed below the initial one is refused with a message.
    form.setResult(QDialog::Rejected);
    form.rampFrame()->edRSpeedEnd->setText("2.0");
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(messages.texts().last(), "La velocidad final debe ser mayor que la inicial");
}

TEST(RampFrame, finalSpeedAndDesiredOxygenUptakeFollowEachOther)
{
    TFrameRampConfig frame;
    frame.ageText = [] { return QString("40"); };
    frame.setDefaults();
    EXPECT_EQ(frame.edRVO2MaxExp->text(), userNumber("42.18"));
    EXPECT_EQ(frame.edRVO2MaxDef->text(), userNumber("42.18"));
    EXPECT_EQ(frame.edRInclineEnd->text(), userNumber("15.8"));
    EXPECT_EQ(frame.edRSpeedEnd->text(), userNumber("6.0"));

    frame.edRSpeedEnd->setText("7.0");
    EXPECT_EQ(frame.edRInclineEnd->text(), userNumber("15.8"));
    EXPECT_EQ(frame.edRVO2MaxExp->text(), userNumber("48.57"));

    frame.edRSpeedEnd->setText("6.0");
    frame.edRVO2MaxExp->setText("50");
    EXPECT_EQ(frame.edRInclineEnd->text(), userNumber("20.1"));

    frame.findChild<QRadioButton*>("rgExerciseType1")->click();
    EXPECT_EQ(frame.edRSpeedInit->text(), userNumber("8.0"));
    EXPECT_EQ(frame.edRSpeedEnd->text(), userNumber("12.0"));

    frame.edRSpeedInit->clear();
    EXPECT_EQ(frame.edRSpeedInit->text(), userNumber("0"));

    frame.ageText = [] { return QString(); };
    frame.setDefaults();
    EXPECT_EQ(frame.edRVO2MaxExp->text(), userNumber("42.18")) << "an unknown age takes 40";

    // Keys: a second separator and letters are dropped.
    frame.edRSpeedRec->setText("1.5");
    frame.edRSpeedRec->setFocus();
    frame.edRSpeedRec->setCursorPosition(3);
    QTest::keyClicks(frame.edRSpeedRec, ".a7");
    EXPECT_EQ(frame.edRSpeedRec->text(), "1.57");
}

TEST(StageEditor, durationsAndValuesReadAsTyped)
{
    TScriptedMessages messages;
    TFormProtocolStageEdit form;
    form.protocolType = TErgoProtocol::TREADMILL;
    form.speedUnits = "mph";
    form.show();
    EXPECT_EQ(form.findChild<QLabel*>("lbSpeedUnits")->text(), "mph");

    struct TCase {
        const char* duration;
        const char* speed;
        bool accepted;
        double seconds;
        double value;
        const char* message;
    };
    const TCase cases[] = {
        {"08:30", "3.5", true, 510, 3.5, nullptr},
        {"09:09", "12abc", true, 549, 12, nullptr},
        {"00:00", "1", false, 0, 0, "Debe ingresar un valor válido para la duración"},
        {"02:75", "1", false, 0, 0, "Debe ingresar un valor válido para la duración"},
        {"01:00", "-1", false, 0, 0, "Debe ingresar un valor válido para la velocidad"},
        {"01:00", "x", false, 0, 0, "Debe ingresar un valor válido para la velocidad"},
    };
    for (const TCase& c : cases) {
        form.duration = 60;
        form.speed = 0;
        form.hide();
        form.show();
        form.findChild<QLineEdit*>("edDuration")->setText(c.duration);
        form.findChild<QLineEdit*>("edSpeed")->setText(c.speed);
        form.setResult(QDialog::Rejected);
        messages.clear();
        form.accept();
        EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted) << c.duration << " " << c.speed;
        if (c.accepted) {
            EXPECT_EQ(form.duration, c.seconds) << c.duration;
            EXPECT_EQ(form.speed, c.value) << c.speed;
        } else {
            ASSERT_EQ(messages.texts().size(), 1) << c.duration << " " << c.speed;
            EXPECT_EQ(messages.texts().front(), c.message);
        }
    }
}

TEST(StageEditor, untouchedFieldsKeepTheirValues)
{
    TScriptedMessages messages;
    TFormProtocolStageEdit form;
    form.protocolType = TErgoProtocol::TREADMILL;
    form.duration = 3700;  // more than an hour
    form.speed = 5.47;     // more decimals than the field shows
    form.incline = 12;
    form.show();
    EXPECT_EQ(form.findChild<QLineEdit*>("edDuration")->text(), "61:40");
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.duration, 3700);
    EXPECT_EQ(form.speed, 5.47);
}

// On a desktop with a decimal comma the stage editor and the protocol table
// show "1,7" as every other view does, and a value typed with the desktop's
// separator is read whole; on one with a point, a point.
TEST(StageEditor, numbersWithTheDesktopsSeparator_inTheEditorAndTheTable)
{
    const struct {
        const char* desktop;
        const char* typedSpeed;
        const char* typedIncline;
        const char* shownSpeed;
        const char* shownIncline;
        const char* rowSpeed;
        const char* rowIncline;
    } desktops[] = {
        {"es_ES.UTF-8", "2,7", "12,5", "1,7", "10,0", "2,7 km/h", "12,5 %"},
        {"it_IT.UTF-8", "2,7", "12,5", "1,7", "10,0", "2,7 km/h", "12,5 %"},
        {"en_US.UTF-8", "2.7", "12.5", "1.7", "10.0", "2.7 km/h", "12.5 %"},
    };
    for (const auto& d : desktops) {
        SCOPED_TRACE(d.desktop);
        TDesktopLocale desktop(d.desktop);
        ASSERT_TRUE(desktop.active()) << "the locale is not installed (scripts/install-deps.sh)";
        TTestDatabase db;
        TScriptedMessages messages;
        TScriptedDialogs dialogs;
        TFormProtocolEdit form;
        form.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(TErgoProtocol::TREADMILL);
        trigger(form, "ActionNewProtocol");
        dialogs.expect(typeStage(TErgoProtocolStage::REST, "01:00", "1.7", "10"));
        trigger(form, "ActionAddStage");
        // What the editor shows of a stage, and what it reads of an edit.
        QString speed;
        QString incline;
        dialogs.expect([&](QDialog& editor) {
            speed = editor.findChild<QLineEdit*>("edSpeed")->text();
            incline = editor.findChild<QLineEdit*>("edIncline")->text();
            editor.findChild<QLineEdit*>("edSpeed")->setText(d.typedSpeed);
            editor.findChild<QLineEdit*>("edIncline")->setText(d.typedIncline);
            return TScriptedDialogs::acceptThroughDialog(editor);
        });
        form.findChild<QTreeWidget*>("lvStages")->setCurrentItem(form.findChild<QTreeWidget*>("lvStages")->topLevelItem(0));
        trigger(form, "ActionEditStage");
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("\n").toStdString();
        EXPECT_EQ(speed, d.shownSpeed);
        EXPECT_EQ(incline, d.shownIncline);
        ASSERT_EQ(form.protocol.getStageCount(), 1);
        EXPECT_DOUBLE_EQ(form.protocol.getStage(0)->getParameter("speed", "km/h"), 2.7);
        EXPECT_DOUBLE_EQ(form.protocol.getStage(0)->getParameter("incline", "%"), 12.5);
        EXPECT_EQ(form.stageRowTexts(0)[3], d.rowSpeed);
        EXPECT_EQ(form.stageRowTexts(0)[4], d.rowIncline);
    }
}

TEST(ProtocolEditor, valuesAreStoredInTheUnitsTheirLabelsShow)
{
    TTestDatabase db;
    db->setConfig("workingUnits/treadmillSpeed", "mph");
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TFormProtocolEdit form;
    form.show();  // the units are read when the dialog is shown
    form.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(TErgoProtocol::TREADMILL);
    trigger(form, "ActionNewProtocol");
    QString label;
    dialogs.expect([&](QDialog& d) {
        label = d.findChild<QLabel*>("lbSpeedUnits")->text();
        d.findChild<QLineEdit*>("edDuration")->setText("03:00");
        d.findChild<QLineEdit*>("edSpeed")->setText("6.0");
        return TScriptedDialogs::acceptThroughDialog(d);
    });
    trigger(form, "ActionAddStage");
    EXPECT_EQ(label, "mph");
    ASSERT_EQ(form.protocol.getStageCount(), 1);
    EXPECT_NEAR(form.protocol.getStage(0)->getParameter("speed", "km/h"), 6.0 * 1.609344, 1e-6);
    EXPECT_EQ(form.stageRowTexts(0)[3], userNumber("6.0 mph"));
}
