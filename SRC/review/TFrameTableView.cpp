/*
 * Builds the tables view: a fixed-width scrolling column holds the study's maxima, the stage edit
 * button and three page buttons, and beside it sit three tables, of which only the one chosen by a
 * page button is shown. The constructor reads the units and the shown leads once, then retranslate
 * sets captions and columns. Refresh takes the rows from the study's protocol and refills the
 * maxima and all three tables, which share the same rows vector. Selecting a row stores its stage
 * start in selectedTime and raises selectTime. The stage edit hands the selected stage to the
 * shared summary editor, writes back only what changed, saves from inside the editor, and puts the
 * stage and results back when the save is refused.
 */
#include "review/TFrameTableView.h"

#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "engine/TErgoResultSet.h"
#include "platform/base/Errors.h"
#include "platform/qt/Colors.h"
#include "platform/qt/ItemViews.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TDialogRunner.h"
#include "platform/qt/TMessageService.h"
#include "platform/qt/TWaitCursor.h"
#include "review/TFormSummaryEdit.h"
#include "review/ViewSupport.h"
#include "signal/TChannel.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoDatabase.h"
#include "study/TErgoStudy.h"

#include <QAction>
#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace stagetables;

namespace {

// Every table starts hidden, read-only and selecting one whole row at a time; showOnly later makes
// one of them visible.
QTableWidget* makeTable(QWidget* parent, const char* name)
{
    auto* t = new QTableWidget(parent);
    t->setObjectName(name);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setShowGrid(true);
    t->verticalHeader()->setVisible(false);
    t->verticalHeader()->setDefaultSectionSize(20);
    t->horizontalHeader()->setSectionsClickable(false);
    t->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    t->setVisible(false);
    return t;
}

// A null study gives a null signal, which gives an empty leads list in the constructor, so
// buildColumns never reads a channel from it.
TSignal* studySignal(TErgoStudy* study)
{
    return study ? study->signal : nullptr;
}

}  // namespace

