/*
 * Lays out the study's beat classification as a tree of class groups on the left and, in a
 * splitter, the class grid and the beat grid, each over a status line that wraps. A tree node sets
 * the class grid's type label and the beat grid's class, and a class picked in the class grid sets
 * the beat grid's class through shownClass. Context-menu edits go through reviewviews::runBeatEdit
 * on the study. refresh redraws both grids and rebuilds the tree, which keeps its current node by
 * position in tree order. The treeSignals flag stops tree changes made by code, such as rebuilds
 * and showBeat, from running classTreeChange.
 */
#include "review/TFrameClassificationView.h"

#include "displays/TBeatClassDisplay.h"
#include "displays/TBeatSelectionDisplay.h"
#include "platform/qt/ItemViews.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TMessageService.h"
#include "platform/qt/TWaitCursor.h"
#include "review/ViewSupport.h"
#include "signal/TBeat.h"
#include "signal/TBeatClass.h"
#include "signal/TChannel.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoDatabase.h"
#include "study/TErgoStudy.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Puts the content widget into a new panel, with no margins and all the stretch, over a status
// label. The label is created through the reference parameter, so the caller's member already
// points to it when the call returns.
QWidget* panelWith(QWidget* parent, const char* name, QWidget*& content, QLabel*& status, const char* statusName)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    content->setParent(panel);
    layout->addWidget(content, 1);
    // A status line that goes on to a second line where the panel is
    // narrower than it: a count cut at the panel's edge ("140 latidos en
    // tot") reads wrong, and the words run longer in other languages.
    status = new QLabel(panel);
    status->setObjectName(statusName);
    status->setWordWrap(true);
    status->setContentsMargins(4, 2, 4, 2);
    // An ignored width lets the panel shrink below the text's one-line width, so the label wraps
    // rather than widening the splitter pane. The minimum height grows to fit the extra lines.
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    layout->addWidget(status);
    return panel;
}

void showStatus(QLabel* status, const QString& text)
{
    status->setText(text);
}

// The absolute position of a node in the tree's order.
int absoluteIndex(QTreeWidget* tree, QTreeWidgetItem* node)
{
    // Counts items in the iterator's pre-order, which includes children of collapsed nodes. With
    // three labels the unclassified node is at index 4: the top node is 0, the labels 1 to 3. A
    // null or absent node gives -1.
    int i = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++i)
        if (*it == node) return i;
    return -1;
}

QTreeWidgetItem* nodeAt(QTreeWidget* tree, int index)
{
    // The inverse of absoluteIndex. It gives nullptr when the index is past the last item.
    int i = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++i)
        if (i == index) return *it;
    return nullptr;
}

}  // namespace

