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
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>

#include <filesystem>
#include <functional>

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
