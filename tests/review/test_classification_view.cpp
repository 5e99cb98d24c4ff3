// The classification view over the recorded demo study: its class tree and
// grids, relabelling a class (its beats move to the new label, and the
// analyses run again once the arrhythmia view is shown), deleting a class's
// beats after the question, deleting and restoring one beat, and bringing a
// beat chosen on the strip into view. Checked in the study's files after the
// window closes.
#include "RecordingFixture.h"

#include "app/TMainForm.h"
#include "displays/TBeatClassDisplay.h"
#include "displays/TBeatSelectionDisplay.h"
#include "displays/TLinearEcgDisplay.h"
#include "platform/i18n/Translation.h"
#include "platform/qt/TMessageService.h"
#include "review/TFrameArrhythmiaView.h"
#include "review/TFrameClassificationView.h"
#include "review/TFrameECGView.h"
#include "support/Built.h"
#include "support/qt/TextFits.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

using recordingtest::TRecordingFixture;

namespace {

class ClassificationView : public TRecordingFixture {
protected:
    void SetUp() override
    {
        TRecordingFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        form->showView("classification");
        QApplication::processEvents();
    }
    TFrameClassificationView* classes() const { return view<TFrameClassificationView>("classification"); }
    // The largest class of a basic type.
    TBeatClass* largest(TErgoStudy* s, int type) const
    {
        TBeatClass* best = nullptr;
        for (TBeatClass* c = s->classification->firstClass(); c; c = s->classification->nextClass())
            if (c->getType() == type && (!best || c->getBeatCount() > best->getBeatCount())) best = c;
        return best;
    }
    // Selects the largest normal group in the group list, as a click does,
    // and answers its beats.
    std::vector<int> selectLargestNormalGroup()
    {
        TBeatClass* target = largest(study, 0);
        std::vector<int> ids(target->getBeatCount());
        target->getBeatIds(ids.data());
        classes()->classDisplay->setSelectedClassId(target->getId());
        classes()->classDisplay->setFocus();
        classes()->updateActions();
        return ids;
    }
    QString nodeText(int code) const
    {
        QTreeWidgetItem* node = classes()->findNode(code);
        return node ? node->text(0) : QString();
    }
    int labelIndex(const char* basic) const
    {
        for (int i = 0; const char* l = study->classification->getSubtypeLabel(i); ++i)
            if (std::string(l) == basic) return i;
        return -1;
    }
    // A click on cell k of a grid, scrolled into view first as the operator
    // does; Ctrl marks, Shift marks a run.
    static void clickCell(TBeatGridDisplay* grid, int k, Qt::KeyboardModifiers modifiers = {})
    {
        const beatgrid::TGridGeometry& g = grid->getGeometry();
        const int cell = grid->getCellSize();
        if (!beatgrid::cellVisible(k, g, grid->getTopRow(), k + 1)) grid->getScrollBar()->setValue(k / g.columns);
        ASSERT_TRUE(beatgrid::cellVisible(k, g, grid->getTopRow(), k + 1)) << "cell " << k << " is in view";
        const int row = k / g.columns - grid->getTopRow();
        QTest::mouseClick(grid, Qt::LeftButton, modifiers, QPoint((k % g.columns) * cell + cell / 2, row * 2 * cell + cell));
    }
    int cellOf(int classId) const
    {
        const std::vector<int>& list = classes()->classDisplay->getClassList();
        const auto at = std::find(list.begin(), list.end(), classId);
        return at == list.end() ? -1 : static_cast<int>(at - list.begin());
    }
    int countOf(int cell) const
    {
        const std::vector<int>& list = classes()->classDisplay->getClassList();
        return cell >= 0 && cell < static_cast<int>(list.size())
                   ? study->classification->getClass(list[static_cast<size_t>(cell)])->getBeatCount()
                   : 0;
    }
    // The label of every beat's group ("" for a beat of none).
    std::vector<std::string> labelOfEveryBeat() const
    {
        std::vector<std::string> labels;
        for (int classId : classOfEveryBeat()) {
            TBeatClass* cls = classId > 0 ? study->classification->getClass(classId) : nullptr;
            labels.emplace_back(cls ? cls->getLabel() : "");
        }
        return labels;
    }
    std::vector<int> classOfEveryBeat() const
    {
        std::vector<int> classIds(static_cast<size_t>(study->beats->getCount()));
        for (int id = 0; id < study->beats->getCount(); ++id) classIds[static_cast<size_t>(id)] = beatOf(study, id).classId;
        return classIds;
    }
};

TEST_F(ClassificationView, tree_countsTheBeatsOfEveryGroup)
{
    TBeatClassification* c = study->classification;
    EXPECT_EQ(nodeText(100), QString("Latidos clasificados  [%1]").arg(c->countBeats("")));
    EXPECT_EQ(nodeText(200), QString("%1   [%2]").arg(c->getSubtypeLabel(0)).arg(c->countBeats(c->getSubtypeLabel(0))));
    EXPECT_EQ(nodeText(300), QString("Latidos no clasificados   [%1]").arg(c->unclassifiedClass()->getBeatCount()));
    EXPECT_EQ(nodeText(400), QString("Falsos latidos   [%1]").arg(c->falseBeatClass()->getBeatCount()));
    EXPECT_EQ(classes()->statusClass->text(),
              QString("Todas las morfologías  (%1 grupos, %2 latidos en total)").arg(c->countClasses("")).arg(c->countBeats("")));

    classes()->classTree->setCurrentItem(classes()->findNode(400));
    EXPECT_TRUE(classes()->panelClass->isHidden());
    EXPECT_EQ(classes()->beatsDisplay->selectedClassId, -1);
    EXPECT_TRUE(classes()->statusBeats->text().startsWith("Falsos latidos  ("));
    classes()->classTree->setCurrentItem(classes()->findNode(201));
    EXPECT_FALSE(classes()->panelClass->isHidden());
    EXPECT_EQ(classes()->classDisplay->selectedTypeLabel, c->getSubtypeLabel(1));
}

TEST_F(ClassificationView, relabellingAClass_movesItsBeatsAndTheAnalysesRunAgain)
{
    TBeatClass* normal = largest(study, 0);
    ASSERT_NE(normal, nullptr);
    const int id = normal->getId();
    const int beats = normal->getBeatCount();
    const int supra = labelIndex(TBeatClassification::getBasicTypeLabel(3));
    ASSERT_GE(supra, 0);
    const std::string supraText = study->classification->getSubtypeLabel(supra);
    const char* supraLabel = supraText.c_str();
    const int supraBefore = study->classification->countBeats(supraLabel);

    classes()->classDisplay->setSelectedClassId(id);
    classes()->classDisplay->setFocus();
    classes()->popupClassPopup();
    ASSERT_TRUE(classes()->miReclassifyClass->isEnabled());
    ASSERT_EQ(classes()->miReclassifyClass->actions().size(), study->classification->getLabelCount());
    classes()->miReclassifyClass->actions().at(supra)->trigger();

    EXPECT_STREQ(study->classification->getClass(id)->getLabel(), supraLabel);
    EXPECT_EQ(study->classification->countBeats(supraLabel), supraBefore + beats);
    EXPECT_EQ(nodeText(200 + supra), QString("%1   [%2]").arg(supraLabel).arg(supraBefore + beats));
    EXPECT_FALSE(study->analyzed);

    // Showing the arrhythmia view brings the results up to date.
    window->action("ShowArrhythmia")->trigger();
    window->updateActions();
    EXPECT_TRUE(study->analyzed);

    TErgoStudy* again = closeAndReopen();
    EXPECT_STREQ(again->classification->getClass(id)->getLabel(), supraLabel);
    EXPECT_EQ(again->classification->countBeats(supraLabel), supraBefore + beats);
}

// A group deleted while the study's folder has gone (a share that dropped):
// the window says why the edit could not be saved, keeps it, and the
// closing stores it once the folder is back.
TEST_F(ClassificationView, deletingAGroupWhileTheFolderHasGone_saysTheCauseAndTheClosingStoresIt)
{
    const std::vector<int> ids = selectLargestNormalGroup();
    const int beats = static_cast<int>(ids.size());
    const int falseBefore = study->classification->falseBeatClass()->getBeatCount();
    ASSERT_TRUE(classes()->ActionDeleteGroup->isEnabled());

    const std::string away = databaseFolder + ".away";
    std::filesystem::rename(databaseFolder, away);
    messages.answer(messages::mbYes);
    classes()->ActionDeleteGroup->trigger();
    std::filesystem::rename(away, databaseFolder);
    EXPECT_EQ(messages.texts().back(), QString("No se pudo guardar la edición de latidos: la carpeta %1 ya no está "
                                               "disponible. Se volverá a intentar al cerrar el estudio.")
                                           .arg(QString::fromStdString(std::filesystem::absolute(databaseFolder).string())));
    EXPECT_EQ(study->classification->falseBeatClass()->getBeatCount(), falseBefore + beats);

    TErgoStudy* again = closeAndReopen();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->mendedBeats, 0);
    for (int beat : {ids.front(), ids.back()}) EXPECT_FALSE(beatOf(again, beat).valid) << beat;
    EXPECT_EQ(again->classification->falseBeatClass()->getBeatCount(), falseBefore + beats);
}