TFrameTableView::TFrameTableView(QWidget* owner, TErgoProtocol* protocol, TErgoStudy* study)
    : TFrameStudyView(owner, study)
{
    setObjectName("FrameTableView");
    selectedTime = 0;
    // The protocol only chooses the general table's parameter columns; a null one gives GENERIC,
    // which adds none.
    protocolType = protocol ? protocol->getType() : TErgoProtocol::GENERIC;

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The maxima and the page buttons keep their height in a short view
    // (a small screen, the study window's lower pane): the column scrolls
    // rather than squeeze "Editar etapa" until its "p" and "g" are cut.
    auto* column = new QScrollArea(this);
    column->setObjectName("scrollPanel3");
    column->setFrameShape(QFrame::NoFrame);
    column->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->setWidgetResizable(true);
    // The column keeps a fixed width and scrolls only vertically, so the maxima and buttons keep
    // their size however short the view is.
    column->setFixedWidth(171);
    auto* Panel3 = new QWidget(column);
    Panel3->setObjectName("Panel3");
    column->setWidget(Panel3);
    auto* left = new QVBoxLayout(Panel3);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(2);

    auto* edit = new QFrame(Panel3);
    edit->setObjectName("pnEdit");
    edit->setFrameShape(QFrame::Panel);
    edit->setFrameShadow(QFrame::Sunken);
    pnEdit = edit;
    auto* maxima = new QGridLayout(pnEdit);
    maxima->setContentsMargins(4, 4, 4, 4);
    ActionEdit = new QAction(this);
    ActionEdit->setObjectName("ActionEdit");
    // The button click and a double-click on any table cell both trigger this action, so every
    // route to the stage edit runs ActionEditExecute.
    connect(ActionEdit, &QAction::triggered, this, [this] { ActionEditExecute(); });
    Button1 = new QPushButton(pnEdit);
    Button1->setObjectName("Button1");
    connect(Button1, &QPushButton::clicked, ActionEdit, &QAction::trigger);
    maxima->addWidget(Button1, 0, 0, 1, 2);
    // valueNames, the label slots and the captions texts in retranslate are parallel: entry i of
    // each belongs to the same maximum, and the loop's 7 must match all of them.
    const char* valueNames[] = {"lbPredictedBPM", "lbMaxBPM", "lbMaxSysBP", "lbMaxDiaBP",
                                "lbMaxMETS",      "lbMaxDP",  "lbMaxVO2"};
    QLabel** values[] = {&lbPredictedBPM, &lbMaxBPM, &lbMaxSysBP, &lbMaxDiaBP, &lbMaxMETS, &lbMaxDP, &lbMaxVO2};
    for (int i = 0; i < 7; ++i) {
        auto* caption = new QLabel(pnEdit);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        captions.push_back(caption);
        auto* value = new QLabel(pnEdit);
        value->setObjectName(valueNames[i]);
        value->setAutoFillBackground(true);
        QPalette p = value->palette();
        p.setColor(QPalette::Window, Qt::white);
        value->setPalette(p);
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        value->setMinimumHeight(20);
        *values[i] = value;
        // Row 0 holds the edit button, so maximum i takes caption row 1+2i and value row 2+2i; for
        // example, the systolic maximum (i = 2) uses rows 5 and 6.
        maxima->addWidget(caption, 1 + 2 * i, 0, 1, 2);
        maxima->addWidget(value, 2 + 2 * i, 0, 1, 2);
    }
    left->addWidget(pnEdit);

    auto* Panel1 = new QWidget(Panel3);
    Panel1->setObjectName("Panel1");
    auto* buttons = new QVBoxLayout(Panel1);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    // Only one page button can be checked at a time. No table is visible until a page button is
    // clicked or showGeneralTable runs.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    btGeneral = reviewviews::pageButton(Panel1, "btGeneral", group);
    btSTSlope = reviewviews::pageButton(Panel1, "btSTSlope", group);
    btSTLevel = reviewviews::pageButton(Panel1, "btSTLevel", group);
    for (QToolButton* b : {btGeneral, btSTSlope, btSTLevel}) buttons->addWidget(b);
    connect(btGeneral, &QToolButton::clicked, this, [this] { btGeneralClick(); });
    connect(btSTLevel, &QToolButton::clicked, this, [this] { btSTLevelClick(); });
    connect(btSTSlope, &QToolButton::clicked, this, [this] { btSTSlopeClick(); });
    left->addWidget(Panel1);
    left->addStretch(1);
    outer->addWidget(column);

    auto* Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    auto* tables = new QVBoxLayout(Panel2);
    tables->setContentsMargins(0, 0, 0, 0);
    lvGeneral = makeTable(Panel2, "lvGeneral");
    lvSTLevel = makeTable(Panel2, "lvSTLevel");
    lvSTSlope = makeTable(Panel2, "lvSTSlope");
    for (QTableWidget* t : {lvGeneral, lvSTLevel, lvSTSlope}) {
        tables->addWidget(t);
        // The handler is passed the table that raised the signal, so one handler serves all three;
        // the tables share rows, so a row number means the same stage in each.
        connect(t, &QTableWidget::itemSelectionChanged, this, [this, t] { lvGeneralSelectItem(t); });
        connect(t, &QTableWidget::cellDoubleClicked, ActionEdit, &QAction::trigger);
    }
    outer->addWidget(Panel2, 1);

    speedUnits = reviewviews::configText("workingUnits/treadmillSpeed");
    inclineUnits = reviewviews::configText("workingUnits/treadmillIncline");
    workloadUnits = reviewviews::configText("workingUnits/ergometerWorkload");
    // Without a database the CM5 lead counts as shown.
    showCM5 = ErgoDatabase ? ErgoDatabase->getConfigBool("show/CM5") : true;
    TSignal* signal = studySignal(study);
    // The channel count is capped at 16, the size of the per-lead arrays the stage edit fills.
    leads = shownLeads(signal ? std::min(signal->getChannelCount(), 16) : 0, showCM5);
    // Rows are still empty here, so retranslate builds the columns but does not refresh.
    retranslate();
}

void TFrameTableView::retranslate()
{
    ActionEdit->setText(qtr(" Editar etapa "));
    ActionEdit->setToolTip(qtr("Modificar los resultados de la etapa"));
    // The button copies the action's text and tip rather than following them, so both are set
    // again on every retranslate.
    Button1->setText(ActionEdit->text());
    Button1->setToolTip(ActionEdit->toolTip());
    const char* texts[] = {"FC prevista", "Máx. FC", "Máx. PAS", "Máx. PAD", "Máx. METS", "Máx. DP", "Máx. VO2"};
    for (std::size_t i = 0; i < captions.size(); ++i) captions[i]->setText(qtr(texts[i]));
    btGeneral->setText(qtr("Etapas"));
    btSTSlope->setText(qtr("Pendiente ST"));
    btSTLevel->setText(qtr("Nivel ST"));
    // Columns are rebuilt because their captions, and so their measured widths, change with the
    // language. Only a view that was filled before is refilled.
    buildColumns();
    if (!rows.empty()) refresh();
}

