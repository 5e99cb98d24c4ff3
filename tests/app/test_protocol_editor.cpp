// The protocol table dialog, its stage editor and its ramp frame, driven
// through their named controls with scripted messages and dialogs.
#include "app/TFormProtocolEdit.h"
#include "app/TFormProtocolStageEdit.h"
#include "app/TFrameRampConfig.h"
#include "engine/TErgoProtocolStage.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/config/TIniFile.h"
#include "signal/BeatTypeLabels.h"
#include "signal/TBeatClassification.h"
#include "study/ReferenceTables.h"
#include "study/TErgoStudy.h"
#include "support/RecordingSummary.h"
#include "support/TempDir.h"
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
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>

namespace {

// A stage editor step: choose the phase and type the fields shown.
TScriptedDialogs::TStep typeStage(int phase, const char* duration, const char* speed = nullptr,
                                  const char* incline = nullptr, bool print = true)
{
    // The step is queued now but runs only when the form opens the editor, so it copies its
    // arguments; a null speed or incline leaves that field as the editor filled it, and the print
    // flag is always set to the given value.
    return [=](QDialog& d) {
        // The phase radio is found by name, "rgPhase" followed by the phase number, so the stage
        // phase constants must match the editor's radio numbering.
        d.findChild<QRadioButton*>(QString("rgPhase%1").arg(phase))->setChecked(true);
        d.findChild<QLineEdit*>("edDuration")->setText(duration);
        if (speed) d.findChild<QLineEdit*>("edSpeed")->setText(speed);
        if (incline) d.findChild<QLineEdit*>("edIncline")->setText(incline);
        d.findChild<QCheckBox*>("cbPrintStageEnd")->setChecked(print);
        // Accepting through the dialog runs the editor's own checks, and the returned result tells
        // the form whether the stage is added.
        return TScriptedDialogs::acceptThroughDialog(d);
    };
}

// Fires a named action of the dialog after asserting it exists and is enabled, so a greyed-out
// action fails the test instead of doing nothing; a failed assertion returns from this helper
// only, and the calling test goes on.
void trigger(QDialog& d, const char* action)
{
    QAction* a = d.findChild<QAction*>(action);
    ASSERT_NE(a, nullptr) << action;
    ASSERT_TRUE(a->isEnabled()) << action;
    a->trigger();
}

}  // namespace

// Builds a three-stage treadmill protocol through the editor, checks one table row and that all
// columns fit, saves it to the database, and checks that accepting the dialog writes the chosen
// protocol to the settings file.
TEST(ProtocolEditor, newTreadmillProtocolIsBuiltSavedAndRemembered)
{
    TTestDatabase db;
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TFormProtocolEdit form;
    // The type combo's row index is the protocol type constant itself, so selecting TREADMILL's
    // index picks the treadmill list.
    form.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(TErgoProtocol::TREADMILL);
    trigger(form, "ActionNewProtocol");
    form.findChild<QLineEdit*>("edProtocolName")->setText("Prueba corta");

    // Each editor step is queued before the action that opens the editor, and steps are used in
    // queue order, one per opening.
    dialogs.expect(typeStage(TErgoProtocolStage::REST, "01:00"));
    trigger(form, "ActionAddStage");
    dialogs.expect(typeStage(TErgoProtocolStage::EXERCISE, "03:00", "2.7", "10"));
    trigger(form, "ActionAddStage");
    dialogs.expect(typeStage(TErgoProtocolStage::RECOVERY, "02:30", "1.5", "0"));
    trigger(form, "ActionAddStage");
    ASSERT_EQ(form.protocol.getStageCount(), 3);
    // Row 1 is the exercise stage: number, phase label, mm:ss duration, speed and incline with
    // units in the desktop's number format, an empty column, then the print flag.
    EXPECT_EQ(form.stageRowTexts(1),
              QStringList({"2", "1º Esfuerzo", "03:00", userNumber("2.7 km/h"), userNumber("10.0 %"), "", "Si"}));
    auto* stages = form.findChild<QTreeWidget*>("lvStages");
    EXPECT_EQ(stages->headerItem()->text(3), "Velocidad");
    // Every column, the print flag last, is in view without scrolling.
    form.show();
    // Showing the form and processing events lets the header lay out its sections before their
    // positions are measured.
    QApplication::processEvents();
    const int last = stages->columnCount() - 1;
    // The right edge of the last section must not pass the viewport's width, which is the "no
    // scrolling" condition.
    EXPECT_LE(stages->header()->sectionPosition(last) + stages->header()->sectionSize(last),
              stages->viewport()->width());

    trigger(form, "ActionSaveProtocol");
    EXPECT_FALSE(form.modified);
    TErgoProtocol stored;
    // The saved protocol is read back by name from the database, not from the form, so this checks
    // what was stored.
    ASSERT_TRUE(db->getProtocol("Prueba corta", &stored));
    EXPECT_EQ(stored.getStageCount(), 3);
    // Speed is read in km/h, the same units it was typed in.
    EXPECT_DOUBLE_EQ(stored.getStage(1)->getParameter("speed", "km/h"), 2.7);
    // No question box may have been shown while building and saving, and any message texts are
    // printed if one was.
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join("\n").toStdString();

    // Accepting stores the selected protocol's name and type in the settings, which is what the
    // form reads when it is next opened.
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The settings are read from the ini file the program's registry key path maps to.
    TIniFile settings(TIniFile::pathForRegistryKey("Software\\Quorix\\Orvanta Zurizarozu"));
    EXPECT_EQ(settings.readValue("FormProtocolEdit", "SelectedProtocolName"), "Prueba corta");
    EXPECT_EQ(settings.readValue("FormProtocolEdit", "SelectedProtocolType"), "0");
}

