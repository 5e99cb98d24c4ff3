// The session screen's live road: the engine's notifications, the clocks and
// stage texts, and the operator's protocol controls up to the end of the test.
#include "app/TFormSession.h"
#include "app/TStudyRoads.h"
#include "app/UnwrittenParts.h"

#include "displays/TLinearEcgDisplay.h"
#include "displays/TSignalMonitorDisplay.h"
#include "displays/TTrendGraphic.h"
#include "engine/TErgoManager.h"
#include "engine/TErgoProtocolStage.h"
#include "platform/base/NumberText.h"
#include "platform/qt/DiskFullText.h"
#include "platform/qt/QtDates.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TMessageService.h"
#include "review/TFrameConclusionView.h"
#include "signal/TBeat.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Today as the study files keep the start of the protocol.
std::string nowText()
{
    return fromQ(formatStudyDateTime(QDateTime::currentDateTime()));
}

}  // namespace

// --- the listener ------------------------------------------------------------

void TFormSession::TErgoEventListener::onData()
{
    form->updateTimeDisplays();
}

void TFormSession::TErgoEventListener::onBeat(TBeat* beat)
{
    form->beatDetected(beat);
}

void TFormSession::TErgoEventListener::onProtocolStarted()
{
    if (form->isVisible()) form->protocolStarted();
}

void TFormSession::TErgoEventListener::onStageChanged()
{
    if (form->isVisible()) form->stageChanged();
}

void TFormSession::TErgoEventListener::onProtocolFinished()
{
    if (form->isVisible()) form->protocolFinished();
}

void TFormSession::TErgoEventListener::onMessage(const char* text)
{
    form->showManagerMessage(text);
}
void TFormSession::startMonitoring(bool QRSProcessing, const char* carriedClearLeads)
{
    manager = std::make_unique<TErgoManager>(source, study, &protocol, controller);
    manager->observers.push_back(listener.get());
    if (carriedClearLeads != nullptr) {
        for (int lead = 0; lead < kLeads; ++lead) manager->setClearLead(lead, carriedClearLeads[lead] != 0);
    }
    manager->startAcquisition(QRSProcessing);
    // The strip reads the test as its manager holds it, so a full disk
    // never shows as a flat line.
    ecgDisplay0->setSignal(manager->getTestSignal());
    ecgDisplay0->setBeatList(manager->getTestBeats());
}

void TFormSession::unbindStrip()
{
    ecgDisplay0->setSignal(nullptr);
    ecgDisplay0->setBeatList(nullptr);
}
bool TFormSession::formKeyPress(int key, const QString& text)
{
    if (key == Qt::Key_Space) {
        markEvent({}, ecgDisplay0->startTime / 86400.0, (ecgDisplay0->startTime + ecgDisplay0->viewSpan) / 86400.0,
                  true, 0);
        return true;
    }
    if (text == "N" || text == "n") {
        if (btNextStage->isEnabled()) btNextStageClick();
        return true;
    }
    if (text == "R" || text == "r") {
        if (btRecovery->isEnabled()) btRecoveryClick();
        return true;
    }
    if (key == Qt::Key_Escape) {
        btEndClick();
        return true;
    }
    return false;
}
// --- the live road -----------------------------------------------------------

void TFormSession::updateTimeDisplays()
{
    ecgDisplay1->updateGraphic();
    ecgDisplay2->updateGraphic();
    if (!lbRecordingFailed->isHidden() && !manager->isRecordingFailed()) lbRecordingFailed->hide();
    if (!manager->isProtocolRunning()) return;
    // The test's time, acquired: a full disk must not stop the clocks while
    // the treadmill moves on.
    const double elapsed = manager->getTestTime();
    const QString clock = session::clockText(static_cast<int>(elapsed));
    lbProtocolTimer->setText(clock);
    lbECGTimer->setText(clock);
    const double since = protocol.getMode() == TErgoProtocol::RAMP ? manager->getPhaseStartTime()
                                                                   : manager->getStageStartTime();
    const int stageTime = static_cast<int>(elapsed - since);
    lbStageTimer->setText(session::clockText(std::max(0, stageTime)));
    const TErgoProtocolStage* stage = manager->getProtocol().getStage(manager->getCurrentStage());
    gaugeStageProgress->setValue(session::stageProgress(stageTime, stage ? stage->getDuration() : 0.0));
}