// The grids, menus and texts are built first. retranslate runs while the tree is still empty, so
// it does not build the tree. The channels are added next, then the signals are connected, and
// last the tree is built and the first channel is shown.
TFrameClassificationView::TFrameClassificationView(QWidget* owner, TErgoStudy* study)
    : TFrameStudyView(owner, study)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    Label2 = new QLabel(ToolBar1);
    Label2->setObjectName("Label2");
    Label2->setContentsMargins(4, 0, 4, 0);
    ToolBar1->addWidget(Label2);
    cbChannel = new QComboBox(ToolBar1);
    cbChannel->setObjectName("cbChannel");
    cbChannel->setMaxVisibleItems(16);
    ToolBar1->addWidget(cbChannel);
    layout->addWidget(ToolBar1);

    auto* body = new QSplitter(Qt::Horizontal, this);
    classTree = new QTreeWidget(body);
    classTree->setObjectName("classTree");
    classTree->setHeaderHidden(true);
    classTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    classTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    classTree->setMinimumWidth(177);
    splitter = new QSplitter(Qt::Horizontal, body);
    splitter->setObjectName("splitter");
    // The alias is needed because panelWith takes a QWidget*&, which a TBeatClassDisplay* cannot
    // bind to.
    QWidget* classContent = classDisplay = new TBeatClassDisplay();
    classDisplay->setObjectName("classDisplay");
    classDisplay->setCellSize(50);
    panelClass = panelWith(splitter, "panelClass", classContent, statusClass, "statusClass");
    QWidget* beatContent = beatsDisplay = new TBeatSelectionDisplay();
    beatsDisplay->setObjectName("beatsDisplay");
    beatsDisplay->setCellSize(50);
    panelBeats = panelWith(splitter, "panelBeats", beatContent, statusBeats, "statusBeats");
    splitter->addWidget(panelClass);
    splitter->addWidget(panelBeats);
    splitter->setSizes({248, 400});
    body->addWidget(classTree);
    body->addWidget(splitter);
    body->setSizes({177, 700});
    body->setStretchFactor(1, 1);
    layout->addWidget(body, 1);

    ActionDeleteBeat = new QAction(this);
    ActionDeleteBeat->setObjectName("ActionDeleteBeat");
    ActionUndeleteBeat = new QAction(this);
    ActionUndeleteBeat->setObjectName("ActionUndeleteBeat");
    ActionDeleteGroup = new QAction(this);
    ActionDeleteGroup->setObjectName("ActionDeleteGroup");
    popupBeat = new QMenu(this);
    popupBeat->setObjectName("popupBeat");
    miReclassifyBeat = popupBeat->addMenu(QString());
    miReclassifyBeat->setObjectName("miReclassifyBeat");
    popupBeat->addAction(ActionDeleteBeat);
    popupBeat->addAction(ActionUndeleteBeat);
    popupClass = new QMenu(this);
    popupClass->setObjectName("popupClass");
    miReclassifyClass = popupClass->addMenu(QString());
    miReclassifyClass->setObjectName("miReclassifyClass");
    popupClass->addAction(ActionDeleteGroup);
    retranslate();

    TSignal* signal = study->signal;
    // Every channel starts hidden in both grids. cbChannelChange then shows only the one chosen in
    // the combo, whose items follow the channels one to one.
    for (int c = 0; c < signal->getChannelCount(); ++c) {
        classDisplay->setVisibleChannel(c, false);
        beatsDisplay->setVisibleChannel(c, false);
        cbChannel->addItem(QString::fromUtf8(signal->getChannel(c)->getName()));
    }
    classDisplay->setBeatClassification(study->classification);
    beatsDisplay->setBeatClassification(study->classification);
    reviewviews::applyTypeColors(*beatsDisplay, ErgoDatabase);
    reviewviews::applyTypeColors(*classDisplay, ErgoDatabase);

    // Rebuilds and showBeat change the current item with treeSignals off, so only the operator's
    // picks reach classTreeChange.
    connect(classTree, &QTreeWidget::currentItemChanged, this, [this] {
        if (treeSignals) classTreeChange();
    });
    connect(cbChannel, &QComboBox::currentIndexChanged, this, [this] { cbChannelChange(); });
    // A class picked in the class grid becomes the beat grid's class. shownClass turns "no class"
    // into noClass rather than -1, which would show the false beats.
    connect(classDisplay, &TBeatClassDisplay::OnSelectClass, this, [this] {
        beatsDisplay->setSelectedClassId(shownClass());
        updateBeatStatus();
    });
    // The picked beat is recorded and announced, so the window can bring the other views to the
    // same beat.
    connect(beatsDisplay, &TBeatSelectionDisplay::OnSelectBeat, this, [this] {
        selectedBeatId = beatsDisplay->selectedBeatId;
        emit selectBeat(this);
    });
    connect(ActionDeleteBeat, &QAction::triggered, this, [this] { ActionDeleteBeatExecute(); });
    connect(ActionUndeleteBeat, &QAction::triggered, this, [this] { ActionUndeleteBeatExecute(); });
    connect(ActionDeleteGroup, &QAction::triggered, this, [this] { ActionDeleteGroupExecute(); });
    // The grid takes the focus before the menu is prepared, because the enabling in popupBeatPopup
    // and updateActions depends on which grid has the focus.
    beatsDisplay->setContextMenuPolicy(Qt::CustomContextMenu);
    classDisplay->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(beatsDisplay, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        beatsDisplay->setFocus();
        popupBeatPopup();
        popupBeat->popup(beatsDisplay->mapToGlobal(at));
    });
    connect(classDisplay, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        classDisplay->setFocus();
        popupClassPopup();
        popupClass->popup(classDisplay->mapToGlobal(at));
    });

    buildClassTree();
    // Setting the top node runs classTreeChange, because buildClassTree has turned treeSignals
    // back on.
    classTree->setCurrentItem(classTree->topLevelItem(0));
    // The first addItem already made index 0 current before the signal was connected, so this call
    // emits nothing. That is why cbChannelChange is called directly after it.
    cbChannel->setCurrentIndex(0);
    cbChannelChange();
}