// Saving is refused with a message when the protocol has no stages or fails validation, and the
// form stays modified; with requireValidProtocol set, accept also refuses an invalid protocol.
TEST(ProtocolEditor, invalidProtocolsAreRefused)
{
    TTestDatabase db;
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TFormProtocolEdit form;
    form.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(TErgoProtocol::TREADMILL);
    trigger(form, "ActionNewProtocol");
    // With no stages, save gives exactly one message and nothing else.
    trigger(form, "ActionSaveProtocol");
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts().last(), "Debe crear alguna etapa para el protocolo");

    dialogs.expect(typeStage(TErgoProtocolStage::REST, "01:00"));
    trigger(form, "ActionAddStage");
    dialogs.expect(typeStage(TErgoProtocolStage::EXERCISE, "03:00", "2", "5"));
    trigger(form, "ActionAddStage");
    // The two stages are accepted by the editor one at a time, but together they do not pass the
    // protocol check that save runs.
    trigger(form, "ActionSaveProtocol");
    EXPECT_TRUE(messages.texts().last().startsWith("El protocolo no es válido."));
    EXPECT_TRUE(form.modified);

    // On the way to a test an invalid protocol never leaves the dialog, even
    // unsaved.
    form.requireValidProtocol = true;
    // The result is set to Rejected first, so only accept itself could turn it to Accepted.
    form.setResult(QDialog::Rejected);
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(messages.texts().last().startsWith("El protocolo no es válido."));
}

// Ramp mode can be chosen only for treadmill protocols, accept turns the ramp frame's settings
// into stages, and a ramp whose final speed is below its initial speed is refused.
TEST(ProtocolEditor, rampIsTreadmillOnlyAndGeneratedOnAccept)
{
    TTestDatabase db;
    TScriptedMessages messages;
    // Queued before any prompt so the save question that accept raises for a new ramp is answered
    // No.
    messages.answer(messages::mbNo);  // do not save the new ramp
    TFormProtocolEdit form;
    auto* rampButton = form.findChild<QRadioButton*>("rgProtocolMode1");
    form.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(TErgoProtocol::ERGOMETER);
    trigger(form, "ActionNewProtocol");
    // The ramp radio is disabled as soon as a new ergometer protocol is started.
    EXPECT_FALSE(rampButton->isEnabled()) << "a cycle ergometer cannot follow a speed ramp";

    form.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(TErgoProtocol::TREADMILL);
    trigger(form, "ActionNewProtocol");
    ASSERT_TRUE(rampButton->isEnabled());
    rampButton->click();
    EXPECT_EQ(form.protocol.getMode(), TErgoProtocol::RAMP);
    form.requireValidProtocol = true;
    // With requireValidProtocol set, accept first builds the ramp's stages from the frame's
    // default values, 62 of them here, and only then checks them.
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.protocol.getStageCount(), 62);

    // A final speed below the initial one is refused with a message.
    form.setResult(QDialog::Rejected);
    // Another final speed and a second accept show that a bad ramp is refused even after a ramp
    // was built; the refusal message is the last one shown.
    form.rampFrame()->edRSpeedEnd->setText("2.0");
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(messages.texts().last(), "La velocidad final debe ser mayor que la inicial");
}

