// The session screen's controls, built in code: the command bar, the monitors,
// the strip and the tables panel with its trend, average and cursor pages.
#include "app/TFormSession.h"

#include "app/THeartRateBars.h"
#include "app/TSessionPaintBox.h"
#include "app/TUpDown.h"
#include "displays/TLinearEcgDisplay.h"
#include "displays/TMinMaxTrendGraphic.h"
#include "displays/TSignalMonitorDisplay.h"
#include "displays/TTrendGraphic.h"
#include "engine/TErgoManager.h"
#include "engine/TTrend.h"
#include "platform/qt/Colors.h"
#include "review/TFrameConclusionView.h"
#include "review/TFrameTableView.h"
#include "signal/TBeatAverager.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// Five minutes in days, the unit the trend charts' time axis uses.
constexpr double kFiveMinutes = 300.0 / 86400.0;

// The screen the form is laid out for, and the form's own size on it.
constexpr int kDesignScreenWidth = 1280;
constexpr int kDesignScreenHeight = 1024;
// The least height of a text on the screen, in pixels.
constexpr int kSmallestTextPixels = 8;
// The form's design size and the splitter's strip and tables heights, in pixels on the design
// screen; fitToScreen scales them.
constexpr int kDesignWidth = 1173;
constexpr int kDesignHeight = 598;
constexpr int kStripHeight = 149;
constexpr int kTablesHeight = 203;

// Adds a flat, text-only tool button to the bar, checkable on request.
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

// Creates a named QLabel inside parent.
QLabel* label(QWidget* parent, const char* name, const QString& text = {})
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// Creates a named spin box with the given range, no wider than 70 pixels.
QSpinBox* upDown(QWidget* parent, const char* name, int minimum, int maximum)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(minimum, maximum);
    box->setMaximumWidth(70);
    return box;
}

}  // namespace

// --- layout ------------------------------------------------------------------

void TFormSession::build()
{
    // Builds the form from top to bottom: command bar, the two failure notices, then a vertical
    // splitter holding the monitors, the strip and the tables.
    resize(kDesignWidth, kDesignHeight);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* Panel8 = new QFrame(this);
    Panel8->setObjectName("Panel8");
    // The command bar keeps a fixed height, and the splitter gets the rest.
    Panel8->setFixedHeight(114);
    Panel8->setFrameShape(QFrame::StyledPanel);
    buildCommandBar(Panel8);
    root->addWidget(Panel8);

    // A full disk is told here, not in a box, so the clock, the ECG and the
    // heart rate go on while the operator reads it.
    lbRecordingFailed = label(this, "lbRecordingFailed");
    lbRecordingFailed->setWordWrap(true);
    lbRecordingFailed->setContentsMargins(6, 2, 6, 2);
    lbRecordingFailed->setStyleSheet(QStringLiteral("QLabel { background: #FFF2CC; color: #B00000; font-weight: bold; }"));
    lbRecordingFailed->hide();
    // Placed above the splitter, so when the notice shows, the splitter gives up the height and
    // the command bar does not.
    root->addWidget(lbRecordingFailed);
    // Likewise a strip printed at a stage's end that did not print.
    lbPrintFailed = label(this, "lbPrintFailed");
    lbPrintFailed->setWordWrap(true);
    lbPrintFailed->setContentsMargins(6, 2, 6, 2);
    // Reuses the recording banner's style so both notices look alike.
    lbPrintFailed->setStyleSheet(lbRecordingFailed->styleSheet());
    lbPrintFailed->hide();
    root->addWidget(lbPrintFailed);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName("Splitter1");
    // The splitter cannot collapse any pane to nothing.
    Splitter1->setChildrenCollapsible(false);
    // Stretch 1: the splitter takes all the height the bar and notices leave.
    root->addWidget(Splitter1, 1);

    auto* Panel2 = new QWidget(Splitter1);
    Panel2->setObjectName("Panel2");
    auto* panel2Layout = new QVBoxLayout(Panel2);
    panel2Layout->setContentsMargins(0, 0, 0, 0);
    panelMonitor = new QWidget(Panel2);
    panelMonitor->setObjectName("panelMonitor");
    // The form also filters this area's events.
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
    // The channel combo is a child of the strip display, floating over its top-left corner;
    // click-only focus leaves keyboard focus with the displays.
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
    // Tabs run along the bottom edge.
    PageControl1->setTabPosition(QTabWidget::South);
    tablesLayout->addWidget(PageControl1);
    buildTables(PageControl1);
    Splitter1->addWidget(Panel5);
    // Only the monitor pane stretches with the window; the strip and tables start at their design
    // heights.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setSizes({400, kStripHeight, kTablesHeight});

    // Double-clicking the strip display marks the span it shows as an event for the report, with
    // action 0, so it is recorded but not printed.
    connect(ecgDisplay0, &TDisplayControl::OnDblClick, this, [this] {
        markEvent({}, ecgDisplay0->startTime / 86400.0, (ecgDisplay0->startTime + ecgDisplay0->viewSpan) / 86400.0,
                  true, 0);
    });
    for (TSignalMonitorDisplay* monitor : {ecgDisplay1, ecgDisplay2}) {
        connect(monitor, &TDisplayControl::OnDblClick, this, [this, monitor] {
            // The monitors show the test's newest seconds, also while a full
            // disk holds the recording back.
            const double end = manager->getTestTime();
            // A monitor's event covers its view span ending now: with a viewSpan of 10 s at 120 s
            // into the test, it runs from 110 s to 120 s.
            markEvent({}, (end - monitor->viewSpan) / 86400.0, end / 86400.0, true, 0);
        });
    }
    // The displays and scale combos route their events through the form's filter too.
    for (QWidget* w : std::initializer_list<QWidget*>{ecgDisplay0, ecgDisplay1, ecgDisplay2, cbScale, cbTimeScale})
        w->installEventFilter(this);
}

