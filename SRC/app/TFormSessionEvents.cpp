// The session screen's records of the test: events, pressures, stage comments,
// lead templates and the printed strip.
#include "app/TFormSession.h"

#include "app/TSessionConfig.h"
#include "app/TUpDown.h"
#include "displays/TLinearEcgDisplay.h"
#include "displays/TMinMaxTrendGraphic.h"
#include "displays/TSignalMonitorDisplay.h"
#include "displays/TTrendGraphic.h"
#include "engine/TErgoManager.h"
#include "engine/TErgoProtocolStage.h"
#include "engine/TTrend.h"
#include "platform/base/DiskFull.h"
#include "platform/qt/QtDates.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TDialogRunner.h"
#include "platform/qt/TMessageService.h"
#include "reports/engine/TfrObjectRegistry.h"
#include "reports/engine/TfrPage.h"
#include "reports/engine/TfrPrinting.h"
#include "reports/engine/TfrReport.h"
#include "reports/engine/TranslateReportMemos.h"
#include "reports/forms/ReportValues.h"
#include "reports/objects/TfrSignalView.h"
#include "review/TFormEventEditor.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoDatabase.h"
#include "study/TErgoReportData.h"
#include "study/TErgoStudy.h"
#include "study/TXmlFileErgoEventList.h"
#include "study/TXmlFileErgoReportData.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Resource path of the strip report template, loaded the first time a strip is printed.
constexpr const char* kStripTemplate = ":/reports/session_strip.json";
// How often a stopped printer that holds a strip is asked after: the
// print service answers a list in milliseconds.
constexpr int kPrinterWatchMs = 2000;

}  // namespace

// --- events, pressures, comments, templates, printing ------------------------

TFormEventEditor& TFormSession::eventEditor()
{
    // Uses the shared event editor when there is one; otherwise creates one owned by this screen
    // on first use and keeps it for later calls.
    if (FormEventEditor != nullptr) return *FormEventEditor;
    if (!ownEventEditor) ownEventEditor = std::make_unique<TFormEventEditor>(this);
    return *ownEventEditor;
}

// Lets the operator edit and confirm an event over a span given in days. Nothing happens while the
// protocol is not running or when the dialog is cancelled.
void TFormSession::markEvent(const QString& description, double startDays, double endDays, bool viewInReport,
                             int action)
{
    if (!manager->isProtocolRunning()) return;
    TFormEventEditor& editor = eventEditor();
    editor.description = description;
    editor.startTime = startDays;
    editor.endTime = endDays;
    editor.showReport = viewInReport;
    editor.action = action;
    editor.setActionVisible(true);
    if (dialogs::run(editor) != QDialog::Accepted) return;
    // The action left in the editor decides the outcome: anything but 1 stores the event and
    // anything but 0 prints a strip. So 0 only records, 1 only prints and any other value does
    // both.
    if (editor.action != 1) {
        TErgoEvent* event = study->events->addEvent();
        // The editor works in days and events in seconds, so 0.001 days becomes 86.4 s.
        event->position = editor.startTime * 86400.0;
        event->duration = (editor.endTime - editor.startTime) * 86400.0;
        event->setDescription(fromQ(editor.description).c_str());
        event->showReport = editor.showReport;
        // A refused write holds the event back with the rest of the test;
        // the notice says so and the print goes ahead.
        if (!manager->saveEvents()) tellEventHeld();
    }
    if (editor.action != 0) {
        // Stage values are refreshed before printing so the report's workload fields describe the
        // current stage.
        setStageEventValues(manager->getProtocol().getStage(manager->getCurrentStage()));
        stripTitle = editor.description;
        // The strip starts at the start the caller passed, converted back to seconds.
        printStrip(startDays * 86400.0, false);
    }
}

void TFormSession::tellEventHeld()
{
    // The appended notice depends on whether the recording failure was a full disk.
    const bool noRoom = diskfull::isDiskFull(manager->getRecordingFailureError());
    const QString held = noRoom ? qtr("El evento se grabará en cuanto haya espacio en el disco.")
                                : qtr("El evento se grabará en cuanto se pueda grabar en la carpeta.");
    // The notice is added only while the recording-failure banner is shown, and never twice in a
    // row.
    if (lbRecordingFailed->isHidden() || lbRecordingFailed->text().endsWith(held)) return;
    lbRecordingFailed->setText(lbRecordingFailed->text() + "\n" + held);
}

void TFormSession::tbPrintClick()
{
    // Prints the stretch the strip display shows without storing an event (action 1), not marked
    // for the report.
    markEvent({}, ecgDisplay0->startTime / 86400.0, (ecgDisplay0->startTime + ecgDisplay0->viewSpan) / 86400.0, false,
              1);
}