TEST_F(ClassificationView, deletingAGroup_asksFirstAndSendsEveryBeatToTheFalseBeats)
{
    const std::vector<int> ids = selectLargestNormalGroup();
    const int beats = static_cast<int>(ids.size());
    const int falseBefore = study->classification->falseBeatClass()->getBeatCount();
    ASSERT_TRUE(classes()->ActionDeleteGroup->isEnabled());

    messages.answer(messages::mbNo);
    classes()->ActionDeleteGroup->trigger();
    EXPECT_EQ(study->classification->falseBeatClass()->getBeatCount(), falseBefore);
    messages.answer(messages::mbYes);
    classes()->ActionDeleteGroup->trigger();
    EXPECT_EQ(messages.texts().back(), "Se eliminarán todos los latidos del grupo seleccionado. ¿Continuar?");
    EXPECT_EQ(study->classification->falseBeatClass()->getBeatCount(), falseBefore + beats);
    EXPECT_EQ(nodeText(400), QString("Falsos latidos   [%1]").arg(falseBefore + beats));

    TErgoStudy* again = closeAndReopen();
    for (int beat : {ids.front(), ids.back()}) EXPECT_FALSE(beatOf(again, beat).valid) << beat;
}

TEST_F(ClassificationView, oneBeat_isDeletedWithoutAQuestionAndRestoredFromTheFalseBeats)
{
    TBeatClass* target = largest(study, 0);
    classes()->classDisplay->setSelectedClassId(target->getId());
    classes()->beatsDisplay->setSelectedClassId(target->getId());
    classes()->beatsDisplay->setFocus();
    const int beat = classes()->beatsDisplay->selectedBeatId;
    ASSERT_GE(beat, 0);
    classes()->updateActions();
    EXPECT_TRUE(classes()->ActionDeleteBeat->isEnabled());
    EXPECT_FALSE(classes()->ActionUndeleteBeat->isEnabled());
    classes()->ActionDeleteBeat->trigger();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_FALSE(beatOf(study, beat).valid);

    classes()->classTree->setCurrentItem(classes()->findNode(400));
    classes()->beatsDisplay->setSelectedBeatId(beat);
    classes()->beatsDisplay->setFocus();
    classes()->updateActions();
    EXPECT_FALSE(classes()->ActionDeleteBeat->isEnabled());
    ASSERT_TRUE(classes()->ActionUndeleteBeat->isEnabled());
    classes()->ActionUndeleteBeat->trigger();
    EXPECT_TRUE(beatOf(study, beat).valid);
    EXPECT_EQ(beatOf(study, beat).classId, 0);
}