void TFormSession::fitToScreen(int screenWidth, int screenHeight)
{
    // Scales the form from the 1280×1024 design to the given screen; sizes of zero or less are
    // ignored.
    if (screenWidth <= 0 || screenHeight <= 0) return;
    // across scales by width only: at 1024 wide, 1173 becomes 938 and 149 becomes 119, by integer
    // division.
    const auto across = [screenWidth](int measure) { return measure * screenWidth / kDesignScreenWidth; };
    const double factor = static_cast<double>(screenWidth) / kDesignScreenWidth;
    // The height scales by screen height, so at 768 high, 598 becomes 448.
    resize(across(kDesignWidth), kDesignHeight * screenHeight / kDesignScreenHeight);

    // Every measure fixed in the layout, and every font, by the same factor:
    // what the layouts compute from them follows. Fonts are read whole
    // before any is changed, so a control that inherits its font is not
    // scaled twice.
    QList<QWidget*> widgets = findChildren<QWidget*>();
    widgets.prepend(this);
    // Each widget's font and size limits as they were before any change.
    struct TFitted {
        QWidget* widget;
        QFont font;
        bool ownFont;
        QSize minimum, maximum;
    };
    std::vector<TFitted> fitted;
    fitted.reserve(static_cast<size_t>(widgets.size()));
    // A control with a style sheet takes its face from the sheet, and a
    // menu is a window of its own: neither follows the form's face, so each
    // is scaled as a control with a face of its own.
    for (QWidget* w : widgets)
        fitted.push_back({w, w->font(),
                          w == this || w->testAttribute(Qt::WA_SetFont) || !w->styleSheet().isEmpty() || w->isWindow(),
                          w->minimumSize(), w->maximumSize()});
    // Unbounded sizes (QWIDGETSIZE_MAX) stay unbounded instead of being scaled.
    const auto scaled = [&across](int measure) { return measure >= QWIDGETSIZE_MAX ? measure : across(measure); };
    for (TFitted& f : fitted) {
        if (f.ownFont) {
            // No text smaller than a small screen still reads: the units
            // under the ECG, 7 points at 1280, would be 7 pixels at 1024.
            if (f.font.pointSizeF() > 0) {
                // The smallest point size that gives 8 pixels: 6 pt at 96 dpi. A 7 pt font scaled
                // by 0.8 to 5.6 pt is raised to 6.
                const double smallest = kSmallestTextPixels * 72.0 / std::max(1, f.widget->logicalDpiY());
                f.font.setPointSizeF(std::max(smallest, f.font.pointSizeF() * factor));
            } else if (f.font.pixelSize() > 0) {
                // Pixel-sized fonts scale by width and keep at least 8 pixels.
                f.font.setPixelSize(std::max(kSmallestTextPixels, across(f.font.pixelSize())));
            }
            f.widget->setFont(f.font);
        }
        // The form's own minimum is its layout's, which follows by itself.
        if (f.widget == this) continue;
        // Minimum and maximum sizes, read before any change, scale by width on both axes.
        f.widget->setMinimumSize(scaled(f.minimum.width()), scaled(f.minimum.height()));
        f.widget->setMaximumSize(scaled(f.maximum.width()), scaled(f.maximum.height()));
    }
    const QList<int> sizes = Splitter1->sizes();
    // The strip and tables get their scaled design heights; the monitors keep what the splitter
    // gave them.
    if (sizes.size() == 3) Splitter1->setSizes({sizes[0], across(kStripHeight), across(kTablesHeight)});
}

