// Pictures of the study window's views of the recording on the demo study:
// the ECG strip with a ventricular beat and its values, full disclosure, the
// averaged beats with calipers, the classes and the arrhythmia results.
#include "ScreenWindows.h"
#include "TScreenRegistry.h"

#include "app/TMainForm.h"
#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "engine/TEventList.h"
#include "review/TFormStudy.h"
#include "review/TFrameArrhythmiaView.h"
#include "review/TFrameAverageView.h"
#include "review/TFrameClassificationView.h"
#include "review/TFrameCompressedECGView.h"
#include "displays/TCompressedEcgDisplay.h"
#include "signal/TRawFileBeatList.h"
#include "review/TFrameECGView.h"
#include "signal/TBeat.h"
#include "signal/TBeatClass.h"
#include "signal/TRawFileBeatClassification.h"
#include "study/TErgoDatabase.h"
#include "study/TErgoStudy.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The main window with the demo study open, analysed, in its study window.
struct TReviewScene {
    explicit TReviewScene(TScreenContext& context) : window(demoMainWindow(context))
    {
        study = ErgoDatabase->openStudy(context.demo().studyId);
        window->analyzeStudy(study);
        // Laid out at the picture's size first, so the centre views get
        // the height they have on screen.
        window->resize(1600, 1000);
        window->show();
        window->openStudyWindow(study);
        form = window->activeStudyWindow();
        QApplication::processEvents();
    }
    template <typename View>
    View* view(const char* name) const
    {
        return dynamic_cast<View*>(form->view(name));
    }
    // The first beat of the first ventricular class; -1 when none.
    int ventricularBeat() const
    {
        for (TBeatClass* c = study->classification->firstClass(); c; c = study->classification->nextClass()) {
            TBeat beat;
            if (c->getType() == 1 && c->getBeatCount() > 0 && c->getBeat(c->getBeatCount() / 2, beat)) return beat.id;
        }
        return -1;
    }
    std::unique_ptr<TMainForm> window;
    TErgoStudy* study = nullptr;
    TFormStudy* form = nullptr;
};

QImage grabScene(TScreenContext& context, TReviewScene& scene)
{
    scene.window->updateActions();
    return context.grab(*scene.window);
}

}  // namespace

void registerReviewScreens(TScreenRegistry& registry)
{
    registry.add("study-ecg", [](TScreenContext& context) {
        TReviewScene scene(context);
        auto* ecg = scene.view<TFrameECGView>("ecg");
        ecg->cbChannels->setCurrentIndex(4);
        const int beat = scene.ventricularBeat();
        if (beat >= 0) ecg->showBeat(beat);
        return grabScene(context, scene);
    });
    registry.add("study-compressed", [](TScreenContext& context) {
        TReviewScene scene(context);
        scene.form->showView("compressedEcg");
        const int beat = scene.ventricularBeat();
        if (beat >= 0) {
            scene.view<TFrameECGView>("ecg")->showBeat(beat);
            // The page that holds the beat, on lead II.
            auto* compressed = scene.view<TFrameCompressedECGView>("compressedEcg");
            compressed->cbChannel->setCurrentIndex(1);
            TBeat b;
            scene.study->beats->getBeat(beat, b);
            compressed->ecgDisplay->setStartTime(std::max(0.0, std::floor(b.time / 10.0) * 10.0 - 40.0));
            compressed->ecgDisplay->selectedBeatId = beat;
            compressed->ecgDisplay->updateGraphic();
        }
        return grabScene(context, scene);
    });
    registry.add("study-averages", [](TScreenContext& context) {
        TReviewScene scene(context);
        scene.form->showView("averages");
        auto* averages = scene.view<TFrameAverageView>("averages");
        averages->ActionZoomInExecute();
        // V5 at the last exercise stage, where ST changes show best.
        int column = 0;
        const std::vector<int>& stages = averages->columnStages();
        for (size_t c = 0; c < stages.size(); ++c)
            if (scene.study->protocol->getStage(stages[c])->getPhase() == TErgoProtocolStage::EXERCISE)
                column = static_cast<int>(c);
        averages->setCurrentCell(10, column);
        // Calipers on the waves of the demo's averaged beat.
        const double at[12] = {0.13, 0.22, 0.175, 0.265, 0.335, 0.30, 0.43, 0.61, 0.55, 0.245, 0.34, 0.42};
        for (int i = 0; i < 12; ++i) averages->setCursorPosition(i, at[i]);
        return grabScene(context, scene);
    });
    registry.add("study-classification", [](TScreenContext& context) {
        TReviewScene scene(context);
        scene.form->showView("classification");
        const int beat = scene.ventricularBeat();
        auto* classes = scene.view<TFrameClassificationView>("classification");
        classes->cbChannel->setCurrentIndex(1);
        if (beat >= 0) {
            scene.view<TFrameECGView>("ecg")->showBeat(beat);
        }
        return grabScene(context, scene);
    });
    registry.add("study-arrhythmias", [](TScreenContext& context) {
        TReviewScene scene(context);
        scene.form->showView("arrhythmia");
        auto* arrhythmia = scene.view<TFrameArrhythmiaView>("arrhythmia");
        for (QTreeWidgetItemIterator it(arrhythmia->treeArrhythmia); *it; ++it) {
            const int code = (*it)->data(0, Qt::UserRole).toInt();
            const TEventList* list = arrhythmia->eventsOf(code);
            if (code >= 0 && list && !list->events.empty()) {
                arrhythmia->treeArrhythmia->setCurrentItem(*it);
                if (arrhythmia->listArrhythmia->count() > 0) {
                    arrhythmia->listArrhythmia->setCurrentRow(0);
                    break;
                }
            }
        }
        return grabScene(context, scene);
    });
}