TEST_F(ClassificationView, showBeat_selectsItsClassEverywhereWithoutReportingBack)
{
    const int beat = beatOfType(study, 1);
    ASSERT_GE(beat, 0);
    const int classId = beatOf(study, beat).classId;
    QSignalSpy reported(classes(), &TFrameStudyView::selectBeat);
    classes()->showBeat(beat);
    EXPECT_EQ(reported.count(), 0);
    EXPECT_EQ(TFrameClassificationView::nodeCode(classes()->classTree->currentItem()),
              200 + labelIndex(study->classification->getClass(classId)->getLabel()));
    EXPECT_EQ(classes()->classDisplay->selectedClassId, classId);
    EXPECT_EQ(classes()->beatsDisplay->selectedClassId, classId);
    EXPECT_EQ(classes()->beatsDisplay->selectedBeatId, beat);
    classes()->showBeat(999999);
    EXPECT_EQ(classes()->beatsDisplay->selectedBeatId, beat);

    // A double click on the strip shows the view with the beat chosen there.
    form->hideView("classification");
    auto* ecg = view<TFrameECGView>("ecg");
    ecg->showBeat(beat - 1);
    emit ecg->ecgDisplay->OnDblClick(ecg->ecgDisplay);
    EXPECT_TRUE(form->isViewVisible("classification"));
    EXPECT_EQ(classes()->beatsDisplay->selectedBeatId, beat - 1);
}

