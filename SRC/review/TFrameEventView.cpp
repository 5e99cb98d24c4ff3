/*
 * Lists the study's events in a tree, one row per event in list order, and lets the operator add,
 * edit, delete and flag them for the report. Adding and editing share one editor dialog, whose
 * day-fraction times are turned back into seconds by takeEdit. Every change runs inside
 * saveEvents, and only a change that is accepted is followed by refresh. refresh clears and
 * rebuilds every row, so it must run after each change, and it drops the selection, which the flag
 * buttons select again. Selection changes enable or disable Edit and Delete and report the chosen
 * event to the host.
 */
#include "review/TFrameEventView.h"

#include "platform/qt/QtText.h"
#include "platform/qt/TMessageService.h"
#include "review/TFormEventEditor.h"
#include "review/ViewSupport.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoEvent.h"
#include "study/TErgoStudy.h"
#include "study/TXmlFileErgoEventList.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Events keep seconds and the editor works in day fractions; for example, 90 s is 90 / 86400,
// about 0.00104 of a day.
constexpr double kSecondsPerDay = 24.0 * 60.0 * 60.0;

// The report-flag buttons' pictures: a page with a tick or a cross, for all
// events (stacked pages) or for one.
QIcon flagIcon(bool all, bool printed)
{
    QPixmap picture(20, 20);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(Qt::white);
    // The back page is drawn first, so the front page at (2, 4) covers its lower left and only its
    // top and right edges show.
    if (all) p.drawRect(5, 1, 12, 14);
    p.drawRect(2, 4, 12, 14);
    p.setPen(QPen(printed ? QColor(0, 128, 0) : QColor(192, 0, 0), 2));
    if (printed) {
        p.drawLine(4, 11, 7, 15);
        p.drawLine(7, 15, 12, 7);
    } else {
        p.drawLine(5, 8, 11, 14);
        p.drawLine(11, 8, 5, 14);
    }
    return QIcon(picture);
}

// The button is parented to the bar and added after whatever the bar already holds, so the order
// of calls sets the order on the toolbar.
QToolButton* flagButton(QToolBar* bar, const char* name, bool all, bool printed)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setIcon(flagIcon(all, printed));
    b->setAutoRaise(true);
    bar->addWidget(b);
    return b;
}

// A host that made none at start-up gets one that outlives every view.
TFormEventEditor& eventEditor()
{
    // ActionNewExecute and ActionEditExecute reuse this one editor, so each sets every field it
    // reads before running it.
    if (!FormEventEditor) FormEventEditor = new TFormEventEditor(nullptr);
    return *FormEventEditor;
}

// The editor's times are day fractions; the event keeps seconds. A time the
// editor gives back as it was given keeps the event's own seconds: the day
// fraction and back need not come to the same last digit.
void takeEdit(const TFormEventEditor& editor, TErgoEvent& e)
{
    // The end is taken from the old values before either field is written. Example: position 100
    // s, duration 50 s, with only the end changed to 200 / 86400; then start stays 100, duration
    // becomes about 100 and position is left at 100.
    const double end = e.position + e.duration;
    const bool startKept = editor.startTime == e.position / kSecondsPerDay;
    const bool endKept = editor.endTime == end / kSecondsPerDay;
    // When both times come back unchanged, neither the position nor the duration is touched.
    if (!startKept || !endKept) {
        const double start = startKept ? e.position : editor.startTime * kSecondsPerDay;
        e.duration = (endKept ? end : editor.endTime * kSecondsPerDay) - start;
        e.position = start;
    }
    // The description and the report flag are always copied, whether or not the times changed.
    e.setDescription(fromQ(editor.description).c_str());
    e.showReport = editor.showReport;
}

}  // namespace