// Builds the top bar: stage buttons, pressure entry, stage comment, test clock, protocol panel,
// and the heart rate with its chart or gauges.
void TFormSession::buildCommandBar(QWidget* bar)
{
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* Panel3 = new QWidget(bar);
    Panel3->setObjectName("Panel3");
    auto* panel3 = new QHBoxLayout(Panel3);
    panel3->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel3, 1);

    // The four stage buttons sit in a 2×2 grid: start and next stage above, recovery and end
    // below.
    auto* commands = new QGridLayout;
    commands->setSpacing(3);
    auto button = [&](const char* name) {
        auto* b = new QPushButton(Panel3);
        b->setObjectName(name);
        // The stage buttons share one look and can be reached by tab but take no focus on click.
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
    // One bold font for all four, taken from btStart's.
    QFont big = btStart->font();
    big.setBold(true);
    for (auto* b : {btStart, btNextStage, btRecovery, btEnd}) b->setFont(big);
    // Start and end are coloured only while enabled.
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
        // Three digits cover every pressure entered.
        e->setMaxLength(3);
        e->setMaximumWidth(44);
        e->installEventFilter(this);
    }
    // The arrows stop at session::kHighestPressure and start at the edits' defaults, 120 and 80.
    UpDown2 = new TUpDown(session::kHighestPressure, Panel3);
    UpDown2->setObjectName("UpDown2");
    UpDown2->setPosition(120);
    UpDown3 = new TUpDown(session::kHighestPressure, Panel3);
    UpDown3->setObjectName("UpDown3");
    UpDown3->setPosition(80);
    bbPressure = new QPushButton(Panel3);
    bbPressure->setObjectName("bbPressure");
    // Systolic row, diastolic row, then the button across all three columns.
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
    // The comment takes what the row leaves: it gives way first on a
    // narrow screen.
    memoComment->setMinimumWidth(140);
    memoComment->installEventFilter(this);
    btCommentUpdate = new QPushButton(Panel3);
    btCommentUpdate->setObjectName("btCommentUpdate");
    // Enabled only once the comment is modified, through the connection at the end of this method.
    btCommentUpdate->setEnabled(false);
    commentBox->addWidget(memoComment, 1);
    commentBox->addWidget(btCommentUpdate);
    // The comment column takes the row's spare width.
    panel3->addLayout(commentBox, 1);

    // Clocks.
    lbECGTimer = label(Panel3, "lbECGTimer", "00:00");
    QFont clock = lbECGTimer->font();
    clock.setPointSize(26);
    clock.setBold(true);
    lbECGTimer->setFont(clock);
    lbECGTimer->setAlignment(Qt::AlignCenter);
    // As wide as the widest time it shows, so the row does not move as it
    // counts.
    lbECGTimer->setMinimumWidth(QFontMetrics(clock).horizontalAdvance(QStringLiteral("00:00")) + 8);
    // The style sheet sets only the colour; the font set above stays.
    lbECGTimer->setStyleSheet("color: #000080;");
    panel3->addWidget(lbECGTimer);

    pnErgo = new QFrame(Panel3);
    pnErgo->setObjectName("pnErgo");
    pnErgo->setFrameShape(QFrame::StyledPanel);
    // Width floor for the protocol panel.
    pnErgo->setMinimumWidth(200);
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
    // Values and timers are bold, their names regular.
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
    // Rows: protocol and elapsed time; stage and stage time / duration; progress across the panel;
    // speed and incline; workload.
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
    // Wide enough for three digits, so the rate does not shift the row.
    lbBPM->setMinimumWidth(QFontMetrics(bpmFont).horizontalAdvance(QStringLiteral("888")) + 8);
    bpmBox->addWidget(lbBPMName);
    bpmBox->addWidget(lbBPM, 1);
    rate->addLayout(bpmBox);

    // Page 0 holds the bar chart and page 1 the gauges; the gauges show first, matching miGauges
    // starting checked.
    pcFC = new QStackedWidget(Panel11);
    pcFC->setObjectName("pcFC");
    pcFC->setMinimumWidth(170);
    // The stack lists its two actions as its context menu.
    pcFC->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* chartPage = new QWidget(pcFC);
    Chart1 = new THeartRateBars(chartPage);
    Chart1->setObjectName("Chart1");
    auto* chartLayout = new QHBoxLayout(chartPage);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->addWidget(Chart1, 1);
    // The maximum and submaximum labels sit on the chart itself, where initHeartRateChart moves
    // them.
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
        // The gauges start with a 0..1 range and show their value, not a percentage.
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
    // The pressure button is enabled while either edit holds an unsaved change.
    auto pressureUpdate = [this] { bbPressure->setEnabled(edSysBP->isModified() || edDiaBP->isModified()); };
    for (auto* e : {edSysBP, edDiaBP}) {
        connect(e, &QLineEdit::textChanged, this, [e, pressureUpdate] {
            // QLineEdit's setText clears the modified flag, and textChanged also fires on changes
            // made by code, so each change sets the flag again, text written from the arrows
            // included.
            e->setModified(true);
            pressureUpdate();
        });
    }
    // An arrow click writes its value into the edit; the edit's change then sets the arrows to the
    // same parsed value, so the two stay in step.
    connect(UpDown2, &TUpDown::clicked, this, [this] { edSysBP->setText(QString::number(UpDown2->position())); });
    connect(UpDown3, &TUpDown::clicked, this, [this] { edDiaBP->setText(QString::number(UpDown3->position())); });
    // Text that does not parse puts the arrows at 120 for systolic and 80 for diastolic.
    connect(edSysBP, &QLineEdit::textChanged, this,
            [this] { UpDown2->setPosition(session::editInteger(edSysBP->text(), 120)); });
    connect(edDiaBP, &QLineEdit::textChanged, this,
            [this] { UpDown3->setPosition(session::editInteger(edDiaBP->text(), 80)); });
    // The update button follows the document's modified flag, which is cleared once a comment is
    // stored.
    connect(memoComment->document(), &QTextDocument::modificationChanged, btCommentUpdate, &QWidget::setEnabled);
}