// The operator takes the one beat of a group out of it from the beat
// grid's menu, relabelling it or marking it false: the group is gone, and the
// beat grid shows at once the group the class grid now frames, with its
// current beat drawn and named below and on the strip, not an empty pane
// until another group is clicked.
TEST_F(ClassificationView, takingTheLastBeatOutOfAGroup_showsTheGroupNowFramed)
{
    const int ventricular = labelIndex(TBeatClassification::getBasicTypeLabel(1));
    ASSERT_GE(ventricular, 0);
    const struct {
        const char* road;
        std::function<void()> take;
    } roads[] = {
        {"relabelled", [&] {
             classes()->popupBeatPopup();
             ASSERT_TRUE(classes()->miReclassifyBeat->isEnabled());
             classes()->miReclassifyBeat->actions().at(ventricular)->trigger();
         }},
        {"marked false", [&] {
             classes()->popupBeatPopup();
             ASSERT_TRUE(classes()->ActionDeleteBeat->isEnabled());
             classes()->ActionDeleteBeat->trigger();
         }},
    };
    classes()->window()->resize(1280, 800);
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        TBeatClass* single = nullptr;
        for (TBeatClass* c = study->classification->firstClass(); c && !single; c = study->classification->nextClass())
            if (c->getBeatCount() == 1 && c->getType() != 1) single = c;
        ASSERT_NE(single, nullptr) << "the demo study has groups of one beat";
        const int gone = single->getId();
        // A click on another group, then on this one.
        classes()->classTree->setCurrentItem(classes()->findNode(100));
        classes()->classDisplay->setSelectedClassId(largest(study, 0)->getId());
        classes()->classDisplay->setSelectedClassId(gone);
        ASSERT_EQ(classes()->beatsDisplay->selectedClassId, gone);
        const int beat = classes()->beatsDisplay->selectedBeatId;
        ASSERT_GE(beat, 0);
        QApplication::processEvents();

        QSignalSpy reported(classes(), &TFrameStudyView::selectBeat);
        classes()->beatsDisplay->setFocus();
        road.take();
        QApplication::processEvents();

        ASSERT_EQ(study->classification->getClass(gone), nullptr) << "the group went with its last beat";
        const int framed = classes()->classDisplay->selectedClassId;
        ASSERT_GT(framed, 0);
        EXPECT_EQ(classes()->beatsDisplay->selectedClassId, framed);
        const int shown = classes()->beatsDisplay->selectedBeatId;
        EXPECT_GE(shown, 0);
        if (shown >= 0) {
            EXPECT_EQ(beatOf(study, shown).classId, framed);
        }
        EXPECT_TRUE(classes()->statusBeats->text().startsWith(
            QString("Grupo de latidos de morfología: %1  (").arg(study->classification->getClass(framed)->getLabel())))
            << classes()->statusBeats->text().toStdString();
        EXPECT_GE(reported.count(), 1);
        EXPECT_EQ(classes()->selectedBeatId, shown) << "the strip is told the beat now current";

        // The beat's trace is drawn in the first cell of the pane.
        const QImage pane = classes()->beatsDisplay->grab().toImage();
        const int cell = classes()->beatsDisplay->getCellSize();
        int ink = 0;
        for (int y = 0; y < 2 * cell; ++y)
            for (int x = 0; x < cell; ++x)
                if (qGray(pane.pixel(x, y)) < 0x80) ++ink;
        EXPECT_GT(ink, 10);
    }
}