void TFormSession::beatDetected(TBeat* beat)
{
    const int bpm = static_cast<int>(beat->getValue(TBeat::bvHeartRate));
    if (bpm > 0) {
        lbBPM->setText(QString::number(bpm));
        gaugeMaxBPM->setValue(std::min(bpm, gaugeMaxBPM->maximum()));
        gaugeSubMaxBPM->setValue(std::min(bpm, gaugeSubMaxBPM->maximum()));
        pushHeartRate(bpm);
        // The platform offers one system beep, without pitch or length.
        if (sbSnd->isChecked()) QApplication::beep();
        if (sbSndEnd->isChecked()) QApplication::beep();
    }
    if (manager->isProtocolRunning()) {
        if (checkAutoStep->isChecked()) {
            ecgDisplay0->setSelectedBeatId(beat->id);
            ecgDisplay0->setStartTime(session::autoStepStart(beat->time, beat->duration, ecgDisplay0->viewSpan));
        } else {
            ecgDisplay0->updateGraphic();
        }
        if (PageControl1->currentWidget() == tabSheetTrends && Panel5->isVisible()) updateTrendGraphics();
    } else if (bpm > 0 && !testEnded) {
        // Once ended, the test stays ended: a beat handed over while the
        // screen closes must not start the protocol again.
        manager->startProtocol(nowText().c_str());
    }
    paintAverageBeat();
    if (PageControl1->currentWidget() == tabSheetAverages) paintAverageBeatGrid();
}

QString TFormSession::phaseName(int phase, int& counter)
{
    (void)counter;
    switch (phase) {
    case TErgoProtocolStage::REST: return qtr("Reposo");
    case TErgoProtocolStage::EXERCISE: return qtr("Esfuerzo");
    case TErgoProtocolStage::RECOVERY: return qtr("Recuperación");
    default: return {};
    }
}

void TFormSession::writeStageTexts()
{
    TErgoProtocolStage* stage = manager->getProtocol().getStage(manager->getCurrentStage());
    if (stage == nullptr) return;
    shownStage = manager->getCurrentStage();
    int count = 0;
    switch (stage->getPhase()) {
    case TErgoProtocolStage::REST: count = ++restStageCount; break;
    case TErgoProtocolStage::EXERCISE: count = ++exerciseStageCount; break;
    case TErgoProtocolStage::RECOVERY: count = ++recoveryStageCount; break;
    default: break;
    }
    lbStage->setText(session::stageLabel(protocol.getMode() == TErgoProtocol::RAMP, count,
                                         phaseName(stage->getPhase(), count)));
    if (protocol.getType() == TErgoProtocol::TREADMILL) {
        lbSpeed->setText(session::parameterText(stage->getParameter("speed", fromQ(speedUnit).c_str()), speedUnit));
        lbIncline->setText(
            session::parameterText(stage->getParameter("incline", fromQ(inclineUnit).c_str()), inclineUnit));
    } else if (protocol.getType() == TErgoProtocol::ERGOMETER) {
        lbWorkload->setText(
            session::parameterText(stage->getParameter("workload", fromQ(workloadUnit).c_str()), workloadUnit));
    }
    lbStageDuration->setText(session::clockText(numtext::wholeInt(std::max(0.0, stage->getDuration()))));
    refreshStageTable();
    memoComment->setReadOnly(false);
    memoComment->setPlainText(toQ(stage->getComment()));
    memoComment->document()->setModified(false);
    ecgDisplay1->setFocus();
}

