// Pictures of the study window's stage table, graphic, conclusion and event
// views on the demo study, and of the stage summary and event editors.
#include "TScreenRegistry.h"

#include "DemoConclusion.h"

#include "app/TMainForm.h"
#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "engine/TErgoResultSet.h"
#include "engine/TValueArray.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TDialogRunner.h"
#include "platform/qt/TMessageService.h"
#include "review/StageTables.h"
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
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// The main window over the demo study with the study open in a window that
// shows the named view; `prepare` may change the study before the window is
// built.
QImage studyView(TScreenContext& context, const char* view, const std::function<void(TErgoStudy*)>& prepare = {},
                 const std::function<void(TFormStudy&)>& arrange = {}, QSize size = QSize(1600, 1000))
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
    window->resize(size);
    window->show();
    QApplication::processEvents();
    form->showView(view);
    if (arrange) arrange(*form);
    window->updateActions();
    return context.grab(*window, size);
}

// The stage summary editor opened from the stage table on stage 3 of the
// demo study, `typed` put into it and OK pressed: the editor as it stays
// open, with the information it gave drawn over it as the window manager
// centres a box on the window that asked.
// Pictures a dialog where it waits for the operator, then leaves it
// without a change. A fitted dialog is shown once so its grids take their
// contents' width, then pictured at its own size; one given typing is
// filled and asked to accept first, so its refusal is what is pictured.
struct TDialogGrab : dialogs::IDialogRunner {
    TDialogGrab(TScreenContext& context, bool fitted, std::function<void(QDialog&)> typed = {})
        : context(context), fitted(fitted), typed(std::move(typed))
    {
    }
    int run(QDialog& dialog) override
    {
        dialog.show();
        QApplication::processEvents();
        if (fitted) dialog.adjustSize();
        if (typed) {
            typed(dialog);
            QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
        }
        picture = context.grab(dialog, dialog.size());
        dialog.hide();
        return QDialog::Rejected;
    }
    TScreenContext& context;
    const bool fitted;
    const std::function<void(QDialog&)> typed;
    QImage picture;
};

QImage stageSummaryRefusal(TScreenContext& context, const std::function<void(TErgoStudy*)>& prepare,
                           const std::function<void(QDialog&)>& typed)
{
    struct TCapture : messages::IMessageService {
        QString text;
        int show(const messages::TMessage& message) override
        {
            if (text.isEmpty()) text = message.text;
            return messages::mbOK;
        }
    } capture;
    TDialogGrab grab(context, true, typed);
    studyView(context, "tables", prepare, [&](TFormStudy& form) {
        auto* tables = dynamic_cast<TFrameTableView*>(form.view("tables"));
        if (!tables) return;
        tables->lvGeneral->selectRow(std::min(3, tables->lvGeneral->rowCount() - 1));
        messages::install(&capture);
        dialogs::install(&grab);
        tables->ActionEditExecute();
        dialogs::install(nullptr);
        messages::install(nullptr);
    });
    if (grab.picture.isNull() || capture.text.isEmpty()) throw std::runtime_error("the summary editor said nothing");
    QMessageBox box;
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(QApplication::applicationName());
    box.setText(capture.text);
    box.addButton(qtr("Aceptar"), QMessageBox::AcceptRole);
    const QImage shown = context.grab(box, box.sizeHint());
    box.hide();
    QImage picture = grab.picture;
    QPainter painter(&picture);
    const QPoint at((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2);
    painter.drawImage(at, shown);
    painter.setPen(QPen(QColor(96, 96, 96), 1));
    painter.drawRect(QRect(at, shown.size()).adjusted(-1, -1, 0, 0));
    return picture;
}

}  // namespace