// The group grid sorts by beat count, so an edit that changes the counts
// moves groups between cells: the group that lost beats sorts after a
// smaller one, and a group slides forward when the groups before it leave
// the label. The frame and the beat pane stay on the group the operator
// was working on wherever the sort puts it, and the next relabelling from
// the beat pane reaches only that group's beats. Groups the operator marked
// on the group grid before a beat-pane edit stay marked wherever the sort
// puts them: the grid's menu then relabels those and no other.
TEST_F(ClassificationView, anEditThatReordersTheGroups_leavesTheFrameAndTheBeatPaneOnTheGroupWorkedOn)
{
    const int normal = labelIndex(TBeatClassification::getBasicTypeLabel(0));
    const int fusion = labelIndex(TBeatClassification::getBasicTypeLabel(2));
    ASSERT_GE(normal, 0);
    ASSERT_GE(fusion, 0);
    // A group that sorts after the next one once it has lost `taken` beats:
    // the fewest beats of a group of more than `least`, or -1.
    const auto losingItsPlace = [this](int least, int& taken) {
        int best = -1;
        for (int cell = 0; countOf(cell + 1) > 0; ++cell) {
            const int need = countOf(cell) - countOf(cell + 1) + 1;
            if (countOf(cell) > least && need < countOf(cell) && (best < 0 || need < taken)) {
                best = cell;
                taken = need;
            }
        }
        return best;
    };
    const auto relabelFromTheBeatPane = [&] {
        classes()->beatsDisplay->setFocus();
        classes()->popupBeatPopup();
        ASSERT_TRUE(classes()->miReclassifyBeat->isEnabled());
        classes()->miReclassifyBeat->actions().at(fusion)->trigger();
    };
    // The beats of the framed group the operator takes: a click on the
    // first, a Shift+click on the last.
    const auto markBeats = [&](int taken) {
        clickCell(classes()->beatsDisplay, 0);
        if (taken > 1) clickCell(classes()->beatsDisplay, taken - 1, Qt::ShiftModifier);
        ASSERT_EQ(classes()->beatsDisplay->getMultipleSelectionCount(), taken > 1 ? taken : 0);
    };
    // The two groups before the framed one marked with Ctrl+clicks, then a
    // click on the framed one.
    const auto markTheGroupsBefore = [&](int framed) {
        clickCell(classes()->classDisplay, 0, Qt::ControlModifier);
        clickCell(classes()->classDisplay, 1, Qt::ControlModifier);
        clickCell(classes()->classDisplay, framed);
        EXPECT_EQ(classes()->classDisplay->getMultipleSelectionCount(), 2);
        return framed;
    };
    const struct {
        const char* road;
        // Frames a group and answers its cell.
        std::function<int()> frame;
        std::function<void(int cell)> edit;
        // Two other groups are marked before the edit (the group grid's
        // own menu actions take their marks as the edit itself).
        bool othersMarked;
    } roads[] = {
        {"several beats of a group relabelled from the beat pane",
         [&] {
             int taken = 0;
             const int cell = losingItsPlace(2, taken);
             if (cell >= 0) clickCell(classes()->classDisplay, cell);
             return cell;
         },
         [&](int cell) {
             int taken = 0;
             ASSERT_EQ(losingItsPlace(2, taken), cell);
             markBeats(taken);
             relabelFromTheBeatPane();
         },
         true},
        {"one beat of a two-beat group relabelled from the beat pane",
         [&] {
             for (int cell = 0; countOf(cell + 1) > 0; ++cell)
                 if (countOf(cell) == 2 && countOf(cell + 1) == 2) {
                     clickCell(classes()->classDisplay, cell);
                     return cell;
                 }
             return -1;
         },
         [&](int) {
             markBeats(1);
             relabelFromTheBeatPane();
         },
         true},
        {"several beats of a group marked false from the beat pane",
         [&] {
             int taken = 0;
             const int cell = losingItsPlace(2, taken);
             if (cell >= 0) clickCell(classes()->classDisplay, cell);
             return cell;
         },
         [&](int cell) {
             int taken = 0;
             ASSERT_EQ(losingItsPlace(2, taken), cell);
             markBeats(taken);
             classes()->beatsDisplay->setFocus();
             classes()->popupBeatPopup();
             ASSERT_TRUE(classes()->ActionDeleteBeat->isEnabled());
             messages.answer(messages::mbYes);
             classes()->ActionDeleteBeat->trigger();
         },
         true},
        {"the groups before it relabelled from the group grid's menu",
         [&] { return countOf(3) > 0 ? markTheGroupsBefore(2) : -1; },
         [&](int) {
             classes()->classDisplay->setFocus();
             classes()->popupClassPopup();
             ASSERT_TRUE(classes()->miReclassifyClass->isEnabled());
             classes()->miReclassifyClass->actions().at(fusion)->trigger();
         },
         false},
        {"the groups before it marked false from the group grid's menu",
         [&] { return countOf(3) > 0 ? markTheGroupsBefore(2) : -1; },
         [&](int) {
             classes()->classDisplay->setFocus();
             classes()->popupClassPopup();
             ASSERT_TRUE(classes()->ActionDeleteGroup->isEnabled());
             messages.answer(messages::mbYes);
             classes()->ActionDeleteGroup->trigger();
         },
         false},
    };
    classes()->window()->resize(1280, 800);
    QApplication::processEvents();
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        classes()->classTree->setCurrentItem(classes()->findNode(200 + normal));
        QApplication::processEvents();
        const int before = road.frame();
        ASSERT_GE(before, 0) << "the demo study's normal groups have such a group";
        const int worked = classes()->classDisplay->selectedClassId;
        ASSERT_EQ(classes()->beatsDisplay->selectedClassId, worked);
        // The group the edit moves past and the last one marked with
        // Ctrl+clicks, then a click back on the group worked on.
        std::vector<int> marked;
        if (road.othersMarked) {
            const int last = static_cast<int>(classes()->classDisplay->getClassList().size()) - 1;
            ASSERT_GT(last, before + 1);
            for (int cell : {before + 1, last}) {
                clickCell(classes()->classDisplay, cell, Qt::ControlModifier);
                marked.push_back(classes()->classDisplay->getClassList().at(static_cast<size_t>(cell)));
            }
            clickCell(classes()->classDisplay, before);
            ASSERT_EQ(classes()->classDisplay->selectedClassId, worked);
            ASSERT_EQ(classes()->classDisplay->getMultipleSelectionCount(), 2);
        }

        road.edit(before);
        QApplication::processEvents();

        ASSERT_NE(study->classification->getClass(worked), nullptr);
        const int now = cellOf(worked);
        ASSERT_GE(now, 0);
        ASSERT_NE(now, before) << "the edit moved the group in the sort";
        EXPECT_EQ(classes()->classDisplay->selectedClassId, worked);
        EXPECT_EQ(classes()->classDisplay->getCurrentCell(), now);
        EXPECT_TRUE(beatgrid::cellVisible(now, classes()->classDisplay->getGeometry(),
                                          classes()->classDisplay->getTopRow(), now + 1))
            << "the frame is in view";
        EXPECT_EQ(classes()->beatsDisplay->selectedClassId, worked);
        const int beats = study->classification->getClass(worked)->getBeatCount();
        EXPECT_EQ(classes()->statusBeats->text(),
                  QString("Grupo de latidos de morfología: %1  (%2)")
                      .arg(study->classification->getClass(worked)->getLabel(),
                           beats == 1 ? QString("1 latido") : QString("%1 latidos").arg(beats)));

        // The operator goes on: the next beat taken is one of that group.
        std::vector<int> ids(static_cast<size_t>(beats));
        study->classification->getClass(worked)->getBeatIds(ids.data());
        const std::vector<int> classIds = classOfEveryBeat();
        clickCell(classes()->beatsDisplay, std::min(beats - 1, 1));
        relabelFromTheBeatPane();
        const std::vector<int> after = classOfEveryBeat();
        std::vector<int> moved;
        for (size_t id = 0; id < after.size(); ++id)
            if (after[id] != classIds[id]) moved.push_back(static_cast<int>(id));
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_NE(std::find(ids.begin(), ids.end(), moved.front()), ids.end())
            << "beat " << moved.front() << " was of group " << classIds[static_cast<size_t>(moved.front())] << ", not of "
            << worked;
        if (marked.empty()) continue;

        // The group grid's menu relabels the groups marked, and only them.
        std::vector<int> markedBeats;
        for (int id : marked) {
            TBeatClass* cls = study->classification->getClass(id);
            ASSERT_NE(cls, nullptr);
            const size_t at = markedBeats.size();
            markedBeats.resize(at + static_cast<size_t>(cls->getBeatCount()));
            cls->getBeatIds(markedBeats.data() + at);
        }
        const std::vector<std::string> labels = labelOfEveryBeat();
        classes()->classDisplay->setFocus();
        classes()->popupClassPopup();
        ASSERT_TRUE(classes()->miReclassifyClass->isEnabled());
        classes()->miReclassifyClass->actions().at(fusion)->trigger();
        const std::vector<std::string> relabelled = labelOfEveryBeat();
        std::vector<int> changed;
        for (size_t id = 0; id < relabelled.size(); ++id)
            if (relabelled[id] != labels[id]) changed.push_back(static_cast<int>(id));
        std::sort(markedBeats.begin(), markedBeats.end());
        EXPECT_EQ(changed, markedBeats);
    }
}

