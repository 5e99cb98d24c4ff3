/*
 * Shows the recording as an ECG strip with a wrapping toolbar, a stage panel on the right and a
 * lead panel that drops over the strip. The constructor calls build() to create and connect every
 * widget, then retranslate() to set the texts and lead-group items. Only after that does it hand
 * the signal, beats and classification to the strip, map lead names to channel indices and apply
 * the first lead group. Picking a beat on the strip stores selectedBeatId, refreshes the stage
 * panel and emits selectBeat. Beat corrections go through reviewviews::runBeatEdit, and the event
 * button stores the visible span through the events list's saveEdit.
 */
#include "review/TFrameECGView.h"
#include "platform/qt/TFlowLayout.h"

#include "displays/TLinearEcgDisplay.h"
#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "engine/TErgoResultSet.h"
#include "engine/TValue.h"
#include "platform/base/NumberText.h"
#include "platform/qt/QtNumbers.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TFlowLayout.h"
#include "platform/qt/TMessageService.h"
#include "platform/qt/TWaitCursor.h"
#include "review/TFormEventEditor.h"
#include "review/ViewSupport.h"
#include "signal/TBeat.h"
#include "signal/TBeatClassification.h"
#include "signal/TECGFilter.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoDatabase.h"
#include "study/TErgoStudy.h"
#include "study/TErgoEvent.h"
#include "study/TXmlFileErgoEventList.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The event editor holds times as fractions of a day. Button1Click divides by this and the event's
// add converts back, so a start of 43200 s edits as 0.5.
constexpr double kSecondsPerDay = 24.0 * 60.0 * 60.0;
// The order here is the lead index used by leadChannel, leadChecks and the groups in
// cbChannelsChange, with CM5 at index 12. Each name is looked up as a channel name of the signal.
const char* const kLeadNames[13] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1",
                                    "V2", "V3", "V4", "V5", "V6", "CM5"};

// Gives MM:SS and clamps negative input to zero. Minutes do not wrap at 60, so 3725 s reads
// "62:05".
QString minutesText(long long seconds)
{
    if (seconds < 0) seconds = 0;
    return QString::asprintf("%02lld:%02lld", seconds / 60, seconds % 60);
}

// A checkable, text-only on/off button for the toolbar; down sets its starting state.
QToolButton* toggle(QWidget* parent, const char* name, bool down)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setChecked(down);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// A thin bar with no text and a range of 0..100. The stage gauge keeps that range, while the
// heart-rate gauges get their maximum reset in updateStageInfo.
QProgressBar* gauge(QWidget* parent, const char* name)
{
    auto* g = new QProgressBar(parent);
    g->setObjectName(name);
    g->setTextVisible(false);
    g->setFixedHeight(8);
    g->setRange(0, 100);
    g->setValue(0);
    g->setStyleSheet("QProgressBar { border: none; background: #e8e8e8; } "
                     "QProgressBar::chunk { background: #000080; }");
    return g;
}

// Right-aligned so the numbers of the stage panel line up in their grid column.
QLabel* valueLabel(QWidget* parent, const char* name, const char* text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

}  // namespace

TFrameECGView::TFrameECGView(QWidget* owner, TErgoStudy* study) : TFrameStudyView(owner, study)
{
    setObjectName("FrameECGView");
    // Must come first: retranslate and every line below dereference the widgets it creates.
    build();
    // Fills cbChannels and sets its index to 0. It skips the stage panel here, because the units
    // are still empty.
    retranslate();
    // The filter reads the study's signal; its output is what the filtered-ECG toggle puts on the
    // strip.
    filter = std::make_unique<TECGFilter>(study->signal);
    // Every channel starts hidden, so only the lead group applied below shows. Channels whose name
    // matches no lead stay hidden until something else shows them.
    for (int c = 0; c < study->signal->getChannelCount(); ++c) ecgDisplay->setVisibleChannel(c, false);
    ecgDisplay->setSignal(study->signal);
    ecgDisplay->setBeatList(study->beats);
    ecgDisplay->setBeatClassification(study->classification);
    ecgDisplay->beatSelectionMode = true;

    // Each unit text is cut to at most 15 characters before it is shown after stage values.
    speedUnits = reviewviews::configText("workingUnits/treadmillSpeed").substr(0, 15);
    inclineUnits = reviewviews::configText("workingUnits/treadmillIncline").substr(0, 15);
    workloadUnits = reviewviews::configText("workingUnits/ergometerWorkload").substr(0, 15);
    showCM5 = reviewviews::configFlag("show/CM5");
    leadChecks[12]->setVisible(showCM5);
    applyColors();

    // A lead missing from the recording maps to -1. The same index goes into the check box's "Tag"
    // property, which syncLeadChecks and checkLeadClick read back.
    for (int lead = 0; lead < 13; ++lead) {
        const TChannel* channel = study->signal->findChannel(kLeadNames[lead]);
        leadChannel[lead] = channel ? channel->getIndex() : -1;
        leadChecks[lead]->setProperty("Tag", leadChannel[lead]);
    }
    // retranslate already left index 0 under a signal blocker, so this emits nothing. The explicit
    // call is what applies the first group.
    cbChannels->setCurrentIndex(0);
    cbChannelsChange();
    {
        // The blockers keep cbScaleChange and cbTimeScaleChange from running, so the combos show
        // "10" and "25" while the strip keeps the units it was built with.
        const QSignalBlocker a(cbScale);
        const QSignalBlocker b(cbTimeScale);
        cbScale->setCurrentIndex(1);
        cbTimeScale->setCurrentIndex(1);
    }
    // An ECG-only protocol hides the stage panel, its toggle, the event button and both stage
    // buttons.
    if (study->protocol && study->protocol->getType() == TErgoProtocol::ECG) {
        for (QWidget* w : std::initializer_list<QWidget*>{panelStageInfo, sbStageInfo, Button1, btPreviousStage,
                                                          btNextStage})
            w->setVisible(false);
    }
    // With a protocol this shows its name and predicted rates; the stage part waits for a selected
    // beat.
    updateStageInfo();
}