void TFrameClassificationView::retranslate()
{
    Label2->setText(qtr("Ver canal"));
    miReclassifyBeat->setTitle(qtr("Reclasificar latidos(s)"));
    miReclassifyClass->setTitle(qtr("Reclasificar grupo(s)"));
    ActionDeleteBeat->setText(qtr("Falso(s) latido(s)"));
    ActionUndeleteBeat->setText(qtr("Recuperar latido"));
    ActionDeleteGroup->setText(qtr("Falso(s) latido(s)"));
    // The tree is empty only during construction. Afterwards, node texts and status lines carry
    // translated words and counts, so they are rebuilt in the new language.
    if (classTree && classTree->topLevelItemCount() > 0) {
        buildClassTree();
        updateClassStatus();
        updateBeatStatus();
    }
}

int TFrameClassificationView::nodeCode(const QTreeWidgetItem* node)
{
    // A null node gives -1, which matches no tree code.
    return node ? node->data(0, Qt::UserRole).toInt() : -1;
}

QTreeWidgetItem* TFrameClassificationView::findNode(int code) const
{
    for (QTreeWidgetItemIterator it(classTree); *it; ++it)
        if (nodeCode(*it) == code) return *it;
    return nullptr;
}

void TFrameClassificationView::refresh()
{
    beatsDisplay->updateGraphic();
    classDisplay->updateGraphic();
    // The class grid, rebuilt, keeps its frame on the group the beat grid
    // shows wherever the new counts sort it. An edit that took the last beat
    // out of that group removed it, and one that relabelled it took it off
    // the label's list: the class grid then frames another one on its own,
    // and the beat grid shows that group as a click on it would, rather than
    // the beats of a group that is gone.
    if (nodeCode(classTree->currentItem()) < 300 && beatsDisplay->selectedClassId != shownClass())
        beatsDisplay->setSelectedClassId(shownClass());
    // The counts in the node texts change with every edit, so the tree is rebuilt each time.
    buildClassTree();
    updateClassStatus();
    updateBeatStatus();
}

void TFrameClassificationView::buildClassTree()
{
    TBeatClassification* classification = study->classification;
    // The position is remembered rather than the code. When the label list keeps its length, the
    // same position holds the same node after the rebuild.
    const int remembered = absoluteIndex(classTree, classTree->currentItem());
    treeSignals = false;
    classTree->setUpdatesEnabled(false);
    classTree->clear();
    auto node = [](QTreeWidgetItem* item, const QString& text, int code) {
        item->setText(0, text);
        item->setData(0, Qt::UserRole, code);
        return item;
    };
    // The empty label stands for every label, as it does in updateClassStatus.
    QTreeWidgetItem* all = node(new QTreeWidgetItem(classTree),
                                qtr("Latidos clasificados  [") + QString::number(classification->countBeats("")) + "]", 100);
    // The labels are read until getSubtypeLabel returns null. Label i gets code 200 + i.
    for (int i = 0; const char* label = classification->getSubtypeLabel(i); ++i) {
        node(new QTreeWidgetItem(all),
             QString::asprintf("%s   [%i]", label, static_cast<int>(classification->countBeats(label))), 200 + i);
    }
    node(new QTreeWidgetItem(classTree),
         qtr("Latidos no clasificados   [") + QString::number(classification->unclassifiedClass()->getBeatCount()) + "]",
         300);
    node(new QTreeWidgetItem(classTree),
         qtr("Falsos latidos   [") + QString::number(classification->falseBeatClass()->getBeatCount()) + "]", 400);
    // When the remembered position is past the new last item, no node is made current.
    if (remembered >= 0) {
        if (QTreeWidgetItem* again = nodeAt(classTree, remembered)) classTree->setCurrentItem(again);
    }
    all->setExpanded(true);
    // Class labels and counts read whole in every language.
    itemviews::fitWidthToTexts(*classTree);
    classTree->setUpdatesEnabled(true);
    treeSignals = true;
}