TFrameEventView::TFrameEventView(QWidget* owner, TErgoStudy* study) : TFrameStudyView(owner, study)
{
    setObjectName("FrameEventView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ActionNew = new QAction(QIcon::fromTheme("document-new"), QString(), this);
    ActionNew->setObjectName("ActionNew");
    ActionEdit = new QAction(QIcon::fromTheme("document-properties"), QString(), this);
    ActionEdit->setObjectName("ActionEdit");
    ActionDelete = new QAction(QIcon::fromTheme("edit-delete"), QString(), this);
    ActionDelete->setObjectName("ActionDelete");
    ToolBar1->addAction(ActionNew);
    ToolBar1->addAction(ActionEdit);
    ToolBar1->addAction(ActionDelete);
    const std::pair<QAction*, const char*> names[] = {
        {ActionNew, "ToolButton4"}, {ActionEdit, "ToolButton6"}, {ActionDelete, "ToolButton9"}};
    // widgetForAction returns the tool button that the toolbar made for each action, so these
    // names land on the toolbar's own buttons.
    for (const auto& [action, name] : names) ToolBar1->widgetForAction(action)->setObjectName(name);
    ToolBar1->addSeparator();
    ToolButton7 = flagButton(ToolBar1, "ToolButton7", true, true);
    ToolButton8 = flagButton(ToolBar1, "ToolButton8", true, false);
    ToolBar1->addSeparator();
    ToolButton1 = flagButton(ToolBar1, "ToolButton1", false, true);
    ToolButton2 = flagButton(ToolBar1, "ToolButton2", false, false);
    layout->addWidget(ToolBar1);

    lbRecordingEnd = new QLabel(this);
    lbRecordingEnd->setObjectName("lbRecordingEnd");
    lbRecordingEnd->setWordWrap(true);
    lbRecordingEnd->setContentsMargins(6, 3, 6, 3);
    lbRecordingEnd->hide();
    layout->addWidget(lbRecordingEnd);

    listEvents = new QTreeWidget(this);
    listEvents->setObjectName("listEvents");
    listEvents->setRootIsDecorated(false);
    listEvents->setUniformRowHeights(true);
    listEvents->setSelectionMode(QAbstractItemView::SingleSelection);
    listEvents->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells cannot be edited in place; every change goes through the editor and saveEvents.
    listEvents->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listEvents->setColumnCount(5);
    const int widths[] = {30, 200, 60, 60, 80};
    for (int c = 0; c < 5; ++c) listEvents->setColumnWidth(c, widths[c]);
    listEvents->header()->setStretchLastSection(false);
    layout->addWidget(listEvents, 1);

    connect(ActionNew, &QAction::triggered, this, [this] { ActionNewExecute(); });
    connect(ActionEdit, &QAction::triggered, this, [this] { ActionEditExecute(); });
    connect(ActionDelete, &QAction::triggered, this, [this] { ActionDeleteExecute(); });
    // Each pair of buttons shares one handler, and the flag argument picks printed or not printed.
    connect(ToolButton7, &QToolButton::clicked, this, [this] { ToolButton7Click(true); });
    connect(ToolButton8, &QToolButton::clicked, this, [this] { ToolButton7Click(false); });
    connect(ToolButton1, &QToolButton::clicked, this, [this] { ToolButton1Click(true); });
    connect(ToolButton2, &QToolButton::clicked, this, [this] { ToolButton1Click(false); });
    connect(listEvents, &QTreeWidget::itemSelectionChanged, this, [this] {
        updateActions();
        listEventsSelectItem();
    });
    // A double-click opens the editor only when Edit is enabled, which means a row is selected.
    connect(listEvents, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (ActionEdit->isEnabled()) ActionEditExecute();
    });

    // At this point the list is still empty, so retranslate does not refresh it; the refresh on
    // the next line fills it the first time.
    retranslate();
    refresh();
}

