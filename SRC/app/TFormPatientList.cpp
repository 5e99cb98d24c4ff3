/*
 * Lists every patient in the database and lets the operator pick one, or add, modify or delete
 * one. fillPatientList reads the records one after another into a four-column tree, and sortRows
 * reorders the rows using the texts already shown; both end in updateActions, which enables the
 * actions that need a selected row. New and Modify share one TFormPatientData: its newPatient flag
 * and its record are set before it runs, and only an accepted run is written to the database and
 * followed by a refill. Aceptar copies the chosen row's four texts into the public selected
 * fields.
 */
#include "app/TFormPatientList.h"

#include "app/TFormPatientData.h"
#include "platform/base/FixedText.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TDialogRunner.h"
#include "platform/qt/TMessageService.h"
#include "study/TErgoDatabase.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// Lowers ASCII letters only (QByteArray::toLower) and then compares UTF-8 bytes, so "abc" against
// "ABD" gives -1 and accented letters sort by their byte values.
int compareIgnoringAsciiCase(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8().toLower();
    const QByteArray y = b.toUtf8().toLower();
    return x < y ? -1 : (y < x ? 1 : 0);
}

}  // namespace

TFormPatientList::TFormPatientList(TFormPatientData* patientData, QWidget* parent)
    : QDialog(parent), patientData(patientData)
{
    setObjectName("FormPatientList");
    setModal(true);
    resize(472, 257);
    auto* outer = new QHBoxLayout(this);
    listPatients = new QTreeWidget(this);
    listPatients->setObjectName("listPatients");
    listPatients->setRootIsDecorated(false);
    listPatients->setColumnCount(4);
    listPatients->setSelectionBehavior(QAbstractItemView::SelectRows);
    listPatients->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listPatients->header()->setSectionsClickable(true);
    // The number column takes a list column's customary 50 pixels, not the
    // view's 100, so the record number column is not pushed out of view.
    listPatients->setColumnWidth(0, 50);
    // The other three text columns get 100 pixels each.
    for (int c = 1; c < 4; ++c) listPatients->setColumnWidth(c, 100);
    outer->addWidget(listPatients, 1);

    auto* side = new QVBoxLayout;
    // Creates an action and a text-only tool button that shows it; the button follows the action's
    // text and enabled state.
    auto makeAction = [&](QAction*& action, const char* name) {
        action = new QAction(this);
        action->setObjectName(name);
        auto* b = new QToolButton(this);
        b->setDefaultAction(action);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumWidth(90);
        side->addWidget(b);
    };
    makeAction(ActionOK, "ActionOK");
    makeAction(ActionCancel, "ActionCancel");
    side->addSpacing(12);
    makeAction(ActionNew, "ActionNew");
    makeAction(ActionEdit, "ActionEdit");
    makeAction(ActionDelete, "ActionDelete");
    side->addStretch();
    outer->addLayout(side);

    connect(ActionOK, &QAction::triggered, this, [this] {
        QTreeWidgetItem* row = listPatients->currentItem();
        // The current row must also be selected, as selectedNumber requires.
        if (row == nullptr || !row->isSelected()) return;
        selectedPatientId = row->text(0).toInt();
        selectedSurname = row->text(1);
        selectedName = row->text(2);
        selectedHospitalId = row->text(3);
        accept();
    });
    connect(ActionCancel, &QAction::triggered, this, &QDialog::reject);
    connect(ActionNew, &QAction::triggered, this, [this] {
        // Set before the run, so showEvent empties the shared record instead of showing the last
        // patient.
        this->patientData->newPatient = true;
        if (dialogs::run(*this->patientData) != QDialog::Accepted) return;
        // A refused or failed addition leaves the list as it was.
        if (!messages::carryOut(this, [this] { ErgoDatabase->addPatient(&this->patientData->patient); })) return;
        fillPatientList();
    });
    connect(ActionEdit, &QAction::triggered, this, [this] {
        const int number = selectedNumber();
        if (number < 0) return;
        this->patientData->newPatient = false;
        // Loads the record into the shared dialog before it is shown; with newPatient false,
        // showEvent fills the boxes from it.
        ErgoDatabase->getPatient(number, &this->patientData->patient);
        if (dialogs::run(*this->patientData) != QDialog::Accepted) return;
        if (!messages::carryOut(this, [this] { ErgoDatabase->updatePatient(&this->patientData->patient); })) return;
        fillPatientList();
    });
    connect(ActionDelete, &QAction::triggered, this, [this] {
        const int number = selectedNumber();
        if (number < 0) return;
        if (messages::ask(this, qtr("ATENCIÓN: se eliminarán los datos del paciente seleccionado. Sólo se recomienda "
                              "hacer esto si el paciente no tiene estudios asociados. ¿Desea eliminar los datos del "
                              "paciente?")) != messages::mbYes)
            return;
        // Only the number is captured, and the deletion runs only after the confirmation.
        if (!messages::carryOut(this, [number] { ErgoDatabase->deletePatient(number); })) return;
        fillPatientList();
    });
    connect(listPatients->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // Always ascending, so clicking the same header again sorts the same way.
        sortColumn = column;
        sortRows();
    });
    // A double click goes through Aceptar's action.
    connect(listPatients, &QTreeWidget::itemDoubleClicked, this, [this] { ActionOK->trigger(); });
    connect(listPatients, &QTreeWidget::itemSelectionChanged, this, &TFormPatientList::updateActions);
    translate();
    updateActions();
}