// In the ramp frame, editing the final speed recomputes the expected oxygen uptake, and editing
// the uptake recomputes the final incline; the age callback, the exercise-type radios and the key
// filter are also covered.
TEST(RampFrame, finalSpeedAndDesiredOxygenUptakeFollowEachOther)
{
    TFrameRampConfig frame;
    // The frame asks for the age through this callback; setDefaults derives the uptake and final
    // values from it.
    frame.ageText = [] { return QString("40"); };
    frame.setDefaults();
    EXPECT_EQ(frame.edRVO2MaxExp->text(), userNumber("42.18"));
    EXPECT_EQ(frame.edRVO2MaxDef->text(), userNumber("42.18"));
    EXPECT_EQ(frame.edRInclineEnd->text(), userNumber("15.8"));
    EXPECT_EQ(frame.edRSpeedEnd->text(), userNumber("6.0"));

    // A new final speed leaves the final incline alone and moves only the expected uptake.
    frame.edRSpeedEnd->setText("7.0");
    EXPECT_EQ(frame.edRInclineEnd->text(), userNumber("15.8"));
    EXPECT_EQ(frame.edRVO2MaxExp->text(), userNumber("48.57"));

    frame.edRSpeedEnd->setText("6.0");
    // Typing an uptake goes the other way: the final incline is recomputed to reach it at the
    // current final speed.
    frame.edRVO2MaxExp->setText("50");
    EXPECT_EQ(frame.edRInclineEnd->text(), userNumber("20.1"));

    // Exercise type 1 replaces the initial and final speeds with that type's own defaults.
    frame.findChild<QRadioButton*>("rgExerciseType1")->click();
    EXPECT_EQ(frame.edRSpeedInit->text(), userNumber("8.0"));
    EXPECT_EQ(frame.edRSpeedEnd->text(), userNumber("12.0"));

    // An emptied speed field is filled back with 0 rather than left blank.
    frame.edRSpeedInit->clear();
    EXPECT_EQ(frame.edRSpeedInit->text(), userNumber("0"));

    // An empty age text gives the same defaults as age 40.
    frame.ageText = [] { return QString(); };
    frame.setDefaults();
    EXPECT_EQ(frame.edRVO2MaxExp->text(), userNumber("42.18")) << "an unknown age takes 40";

    // Keys: a second separator and letters are dropped.
    frame.edRSpeedRec->setText("1.5");
    frame.edRSpeedRec->setFocus();
    // With the cursor after "1.5", the keys ".", "a" and "7" are typed one by one; only the 7 gets
    // through, because the text already holds a separator.
    frame.edRSpeedRec->setCursorPosition(3);
    QTest::keyClicks(frame.edRSpeedRec, ".a7");
    EXPECT_EQ(frame.edRSpeedRec->text(), "1.57");
}

// Runs the stage editor's accept over a table of typed texts: accepted ones must set duration in
// seconds and speed, refused ones must give exactly one message naming the bad field.
TEST(StageEditor, durationsAndValuesReadAsTyped)
{
    TScriptedMessages messages;
    TFormProtocolStageEdit form;
    form.protocolType = TErgoProtocol::TREADMILL;
    // The editor labels the speed with the units it is given, not always km/h.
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
    // "08:30" is 8*60+30 = 510 s; "09:09" is 549 s and its speed "12abc" reads as its leading 12;
    // "00:00" and 75 seconds are refused, as are a negative speed and a non-number.
    const TCase cases[] = {
        {"08:30", "3.5", true, 510, 3.5, nullptr},
        {"09:09", "12abc", true, 549, 12, nullptr},
        {"00:00", "1", false, 0, 0, "Debe ingresar un valor válido para la duración"},
        {"02:75", "1", false, 0, 0, "Debe ingresar un valor válido para la duración"},
        {"01:00", "-1", false, 0, 0, "Debe ingresar un valor válido para la velocidad"},
        {"01:00", "x", false, 0, 0, "Debe ingresar un valor válido para la velocidad"},
    };
    for (const TCase& c : cases) {
        // The members are reset before each case so an accepted value can only come from the typed
        // text.
        form.duration = 60;
        form.speed = 0;
        form.hide();
        // Hiding and showing again reloads the fields from the members as a fresh opening does,
        // before the case's text is typed over them.
        form.show();
        form.findChild<QLineEdit*>("edDuration")->setText(c.duration);
        form.findChild<QLineEdit*>("edSpeed")->setText(c.speed);
        form.setResult(QDialog::Rejected);
        // Messages are cleared so the count checks only this case's refusal.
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

// Accepting without touching the fields must give back the stored values exactly, even when the
// fields show them rounded or in a longer form.
TEST(StageEditor, untouchedFieldsKeepTheirValues)
{
    TScriptedMessages messages;
    TFormProtocolStageEdit form;
    form.protocolType = TErgoProtocol::TREADMILL;
    form.duration = 3700;  // more than an hour
    form.speed = 5.47;     // more decimals than the field shows
    form.incline = 12;
    form.show();
    // Durations over an hour stay in minutes: 3700 s is 61 minutes and 40 seconds, shown as
    // "61:40".
    EXPECT_EQ(form.findChild<QLineEdit*>("edDuration")->text(), "61:40");
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.duration, 3700);
    // 5.47 shows with fewer decimals, yet an untouched field does not overwrite it with the
    // rounded text.
    EXPECT_EQ(form.speed, 5.47);
}

// On a desktop with a decimal comma the stage editor and the protocol table
// show "1,7" as every other view does, and a value typed with the desktop's
// separator is read whole; on one with a point, a point.
TEST(StageEditor, numbersWithTheDesktopsSeparator_inTheEditorAndTheTable)
{
    // For each desktop locale: what is typed, what the editor should show of stored 1.7 and 10,
    // and the row text expected after the edit.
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
        // The locale stays in force for this loop pass only and is dropped when the guard goes out
        // of scope.
        TDesktopLocale desktop(d.desktop);
        ASSERT_TRUE(desktop.active()) << "the locale is not installed (scripts/install-deps.sh)";
        TTestDatabase db;
        TScriptedMessages messages;
        TScriptedDialogs dialogs;
        TFormProtocolEdit form;
        form.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(TErgoProtocol::TREADMILL);
        trigger(form, "ActionNewProtocol");
        // The first stage is typed with points even on comma desktops, and it is still stored as
        // 1.7 and 10.
        dialogs.expect(typeStage(TErgoProtocolStage::REST, "01:00", "1.7", "10"));
        trigger(form, "ActionAddStage");
        // What the editor shows of a stage, and what it reads of an edit.
        QString speed;
        QString incline;
        // The step captures by reference; this works because the editor runs and closes inside the
        // trigger call below, while these locals and the loop entry are still alive.
        dialogs.expect([&](QDialog& editor) {
            speed = editor.findChild<QLineEdit*>("edSpeed")->text();
            incline = editor.findChild<QLineEdit*>("edIncline")->text();
            editor.findChild<QLineEdit*>("edSpeed")->setText(d.typedSpeed);
            editor.findChild<QLineEdit*>("edIncline")->setText(d.typedIncline);
            return TScriptedDialogs::acceptThroughDialog(editor);
        });
        // The first row is selected because Edit acts on the current item.
        form.findChild<QTreeWidget*>("lvStages")->setCurrentItem(form.findChild<QTreeWidget*>("lvStages")->topLevelItem(0));
        trigger(form, "ActionEditStage");
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("\n").toStdString();
        EXPECT_EQ(speed, d.shownSpeed);
        EXPECT_EQ(incline, d.shownIncline);
        ASSERT_EQ(form.protocol.getStageCount(), 1);
        // Stored values are in km/h and %, whatever the separator, so "2,7" must be read as 2.7,
        // not as 2.
        EXPECT_DOUBLE_EQ(form.protocol.getStage(0)->getParameter("speed", "km/h"), 2.7);
        EXPECT_DOUBLE_EQ(form.protocol.getStage(0)->getParameter("incline", "%"), 12.5);
        EXPECT_EQ(form.stageRowTexts(0)[3], d.rowSpeed);
        EXPECT_EQ(form.stageRowTexts(0)[4], d.rowIncline);
    }
}