void TFrameClassificationView::showClassPanel(bool shown)
{
    panelClass->setVisible(shown);
}

void TFrameClassificationView::classTreeChange()
{
    const int code = nodeCode(classTree->currentItem());
    // Code 300 shows class 0, the unclassified beats, and 400 shows -1, the false beats. In both
    // cases the class grid is hidden. A code below 100 (no current node) changes neither grid, but
    // the status lines are still refreshed.
    if (code >= 300) {
        classDisplay->setSelectedTypeLabel("---");
        showClassPanel(false);
        beatsDisplay->setSelectedClassId(code == 300 ? 0 : -1);
    } else if (code >= 100) {
        // Node 100 uses the empty label, meaning all labels. A label index that no longer resolves
        // also falls back to the empty label.
        const char* label = code >= 200 ? study->classification->getSubtypeLabel(code - 200) : "";
        classDisplay->setSelectedTypeLabel(label ? label : "");
        beatsDisplay->setSelectedClassId(shownClass());
        showClassPanel(true);
    }
    updateClassStatus();
    updateBeatStatus();
}

int TFrameClassificationView::shownClass() const
{
    // A class grid without a current group (a label no group has) leaves the
    // beat grid empty: -1 there would be the false beats.
    return classDisplay->selectedClassId > 0 ? classDisplay->selectedClassId : TBeatSelectionDisplay::noClass;
}

void TFrameClassificationView::updateClassStatus()
{
    TBeatClassification* classification = study->classification;
    const std::string& label = classDisplay->selectedTypeLabel;
    // Each count in the form its number takes: "1 grupo", "2 grupos".
    const QString classes = qtrn("%1 grupo", "%1 grupos", classification->countClasses(label.c_str()));
    const QString beats = qtrn("%1 latido", "%1 latidos", classification->countBeats(label.c_str()));
    if (label.empty()) {
        showStatus(statusClass, qtr("Todas las morfologías  (%1, %2 en total)").arg(classes, beats));
    } else {
        showStatus(statusClass,
                   qtr("Morfologías de tipo: %1  (%2, %3 en total)").arg(QString::fromUtf8(label.c_str()), classes, beats));
    }
}

void TFrameClassificationView::updateBeatStatus()
{
    TBeatClassification* classification = study->classification;
    const int id = beatsDisplay->selectedClassId;
    const auto beats = [](long count) { return qtrn("%1 latido", "%1 latidos", count); };
    // Any negative id other than noClass means the false beats, and 0 means the unclassified
    // beats. A positive id is looked up as a class. noClass, or an id with no class, clears the
    // line.
    if (id < 0 && id != TBeatSelectionDisplay::noClass) {
        showStatus(statusBeats, qtr("Falsos latidos  (%1)").arg(beats(classification->falseBeatClass()->getBeatCount())));
    } else if (id == 0) {
        showStatus(statusBeats,
                   qtr("Latidos no clasificados  (%1)").arg(beats(classification->unclassifiedClass()->getBeatCount())));
    } else if (TBeatClass* cls = id > 0 ? classification->getClass(id) : nullptr) {
        showStatus(statusBeats, qtr("Grupo de latidos de morfología: %1  (%2)")
                                    .arg(QString::fromUtf8(cls->getLabel()), beats(cls->getBeatCount())));
    } else {
        showStatus(statusBeats, QString());
    }
}

void TFrameClassificationView::cbChannelChange()
{
    // The combo lists every channel in order, so its index is the channel number. Only that
    // channel is left visible in both grids.
    const int item = cbChannel->currentIndex();
    for (int c = 0; c < study->signal->getChannelCount(); ++c) {
        classDisplay->setVisibleChannel(c, c == item);
        beatsDisplay->setVisibleChannel(c, c == item);
    }
}

bool TFrameClassificationView::beatsHaveFocus() const
{
    // The window's focusWidget still names the grid while another window, such as an open menu,
    // holds the focus and hasFocus reads false.
    return beatsDisplay->hasFocus() || beatsDisplay->window()->focusWidget() == beatsDisplay;
}

bool TFrameClassificationView::classesHaveFocus() const
{
    return classDisplay->hasFocus() || classDisplay->window()->focusWidget() == classDisplay;
}

