/*
 * Shows the database's studies in a sortable list and returns the chosen study's number in
 * selectedStudyId when the dialog is accepted. Every refill goes through fillStudyList, which
 * reads rows through studylist with the normalized search text, and then sortList, which orders
 * them by sortColumn and sortDirection, redraws the tree and re-enables Aceptar only for a
 * selected row. The search box, the clear button, the organizer and the index rebuild each end in
 * such a refill. Showing the dialog reloads the indexes first and resets the choice to 0.
 */
#include "app/TFormOpenStudy.h"

#include "platform/qt/QtText.h"
#include "platform/qt/TDialogRunner.h"
#include "platform/qt/TMessageService.h"
#include "platform/qt/TWaitCursor.h"
#include "platform/qt/WorkAside.h"
#include "study/TErgoDatabase.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <atomic>
#include <exception>

namespace {

// The column list handed to studylist::fill on every redraw of the tree.
const std::vector<int> kColumns = {1, 2, 3, 4, 5};

}  // namespace

TFormOpenStudy::TFormOpenStudy(QWidget* owner) : QDialog(owner)
{
    setObjectName("FormOpenStudy");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(635, 401);
    auto* layout = new QVBoxLayout(this);
    auto* searchRow = new QHBoxLayout;
    lbSearch = new QLabel(this);
    edSearchFilter = new QLineEdit(this);
    edSearchFilter->setObjectName("edSearchFilter");
    // The dialog filters the search box's keys so that Up and Down can move into the list (see
    // eventFilter).
    edSearchFilter->installEventFilter(this);
    btClearSearch = new QPushButton(this);
    btClearSearch->setObjectName("btClearSearch");
    searchRow->addWidget(lbSearch);
    searchRow->addWidget(edSearchFilter, 1);
    searchRow->addWidget(btClearSearch);
    layout->addLayout(searchRow);

    listStudies = new QTreeWidget(this);
    listStudies->setObjectName("listStudies");
    listStudies->setRootIsDecorated(false);
    listStudies->setUniformRowHeights(true);
    listStudies->setSelectionMode(QAbstractItemView::SingleSelection);
    listStudies->setSelectionBehavior(QAbstractItemView::SelectRows);
    listStudies->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listStudies->setColumnCount(6);
    const int widths[] = {70, 120, 120, 120, 70, 75};
    for (int i = 0; i < 6; ++i) listStudies->setColumnWidth(i, widths[i]);
    listStudies->header()->setSectionsClickable(true);
    listStudies->header()->setSortIndicatorShown(false);
    layout->addWidget(listStudies, 1);
    lbRestoreProgress = new QLabel(this);
    lbRestoreProgress->setObjectName("lbRestoreProgress");
    lbRestoreProgress->hide();
    layout->addWidget(lbRestoreProgress);

    auto* buttons = new QHBoxLayout;
    btOrganizer = new QPushButton(this);
    btOrganizer->setObjectName("btOrganizer");
    btRestore = new QPushButton(this);
    btRestore->setObjectName("btRestore");
    btOK = new QPushButton(this);
    btOK->setObjectName("btOK");
    btOK->setDefault(true);
    btCancel = new QPushButton(this);
    btCancel->setObjectName("btCancel");
    buttons->addWidget(btOrganizer);
    buttons->addWidget(btRestore);
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);

    connect(edSearchFilter, &QLineEdit::textChanged, this, [this] { edSearchFilterChange(); });
    connect(btClearSearch, &QPushButton::clicked, this, [this] { btSearchClearClick(); });
    connect(btRestore, &QPushButton::clicked, this, [this] { btRestoreClick(); });
    connect(btOrganizer, &QPushButton::clicked, this, [this] { ActionOrganizerExecute(); });
    connect(btOK, &QPushButton::clicked, this, [this] { ActionOKExecute(); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(listStudies, &QTreeWidget::itemDoubleClicked, this, [this] { ActionOKExecute(); });
    connect(listStudies, &QTreeWidget::itemSelectionChanged, this, [this] { ActionOKUpdate(); });
    // Header clicks drive the sort instead of the tree's own sorting, and the sort indicator stays
    // hidden.
    connect(listStudies->header(), &QHeaderView::sectionClicked, this, [this](int c) { listStudiesColumnClick(c); });
    translate();
    // The dialog starts with Aceptar disabled, since the empty list has no selection.
    ActionOKUpdate();
}

void TFormOpenStudy::translate()
{
    setWindowTitle(qtr("Abrir estudio"));
    lbSearch->setText(qtr("Buscar (apellido o nombre)"));
    btClearSearch->setText(qtr("Ver todos"));
    btOK->setText(qtr("Aceptar"));
    btCancel->setText(qtr("Cancelar"));
    btOrganizer->setText(qtr("Organizador de estudios..."));
    btRestore->setText(qtr("Restablecer datos"));
    listStudies->setHeaderLabels({qtr("Estudio N°"), qtr("Apellido"), qtr("Nombre"), qtr("Fecha estudio"),
                                  qtr("Tipo"), qtr("Estado")});
}

void TFormOpenStudy::showEvent(QShowEvent* event)
{
    translate();
    {
        // Blocked so that clearing the text does not fire edSearchFilterChange and read the list a
        // second time before the reload below.
        const QSignalBlocker quiet(edSearchFilter);
        edSearchFilter->clear();
    }
    // A program that only reviews the folder shows it as the writer left it.
    ErgoDatabase->reloadIndexesAndFill([this] { fillStudyList(QString()); });
    // Reset after the fill, so a number left from the last showing is never returned.
    selectedStudyId = 0;
    edSearchFilter->setFocus();
    QDialog::showEvent(event);
}

bool TFormOpenStudy::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edSearchFilter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // With an empty list the key passes on to the box as usual; otherwise it is consumed and
        // the first row becomes current.
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && listStudies->topLevelItemCount() > 0) {
            listStudies->setFocus();
            listStudies->setCurrentItem(listStudies->topLevelItem(0));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormOpenStudy::fillStudyList(const QString& filter)
{
    // rows keeps every row that was read, so a later sort reorders them without reading again.
    rows = studylist::readRows(*ErgoDatabase, studylist::normalizeFilter(filter), false);
    sortList();
}

void TFormOpenStudy::sortList()
{
    studylist::sort(rows, sortColumn, sortDirection);
    // Redrawing drops the selection, so Aceptar is checked again right after.
    studylist::fill(*listStudies, rows, kColumns);
    ActionOKUpdate();
}

void TFormOpenStudy::edSearchFilterChange()
{
    fillStudyList(edSearchFilter->text());
    // A search that narrows to one study makes it current, which in single selection also selects
    // it and enables Aceptar.
    if (listStudies->topLevelItemCount() == 1) listStudies->setCurrentItem(listStudies->topLevelItem(0));
}

void TFormOpenStudy::btSearchClearClick()
{
    {
        // Blocked as in showEvent, so the unfiltered fill below is the only read.
        const QSignalBlocker quiet(edSearchFilter);
        edSearchFilter->clear();
    }
    fillStudyList(QString());
    listStudies->setFocus();
}

void TFormOpenStudy::btRestoreClick()
{
    const TWaitCursor wait;
    // Emptied first, so no row of the old indexes can be chosen while they are rebuilt.
    listStudies->clear();
    // The label is held through a QPointer, so a queued update that arrives after the label is
    // gone writes nothing.
    const auto say = [label = QPointer<QLabel>(lbRestoreProgress)](int percent) {
        if (label) label->setText(qtr("Restableciendo datos… %1 %").arg(percent));
    };
    say(0);
    lbRestoreProgress->show();
    // Thousands of studies take seconds to read: they are read aside while
    // the window paints and says how far the reading went (the reading
    // hands each new percentage over to this thread).
    std::atomic<int> said{0};
    const auto progress = [&said, &say, this](size_t done, size_t total) {
        // The integer percent of the work done; for example, 37 of 200 gives 3700 / 200 = 18. An
        // empty total counts as finished.
        const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
        // exchange stores the new value and returns the old one, so only a changed percentage is
        // posted; many steps within one percent cost a single repaint.
        if (said.exchange(percent) == percent) return;
        // Posted rather than called, so the label is only touched on this dialog's thread. say is
        // copied into the posted call because progress holds it only by reference.
        QMetaObject::invokeMethod(this, [say, percent] { say(percent); }, Qt::QueuedConnection);
    };
    std::exception_ptr refused;
    try {
        // progress refers to the locals said and say, so it must not be called after this call
        // returns.
        ErgoDatabase->rebuildIndexes(workAside, progress);
    } catch (...) {
        // Kept rather than reported here, so the label is hidden and the list refilled first.
        refused = std::current_exception();
    }
    lbRestoreProgress->hide();
    // A refused rebuild leaves the indexes as stored: the list shows them
    // again before the refusal is said.
    fillStudyList(edSearchFilter->text());
    // Rethrown inside messages::carryOut, so the stored failure is reported the same way as the
    // dialog's other database calls.
    if (refused) messages::carryOut(this, [&refused] { std::rethrow_exception(refused); });
}

void TFormOpenStudy::ActionOrganizerExecute()
{
    // Without an organizer the list is still refilled.
    if (organizer) dialogs::run(*organizer);
    // The organizer may have changed studies, so the list is read again with the current search
    // text kept.
    fillStudyList(edSearchFilter->text());
}

void TFormOpenStudy::ActionOKUpdate()
{
    btOK->setEnabled(!listStudies->selectedItems().isEmpty());
}

void TFormOpenStudy::ActionOKExecute()
{
    const QList<QTreeWidgetItem*> selected = listStudies->selectedItems();
    if (selected.isEmpty()) return;
    // The first column holds the study number; a text that is not a number gives 0.
    selectedStudyId = selected.first()->text(0).toInt();
    // Refused only when both hold: the study is already open and a new study is being prepared.
    if (ErgoDatabase->isStudyOpen(selectedStudyId) && newStudyPending()) {
        messages::inform(this, qtr("El estudio seleccionado ya se encuentra abierto en edición"));
        return;
    }
    accept();
}

void TFormOpenStudy::listStudiesColumnClick(int column)
{
    // Clicking the sorted column flips the direction (1 to -1 and back); another column keeps the
    // current direction.
    if (column == sortColumn) {
        sortDirection = -sortDirection;
    } else {
        sortColumn = column;
    }
    sortList();
}