// With the working speed unit set to mph, the editor's label says mph, the typed value is
// converted to km/h for storage, and the table shows it back in mph.
TEST(ProtocolEditor, valuesAreStoredInTheUnitsTheirLabelsShow)
{
    TTestDatabase db;
    db->setConfig("workingUnits/treadmillSpeed", "mph");
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TFormProtocolEdit form;
    // Showing the form before anything else is needed because the units are only read at that
    // point.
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
    // 6.0 mph times 1.609344 km per mile is 9.656064 km/h, the value stored.
    EXPECT_NEAR(form.protocol.getStage(0)->getParameter("speed", "km/h"), 6.0 * 1.609344, 1e-6);
    EXPECT_EQ(form.stageRowTexts(0)[3], userNumber("6.0 mph"));
}

namespace {

// The database the next start of the program opens on the same folder.
std::unique_ptr<TVclErgoDatabase> nextStart(const TTestDatabase& db, const TTempDir& temp)
{
    // A second database on the same folder with its own fresh ini configuration in the temp
    // folder, so it reads the folder's files as a new program start would.
    return std::make_unique<TVclErgoDatabase>(db.databaseFolder,
                                              std::make_unique<TIniConfiguration>(temp.file("DB-next.ini")));
}

// A new study made on the protocol, saved and opened again from its file:
// the road every test on the protocol takes.
void expectNewStudyOpens(TVclErgoDatabase& disk, const TErgoProtocol& protocol, const char* type)
{
    try {
        // Looking up a beat label throws when no labels are registered yet; in that case they are
        // registered, so repeated calls do not register them twice.
        TBeatClassification::getBasicTypeLabel(0);
    } catch (const std::exception&) {
        registerBeatTypeLabels();
    }
    StudySummary summary = recordingSummary(type);
    TErgoStudy* study = disk.createStudy(&summary);
    ASSERT_NE(study, nullptr);
    *study->protocol = protocol;
    disk.saveStudy(study);
    // The study is closed before reopening so the read comes from the file, not from memory.
    disk.closeStudy(study);
    TErgoStudy* back = nullptr;
    try {
        // An exception on opening is turned into a test failure carrying its text, instead of
        // aborting the whole test binary.
        back = disk.openStudyReadOnly(summary.id);
    } catch (const std::exception& e) {
        FAIL() << "the new study is refused at opening: " << e.what();
    }
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->protocol->getStageCount(), protocol.getStageCount());
    disk.closeStudy(back);
}

}  // namespace