void TFrameClassificationView::fillLabels(QMenu* menu, bool classWide)
{
    // One callback serves both menus, and classWide decides whether a beat or a class is
    // relabelled.
    reviewviews::fillSubtypeMenu(menu, study->classification, this, [this, classWide](int subtype) {
        if (classWide) {
            miReclassifyClassClick(subtype);
        } else {
            miReclassifyBeatClick(subtype);
        }
    });
}

void TFrameClassificationView::popupBeatPopup()
{
    const int shown = beatsDisplay->selectedClassId;
    // Reclassifying needs the beat grid focused, a selected beat, and a shown class of 0 or above.
    // False beats, with negative ids, cannot be relabelled from here.
    miReclassifyBeat->setEnabled(beatsHaveFocus() && shown >= 0 && beatsDisplay->selectedBeatId >= 0);
    fillLabels(miReclassifyBeat, false);
    updateActions();
}

void TFrameClassificationView::popupClassPopup()
{
    // Only real classes, with id 1 or above, can be relabelled.
    miReclassifyClass->setEnabled(classesHaveFocus() && beatsDisplay->selectedClassId >= 1);
    fillLabels(miReclassifyClass, true);
    updateActions();
}

void TFrameClassificationView::updateActions()
{
    const int shown = beatsDisplay->selectedClassId;
    const bool falseShown = shown < 0 && shown != TBeatSelectionDisplay::noClass;
    // Restoring needs the false beats shown and exactly one beat selected: any multiple selection
    // disables it.
    ActionDeleteBeat->setEnabled(beatsHaveFocus() && shown >= 0 && beatsDisplay->selectedBeatId >= 0);
    ActionUndeleteBeat->setEnabled(beatsHaveFocus() && falseShown && beatsDisplay->selectedBeatId >= 0 &&
                                   beatsDisplay->getMultipleSelectionCount() == 0);
    ActionDeleteGroup->setEnabled(classesHaveFocus() && classDisplay->selectedClassId > 0);
}

void TFrameClassificationView::miReclassifyBeatClick(int labelIndex)
{
    const char* label = study->classification->getSubtypeLabel(labelIndex);
    // An index with no label, or the false beats being shown, ends the call without an edit.
    if (!label || beatsDisplay->selectedClassId < 0) return;
    TWaitCursor wait;
    const int marked = beatsDisplay->getMultipleSelectionCount();
    // With no multiple selection only the selected beat is edited. Otherwise the marked ids are
    // copied out, edited together, and the marks are cleared after the edit.
    if (marked == 0) {
        reviewviews::runBeatEdit(this, [&] { study->reclassifyBeat(beatsDisplay->selectedBeatId, label); });
    } else {
        std::vector<int> ids(marked);
        beatsDisplay->getMultipleSelectionBeats(ids.data());
        reviewviews::runBeatEdit(this, [&] { study->reclassifyBeats(ids.data(), marked, label); });
        beatsDisplay->clearMultipleSelection();
    }
}

void TFrameClassificationView::miReclassifyClassClick(int labelIndex)
{
    const char* label = study->classification->getSubtypeLabel(labelIndex);
    if (!label) return;
    TWaitCursor wait;
    const int marked = classDisplay->getMultipleSelectionCount();
    // With no class marked, the class grid's selected class is relabelled. Otherwise every marked
    // class is relabelled and the marks are cleared afterwards.
    if (marked == 0) {
        reviewviews::runBeatEdit(this, [&] { study->reclassifyClass(classDisplay->selectedClassId, label); });
    } else {
        std::vector<int> ids(marked);
        classDisplay->getMultipleSelectionClasses(ids.data());
        reviewviews::runBeatEdit(this, [&] { study->reclassifyClasses(ids.data(), marked, label); });
        classDisplay->clearMultipleSelection();
    }
}

void TFrameClassificationView::ActionDeleteBeatExecute()
{
    if (beatsDisplay->selectedClassId < 0) return;
    const int marked = beatsDisplay->getMultipleSelectionCount();
    // Only a multiple deletion asks for confirmation, and a single beat is deleted at once. The
    // translated question is turned into UTF-8 bytes because QString::asprintf takes a char
    // format.
    if (marked > 0 &&
        messages::ask(this, QString::asprintf(qtr("Se eliminarán %i latido(s) seleccionado(s). ¿Continuar?").toUtf8().constData(),
                                        marked)) != messages::mbYes)
        return;
    TWaitCursor wait;
    if (marked == 0) {
        reviewviews::runBeatEdit(this, [&] { study->deleteBeat(beatsDisplay->selectedBeatId); });
    } else {
        std::vector<int> ids(marked);
        beatsDisplay->getMultipleSelectionBeats(ids.data());
        reviewviews::runBeatEdit(this, [&] { study->deleteBeats(ids.data(), marked); });
        beatsDisplay->clearMultipleSelection();
    }
}