// Replaces a placeholder memo on a template page with a new add-in object of className, on the
// same band with the same bounds and frame. Throws when the page or the placeholder is missing.
void TFormSession::addStripObjectToReport(int pageIndex, const QString& placeholder, const QString& className,
                                          const QString& name)
{
    TfrPage* page = report->page(pageIndex);
    TfrView* memo = page != nullptr ? page->findObject(placeholder) : nullptr;
    if (memo == nullptr) throw std::runtime_error("the strip template has no " + fromQ(placeholder));
    // The placeholder stays on the page, hidden, under the new view.
    memo->setVisible(false);
    std::unique_ptr<TfrView> view = frCreateObject(TfrView::kTypeAddIn, className);
    view->setName(name);
    view->setBand(memo->band());
    view->setBounds(memo->x(), memo->y(), memo->width(), memo->height());
    view->setFrame(memo->frame());
    // The strip's time span follows from the placeholder's width.
    stripViewTime = session::stripSeconds(memo->width());
    page->addObject(std::move(view));
}

void TFormSession::printStrip(double startSeconds, bool automatic)
{
    // The template is loaded, translated and hooked to the value and rectangle callbacks only
    // once; later prints reuse the loaded report.
    if (report->pageCount() == 0) {
        report->loadFromFile(kStripTemplate);
        translateReportMemos(*report);
        report->setOnGetValue([this](const QString& name, QVariant& value) { reportGetValue(name, value); });
        report->setOnEnterRect([this](TfrView& view) { reportEnterRect(view); });
    }
    // The strip graphic is added only when missing, so repeated prints do not stack views.
    if (report->findObject("CurrentStripGraphic") == nullptr)
        addStripObjectToReport(0, "MemoCurrentStrip", "TfrSignalView", "CurrentStripGraphic");
    stripStartTime = startSeconds;
    // Preparing calls back reportGetValue and reportEnterRect, which read stripStartTime, so it
    // has to be set first.
    report->prepareReport();
    const int last = report->preparedPageCount() - 1;
    // Only the last prepared page is printed, and nothing is printed when there is none.
    if (last < 0) return;
    // With a strip printer set, the page goes to it through printSheets, and the asynchronous path
    // below is skipped.
    if (stripPrinter != nullptr) {
        frprint::printSheets(*report, *stripPrinter, last, last);
        return;
    }
    // The strip's signal is copied now, while it is at hand; its PDF is
    // written and handed to the print system on a thread of its own, and
    // the answer comes back later, so the live screen never waits on it.
    // The answer may come once the test has ended or the screen has closed
    // ("Fin de la prueba" is handed over as it closes): it is then told in
    // a box, over the window the operator went back to once the screen is
    // gone.
    QPointer<TFormSession> self(this);
    // The QPointers let the callback see whether the screen or its parent was destroyed before the
    // answer came.
    QPointer<QWidget> owner(parentWidget());
    const QString title = stripTitle;
    frprint::printDirect(*report, {last}, stripJobTitle(),
                         [self, owner, title, automatic](const printsystem::TReply& reply) {
                             // A live screen handles the answer itself. Once the screen is closing
                             // or the test has ended, only a failure is reported, in a box over
                             // the screen if it is still visible, otherwise over the parent.
                             if (self && !self->closing && !self->testEnded) {
                                 self->stripPrintAnswered(title, automatic, reply);
                             } else if (reply.answer != printsystem::TAnswer::Done) {
                                 messages::warn(self && self->isVisible() ? self.data() : owner.data(),
                                                stripFailureText(title, reply));
                             }
                         });
}

QString TFormSession::stripFailureText(const QString& title, const printsystem::TReply& reply)
{
    // Puts the strip title, if there is one, and a dash before the print system's failure text.
    const QString said = printsystem::failureText(printsystem::TPaper::Strip, reply);
    return title.isEmpty() ? said : title + QStringLiteral(" \u2014 ") + said;
}

void TFormSession::stripPrintAnswered(const QString& title, bool automatic, const printsystem::TReply& reply)
{
    // A success on an automatic strip clears the failure notice and ends any printer watch.
    if (reply.answer == printsystem::TAnswer::Done) {
        if (automatic) {
            lbPrintFailed->hide();
            stripWaitsOn.clear();
        }
        return;
    }
    // A failed manual print is reported in a box at once, since the operator has just asked for
    // it.
    if (!automatic) {
        messages::warn(this, printsystem::failureText(printsystem::TPaper::Strip, reply));
        return;
    }
    // A box here would stop the live screen until the operator answered it,
    // with the patient on the treadmill; the notice stays until a strip
    // prints again.
    lbPrintFailed->setText(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") +
                           stripFailureText(title, reply));
    lbPrintFailed->show();
    // Records whether a watch is already running, so a second failure does not start a second
    // timer chain.
    const bool watching = !stripWaitsOn.isEmpty();
    // Only a stopped printer is watched; any other failure clears the watch.
    stripWaitsOn = reply.answer == printsystem::TAnswer::Stopped ? reply.printer : QString();
    if (!stripWaitsOn.isEmpty() && !watching) QTimer::singleShot(kPrinterWatchMs, this, &TFormSession::watchWaitingStrip);
}