void TFormSession::buildMonitorArea(QWidget* area)
{
    ToolBar1 = new QToolBar(area);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setIconSize(QSize(16, 16));
    // Clicking 3C opens the configuration, and its arrow opens the template menu.
    tb3C = toolButton(ToolBar1, "tb3C", "3C", false);
    ppTemplates = new QMenu(tb3C);
    ppTemplates->setObjectName("ppTemplates");
    tb3C->setMenu(ppTemplates);
    tb3C->setPopupMode(QToolButton::MenuButtonPopup);
    ToolBar1->addSeparator();
    checkFilter = toolButton(ToolBar1, "checkFilter", "~", true);
    checkAutoStep = toolButton(ToolBar1, "checkAutoStep", ">|", true);
    // Auto-step starts checked, and so do the strip and tables buttons, matching panes that start
    // shown.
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
    // A widget in a tool bar is hidden through its action, so the action just added for sbSnd is
    // hidden as well.
    ToolBar1->actions().last()->setVisible(false);
    sbSndEnd = toolButton(ToolBar1, "sbSndEnd", "", true);
    sbSpeed = toolButton(ToolBar1, "sbSpeed", "", true);
    auto* Panel9 = new QWidget(ToolBar1);
    Panel9->setObjectName("Panel9");
    // Panel9 takes the bar's free width and pushes Label12 to the right edge.
    Panel9->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* noteLayout = new QHBoxLayout(Panel9);
    noteLayout->setContentsMargins(0, 0, 3, 0);
    noteLayout->addStretch();
    Label12 = label(Panel9, "Label12");
    // Coloured by its palette: a style sheet would fix its face, and the
    // hint would keep its size while the screen scales every other text.
    QPalette hint = Label12->palette();
    hint.setColor(QPalette::WindowText, toQColor(0x800000));
    Label12->setPalette(hint);
    noteLayout->addWidget(Label12);
    ToolBar1->addWidget(Panel9);

    ecgDisplay1 = new TSignalMonitorDisplay(area);
    ecgDisplay1->setObjectName("ecgDisplay1");
    ecgDisplay2 = new TSignalMonitorDisplay(area);
    ecgDisplay2->setObjectName("ecgDisplay2");
    // Both monitors take focus by tab and by click.
    for (auto* monitor : {ecgDisplay1, ecgDisplay2}) monitor->setFocusPolicy(Qt::StrongFocus);

    connect(tb3C, &QToolButton::clicked, this, &TFormSession::tb3CClick);
    connect(checkFilter, &QToolButton::clicked, this, &TFormSession::checkFilterClick);
    // Zoom in and zoom out pass 0.75 and 1.5 to btZoom.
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
    // Adds a page with an empty tab title.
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
    // Changing tab refreshes what the new page shows: the trend charts, or the average grid, whose
    // redraw is forced by resetting lastAverageGridTime past the throttle in paintAverageBeatGrid.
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
    // Configures one chart: colour, value range, scale steps of five minutes by step, an equal
    // share of the row, and a double click that marks an event.
    auto setUp = [&](TTrendChart* chart, const char* name, int color, double min, double max, double step) {
        chart->setObjectName(name);
        chart->setColor(color);
        chart->setValueLimits(min, max);
        chart->setScaleInterval(kFiveMinutes, step);
        layout->addWidget(chart, 1);
        connect(chart, &TTrendChart::OnDblClick, this, [this, chart] {
            const double t = chart->selectedTime;
            // The event spans 5 s either side of the selected time, in days.
            markEvent({}, t - 5.0 / 86400.0, t + 5.0 / 86400.0, true, 0);
        });
    };
    trendGraphicBPM = new TTrendGraphic(tab);
    trendGraphicSTLevel = new TTrendGraphic(tab);
    trendGraphicBP = new TMinMaxTrendGraphic(tab);
    trendGraphicSTSlope = new TTrendGraphic(tab);
    trendGraphicMETS = new TTrendGraphic(tab);
    trendGraphicDP = new TTrendGraphic(tab);
    // The panes appear left to right in the order of these calls, each with its value range and
    // grid step.
    setUp(trendGraphicBPM, "trendGraphicBPM", clBlue, 0, 200, 10);
    setUp(trendGraphicSTLevel, "trendGraphicSTLevel", clGreen, -5, 5, 1);
    setUp(trendGraphicBP, "trendGraphicBP", clPurple, 0, 300, 50);
    setUp(trendGraphicSTSlope, "trendGraphicSTSlope", clGreen, -100, 100, 10);
    setUp(trendGraphicMETS, "trendGraphicMETS", clGreen, 0, 25, 5);
    setUp(trendGraphicDP, "trendGraphicDP", clGreen, 0, 30000, 500);
    trendGraphicBPM->setNumberFormat("0");
    trendGraphicMETS->setStyle(TTrendGraphic::gsBar);
    trendGraphicDP->setNumberFormat("0");
    // The ST lead combo floats on the ST level chart; choosing index n binds both ST charts to
    // lead n, and a cleared combo (-1) is ignored.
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
    // Averages page: the lead combo over the single beat, the caliper column, then the grid of
    // every lead.
    auto* layout = new QHBoxLayout(tab);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* single = new QVBoxLayout;
    comboAverageChannel = new QComboBox(tab);
    comboAverageChannel->setObjectName("comboAverageChannel");
    single->addWidget(comboAverageChannel);
    pbAverageBeat = new TSessionPaintBox(tab);
    pbAverageBeat->setObjectName("pbAverageBeat");
    pbAverageBeat->setMinimumWidth(170);
    // The box calls paintAverageBeat when it paints.
    pbAverageBeat->onPaint = [this] { paintAverageBeat(); };
    // The beat pane stretches to fill the height under its combo.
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
    // Placeholder text until drawAverageBeat writes the distance.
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
    // The grid takes the row's spare width.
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
    // The large beat stays between 300 and 420 pixels wide, and the stretch after it takes the
    // rest.
    pbCaliperBeat->setMinimumWidth(300);
    pbCaliperBeat->setMaximumWidth(420);
    cursorsLayout->addWidget(pbCaliperBeat, 1);
    cursorsLayout->addStretch(1);
    // From here the parameter names the controls widget, so the calipers page's spin boxes and
    // button are created inside it.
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
    // The stretch row below keeps the controls at the top.
    other->setRowStretch(5, 1);

    // Each arrow press moves the manager's own offset by one sample.
    auto caliper = [this](QSpinBox* box, int TErgoManager::*offset) {
        box->setProperty("last", box->value());
        connect(box, &QSpinBox::valueChanged, this, [this, box, offset](int value) {
            const int delta = value - box->property("last").toInt();
            box->setProperty("last", value);
            // The pointer to member writes isoOffset, jOffset or stOffset on the manager.
            manager.get()->*offset += delta;
            // The single panes and the grid redraw at once with the moved caliper.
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
    // The baseline boxes work the same way on baselineOffset, each starting from 0.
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
            // Reset restarts the averager, then the panes and grid redraw.
            manager->getAverager()->reset();
            paintAverageBeat();
            paintAverageBeatGrid();
        });
    }
    connect(comboAverageChannel, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A cleared combo (-1) falls back to lead 0. Only the single panes redraw, because the
        // grid already shows every lead.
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
    // Needs the tabs that buildTables creates, so it runs after it.
    tablesLayout->setContentsMargins(0, 0, 0, 0);
    tableView = new TFrameTableView(tabSheetTables, &protocol, study);
    tableView->setObjectName("tableView");
    tablesLayout->addWidget(tableView);
    // The view's edit panel is hidden when it has one.
    if (tableView->pnEdit != nullptr) tableView->pnEdit->hide();

    auto* conclusionLayout = new QVBoxLayout(tabSheetConclusion);
    conclusionLayout->setContentsMargins(0, 0, 0, 0);
    conclusionView = new TFrameConclusionView(tabSheetConclusion, study);
    conclusionView->setObjectName("conclusionView");
    conclusionLayout->addWidget(conclusionView);
    conclusionView->placeForSession();
    // The table view starts on the general table.
    tableView->showGeneralTable();
}