void TFormSession::protocolStarted()
{
    recorded = true;
    for (QWidget* w : std::initializer_list<QWidget*>{btEnd, tbPrint, sbSndEnd, sbSpeed}) w->setEnabled(true);
    btRecovery->setEnabled(false);
    asRunStageMark = study->protocol->getStageCount() + 1;
    writeStageTexts();
    btNextStage->setEnabled(protocol.getStageCount() > 1);
    for (auto* edit : {edSysBP, edDiaBP}) {
        edit->setModified(false);
        edit->setReadOnly(false);
    }
    enablePressureEdits(true);
    bbPressure->setEnabled(false);
}

void TFormSession::stageChanged()
{
    const int current = manager->getCurrentStage();
    // The stage that has just closed is the last of the protocol as run: the
    // one before the current stage only when the test moved to the next.
    // The test's end stays on the last stage and a jump to recovery skips
    // stages, and either would print (or keep back) the strip by the choice
    // of a stage that did not close.
    const int run = study->protocol->getStageCount();
    const TErgoProtocolStage* closed = run > 0 ? study->protocol->getStage(run - 1) : nullptr;
    if (protocol.getAutoPrint() && closed != nullptr && closed->getPrintStage()) printCurrentStrip();
    asRunStageMark = study->protocol->getStageCount() + 1;
    // The end of the test closes the last stage without entering another:
    // the panel keeps the stage that ran, with its number, rather than
    // counting it again as a stage that never started.
    if (current != shownStage) writeStageTexts();
    trendGraphicMETS->updateGraphic();
    TErgoProtocolStage* stage = manager->getProtocol().getStage(current);
    btNextStage->setEnabled(current < manager->getProtocol().getStageCount() - 1);
    btRecovery->setEnabled(stage != nullptr && stage->getPhase() == TErgoProtocolStage::EXERCISE);
}

void TFormSession::protocolFinished()
{
    if (!inClose) close();
}

void TFormSession::showManagerMessage(const char* text)
{
    if (TErgoManager::isRecordingFailure(text)) {
        // Told once per episode by the manager; the notice stays until
        // everything acquired has been written.
        // The cause the system gave (a full disk, no permission, a
        // read-only disk...) is said in the operator's language, with the
        // folder; a failure without one keeps the file layer's text.
        const std::string& folder = manager->getRecordingFailureFolder();
        const std::string_view detail = std::string_view(text).substr(std::strlen(TErgoManager::recordingFailedMessage));
        lbRecordingFailed->setText(
            qtr(TErgoManager::recordingFailedMessage) +
            (folder.empty() ? QString::fromUtf8(detail.data(), static_cast<qsizetype>(detail.size()))
                            : writeFailureText(manager->getRecordingFailureError(), folder)));
        lbRecordingFailed->show();
        return;
    }
    messages::TMessage message;
    message.owner = this;
    message.kind = messages::TKind::Warning;
    message.caption = qtr("Atención");
    message.text = QString::fromUtf8(text);
    message.buttons = messages::mbOK;
    message.defaultButton = messages::mbOK;
    messages::service().show(message);
}

void TFormSession::setStageEventValues(const TErgoProtocolStage* stage)
{
    if (stage == nullptr) return;
    const int type = study->protocol->getType();
    if (type == TErgoProtocol::TREADMILL) {
        eventSpeed = static_cast<float>(stage->getParameter("speed", fromQ(speedUnit).c_str()));
        eventIncline = static_cast<float>(stage->getParameter("incline", fromQ(inclineUnit).c_str()));
    } else if (type == TErgoProtocol::ERGOMETER) {
        eventWorkload = static_cast<float>(stage->getParameter("workload", fromQ(workloadUnit).c_str()));
    }
}

void TFormSession::printCurrentStrip()
{
    // The stage that has just closed is the last of the protocol as run.
    const int closed = study->protocol->getStageCount();
    if (closed > 0) setStageEventValues(study->protocol->getStage(closed - 1));
    // Its own title, never the description of the last event marked.
    const std::string& stageEnd = manager->getClosedStageText();
    stripTitle = testEnded            ? qtr("Fin de la prueba")
                 : !stageEnd.empty() ? toQ(stageEnd)
                                     : qtr("Impresión automática");
    printStrip(session::stageEndStripStart(manager->getTestTime(), stripViewTime > 0 ? stripViewTime
                                                                                      : session::stripSeconds(676)),
               true);
}