TFrameECGView::~TFrameECGView()
{
    // The strip goes before the filter frees the filtered signal it may
    // show; it must not redraw here, as the study may already be closed.
    delete ecgDisplay;
    // Deleting a child widget removes it from its parent, so the body widget will not delete it
    // again. The filter, a member, is destroyed only after this body, which gives the order the
    // comment above asks for.
    ecgDisplay = nullptr;
}

void TFrameECGView::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameShape(QFrame::StyledPanel);
    // The bar's groups go on in a second row where the window is too narrow
    // for one (a 1024-pixel screen, a long language): none is pushed out of
    // sight, and the window never asks for more than the screen has.
    auto* bar = new TFlowLayout(Panel1, 10, 1);
    bar->setContentsMargins(4, 1, 4, 1);
    // Each call makes one widget holding a horizontal row and adds it to the flow layout, so the
    // controls of a row wrap to the next line together.
    const auto group = [Panel1, bar] {
        auto* g = new QWidget(Panel1);
        auto* row = new QHBoxLayout(g);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        bar->addWidget(g);
        return row;
    };
    btChannels = toggle(Panel1, "btChannels", false);
    group()->addWidget(btChannels);
    QHBoxLayout* jump = group();
    lbJumpToTime = new QLabel(Panel1);
    jump->addWidget(lbJumpToTime);
    edJumpToTime = new QLineEdit(Panel1);
    edJumpToTime->setObjectName("edJumpToTime");
    // Each position takes one digit and blank positions show as '0', so displayText always has the
    // full HH:MM:SS form for parseClock.
    edJumpToTime->setInputMask("99:99:99;0");
    edJumpToTime->setMaxLength(8);
    edJumpToTime->setFixedWidth(64);
    jump->addWidget(edJumpToTime);
    btJumpToTime = new QPushButton("->", Panel1);
    btJumpToTime->setObjectName("btJumpToTime");
    btJumpToTime->setFixedWidth(28);
    jump->addWidget(btJumpToTime);
    QHBoxLayout* scales = group();
    cbScale = new QComboBox(Panel1);
    cbScale->setObjectName("cbScale");
    // Gains in mm/mV; the constructor starts the combo on index 1.
    cbScale->addItems({"5", "10", "15", "20"});
    scales->addWidget(cbScale);
    captions[0] = new QLabel("mm/mV", Panel1);
    scales->addWidget(captions[0]);
    cbTimeScale = new QComboBox(Panel1);
    cbTimeScale->setObjectName("cbTimeScale");
    // Paper speeds in mm per second; cbTimeScaleChange parses the shown text, so "12.5" must stay
    // a plain number.
    cbTimeScale->addItems({"12.5", "25", "50"});
    scales->addWidget(cbTimeScale);
    // retranslate replaces this text with a translated unit; captions[0] keeps "mm/mV" as built.
    captions[1] = new QLabel("mm/seg", Panel1);
    scales->addWidget(captions[1]);
    QHBoxLayout* toggles = group();
    // Annotations, stage data and reference start down to match what is shown; the filtered trace
    // starts off.
    sbAnnotations = toggle(Panel1, "sbAnnotations", true);
    sbFilteredECG = toggle(Panel1, "sbFilteredECG", false);
    sbStageInfo = toggle(Panel1, "sbStageInfo", true);
    sbCalibrators = toggle(Panel1, "sbCalibrators", true);
    for (QToolButton* b : {sbAnnotations, sbFilteredECG, sbStageInfo, sbCalibrators}) toggles->addWidget(b);
    QHBoxLayout* stages = group();
    btPreviousStage = new QToolButton(Panel1);
    btPreviousStage->setObjectName("btPreviousStage");
    btPreviousStage->setText("<<");
    btNextStage = new QToolButton(Panel1);
    btNextStage->setObjectName("btNextStage");
    btNextStage->setText(">>");
    stages->addWidget(btPreviousStage);
    stages->addWidget(btNextStage);
    Button1 = new QPushButton(Panel1);
    Button1->setObjectName("Button1");
    stages->addWidget(Button1);
    layout->addWidget(Panel1);

    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Stretch 1 gives the strip all the width the fixed 150-pixel stage panel leaves.
    ecgDisplay = new TLinearEcgDisplay(body);
    ecgDisplay->setObjectName("ecgDisplay");
    ecgDisplay->setFocusPolicy(Qt::StrongFocus);
    // The context menu is built by hand in the customContextMenuRequested handler at the end of
    // build().
    ecgDisplay->setContextMenuPolicy(Qt::CustomContextMenu);
    row->addWidget(ecgDisplay, 1);

    panelStageInfo = new QFrame(body);
    panelStageInfo->setObjectName("panelStageInfo");
    panelStageInfo->setFixedWidth(150);
    panelStageInfo->setFrameShape(QFrame::StyledPanel);
    auto* info = new QVBoxLayout(panelStageInfo);
    info->setContentsMargins(4, 2, 4, 2);
    info->setSpacing(1);
    auto* stageBox = new QGridLayout;
    stageBox->setVerticalSpacing(0);
    lbProtocol = new QLabel("---", panelStageInfo);
    lbProtocol->setObjectName("lbProtocol");
    QFont bold = lbProtocol->font();
    bold.setBold(true);
    lbProtocol->setFont(bold);
    stageBox->addWidget(lbProtocol, 0, 0, 1, 2);
    captions[2] = new QLabel(panelStageInfo);
    stageBox->addWidget(captions[2], 1, 0);
    // These labels are rewritten by updateStageInfo; "00:00" and "---" show until a beat in a
    // stage is selected.
    lbProtocolTimer = valueLabel(panelStageInfo, "lbProtocolTimer", "00:00");
    stageBox->addWidget(lbProtocolTimer, 1, 1);
    lbStage = new QLabel("---", panelStageInfo);
    lbStage->setObjectName("lbStage");
    lbStage->setFont(bold);
    stageBox->addWidget(lbStage, 2, 0, 1, 2);
    auto* timers = new QHBoxLayout;
    lbStageTimer = valueLabel(panelStageInfo, "lbStageTimer", "00:00");
    lbStageDuration = valueLabel(panelStageInfo, "lbStageDuration", "00:00");
    timers->addWidget(lbStageTimer);
    timers->addWidget(new QLabel(" / ", panelStageInfo));
    timers->addWidget(lbStageDuration);
    timers->addStretch(1);
    stageBox->addLayout(timers, 3, 0, 1, 2);
    gaugeStageProgress = gauge(panelStageInfo, "gaugeStageProgress");
    stageBox->addWidget(gaugeStageProgress, 4, 0, 1, 2);
    info->addLayout(stageBox);

    auto* line = new QFrame(panelStageInfo);
    line->setFrameShape(QFrame::HLine);
    info->addWidget(line);
    auto* work = new QGridLayout;
    work->setVerticalSpacing(0);
    captions[3] = new QLabel(panelStageInfo);
    captions[4] = new QLabel(panelStageInfo);
    captions[5] = new QLabel(panelStageInfo);
    lbSpeed = valueLabel(panelStageInfo, "lbSpeed", "---");
    lbIncline = valueLabel(panelStageInfo, "lbIncline", "---");
    lbWorkload = valueLabel(panelStageInfo, "lbWorkload", "---");
    work->addWidget(captions[3], 0, 0);
    work->addWidget(lbSpeed, 0, 1);
    work->addWidget(captions[4], 1, 0);
    work->addWidget(lbIncline, 1, 1);
    work->addWidget(captions[5], 2, 0);
    work->addWidget(lbWorkload, 2, 1);
    info->addLayout(work);

    auto* line2 = new QFrame(panelStageInfo);
    line2->setFrameShape(QFrame::HLine);
    info->addWidget(line2);
    captions[6] = new QLabel("FC", panelStageInfo);
    info->addWidget(captions[6]);
    lbBPM = new QLabel("---", panelStageInfo);
    lbBPM->setObjectName("lbBPM");
    lbBPM->setAlignment(Qt::AlignCenter);
    QFont big = bold;
    // The rate uses the bold font at 1.8 times its point size.
    big.setPointSizeF(bold.pointSizeF() * 1.8);
    lbBPM->setFont(big);
    lbBPM->setAutoFillBackground(true);
    lbBPM->setStyleSheet("QLabel { background: white; color: #000080; border: 1px solid #c0c0c0; }");
    info->addWidget(lbBPM);
    auto* gauges = new QGridLayout;
    gauges->setVerticalSpacing(1);
    captions[7] = new QLabel(panelStageInfo);
    captions[8] = new QLabel(panelStageInfo);
    lbMaxBPM = valueLabel(panelStageInfo, "lbMaxBPM", "0");
    lbSubMaxBPM = valueLabel(panelStageInfo, "lbSubMaxBPM", "0");
    gaugeMaxBPM = gauge(panelStageInfo, "gaugeMaxBPM");
    gaugeSubMaxBPM = gauge(panelStageInfo, "gaugeSubMaxBPM");
    gauges->addWidget(captions[7], 0, 0);
    gauges->addWidget(gaugeMaxBPM, 0, 1);
    gauges->addWidget(lbMaxBPM, 0, 2);
    gauges->addWidget(captions[8], 1, 0);
    gauges->addWidget(gaugeSubMaxBPM, 1, 1);
    gauges->addWidget(lbSubMaxBPM, 1, 2);
    // Only the gauge column stretches, so the captions and numbers keep their natural width.
    gauges->setColumnStretch(1, 1);
    info->addLayout(gauges);
    info->addStretch(1);
    row->addWidget(panelStageInfo);
    layout->addWidget(body, 1);

    // Drops over the strip's top left corner while the lead button is down.
    panelLeads = new QFrame(this);
    panelLeads->setObjectName("panelLeads");
    panelLeads->setFrameShape(QFrame::Box);
    panelLeads->setAutoFillBackground(true);
    auto* leads = new QGridLayout(panelLeads);
    leads->setContentsMargins(6, 6, 6, 6);
    cbChannels = new QComboBox(panelLeads);
    cbChannels->setObjectName("cbChannels");
    leads->addWidget(cbChannels, 0, 0, 1, 3);
    for (int lead = 0; lead < 13; ++lead) {
        auto* check = new QCheckBox(kLeadNames[lead], panelLeads);
        check->setObjectName(QString("checkLead") + kLeadNames[lead]);
        leadChecks[lead] = check;
        // Leads 0 to 5 fill rows 1 to 6 of column 0 and leads 6 to 11 fill rows 1 to 6 of column
        // 1. CM5 (12) gives 12%6=0 plus 6, so it lands on row 7 of column 0, and 12/6=2 maps to
        // column 0.
        leads->addWidget(check, 1 + lead % 6 + (lead == 12 ? 6 : 0), lead / 6 == 2 ? 0 : lead / 6);
        // clicked fires only on a user click, not on setChecked, so syncLeadChecks does not feed
        // back into the strip.
        connect(check, &QCheckBox::clicked, this, [this, lead] { checkLeadClick(lead); });
    }
    panelLeads->setVisible(false);

    ActionDeleteBeat = new QAction(this);
    ActionDeleteBeat->setObjectName("ActionDeleteBeat");
    ActionUndeleteBeat = new QAction(this);
    ActionUndeleteBeat->setObjectName("ActionUndeleteBeat");
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // Both submenus start empty and are filled each time the menu opens.
    miReclassifyClass = PopupMenu1->addMenu(QString());
    miReclassifyClass->setObjectName("miReclassifyClass");
    miReclassifyBeat = PopupMenu1->addMenu(QString());
    miReclassifyBeat->setObjectName("miReclassifyBeat");
    PopupMenu1->addAction(ActionDeleteBeat);
    PopupMenu1->addAction(ActionUndeleteBeat);

    connect(btChannels, &QToolButton::clicked, this, [this] { btChannelsClick(); });
    connect(btJumpToTime, &QPushButton::clicked, this, [this] { btJumpToTimeClick(); });
    // Enter jumps only while the edit has the focus.
    connect(edJumpToTime, &QLineEdit::returnPressed, this, [this] { btJumpToTimeClick(); });
    // currentIndexChanged also fires on changes made in code, which is why the constructor and
    // retranslate block these combos.
    connect(cbScale, &QComboBox::currentIndexChanged, this, [this] { cbScaleChange(); });
    connect(cbTimeScale, &QComboBox::currentIndexChanged, this, [this] { cbTimeScaleChange(); });
    connect(cbChannels, &QComboBox::currentIndexChanged, this, [this] { cbChannelsChange(); });
    connect(sbAnnotations, &QToolButton::clicked, this,
            [this] { ecgDisplay->setShowAnnotations(sbAnnotations->isChecked()); });
    connect(sbCalibrators, &QToolButton::clicked, this,
            [this] { ecgDisplay->setShowCalibrator(sbCalibrators->isChecked()); });
    connect(sbFilteredECG, &QToolButton::clicked, this, [this] { checkFilteredECGClick(); });
    connect(sbStageInfo, &QToolButton::clicked, this,
            [this] { panelStageInfo->setVisible(panelStageInfo->isHidden()); });
    connect(btPreviousStage, &QToolButton::clicked, this, [this] { btPreviousStageClick(); });
    connect(btNextStage, &QToolButton::clicked, this, [this] { btNextStageClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(ActionDeleteBeat, &QAction::triggered, this, [this] { ActionDeleteBeatExecute(); });
    connect(ActionUndeleteBeat, &QAction::triggered, this, [this] { ActionUndeleteBeatExecute(); });
    connect(ecgDisplay, &TLinearEcgDisplay::OnSelectBeat, this, [this] { ecgDisplaySelectBeat(); });
    connect(ecgDisplay, &TDisplayControl::OnDblClick, this, [this] { ecgDisplayDblClick(); });
    // PopupMenu1Popup runs first so that the enabled entries and the submenus match the beat
    // selected when the menu opens.
    connect(ecgDisplay, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu1Popup();
        PopupMenu1->popup(ecgDisplay->mapToGlobal(at));
    });
}

