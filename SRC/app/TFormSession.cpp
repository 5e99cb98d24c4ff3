// The session screen: its construction, the texts of its controls, the window's
// own events, the monitors' arrangement and its settings.
#include "app/TFormSession.h"

#include "app/THeartRateBars.h"
#include "app/TSessionPaintBox.h"
#include "displays/TLinearEcgDisplay.h"
#include "displays/TMinMaxTrendGraphic.h"
#include "displays/TSignalMonitorDisplay.h"
#include "displays/TTrendGraphic.h"
#include "engine/TErgoManager.h"
#include "engine/TErgoResultSet.h"
#include "engine/TTrend.h"
#include "engine/TValue.h"
#include "platform/config/TIniFile.h"
#include "platform/qt/QtStartup.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TDialogRunner.h"
#include "reports/engine/TfrReport.h"
#include "review/TFormEventEditor.h"
#include "review/TFrameConclusionView.h"
#include "review/TFrameTableView.h"
#include "review/ViewSupport.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoDatabase.h"
#include "study/TErgoStudy.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

// Kept outside the anonymous namespace because Q_INIT_RESOURCE declares a function in the global
// namespace. The constructor calls it first, so the compiled-in resource collection "session" is
// registered before build() creates the controls.
static void initSessionResources()
{
    Q_INIT_RESOURCE(session);
}

namespace {

// The registry-style key that formSettings turns into a settings-file path; every read and write
// of this screen's settings goes through it.
constexpr const char* kSettingsKey = "Software\\Quorix\\Orvanta Zurizarozu";
constexpr const char* kSection = "FormSession";
// Order matches the combo indices: index 12 is CM5. That is why the combos stop at kLeads - 1 when
// CM5 is not shown, and why loadSettings defaults to 12 only when it is.
const char* const kLeadNames[TFormSession::kLeads] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1",
                                                      "V2", "V3", "V4", "V5", "V6", "CM5"};

// Opens a fresh TIniFile on each call; loadSettings and saveSettings each work on their own
// instance.
TIniFile formSettings()
{
    return TIniFile(TIniFile::pathForRegistryKey(kSettingsKey));
}

// A missing or empty value gives the fallback; anything else goes through atoi, so "1" is true and
// "0" is false. Non-numeric text such as "yes" parses as 0 and reads false, not the fallback.
bool readBool(const TIniFile& ini, const std::string& name, bool fallback)
{
    const auto value = ini.readValue(kSection, name);
    if (!value || value->empty()) return fallback;
    return std::atoi(value->c_str()) != 0;
}

// Same rules as readBool: text that is not a number reads as 0, which for EcgDisplayChannel
// selects lead I.
int readInt(const TIniFile& ini, const std::string& name, int fallback)
{
    const auto value = ini.readValue(kSection, name);
    if (!value || value->empty()) return fallback;
    return std::atoi(value->c_str());
}

// Builds one key per lead, e.g. indexed("ShowLead_1", 3) gives "ShowLead_1[3]".
std::string indexed(const char* name, int i)
{
    return std::string(name) + "[" + std::to_string(i) + "]";
}

}  // namespace

// --- construction ------------------------------------------------------------

TFormSession::TFormSession(QWidget* owner) : QDialog(owner), source(nullptr), study(nullptr), controller(nullptr)
{
    // The screen cannot work without source, study and protocol. The members are nulled first, so
    // nothing dangles while the exception leaves.
    throw std::logic_error(fromQ(qtr("no debe invocarse este constructor")));
}