void TFrameTableView::buildColumns()
{
    // The widths vector stays parallel to the captions. For example, a treadmill table has Etapa,
    // Duración, Velocidad, Inclinación and then Comentario, so commentColumn is 4; an ergometer
    // table gives 3 and any other protocol type gives 2.
    QStringList general{qtr("Etapa"), qtr("Duración")};
    std::vector<int> widths{120, 70};
    if (protocolType == TErgoProtocol::TREADMILL) {
        general << qtr("Velocidad") << qtr("Inclinación");
        widths.insert(widths.end(), {70, 70});
    } else if (protocolType == TErgoProtocol::ERGOMETER) {
        general << qtr("Carga de trabajo");
        widths.push_back(70);
    }
    // The pressure and double-product captions go through the catalogue too,
    // so an English table reads SBP/DBP rather than the Spanish initials.
    commentColumn = static_cast<int>(general.size());
    general << qtr("Comentario") << qtr("METS") << qtr("FC (ppm)") << qtr("PAS/PAD (mmHg)") << qtr("DP");
    widths.insert(widths.end(), {160, 70, 70, 70, 70});
    lvGeneral->setColumnCount(general.size());
    lvGeneral->setHorizontalHeaderLabels(general);
    // The documented widths are the least a column gets: a caption that
    // needs more (another language, a larger font) widens its column.
    const QFontMetrics metrics(lvGeneral->horizontalHeader()->font());
    auto width = [&metrics](const QString& caption, int least) {
        // A caption 80 pixels wide with a least width of 70 gets 80 + 12 = 92 pixels; one 40
        // pixels wide keeps 70.
        return std::max(least, metrics.horizontalAdvance(caption) + 12);
    };
    for (int c = 0; c < general.size(); ++c) lvGeneral->setColumnWidth(c, width(general[c], widths[c]));

    QStringList st{qtr("Etapa"), qtr("FC (ppm)")};
    TSignal* signal = studySignal(study);
    // The ST tables show the stage, the heart rate, and then one column per shown lead, named
    // after its channel and in the order of leads, which fillSTTable follows.
    for (int lead : leads) st << toQ(signal->getChannel(lead)->getName());
    for (QTableWidget* t : {lvSTLevel, lvSTSlope}) {
        t->setColumnCount(st.size());
        t->setHorizontalHeaderLabels(st);
        t->setColumnWidth(0, width(st[0], 120));
        t->setColumnWidth(1, width(st[1], 70));
        for (int c = 2; c < st.size(); ++c) t->setColumnWidth(c, width(st[c], 50));
    }
    fitColumns();
}

void TFrameTableView::refresh()
{
    // Nothing changes unless the study, its protocol and its results all exist. Otherwise the rows
    // are taken again from the protocol, and every table is reset, which drops the selection.
    if (!study || !study->protocol || !study->results) return;
    rows = stageRows(*study->protocol);
    fillMaxima();
    fillGeneralTable();
    fillSTLevelTable();
    fillSTSlopeTable();
    fitColumns();
}

void TFrameTableView::fitColumns()
{
    // Figures read whole in a larger font (the session screen's on a wide
    // screen) and with longer units; the comments the operator typed take
    // the room left after them, on a wide screen as on a laptop, and give
    // it up first where it is short.
    itemviews::keepColumnsWhole(*lvGeneral, commentColumn);
    itemviews::keepColumnsWhole(*lvSTLevel);
    itemviews::keepColumnsWhole(*lvSTSlope);
}

// setChecked raises no clicked signal, so the general table is shown by calling the click handler
// directly; the exclusive group unchecks the other buttons.
void TFrameTableView::showGeneralTable()
{
    refresh();
    btGeneral->setChecked(true);
    btGeneralClick();
}

void TFrameTableView::fillMaxima()
{
    // All texts come from the study's results through maximaTexts; this method only places them in
    // their labels.
    const TMaximaTexts t = maximaTexts(*study->results);
    lbPredictedBPM->setText(t.predicted);
    lbMaxBPM->setText(t.maxBpm);
    lbMaxSysBP->setText(t.maxSys);
    lbMaxDiaBP->setText(t.maxDia);
    lbMaxMETS->setText(t.maxMets);
    lbMaxDP->setText(t.maxDp);
    lbMaxVO2->setText(t.maxVo2);
}