// Each number the stage editor takes is one the next start reads from
// PROTOCOLS without calling it damaged and a new study on the protocol opens
// with; any other is refused at typing in the editor's words, the field
// keeping what was typed. The limits are the summary editor's, so no stage
// holds what the review of its study would refuse; a number nearer 0 than
// any double is the 0 it is.
TEST(StageEditor, takesOnlyValuesTheNextStartAndTheNextTestRead)
{
    // One entry per editor field, with its limit: refusal text, largest accepted text, the first
    // text above it, one just below it, and their numeric values.
    struct TField {
        int type;
        const char* name;
        const char* parameter;
        const char* units;
        const char* refusal;
        const char* largest;
        const char* aboveLargest;
        const char* belowLargest;
        double largestValue;
        double belowValue;
    };
    const TField fields[] = {
        {TErgoProtocol::TREADMILL, "edSpeed", "speed", "km/h", "Debe ingresar un valor válido para la velocidad", "99.9",
         "100.0", "99.8", 99.9, 99.8},
        {TErgoProtocol::TREADMILL, "edIncline", "incline", "%", "Debe ingresar un valor válido para la inclinación",
         "99.9", "100.0", "99.8", 99.9, 99.8},
        {TErgoProtocol::ERGOMETER, "edWorkload", "workload", "kgm/min",
         "Debe ingresar un valor válido para la carga de trabajo", "9999.9", "10000.0", "9999.8", 9999.9, 9999.8},
    };
    for (const TField& f : fields) {
        SCOPED_TRACE(f.name);
        TTempDir temp;
        TTestDatabase db;
        TScriptedMessages messages;
        TScriptedDialogs dialogs;
        TFormProtocolEdit form;
        form.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(f.type);
        trigger(form, "ActionNewProtocol");
        form.findChild<QLineEdit*>("edProtocolName")->setText("Límites");
        // Adds one accepted stage with the given phase and text in this field; [=] copies the
        // field entry and text into the step so it can run later.
        auto typeInto = [&](int phase, const QString& typed) {
            dialogs.expect([=](QDialog& d) {
                d.findChild<QRadioButton*>(QString("rgPhase%1").arg(phase))->setChecked(true);
                d.findChild<QLineEdit*>("edDuration")->setText("01:00");
                d.findChild<QLineEdit*>(f.name)->setText(typed);
                return TScriptedDialogs::acceptThroughDialog(d);
            });
            trigger(form, "ActionAddStage");
        };

        // Each text here is refused: spelled infinities, nan, 1e999 which overflows, 1e308 which
        // is finite but above the limit, the first value over the limit, a negative and a
        // non-number.
        for (const char* typed : {"inf", "nan", "infinito", "-inf", "1e999", "1e308", f.aboveLargest, "-0.1", "x"}) {
            SCOPED_TRACE(typed);
            messages.clear();
            QString kept;
            // The result starts as Accepted so a Rejected can only come from the dialog's own
            // refusal.
            int result = QDialog::Accepted;
            dialogs.expect([&](QDialog& d) {
                d.findChild<QLineEdit*>("edDuration")->setText("01:00");
                d.findChild<QLineEdit*>(f.name)->setText(typed);
                result = TScriptedDialogs::acceptThroughDialog(d);
                // The field is read after the refused accept to show the typed text was not
                // cleared or rewritten.
                kept = d.findChild<QLineEdit*>(f.name)->text();
                return result;
            });
            trigger(form, "ActionAddStage");
            EXPECT_EQ(result, QDialog::Rejected);
            EXPECT_EQ(messages.texts(), QStringList{f.refusal});
            EXPECT_EQ(kept, typed);
            // A refused editor adds no stage, so the protocol stays empty through the whole list.
            EXPECT_EQ(form.protocol.getStageCount(), 0);
        }

        messages.clear();
        typeInto(TErgoProtocolStage::REST, "0");
        const struct {
            const char* typed;
            double value;
        } taken[] = {{f.largest, f.largestValue}, {f.belowLargest, f.belowValue}, {"1e-999", 0.0}, {"0.1", 0.1}};
        for (const auto& t : taken) typeInto(TErgoProtocolStage::EXERCISE, t.typed);
        typeInto(TErgoProtocolStage::RECOVERY, "0");
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("\n").toStdString();
        // Rest, four exercise stages and recovery make 6.
        ASSERT_EQ(form.protocol.getStageCount(), 6);
        trigger(form, "ActionSaveProtocol");
        EXPECT_FALSE(form.modified);

        const std::unique_ptr<TVclErgoDatabase> disk = nextStart(db, temp);
        // No start notes means the reopened PROTOCOLS file was not flagged as damaged.
        EXPECT_TRUE(disk->startNotes().empty()) << disk->startNotes().front();
        TErgoProtocol stored;
        ASSERT_TRUE(disk->getProtocol("Límites", &stored));
        ASSERT_EQ(stored.getStageCount(), 6);
        // Stage i+1 holds taken[i], since stage 0 is the rest stage.
        for (size_t i = 0; i < std::size(taken); ++i)
            EXPECT_NEAR(stored.getStage(static_cast<int>(i) + 1)->getParameter(f.parameter, f.units), taken[i].value,
                        1e-9)
                << taken[i].typed;
        expectNewStudyOpens(*disk, stored, f.type == TErgoProtocol::TREADMILL ? "TREADMILL" : "ERGOMETER");
    }
}