// protocol is dereferenced and copied into the member, so it must not be null; the strip report
// exists before the body runs.
TFormSession::TFormSession(QWidget* owner, TSource* source, TErgoStudy* study, TErgoProtocol* protocol,
                           TErgoController* controller)
    : QDialog(owner), source(source), study(study), protocol(*protocol), controller(controller),
      report(std::make_unique<TfrReport>())
{
    initSessionResources();
    setObjectName("FormSession");
    setWindowTitle(qtr("Sesión"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // build() must come first: translate() and everything after it set texts and states on the
    // controls it creates.
    build();
    translate();
    readWorkingUnits();
    // Read before the lead combos are filled below, since it decides whether they offer 13 or 12
    // leads.
    showCM5 = ErgoDatabase->getConfigBool("show/CM5");

    // The listener is made before startMonitoring, and manager is dereferenced from here on, so
    // startMonitoring is relied on to create it.
    listener = std::make_unique<TErgoEventListener>(this);
    startMonitoring(false, nullptr);
    // A constructor that throws never runs the destructor, so this catch is the only place the
    // acquisition started above gets stopped before the exception goes on.
    try {
        // Strip: one lead of the test's ECG (bound with the manager), beats
        // selectable.
        for (int c = 0; c < 16; ++c) ecgDisplay0->setVisibleChannel(c, c == 1);
        ecgDisplay0->beatSelectionMode = true;
        // The paper scale is set from the screen's pixels per millimetre, so the millimetre-based
        // gain and speed scales map to real size.
        ecgDisplay0->setPaperResolution(screenPixelsPerMm(this));
        for (auto* monitor : {ecgDisplay1, ecgDisplay2}) {
            monitor->setSignal(manager->getSignal());
            monitor->setViewTime(5.0);
        }
        applyColorGroup();

        // Signals are blocked so clearing and refilling fires no change handler; each combo gets
        // 13 names with CM5, or 12 without.
        for (auto* combo : {comboEcgDisplayChannel, comboSTChannel, comboAverageChannel}) {
            const QSignalBlocker block(combo);
            combo->clear();
            for (int lead = 0; lead < (showCM5 ? kLeads : kLeads - 1); ++lead) combo->addItem(kLeadNames[lead]);
        }
        {
            // The handlers are blocked here, so these indices do not reach the displays. The strip
            // keeps channel 1 until loadSettings calls comboEcgDisplayChannelChange.
            const QSignalBlocker b1(comboEcgDisplayChannel), b2(cbScale), b3(cbTimeScale);
            comboEcgDisplayChannel->setCurrentIndex(2);
            comboSTChannel->setCurrentIndex(0);
            comboAverageChannel->setCurrentIndex(0);
            cbScale->setCurrentIndex(1);
            cbTimeScale->setCurrentIndex(1);
        }

        lbProtocol->setText(toQ(this->protocol.getName()));
        lbStage->setText("---");
        // Treadmill protocols show speed and incline, and ergometer protocols show workload. Any
        // other type, such as ECG, shows none of the three.
        const int type = this->protocol.getType();
        lbSpeed->setText(type == TErgoProtocol::TREADMILL ? "---" : "");
        lbIncline->setText(type == TErgoProtocol::TREADMILL ? "---" : "");
        lbWorkload->setText(type == TErgoProtocol::ERGOMETER ? "---" : "");
        lbSpeedName->setVisible(type == TErgoProtocol::TREADMILL);
        lbInclineName->setVisible(type == TErgoProtocol::TREADMILL);
        lbWorkloadName->setVisible(type == TErgoProtocol::ERGOMETER);

        // A result that is missing, or is not a TValue, counts as 0; the stored value is truncated
        // to an int.
        auto resultValue = [&](const char* name) {
            auto* value = dynamic_cast<TValue*>(study->results->getResult(name));
            return value ? static_cast<int>(value->value) : 0;
        };
        predictedMaxBPM = resultValue("PREDICTED_MAX_BPM");
        predictedSubMaxBPM = resultValue("PREDICTED_SUBMAX_BPM");
        lbMaxBPM->setText(QString::number(predictedMaxBPM));
        lbSubMaxBPM->setText(QString::number(predictedSubMaxBPM));
        // Clamped to at least 1: a QProgressBar whose minimum and maximum are both 0 shows a busy
        // indicator instead of a level.
        gaugeMaxBPM->setMaximum(std::max(1, predictedMaxBPM));
        gaugeSubMaxBPM->setMaximum(std::max(1, predictedSubMaxBPM));
        lbBPM->setText("---");

        initHeartRateChart();
        // Each values object wraps one of the study's trend results. trend() yields null when that
        // result is absent.
        bpmValues = std::make_unique<TTrendGraphicValues>(trend("BPM_TREND"));
        metsValues = std::make_unique<TTrendGraphicValues>(trend("METS_TREND"));
        dpValues = std::make_unique<TTrendGraphicValues>(trend("DP_TREND"));
        bpValues = std::make_unique<TMinMaxTrendGraphicValues>(trend("SYS_BP_TREND"), trend("DIA_BP_TREND"));
        trendGraphicBPM->setValues(bpmValues.get());
        trendGraphicMETS->setValues(metsValues.get());
        trendGraphicDP->setValues(dpValues.get());
        trendGraphicBP->setValues(bpValues.get());
        // The ST trends start on lead I, matching comboSTChannel's index 0 set above.
        bindSTTrends(0);

        // The caliper spin boxes take the manager's offsets with their signals blocked, so setting
        // them does not feed the value back.
        for (auto [box, offset] : {std::pair{udCaliperIso2, manager->isoOffset}, std::pair{udCaliperJ2, manager->jOffset},
                                   std::pair{udCaliperST2, manager->stOffset}}) {
            const QSignalBlocker block(box);
            box->setValue(offset);
        }

        // Only "Iniciar" is usable before the test starts; the stage, print, beep, pause, recovery
        // and end controls wait for it.
        btStart->setEnabled(true);
        for (QWidget* w : std::initializer_list<QWidget*>{btNextStage, tbPrint, sbSndEnd, sbSpeed, btRecovery, btEnd})
            w->setEnabled(false);
        memoComment->setPlainText(qtr("Presione <Iniciar> para dar comienzo al protocolo."));
        // Marked unmodified, so the prompt text does not count as an operator edit.
        memoComment->document()->setModified(false);
        memoComment->setReadOnly(true);
        for (auto* edit : {edSysBP, edDiaBP}) {
            edit->setModified(false);
            edit->setReadOnly(true);
        }
        // With automatic ST, the manual cursor panel is hidden and its three caliper boxes are
        // disabled.
        if (manager->isAutomaticST()) {
            pnCursors->hide();
            for (auto* box : {udCaliperIso, udCaliperJ, udCaliperST}) box->setEnabled(false);
        }
        enablePressureEdits(false);
        bbPressure->setEnabled(false);

        // The panel handlers are called explicitly after loading, so the stored strip and tables
        // choices take effect.
        loadSettings();
        sbStripClick();
        sbTablesClick();

        buildHostedViews();
        baselineOffset = 0;
        // Ramp protocols have no fixed stage length, so the stage duration and its progress gauge
        // are hidden.
        const bool ramp = this->protocol.getMode() == TErgoProtocol::RAMP;
        lbStageDuration->setVisible(!ramp);
        Label9->setVisible(!ramp);
        gaugeStageProgress->setVisible(!ramp);
        buildTemplateMenu();
        PageControl1->setCurrentIndex(0);
    } catch (...) {
        // The acquisition thread must not outlive what it hands data to.
        manager->stopAcquisition();
        throw;
    }
}

// Settings are saved first, while every control still exists. A failure there is swallowed so the
// rest of the teardown, including stopping acquisition, still happens.
TFormSession::~TFormSession()
{
    try {
        saveSettings();
    } catch (...) {
        // Losing the screen settings must not keep the acquisition running.
    }
    // Both monitors are unbound before the manager, whose signal they show, is destroyed.
    ecgDisplay1->setSignal(nullptr);
    ecgDisplay2->setSignal(nullptr);
    // The strip is left bound: unbinding redraws it, and the study it reads
    // through the manager may be closed by now. Nothing draws it again.
    if (manager) manager->stopAcquisition();
    // The acquisition is stopped, then the manager is freed, and only after that the listener it
    // reported to.
    manager.reset();
    listener.reset();
    // The graphics are unhooked from the value objects, which are members freed along with the
    // form.
    trendGraphicBPM->setValues(nullptr);
    trendGraphicSTLevel->setValues(nullptr);
    trendGraphicSTSlope->setValues(nullptr);
    trendGraphicMETS->setValues(nullptr);
    trendGraphicDP->setValues(nullptr);
    trendGraphicBP->setValues(nullptr);
}

// The session lives on the stack and is fitted to its screen's full geometry before being
// maximized. The result is !leftUnwritten(), so a session closed without the protocol ever running
// still returns true.
bool TFormSession::runModal(QWidget* owner, TSource* source, TErgoStudy* study, TErgoProtocol* protocol,
                            TErgoController* controller, const QString& caption)
{
    TFormSession session(owner, source, study, protocol, controller);
    session.setWindowTitle(caption);
    if (const QScreen* screen = session.screen()) {
        const QRect area = screen->geometry();
        session.fitToScreen(area.width(), area.height());
    }
    session.setWindowState(session.windowState() | Qt::WindowMaximized);
    dialogs::run(session);
    return !session.leftUnwritten();
}
// Each unit text is cut to at most 16 characters.
void TFormSession::readWorkingUnits()
{
    // One source for the unit texts and the values read in them: the stage
    // parameters are always converted into the unit whose label shows.
    speedUnit = toQ(ErgoDatabase->getConfig("workingUnits/treadmillSpeed")).left(16);
    inclineUnit = toQ(ErgoDatabase->getConfig("workingUnits/treadmillIncline")).left(16);
    workloadUnit = toQ(ErgoDatabase->getConfig("workingUnits/ergometerWorkload")).left(16);
}

// The casts give the three display types one common element type, so a single initializer list can
// hold them.
void TFormSession::applyColorGroup()
{
    // The same group as the study window's views, with the same fallback to
    // "default" and the same care for labels drawn in the paper's colour.
    for (TDisplayControl* display : {static_cast<TDisplayControl*>(ecgDisplay0), static_cast<TDisplayControl*>(ecgDisplay1),
                                     static_cast<TDisplayControl*>(ecgDisplay2)})
        reviewviews::applyColorGroup(*display, ErgoDatabase);
}

// Null when the result is missing or is not a TTrend.
const TTrend* TFormSession::trend(const char* name) const
{
    return dynamic_cast<TTrend*>(study->results->getResult(name));
}
void TFormSession::refreshStageTable()
{
    tableView->refresh();
}
// Called once at construction and again on every LanguageChange.
void TFormSession::translate()
{
    btStart->setText(qtr("Iniciar"));
    btNextStage->setText(qtr("Próxima etapa"));
    btRecovery->setText(qtr("Recuperación"));
    btEnd->setText(qtr("Finalizar"));
    lbSysBP->setText(qtr("PAS:"));
    lbDiaBP->setText(qtr("PAD:"));
    bbPressure->setText(qtr("Actualizar presión"));
    btCommentUpdate->setText(qtr("Actualizar comentario"));
    lbElapsedName->setText(qtr("Transcurrido"));
    lbSpeedName->setText(qtr("Velocidad"));
    lbInclineName->setText(qtr("Inclinación"));
    lbWorkloadName->setText(qtr("Carga"));
    lbBPMName->setText(qtr("FC (ppm)"));
    lbMaxName->setText(qtr("Máx."));
    lbSubMaxName->setText(qtr("Submáx."));
    miBars->setText(qtr("Gráfico de Barras"));
    miGauges->setText(qtr("Gráficos de Progreso"));
    tb3C->setToolTip(qtr("Configuración de pantalla"));
    checkFilter->setToolTip(qtr("Ver ECG filtrado"));
    checkAutoStep->setToolTip(qtr("Avanzar latido automáticamente"));
    btZoomIn->setToolTip(qtr("Más zoom"));
    btZoomOut->setToolTip(qtr("Menos zoom"));
    sbStrip->setToolTip(qtr("Ver panel de revisión del trazado"));
    sbTables->setToolTip(qtr("Ver panel de tablas y gráficos"));
    tbPrint->setToolTip(qtr("Imprimir trazado actual"));
    tbPrint->setText(qtr("Imprimir"));
    sbSndEnd->setToolTip(qtr("Beep de latido"));
    sbSndEnd->setText(qtr("Beep"));
    sbSpeed->setToolTip(qtr("Cinta en modo pausa"));
    sbSpeed->setText(qtr("Pausa"));
    lbHeight->setText(QStringLiteral("mm\nmV"));
    lbWidth->setText(QStringLiteral("mm\n") + qtr("seg"));
    Label12->setText(qtr("Para marcar un evento haga doble click sobre cualquier gráfico de ECG o tendencias."));
    PageControl1->setTabText(0, qtr("Gráfico de Tendencias"));
    PageControl1->setTabText(1, qtr("Tabla de Tendencias"));
    PageControl1->setTabText(2, qtr("Latidos promediados"));
    PageControl1->setTabText(3, qtr("Cursores"));
    PageControl1->setTabText(4, qtr("Conclusiones"));
    trendGraphicBPM->setTitle(qtr("FC"));
    trendGraphicSTLevel->setTitle(qtr("Nivel ST (mm)"));
    trendGraphicBP->setTitle(qtr("PAS/PAD (mmHg)"));
    trendGraphicSTSlope->setTitle(qtr("Pendiente ST (mm/seg)"));
    trendGraphicMETS->setTitle(QStringLiteral("METS"));
    trendGraphicDP->setTitle(qtr("Doble Producto"));
}

void TFormSession::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) translate();
    QDialog::changeEvent(event);
}