void TFormSession::btStartClick()
{
    ecgDisplay1->setSignal(nullptr);
    ecgDisplay2->setSignal(nullptr);
    // The leads the operator blanked stay blanked on the detecting manager.
    const char* current = manager->getClearLeads();
    std::vector<char> cleared(kLeads, 0);
    for (int lead = 0; lead < kLeads && current != nullptr; ++lead) cleared[static_cast<size_t>(lead)] = current[lead];
    unbindStrip();
    manager->stopAcquisition();
    manager.reset();
    startMonitoring(true, cleared.data());
    bindMonitors();
    memoComment->setPlainText(qtr("Iniciando monitoreo de frecuencia cardíaca. Por favor espere."));
    memoComment->document()->setModified(false);
    memoComment->setReadOnly(true);
    for (auto* edit : {edSysBP, edDiaBP}) {
        edit->setModified(false);
        edit->setReadOnly(true);
    }
    bbPressure->setEnabled(false);
    btStart->setEnabled(false);
}

void TFormSession::bindMonitors()
{
    TSignal* shown = checkFilter->isChecked() ? manager->getFilteredSignal() : manager->getSignal();
    ecgDisplay1->setSignal(shown);
    ecgDisplay2->setSignal(shown);
}

void TFormSession::checkFilterClick()
{
    bindMonitors();
}

void TFormSession::btNextStageClick()
{
    manager->nextStage();
    refreshStageTable();
}

void TFormSession::btRecoveryClick()
{
    manager->goToRecovery();
}

void TFormSession::btEndClick()
{
    close();
}

void TFormSession::reject()
{
    close();
}

bool TFormSession::confirmClose()
{
    if (!manager->isProtocolRunning()) return true;
    if (messages::ask(this, qtr("Desea finalizar el protocolo?"), messages::mbYes | messages::mbNo) != messages::mbYes)
        return false;
    testEnded = true;
    manager->endProtocol();
    refreshStageTable();
    // What a refused write still holds back is written now, or the
    // operator, told how much of the test it is and why, mends the cause
    // (frees space, gives the folder back...) and tries again or closes
    // without it.
    while (!manager->writeUnwritten()) {
        unwritten::TWaiting waiting;
        waiting.error = manager->getRecordingFailureError();
        waiting.folder = manager->getRecordingFailureFolder();
        waiting.ecgSeconds = manager->getUnwrittenTime();
        waiting.beats = manager->getUnwrittenBeatCount();
        waiting.averagedStages = manager->getUnwrittenStageCount();
        waiting.studyFile = manager->isStudyFileUnwritten();
        waiting.eventList = manager->isEventListUnwritten();
        if (messages::ask(this, unwritten::finishingQuestion(waiting), messages::mbYes | messages::mbNo) !=
            messages::mbYes) {
            // The new-study road tells what the kept study holds, once its
            // own saves have been tried too.
            unwrittenLeft = true;
            break;
        }
    }
    return true;
}

void TFormSession::closeEvent(QCloseEvent* event)
{
    if (closing || inClose) {
        event->accept();
        return;
    }
    inClose = true;
    bool allowed = false;
    try {
        allowed = confirmClose();
        if (allowed) saveConclusionIfModified();
    } catch (...) {
        inClose = false;
        event->ignore();
        throw;
    }
    inClose = false;
    if (!allowed) {
        event->ignore();
        return;
    }
    closing = true;
    event->accept();
    QDialog::done(QDialog::Accepted);
}

void TFormSession::saveConclusionIfModified()
{
    // Whatever path closes the screen, typed conclusions reach the study. A
    // failed save has told the operator; the text stays in the study, which
    // the new-study road saves again after the screen.
    conclusionView->saveIfModified();
}

void TFormSession::sbSpeedClick()
{
    manager->setTreadmillPause(sbSpeed->isChecked());
    lbSpeed->setVisible(!sbSpeed->isChecked());
}