namespace {

// Rows are rebuilt whole; signals stay off meanwhile so a refresh raises no
// selection, and updates stay off so a long ramp is drawn once.
class TTableFill {
public:
    // blockSignals returns the earlier blocking state, which the destructor restores rather than
    // simply unblocking. Clearing the selection while signals are blocked keeps a refresh from
    // raising selectTime, and setting the row count to 0 first drops every old item.
    TTableFill(QTableWidget* table, int rowCount) : table(table), blocked(table->blockSignals(true))
    {
        table->setUpdatesEnabled(false);
        table->clearSelection();
        table->setRowCount(0);
        table->setRowCount(rowCount);
    }
    // This runs when the fill function's scope ends, after every item is set, so the table is
    // drawn once.
    ~TTableFill()
    {
        table->blockSignals(blocked);
        table->setUpdatesEnabled(true);
    }
    void set(int row, int column, const QString& text, int phase)
    {
        // Every cell, including an empty one, gets an item coloured by its row's phase, so a row's
        // background is whole.
        auto* item = new QTableWidgetItem(text);
        item->setBackground(toQColor(phaseColor(phase)));
        item->setForeground(Qt::black);
        table->setItem(row, column, item);
    }

private:
    QTableWidget* table;
    bool blocked;
};

}  // namespace

void TFrameTableView::fillGeneralTable()
{
    const TErgoResultSet& results = *study->results;
    // In a ramp protocol the duration column stays empty.
    const bool ramp = study->protocol->getMode() == TErgoProtocol::RAMP;
    TTableFill fill(lvGeneral, static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const int s = rows[r].stage;
        const TErgoProtocolStage* stage = study->protocol->getStage(s);
        const int phase = rows[r].phase;
        // The column counter advances in the same order as buildColumns's captions: the parameter
        // columns depend on protocolType, so both places must add the same ones in the same order.
        int c = 0;
        fill.set(r, c++, rows[r].caption, phase);
        fill.set(r, c++, ramp ? QString() : durationText(stage->getDuration()), phase);
        if (protocolType == TErgoProtocol::TREADMILL) {
            fill.set(r, c++, parameterText(stage->getParameter("speed", speedUnits.c_str()), speedUnits), phase);
            fill.set(r, c++, parameterText(stage->getParameter("incline", inclineUnits.c_str()), inclineUnits), phase);
        } else if (protocolType == TErgoProtocol::ERGOMETER) {
            fill.set(r, c++, parameterText(stage->getParameter("workload", workloadUnits.c_str()), workloadUnits),
                     phase);
        }
        fill.set(r, c++, toQ(stage->getComment()), phase);
        // Each value is read from the per-stage array of this row's stage number, not from the row
        // number, because rows and stages need not match one to one.
        fill.set(r, c++, metsText(perStage(results, "METS_PER_STAGE", s)), phase);
        fill.set(r, c++, bpmText(perStage(results, "BPM_PER_STAGE", s)), phase);
        fill.set(r, c++,
                 pressureText(perStage(results, "SYS_BP_PER_STAGE", s), perStage(results, "DIA_BP_PER_STAGE", s)),
                 phase);
        fill.set(r, c++, doubleProductText(perStage(results, "DP_PER_STAGE", s)), phase);
    }
}

void TFrameTableView::fillSTLevelTable()
{
    fillSTTable(lvSTLevel, true);
}

void TFrameTableView::fillSTSlopeTable()
{
    fillSTTable(lvSTSlope, false);
}

// The level flag only chooses between the level and slope array names of each lead; columns 2 and
// onwards follow leads as in buildColumns.
void TFrameTableView::fillSTTable(QTableWidget* table, bool level)
{
    const TErgoResultSet& results = *study->results;
    TTableFill fill(table, static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const int s = rows[r].stage;
        const int phase = rows[r].phase;
        fill.set(r, 0, rows[r].caption, phase);
        fill.set(r, 1, bpmText(perStage(results, "BPM_PER_STAGE", s)), phase);
        int c = 2;
        for (int lead : leads)
            fill.set(r, c++, stText(perStage(results, level ? stLevelName(lead) : stSlopeName(lead), s)), phase);
    }
}