void TFrameEventView::retranslate()
{
    // The "#" header is the same in every language and is not translated.
    listEvents->setHeaderLabels({"#", qtr("Descripción"), qtr("Inicio"), qtr("Fin"), qtr("En informe?")});
    ActionNew->setText(qtr("Nuevo"));
    ActionNew->setToolTip(qtr("Agregar un nuevo evento"));
    ActionEdit->setText(qtr("Editar"));
    ActionEdit->setToolTip(qtr("Modificar las propiedades del evento"));
    ActionDelete->setText(qtr("Eliminar"));
    ActionDelete->setToolTip(qtr("Eliminar el evento"));
    ToolButton7->setToolTip(qtr("Imprimir todos los eventos en el informe"));
    ToolButton8->setToolTip(qtr("No imprimir ningún evento en el informe"));
    ToolButton1->setToolTip(qtr("Imprimir el evento seleccionado en el informe"));
    ToolButton2->setToolTip(qtr("No imprimir el evento seleccionado en el informe"));
    // Rows hold translated text such as "Si", so a filled list is rebuilt. An empty list has
    // nothing to translate, and its warning label is hidden.
    if (listEvents->topLevelItemCount() > 0) refresh();
}

void TFrameEventView::refresh()
{
    // Blocking signals keeps clear and the rebuild from firing itemSelectionChanged and emitting
    // selectEvent. The earlier blocked state is restored at the end, rather than signals being
    // turned on in every case.
    const bool blocked = listEvents->blockSignals(true);
    listEvents->clear();
    QStringList withoutSignal;
    // recordingEnd is only used in the warning label's text.
    const double recordingEnd = study ? reviewviews::recordingEnd(*study) : 0.0;
    if (study && study->events) {
        TXmlFileErgoEventList& list = *study->events;
        QList<QTreeWidgetItem*> items;
        for (int i = 0; i < list.count(); ++i) {
            const TErgoEvent* e = list.getEvent(i);
            // A null event gets no row, and the "#" column still shows each event's own index plus
            // one.
            if (!e) continue;
            // A negative position is shown as 0, and the end column adds the duration to that
            // clamped value. For example, position -3 s with duration 10 s shows a start of 0 and
            // an end of 10 s.
            const float p = static_cast<float>(e->position > 0 ? e->position : 0.0);
            auto* item = new QTreeWidgetItem;
            item->setText(0, QString::number(i + 1));
            item->setText(1, toQ(e->getDescription()));
            item->setText(2, TFormEventEditor::formatTime(p / kSecondsPerDay));
            item->setText(3, TFormEventEditor::formatTime((p + e->duration) / kSecondsPerDay));
            item->setText(4, e->showReport ? qtr("Si") : QString("-"));
            if (reviewviews::startsAfterRecording(*study, *e)) {
                // Listed as stored, greyed: there is no signal to show for it.
                withoutSignal << QString::number(i + 1);
                for (int c = 0; c < listEvents->columnCount(); ++c) item->setForeground(c, QBrush(Qt::gray));
            }
            items << item;
        }
        // All rows are added in one call, in event order, so row index and event index match while
        // no event is null.
        listEvents->addTopLevelItems(items);
    }
    if (withoutSignal.isEmpty()) {
        lbRecordingEnd->hide();
    } else {
        // The second argument joins the greyed event numbers, for example "3, 5".
        lbRecordingEnd->setText(qtr("La grabación termina a las %1. Eventos que empiezan después de su final, sin "
                                    "señal: %2")
                                    .arg(reviewviews::clockText(recordingEnd),
                                         withoutSignal.join(QStringLiteral(", "))));
        lbRecordingEnd->show();
    }
    listEvents->blockSignals(blocked);
    // The rebuild cleared the selection without signals, so the actions are brought up to date
    // here.
    updateActions();
}

int TFrameEventView::selectedRow() const
{
    const QList<QTreeWidgetItem*> selected = listEvents->selectedItems();
    // Returns -1 with nothing selected. With single selection, the first selected item is the only
    // one.
    return selected.isEmpty() ? -1 : listEvents->indexOfTopLevelItem(selected.first());
}

void TFrameEventView::selectRow(int row)
{
    // An out-of-range row gives no item and nothing happens. Signals are not blocked, so selecting
    // a row emits selectEvent to the host.
    if (QTreeWidgetItem* item = listEvents->topLevelItem(row)) {
        listEvents->setCurrentItem(item);
        item->setSelected(true);
    }
}

void TFrameEventView::updateActions()
{
    const bool selected = selectedRow() >= 0;
    ActionEdit->setEnabled(selected);
    ActionDelete->setEnabled(selected);
}