// A load typed in kgm/min, the unit the program starts in, is kept in watts,
// a sixth of it: after the next start reads the protocol back, the table and
// the stage editor show what was typed, not the tenth of a watt nearest it
// times six (100 typed once came back 100,2).
TEST(ProtocolEditor, aLoadTypedInKgmPerMinReopensAsTyped)
{
    TTestDatabase db;
    const char* const typed[] = {"100", "100.5", "250", "333.3", "9999.9"};
    {
        TScriptedMessages messages;
        TScriptedDialogs dialogs;
        TFormProtocolEdit form;
        form.show();
        form.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(TErgoProtocol::ERGOMETER);
        trigger(form, "ActionNewProtocol");
        form.findChild<QLineEdit*>("edProtocolName")->setText("Cargas");
        auto add = [&](int phase, const char* load) {
            dialogs.expect([=](QDialog& d) {
                d.findChild<QRadioButton*>(QString("rgPhase%1").arg(phase))->setChecked(true);
                d.findChild<QLineEdit*>("edDuration")->setText("01:00");
                d.findChild<QLineEdit*>("edWorkload")->setText(load);
                return TScriptedDialogs::acceptThroughDialog(d);
            });
            trigger(form, "ActionAddStage");
        };
        add(TErgoProtocolStage::REST, "0");
        for (const char* load : typed) add(TErgoProtocolStage::EXERCISE, load);
        add(TErgoProtocolStage::RECOVERY, "0");
        trigger(form, "ActionSaveProtocol");
        ASSERT_FALSE(form.modified) << messages.texts().join("\n").toStdString();
    }

    // A second test database on the same folder stands for the next start.
    TTestDatabase next(db.databaseFolder);
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TFormProtocolEdit form;
    form.show();
    form.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(TErgoProtocol::ERGOMETER);
    auto* list = form.findChild<QComboBox*>("cbProtocolList");
    // The protocol is picked by the item data holding its name, and selecting it loads its stages
    // into the form.
    list->setCurrentIndex(list->findData("Cargas"));
    // The five typed loads plus the rest and recovery stages.
    ASSERT_EQ(form.protocol.getStageCount(), static_cast<int>(std::size(typed)) + 2);
    auto* stages = form.findChild<QTreeWidget*>("lvStages");
    for (size_t i = 0; i < std::size(typed); ++i) {
        SCOPED_TRACE(typed[i]);
        const int row = static_cast<int>(i) + 1;
        // Expected text: the typed value with one decimal in the desktop's format, for example
        // "100" gives "100.0" and "333.3" stays "333.3".
        const QString shown = userNumber(QString::number(QString(typed[i]).toDouble(), 'f', 1));
        EXPECT_EQ(form.stageRowTexts(row)[3], shown + " kgm/min");
        QString inEditor;
        dialogs.expect([&](QDialog& d) {
            inEditor = d.findChild<QLineEdit*>("edWorkload")->text();
            // The editor is rejected so the stage is only looked at and not changed.
            return int(QDialog::Rejected);
        });
        stages->setCurrentItem(stages->topLevelItem(row));
        trigger(form, "ActionEditStage");
        EXPECT_EQ(inEditor, shown);
    }
}