void TFrameTableView::showOnly(QTableWidget* table)
{
    // Hides every table but the one given; a null table hides all three.
    for (QTableWidget* t : {lvGeneral, lvSTLevel, lvSTSlope}) t->setVisible(t == table);
}

void TFrameTableView::btGeneralClick()
{
    showOnly(lvGeneral);
}

void TFrameTableView::btSTLevelClick()
{
    showOnly(lvSTLevel);
}

void TFrameTableView::btSTSlopeClick()
{
    showOnly(lvSTSlope);
}

// An empty selection returns without raising anything. The stage start is converted from seconds
// to days: a stage starting at 180 s gives 180 / 86400 ≈ 0.00208 days.
void TFrameTableView::lvGeneralSelectItem(QTableWidget* table)
{
    const QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
    if (ranges.isEmpty()) return;
    const int row = ranges.first().topRow();
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    selectedTime = study->protocol->getStageStartTime(rows[row].stage) / 86400.0;
    emit selectTime(this);
}

// The first table not explicitly hidden is taken; it is null before any page has been shown.
QTableWidget* TFrameTableView::shownTable() const
{
    for (QTableWidget* t : {lvGeneral, lvSTLevel, lvSTSlope})
        if (!t->isHidden()) return t;
    return nullptr;
}

