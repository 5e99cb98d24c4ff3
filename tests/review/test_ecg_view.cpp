// The ECG strip, the beat data panel and the full-disclosure view of the
// study window over the recorded demo study: moving through the recording by
// keys, scroll bar, stage buttons and time jumps; deleting, restoring and
// reclassifying beats from the strip's menu, checked in the study's files
// after it is closed and opened again; the event kept for the visible strip;
// and the colour group the views draw with.
#include "RecordingFixture.h"

#include "displays/TCompressedEcgDisplay.h"
#include "displays/TLinearEcgDisplay.h"
#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "platform/i18n/Translation.h"
#include "platform/qt/QtNumbers.h"
#include "review/TFormEventEditor.h"
#include "review/TFrameCompressedECGView.h"
#include "review/TFrameDataView.h"
#include "review/TFrameECGView.h"
#include "review/TFormSummaryEdit.h"
#include "review/TFrameTableView.h"
#include "reports/forms/TFrameReportView.h"
#include "review/ViewSupport.h"
#include "study/StudyRecords.h"
#include "study/TErgoEvent.h"
#include "study/TXmlFileErgoEventList.h"
#include "signal/TRawFileSignal.h"
#include "support/Built.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cmath>

using recordingtest::TRecordingFixture;

namespace {

// Each test reaches the study window's ECG strip view and beat data panel by name through
// view<>(); ecg() looks the view up again on every call, and strip() goes through it to the
// display the view holds at that moment.
class EcgView : public TRecordingFixture {
protected:
    TFrameECGView* ecg() const { return view<TFrameECGView>("ecg"); }
    TFrameDataView* data() const { return view<TFrameDataView>("data"); }
    TLinearEcgDisplay* strip() const { return ecg()->ecgDisplay; }
    // The texts of a node's children.
    static QStringList children(const QTreeWidgetItem* node)
    {
        QStringList out;
        // A null node gives an empty list, because the loop condition checks the node before
        // asking for its child count.
        for (int i = 0; node && i < node->childCount(); ++i) out << node->child(i)->text(0);
        return out;
    }
    // The stage index whose phase and position within it match a label.
    int stageAt(double t) const { return study->protocol->getStageIndexAt(t); }
};

TEST_F(EcgView, showBeat_centresTheBeatAndTheDataPanelFollows)
{
    const int id = beatOfType(study, 0);
    ASSERT_GE(id, 0);
    ecg()->showBeat(id);
    const TBeat beat = beatOf(study, id);
    EXPECT_EQ(ecg()->selectedBeatId, id);
    // showBeat centres the beat's lead 0 fiducial point: with the fiducial at 100 s and a 10 s
    // view span, the left edge lands at 95 s.
    EXPECT_NEAR(strip()->startTime, beat.getLeadValue(0, TBeat::lvFiducial) - strip()->viewSpan / 2, 1e-9);
    EXPECT_EQ(data()->currentBeatId, id);
    ASSERT_EQ(data()->treeData->topLevelItemCount(), 1);
    // The panel holds one top-level node per shown beat, titled with its id after two spaces; its
    // first child gives the beat's type.
    EXPECT_EQ(data()->treeData->topLevelItem(0)->text(0), QString("Latido  [id=%1]").arg(id));
    EXPECT_EQ(children(data()->treeData->topLevelItem(0)).at(0), "Tipo= Normal");
    // An id the beat list does not hold changes nothing.
    ecg()->showBeat(999999);
    EXPECT_EQ(ecg()->selectedBeatId, id);
}

TEST_F(EcgView, keysAndScrollBar_landOnTheExpectedTimesAndStages)
{
    // Starting from beat 10 lets Right and Left be checked as steps of one beat id in each
    // direction.
    ecg()->showBeat(10);
    strip()->setFocus();
    // The arrow keys change the chosen beat, and the data panel follows it without being told.
    QTest::keyClick(strip(), Qt::Key_Right);
    EXPECT_EQ(ecg()->selectedBeatId, 11);
    EXPECT_EQ(data()->currentBeatId, 11);
    QTest::keyClick(strip(), Qt::Key_Left);
    QTest::keyClick(strip(), Qt::Key_Left);
    EXPECT_EQ(ecg()->selectedBeatId, 9);

    // Home puts the left edge at 0 s and chooses beat 0, which lies in the first rest stage.
    QTest::keyClick(strip(), Qt::Key_Home);
    EXPECT_EQ(strip()->startTime, 0.0);
    EXPECT_EQ(ecg()->selectedBeatId, 0);
    EXPECT_EQ(ecg()->lbStage->text(), "1º Reposo");

    const double before = strip()->startTime;
    // PageDown moves the left edge forward by one whole view span.
    QTest::keyClick(strip(), Qt::Key_PageDown);
    EXPECT_NEAR(strip()->startTime, before + strip()->viewSpan, 1e-6);

    // The scroll bar counts tenths of a second.
    strip()->getScrollBar()->setValue(2000);
    // 2000 tenths of a second put the left edge at 200 s.
    EXPECT_NEAR(strip()->startTime, 200.0, 1e-9);

    QTest::keyClick(strip(), Qt::Key_End);
    // End chooses the last beat id in the beat list.
    EXPECT_EQ(ecg()->selectedBeatId, study->beats->getCount() - 1);
    const int last = stageAt(beatOf(study, ecg()->selectedBeatId).time);
    // If the last beat lies in a stage, the label must end in "Recuperación"; if getStageIndexAt
    // returns a negative index, it must not end in "Reposo".
    EXPECT_EQ(ecg()->lbStage->text().endsWith(last < 0 ? "Reposo" : "Recuperación"), last >= 0);
}

TEST_F(EcgView, stageButtons_moveToTheNextAndPreviousStageStart)
{
    TErgoProtocol* protocol = study->protocol;
    // Three stages are needed so that there is a stage after stage 1 and a stage before it.
    ASSERT_GE(protocol->getStageCount(), 3);
    ecg()->showBeat(5);
    // Beat 5 has to lie in stage 0 so that Previous has nothing to go back to.
    ASSERT_EQ(stageAt(beatOf(study, 5).time), 0);
    ecg()->btPreviousStage->click();  // at the first stage: nothing
    EXPECT_EQ(ecg()->selectedBeatId, 5);

    // Next puts the left edge on stage 1's start and chooses the first beat after that start, as
    // the next two checks show.
    ecg()->btNextStage->click();
    EXPECT_NEAR(strip()->startTime, protocol->getStageStartTime(1), 1e-9);
    const TBeat first = beatOf(study, ecg()->selectedBeatId);
    EXPECT_GT(first.time, protocol->getStageStartTime(1));
    EXPECT_LE(beatOf(study, ecg()->selectedBeatId - 1).time, protocol->getStageStartTime(1));
    EXPECT_EQ(stageAt(first.time), 1);
    const int rest = protocol->countStagesOfPhase(TErgoProtocolStage::REST);
    // The label counts exercise stages apart from rest stages: with one rest stage, an exercise
    // stage 1 reads "1º Esfuerzo"; if stage 1 is not exercise it reads "2º Reposo".
    const QString expected = protocol->getStage(1)->getPhase() == TErgoProtocolStage::EXERCISE
                                 ? QString("%1º Esfuerzo").arg(2 - rest)
                                 : QString("%1º Reposo").arg(2);
    EXPECT_EQ(ecg()->lbStage->text(), expected);
    // At a stage's start the stage timer reads zero.
    EXPECT_EQ(ecg()->lbStageTimer->text(), "00:00");
    // The stage length is shown as minutes and seconds: 180 s reads "03:00".
    EXPECT_EQ(ecg()->lbStageDuration->text(),
              QString::asprintf("%02d:%02d", int(protocol->getStage(1)->getDuration()) / 60,
                                int(protocol->getStage(1)->getDuration()) % 60));
    EXPECT_NE(ecg()->lbSpeed->text(), "---");  // a treadmill protocol
    EXPECT_EQ(ecg()->lbWorkload->text(), "---");

    // Previous from stage 1 goes back to stage 0's start and chooses a beat inside it.
    ecg()->btPreviousStage->click();
    EXPECT_NEAR(strip()->startTime, protocol->getStageStartTime(0), 1e-9);
    EXPECT_EQ(stageAt(beatOf(study, ecg()->selectedBeatId).time), 0);
}

// "Editar etapa" in the stage table changes the speed, incline and length
// of the stage the strip's chosen beat lies in: the strip's "Datos etapa"
// panel shows what was stored at once, with no other beat chosen.
TEST_F(EcgView, stagePanel_showsAStageEditAtOnce)
{
    TErgoProtocol* protocol = study->protocol;
    // s becomes the first exercise stage; the assertion below fails if the protocol has none.
    int s = 0;
    while (s < protocol->getStageCount() && protocol->getStage(s)->getPhase() != TErgoProtocolStage::EXERCISE) ++s;
    ASSERT_LT(s, protocol->getStageCount());
    // The table view is shown first so that view<>() can find it.
    form->showView("tables");
    auto* tables = view<TFrameTableView>("tables");
    ASSERT_NE(tables, nullptr);
    // Choosing the stage's row chooses its first beat on the strip.
    tables->lvGeneral->selectRow(s);
    // The chosen beat is kept to check afterwards that the edit does not choose another one.
    const int chosen = ecg()->selectedBeatId;
    ASSERT_EQ(stageAt(beatOf(study, chosen).time), s);
    const TErgoProtocolStage* stage = protocol->getStage(s);
    const std::string& speedUnits = ecg()->speedUnits;
    const std::string& inclineUnits = ecg()->inclineUnits;
    // Each new value differs from the stored one (speed +0.1, incline +1, length +30 s), so every
    // label must change.
    const double speed = stage->getParameter("speed", speedUnits.c_str()) + 0.1;
    const double incline = stage->getParameter("incline", inclineUnits.c_str()) + 1;
    const int duration = static_cast<int>(stage->getDuration()) + 30;
    // The speed label must not already show the new value, so a match afterwards proves that the
    // edit reached the panel.
    ASSERT_NE(ecg()->lbSpeed->text(), formatUserFixed(speed, 1) + " " + QString::fromStdString(speedUnits));

    // The scripted dialog types the new values into the edit dialog's fields by object name and
    // accepts it.
    dialogs.expect([&](QDialog& d) {
        d.findChild<QLineEdit*>("edSpeed")->setText(formatUserFixed(speed, 1));
        d.findChild<QLineEdit*>("edIncline")->setText(formatUserFixed(incline, 1));
        d.findChild<QLineEdit*>("edDuration")->setText(TFormSummaryEdit::durationText(duration));
        return TScriptedDialogs::acceptThroughDialog(d);
    });
    tables->ActionEdit->trigger();
    // allRun confirms that the edit dialog actually opened and the script ran.
    ASSERT_TRUE(dialogs.allRun());
    ASSERT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    // The stored speed is read back in the strip's own units, so the panel and the stage are
    // compared in the same units.
    ASSERT_NEAR(stage->getParameter("speed", speedUnits.c_str()), speed, 1e-6);
    EXPECT_EQ(ecg()->selectedBeatId, chosen);
    EXPECT_EQ(ecg()->lbSpeed->text(), formatUserFixed(speed, 1) + " " + QString::fromStdString(speedUnits));
    EXPECT_EQ(ecg()->lbIncline->text(), formatUserFixed(incline, 1) + " " + QString::fromStdString(inclineUnits));
    EXPECT_EQ(ecg()->lbStageDuration->text(), QString::asprintf("%02d:%02d", duration / 60, duration % 60));
}

TEST_F(EcgView, jumpEdit_movesTheLeftEdgeOrRefusesAnImpossibleTime)
{
    struct Case {
        const char* typed;
        double start;  // < 0: refused
    };
    // The typed digits are read as hours, minutes and seconds: "000230" lands on 150 s and
    // "000500" on 300 s; an empty field lands on 0; "250000" and "006100" are refused.
    const Case cases[] = {{"000230", 150}, {"000500", 300}, {"", 0}, {"250000", -1}, {"006100", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from 77 s, so a refused time shows as a strip that did not move.
        strip()->setStartTime(77);
        ecg()->edJumpToTime->clear();
        QTest::keyClicks(ecg()->edJumpToTime, c.typed);
        // The message count is taken before the click, so only a message raised by this case is
        // counted.
        const int asked = messages.texts().size();
        ecg()->btJumpToTime->click();
        if (c.start >= 0) {
            EXPECT_EQ(strip()->startTime, c.start);
            EXPECT_EQ(messages.texts().size(), asked);
        } else {
            EXPECT_EQ(strip()->startTime, 77);
            ASSERT_EQ(messages.texts().size(), asked + 1);
            EXPECT_EQ(messages.texts().back(), "La hora ingresada no es válida");
        }
    }
}

TEST_F(EcgView, scalesAndLeads_changeThePaperAndTheChannelsShown)
{
    ecg()->cbTimeScale->setCurrentIndex(0);  // 12.5 mm/s
    // With index 0, one time unit of the paper is 2.0.
    EXPECT_DOUBLE_EQ(strip()->getWidthUnit(), 2.0);
    ecg()->cbScale->setCurrentIndex(3);  // 20 mm/mV
    EXPECT_DOUBLE_EQ(strip()->getHeightUnit(), 0.5);
    // The paper time survives a move from another view.
    const double span = strip()->viewSpan;
    // setView moves the left edge to 120 s and keeps the span already chosen on the paper.
    ecg()->setView(120);
    EXPECT_EQ(strip()->viewSpan, span);
    EXPECT_EQ(strip()->startTime, 120);

    ecg()->cbChannels->setCurrentIndex(6);  // "Todos": twelve leads, never CM5
    EXPECT_EQ(strip()->visibleChannelList().size(), 12u);
    EXPECT_FALSE(strip()->getVisibleChannel(ecg()->leadChannel[12]));
    // Index 3 shows only the channels of leadChannel 9, 10 and 11, in that order, and ticks their
    // checks.
    ecg()->cbChannels->setCurrentIndex(3);
    EXPECT_EQ(strip()->visibleChannelList(),
              (std::vector<int>{ecg()->leadChannel[9], ecg()->leadChannel[10], ecg()->leadChannel[11]}));
    EXPECT_TRUE(ecg()->leadChecks[10]->isChecked());
    // Clicking lead 0's check adds its channel to the set already shown.
    ecg()->leadChecks[0]->click();
    EXPECT_TRUE(strip()->getVisibleChannel(ecg()->leadChannel[0]));
    // CM5 is offered only when it is configured.
    EXPECT_TRUE(ecg()->leadChecks[12]->isHidden());
}

TEST_F(EcgView, popupMenu_deletesRestoresAndReclassifiesAndTheFilesKeepIt)
{
    const int normal = beatOfType(study, 0);
    ASSERT_GE(normal, 0);
    // A second beat, seven ids later, is deleted to check that two separate changes both reach the
    // files.
    const int other = normal + 7;
    ecg()->showBeat(normal);
    // PopupMenu1Popup enables or disables the menu's actions for the chosen beat before any of
    // them is used.
    ecg()->PopupMenu1Popup();
    EXPECT_TRUE(ecg()->ActionDeleteBeat->isEnabled());
    EXPECT_FALSE(ecg()->ActionUndeleteBeat->isEnabled());
    EXPECT_TRUE(ecg()->miReclassifyClass->isEnabled());
    // The reclassify submenu offers one action per classification label.
    EXPECT_EQ(ecg()->miReclassifyBeat->actions().size(), study->classification->getLabelCount());

    ecg()->ActionDeleteBeat->trigger();
    // Deleting marks the beat invalid instead of removing it from the list, and the data panel
    // calls it "Falso latido".
    EXPECT_FALSE(beatOf(study, normal).valid);
    EXPECT_EQ(ecg()->selectedBeatId, normal);  // stays selected
    EXPECT_EQ(children(data()->treeData->topLevelItem(0)).at(0), "Falso latido");
    ecg()->PopupMenu1Popup();
    EXPECT_FALSE(ecg()->ActionDeleteBeat->isEnabled());
    EXPECT_FALSE(ecg()->miReclassifyBeat->isEnabled());
    EXPECT_TRUE(ecg()->ActionUndeleteBeat->isEnabled());
    ecg()->ActionUndeleteBeat->trigger();
    // Restoring makes the beat valid again and clears the study's analyzed flag.
    EXPECT_TRUE(beatOf(study, normal).valid);
    EXPECT_FALSE(study->analyzed);

    // "Reclasificar latido": a class of its own with the chosen label.
    const int classBefore = beatOf(study, normal).classId;
    ecg()->PopupMenu1Popup();
    // Action 1 matches subtype label 1; the beat is moved into a new class that holds this beat
    // alone.
    ecg()->miReclassifyBeat->actions().at(1)->trigger();  // Ventricular
    const TBeat moved = beatOf(study, normal);
    EXPECT_NE(moved.classId, classBefore);
    ASSERT_NE(study->classification->getClass(moved.classId), nullptr);
    EXPECT_STREQ(study->classification->getClass(moved.classId)->getLabel(), study->classification->getSubtypeLabel(1));
    EXPECT_EQ(study->classification->getClass(moved.classId)->getBeatCount(), 1);
    EXPECT_EQ(children(data()->treeData->topLevelItem(0)).at(0),
              QString("Tipo= ") + study->classification->getSubtypeLabel(1));

    ecg()->showBeat(other);
    ecg()->ActionDeleteBeat->trigger();

    // closeAndReopen reads the study back from its files, so the checks below see only what was
    // saved.
    TErgoStudy* again = closeAndReopen();
    const TBeat movedAgain = beatOf(again, normal);
    EXPECT_TRUE(movedAgain.valid);
    ASSERT_NE(again->classification->getClass(movedAgain.classId), nullptr);
    EXPECT_STREQ(again->classification->getClass(movedAgain.classId)->getLabel(),
                 again->classification->getSubtypeLabel(1));
    EXPECT_FALSE(beatOf(again, other).valid);
}

TEST_F(EcgView, eventButton_keepsTheVisibleStripAsAnEventInTheEventsFile)
{
    // The fractional start shows as "00:02:30" in the editor, while the kept event must still hold
    // 150.4 s.
    strip()->setStartTime(150.4);
    const double span = strip()->viewSpan;
    QString proposedStart;
    QString proposedEnd;
    // The scripted dialog reads the proposed times before it types a description and accepts.
    dialogs.expect([&](QDialog& d) {
        d.show();
        proposedStart = d.findChild<QLineEdit*>("edStartTime")->text();
        proposedEnd = d.findChild<QLineEdit*>("edEndTime")->text();
        d.findChild<QLineEdit*>("edDescription")->setText("Depresión ST");
        d.accept();
        return d.result();
    });
    const int before = study->events->count();
    ecg()->Button1->click();
    EXPECT_EQ(proposedStart, "00:02:30");
    // The editor's times are day fractions, so seconds are divided by 86400 before they are
    // formatted.
    EXPECT_EQ(proposedEnd, TFormEventEditor::formatTime((150.4 + span) / 86400));
    ASSERT_EQ(study->events->count(), before + 1);

    TErgoStudy* again = closeAndReopen();
    ASSERT_EQ(again->events->count(), before + 1);
    const TErgoEvent* event = again->events->getEvent(before);
    // Times the operator left as proposed keep the strip's own, unrounded.
    EXPECT_NEAR(event->position, 150.4, 1e-6);
    EXPECT_NEAR(event->duration, span, 1e-6);
    EXPECT_STREQ(event->getDescription(), "Depresión ST");
    // A new event is marked to be shown in the report.
    EXPECT_TRUE(event->showReport);
}

TEST_F(EcgView, cancelledEvent_addsNothing)
{
    // Rejecting the event dialog must leave the event count unchanged.
    dialogs.expect([](QDialog&) { return QDialog::Rejected; });
    const int before = study->events->count();
    ecg()->Button1->click();
    EXPECT_EQ(study->events->count(), before);
}

TEST_F(EcgView, dataPanel_listsEveryLeadsValuesAndRebuildsOnlyForAnotherBeat)
{
    const int id = beatOfType(study, 0);
    ecg()->showBeat(id);
    QTreeWidgetItem* root = data()->treeData->topLevelItem(0);
    const TBeat beat = beatOf(study, id);
    const QStringList top = children(root);
    // Child 2 is RR with two decimals, and child 4 is the rounded heart rate.
    EXPECT_EQ(top.at(2), "RR= " + formatUserFixed(beat.getValue(TBeat::bvRR), 2) + " seg.");
    EXPECT_EQ(top.at(4), QString("FC= %1 bpm").arg(std::lround(beat.getValue(TBeat::bvHeartRate))));
    // Five beat-wide lines come first, then one node per lead, twelve in all.
    EXPECT_EQ(root->childCount(), 5 + 12);  // CM5 left out
    // Each lead: the waves found, then what was measured.
    for (int c = 0; c < 12; ++c) {
        SCOPED_TRACE(c);
        const QStringList lead = children(root->child(5 + c));
        const bool qrs = beat.hasLeadValue(c, TBeat::lvQ) && beat.hasLeadValue(c, TBeat::lvR) &&
                         beat.hasLeadValue(c, TBeat::lvS);
        EXPECT_EQ(lead.contains("QRS presente"), qrs);
        EXPECT_EQ(lead.contains("Onda R ausente"), !beat.hasLeadValue(c, TBeat::lvR));
        if (beat.hasLeadValue(c, TBeat::lvQTInterval) && beat.getValue(TBeat::bvRR) > 0) {
            // QTc is QT divided by the square root of RR: QT 0.40 s with RR 0.64 s gives 0.40 /
            // 0.8 = 0.50 s.
            const double qtc = beat.getLeadValue(c, TBeat::lvQTInterval) / std::sqrt(beat.getValue(TBeat::bvRR));
            EXPECT_TRUE(lead.contains("Intervalo QTc= " + formatUserFixed(qtc, 2) + " seg."));
        }
        if (beat.hasLeadValue(c, TBeat::lvSTLevel)) {
            // The ST level times the signal's lsb times 10 gives millimetres: a level of 20 with
            // an lsb of 0.005 gives 1.0 mm.
            const double mm = beat.getLeadValue(c, TBeat::lvSTLevel) * study->signal->getLsb() * 10;
            EXPECT_TRUE(lead.contains("Desnivel ST= " + formatUserFixed(mm, 1) + " mm"));
        }
    }
    // Showing the beat already shown keeps the same tree item, while refresh rebuilds it and an
    // unknown id empties it.
    data()->showBeat(id);  // the same beat: the tree is not rebuilt
    EXPECT_EQ(data()->treeData->topLevelItem(0), root);
    data()->refresh();
    EXPECT_NE(data()->treeData->topLevelItem(0), root);
    data()->showBeat(999999);
    EXPECT_EQ(data()->treeData->topLevelItemCount(), 0);
}

// The beat panel's units in the operator's language: no Spanish "seg." in
// Portuguese, English or Italian.
TEST_F(EcgView, dataPanel_saysItsUnitsInTheProgramsLanguage)
{
    // The Portuguese catalogue must be built, or the cases below could not change language.
    ASSERT_BUILT(built::catalogue("pt"));
    const int id = beatOfType(study, 0);
    ecg()->showBeat(id);
    const TBeat beat = beatOf(study, id);
    const struct {
        const char* language;
        const char* seconds;
    } cases[] = {{"es", " seg."}, {"pt", " s"}, {"en", " s"}, {"it", " s"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        i18n::setLanguage(c.language);
        data()->refresh();
        const QTreeWidgetItem* root = data()->treeData->topLevelItem(0);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(children(root).at(2), "RR= " + formatUserFixed(beat.getValue(TBeat::bvRR), 2) + c.seconds);
        // Spanish keeps "seg.", so the item scan runs only for the other languages.
        if (std::string(c.language) == "es") continue;
        // The iterator visits every item at every depth, lead nodes included.
        for (QTreeWidgetItemIterator it(data()->treeData); *it; ++it)
            EXPECT_FALSE((*it)->text(0).contains(QLatin1String("seg"))) << (*it)->text(0).toStdString();
    }
    // The message-id language is set back so that later tests do not start in Italian.
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

// With CM5 shown and a colour group name that names no group.
class EcgViewConfigured : public EcgView {
protected:
    // The settings are written before the study window opens, so its views start with CM5 shown
    // and with a group name that matches no group.
    void prepareConfig() override
    {
        config().setConfigBool("show/CM5", true);
        config().setConfig("colorGroup/name", "grupo borrado");
    }
};

TEST_F(EcgViewConfigured, thirteenLeadsAndTheDefaultColourGroup)
{
    EXPECT_FALSE(ecg()->leadChecks[12]->isHidden());
    ecg()->showBeat(3);
    // With CM5 shown, the panel lists thirteen leads after the five beat-wide lines.
    EXPECT_EQ(data()->treeData->topLevelItem(0)->childCount(), 5 + 13);
    EXPECT_EQ(view<TFrameCompressedECGView>("compressedEcg")->cbChannel->count(), 13);
    // The group that does not exist falls back to "default": its colours
    // (selection background white, not the displays' built-in grey, and its
    // own "selGrid" key) reach both displays.
    EcgColorData* fallback = ErgoDatabase->getColorGroup("default");
    ASSERT_NE(fallback, nullptr);
    for (const char* key : {"BackSelect", "selGrid"}) {
        SCOPED_TRACE(key);
        const std::string value = fallback->colorBase.value(key);
        ASSERT_FALSE(value.empty());
        // The fallback value must differ from the built-in grey, so finding it in the displays
        // proves that it came from the group.
        ASSERT_NE(reviewviews::decimalColor(value), 0xD0D0D0);
        EXPECT_EQ(strip()->getColorCode().value(key), value);
        EXPECT_EQ(view<TFrameCompressedECGView>("compressedEcg")->ecgDisplay->getColorCode().value(key), value);
    }
    // currentColorGroup also falls back to "default" for the unknown name.
    EXPECT_EQ(reviewviews::currentColorGroup(ErgoDatabase), fallback);
}

TEST(ColourGroup, textsInThePapersColourKeepTheirBuiltInColour)
{
    // isForeground tells label keys from paper keys such as "Grid".
    EXPECT_TRUE(reviewviews::isForeground("NameLabel"));
    EXPECT_TRUE(reviewviews::isForeground("timelabel"));
    EXPECT_FALSE(reviewviews::isForeground("Grid"));
    EXPECT_EQ(reviewviews::decimalColor("16711680"), 16711680);
    // decimalColor reads the leading digits and ignores what follows, so "255 rojo" gives 255 and
    // "rojo" gives 0.
    EXPECT_EQ(reviewviews::decimalColor("255 rojo"), 255);
    EXPECT_EQ(reviewviews::decimalColor("rojo"), 0);
}

// The full-disclosure view is reached by name, as the strip view is.
class CompressedView : public TRecordingFixture {
protected:
    TFrameCompressedECGView* fd() const { return view<TFrameCompressedECGView>("compressedEcg"); }
};

TEST_F(CompressedView, controls_pickLeadLinesSecondsAmplitudeAndTime)
{
    form->showView("compressedEcg");
    EXPECT_EQ(fd()->cbChannel->count(), 12);
    // The view starts on channel 0 alone; choosing index 4 shows channel 4 alone.
    EXPECT_EQ(fd()->ecgDisplay->visibleChannelList(), std::vector<int>{0});
    fd()->cbChannel->setCurrentIndex(4);
    EXPECT_EQ(fd()->ecgDisplay->visibleChannelList(), std::vector<int>{4});
    EXPECT_EQ(fd()->cbLines->currentIndex(), -1);
    fd()->cbLines->setCurrentIndex(1);
    // The change handlers are also called directly: index 1 gives six lines, and index 3 of the
    // seconds box gives 30 s lines.
    fd()->cbLinesChange();
    EXPECT_EQ(fd()->ecgDisplay->getLineCount(), 6);
    fd()->cbSecsLine->setCurrentIndex(3);
    fd()->cbSecsLineChange();
    EXPECT_EQ(fd()->ecgDisplay->getLineLength(), 30);

    struct Factor {
        const char* text;
        double height;
    };
    // "12" and "x" leave the previous 1.5 in place, while "0,5" is read with a comma and gives
    // 0.5.
    for (const Factor& f : {Factor{"1.5", 1.5}, Factor{"12", 1.5}, Factor{"x", 1.5}, Factor{"0,5", 0.5}, Factor{"2.5", 2.5}}) {
        SCOPED_TRACE(f.text);
        fd()->cbHeightFactor->setEditText(f.text);
        EXPECT_EQ(fd()->ecgDisplay->getChannelHeight(4), f.height);
    }

    // "0005" puts the view's start at 300 s.
    QTest::keyClicks(fd()->edJumpToTime, "0005");
    fd()->btJumpToTime->click();
    EXPECT_EQ(fd()->ecgDisplay->getStartTime(), 300);
    // An empty field is refused in this view: the start stays at 300 s and the invalid-time
    // message is shown.
    fd()->edJumpToTime->clear();
    fd()->btJumpToTime->click();
    EXPECT_EQ(fd()->ecgDisplay->getStartTime(), 300);
    EXPECT_EQ(messages.texts().back(), "La hora ingresada no es válida");
}

TEST_F(CompressedView, clickOnABeat_movesTheStripThereAndShowsItsValues)
{
    form->showView("compressedEcg");
    QApplication::processEvents();
    TCompressedEcgDisplay* display = fd()->ecgDisplay;
    const int id = 40;
    // section2graphic gives the beat's rectangle on the display, and the click lands on its
    // centre.
    const auto section = display->section2graphic(beatOf(study, id));
    QTest::mouseClick(display, Qt::LeftButton, {}, QPoint(section.left + (section.right - section.left) / 2,
                                                          section.top + (section.bottom - section.top) / 2));
    // The clicked beat becomes the chosen one in this view, on the strip and in the data panel.
    EXPECT_EQ(fd()->selectedBeatId, id);
    EXPECT_EQ(view<TFrameECGView>("ecg")->selectedBeatId, id);
    EXPECT_EQ(view<TFrameDataView>("data")->currentBeatId, id);
}

}  // namespace

// The resting ECG report prints its strip from where the operator's ECG
// strip stands in the same study window.
TEST_F(EcgView, ecgReportStripStartsWhereTheStripStands)
{
    auto* ecg = dynamic_cast<TFrameECGView*>(form->view("ecg"));
    ASSERT_NE(ecg, nullptr);
    // The strip is only required to land within a second of 300 s; the report must then match the
    // exact start it shows.
    ecg->setView(300.0);
    const double shown = ecg->ecgDisplay->startTime;
    EXPECT_NEAR(shown, 300.0, 1.0);
    form->showView("report");
    auto* report = dynamic_cast<TFrameReportView*>(form->view("report"));
    ASSERT_NE(report, nullptr);
    // The report's strip start is read from the strip's actual left edge, not from the time asked
    // for.
    EXPECT_DOUBLE_EQ(report->currentEcgStripStart(), shown);
}
