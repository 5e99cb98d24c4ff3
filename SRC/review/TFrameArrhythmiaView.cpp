/*
 * Shows the study's arrhythmia results in two panes: a tree whose nodes each carry a kind code in
 * Qt::UserRole (0..8 for the kinds of episode, -1 for the two group roots), and a list of the
 * episodes of the tree's current kind. refresh rebuilds the tree and then refills the list. A
 * change of tree item refills the list through treeArrhythmiaChange. Choosing a list row stores
 * that episode's start and end in selectedStart and selectedEnd, then emits selectEvent. Every
 * code reaches its data through kKinds, which eventsOf turns into an analysis name and a result
 * name looked up in the study.
 */
#include "review/TFrameArrhythmiaView.h"

#include "engine/TArrhythmiaAnalysis.h"
#include "engine/TErgoAnalysis.h"
#include "engine/TEventList.h"
#include "engine/TPauseAnalysis.h"
#include "platform/base/NumberText.h"
#include "platform/qt/ItemViews.h"
#include "platform/qt/QtNumbers.h"
#include "platform/qt/QtText.h"
#include "review/ViewSupport.h"
#include "study/TErgoStudy.h"

#include <QListWidget>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// One analysis of the study and one of its results; kKinds is indexed by tree code, so its order
// must match the ranges refresh and episodeText use (0..3 ventricular, 4..5 supraventricular, 6
// pause, 7 bradycardia, 8 tachycardia).
struct TKind {
    const char* analysis;
    const char* result;
};
const TKind kKinds[9] = {{"PVC", "PAIR_EVENTS"},         {"PVC", "RUN_EVENTS"},         {"BIGEMINY", "BIGEMINY_EVENTS"},
                         {"TRIGEMINY", "TRIGEMINY_EVENTS"}, {"PSVC", "PAIR_EVENTS"},    {"PSVC", "RUN_EVENTS"},
                         {"PAUSE", "PAUSE_EVENTS"},         {"ARRHYTHMIA", "BRADY_EVENTS"}, {"ARRHYTHMIA", "TACHY_EVENTS"}};

// Labels for codes 0..5 only; each leaves a parenthesis open for the event count that kindNode
// appends, whose text closes it.
const char* const kWithCount[6] = {"Pares ventriculares  (",      "Taquicardias ventriculares  (",
                                   "Bigeminismos  (",             "Trigeminismos  (",
                                   "Pares supraventriculares  (", "Taquicardias supraventriculares  ("};
// The same six labels for a kind with no events, followed by the no-events text.
const char* const kWithoutCount[6] = {"Pares ventriculares ",      "Taquicardias ventriculares ",
                                      "Bigeminismos ",             "Trigeminismos ",
                                      "Pares supraventriculares ", "Taquicardias supraventriculares "};

// The value to one decimal place, wrapped as "  (... seg.)", for lengths under a minute and for
// pauses.
QString secondsText(double seconds)
{
    return "  (" + formatUserFixed(seconds, 1) + qtr(" seg.") + ")";
}

}  // namespace

TFrameArrhythmiaView::TFrameArrhythmiaView(QWidget* owner, TErgoStudy* study) : TFrameStudyView(owner, study)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    layout->addWidget(ToolBar1);
    auto* Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName("Splitter1");
    treeArrhythmia = new QTreeWidget(Splitter1);
    treeArrhythmia->setObjectName("treeArrhythmia");
    treeArrhythmia->setHeaderHidden(true);
    treeArrhythmia->setIndentation(19);
    treeArrhythmia->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listArrhythmia = new QListWidget(Splitter1);
    listArrhythmia->setObjectName("listArrhythmia");
    listArrhythmia->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Splitter1->addWidget(treeArrhythmia);
    Splitter1->addWidget(listArrhythmia);
    // The tree keeps at least 233 px, and any width gained on resize goes to the list, the
    // splitter's second widget.
    treeArrhythmia->setMinimumWidth(233);
    Splitter1->setSizes({340, 500});
    Splitter1->setStretchFactor(1, 1);
    layout->addWidget(Splitter1, 1);
    // Any change of current item, including to none, refills the list.
    connect(treeArrhythmia, &QTreeWidget::currentItemChanged, this, [this] { treeArrhythmiaChange(); });
    // currentRowChanged reports -1 when the list loses its current row; only real rows select an
    // episode.
    connect(listArrhythmia, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) listArrhythmiaSelectItem(row);
    });
    // Called here so both panes are filled before the view is first shown.
    refresh();
}

