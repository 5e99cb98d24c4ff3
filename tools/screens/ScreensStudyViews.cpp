// Pictures of the study window's stage table, graphic, conclusion and event
// views on the demo study, and of the stage summary and event editors.
#include "TScreenRegistry.h"

#include "DemoConclusion.h"

#include "app/TMainForm.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/qt/TDialogRunner.h"
#include "review/TFormStudy.h"
#include "review/TFrameConclusionView.h"
#include "review/TFrameEventView.h"
#include "review/TFrameTableView.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoDatabase.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// The main window over the demo study with the study open in a window that
// shows the named view; `prepare` may change the study before the window is
// built.
QImage studyView(TScreenContext& context, const char* view, const std::function<void(TErgoStudy*)>& prepare = {},
                 const std::function<void(TFormStudy&)>& arrange = {})
{
    const TDemoStudy& demo = context.demo();
    auto config = std::make_unique<TIniConfiguration>(std::filesystem::path(demo.configFolder) / "DB.ini");
    config->setConfig("language/application", context.language());
    auto window = std::make_unique<TMainForm>(
        nullptr, std::make_unique<TVclErgoDatabase>(demo.databaseFolder, std::move(config)));
    window->createDialogs();
    TErgoStudy* study = ErgoDatabase->openStudy(demo.studyId);
    window->analyzeStudy(study);
    if (prepare) prepare(study);
    TFormStudy* form = window->openStudyWindow(study);
    // The window lays out at its picture size first, so the centre panel
    // gets its share above the strip.
    window->resize(1600, 1000);
    window->show();
    QApplication::processEvents();
    form->showView(view);
    if (arrange) arrange(*form);
    window->updateActions();
    return context.grab(*window);
}

}  // namespace

void registerStudyViewScreens(TScreenRegistry& registry)
{
    registry.add("study-stage-table", [](TScreenContext& context) {
        return studyView(context, "tables", {}, [](TFormStudy& form) {
            if (auto* tables = dynamic_cast<TFrameTableView*>(form.view("tables"))) tables->lvGeneral->selectRow(2);
        });
    });
    // The report view at the main window's full width: its tool bar keeps
    // the letterhead list beside its label.
    registry.add("study-report", [](TScreenContext& context) {
        return studyView(context, "report", [](TErgoStudy*) {
            // Two letterheads, the first chosen: the list is as wide as a
            // real hospital's name.
            ErgoDatabase->headings = {{"Hospital de Navarra", "Servicio de Cardiolog\xc3\xad" "a", "", "", "0", "", "", "true"},
                                      {"Cl\xc3\xadnica San Fermin", "Unidad de Ergometr\xc3\xad" "a", "", "", "0", "", "", "false"}};
            ErgoDatabase->setConfig("institution/name", "Hospital de Navarra");
        });
    });
    registry.add("study-graphic", [](TScreenContext& context) { return studyView(context, "graphics"); });
    registry.add("study-conclusion", [](TScreenContext& context) {
        const bool spanish = context.language() == "es";
        return studyView(
            context, "conclusion",
            [&context](TErgoStudy* study) { study->demographics["conclusion"] = demoConclusion(*study, context.language()); },
            [spanish](TFormStudy& form) {
                // Shown, not stored: the picture leaves the user's list alone.
                auto* view = dynamic_cast<TFrameConclusionView*>(form.view("conclusion"));
                if (!view) return;
                const QStringList texts =
                    spanish ? QStringList{"Prueba ergométrica suficiente.", "Clínica y eléctricamente negativa.",
                                          "Respuesta presora normal."}
                            : QStringList{"Adequate exercise test.", "Clinically and electrically negative.",
                                          "Normal blood pressure response."};
                view->listPredefinedText->addItems(texts);
                view->listPredefinedText->setCurrentRow(1);
            });
    });
    registry.add("study-events", [](TScreenContext& context) {
        return studyView(context, "events", {}, [](TFormStudy& form) {
            if (auto* events = dynamic_cast<TFrameEventView*>(form.view("events"))) {
                if (QTreeWidgetItem* item = events->listEvents->topLevelItem(1)) item->setSelected(true);
            }
        });
    });
    registry.add("dialog-stage-summary", [](TScreenContext& context) {
        // The editor as the stage table opens it for a stage of the demo
        // study: the study's own values, pictured where it would wait for
        // the operator, then left without a change.
        struct TGrab : dialogs::IDialogRunner {
            TScreenContext* context = nullptr;
            QImage picture;
            int run(QDialog& dialog) override
            {
                // Shown once so the grid takes its leads' width, then at its own size.
                dialog.show();
                QApplication::processEvents();
                dialog.adjustSize();
                picture = context->grab(dialog, dialog.size());
                dialog.hide();
                return QDialog::Rejected;
            }
        } grab;
        grab.context = &context;
        studyView(context, "tables", {}, [&grab](TFormStudy& form) {
            auto* tables = dynamic_cast<TFrameTableView*>(form.view("tables"));
            if (!tables) return;
            tables->lvGeneral->selectRow(std::min(3, tables->lvGeneral->rowCount() - 1));
            dialogs::install(&grab);
            tables->ActionEditExecute();
            dialogs::install(nullptr);
        });
        if (grab.picture.isNull()) throw std::runtime_error("the stage table opened no summary editor");
        return grab.picture;
    });
}
