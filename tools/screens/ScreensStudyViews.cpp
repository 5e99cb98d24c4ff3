// Pictures of the study window's stage table, graphic, conclusion and event
// views on the demo study, and of the stage summary and event editors.
#include "TScreenRegistry.h"

#include "app/TMainForm.h"
#include "platform/config/TIniConfiguration.h"
#include "reports/rtf/RtfTextDocument.h"
#include "review/TFormStudy.h"
#include "review/TFrameConclusionView.h"
#include "review/TFormSummaryEdit.h"
#include "review/TFrameEventView.h"
#include "review/TFrameTableView.h"
#include "engine/TErgoProtocol.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"

#include <QApplication>
#include <QListWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <memory>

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

std::string sampleConclusion(bool spanish)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat plain;
    cursor.insertText(spanish ? "Prueba ergométrica suficiente, clínica y eléctricamente negativa."
                              : "Adequate exercise test, clinically and electrically negative.",
                      bold);
    cursor.insertBlock();
    cursor.insertText(spanish ? "Respuesta cronotrópica y presora normales. Capacidad funcional buena (10 METS)."
                              : "Normal chronotropic and blood pressure response. Good functional capacity (10 METS).",
                      plain);
    cursor.insertBlock();
    cursor.insertText(spanish ? "Sin arritmias durante el esfuerzo ni la recuperación."
                              : "No arrhythmias during exercise or recovery.",
                      plain);
    return textDocumentToRtf(document);
}

}  // namespace

void registerStudyViewScreens(TScreenRegistry& registry)
{
    registry.add("study-stage-table", [](TScreenContext& context) {
        return studyView(context, "tables", {}, [](TFormStudy& form) {
            if (auto* tables = dynamic_cast<TFrameTableView*>(form.view("tables"))) tables->lvGeneral->selectRow(2);
        });
    });
    registry.add("study-graphic", [](TScreenContext& context) { return studyView(context, "graphics"); });
    registry.add("study-conclusion", [](TScreenContext& context) {
        const bool spanish = context.language() == "es";
        return studyView(
            context, "conclusion",
            [spanish](TErgoStudy* study) { study->demographics["conclusion"] = sampleConclusion(spanish); },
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
        QImage picture;
        studyView(context, "tables", {}, [&context, &picture](TFormStudy& form) {
            TErgoStudy* study = form.study;
            const int stage = std::min(3, study->protocol->getStageCount() - 1);
            TFormSummaryEdit& editor = *FormSummaryEdit;
            editor.protocolType = study->protocol->getType();
            editor.duration = study->protocol->getStage(stage)->getDuration();
            editor.speed = study->protocol->getStage(stage)->getParameter("speed", "km/h");
            editor.incline = study->protocol->getStage(stage)->getParameter("incline", "%");
            editor.heartRate = 128;
            editor.systolicPressure = 150;
            editor.diastolicPressure = 85;
            editor.doubleProduct = 19200;
            editor.mets = 7.1;
            editor.comment = context.language() == "es" ? "Leve disnea" : "Mild dyspnoea";
            editor.signal = study->signal;
            for (int i = 0; i < 16; ++i) {
                editor.stLevel[i] = (i % 5 - 2) * 0.3;
                editor.stSlope[i] = (i % 4 - 1) * 1.5;
            }
            // Shown once so the grid takes its leads' width, then at its own size.
            editor.show();
            QApplication::processEvents();
            editor.adjustSize();
            picture = context.grab(editor, editor.size());
        });
        return picture;
    });
}