void TFormSession::watchWaitingStrip()
{
    // Each round asks the print system for its printers; an emptied watch or a closing screen ends
    // the chain.
    if (stripWaitsOn.isEmpty() || closing) return;
    QPointer<TFormSession> self(this);
    printsystem::askPrinters([self](const printsystem::TReply& reply, const QStringList& names, const QStringList& stopped) {
        if (!self || self->stripWaitsOn.isEmpty()) return;
        const QString& printer = self->stripWaitsOn;
        // The notice is cleared once the printer is listed and no longer stopped. Otherwise
        // another round is scheduled after the same delay, as long as the screen still exists.
        if (reply.answer == printsystem::TAnswer::Done && names.contains(printer) && !stopped.contains(printer)) {
            self->stripWaitsOn.clear();
            self->lbPrintFailed->hide();
            return;
        }
        QTimer::singleShot(kPrinterWatchMs, self.data(), &TFormSession::watchWaitingStrip);
    });
}

QString TFormSession::stripJobTitle() const
{
    // Reads a demographic field, trimmed, or empty when it is missing.
    const auto field = [this](const char* key) {
        const auto it = study->demographics.find(key);
        return it == study->demographics.end() ? QString() : toQ(it->second).trimmed();
    };
    // Gives "surname name - strip title", or only the title when no name is known; trimming drops
    // the stray space when one of the names is missing.
    const QString patient = (field("patient/surname") + QLatin1Char(' ') + field("patient/name")).trimmed();
    const QString what = stripTitle.trimmed().isEmpty() ? qtr("Trazado de ECG")
                                                        : qtr("Trazado de ECG") + QStringLiteral(": ") + stripTitle.trimmed();
    return patient.isEmpty() ? what : patient + QStringLiteral(" - ") + what;
}

void TFormSession::reportGetValue(const QString& name, QVariant& value)
{
    const std::string key = fromQ(name);
    // Fills the report's named fields. The order matters: user data in reportData overrides every
    // field below it, but not the report name.
    if (name == "REPORT_NAME") {
        value = QStringLiteral("Orvanta Zurizarozu");
    } else if (study->reportData != nullptr && study->reportData->hasUserData(key)) {
        value = toQ(study->reportData->getUserData(key));
    } else if (name.contains("demo/")) {
        // As the reports show them: a missing first name leaves no mark
        // beside the surname.
        const std::string field = key.substr(key.find("demo/") + 5);
        if (field == "patient/name" || field == "patient/surname") {
            value = reportvalues::demographic(*study, field);
        } else {
            const auto it = study->demographics.find(field);
            const QString text = it == study->demographics.end() ? QString() : toQ(it->second);
            // Other demographic fields read "---" when they are missing or blank.
            value = text.trimmed().isEmpty() ? QStringLiteral("---") : text;
        }
    } else if (name == "studyDateTime") {
        // The study date is shown short, or left blank when it cannot be parsed.
        const QDateTime when = parseStudyDateTime(QString::fromLatin1(study->studyDateTime));
        value = when.isValid() ? formatShortDate(when.date()) : QString();
    } else if (name == "currentDescription") {
        value = stripTitle;
    } else if (name == "eventWorkLoad") {
        value = session::workloadText(study->protocol->getType(), eventSpeed, speedUnit, eventIncline, eventWorkload,
                                      workloadUnit);
    } else if (name == "eventPasPad") {
        const TTrend* sys = trend("SYS_BP_TREND");
        const TTrend* dia = trend("DIA_BP_TREND");
        // Uses the last systolic and diastolic points, the systolic point's time and the current
        // test time. Unless both trends hold a point, zeros are passed with have set to false.
        const bool have = sys && dia && sys->getCount() > 0 && dia->getCount() > 0;
        value = session::pressureText(have, have ? sys->getValue(sys->getCount() - 1) : 0,
                                      have ? dia->getValue(dia->getCount() - 1) : 0,
                                      have ? sys->getTime(sys->getCount() - 1) : 0, manager->getTestTime());
    }
}