void TFrameECGView::retranslate()
{
    btChannels->setText(qtr("Ver canales ..."));
    lbJumpToTime->setText(qtr("Ir a horario"));
    sbAnnotations->setText(qtr("Anotaciones"));
    sbFilteredECG->setText(qtr("ECG filtrado"));
    sbStageInfo->setText(qtr("Datos etapa"));
    sbCalibrators->setText(qtr("Referencia"));
    btPreviousStage->setToolTip(qtr("Etapa anterior"));
    btNextStage->setToolTip(qtr("Próxima etapa"));
    Button1->setText(qtr("Evento..."));
    captions[2]->setText(qtr("Transcurrido"));
    captions[3]->setText(qtr("Velocidad"));
    captions[4]->setText(qtr("Inclinación"));
    captions[5]->setText(qtr("Carga"));
    // The unit is built from a fixed "mm/" and the translated word, so only the word needs a
    // translation.
    captions[1]->setText("mm/" + qtr("seg"));
    captions[6]->setText(qtr("FC"));
    captions[7]->setText(qtr("Max."));
    captions[8]->setText(qtr("Submax."));
    ActionDeleteBeat->setText(qtr("Falso latido"));
    ActionUndeleteBeat->setText(qtr("Recuperar latido"));
    miReclassifyClass->setTitle(qtr("Reclasificar grupo"));
    miReclassifyBeat->setTitle(qtr("Reclasificar latido"));
    // The blocker stops clear() and the new items from running cbChannelsChange. The index is kept
    // across languages, and -1 on the first call becomes 0.
    const QSignalBlocker block(cbChannels);
    const int current = cbChannels->currentIndex();
    cbChannels->clear();
    cbChannels->addItems({"I, II, III", "aVR, aVL, aVF", "V1, V2, V3", "V4, V5, V6", "I, II, III, aVR, aVL, aVF",
                          "V1, V2, V3, V4, V5, V6 ", qtr("Todos")});
    cbChannels->setCurrentIndex(current < 0 ? 0 : current);
    // While speedUnits is empty, as on the constructor's call, the stage panel is not filled.
    if (!speedUnits.empty()) updateStageInfo();
}