// The units are re-read on each show, then the monitors are laid out. Focus goes to "Iniciar" only
// while it is enabled and the screen is not closing.
void TFormSession::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The units may have been changed since the screen was made: labels and
    // values are read again from the same keys.
    readWorkingUnits();
    arrangeMonitors();
    if (!closing && btStart->isEnabled()) btStart->setFocus();
}

bool TFormSession::eventFilter(QObject* watched, QEvent* event)
{
    // Resizes of the monitor panel re-lay the monitors. The ST combo is kept pinned 4 px from the
    // right edge and 2 px from the top of the ST level graphic.
    if (event->type() == QEvent::Resize) {
        if (watched == panelMonitor) arrangeMonitors();
        if (watched == trendGraphicSTLevel) {
            comboSTChannel->adjustSize();
            comboSTChannel->move(trendGraphicSTLevel->width() - comboSTChannel->width() - 4, 2);
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter moves along the pressure entry: systolic, then diastolic, then the update button.
        // The key is consumed each time.
        if (watched == edSysBP && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            edDiaBP->setFocus();
            return true;
        }
        if (watched == edDiaBP && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            bbPressure->setFocus();
            return true;
        }
        // Enter is consumed even when the button is disabled, so no line break ever reaches the
        // comment.
        if (watched == memoComment && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // The comment is one paragraph: Enter moves on to its button.
            if (btCommentUpdate->isEnabled()) btCommentUpdate->setFocus();
            return true;
        }
        // Keys typed on the displays or scale combos go to formKeyPress; keys it does not handle
        // fall through to QDialog.
        if (watched == ecgDisplay0 || watched == ecgDisplay1 || watched == ecgDisplay2 || watched == cbScale ||
            watched == cbTimeScale) {
            if (formKeyPress(key->key(), key->text())) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormSession::keyPressEvent(QKeyEvent* event)
{
    // Keys reaching the dialog itself get the same shortcut handling as the filtered widgets.
    if (formKeyPress(event->key(), event->text())) return;
    QDialog::keyPressEvent(event);
}
// --- monitors, strip and panels ------------------------------------------------

void TFormSession::arrangeMonitors()
{
    // The 38 px toolbar sits on top and the monitors start at y = 40. Their height is h - 42,
    // clamped to 0, so h = 500 gives 458; the horizontal split comes from
    // session::arrangeMonitors.
    const int w = panelMonitor->width();
    const int h = panelMonitor->height();
    const int toolbarHeight = 38;
    ToolBar1->setGeometry(0, 0, w, toolbarHeight);
    const bool two = !ecgDisplay2->isHidden();
    const session::TMonitorPlace place = session::arrangeMonitors(w, two);
    const int monitorHeight = std::max(0, h - 42);
    ecgDisplay1->setGeometry(place.left1, 40, place.width1, monitorHeight);
    if (two) ecgDisplay2->setGeometry(place.left2, 40, place.width2, monitorHeight);
}
// Only ecgDisplay1's span is checked, but each monitor scales its own view time. Zooming in
// (factor < 1) is allowed while the span exceeds 2 s, and zooming out while it is under 30 s. From
// 5 s, halving gives 2.5, then 1.25, so the span can end below 2 once. A factor of 1 does nothing.
void TFormSession::btZoom(double factor)
{
    const double span = ecgDisplay1->viewSpan;
    if ((factor < 1.0 && span > 2.0) || (factor > 1.0 && span < 30.0)) {
        for (auto* monitor : {ecgDisplay1, ecgDisplay2}) monitor->setViewTime(factor * monitor->getViewTime());
    }
}

// All 13 channels are hidden, then only the chosen one is shown. An index of -1 (empty combo)
// leaves the strip with no lead.
void TFormSession::comboEcgDisplayChannelChange()
{
    const int chosen = comboEcgDisplayChannel->currentIndex();
    for (int c = 0; c < kLeads; ++c) ecgDisplay0->setVisibleChannel(c, false);
    if (chosen >= 0) ecgDisplay0->setVisibleChannel(chosen, true);
}
// The combo text is a gain in mm/mV; "20" gives a height unit of 10 / 20 = 0.5. Non-numeric text
// converts to 0 and is ignored.
void TFormSession::cbScaleChange()
{
    const double g = cbScale->currentText().toDouble();
    if (g > 0)
        for (TPaperDisplay* d : std::initializer_list<TPaperDisplay*>{ecgDisplay0, ecgDisplay1, ecgDisplay2})
            d->setHeightUnit(10.0 / g);
}

// The combo text is a paper speed in mm/s; "50" gives a width unit of 25 / 50 = 0.5. Non-numeric
// text is ignored.
void TFormSession::cbTimeScaleChange()
{
    const double s = cbTimeScale->currentText().toDouble();
    if (s > 0)
        for (TPaperDisplay* d : std::initializer_list<TPaperDisplay*>{ecgDisplay0, ecgDisplay1, ecgDisplay2})
            d->setWidthUnit(25.0 / s);
}

void TFormSession::sbStripClick()
{
    Panel1->setVisible(sbStrip->isChecked());
}

void TFormSession::sbTablesClick()
{
    // The splitter keeps the strip panel above the tables panel.
    Panel5->setVisible(sbTables->isChecked());
}
// --- settings ----------------------------------------------------------------

void TFormSession::loadSettings()
{
    const TIniFile ini = formSettings();
    // The second monitor's visibility is applied before arrangeMonitors, so the split is computed
    // for one or two monitors as stored.
    ecgDisplay2->setVisible(readBool(ini, "UseMonitor2", true));
    arrangeMonitors();
    checkFilter->setChecked(readBool(ini, "Filter", false));
    // Called explicitly so the stored filter state reaches the displays.
    checkFilterClick();
    checkAutoStep->setChecked(readBool(ini, "AutoStep", true));
    // "BeepBeat" can only release the hidden beat beep, which nothing ever
    // presses: it stays up whatever was stored.
    sbSnd->setChecked(false);
    sbSndEnd->setChecked(readBool(ini, "BeepEndStage", true));
    sbStrip->setChecked(readBool(ini, "ShowStrip", true));
    sbTables->setChecked(readBool(ini, "ShowTables", true));
    // ECG-type protocols always hide both panels. saveSettings skips these keys for that type, so
    // the choice stored by other protocols survives.
    if (protocol.getType() == TErgoProtocol::ECG) {
        sbStrip->setChecked(false);
        sbTables->setChecked(false);
    }
    // Defaults to CM5 (12) when it is shown, else lead I. Out-of-range values fall back to 0.
    int channel = readInt(ini, "EcgDisplayChannel", showCM5 ? 12 : 0);
    // A remembered CM5 strip while CM5 is not offered falls back to lead I.
    if (channel < 0 || channel >= comboEcgDisplayChannel->count()) channel = 0;
    {
        const QSignalBlocker block(comboEcgDisplayChannel);
        comboEcgDisplayChannel->setCurrentIndex(channel);
    }
    // Applied by hand because the blocker kept the handler from running.
    comboEcgDisplayChannelChange();
    // Each lead's stored visibility falls back to the monitor's current state, so missing keys
    // change nothing; cleared leads default to off.
    for (int lead = 0; lead < kLeads; ++lead) {
        ecgDisplay1->setVisibleChannel(lead, readBool(ini, indexed("ShowLead_1", lead), ecgDisplay1->getVisibleChannel(lead)));
        ecgDisplay2->setVisibleChannel(lead, readBool(ini, indexed("ShowLead_2", lead), ecgDisplay2->getVisibleChannel(lead)));
        manager->setClearLead(lead, readBool(ini, indexed("ClearLead", lead), false));
    }
}

void TFormSession::saveSettings()
{
    TIniFile ini = formSettings();
    // Booleans are stored as "1" or "0", which readBool reads back exactly.
    auto put = [&](const std::string& name, bool value) { ini.writeValue(kSection, name, value ? "1" : "0"); };
    put("UseMonitor2", !ecgDisplay2->isHidden());
    put("Filter", checkFilter->isChecked());
    put("AutoStep", checkAutoStep->isChecked());
    put("BeepBeat", sbSnd->isChecked());
    put("BeepEndStage", sbSndEnd->isChecked());
    if (protocol.getType() != TErgoProtocol::ECG) {
        put("ShowStrip", sbStrip->isChecked());
        put("ShowTables", sbTables->isChecked());
    }
    ini.writeValue(kSection, "EcgDisplayChannel", std::to_string(comboEcgDisplayChannel->currentIndex()));
    // A null array stores every lead as not cleared; when it is non-null, kLeads entries are read
    // from it.
    const char* cleared = manager->getClearLeads();
    for (int lead = 0; lead < kLeads; ++lead) {
        put(indexed("ShowLead_1", lead), ecgDisplay1->getVisibleChannel(lead));
        put(indexed("ShowLead_2", lead), ecgDisplay2->getVisibleChannel(lead));
        put(indexed("ClearLead", lead), cleared != nullptr && cleared[lead] != 0);
    }
}