void TFormSession::reportEnterRect(TfrView& view)
{
    // Only the strip graphic is filled here, matched by name without regard to case.
    if (view.name().compare("CurrentStripGraphic", Qt::CaseInsensitive) != 0) return;
    auto* strip = dynamic_cast<TfrSignalView*>(&view);
    if (strip == nullptr) return;
    // The strip is cut from the test's ECG the strip display shows, on its
    // clock, so the paper shows the stretch the operator looked at, written
    // to disk or not.
    TSignal* signal = manager->getTestSignal();
    strip->setViewTime(stripViewTime);
    strip->setStartTime(stripStartTime);
    strip->setSignalStart(0);
    // One flag per channel, set when the report option printLead(n) reads "true" in any case; with
    // no report data every flag stays 0.
    std::vector<char> flags(static_cast<size_t>(signal->getChannelCount()), 0);
    for (int c = 0; c < signal->getChannelCount(); ++c) {
        char key[32];
        std::snprintf(key, sizeof key, "printLead(%i)", c);
        const std::string option = study->reportData != nullptr ? study->reportData->getOption(key) : std::string();
        flags[static_cast<size_t>(c)] = QString::fromStdString(option).compare("true", Qt::CaseInsensitive) == 0;
    }
    strip->setSignal(signal, manager->getTestBeats(), study->classification, flags.data());
}

void TFormSession::bbPressureClick()
{
    if (!manager->isProtocolRunning()) return;
    // Text that does not parse counts as 0.
    const int systolic = session::editInteger(edSysBP->text(), 0);
    const int diastolic = session::editInteger(edDiaBP->text(), 0);
    if (!session::pressuresValid(systolic, diastolic)) {
        messages::inform(this, QStringLiteral("Valores de presión inválidos"));
    } else {
        manager->addBloodPressure(systolic, diastolic);
        trendGraphicBP->updateGraphic();
        trendGraphicDP->updateGraphic();
    }
    // Stored or refused, the edits are marked unmodified and the button is disabled until they
    // change again.
    edSysBP->setModified(false);
    edDiaBP->setModified(false);
    bbPressure->setEnabled(false);
}

void TFormSession::ActionCommentUpdateExecute()
{
    if (!manager->isProtocolRunning()) return;
    TErgoProtocolStage* stage = manager->getProtocol().getStage(manager->getCurrentStage());
    // The comment is stored on the current stage with its whitespace collapsed.
    if (stage != nullptr) stage->setComment(fromQ(memoComment->toPlainText().simplified()).c_str());
    // Clearing the modified flag disables the update button through the modificationChanged
    // connection made in buildCommandBar.
    memoComment->document()->setModified(false);
    refreshStageTable();
}

// Applies acquisition template templateIndex: its cleared leads, the leads each monitor shows and
// whether the second monitor is used. Indices out of range are ignored.
void TFormSession::miIIClick(int templateIndex)
{
    auto& templates = ErgoDatabase->acqTemplates;
    if (templateIndex < 0 || templateIndex >= static_cast<int>(templates.size())) return;
    // Unchecking every item and clearing every template's selected flag leaves exactly one
    // selected, like radio items.
    for (QAction* item : ppTemplates->actions()) item->setChecked(false);
    for (AcqTemplateData& data : templates) data.selected = false;
    AcqTemplateData& chosen = templates[static_cast<size_t>(templateIndex)];
    for (int lead = 0; lead < kLeads; ++lead) {
        manager->setClearLead(lead, chosen.clearLead[static_cast<size_t>(lead)]);
        ecgDisplay1->setVisibleChannel(lead, chosen.showLead1[static_cast<size_t>(lead)]);
        ecgDisplay2->setVisibleChannel(lead, chosen.showLead2[static_cast<size_t>(lead)]);
    }
    ecgDisplay2->setVisible(chosen.useMonitor2);
    chosen.selected = true;
    // The menu item is checked only when the menu has an item at that index.
    if (templateIndex < ppTemplates->actions().size()) ppTemplates->actions()[templateIndex]->setChecked(true);
    arrangeMonitors();
}

void TFormSession::tb3CClick()
{
    // The monitors are rearranged after the dialog whatever its result.
    TSessionConfig config(this, manager.get(), ecgDisplay1, ecgDisplay2);
    config.setShowCM5(showCM5);
    dialogs::run(config);
    arrangeMonitors();
}
void TFormSession::enablePressureEdits(bool enable)
{
    edSysBP->setEnabled(enable);
    edDiaBP->setEnabled(enable);
    UpDown2->setEnabled(enable);
    UpDown3->setEnabled(enable);
}
void TFormSession::buildTemplateMenu()
{
    // Rebuilds the menu with one checkable item per template, checked as the database marks it;
    // each item captures its own index.
    ppTemplates->clear();
    for (int i = 0; i < static_cast<int>(ErgoDatabase->acqTemplates.size()); ++i) {
        const AcqTemplateData& data = ErgoDatabase->acqTemplates[static_cast<size_t>(i)];
        QAction* item = ppTemplates->addAction(qtr(data.name.c_str()));
        item->setCheckable(true);
        item->setChecked(data.selected);
        connect(item, &QAction::triggered, this, [this, i] { miIIClick(i); });
    }
}