TEventList* TFrameArrhythmiaView::eventsOf(int code) const
{
    // The bounds check comes first so kKinds is never indexed out of range; a result of another
    // type also gives null through the dynamic_cast.
    if (code < 0 || code > 8 || !study) return nullptr;
    TErgoAnalysis* analysis = study->getAnalysis(kKinds[code].analysis);
    return analysis ? dynamic_cast<TEventList*>(analysis->getResult(kKinds[code].result)) : nullptr;
}

QString TFrameArrhythmiaView::episodeText(int code, double timestamp, double duration, double value)
{
    // Starts from the clock text of the episode's start and appends a detail chosen by code; pairs
    // (0 and 4) and any unknown code show the time alone.
    QString text = reviewviews::clockText(timestamp);
    switch (code) {
    case 1:
    case 5:
        // A count of one is said as one, in every language.
        text += qtrn("  (%1 latido)", "  (%1 latidos)", std::lround(value));
        break;
    case 2:
    case 3:
    case 7:
    case 8:
        // Bigeminy, trigeminy, bradycardia and tachycardia read their length: 125 s gives 125 / 60
        // = 2 and 125 % 60 = 5, "  (2:05 min.)"; 42.3 s reads in seconds.
        if (duration >= 60) {
            // An episode of an hour or more reads its whole minutes, as the
            // stage tables do (70:00 min., never 10:00 min.).
            const long long s = numtext::wholePart(duration + 1e-6);
            text += QString::asprintf("  (%lld:%02lld min.)", s / 60, s % 60);
        } else {
            text += secondsText(duration);
        }
        break;
    case 6:
        // A pause shows the length held in value, not in duration.
        text += secondsText(value);
        break;
    default:
        break;
    }
    return text;
}