// The one group under a label node loses its one beat: the label lists no
// group now, and the beat grid shows none rather than the false beats.
TEST_F(ClassificationView, emptyingTheOnlyGroupOfALabel_leavesTheBeatGridEmpty)
{
    TBeatClass* single = nullptr;
    int node = -1;
    for (int i = 0; const char* label = study->classification->getSubtypeLabel(i); ++i) {
        if (study->classification->countClasses(label) != 1 || study->classification->countBeats(label) != 1) continue;
        for (TBeatClass* c = study->classification->firstClass(); c; c = study->classification->nextClass())
            if (std::string(c->getLabel()) == label) single = c;
        node = 200 + i;
        break;
    }
    ASSERT_NE(single, nullptr) << "the demo study has a label with one group of one beat";
    const int normal = labelIndex(TBeatClassification::getBasicTypeLabel(0));
    ASSERT_GE(normal, 0);
    classes()->classTree->setCurrentItem(classes()->findNode(node));
    ASSERT_EQ(classes()->beatsDisplay->selectedClassId, single->getId());
    classes()->beatsDisplay->setFocus();
    classes()->popupBeatPopup();
    ASSERT_TRUE(classes()->miReclassifyBeat->isEnabled());
    classes()->miReclassifyBeat->actions().at(normal)->trigger();

    EXPECT_EQ(classes()->classDisplay->selectedClassId, -1) << "the label lists no group";
    EXPECT_EQ(classes()->beatsDisplay->selectedClassId, TBeatSelectionDisplay::noClass);
    EXPECT_EQ(classes()->beatsDisplay->selectedBeatId, -1);
    EXPECT_EQ(classes()->statusBeats->text().toStdString(), "");
}

}  // namespace