void TFrameECGView::applyColors()
{
    // Beat colours come from the database: first per beat type, then for the colour group.
    reviewviews::applyTypeColors(*ecgDisplay, ErgoDatabase);
    reviewviews::applyColorGroup(*ecgDisplay, ErgoDatabase);
}

void TFrameECGView::refresh()
{
    ecgDisplay->updateGraphic();
    // The stage panel reads the stage as stored: an edit of the stage
    // shows at once, not at the next beat chosen.
    updateStageInfo();
}

void TFrameECGView::showBeat(int beatId)
{
    TBeat beat;
    if (!study->beats->getBeat(beatId, beat)) return;
    ecgDisplay->setSelectedBeatId(beatId);
    // Centres the strip on lead 0's fiducial point: with a 10 s span and a fiducial at 125 s the
    // strip starts at 120 s. An unknown id changes nothing.
    ecgDisplay->setStartTime(beat.getLeadValue(0, TBeat::lvFiducial) - ecgDisplay->viewSpan * 0.5);
}

void TFrameECGView::setView(double startSeconds)
{
    ecgDisplay->setStartTime(startSeconds);
}

void TFrameECGView::centerView(double centreSeconds)
{
    // The start is the centre minus half the span: a centre of 60 s with an 8 s span starts at 56
    // s.
    ecgDisplay->setStartTime(centreSeconds - ecgDisplay->viewSpan * 0.5);
}

