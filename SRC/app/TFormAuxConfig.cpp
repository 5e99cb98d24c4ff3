/*
 * Edits a pick list held by the caller as UTF-8 strings, working on a copy loaded into a
 * QListWidget. Whether the line edit is enabled is the only record of whether an edit is in
 * progress. updateState derives every button's enabled state from that flag and from the
 * selection. Add and Edit open the line edit, the check button commits it, and the cancel button
 * drops it. Aceptar first commits any open edit, then overwrites the caller's vector in the list's
 * order and closes. The result is Accepted only if a row is picked.
 */
#include "app/TFormAuxConfig.h"

#include "platform/qt/QtText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TFormAuxConfig::TFormAuxConfig(QWidget* owner, const QString& title, std::vector<std::string>* list)
    : QDialog(owner), list(list)
{
    setObjectName("FormAuxConfig");
    resize(293, 254);
    auto* layout = new QVBoxLayout(this);
    lAuxName = new QLabel(title, this);
    lAuxName->setObjectName("lAuxName");
    layout->addWidget(lAuxName);
    auto* listRow = new QHBoxLayout;
    lbAuxTable = new QListWidget(this);
    lbAuxTable->setObjectName("lbAuxTable");
    // Entries are decoded as UTF-8 here and encoded with toStdString when written back, so the
    // text survives the round trip.
    for (const std::string& entry : *list) lbAuxTable->addItem(QString::fromUtf8(entry.c_str()));
    listRow->addWidget(lbAuxTable, 1);
    auto* moves = new QVBoxLayout;
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setArrowType(Qt::UpArrow);
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName("SpeedButton2");
    SpeedButton2->setArrowType(Qt::DownArrow);
    moves->addStretch(1);
    moves->addWidget(SpeedButton1);
    moves->addWidget(SpeedButton2);
    moves->addStretch(1);
    listRow->addLayout(moves);
    layout->addLayout(listRow, 1);

    auto* editRow = new QHBoxLayout;
    edAuxItem = new QLineEdit(this);
    edAuxItem->setObjectName("edAuxItem");
    sbCheck = new QToolButton(this);
    sbCheck->setObjectName("sbCheck");
    sbCheck->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    sbCancel = new QToolButton(this);
    sbCancel->setObjectName("sbCancel");
    sbCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    editRow->addWidget(edAuxItem, 1);
    editRow->addWidget(sbCheck);
    editRow->addWidget(sbCancel);
    layout->addLayout(editRow);

    auto* commands = new QHBoxLayout;
    auto button = [&](const char* name, QHBoxLayout* row) {
        auto* b = new QPushButton(this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    btAdd = button("btAdd", commands);
    btEdit = button("btEdit", commands);
    btDelete = button("btDelete", commands);
    layout->addLayout(commands);
    auto* closing = new QHBoxLayout;
    closing->addStretch(1);
    btOK = button("btOK", closing);
    btOK->setDefault(true);
    btCancel = button("btCancel", closing);
    layout->addLayout(closing);

    connect(lbAuxTable, &QListWidget::currentRowChanged, this, [this] { updateState(); });
    connect(btAdd, &QPushButton::clicked, this, [this] { startEdit("acAdd"); });
    connect(btEdit, &QPushButton::clicked, this, [this] { startEdit("acEdit"); });
    connect(btDelete, &QPushButton::clicked, this, [this] { btDeleteClick(); });
    connect(sbCheck, &QToolButton::clicked, this, [this] { sbCheckClick(); });
    connect(sbCancel, &QToolButton::clicked, this, [this] { sbCancelClick(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { move(-1); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { move(1); });
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // No edit is open when the dialog first appears, so updateState starts with the box mirroring
    // the selection.
    edAuxItem->setEnabled(false);
    translate();
    updateState();
}

void TFormAuxConfig::translate()
{
    btAdd->setText(qtr("Agregar"));
    btEdit->setText(qtr("Editar"));
    btDelete->setText(qtr("Eliminar"));
    btOK->setText(qtr("&Aceptar"));
    btCancel->setText(qtr("Cancelar"));
}

void TFormAuxConfig::showEvent(QShowEvent* event)
{
    // Picking the first row gives the operator a selection to act on, and it also enables Edit,
    // Delete and the arrows.
    if (lbAuxTable->count() > 0 && lbAuxTable->currentRow() < 0) lbAuxTable->setCurrentRow(0);
    lbAuxTable->setFocus();
    QDialog::showEvent(event);
}

bool TFormAuxConfig::blank(const QString& text)
{
    return text.trimmed().isEmpty();
}

QString TFormAuxConfig::selectedText() const
{
    const QListWidgetItem* item = lbAuxTable->currentItem();
    return item ? item->text() : QString();
}

void TFormAuxConfig::updateState()
{
    // The line edit's enabled flag is the edit state; no other member records it.
    const bool editing = edAuxItem->isEnabled();
    const bool selected = lbAuxTable->currentRow() >= 0;
    btAdd->setEnabled(!editing);
    // Changing, deleting and moving act on the selected entry and need one.
    btEdit->setEnabled(!editing && selected);
    btDelete->setEnabled(!editing && selected);
    SpeedButton1->setEnabled(!editing && selected);
    SpeedButton2->setEnabled(!editing && selected);
    sbCheck->setEnabled(editing);
    sbCancel->setEnabled(editing);
    // Outside an edit the box mirrors the selected entry, and it is empty when nothing is
    // selected. This is what Edit starts from.
    if (!editing) edAuxItem->setText(selectedText());
}

void TFormAuxConfig::startEdit(const QString& mode)
{
    // Edit without a selection is ignored. Add clears the box, while Edit keeps the selected text
    // that updateState placed there.
    if (mode == "acEdit" && lbAuxTable->currentRow() < 0) return;
    editMode = mode;
    if (mode == "acAdd") edAuxItem->clear();
    edAuxItem->setEnabled(true);
    edAuxItem->setFocus();
    updateState();
}

void TFormAuxConfig::sbCheckClick()
{
    // An entry of nothing but blanks would stand in the list as an empty
    // line nobody can read or pick: confirming it keeps the list as it was.
    if (blank(edAuxItem->text())) {
        sbCancelClick();
        return;
    }
    // Disabling comes first so that updateState treats the edit as over and reloads the box from
    // the selection.
    edAuxItem->setEnabled(false);
    if (editMode == "acAdd") {
        // The new entry goes at the end and the current row does not move, so after an add the box
        // shows the previously selected entry again.
        lbAuxTable->addItem(edAuxItem->text());
    } else if (editMode == "acEdit" && lbAuxTable->currentItem()) {
        lbAuxTable->currentItem()->setText(edAuxItem->text());
    }
    updateState();
}

void TFormAuxConfig::sbCancelClick()
{
    edAuxItem->setEnabled(false);
    updateState();
}

void TFormAuxConfig::btDeleteClick()
{
    const int row = lbAuxTable->currentRow();
    if (row < 0) return;
    // takeItem hands ownership of the item back, so it is deleted here.
    delete lbAuxTable->takeItem(row);
    updateState();
}

void TFormAuxConfig::move(int step)
{
    const int row = lbAuxTable->currentRow();
    const int target = row + step;
    // Moves past either end do nothing. With 3 rows, row 2 and a step of +1 gives a target of 3,
    // which equals the count, so nothing moves. Row 1 and a step of -1 takes the item out and
    // reinserts it at row 0, which is then selected.
    if (row < 0 || target < 0 || target >= lbAuxTable->count()) return;
    QListWidgetItem* item = lbAuxTable->takeItem(row);
    lbAuxTable->insertItem(target, item);
    lbAuxTable->setCurrentRow(target);
}

void TFormAuxConfig::btOKClick()
{
    // An entry typed but not yet confirmed with the check button is what the
    // operator means to keep, and an added one is the entry picked: closing
    // must not drop it without a word.
    if (edAuxItem->isEnabled()) {
        const bool adding = editMode == "acAdd";
        if (blank(edAuxItem->text())) {
            sbCancelClick();
        } else {
            sbCheckClick();
            // A committed add lands as the last row, and selecting it makes it the picked entry.
            if (adding) lbAuxTable->setCurrentRow(lbAuxTable->count() - 1);
        }
    }
    // The caller's vector is replaced wholesale, so deletions and new order are carried back.
    list->clear();
    for (int i = 0; i < lbAuxTable->count(); ++i) list->push_back(lbAuxTable->item(i)->text().toStdString());
    written = true;
    // An empty list or no selection still writes the list back, but the dialog closes as Rejected.
    done(lbAuxTable->currentRow() >= 0 ? QDialog::Accepted : QDialog::Rejected);
}