void TFrameArrhythmiaView::refresh()
{
    // The blocker keeps clear() and the new items from firing currentItemChanged mid-rebuild; the
    // list is refilled once at the end instead.
    const QSignalBlocker block(treeArrhythmia);
    treeArrhythmia->setUpdatesEnabled(false);
    treeArrhythmia->clear();
    // Event count of a kind, 0 when its result is missing or empty, so a missing analysis reads as
    // having no events.
    auto countText = [this](int code) {
        const TEventList* list = eventsOf(code);
        return list && !list->events.empty() ? static_cast<int>(list->events.size()) : 0;
    };
    auto node = [](QTreeWidgetItem* item, const QString& text, int code) {
        item->setText(0, text);
        item->setData(0, Qt::UserRole, code);
        return item;
    };
    auto kindNode = [&](QTreeWidgetItem* parent, int code) {
        const int n = countText(code);
        const QString text = n > 0 ? qtr(kWithCount[code]) + qtrn("%1 evento)", "%1 eventos)", n)
                                   : qtr(kWithoutCount[code]) + qtr("(no se registraron eventos)");
        node(new QTreeWidgetItem(parent), text, code);
    };
    // Tail for the three root-level kinds, whose labels carry their own limit; with events it
    // opens the parenthesis that the count text closes.
    auto tail = [&](int code) {
        const int n = countText(code);
        return n > 0 ? "(" + qtrn("%1 evento)", "%1 eventos)", n) : qtr("(no se registraron eventos)");
    };
    // Shown as written: this root has no translation.
    QTreeWidgetItem* ventricular = node(new QTreeWidgetItem(treeArrhythmia), "Eventos ventriculares", -1);
    for (int code = 0; code < 4; ++code) kindNode(ventricular, code);
    QTreeWidgetItem* supra = node(new QTreeWidgetItem(treeArrhythmia), qtr("Eventos supraventriculares"), -1);
    for (int code = 4; code < 6; ++code) kindNode(supra, code);
    // A missing analysis shows its limit as 0 rather than stopping the build.
    auto* pause = dynamic_cast<TPauseAnalysis*>(study->getAnalysis("PAUSE"));
    auto* rhythm = dynamic_cast<TArrhythmiaAnalysis*>(study->getAnalysis("ARRHYTHMIA"));
    // The %.1f in the translated text is swapped for the formatUserFixed text of the interval, not
    // filled by asprintf.
    node(new QTreeWidgetItem(treeArrhythmia),
         qtr("Pausas RR > %.1f seg.  ").replace("%.1f", formatUserFixed(pause ? pause->interval : 0.0, 1)) +
             tail(6),
         6);
    // Limits are truncated to whole bpm; asprintf takes the translated pattern as UTF-8 bytes.
    node(new QTreeWidgetItem(treeArrhythmia),
         QString::asprintf(qtr("Bradicardia < %i bpm  ").toUtf8().constData(),
                           rhythm ? static_cast<int>(rhythm->bradycardiaLimit) : 0) +
             tail(7),
         7);
    node(new QTreeWidgetItem(treeArrhythmia),
         QString::asprintf(qtr("Taquicardia > %i bpm  ").toUtf8().constData(),
                           rhythm ? static_cast<int>(rhythm->tachycardiaLimit) : 0) +
             tail(8),
         8);
    // Expanded only after their children exist.
    ventricular->setExpanded(true);
    supra->setExpanded(true);
    // The kinds and their counts read whole in every language.
    itemviews::fitWidthToTexts(*treeArrhythmia);
    treeArrhythmia->setUpdatesEnabled(true);
    fillEventList();
}

void TFrameArrhythmiaView::treeArrhythmiaChange()
{
    fillEventList();
}

void TFrameArrhythmiaView::fillEventList()
{
    // Blocked so clearing the list does not select an episode through currentRowChanged.
    const QSignalBlocker block(listArrhythmia);
    listArrhythmia->clear();
    QTreeWidgetItem* node = treeArrhythmia->currentItem();
    if (!node) return;
    const int code = node->data(0, Qt::UserRole).toInt();
    const TEventList* list = eventsOf(code);
    // A root node (code -1) or a kind the study lacks leaves the list empty.
    if (!list) return;
    // Repaints are held off during the bulk insert.
    listArrhythmia->setUpdatesEnabled(false);
    for (size_t i = 0; i < list->events.size(); ++i) {
        const TEvent& e = list->events[i];
        auto* item = new QListWidgetItem(episodeText(code, e.timestamp, e.duration, e.value), listArrhythmia);
        // Each row keeps its event index.
        item->setData(Qt::UserRole, static_cast<int>(i));
    }
    listArrhythmia->setUpdatesEnabled(true);
}

void TFrameArrhythmiaView::listArrhythmiaSelectItem(int index)
{
    // The event list is looked up again rather than kept from fillEventList, and the index is
    // checked against its current size.
    QTreeWidgetItem* node = treeArrhythmia->currentItem();
    if (!node) return;
    const TEventList* list = eventsOf(node->data(0, Qt::UserRole).toInt());
    if (!list || index < 0 || index >= static_cast<int>(list->events.size())) return;
    const TEvent& e = list->events[index];
    // Both ends are set before the signal so a receiver reads the new range.
    selectedStart = e.timestamp;
    selectedEnd = e.timestamp + e.duration;
    emit selectEvent(this);
}