void TFrameTableView::ActionEditExecute()
{
    QTableWidget* table = shownTable();
    const QList<QTableWidgetSelectionRange> ranges = table ? table->selectedRanges() : QList<QTableWidgetSelectionRange>();
    const int row = ranges.isEmpty() ? -1 : ranges.first().topRow();
    // No shown table or no selected row gives the same prompt, and the editor is not opened.
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        messages::inform(this, qtr("Seleccione una etapa"));
        return;
    }
    // A study that may not be changed says so before the operator types.
    if (!reviewviews::mayChange(this, *study)) return;
    const int s = rows[row].stage;
    TErgoProtocolStage* stage = study->protocol->getStage(s);
    TErgoResultSet& results = *study->results;
    // A host that made none at start-up gets one that outlives every view.
    if (!FormSummaryEdit) FormSummaryEdit = new TFormSummaryEdit(nullptr);
    TFormSummaryEdit& editor = *FormSummaryEdit;
    // What the editor is given, to tell afterwards what the operator changed:
    // only that is written back. A speed read in miles per hour and written
    // back would not return to the same kilometres per hour, and a maximum
    // recomputed over an untouched array could move.
    const double duration = stage->getDuration();
    const double speed = stage->getParameter("speed", speedUnits.c_str());
    const double incline = stage->getParameter("incline", inclineUnits.c_str());
    const double workload = stage->getParameter("workload", workloadUnits.c_str());
    const QString comment = toQ(stage->getComment());
    // Each entry ties a per-stage array to its maximum and to the editor field that shows it,
    // through a pointer to member; given keeps what the editor was handed, to detect a change.
    struct TPerStage {
        const char* array;
        const char* maximum;
        double TFormSummaryEdit::*field;
        double given;
    };
    TPerStage perStageValues[] = {
        {"METS_PER_STAGE", "MAX_METS", &TFormSummaryEdit::mets, 0},
        {"DP_PER_STAGE", "MAX_DP", &TFormSummaryEdit::doubleProduct, 0},
        {"BPM_PER_STAGE", "MAX_BPM", &TFormSummaryEdit::heartRate, 0},
        {"SYS_BP_PER_STAGE", "MAX_SYS_BP", &TFormSummaryEdit::systolicPressure, 0},
        {"DIA_BP_PER_STAGE", "MAX_DIA_BP", &TFormSummaryEdit::diastolicPressure, 0},
    };
    editor.protocolType = study->protocol->getType();
    editor.duration = duration;
    editor.speed = speed;
    editor.incline = incline;
    editor.workload = workload;
    editor.comment = comment;
    // The chained assignment hands each value to the editor and records it in given at once.
    for (TPerStage& v : perStageValues) editor.*v.field = v.given = perStage(results, v.array, s);
    editor.signal = studySignal(study);
    // Every lead the editor lists shows what the study holds for it; a lead
    // the view leaves out is shown but not edited, and a level or slope
    // without a value for the stage is shown as not measured.
    double stLevels[16] = {};
    double stSlopes[16] = {};
    bool unmeasured[2][16] = {};
    for (int lead = 0; lead < 16; ++lead) {
        editor.stLevel[lead] = stLevels[lead] = perStage(results, stLevelName(lead), s);
        editor.stSlope[lead] = stSlopes[lead] = perStage(results, stSlopeName(lead), s);
        editor.stUnmeasured[0][lead] = unmeasured[0][lead] = !hasPerStage(results, stLevelName(lead), s);
        editor.stUnmeasured[1][lead] = unmeasured[1][lead] = !hasPerStage(results, stSlopeName(lead), s);
        // For stage 0 there is no earlier stage, so these are always false.
        editor.stEarlierUnset[0][lead] = s > 0 && !hasPerStage(results, stLevelName(lead), s - 1);
        editor.stEarlierUnset[1][lead] = s > 0 && !hasPerStage(results, stSlopeName(lead), s - 1);
        editor.stLocked[lead] = std::find(leads.begin(), leads.end(), lead) == leads.end();
    }
    // The stage and the results change only with the study's files: a save
    // refused puts back what they held, and the editor stays open with
    // what was typed, to try again or to cancel.
    const TErgoProtocolStage storedStage = *stage;
    const TKeptValues storedResults = keepValues(results);
    // The callback captures this call's locals by reference, so it is only valid while the dialog
    // below runs. Values are compared exactly with what the editor was given, so a field left
    // alone is never written back.
    editor.storeAccepted = [&]() -> bool {
        if (editor.duration != duration) stage->setDuration(editor.duration);
        // The protocol type used is the editor's, which was set from the study's protocol rather
        // than from the view's protocolType.
        if (editor.protocolType == TErgoProtocol::TREADMILL) {
            if (editor.speed != speed) stage->setParameter("speed", editor.speed, speedUnits.c_str());
            if (editor.incline != incline) stage->setParameter("incline", editor.incline, inclineUnits.c_str());
        } else if (editor.protocolType == TErgoProtocol::ERGOMETER) {
            if (editor.workload != workload) stage->setParameter("workload", editor.workload, workloadUnits.c_str());
        }
        if (editor.comment != comment) stage->setComment(fromQ(editor.comment).c_str());
        for (const TPerStage& v : perStageValues) {
            if (editor.*v.field == v.given) continue;
            setPerStage(results, v.array, s, editor.*v.field);
            // Only an array that was changed has its maximum recomputed.
            recomputeMaximum(results, v.array, v.maximum);
        }
        // Only shown leads are written back; locked leads are never stored even if the editor
        // changed them.
        for (int lead : leads) {
            // A value typed where the stage had none is kept even when it is
            // 0; the other of the two stays unset unless it was typed too.
            const bool levelTyped = unmeasured[0][lead] && !editor.stUnmeasured[0][lead];
            const bool slopeTyped = unmeasured[1][lead] && !editor.stUnmeasured[1][lead];
            // A level the stage did not have, typed as the same value the editor showed, is still
            // written, because levelTyped is true even though the values are equal.
            if (levelTyped || editor.stLevel[lead] != stLevels[lead])
                setPerStage(results, stLevelName(lead), s, editor.stLevel[lead]);
            if (slopeTyped || editor.stSlope[lead] != stSlopes[lead])
                setPerStage(results, stSlopeName(lead), s, editor.stSlope[lead]);
        }
        // carryOut is evaluated before stored is read, so when the save throws EChangeKept, the
        // value the lambda set from studyFileKept decides the result.
        bool stored = false;
        {
            // The wait cursor is scoped to the save alone, so it ends before any putting back.
            TWaitCursor wait;
            stored = messages::carryOut(&editor, [this, &stored] {
                try {
                    ErgoDatabase->saveStudy(study);
                } catch (const EChangeKept& e) {
                    // The study file keeps the stage and the results when
                    // putting it back was refused: they stay, as the next
                    // opening shows them.
                    stored = e.studyFileKept();
                    throw;
                }
            }) || stored;
        }
        if (!stored) {
            *stage = storedStage;
            putBack(results, storedResults);
        }
        return stored;
    };
    // Clearing the callback on every return from here means the shared editor never keeps a
    // callback that points to this call's finished locals.
    struct TStoreOff {
        TFormSummaryEdit& editor;
        ~TStoreOff() { editor.storeAccepted = nullptr; }
    } storeOff{editor};
    // A cancelled dialog leaves the view as it was. An accepted one refreshes the view and lets
    // the other views follow through stageEdited.
    if (dialogs::run(editor) != QDialog::Accepted) return;
    refresh();
    emit stageEdited(this);
}