// The status lines under the groups and the beats read whole however narrow
// their panel, and a group of one beat says "1 latido", in each language.
TEST_F(ClassificationView, statusLinesReadWholeAndCountOneAsOne)
{
    ASSERT_BUILT(built::catalogue("pt"));
    TBeatClass* single = nullptr;
    for (TBeatClass* c = study->classification->firstClass(); c && !single; c = study->classification->nextClass())
        if (c->getBeatCount() == 1) single = c;
    ASSERT_NE(single, nullptr) << "the demo study has groups of one beat";
    const struct {
        const char* language;
        const char* one;
        const char* all;
    } cases[] = {{"es", "(1 latido)", "Todas las morfologías  ("},
                 {"pt", "(1 batimento)", "Todas as morfologias  ("},
                 {"en", "(1 beat)", "All morphologies  ("}};
    classes()->window()->resize(1024, 700);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        i18n::setLanguage(c.language);
        classes()->retranslate();
        classes()->classTree->setCurrentItem(classes()->findNode(100));
        classes()->classDisplay->setSelectedClassId(single->getId());
        QApplication::processEvents();
        EXPECT_TRUE(classes()->statusBeats->text().endsWith(QString::fromUtf8(c.one)))
            << classes()->statusBeats->text().toStdString();
        EXPECT_TRUE(classes()->statusClass->text().startsWith(QString::fromUtf8(c.all)))
            << classes()->statusClass->text().toStdString();
        for (const int narrow : {360, 220}) {
            const QList<int> sizes = classes()->splitter->sizes();
            ASSERT_GE(sizes.size(), 2);
            classes()->splitter->setSizes({narrow, sizes[0] + sizes[1] - narrow});
            QApplication::processEvents();
            for (QLabel* line : {classes()->statusClass, classes()->statusBeats}) {
                SCOPED_TRACE(line->objectName().toStdString() + " at " + std::to_string(line->width()) + " px");
                EXPECT_GE(line->height(), line->heightForWidth(line->width())) << line->text().toStdString();
                EXPECT_EQ(textfits::labelCut(*line).toStdString(), "");
            }
        }
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

// Every group with its label and count reads whole in every language.
TEST_F(ClassificationView, treeReadsWholeInEveryLanguage)
{
    ASSERT_BUILT(built::catalogue("en"));
    for (const char* language : {"es", "en", "it", "pt"}) {
        i18n::setLanguage(language);
        classes()->retranslate();
        QApplication::processEvents();
        EXPECT_EQ(textfits::cutTexts(*classes()->classTree).join(" | ").toStdString(), "") << language;
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}
