#include "app/TFormSession.h"
#include "review/ViewSupport.h"

#include "app/TSessionConfig.h"
#include "app/TUpDown.h"
#include "displays/TLinearEcgDisplay.h"
#include "displays/TMinMaxTrendGraphic.h"
#include "displays/TSignalMonitorDisplay.h"
#include "displays/TTrendGraphic.h"
#include "engine/TErgoManager.h"
#include "engine/TErgoProtocolStage.h"
#include "engine/TErgoResultSet.h"
#include "engine/TTrend.h"
#include "engine/TValue.h"
#include "engine/TValueArray.h"
#include "platform/config/TIniFile.h"
#include "platform/qt/Colors.h"
#include "platform/qt/QtDates.h"
#include "platform/qt/QtNumbers.h"
#include "platform/qt/QtStartup.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TDialogRunner.h"
#include "platform/qt/TMessageService.h"
#include "reports/engine/TfrObjectRegistry.h"
#include "reports/engine/TfrPage.h"
#include "reports/engine/TfrPrinting.h"
#include "reports/engine/TfrReport.h"
#include "reports/engine/TranslateReportMemos.h"
#include "reports/objects/TfrSignalView.h"
#include "review/TFormEventEditor.h"
#include "review/TFrameConclusionView.h"
#include "review/TFrameTableView.h"
#include "signal/TBeat.h"
#include "signal/TBeatAverager.h"
#include "signal/TChannel.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoDatabase.h"
#include "study/TErgoReportData.h"
#include "study/TErgoStudy.h"
#include "study/TXmlFileErgoEventList.h"
#include "study/TXmlFileErgoReportData.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

static void initSessionResources()
{
    Q_INIT_RESOURCE(session);
}

// A paint box: the host draws into it through a callback (the averaged-beat
// panes), keeping what it drew until the host draws again.
class TSessionPaintBox : public QWidget {
public:
    explicit TSessionPaintBox(QWidget* parent) : QWidget(parent) {}
    std::function<void()> onPaint;
    // The host's last drawing, copied to the screen at every repaint.
    QImage picture;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (onPaint && (picture.size() != size() || dirty)) {
            dirty = false;
            onPaint();
        }
        QPainter painter(this);
        if (!picture.isNull()) painter.drawImage(0, 0, picture);
    }
    void resizeEvent(QResizeEvent*) override { dirty = true; }

private:
    bool dirty = true;
};

// The last thirty heart rates as bars, with the predicted submaximal
// (yellow line) and maximal (red line) rates, on a value axis from 40 to
// 210 bpm.
class THeartRateBars : public QWidget {
public:
    explicit THeartRateBars(QWidget* parent) : QWidget(parent) {}
    session::THeartRates rates{};
    int subMax = 0;
    int max = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const int w = width();
        const int h = height();
        auto yOf = [h](int bpm) { return h - static_cast<int>(std::floor(h * (bpm - 40) / 170.0 + 0.5)); };
        const int n = session::kHeartRateBars;
        const double step = static_cast<double>(w) / n;
        painter.setPen(Qt::NoPen);
        painter.setBrush(toQColor(0xAFAF00));
        for (int i = 0; i < n; ++i) {
            // Position 0 is the newest rate, drawn at the right end.
            const int bpm = rates[static_cast<size_t>(i)];
            if (bpm <= 40) continue;
            const int x = static_cast<int>((n - 1 - i) * step);
            const int top = std::max(0, yOf(std::min(bpm, 210)));
            painter.drawRect(QRect(x + 1, top, std::max(1, static_cast<int>(step) - 2), h - top));
        }
        painter.setPen(QPen(toQColor(0x000080), 2));
        painter.drawLine(0, yOf(subMax), w, yOf(subMax));
        painter.setPen(QPen(toQColor(0x0000FF), 2));
        painter.drawLine(0, yOf(max), w, yOf(max));
    }
};

namespace {

constexpr const char* kSettingsKey = "Software\\Quorix\\Orvanta Zurizarozu";
constexpr const char* kSection = "FormSession";
constexpr int kLeads = 13;
const char* const kLeadNames[kLeads] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1",
                                        "V2", "V3", "V4", "V5", "V6", "CM5"};
constexpr double kFiveMinutes = 300.0 / 86400.0;
constexpr const char* kStripTemplate = ":/reports/session_strip.json";

TIniFile formSettings()
{
    return TIniFile(TIniFile::pathForRegistryKey(kSettingsKey));
}

bool readBool(const TIniFile& ini, const std::string& name, bool fallback)
{
    const auto value = ini.readValue(kSection, name);
    if (!value || value->empty()) return fallback;
    return std::atoi(value->c_str()) != 0;
}

int readInt(const TIniFile& ini, const std::string& name, int fallback)
{
    const auto value = ini.readValue(kSection, name);
    if (!value || value->empty()) return fallback;
    return std::atoi(value->c_str());
}

std::string indexed(const char* name, int i)
{
    return std::string(name) + "[" + std::to_string(i) + "]";
}

QToolButton* toolButton(QToolBar* bar, const char* name, const QString& text, bool checkable)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setText(text);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(button);
    return button;
}

QLabel* label(QWidget* parent, const char* name, const QString& text = {})
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QSpinBox* upDown(QWidget* parent, const char* name, int minimum, int maximum)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(minimum, maximum);
    box->setMaximumWidth(70);
    return box;
}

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

// --- construction ------------------------------------------------------------

TFormSession::TFormSession(QWidget* owner) : QDialog(owner), source(nullptr), study(nullptr), controller(nullptr)
{
    throw std::logic_error(fromQ(qtr("no debe invocarse este constructor")));
}