void registerStudyViewScreens(TScreenRegistry& registry)
{
    registry.add("study-stage-table", [](TScreenContext& context) {
        return studyView(context, "tables", {}, [](TFormStudy& form) {
            if (auto* tables = dynamic_cast<TFrameTableView*>(form.view("tables"))) tables->lvGeneral->selectRow(2);
        });
    });
    // Comments typed in the stage edit, read whole on a laptop's screen and
    // on a full-HD one: their column takes the room the figures leave.
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        const std::string name =
            "study-stage-table-comments-" + std::to_string(size.width()) + "x" + std::to_string(size.height());
        registry.add(name, [size](TScreenContext& context) {
            const auto typed = [](TErgoStudy* study) {
                const char* comments[] = {"Dispneia leve, sem dor torácica, pernas cansadas",
                                          "Mild dyspnoea, no chest pain, tired legs"};
                for (int s = 0; s < 2 && s + 1 < study->protocol->getStageCount(); ++s)
                    study->protocol->getStage(s + 1)->setComment(comments[s]);
            };
            return studyView(context, "tables", typed, {}, size);
        });
    }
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
    // The conclusion's font dialog as the "A" button opens it: on the
    // second line (the study's own type), and on the whole text, whose
    // bold first line leaves the style blank.
    for (const bool whole : {false, true}) {
        registry.add(whole ? "dialog-conclusion-font-mixed" : "dialog-conclusion-font", [whole](TScreenContext& context) {
            TDialogGrab grab(context, false);
            studyView(
                context, "conclusion",
                [&context](TErgoStudy* study) { study->demographics["conclusion"] = demoConclusion(*study, context.language()); },
                [&grab, whole](TFormStudy& form) {
                    auto* view = dynamic_cast<TFrameConclusionView*>(form.view("conclusion"));
                    if (!view) return;
                    QTextCursor cursor(view->richEditText->document()->findBlockByNumber(1));
                    if (whole) cursor.select(QTextCursor::Document);
                    view->richEditText->setTextCursor(cursor);
                    dialogs::install(&grab);
                    view->ActionFont->trigger();
                    dialogs::install(nullptr);
                });
            if (grab.picture.isNull()) throw std::runtime_error("the conclusion opened no font dialog");
            return grab.picture;
        });
    }
    // And on an italic line in "Consolas", which no face on the machine has
    // in italic: drawn in Noto Sans Mono, slanted by the toolkit.
    registry.add("dialog-conclusion-font-slanted", [](TScreenContext& context) {
        TDialogGrab grab(context, false);
        studyView(
            context, "conclusion",
            [](TErgoStudy* study) {
                study->demographics["conclusion"] =
                    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Consolas;}}\\pard\\plain\\f0\\fs24\\i ST -1,2 mm\\par}";
            },
            [&grab](TFormStudy& form) {
                auto* view = dynamic_cast<TFrameConclusionView*>(form.view("conclusion"));
                if (!view) return;
                view->richEditText->moveCursor(QTextCursor::End);
                dialogs::install(&grab);
                view->ActionFont->trigger();
                dialogs::install(nullptr);
            });
        if (grab.picture.isNull()) throw std::runtime_error("the conclusion opened no font dialog");
        return grab.picture;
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
        TDialogGrab grab(context, true);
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
    registry.add("dialog-stage-summary-separator", [](TScreenContext& context) {
        // A number whose separator the desktop reads otherwise: a comma on
        // an English desktop, a point on a Spanish one.
        return stageSummaryRefusal(context, {}, [&context](QDialog& dialog) {
            const bool comma = context.language() == "en";
            dialog.findChild<QLineEdit*>(comma ? "edMETS" : "edDP")->setText(comma ? "0,125" : "14.400");
        });
    });
    registry.add("dialog-stage-summary-st-skipped", [](TScreenContext& context) {
        // aVL with ST values for the first stage only: a level typed on the
        // fourth is taken back.
        const auto prepare = [](TErgoStudy* study) {
            for (const std::string& name : {stagetables::stLevelName(4), stagetables::stSlopeName(4)}) {
                TResult* result = study->results->getResult(name.c_str());
                if (result && result->getType() == rtValueArray) static_cast<TValueArray*>(result)->values.resize(1);
            }
        };
        return stageSummaryRefusal(context, prepare, [](QDialog& dialog) {
            if (QTableWidgetItem* cell = dialog.findChild<QTableWidget*>("gridST")->item(0, 4)) cell->setText("1.5");
        });
    });
}