void TFrameEventView::listEventsSelectItem()
{
    const int row = selectedRow();
    // A cleared selection keeps selectedEventIndex and emits nothing, so the host keeps the last
    // event.
    if (row < 0) return;
    selectedEventIndex = row;
    emit selectEvent(this);
}

bool TFrameEventView::saveEvents(QWidget* owner, const std::function<void()>& edit)
{
    // The study's change check runs before the edit inside the same carryOut, so a study that may
    // not be changed never has the edit applied.
    return messages::carryOut(owner, [&] {
        study->refuseChange();
        study->events->saveEdit(edit);
    });
}

void TFrameEventView::ActionNewExecute()
{
    // A study that may not be changed says so before the operator types.
    if (!reviewviews::mayChange(this, *study)) return;
    TFormEventEditor& editor = eventEditor();
    // Every field is reset, because the shared editor still holds whatever the last edit left in
    // it.
    editor.description.clear();
    editor.startTime = 0;
    editor.endTime = 0;
    editor.showReport = true;
    editor.setActionVisible(false);
    // A save refused leaves the events as stored and the editor open with
    // what was typed, to try again or to cancel.
    const auto store = [&] { return saveEvents(&editor, [&] { takeEdit(editor, *study->events->addEvent()); }); };
    // A cancel returns without a refresh, and the events stay as stored.
    if (editor.runStoring(store) != QDialog::Accepted) return;
    refresh();
}

void TFrameEventView::ActionEditExecute()
{
    const int row = selectedRow();
    // The row is used as the event index, which holds because refresh adds the rows in event
    // order.
    TErgoEvent* e = row >= 0 ? study->events->getEvent(row) : nullptr;
    if (!e || !reviewviews::mayChange(this, *study)) return;
    TFormEventEditor& editor = eventEditor();
    editor.description = toQ(e->getDescription());
    // The editor gets the same expressions that takeEdit compares against, so times the operator
    // leaves alone compare equal.
    editor.startTime = e->position / kSecondsPerDay;
    editor.endTime = (e->position + e->duration) / kSecondsPerDay;
    editor.showReport = e->showReport;
    editor.setActionVisible(false);
    // The edit writes into the stored event itself, through the pointer e.
    const auto store = [&] { return saveEvents(&editor, [&] { takeEdit(editor, *e); }); };
    if (editor.runStoring(store) != QDialog::Accepted) return;
    refresh();
}

void TFrameEventView::ActionDeleteExecute()
{
    const int row = selectedRow();
    if (row < 0) return;
    // Any answer other than Yes cancels the deletion.
    if (messages::ask(this, qtr("¿Eliminar el evento seleccionado?"), messages::mbYes | messages::mbNo, qtr("Atención")) !=
        messages::mbYes)
        return;
    // Saved now like every other edit: a removal left for a later save was
    // lost whenever the program ended first.
    if (!saveEvents(this, [&] { study->events->removeEvent(row); })) return;
    refresh();
}

void TFrameEventView::ToolButton7Click(bool printed)
{
    // The selection is saved before refresh clears it, and it is selected again afterwards.
    const int row = selectedRow();
    const int rows = listEvents->topLevelItemCount();
    const auto mark = [&] {
        for (int i = 0; i < rows; ++i) {
            // Every shown index is marked, and null events are skipped.
            if (TErgoEvent* e = study->events->getEvent(i)) e->showReport = printed;
        }
    };
    if (!saveEvents(this, mark)) return;
    refresh();
    // Selecting the row again also emits selectEvent, so the host is told again.
    if (row >= 0) selectRow(row);
}

void TFrameEventView::ToolButton1Click(bool printed)
{
    const int row = selectedRow();
    // With nothing selected, nothing is saved.
    if (row < 0) return;
    const auto mark = [&] {
        if (TErgoEvent* e = study->events->getEvent(row)) e->showReport = printed;
    };
    if (!saveEvents(this, mark)) return;
    refresh();
    selectRow(row);
}