namespace {

// Reads a whole file in binary so the comparison sees every byte, line endings included.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

// An earlier build's editor stored any number typed, up to the largest a
// double holds. Such a stage shows a figure, never an infinity, in the table
// and in the stage editor in whichever unit the operator works, though six
// times 1e308 W is past what a double holds in kgm/min; the stage editor
// accepted without a change and "Guardar" leave PROTOCOLS byte for byte as
// it was, and the next start reads it undamaged. (Once the kgm/min rows read
// "INF" and such a save wrote <workload>inf</workload>, which the next start
// called damaged and every test on it ran at 0 W.)
TEST(ProtocolEditor, aStageStoredPastWhatItsUnitHolds_showsAFigureAndSavesBackAsStored)
{
    // Writes stages holding extreme values straight into PROTOCOLS, then checks for each working
    // unit that the table and stage editor show finite figures with the right sign, that saving
    // leaves the file unchanged, and that the next start reads the same parameters.
    const double largest = std::numeric_limits<double>::max();
    // Values in the parameter's default units: the largest magnitudes of both signs, and 100.2 as
    // an ordinary value.
    const double stored[] = {1e308, largest, -1e308, -largest, 100.2};
    const struct {
        int type;
        const char* unitKey;
        const char* unit;
        const char* parameter;
        const char* field;
    } cases[] = {
        {TErgoProtocol::ERGOMETER, "workingUnits/ergometerWorkload", "kgm/min", "workload", "edWorkload"},
        {TErgoProtocol::ERGOMETER, "workingUnits/ergometerWorkload", "watts", "workload", "edWorkload"},
        {TErgoProtocol::TREADMILL, "workingUnits/treadmillSpeed", "mph", "speed", "edSpeed"},
        {TErgoProtocol::TREADMILL, "workingUnits/treadmillSpeed", "km/h", "speed", "edSpeed"},
    };
    // Any "inf" or "nan" in a shown text, in any case, means no figure was shown.
    const QRegularExpression noFigure(QStringLiteral("inf|nan"), QRegularExpression::CaseInsensitiveOption);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        TTempDir temp;
        TTestDatabase earlier;
        const std::string path = earlier.databaseFolder + "/PROTOCOLS";
        TErgoProtocol old;
        old.setName("Antiguo");
        old.setType(c.type);
        old.setMode(TErgoProtocol::STAGE);
        // Each stage lasts 120 s and takes its value in the parameter's default units; treadmill
        // stages also get a fixed 12 % incline.
        auto addStage = [&](int phase, double value) {
            TErgoProtocolStage* st = old.insertStage(old.getStageCount());
            st->setPhase(phase);
            st->setDuration(120);
            st->setParameter(c.parameter, value, TErgoProtocolStage::getDefaultUnits(c.parameter));
            if (c.type == TErgoProtocol::TREADMILL) st->setParameter("incline", 12, "%");
        };
        addStage(TErgoProtocolStage::REST, 0);
        for (double value : stored) addStage(TErgoProtocolStage::EXERCISE, value);
        addStage(TErgoProtocolStage::RECOVERY, 0);
        {
            reftables::TProtocolMap protocols;
            // The existing PROTOCOLS file is loaded, the old protocol is added, and the file is
            // written back, so the extreme values sit in the file as stored.
            ASSERT_TRUE(reftables::loadProtocols(path, protocols, false));
            protocols["Antiguo"] = old;
            reftables::saveProtocols(path, protocols);
        }
        // A snapshot of the file before the editor touches it, for the byte-for-byte check after
        // saving.
        const std::string before = fileBytes(path);

        TTestDatabase db(earlier.databaseFolder);
        ASSERT_TRUE(db->startNotes().empty()) << db->startNotes().front();
        // The working unit is set after the database opens, and the form reads it when shown.
        db->setConfig(c.unitKey, c.unit);
        TScriptedMessages messages;
        TScriptedDialogs dialogs;
        TFormProtocolEdit form;
        form.show();
        form.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(c.type);
        auto* list = form.findChild<QComboBox*>("cbProtocolList");
        list->setCurrentIndex(list->findData("Antiguo"));
        ASSERT_EQ(form.protocol.getStageCount(), old.getStageCount());
        auto* stages = form.findChild<QTreeWidget*>("lvStages");
        const QString unit = QString::fromUtf8(c.unit);
        // A figure with the stored value's sign, in the unit its label shows.
        auto expectFigure = [&](QString text, double value, const char* where) {
            EXPECT_FALSE(noFigure.match(text).hasMatch()) << where << ": " << text.toStdString();
            double read = 0;
            EXPECT_TRUE(readLeadingNumber(text.remove(QLatin1Char(' ') + unit), read)) << where;
            EXPECT_TRUE(std::isfinite(read) && std::signbit(read) == std::signbit(value)) << where << ": " << read;
        };
        // Column 3 holds the speed or load with its unit.
        const int column = 3;
        for (int row = 0; row < old.getStageCount(); ++row) {
            SCOPED_TRACE(row);
            // The stored value in the case's unit can overflow; for example 1e308 W in kgm/min
            // passes the largest double, but signbit still gives the sign the shown figure must
            // have.
            const double value = old.getStage(row)->getParameter(c.parameter, c.unit);
            QTreeWidgetItem* item = stages->topLevelItem(row);
            ASSERT_NE(item, nullptr);
            ASSERT_TRUE(item->text(column).endsWith(QLatin1Char(' ') + unit)) << item->text(column).toStdString();
            expectFigure(item->text(column), value, "row");
            QString field;
            dialogs.expect([&](QDialog& d) {
                field = d.findChild<QLineEdit*>(c.field)->text();
                // The editor is accepted without any change, which must not alter the stored
                // value.
                return TScriptedDialogs::acceptThroughDialog(d);
            });
            stages->setCurrentItem(item);
            trigger(form, "ActionEditStage");
            expectFigure(field, value, "stage editor");
            expectFigure(stages->topLevelItem(row)->text(column), value, "row after the editor");
        }
        // Every queued editor step must have run, one per row.
        EXPECT_TRUE(dialogs.allRun());
        trigger(form, "ActionSaveProtocol");
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("\n").toStdString();
        EXPECT_FALSE(form.modified);
        // Saving after edits that changed nothing must leave the file exactly as it was.
        EXPECT_TRUE(fileBytes(path) == before) << "PROTOCOLS rewritten:\n" << fileBytes(path);

        const std::unique_ptr<TVclErgoDatabase> disk = nextStart(db, temp);
        EXPECT_TRUE(disk->startNotes().empty()) << disk->startNotes().front();
        TErgoProtocol back;
        ASSERT_TRUE(disk->getProtocol("Antiguo", &back));
        ASSERT_EQ(back.getStageCount(), old.getStageCount());
        // After the next start, each stage's parameters must equal what was written.
        for (int i = 0; i < old.getStageCount(); ++i)
            EXPECT_EQ(back.getStage(i)->getParameters(), old.getStage(i)->getParameters()) << i;
    }
}