void TFormPatientList::translate()
{
    setWindowTitle(qtr("Lista de pacientes"));
    listPatients->setHeaderLabels({qtr("N°"), qtr("Apellido"), qtr("Nombre"), qtr("Historia Clínica")});
    ActionOK->setText(qtr("Aceptar"));
    ActionCancel->setText(qtr("Cancelar"));
    ActionNew->setText(qtr("Nuevo..."));
    ActionEdit->setText(qtr("Modificar..."));
    ActionDelete->setText(qtr("Eliminar"));
}

void TFormPatientList::showEvent(QShowEvent* event)
{
    translate();
    fillPatientList();
    listPatients->setFocus();
    QDialog::showEvent(event);
}

void TFormPatientList::fillPatientList()
{
    listPatients->clear();
    PatientData p;
    if (ErgoDatabase != nullptr) {
        // Rows come in the order the database returns them; sortColumn is applied only on a header
        // click.
        for (bool more = ErgoDatabase->getFirstPatient(&p); more; more = ErgoDatabase->getNextPatient(&p)) {
            new QTreeWidgetItem(listPatients, {QString::number(p.id), toQ(fixedtext::read(p.surname)),
                                               toQ(fixedtext::read(p.name)), toQ(fixedtext::read(p.hospitalID))});
        }
    }
    updateActions();
}

int TFormPatientList::compareRows(const QStringList& a, const QStringList& b, int column)
{
    // The number column compares as integers, so "9" comes before "10"; a missing cell counts as
    // an empty text.
    if (column == 0) return a.value(0).toInt() - b.value(0).toInt();
    return compareIgnoringAsciiCase(a.value(column), b.value(column));
}

void TFormPatientList::sortRows()
{
    std::vector<QStringList> rows;
    for (int i = 0; i < listPatients->topLevelItemCount(); ++i) {
        QStringList row;
        for (int c = 0; c < 4; ++c) row << listPatients->topLevelItem(i)->text(c);
        rows.push_back(row);
    }
    // The sort is stable, so rows with equal keys keep the order they had before the click.
    std::stable_sort(rows.begin(), rows.end(),
                     [this](const QStringList& a, const QStringList& b) { return compareRows(a, b, sortColumn) < 0; });
    // Rebuilding the items drops the selection, and updateActions then disables the row actions.
    listPatients->clear();
    for (const QStringList& row : rows) new QTreeWidgetItem(listPatients, row);
    updateActions();
}

int TFormPatientList::selectedNumber() const
{
    QTreeWidgetItem* row = listPatients->currentItem();
    // Returns -1 when no row is current or when the current row is not selected.
    return row != nullptr && row->isSelected() ? row->text(0).toInt() : -1;
}

void TFormPatientList::updateActions()
{
    const bool selected = !listPatients->selectedItems().isEmpty();
    ActionOK->setEnabled(selected);
    ActionEdit->setEnabled(selected);
    ActionDelete->setEnabled(selected);
    // Cancel stays enabled in every state.
    ActionCancel->setEnabled(true);
}