void TFrameClassificationView::ActionDeleteGroupExecute()
{
    const int marked = classDisplay->getMultipleSelectionCount();
    const QString question = marked == 0
                                 ? qtr("Se eliminarán todos los latidos del grupo seleccionado. ¿Continuar?")
                                 : qtr("Se eliminarán todos los latidos de los grupos seleccionados. ¿Continuar?");
    // Deleting a group always asks first, with wording for one group or several.
    if (messages::ask(this, question) != messages::mbYes) return;
    TWaitCursor wait;
    std::vector<int> classIds;
    if (marked == 0) {
        classIds.push_back(classDisplay->selectedClassId);
    } else {
        classIds.resize(marked);
        classDisplay->getMultipleSelectionClasses(classIds.data());
    }
    std::vector<int> beats;
    // The beat ids of each class are appended by growing the vector and letting getBeatIds write
    // at the old end. For classes of 3 and 5 beats, the second writes from index 3 and the vector
    // ends with 8 ids. Ids with no class are skipped.
    for (int id : classIds) {
        TBeatClass* cls = study->classification->getClass(id);
        if (!cls) continue;
        const size_t at = beats.size();
        beats.resize(at + cls->getBeatCount());
        cls->getBeatIds(beats.data() + at);
    }
    // The marks are cleared once the ids are read, even when no beats remain to delete.
    if (marked > 0) classDisplay->clearMultipleSelection();
    if (!beats.empty())
        reviewviews::runBeatEdit(this, [&] { study->deleteBeats(beats.data(), static_cast<int>(beats.size())); });
}

void TFrameClassificationView::ActionUndeleteBeatExecute()
{
    TWaitCursor wait;
    // There is no check here: the action is enabled only in the state updateActions requires.
    reviewviews::runBeatEdit(this, [&] { study->undeleteBeat(beatsDisplay->selectedBeatId); });
}

void TFrameClassificationView::showBeat(int beatId)
{
    TBeat beat;
    // An unknown beat id changes nothing.
    if (!study->beats->getBeat(beatId, beat)) return;
    TWaitCursor wait;
    // The grids' signals are blocked and treeSignals is turned off, so each pane is set directly
    // below without re-entering the handlers that would otherwise chain their changes.
    const QSignalBlocker classes(classDisplay);
    const QSignalBlocker beats(beatsDisplay);
    treeSignals = false;
    // A beat that is not valid counts as a false beat, -1.
    const int c = beat.valid ? beat.classId : -1;
    int target = 100;
    // Class 0 selects node 300 and any negative class selects node 400. A real class selects the
    // node of the label that matches its own ignoring case, for example node 202 for label 2. With
    // no matching label it stays on node 100.
    if (c < 1) {
        classDisplay->setSelectedTypeLabel("---");
        showClassPanel(false);
        target = c == 0 ? 300 : 400;
    } else {
        showClassPanel(true);
        if (TBeatClass* cls = study->classification->getClass(c)) {
            classDisplay->setSelectedTypeLabel(cls->getLabel());
            for (int i = 0; const char* label = study->classification->getSubtypeLabel(i); ++i) {
                if (strcasecmp(label, cls->getLabel()) == 0) {
                    target = 200 + i;
                    break;
                }
            }
        }
    }
    // findNode returns null when the tree has no node with that code, and the tree is then left as
    // it was.
    if (QTreeWidgetItem* node = findNode(target)) classTree->setCurrentItem(node);
    classDisplay->setSelectedClassId(c);
    classDisplay->showSelection();
    beatsDisplay->setSelectedClassId(c);
    beatsDisplay->setSelectedBeatId(beatId);
    beatsDisplay->showSelection();
    updateClassStatus();
    updateBeatStatus();
    treeSignals = true;
}