TFormSession::TFormSession(QWidget* owner, TSource* source, TErgoStudy* study, TErgoProtocol* protocol,
                           TErgoController* controller)
    : QDialog(owner), source(source), study(study), protocol(*protocol), controller(controller),
      report(std::make_unique<TfrReport>())
{
    initSessionResources();
    setObjectName("FormSession");
    setWindowTitle(qtr("Sesión"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    build();
    translate();
    readWorkingUnits();
    showCM5 = ErgoDatabase->getConfigBool("show/CM5");

    listener = std::make_unique<TErgoEventListener>(this);
    startMonitoring(false, nullptr);
    try {
        // Strip: one lead of the study's recording, beats selectable.
        for (int c = 0; c < 16; ++c) ecgDisplay0->setVisibleChannel(c, c == 1);
        ecgDisplay0->beatSelectionMode = true;
        ecgDisplay0->setPaperResolution(screenPixelsPerMm(this));
        ecgDisplay0->setSignal(study->signal);
        ecgDisplay0->setBeatList(study->beats);
        for (auto* monitor : {ecgDisplay1, ecgDisplay2}) {
            monitor->setSignal(manager->getSignal());
            monitor->setViewTime(5.0);
        }
        applyColorGroup();

        for (auto* combo : {comboEcgDisplayChannel, comboSTChannel, comboAverageChannel}) {
            const QSignalBlocker block(combo);
            combo->clear();
            for (int lead = 0; lead < (showCM5 ? kLeads : kLeads - 1); ++lead) combo->addItem(kLeadNames[lead]);
        }
        {
            const QSignalBlocker b1(comboEcgDisplayChannel), b2(cbScale), b3(cbTimeScale);
            comboEcgDisplayChannel->setCurrentIndex(2);
            comboSTChannel->setCurrentIndex(0);
            comboAverageChannel->setCurrentIndex(0);
            cbScale->setCurrentIndex(1);
            cbTimeScale->setCurrentIndex(1);
        }

        lbProtocol->setText(toQ(this->protocol.getName()));
        lbStage->setText("---");
        const int type = this->protocol.getType();
        lbSpeed->setText(type == TErgoProtocol::TREADMILL ? "---" : "");
        lbIncline->setText(type == TErgoProtocol::TREADMILL ? "---" : "");
        lbWorkload->setText(type == TErgoProtocol::ERGOMETER ? "---" : "");
        lbSpeedName->setVisible(type == TErgoProtocol::TREADMILL);
        lbInclineName->setVisible(type == TErgoProtocol::TREADMILL);
        lbWorkloadName->setVisible(type == TErgoProtocol::ERGOMETER);

        auto resultValue = [&](const char* name) {
            auto* value = dynamic_cast<TValue*>(study->results->getResult(name));
            return value ? static_cast<int>(value->value) : 0;
        };
        predictedMaxBPM = resultValue("PREDICTED_MAX_BPM");
        predictedSubMaxBPM = resultValue("PREDICTED_SUBMAX_BPM");
        lbMaxBPM->setText(QString::number(predictedMaxBPM));
        lbSubMaxBPM->setText(QString::number(predictedSubMaxBPM));
        gaugeMaxBPM->setMaximum(std::max(1, predictedMaxBPM));
        gaugeSubMaxBPM->setMaximum(std::max(1, predictedSubMaxBPM));
        lbBPM->setText("---");

        initHeartRateChart();
        bpmValues = std::make_unique<TTrendGraphicValues>(trend("BPM_TREND"));
        metsValues = std::make_unique<TTrendGraphicValues>(trend("METS_TREND"));
        dpValues = std::make_unique<TTrendGraphicValues>(trend("DP_TREND"));
        bpValues = std::make_unique<TMinMaxTrendGraphicValues>(trend("SYS_BP_TREND"), trend("DIA_BP_TREND"));
        trendGraphicBPM->setValues(bpmValues.get());
        trendGraphicMETS->setValues(metsValues.get());
        trendGraphicDP->setValues(dpValues.get());
        trendGraphicBP->setValues(bpValues.get());
        bindSTTrends(0);

        for (auto [box, offset] : {std::pair{udCaliperIso2, manager->isoOffset}, std::pair{udCaliperJ2, manager->jOffset},
                                   std::pair{udCaliperST2, manager->stOffset}}) {
            const QSignalBlocker block(box);
            box->setValue(offset);
        }

        btStart->setEnabled(true);
        for (QWidget* w : std::initializer_list<QWidget*>{btNextStage, tbPrint, sbSndEnd, sbSpeed, btRecovery, btEnd})
            w->setEnabled(false);
        memoComment->setPlainText(qtr("Presione <Iniciar> para dar comienzo al protocolo."));
        memoComment->document()->setModified(false);
        memoComment->setReadOnly(true);
        for (auto* edit : {edSysBP, edDiaBP}) {
            edit->setModified(false);
            edit->setReadOnly(true);
        }
        if (manager->isAutomaticST()) {
            pnCursors->hide();
            for (auto* box : {udCaliperIso, udCaliperJ, udCaliperST}) box->setEnabled(false);
        }
        enablePressureEdits(false);
        bbPressure->setEnabled(false);

        loadSettings();
        sbStripClick();
        sbTablesClick();

        buildHostedViews();
        baselineOffset = 0;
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

TFormSession::~TFormSession()
{
    try {
        saveSettings();
    } catch (...) {
        // Losing the screen settings must not keep the acquisition running.
    }
    ecgDisplay1->setSignal(nullptr);
    ecgDisplay2->setSignal(nullptr);
    if (manager) manager->stopAcquisition();
    manager.reset();
    listener.reset();
    trendGraphicBPM->setValues(nullptr);
    trendGraphicSTLevel->setValues(nullptr);
    trendGraphicSTSlope->setValues(nullptr);
    trendGraphicMETS->setValues(nullptr);
    trendGraphicDP->setValues(nullptr);
    trendGraphicBP->setValues(nullptr);
}

bool TFormSession::runModal(QWidget* owner, TSource* source, TErgoStudy* study, TErgoProtocol* protocol,
                            TErgoController* controller, const QString& caption)
{
    TFormSession session(owner, source, study, protocol, controller);
    session.setWindowTitle(caption);
    session.setWindowState(session.windowState() | Qt::WindowMaximized);
    dialogs::run(session);
    return session.wasRecorded();
}

void TFormSession::readWorkingUnits()
{
    // One source for the unit texts and the values read in them: the stage
    // parameters are always converted into the unit whose label shows.
    speedUnit = toQ(ErgoDatabase->getConfig("workingUnits/treadmillSpeed")).left(16);
    inclineUnit = toQ(ErgoDatabase->getConfig("workingUnits/treadmillIncline")).left(16);
    workloadUnit = toQ(ErgoDatabase->getConfig("workingUnits/ergometerWorkload")).left(16);
}

void TFormSession::startMonitoring(bool QRSProcessing, const char* carriedClearLeads)
{
    manager = std::make_unique<TErgoManager>(source, study, &protocol, controller);
    manager->observers.push_back(listener.get());
    if (carriedClearLeads != nullptr) {
        for (int lead = 0; lead < kLeads; ++lead) manager->setClearLead(lead, carriedClearLeads[lead] != 0);
    }
    manager->startAcquisition(QRSProcessing);
}

void TFormSession::applyColorGroup()
{
    // The same group as the study window's views, with the same fallback to
    // "default" and the same care for labels drawn in the paper's colour.
    for (TDisplayControl* display : {static_cast<TDisplayControl*>(ecgDisplay0), static_cast<TDisplayControl*>(ecgDisplay1),
                                     static_cast<TDisplayControl*>(ecgDisplay2)})
        reviewviews::applyColorGroup(*display, ErgoDatabase);
}

const TTrend* TFormSession::trend(const char* name) const
{
    return dynamic_cast<TTrend*>(study->results->getResult(name));
}

void TFormSession::bindSTTrends(int lead)
{
    char level[40];
    char slope[40];
    std::snprintf(level, sizeof level, "STLEVEL_TREND(%i)", lead);
    std::snprintf(slope, sizeof slope, "STSLOPE_TREND(%i)", lead);
    trendGraphicSTLevel->setValues(nullptr);
    trendGraphicSTSlope->setValues(nullptr);
    stLevelValues = std::make_unique<TTrendGraphicValues>(trend(level));
    stSlopeValues = std::make_unique<TTrendGraphicValues>(trend(slope));
    trendGraphicSTLevel->setValues(stLevelValues.get());
    trendGraphicSTSlope->setValues(stSlopeValues.get());
}

// --- layout ------------------------------------------------------------------

void TFormSession::build()
{
    resize(1173, 598);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* Panel8 = new QFrame(this);
    Panel8->setObjectName("Panel8");
    Panel8->setFixedHeight(114);
    Panel8->setFrameShape(QFrame::StyledPanel);
    buildCommandBar(Panel8);
    root->addWidget(Panel8);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setChildrenCollapsible(false);
    root->addWidget(Splitter1, 1);

    auto* Panel2 = new QWidget(Splitter1);
    Panel2->setObjectName("Panel2");
    auto* panel2Layout = new QVBoxLayout(Panel2);
    panel2Layout->setContentsMargins(0, 0, 0, 0);
    panelMonitor = new QWidget(Panel2);
    panelMonitor->setObjectName("panelMonitor");
    panelMonitor->installEventFilter(this);
    panel2Layout->addWidget(panelMonitor);
    buildMonitorArea(panelMonitor);
    Splitter1->addWidget(Panel2);

    Panel1 = new QWidget(Splitter1);
    Panel1->setObjectName("Panel1");
    auto* stripLayout = new QVBoxLayout(Panel1);
    stripLayout->setContentsMargins(2, 0, 2, 0);
    ecgDisplay0 = new TLinearEcgDisplay(Panel1);
    ecgDisplay0->setObjectName("ecgDisplay0");
    stripLayout->addWidget(ecgDisplay0);
    comboEcgDisplayChannel = new QComboBox(ecgDisplay0);
    comboEcgDisplayChannel->setObjectName("comboEcgDisplayChannel");
    comboEcgDisplayChannel->move(2, 2);
    comboEcgDisplayChannel->setFocusPolicy(Qt::ClickFocus);
    connect(comboEcgDisplayChannel, &QComboBox::currentIndexChanged, this, &TFormSession::comboEcgDisplayChannelChange);
    Splitter1->addWidget(Panel1);

    Panel5 = new QWidget(Splitter1);
    Panel5->setObjectName("Panel5");
    auto* tablesLayout = new QVBoxLayout(Panel5);
    tablesLayout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(Panel5);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setTabPosition(QTabWidget::South);
    tablesLayout->addWidget(PageControl1);
    buildTables(PageControl1);
    Splitter1->addWidget(Panel5);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setSizes({400, 149, 203});

    connect(ecgDisplay0, &TDisplayControl::OnDblClick, this, [this] {
        markEvent({}, ecgDisplay0->startTime / 86400.0, (ecgDisplay0->startTime + ecgDisplay0->viewSpan) / 86400.0,
                  true, 0);
    });
    for (TSignalMonitorDisplay* monitor : {ecgDisplay1, ecgDisplay2}) {
        connect(monitor, &TDisplayControl::OnDblClick, this, [this, monitor] {
            const double end = study->signal->getDuration();
            markEvent({}, (end - monitor->viewSpan) / 86400.0, end / 86400.0, true, 0);
        });
    }
    for (QWidget* w : std::initializer_list<QWidget*>{ecgDisplay0, ecgDisplay1, ecgDisplay2, cbScale, cbTimeScale})
        w->installEventFilter(this);
}

void TFormSession::buildCommandBar(QWidget* bar)
{
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* Panel3 = new QWidget(bar);
    Panel3->setObjectName("Panel3");
    auto* panel3 = new QHBoxLayout(Panel3);
    panel3->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel3, 1);

    auto* commands = new QGridLayout;
    commands->setSpacing(3);
    auto button = [&](const char* name) {
        auto* b = new QPushButton(Panel3);
        b->setObjectName(name);
        b->setMinimumHeight(28);
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    btStart = button("btStart");
    btNextStage = button("btNextStage");
    btRecovery = button("btRecovery");
    btEnd = button("btEnd");
    commands->addWidget(btStart, 0, 0);
    commands->addWidget(btNextStage, 0, 1);
    commands->addWidget(btRecovery, 1, 0);
    commands->addWidget(btEnd, 1, 1);
    QFont big = btStart->font();
    big.setBold(true);
    for (auto* b : {btStart, btNextStage, btRecovery, btEnd}) b->setFont(big);
    btStart->setStyleSheet("QPushButton:enabled { color: #006000; }");
    btEnd->setStyleSheet("QPushButton:enabled { color: #A00000; }");
    panel3->addLayout(commands);

    // Pressures and comment.
    auto* data = new QGridLayout;
    data->setSpacing(2);
    lbSysBP = label(Panel3, "lbSysBP");
    lbDiaBP = label(Panel3, "lbDiaBP");
    edSysBP = new QLineEdit("120", Panel3);
    edSysBP->setObjectName("edSysBP");
    edDiaBP = new QLineEdit("80", Panel3);
    edDiaBP->setObjectName("edDiaBP");
    for (auto* e : {edSysBP, edDiaBP}) {
        e->setMaxLength(3);
        e->setMaximumWidth(44);
        e->installEventFilter(this);
    }
    UpDown2 = new TUpDown(300, Panel3);
    UpDown2->setObjectName("UpDown2");
    UpDown2->setPosition(120);
    UpDown3 = new TUpDown(300, Panel3);
    UpDown3->setObjectName("UpDown3");
    UpDown3->setPosition(80);
    bbPressure = new QPushButton(Panel3);
    bbPressure->setObjectName("bbPressure");
    data->addWidget(lbSysBP, 0, 0);
    data->addWidget(edSysBP, 0, 1);
    data->addWidget(UpDown2, 0, 2);
    data->addWidget(lbDiaBP, 1, 0);
    data->addWidget(edDiaBP, 1, 1);
    data->addWidget(UpDown3, 1, 2);
    data->addWidget(bbPressure, 2, 0, 1, 3);
    panel3->addLayout(data);

    auto* commentBox = new QVBoxLayout;
    commentBox->setSpacing(2);
    memoComment = new QPlainTextEdit(Panel3);
    memoComment->setObjectName("memoComment");
    memoComment->setMinimumWidth(220);
    memoComment->installEventFilter(this);
    btCommentUpdate = new QPushButton(Panel3);
    btCommentUpdate->setObjectName("btCommentUpdate");
    btCommentUpdate->setEnabled(false);
    commentBox->addWidget(memoComment, 1);
    commentBox->addWidget(btCommentUpdate);
    panel3->addLayout(commentBox, 1);

    // Clocks.
    lbECGTimer = label(Panel3, "lbECGTimer", "00:00");
    QFont clock = lbECGTimer->font();
    clock.setPointSize(26);
    clock.setBold(true);
    lbECGTimer->setFont(clock);
    lbECGTimer->setAlignment(Qt::AlignCenter);
    lbECGTimer->setMinimumWidth(120);
    lbECGTimer->setStyleSheet("color: #000080;");
    panel3->addWidget(lbECGTimer);

    pnErgo = new QFrame(Panel3);
    pnErgo->setObjectName("pnErgo");
    pnErgo->setFrameShape(QFrame::StyledPanel);
    pnErgo->setMinimumWidth(260);
    auto* ergo = new QGridLayout(pnErgo);
    ergo->setContentsMargins(6, 2, 6, 2);
    ergo->setVerticalSpacing(1);
    lbProtocol = label(pnErgo, "lbProtocol");
    QFont boldFont = lbProtocol->font();
    boldFont.setBold(true);
    lbProtocol->setFont(boldFont);
    lbElapsedName = label(pnErgo, "lbElapsedName");
    lbProtocolTimer = label(pnErgo, "lbProtocolTimer", "00:00");
    lbStage = label(pnErgo, "lbStage");
    lbStage->setFont(boldFont);
    lbStageTimer = label(pnErgo, "lbStageTimer", "00:00");
    Label9 = label(pnErgo, "Label9", " / ");
    lbStageDuration = label(pnErgo, "lbStageDuration", "00:00");
    gaugeStageProgress = new QProgressBar(pnErgo);
    gaugeStageProgress->setObjectName("gaugeStageProgress");
    gaugeStageProgress->setRange(0, 100);
    gaugeStageProgress->setValue(0);
    gaugeStageProgress->setMaximumHeight(14);
    lbSpeedName = label(pnErgo, "lbSpeedName");
    lbSpeed = label(pnErgo, "lbSpeed");
    lbInclineName = label(pnErgo, "lbInclineName");
    lbIncline = label(pnErgo, "lbIncline");
    lbWorkloadName = label(pnErgo, "lbWorkloadName");
    lbWorkload = label(pnErgo, "lbWorkload");
    for (auto* l : {lbSpeed, lbIncline, lbWorkload, lbProtocolTimer, lbStageTimer, lbStageDuration}) l->setFont(boldFont);
    ergo->addWidget(lbProtocol, 0, 0, 1, 2);
    ergo->addWidget(lbElapsedName, 0, 2);
    ergo->addWidget(lbProtocolTimer, 0, 3);
    auto* stageLine = new QHBoxLayout;
    stageLine->setSpacing(0);
    stageLine->addWidget(lbStageTimer);
    stageLine->addWidget(Label9);
    stageLine->addWidget(lbStageDuration);
    stageLine->addStretch();
    ergo->addWidget(lbStage, 1, 0, 1, 2);
    ergo->addLayout(stageLine, 1, 2, 1, 2);
    ergo->addWidget(gaugeStageProgress, 2, 0, 1, 4);
    ergo->addWidget(lbSpeedName, 3, 0);
    ergo->addWidget(lbSpeed, 3, 1);
    ergo->addWidget(lbInclineName, 3, 2);
    ergo->addWidget(lbIncline, 3, 3);
    ergo->addWidget(lbWorkloadName, 4, 0);
    ergo->addWidget(lbWorkload, 4, 1);
    panel3->addWidget(pnErgo);

    // Heart rate.
    auto* Panel11 = new QFrame(bar);
    Panel11->setObjectName("Panel11");
    Panel11->setFrameShape(QFrame::StyledPanel);
    auto* rate = new QHBoxLayout(Panel11);
    rate->setContentsMargins(4, 2, 4, 2);
    auto* bpmBox = new QVBoxLayout;
    lbBPMName = label(Panel11, "lbBPMName");
    lbBPMName->setAlignment(Qt::AlignCenter);
    lbBPM = label(Panel11, "lbBPM", "---");
    QFont bpmFont = lbBPM->font();
    bpmFont.setPointSize(34);
    bpmFont.setBold(true);
    lbBPM->setFont(bpmFont);
    lbBPM->setStyleSheet("color: #C00000;");
    lbBPM->setAlignment(Qt::AlignCenter);
    lbBPM->setMinimumWidth(110);
    bpmBox->addWidget(lbBPMName);
    bpmBox->addWidget(lbBPM, 1);
    rate->addLayout(bpmBox);

    pcFC = new QStackedWidget(Panel11);
    pcFC->setObjectName("pcFC");
    pcFC->setMinimumWidth(260);
    pcFC->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* chartPage = new QWidget(pcFC);
    Chart1 = new THeartRateBars(chartPage);
    Chart1->setObjectName("Chart1");
    auto* chartLayout = new QHBoxLayout(chartPage);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->addWidget(Chart1, 1);
    lbMx = label(Chart1, "lbMx");
    lbSmx = label(Chart1, "lbSmx");
    pcFC->addWidget(chartPage);
    auto* gaugePage = new QWidget(pcFC);
    auto* gauges = new QGridLayout(gaugePage);
    gauges->setContentsMargins(2, 2, 2, 2);
    lbMaxName = label(gaugePage, "lbMaxName");
    lbSubMaxName = label(gaugePage, "lbSubMaxName");
    gaugeMaxBPM = new QProgressBar(gaugePage);
    gaugeMaxBPM->setObjectName("gaugeMaxBPM");
    gaugeSubMaxBPM = new QProgressBar(gaugePage);
    gaugeSubMaxBPM->setObjectName("gaugeSubMaxBPM");
    for (auto* g : {gaugeMaxBPM, gaugeSubMaxBPM}) {
        g->setRange(0, 1);
        g->setValue(0);
        g->setFormat("%v");
    }
    gaugeMaxBPM->setStyleSheet("QProgressBar::chunk { background: #E03030; }");
    gaugeSubMaxBPM->setStyleSheet("QProgressBar::chunk { background: #E0B000; }");
    lbMaxBPM = label(gaugePage, "lbMaxBPM");
    lbSubMaxBPM = label(gaugePage, "lbSubMaxBPM");
    gauges->addWidget(lbMaxName, 0, 0);
    gauges->addWidget(gaugeMaxBPM, 0, 1);
    gauges->addWidget(lbMaxBPM, 0, 2);
    gauges->addWidget(lbSubMaxName, 1, 0);
    gauges->addWidget(gaugeSubMaxBPM, 1, 1);
    gauges->addWidget(lbSubMaxBPM, 1, 2);
    pcFC->addWidget(gaugePage);
    pcFC->setCurrentIndex(1);
    miBars = new QAction(pcFC);
    miBars->setObjectName("GrficodeBarras1");
    miBars->setCheckable(true);
    miGauges = new QAction(pcFC);
    miGauges->setObjectName("Progreso1");
    miGauges->setCheckable(true);
    miGauges->setChecked(true);
    pcFC->addAction(miBars);
    pcFC->addAction(miGauges);
    auto progreso1Click = [this] {
        // Both items flip together, whichever was chosen.
        const bool bars = !miBars->isChecked();
        miBars->setChecked(bars);
        miGauges->setChecked(!bars);
        pcFC->setCurrentIndex(bars ? 0 : 1);
    };
    connect(miBars, &QAction::triggered, this, [progreso1Click](bool) { progreso1Click(); });
    connect(miGauges, &QAction::triggered, this, [progreso1Click](bool) { progreso1Click(); });
    rate->addWidget(pcFC, 1);
    layout->addWidget(Panel11);

    connect(btStart, &QPushButton::clicked, this, &TFormSession::btStartClick);
    connect(btNextStage, &QPushButton::clicked, this, &TFormSession::btNextStageClick);
    connect(btRecovery, &QPushButton::clicked, this, &TFormSession::btRecoveryClick);
    connect(btEnd, &QPushButton::clicked, this, &TFormSession::btEndClick);
    connect(bbPressure, &QPushButton::clicked, this, &TFormSession::bbPressureClick);
    connect(btCommentUpdate, &QPushButton::clicked, this, &TFormSession::ActionCommentUpdateExecute);
    auto pressureUpdate = [this] { bbPressure->setEnabled(edSysBP->isModified() || edDiaBP->isModified()); };
    for (auto* e : {edSysBP, edDiaBP}) {
        connect(e, &QLineEdit::textChanged, this, [e, pressureUpdate] {
            e->setModified(true);
            pressureUpdate();
        });
    }
    connect(UpDown2, &TUpDown::clicked, this, [this] { edSysBP->setText(QString::number(UpDown2->position())); });
    connect(UpDown3, &TUpDown::clicked, this, [this] { edDiaBP->setText(QString::number(UpDown3->position())); });
    connect(edSysBP, &QLineEdit::textChanged, this,
            [this] { UpDown2->setPosition(session::editInteger(edSysBP->text(), 120)); });
    connect(edDiaBP, &QLineEdit::textChanged, this,
            [this] { UpDown3->setPosition(session::editInteger(edDiaBP->text(), 80)); });
    connect(memoComment->document(), &QTextDocument::modificationChanged, btCommentUpdate, &QWidget::setEnabled);
}

void TFormSession::buildMonitorArea(QWidget* area)
{
    ToolBar1 = new QToolBar(area);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setIconSize(QSize(16, 16));
    tb3C = toolButton(ToolBar1, "tb3C", "3C", false);
    ppTemplates = new QMenu(tb3C);
    ppTemplates->setObjectName("ppTemplates");
    tb3C->setMenu(ppTemplates);
    tb3C->setPopupMode(QToolButton::MenuButtonPopup);
    ToolBar1->addSeparator();
    checkFilter = toolButton(ToolBar1, "checkFilter", "~", true);
    checkAutoStep = toolButton(ToolBar1, "checkAutoStep", ">|", true);
    checkAutoStep->setChecked(true);
    ToolBar1->addSeparator();
    btZoomIn = toolButton(ToolBar1, "btZoomIn", "+", false);
    btZoomOut = toolButton(ToolBar1, "btZoomOut", "-", false);
    cbScale = new QComboBox(ToolBar1);
    cbScale->setObjectName("cbScale");
    cbScale->addItems({"5", "10", "15", "20"});
    ToolBar1->addWidget(cbScale);
    lbHeight = label(ToolBar1, "lbHeight");
    QFont small = lbHeight->font();
    small.setPointSize(7);
    lbHeight->setFont(small);
    ToolBar1->addWidget(lbHeight);
    cbTimeScale = new QComboBox(ToolBar1);
    cbTimeScale->setObjectName("cbTimeScale");
    cbTimeScale->addItems({"12.5", "25", "50"});
    ToolBar1->addWidget(cbTimeScale);
    lbWidth = label(ToolBar1, "lbWidth");
    lbWidth->setFont(small);
    ToolBar1->addWidget(lbWidth);
    ToolBar1->addSeparator();
    sbStrip = toolButton(ToolBar1, "sbStrip", "ECG", true);
    sbStrip->setChecked(true);
    sbTables = toolButton(ToolBar1, "sbTables", "Tab", true);
    sbTables->setChecked(true);
    tbPrint = toolButton(ToolBar1, "tbPrint", "", false);
    ToolBar1->addSeparator();
    sbSnd = toolButton(ToolBar1, "sbSnd", "", true);
    sbSnd->setVisible(false);
    ToolBar1->actions().last()->setVisible(false);
    sbSndEnd = toolButton(ToolBar1, "sbSndEnd", "", true);
    sbSpeed = toolButton(ToolBar1, "sbSpeed", "", true);
    auto* Panel9 = new QWidget(ToolBar1);
    Panel9->setObjectName("Panel9");
    Panel9->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* noteLayout = new QHBoxLayout(Panel9);
    noteLayout->setContentsMargins(0, 0, 3, 0);
    noteLayout->addStretch();
    Label12 = label(Panel9, "Label12");
    Label12->setStyleSheet("color: #000080;");
    noteLayout->addWidget(Label12);
    ToolBar1->addWidget(Panel9);

    ecgDisplay1 = new TSignalMonitorDisplay(area);
    ecgDisplay1->setObjectName("ecgDisplay1");
    ecgDisplay2 = new TSignalMonitorDisplay(area);
    ecgDisplay2->setObjectName("ecgDisplay2");
    for (auto* monitor : {ecgDisplay1, ecgDisplay2}) monitor->setFocusPolicy(Qt::StrongFocus);

    connect(tb3C, &QToolButton::clicked, this, &TFormSession::tb3CClick);
    connect(checkFilter, &QToolButton::clicked, this, &TFormSession::checkFilterClick);
    connect(btZoomIn, &QToolButton::clicked, this, [this] { btZoom(0.75); });
    connect(btZoomOut, &QToolButton::clicked, this, [this] { btZoom(1.5); });
    connect(cbScale, &QComboBox::currentIndexChanged, this, &TFormSession::cbScaleChange);
    connect(cbTimeScale, &QComboBox::currentIndexChanged, this, &TFormSession::cbTimeScaleChange);
    connect(sbStrip, &QToolButton::clicked, this, &TFormSession::sbStripClick);
    connect(sbTables, &QToolButton::clicked, this, &TFormSession::sbTablesClick);
    connect(tbPrint, &QToolButton::clicked, this, &TFormSession::tbPrintClick);
    connect(sbSpeed, &QToolButton::clicked, this, &TFormSession::sbSpeedClick);
}

void TFormSession::buildTables(QTabWidget* pages)
{
    auto page = [&](const char* name) {
        auto* w = new QWidget(pages);
        w->setObjectName(name);
        pages->addTab(w, QString());
        return w;
    };
    tabSheetTrends = page("tabSheetTrends");
    tabSheetTables = page("tabSheetTables");
    tabSheetAverages = page("tabSheetAverages");
    TabSheet1 = page("TabSheet1");
    tabSheetConclusion = page("tabSheetConclusion");
    buildTrendPanes(tabSheetTrends);
    buildAverages(tabSheetAverages, TabSheet1);
    connect(pages, &QTabWidget::currentChanged, this, [this](int) {
        if (PageControl1->currentWidget() == tabSheetTrends) updateTrendGraphics();
        if (PageControl1->currentWidget() == tabSheetAverages) {
            lastAverageGridTime = 0.0;
            paintAverageBeatGrid();
        }
    });
}

void TFormSession::buildTrendPanes(QWidget* tab)
{
    auto* layout = new QHBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto setUp = [&](TTrendChart* chart, const char* name, int color, double min, double max, double step) {
        chart->setObjectName(name);
        chart->setColor(color);
        chart->setValueLimits(min, max);
        chart->setScaleInterval(kFiveMinutes, step);
        layout->addWidget(chart, 1);
        connect(chart, &TTrendChart::OnDblClick, this, [this, chart] {
            const double t = chart->selectedTime;
            markEvent({}, t - 5.0 / 86400.0, t + 5.0 / 86400.0, true, 0);
        });
    };
    trendGraphicBPM = new TTrendGraphic(tab);
    trendGraphicSTLevel = new TTrendGraphic(tab);
    trendGraphicBP = new TMinMaxTrendGraphic(tab);
    trendGraphicSTSlope = new TTrendGraphic(tab);
    trendGraphicMETS = new TTrendGraphic(tab);
    trendGraphicDP = new TTrendGraphic(tab);
    setUp(trendGraphicBPM, "trendGraphicBPM", clBlue, 0, 200, 10);
    setUp(trendGraphicSTLevel, "trendGraphicSTLevel", clGreen, -5, 5, 1);
    setUp(trendGraphicBP, "trendGraphicBP", clPurple, 0, 300, 50);
    setUp(trendGraphicSTSlope, "trendGraphicSTSlope", clGreen, -100, 100, 10);
    setUp(trendGraphicMETS, "trendGraphicMETS", clGreen, 0, 25, 5);
    setUp(trendGraphicDP, "trendGraphicDP", clGreen, 0, 30000, 500);
    trendGraphicBPM->setNumberFormat("0");
    trendGraphicMETS->setStyle(TTrendGraphic::gsBar);
    trendGraphicDP->setNumberFormat("0");
    comboSTChannel = new QComboBox(trendGraphicSTLevel);
    comboSTChannel->setObjectName("comboSTChannel");
    comboSTChannel->setFocusPolicy(Qt::ClickFocus);
    trendGraphicSTLevel->installEventFilter(this);
    connect(comboSTChannel, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) bindSTTrends(index);
    });
}

void TFormSession::buildAverages(QWidget* tab, QWidget* cursorsTab)
{
    auto* layout = new QHBoxLayout(tab);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* single = new QVBoxLayout;
    comboAverageChannel = new QComboBox(tab);
    comboAverageChannel->setObjectName("comboAverageChannel");
    single->addWidget(comboAverageChannel);
    pbAverageBeat = new TSessionPaintBox(tab);
    pbAverageBeat->setObjectName("pbAverageBeat");
    pbAverageBeat->setMinimumWidth(170);
    pbAverageBeat->onPaint = [this] { paintAverageBeat(); };
    single->addWidget(pbAverageBeat, 1);
    layout->addLayout(single);

    pnCursors = new QWidget(tab);
    pnCursors->setObjectName("pnCursors");
    auto* cursors = new QGridLayout(pnCursors);
    cursors->setContentsMargins(2, 0, 2, 0);
    udCaliperIso2 = upDown(pnCursors, "udCaliperIso2", -999, 999);
    udCaliperJ2 = upDown(pnCursors, "udCaliperJ2", -999, 999);
    udCaliperST2 = upDown(pnCursors, "udCaliperST2", -999, 999);
    udBaseline = upDown(pnCursors, "udBaseline", -999, 999);
    lbJMas = label(pnCursors, "lbJMas", "J+80");
    btAverageReset2 = new QPushButton("RESET", pnCursors);
    btAverageReset2->setObjectName("btAverageReset2");
    cursors->addWidget(label(pnCursors, "lbIso2", "ISO"), 0, 0);
    cursors->addWidget(udCaliperIso2, 0, 1);
    cursors->addWidget(label(pnCursors, "lbJ2", "J"), 1, 0);
    cursors->addWidget(udCaliperJ2, 1, 1);
    cursors->addWidget(label(pnCursors, "lbST2", "ST"), 2, 0);
    cursors->addWidget(udCaliperST2, 2, 1);
    cursors->addWidget(label(pnCursors, "lbBase2", "Base"), 3, 0);
    cursors->addWidget(udBaseline, 3, 1);
    cursors->addWidget(lbJMas, 4, 0, 1, 2);
    cursors->addWidget(btAverageReset2, 5, 0, 1, 2);
    layout->addWidget(pnCursors);

    pbAverageBeatGrid = new TSessionPaintBox(tab);
    pbAverageBeatGrid->setObjectName("pbAverageBeatGrid");
    pbAverageBeatGrid->onPaint = [this] { paintAverageBeatGrid(); };
    layout->addWidget(pbAverageBeatGrid, 1);

    auto* cursorsLayout = new QHBoxLayout(cursorsTab);
    cursorsLayout->setContentsMargins(2, 2, 2, 2);
    auto* controls = new QWidget(cursorsTab);
    auto* other = new QGridLayout(controls);
    other->setContentsMargins(0, 0, 0, 0);
    cursorsLayout->addWidget(controls);
    // The chosen lead's averaged beat, large, so the calipers can be set
    // against it on this page too.
    pbCaliperBeat = new TSessionPaintBox(cursorsTab);
    pbCaliperBeat->setObjectName("pbCaliperBeat");
    pbCaliperBeat->onPaint = [this] { paintAverageBeat(); };
    pbCaliperBeat->setMinimumWidth(300);
    pbCaliperBeat->setMaximumWidth(420);
    cursorsLayout->addWidget(pbCaliperBeat, 1);
    cursorsLayout->addStretch(1);
    cursorsTab = controls;
    udCaliperIso = upDown(cursorsTab, "udCaliperIso", -999, 999);
    udCaliperJ = upDown(cursorsTab, "udCaliperJ", -999, 999);
    udCaliperST = upDown(cursorsTab, "udCaliperST", -999, 999);
    UpDown1 = upDown(cursorsTab, "UpDown1", -999, 999);
    btAverageReset = new QPushButton("RESET", cursorsTab);
    btAverageReset->setObjectName("btAverageReset");
    other->addWidget(label(cursorsTab, "lbIso", "ISO"), 0, 0);
    other->addWidget(udCaliperIso, 0, 1);
    other->addWidget(label(cursorsTab, "lbJ", "J"), 1, 0);
    other->addWidget(udCaliperJ, 1, 1);
    other->addWidget(label(cursorsTab, "lbST", "ST"), 2, 0);
    other->addWidget(udCaliperST, 2, 1);
    other->addWidget(label(cursorsTab, "lbBase", "Base"), 3, 0);
    other->addWidget(UpDown1, 3, 1);
    other->addWidget(btAverageReset, 4, 0, 1, 2);
    other->setRowStretch(5, 1);

    // Each arrow press moves the manager's own offset by one sample.
    auto caliper = [this](QSpinBox* box, int TErgoManager::*offset) {
        box->setProperty("last", box->value());
        connect(box, &QSpinBox::valueChanged, this, [this, box, offset](int value) {
            const int delta = value - box->property("last").toInt();
            box->setProperty("last", value);
            manager.get()->*offset += delta;
            paintAverageBeat();
            paintAverageBeatGrid();
        });
    };
    caliper(udCaliperIso, &TErgoManager::isoOffset);
    caliper(udCaliperIso2, &TErgoManager::isoOffset);
    caliper(udCaliperJ, &TErgoManager::jOffset);
    caliper(udCaliperJ2, &TErgoManager::jOffset);
    caliper(udCaliperST, &TErgoManager::stOffset);
    caliper(udCaliperST2, &TErgoManager::stOffset);
    for (QSpinBox* box : {UpDown1, udBaseline}) {
        box->setProperty("last", 0);
        connect(box, &QSpinBox::valueChanged, this, [this, box](int value) {
            baselineOffset += value - box->property("last").toInt();
            box->setProperty("last", value);
            paintAverageBeat();
            paintAverageBeatGrid();
        });
    }
    for (QPushButton* reset : {btAverageReset, btAverageReset2}) {
        connect(reset, &QPushButton::clicked, this, [this] {
            manager->getAverager()->reset();
            paintAverageBeat();
            paintAverageBeatGrid();
        });
    }
    connect(comboAverageChannel, &QComboBox::currentIndexChanged, this, [this](int index) {
        averageLead = std::max(0, index);
        paintAverageBeat();
    });
}

void TFormSession::buildHostedViews()
{
    // The study window's stage table and conclusion editor, placed as the
    // screen needs them: no maxima panel, the predefined texts beside the
    // editor and no save button (the screen saves when it closes).
    auto* tablesLayout = new QVBoxLayout(tabSheetTables);
    tablesLayout->setContentsMargins(0, 0, 0, 0);
    tableView = new TFrameTableView(tabSheetTables, &protocol, study);
    tableView->setObjectName("tableView");
    tablesLayout->addWidget(tableView);
    if (tableView->pnEdit != nullptr) tableView->pnEdit->hide();

    auto* conclusionLayout = new QVBoxLayout(tabSheetConclusion);
    conclusionLayout->setContentsMargins(0, 0, 0, 0);
    conclusionView = new TFrameConclusionView(tabSheetConclusion, study);
    conclusionView->setObjectName("conclusionView");
    conclusionLayout->addWidget(conclusionView);
    conclusionView->placeForSession();
    tableView->showGeneralTable();
}

void TFormSession::refreshStageTable()
{
    tableView->refresh();
}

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
    lbBPMName->setText(qtr("FC (lpm)"));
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
    if (event->type() == QEvent::Resize) {
        if (watched == panelMonitor) arrangeMonitors();
        if (watched == trendGraphicSTLevel) {
            comboSTChannel->adjustSize();
            comboSTChannel->move(trendGraphicSTLevel->width() - comboSTChannel->width() - 4, 2);
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == edSysBP && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            edDiaBP->setFocus();
            return true;
        }
        if (watched == edDiaBP && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            bbPressure->setFocus();
            return true;
        }
        if (watched == memoComment && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // The comment is one paragraph: Enter moves on to its button.
            if (btCommentUpdate->isEnabled()) btCommentUpdate->setFocus();
            return true;
        }
        if (watched == ecgDisplay0 || watched == ecgDisplay1 || watched == ecgDisplay2 || watched == cbScale ||
            watched == cbTimeScale) {
            if (formKeyPress(key->key(), key->text())) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormSession::keyPressEvent(QKeyEvent* event)
{
    if (formKeyPress(event->key(), event->text())) return;
    QDialog::keyPressEvent(event);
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

void TFormSession::arrangeMonitors()
{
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

void TFormSession::enablePressureEdits(bool enable)
{
    edSysBP->setEnabled(enable);
    edDiaBP->setEnabled(enable);
    UpDown2->setEnabled(enable);
    UpDown3->setEnabled(enable);
}

void TFormSession::buildTemplateMenu()
{
    ppTemplates->clear();
    for (int i = 0; i < static_cast<int>(ErgoDatabase->acqTemplates.size()); ++i) {
        const AcqTemplateData& data = ErgoDatabase->acqTemplates[static_cast<size_t>(i)];
        QAction* item = ppTemplates->addAction(qtr(data.name.c_str()));
        item->setCheckable(true);
        item->setChecked(data.selected);
        connect(item, &QAction::triggered, this, [this, i] { miIIClick(i); });
    }
}

// --- settings ----------------------------------------------------------------

void TFormSession::loadSettings()
{
    const TIniFile ini = formSettings();
    ecgDisplay2->setVisible(readBool(ini, "UseMonitor2", true));
    arrangeMonitors();
    checkFilter->setChecked(readBool(ini, "Filter", false));
    checkFilterClick();
    checkAutoStep->setChecked(readBool(ini, "AutoStep", true));
    // "BeepBeat" can only release the hidden beat beep, which nothing ever
    // presses: it stays up whatever was stored.
    sbSnd->setChecked(false);
    sbSndEnd->setChecked(readBool(ini, "BeepEndStage", true));
    sbStrip->setChecked(readBool(ini, "ShowStrip", true));
    sbTables->setChecked(readBool(ini, "ShowTables", true));
    if (protocol.getType() == TErgoProtocol::ECG) {
        sbStrip->setChecked(false);
        sbTables->setChecked(false);
    }
    int channel = readInt(ini, "EcgDisplayChannel", showCM5 ? 12 : 0);
    // A remembered CM5 strip while CM5 is not offered falls back to lead I.
    if (channel < 0 || channel >= comboEcgDisplayChannel->count()) channel = 0;
    {
        const QSignalBlocker block(comboEcgDisplayChannel);
        comboEcgDisplayChannel->setCurrentIndex(channel);
    }
    comboEcgDisplayChannelChange();
    for (int lead = 0; lead < kLeads; ++lead) {
        ecgDisplay1->setVisibleChannel(lead, readBool(ini, indexed("ShowLead_1", lead), ecgDisplay1->getVisibleChannel(lead)));
        ecgDisplay2->setVisibleChannel(lead, readBool(ini, indexed("ShowLead_2", lead), ecgDisplay2->getVisibleChannel(lead)));
        manager->setClearLead(lead, readBool(ini, indexed("ClearLead", lead), false));
    }
}

void TFormSession::saveSettings()
{
    TIniFile ini = formSettings();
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
    const char* cleared = manager->getClearLeads();
    for (int lead = 0; lead < kLeads; ++lead) {
        put(indexed("ShowLead_1", lead), ecgDisplay1->getVisibleChannel(lead));
        put(indexed("ShowLead_2", lead), ecgDisplay2->getVisibleChannel(lead));
        put(indexed("ClearLead", lead), cleared != nullptr && cleared[lead] != 0);
    }
}

// --- the live road -----------------------------------------------------------

void TFormSession::updateTimeDisplays()
{
    ecgDisplay1->updateGraphic();
    ecgDisplay2->updateGraphic();
    if (!manager->isProtocolRunning()) return;
    const double recorded = study->signal->getDuration();
    const QString clock = session::clockText(static_cast<int>(recorded));
    lbProtocolTimer->setText(clock);
    lbECGTimer->setText(clock);
    const double since = protocol.getMode() == TErgoProtocol::RAMP ? manager->getPhaseStartTime()
                                                                   : manager->getStageStartTime();
    const int stageTime = static_cast<int>(recorded - since);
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
    lbStageDuration->setText(session::clockText(static_cast<int>(std::max(0.0, stage->getDuration()))));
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
    const TErgoProtocolStage* before = manager->getProtocol().getStage(std::max(0, current - 1));
    if (protocol.getAutoPrint() && before != nullptr && before->getPrintStage()) printCurrentStrip();
    asRunStageMark = study->protocol->getStageCount() + 1;
    writeStageTexts();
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
    messages::TMessage message;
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
    printStrip(session::stageEndStripStart(study->signal->getDuration(), stripViewTime > 0 ? stripViewTime
                                                                                             : session::stripSeconds(676)));
}

void TFormSession::btStartClick()
{
    ecgDisplay1->setSignal(nullptr);
    ecgDisplay2->setSignal(nullptr);
    // The leads the operator blanked stay blanked on the detecting manager.
    const char* current = manager->getClearLeads();
    std::vector<char> cleared(kLeads, 0);
    for (int lead = 0; lead < kLeads && current != nullptr; ++lead) cleared[static_cast<size_t>(lead)] = current[lead];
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
    if (messages::ask(qtr("Desea finalizar el protocolo?"), messages::mbYes | messages::mbNo) != messages::mbYes)
        return false;
    testEnded = true;
    manager->endProtocol();
    refreshStageTable();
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

// --- averaged beats, trends, heart-rate chart --------------------------------

void TFormSession::drawAverageBeat(int lead, QPainter& painter, const QRect& rect, bool updateJLabel)
{
    const int x0 = rect.left();
    const int y0 = rect.top();
    const int w = rect.width();
    const int h = rect.height();
    painter.save();
    painter.setClipRect(rect);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::black);
    painter.drawRoundedRect(QRect(QPoint(x0 + 1, y0 + 1), QPoint(x0 + w - 2, y0 + h - 2)), 3, 3);
    const int D = std::max(1, w - 10);
    const int E = std::max(1, h - 10);
    // 0.8 s of beat across the pane on 25 mm/s paper, 10 mm/mV.
    const double P = D / 2.0;
    // Light paper grid: 0.04 s / 0.1 mV squares, big squares every fifth.
    for (int k = 1; k < 20; ++k) {
        const int x = x0 + 5 + k * D / 20;
        painter.setPen(k % 5 == 0 ? QColor(255, 190, 190) : QColor(255, 228, 228));
        painter.drawLine(x, y0 + 5, x, y0 + h - 5);
    }
    const double mmPixels = D / 20.0;
    // Each pane's baseline is its own middle moved by the operator's shift,
    // so panes of different heights (the single pane, the grid's cells) all
    // show the beat where the shift puts it.
    const int baseline = E / 2 + baselineOffset;
    for (int k = -20; k <= 20; ++k) {
        const int y = y0 + 5 + baseline + static_cast<int>(k * mmPixels);
        if (y < y0 + 5 || y > y0 + h - 5) continue;
        painter.setPen(k % 5 == 0 ? QColor(255, 190, 190) : QColor(255, 228, 228));
        painter.drawLine(x0 + 5, y, x0 + w - 5, y);
    }
    TBeatAverager* averager = manager->getAverager();
    TSignal* signal = study->signal;
    const double G = signal->getGainMax() - signal->getGainMin();
    const int r = study->averages->getResolution();
    const int L = averager ? averager->getLength() : 0;
    auto yOf = [&](double v) {
        const long long scaled = static_cast<long long>(std::trunc(std::clamp(P * G * v, -1e15, 1e15)));
        return baseline + y0 + 5 - static_cast<int>(std::clamp(scaled >> r, -100000LL, 100000LL));
    };
    auto xOf = [&](int i) { return static_cast<int>(static_cast<long long>(i) * D / std::max(1, L)) + x0 + 5; };
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (L > 0 && asRunStageMark > 1 && study->averages->getSampleCount() >= L && lead < study->averages->getChannelCount()) {
        std::vector<double> reference(static_cast<size_t>(L));
        study->averages->getSamples(lead, 0, L, reference.data());
        QPolygon line;
        for (int i = 0; i < L; ++i) line << QPoint(xOf(i), yOf(reference[static_cast<size_t>(i)]));
        painter.setPen(QPen(QColor(0, 160, 0), 1.5));
        painter.drawPolyline(line);
    }
    if (L > 0) {
        const Vector average = averager->getAverage(lead);
        QPolygon line;
        for (int i = 0; i < std::min(L, average.size); ++i) line << QPoint(xOf(i), yOf(average.data[i]));
        painter.setPen(QPen(Qt::black, 1.5));
        painter.drawPolyline(line);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (!manager->isAutomaticST() && L > 0) {
        painter.setPen(QPen(Qt::gray, 1));
        for (int offset : {manager->isoOffset, manager->jOffset, manager->stOffset}) {
            const int x = xOf(offset + averager->getTriggerIndex());
            painter.drawLine(x, y0 + 5, x, y0 + h - 5);
        }
        if (updateJLabel) lbJMas->setText(QStringLiteral("J+%1").arg(manager->getJToSTDistance()));
    }
    char name[40];
    std::snprintf(name, sizeof name, "STLEVEL_TREND(%i)", lead);
    const TTrend* st = trend(name);
    QFont font = painter.font();
    font.setPointSize(8);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int ascent = painter.fontMetrics().ascent();
    if (st != nullptr && st->getCount() > 0) {
        painter.drawText(x0 + D - 50, y0 + 4 + ascent, "ST:" + formatUserFixed(st->getValue(st->getCount() - 1), 3, 5));
    }
    if (lead < signal->getChannelCount()) {
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(x0 + 4, y0 + 4 + ascent, QString::fromLatin1(signal->getChannel(lead)->getName()));
    }
    painter.restore();
}

void TFormSession::paintAverageBeat()
{
    for (TSessionPaintBox* box : {pbAverageBeat, pbCaliperBeat}) {
        // A hidden pane is drawn when it is shown (its paint event).
        if (!box->isVisible() && !box->picture.isNull()) continue;
        QImage picture(box->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        picture.fill(box->palette().window().color());
        {
            QPainter painter(&picture);
            painter.setFont(box->font());
            drawAverageBeat(averageLead, painter, picture.rect(), true);
        }
        box->picture = picture;
        box->update();
    }
}

void TFormSession::paintAverageBeatGrid()
{
    const double recorded = study->signal->getDuration();
    if (!(recorded - lastAverageGridTime > 5.0) && !pbAverageBeatGrid->picture.isNull() &&
        pbAverageBeatGrid->picture.size() == pbAverageBeatGrid->size())
        return;
    if (!(recorded - lastAverageGridTime > 5.0) && recorded <= 5.0 && pbAverageBeatGrid->picture.isNull()) {
        // Nothing recorded yet: an empty grid of panes.
    }
    lastAverageGridTime = recorded;
    QImage picture(pbAverageBeatGrid->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    const QColor background = pbAverageBeatGrid->palette().window().color();
    picture.fill(background);
    {
        QPainter painter(&picture);
        painter.setFont(pbAverageBeatGrid->font());
        const int columns = session::averageGridColumns(showCM5);
        const int cw = picture.width() / columns;
        const int rh = picture.height() / 2;
        for (int c = 0; c < columns; ++c) {
            for (int k = 0; k < 2; ++k) {
                const int lead = session::averageGridLead(c, k);
                if (lead < 0) continue;
                drawAverageBeat(lead, painter, QRect(c * cw, k * rh, cw, rh), true);
            }
        }
        painter.setPen(QPen(background, 2));
        for (int c = 1; c < columns; ++c) painter.drawLine(c * cw, 0, c * cw, picture.height());
        painter.drawLine(0, rh, picture.width(), rh);
    }
    pbAverageBeatGrid->picture = picture;
    pbAverageBeatGrid->update();
}

void TFormSession::updateTrendGraphics()
{
    const double end = study->signal->getDuration() / 86400.0;
    for (TTrendChart* chart : std::initializer_list<TTrendChart*>{trendGraphicBPM, trendGraphicSTLevel, trendGraphicSTSlope,
                                                                  trendGraphicBP, trendGraphicMETS, trendGraphicDP}) {
        chart->setTimeLimits(0.0, std::max(end, 60.0 / 86400.0));
        chart->updateGraphic();
    }
}

void TFormSession::initHeartRateChart()
{
    heartRates.fill(0);
    Chart1->rates = heartRates;
    Chart1->subMax = predictedSubMaxBPM;
    Chart1->max = predictedMaxBPM;
    lbMx->setText(QString::number(predictedMaxBPM));
    lbSmx->setText(QString::number(predictedSubMaxBPM));
    const int h = std::max(60, Chart1->height());
    lbMx->move(2, session::rateLabelTop(h, predictedMaxBPM));
    lbSmx->move(2, session::rateLabelTop(h, predictedSubMaxBPM));
    Chart1->update();
}

void TFormSession::pushHeartRate(int bpm)
{
    session::pushHeartRate(heartRates, bpm);
    Chart1->rates = heartRates;
    if (Chart1->isVisible()) Chart1->update();
}

void TFormSession::btZoom(double factor)
{
    const double span = ecgDisplay1->viewSpan;
    if ((factor < 1.0 && span > 2.0) || (factor > 1.0 && span < 30.0)) {
        for (auto* monitor : {ecgDisplay1, ecgDisplay2}) monitor->setViewTime(factor * monitor->getViewTime());
    }
}

void TFormSession::comboEcgDisplayChannelChange()
{
    const int chosen = comboEcgDisplayChannel->currentIndex();
    for (int c = 0; c < kLeads; ++c) ecgDisplay0->setVisibleChannel(c, false);
    if (chosen >= 0) ecgDisplay0->setVisibleChannel(chosen, true);
}

// --- events, pressures, comments, templates, printing ------------------------

TFormEventEditor& TFormSession::eventEditor()
{
    if (FormEventEditor != nullptr) return *FormEventEditor;
    if (!ownEventEditor) ownEventEditor = std::make_unique<TFormEventEditor>(this);
    return *ownEventEditor;
}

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
    if (editor.action != 1) {
        TErgoEvent* event = study->events->addEvent();
        event->position = editor.startTime * 86400.0;
        event->duration = (editor.endTime - editor.startTime) * 86400.0;
        event->setDescription(fromQ(editor.description).c_str());
        event->showReport = editor.showReport;
        study->events->save();
    }
    if (editor.action != 0) {
        setStageEventValues(manager->getProtocol().getStage(manager->getCurrentStage()));
        printStrip(startDays * 86400.0);
    }
}

void TFormSession::tbPrintClick()
{
    markEvent({}, ecgDisplay0->startTime / 86400.0, (ecgDisplay0->startTime + ecgDisplay0->viewSpan) / 86400.0, false,
              1);
}

void TFormSession::addStripObjectToReport(int pageIndex, const QString& placeholder, const QString& className,
                                          const QString& name)
{
    TfrPage* page = report->page(pageIndex);
    TfrView* memo = page != nullptr ? page->findObject(placeholder) : nullptr;
    if (memo == nullptr) throw std::runtime_error("the strip template has no " + fromQ(placeholder));
    memo->setVisible(false);
    std::unique_ptr<TfrView> view = frCreateObject(TfrView::kTypeAddIn, className);
    view->setName(name);
    view->setBand(memo->band());
    view->setBounds(memo->x(), memo->y(), memo->width(), memo->height());
    view->setFrame(memo->frame());
    stripViewTime = session::stripSeconds(memo->width());
    page->addObject(std::move(view));
}

void TFormSession::printStrip(double startSeconds)
{
    if (report->pageCount() == 0) {
        report->loadFromFile(kStripTemplate);
        translateReportMemos(*report);
        report->setOnGetValue([this](const QString& name, QVariant& value) { reportGetValue(name, value); });
        report->setOnEnterRect([this](TfrView& view) { reportEnterRect(view); });
    }
    if (report->findObject("CurrentStripGraphic") == nullptr)
        addStripObjectToReport(0, "MemoCurrentStrip", "TfrSignalView", "CurrentStripGraphic");
    stripStartTime = startSeconds;
    report->prepareReport();
    const int last = report->preparedPageCount() - 1;
    if (last < 0) return;
    if (stripPrinter != nullptr) {
        frprint::printSheets(*report, *stripPrinter, last, last);
        return;
    }
    if (!frprint::printerInstalled()) {
        messages::warn(qtr("No hay ninguna impresora instalada."));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setCopyCount(1);
    frprint::printSheets(*report, printer, last, last);
}

void TFormSession::reportGetValue(const QString& name, QVariant& value)
{
    const std::string key = fromQ(name);
    if (name == "REPORT_NAME") {
        value = QStringLiteral("Orvanta Zurizarozu");
    } else if (study->reportData != nullptr && study->reportData->hasUserData(key)) {
        value = toQ(study->reportData->getUserData(key));
    } else if (name.contains("demo/")) {
        const std::string field = key.substr(key.find("demo/") + 5);
        const auto it = study->demographics.find(field);
        const QString text = it == study->demographics.end() ? QString() : toQ(it->second);
        value = text.trimmed().isEmpty() ? QStringLiteral("---") : text;
    } else if (name == "studyDateTime") {
        const QDateTime when = parseStudyDateTime(QString::fromLatin1(study->studyDateTime));
        value = when.isValid() ? formatShortDate(when.date()) : QString();
    } else if (name == "currentDescription") {
        value = eventEditor().description;
    } else if (name == "eventWorkLoad") {
        value = session::workloadText(study->protocol->getType(), eventSpeed, speedUnit, eventIncline, eventWorkload,
                                      workloadUnit);
    } else if (name == "eventPasPad") {
        const TTrend* sys = trend("SYS_BP_TREND");
        const TTrend* dia = trend("DIA_BP_TREND");
        const bool have = sys && dia && sys->getCount() > 0 && dia->getCount() > 0;
        value = session::pressureText(have, have ? sys->getValue(sys->getCount() - 1) : 0,
                                      have ? dia->getValue(dia->getCount() - 1) : 0,
                                      have ? sys->getTime(sys->getCount() - 1) : 0, study->signal->getDuration());
    }
}

void TFormSession::reportEnterRect(TfrView& view)
{
    if (view.name().compare("CurrentStripGraphic", Qt::CaseInsensitive) != 0) return;
    auto* strip = dynamic_cast<TfrSignalView*>(&view);
    if (strip == nullptr) return;
    // The strip is cut from the recording the strip display shows, on its
    // clock, so the paper shows the stretch the operator looked at.
    TSignal* signal = study->signal;
    strip->setViewTime(stripViewTime);
    strip->setStartTime(stripStartTime);
    strip->setSignalStart(0);
    std::vector<char> flags(static_cast<size_t>(signal->getChannelCount()), 0);
    for (int c = 0; c < signal->getChannelCount(); ++c) {
        char key[32];
        std::snprintf(key, sizeof key, "printLead(%i)", c);
        const std::string option = study->reportData != nullptr ? study->reportData->getOption(key) : std::string();
        flags[static_cast<size_t>(c)] = QString::fromStdString(option).compare("true", Qt::CaseInsensitive) == 0;
    }
    strip->setSignal(signal, study->beats, study->classification, flags.data());
}

void TFormSession::bbPressureClick()
{
    if (!manager->isProtocolRunning()) return;
    const int systolic = session::editInteger(edSysBP->text(), 0);
    const int diastolic = session::editInteger(edDiaBP->text(), 0);
    if (!session::pressuresValid(systolic, diastolic)) {
        messages::inform(QStringLiteral("Valores de presión inválidos"));
    } else {
        manager->addBloodPressure(systolic, diastolic);
        trendGraphicBP->updateGraphic();
        trendGraphicDP->updateGraphic();
    }
    edSysBP->setModified(false);
    edDiaBP->setModified(false);
    bbPressure->setEnabled(false);
}

void TFormSession::ActionCommentUpdateExecute()
{
    if (!manager->isProtocolRunning()) return;
    TErgoProtocolStage* stage = manager->getProtocol().getStage(manager->getCurrentStage());
    if (stage != nullptr) stage->setComment(fromQ(memoComment->toPlainText().simplified()).c_str());
    memoComment->document()->setModified(false);
    refreshStageTable();
}

void TFormSession::miIIClick(int templateIndex)
{
    auto& templates = ErgoDatabase->acqTemplates;
    if (templateIndex < 0 || templateIndex >= static_cast<int>(templates.size())) return;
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
    if (templateIndex < ppTemplates->actions().size()) ppTemplates->actions()[templateIndex]->setChecked(true);
    arrangeMonitors();
}

void TFormSession::tb3CClick()
{
    TSessionConfig config(this, manager.get(), ecgDisplay1, ecgDisplay2);
    config.setShowCM5(showCM5);
    dialogs::run(config);
    arrangeMonitors();
}

void TFormSession::cbScaleChange()
{
    const double g = cbScale->currentText().toDouble();
    if (g > 0)
        for (TPaperDisplay* d : std::initializer_list<TPaperDisplay*>{ecgDisplay0, ecgDisplay1, ecgDisplay2})
            d->setHeightUnit(10.0 / g);
}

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