// The ramp's speeds and inclines are held to what a stage editor takes (a
// paste reaches the fields past the key filter): beyond it the ramp is not
// made and the field's words say why; a text that is no number is refused as
// before. A desired uptake of any size moves the final incline only to the
// end of its up-down.
TEST(ProtocolEditor, rampSpeedsAndInclinesBeyondAStagesLimitsAreRefused)
{
    TTestDatabase db;
    TScriptedMessages messages;
    messages.answer(messages::mbNo);  // do not save the new ramp
    TFormProtocolEdit form;
    form.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(TErgoProtocol::TREADMILL);
    trigger(form, "ActionNewProtocol");
    form.findChild<QRadioButton*>("rgProtocolMode1")->click();
    // The frame belongs to the form once ramp mode is chosen.
    TFrameRampConfig& frame = *form.rampFrame();
    const char* speed = "Debe ingresar un valor válido para la velocidad";
    const char* incline = "Debe ingresar un valor válido para la inclinación";
    const char* noNumber = "El valor ingresado no es un número válido";
    const struct {
        QLineEdit* field;
        const char* typed;
        // 1e-999 reads as 0 and is taken, while 1e999 overflows and counts as no number.
        const char* refusal;  // nullptr: the ramp is made
    } cases[] = {
        {frame.edRSpeedRec, "99.9", nullptr},   {frame.edRSpeedRec, "100.0", speed},
        {frame.edRSpeedRec, "1e308", speed},    {frame.edRSpeedRec, "-0.1", speed},
        {frame.edRSpeedRec, "inf", noNumber},   {frame.edRSpeedRec, "nan", noNumber},
        {frame.edRSpeedRec, "1e999", noNumber}, {frame.edRSpeedRec, "1e-999", nullptr},
        {frame.edRSpeedInit, "100.0", speed},   {frame.edRSpeedEnd, "1e308", speed},
        {frame.edRInclineInit, "99.9", nullptr}, {frame.edRInclineInit, "100.0", incline},
        {frame.edRInclineEnd, "1e308", incline}, {frame.edRInclineRec, "100.0", incline},
        {frame.edRInclineRec, "99.9", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field->objectName().toStdString() + " " + c.typed);
        // Defaults are restored before each case so only the one field under test is out of range.
        frame.setDefaults();
        c.field->setText(c.typed);
        messages.clear();
        form.setResult(QDialog::Rejected);
        form.accept();
        // When the ramp is built, every generated stage must hold a finite speed and incline.
        if (c.refusal == nullptr) {
            EXPECT_EQ(form.result(), QDialog::Accepted) << messages.texts().join("\n").toStdString();
            for (int i = 0; i < form.protocol.getStageCount(); ++i) {
                const TErgoProtocolStage& stage = *form.protocol.getStage(i);
                EXPECT_TRUE(std::isfinite(stage.getParameter("speed", "km/h"))) << i;
                EXPECT_TRUE(std::isfinite(stage.getParameter("incline", "%"))) << i;
            }
            continue;
        }
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_EQ(messages.texts(), QStringList{c.refusal});
        // After a refusal the field still holds what was typed, so the operator sees the bad
        // value.
        EXPECT_EQ(c.field->text(), c.typed) << "the field keeps what was typed";
    }

    frame.setDefaults();
    frame.edRVO2MaxExp->setText("1e308");
    // A huge uptake stops the final incline at 40.0, and a huge negative one at 0.0.
    EXPECT_EQ(frame.edRInclineEnd->text(), userNumber("40.0"));
    frame.edRVO2MaxExp->setText("-1e308");
    EXPECT_EQ(frame.edRInclineEnd->text(), userNumber("0.0"));
}