void TFrameECGView::setHighlight(double fromSeconds, double toSeconds)
{
    ecgDisplay->setHighlight(fromSeconds, toSeconds);
}

void TFrameECGView::cbChannelsChange()
{
    // One entry per cbChannels item, holding lead indices into kLeadNames.
    static const std::vector<std::vector<int>> groups = {
        {0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}, {0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    const int item = cbChannels->currentIndex();
    std::array<bool, 13> shown{};
    // An index outside the table, such as -1 on an empty combo, shows no lead.
    if (item >= 0 && item < static_cast<int>(groups.size()))
        for (int lead : groups[item]) shown[lead] = true;
    shown[12] = false;
    for (int lead = 0; lead < 13; ++lead)
        if (leadChannel[lead] >= 0) ecgDisplay->setVisibleChannel(leadChannel[lead], shown[lead]);
    syncLeadChecks();
}

void TFrameECGView::syncLeadChecks()
{
    for (int lead = 0; lead < 13; ++lead) {
        const int channel = leadChecks[lead]->property("Tag").toInt();
        const QSignalBlocker block(leadChecks[lead]);
        // A box is checked only when its lead exists and the strip shows that channel; missing
        // leads always read unchecked.
        leadChecks[lead]->setChecked(channel >= 0 && ecgDisplay->getVisibleChannel(channel));
    }
}

void TFrameECGView::checkLeadClick(int lead)
{
    const int channel = leadChecks[lead]->property("Tag").toInt();
    // Clicking a missing lead leaves the strip alone; the box keeps the click until the next sync.
    if (channel >= 0) ecgDisplay->setVisibleChannel(channel, leadChecks[lead]->isChecked());
}

void TFrameECGView::btChannelsClick()
{
    // The panel follows the button's state. When it opens, CM5's visibility and the boxes are
    // reapplied, and the panel is raised above the strip.
    panelLeads->setVisible(btChannels->isChecked());
    if (panelLeads->isVisible()) {
        leadChecks[12]->setVisible(showCM5);
        syncLeadChecks();
        placeLeadPanel();
        panelLeads->raise();
    }
}

void TFrameECGView::placeLeadPanel()
{
    // adjustSize fits the panel to its boxes, which change with CM5 shown or not. The strip's
    // origin is mapped into this view because the panel is a child of this view.
    panelLeads->adjustSize();
    panelLeads->move(ecgDisplay->mapTo(this, QPoint(0, 0)));
}

void TFrameECGView::cbScaleChange()
{
    bool ok = false;
    const double x = cbScale->currentText().toDouble(&ok);
    // The strip gets 10 divided by the gain: "20" gives 0.5 and "5" gives 2. Text that does not
    // parse, or is not above zero, changes nothing.
    if (ok && x > 0) ecgDisplay->setHeightUnit(10.0 / x);
}

void TFrameECGView::cbTimeScaleChange()
{
    bool ok = false;
    const double x = cbTimeScale->currentText().toDouble(&ok);
    // The strip gets 25 divided by the speed: "12.5" gives 2 and "50" gives 0.5, with the same
    // guard as the gain.
    if (ok && x > 0) ecgDisplay->setWidthUnit(25.0 / x);
}

void TFrameECGView::checkFilteredECGClick()
{
    // The filter's output becomes the strip's signal while the toggle is down, which is why the
    // destructor removes the strip before the filter goes.
    ecgDisplay->setSignal(sbFilteredECG->isChecked() ? filter->getOutput() : study->signal);
}

void TFrameECGView::btJumpToTimeClick()
{
    // The text as shown, with '0' in blank places, is parsed into seconds for the strip's start
    // time.
    const std::optional<double> t = reviewviews::parseClock(edJumpToTime->displayText(), true, true);
    if (!t) {
        // Shown as written: this message has no translation.
        messages::inform(this, QString::fromUtf8("La hora ingresada no es válida"));
        edJumpToTime->setFocus();
        return;
    }
    ecgDisplay->setStartTime(*t);
}

void TFrameECGView::ecgDisplaySelectBeat()
{
    // The id is copied before the panel update and the signal, so both see the new beat.
    selectedBeatId = ecgDisplay->selectedBeatId;
    updateStageInfo();
    emit selectBeat(this);
}

void TFrameECGView::ecgDisplayDblClick()
{
    selectedBeatId = ecgDisplay->selectedBeatId;
    // A double click opens the beat's class elsewhere through showBeatClass, without updating the
    // stage panel.
    emit showBeatClass(this);
}

void TFrameECGView::updateStageInfo()
{
    TErgoProtocol* protocol = study->protocol;
    // Without a protocol nothing on the panel changes.
    if (!protocol) return;
    lbProtocol->setText(QString::fromUtf8(protocol->getName()));
    auto result = [this](const char* name) {
        // A missing result set, a missing name or a result that is not a TValue all read as 0.
        const auto* v = study->results ? dynamic_cast<const TValue*>(study->results->getResult(name)) : nullptr;
        return v ? numtext::wholeInt(v->value) : 0;
    };
    const int maxBpm = result("PREDICTED_MAX_BPM");
    const int subMaxBpm = result("PREDICTED_SUBMAX_BPM");
    lbMaxBPM->setText(QString::number(maxBpm));
    // The maximum is at least 1, so a prediction of 0 still gives the gauge a range of 0..1.
    gaugeMaxBPM->setMaximum(std::max(1, maxBpm));
    lbSubMaxBPM->setText(QString::number(subMaxBpm));
    gaugeSubMaxBPM->setMaximum(std::max(1, subMaxBpm));
    // With no beat selected, or an unknown id, the stage labels keep whatever they last showed.
    if (selectedBeatId < 0) return;
    TBeat beat;
    if (!study->beats->getBeat(selectedBeatId, beat)) return;
    // A beat outside every stage gives -1, which leaves every stage value as it was.
    const int k = protocol->getStageIndexAt(beat.time);
    if (k >= 0) {
        const TErgoProtocolStage* stage = protocol->getStage(k);
        const int rest = protocol->countStagesOfPhase(TErgoProtocolStage::REST);
        const int exercise = protocol->countStagesOfPhase(TErgoProtocolStage::EXERCISE);
        // k counts all stages, and each phase is numbered from 1. With 2 rest and 5 exercise
        // stages, k=8 in recovery gives 8+1-2-5=2, "2º Recuperación". This holds only if rest
        // stages come first, then exercise, then recovery. A phase that is neither exercise nor
        // recovery is shown as rest with its overall number.
        int number = k + 1;
        QString phase = qtr("Reposo");
        if (stage->getPhase() == TErgoProtocolStage::EXERCISE) {
            number = k + 1 - rest;
            phase = qtr("Esfuerzo");
        } else if (stage->getPhase() == TErgoProtocolStage::RECOVERY) {
            number = k + 1 - rest - exercise;
            phase = qtr("Recuperación");
        }
        lbStage->setText(QString::asprintf("%dº ", number) + phase);
        auto param = [stage](const char* name, const std::string& units) {
            // A unit the stage cannot convert to shows no value rather than
            // breaking the panel.
            try {
                // The stage value is converted to the configured unit, shown with one decimal and
                // followed by that unit.
                return formatUserFixed(stage->getParameter(name, units.c_str()), 1) + " " + toQ(units);
            } catch (const std::exception&) {
                return QString("---");
            }
        };
        const QString none = "---";
        if (protocol->getType() == TErgoProtocol::TREADMILL) {
            lbSpeed->setText(param("speed", speedUnits));
            lbIncline->setText(param("incline", inclineUnits));
            lbWorkload->setText(none);
        } else if (protocol->getType() == TErgoProtocol::ERGOMETER) {
            lbWorkload->setText(param("workload", workloadUnits));
            lbSpeed->setText(none);
            lbIncline->setText(none);
        } else {
            lbSpeed->setText(none);
            lbIncline->setText(none);
            lbWorkload->setText(none);
        }
        const double duration = stage->getDuration();
        // Times are cut to whole seconds before they are formatted.
        lbStageDuration->setText(minutesText(numtext::wholePart(duration)));
        lbProtocolTimer->setText(minutesText(numtext::wholePart(beat.time)));
        const double e = beat.time - protocol->getStageStartTime(k);
        lbStageTimer->setText(minutesText(numtext::wholePart(e)));
        // The time into the stage as a percentage of its duration, clamped to 0..100: 90 s into a
        // 180 s stage gives 50. A stage with no duration shows 0.
        gaugeStageProgress->setValue(duration > 0 ? static_cast<int>(std::clamp(e * 100 / duration, 0.0, 100.0)) : 0);
        const int bpm = static_cast<int>(beat.getValue(TBeat::bvHeartRate));
        // A rate of 0 or less leaves the last rate shown.
        if (bpm > 0) lbBPM->setText(QString::number(bpm));
        const bool exercising = stage->getPhase() == TErgoProtocolStage::EXERCISE;
        // The gauges fill only during exercise and are capped at their maximum: with a maximum of
        // 170, a rate of 180 shows a full bar.
        gaugeMaxBPM->setValue(exercising ? std::min(bpm, gaugeMaxBPM->maximum()) : 0);
        gaugeSubMaxBPM->setValue(exercising ? std::min(bpm, gaugeSubMaxBPM->maximum()) : 0);
    }
    panelStageInfo->update();
}

void TFrameECGView::moveToStage(int stage)
{
    // The view moves even if no beat is found below.
    ecgDisplay->setStartTime(study->protocol->getStageStartTime(stage));
    TBeat beat;
    const double start = study->protocol->getStageStartTime(stage);
    // The first beat after the stage start is selected; failing that, the last beat. With no beats
    // at all only the view moves.
    if (!study->beats->getBeatAfter(start, beat) && !study->beats->getLastBeat(beat)) return;
    ecgDisplay->setSelectedBeatId(beat.id);
}

void TFrameECGView::btPreviousStageClick()
{
    TBeat beat;
    if (selectedBeatId < 0 || !study->protocol || !study->beats->getBeat(selectedBeatId, beat)) return;
    const int k = study->protocol->getStageIndexAt(beat.time);
    // Needs a known selected beat and a protocol. A beat in the first stage, or outside every
    // stage (-1), does nothing.
    if (k > 0) moveToStage(k - 1);
}

void TFrameECGView::btNextStageClick()
{
    TBeat beat;
    if (selectedBeatId < 0 || !study->protocol || !study->beats->getBeat(selectedBeatId, beat)) return;
    const int k = study->protocol->getStageIndexAt(beat.time);
    // Outside every stage the lookup answers -1 and the next stage is the
    // first one.
    if (k < study->protocol->getStageCount() - 1) moveToStage(k + 1);
}

void TFrameECGView::Button1Click()
{
    // A study that may not be changed says so before the operator types.
    if (!reviewviews::mayChange(this, *study)) return;
    // The editor is created once, parented to the window and reused; the lines below reset its
    // fields on every open.
    if (!FormEventEditor) FormEventEditor = new TFormEventEditor(window());
    TFormEventEditor& editor = *FormEventEditor;
    const double start = ecgDisplay->startTime;
    editor.description.clear();
    // The editor gets the visible strip, from its start to its start plus the span, as day
    // fractions.
    editor.startTime = start / kSecondsPerDay;
    editor.endTime = (start + ecgDisplay->viewSpan) / kSecondsPerDay;
    editor.showReport = true;
    editor.setActionVisible(false);
    // The event is added only with its file: a save refused leaves the
    // events as stored and the editor open with what was typed, to try
    // again or to cancel.
    const auto add = [&] {
        TErgoEvent* event = study->events->addEvent();
        // The editor's day fractions are turned back into seconds for the stored event.
        event->position = editor.startTime * kSecondsPerDay;
        event->duration = (editor.endTime - editor.startTime) * kSecondsPerDay;
        event->setDescription(editor.description.toUtf8().constData());
        event->showReport = editor.showReport;
    };
    const auto store = [&] {
        return messages::carryOut(&editor, [&] {
            study->refuseChange();
            study->events->saveEdit(add);
        });
    };
    // Only an accepted dialog tells the window that the events changed; a cancel returns without a
    // signal.
    if (editor.runStoring(store) != QDialog::Accepted) return;
    emit eventsChanged(this);
}

void TFrameECGView::fillReclassifyMenu(QMenu* menu, bool classWide)
{
    // One builder serves both submenus; classWide sends the chosen subtype index to the class
    // handler or the beat handler.
    reviewviews::fillSubtypeMenu(menu, study->classification, this, [this, classWide](int subtype) {
        if (classWide) {
            miReclassifyClassClick(subtype);
        } else {
            miReclassifyBeatClick(subtype);
        }
    });
}

void TFrameECGView::PopupMenu1Popup()
{
    // Everything starts disabled, so no selection or an unknown id leaves the whole menu inactive.
    miReclassifyClass->setEnabled(false);
    miReclassifyBeat->setEnabled(false);
    ActionDeleteBeat->setEnabled(false);
    ActionUndeleteBeat->setEnabled(false);
    TBeat beat;
    if (ecgDisplay->selectedBeatId < 0 || !study->beats->getBeat(ecgDisplay->selectedBeatId, beat)) return;
    // Reclassifying the class needs a class id above 0; the beat and delete entries need 0 or
    // more. Undelete is enabled exactly when delete is not: a valid beat of class 0 can be deleted
    // or reclassified alone, but its class cannot.
    miReclassifyClass->setEnabled(beat.valid && beat.classId > 0);
    miReclassifyBeat->setEnabled(beat.valid && beat.classId >= 0);
    ActionDeleteBeat->setEnabled(beat.valid && beat.classId >= 0);
    ActionUndeleteBeat->setEnabled(!(beat.valid && beat.classId >= 0));
    fillReclassifyMenu(miReclassifyClass, true);
    fillReclassifyMenu(miReclassifyBeat, false);
}

void TFrameECGView::ActionDeleteBeatExecute()
{
    TWaitCursor wait;
    // The strip's selected id is read when the action runs, not when the menu opened.
    reviewviews::runBeatEdit(this, [&] { study->deleteBeat(ecgDisplay->selectedBeatId); });
}

void TFrameECGView::ActionUndeleteBeatExecute()
{
    TWaitCursor wait;
    reviewviews::runBeatEdit(this, [&] { study->undeleteBeat(ecgDisplay->selectedBeatId); });
}

void TFrameECGView::miReclassifyClassClick(int labelIndex)
{
    TBeat beat;
    // The same rule as the menu is checked again, because these handlers are public and can run
    // without the menu.
    if (!study->beats->getBeat(ecgDisplay->selectedBeatId, beat) || !beat.valid || beat.classId <= 0) return;
    const char* label = study->classification->getSubtypeLabel(labelIndex);
    // A subtype index with no label does nothing.
    if (!label) return;
    TWaitCursor wait;
    reviewviews::runBeatEdit(this, [&] { study->reclassifyClass(beat.classId, label); });
}

void TFrameECGView::miReclassifyBeatClick(int labelIndex)
{
    TBeat beat;
    // Unlike the class handler, class 0 is accepted here, matching the menu's rule for the beat
    // entry.
    if (!study->beats->getBeat(ecgDisplay->selectedBeatId, beat) || !beat.valid || beat.classId < 0) return;
    const char* label = study->classification->getSubtypeLabel(labelIndex);
    if (!label) return;
    TWaitCursor wait;
    reviewviews::runBeatEdit(this, [&] { study->reclassifyBeat(beat.id, label); });
}
