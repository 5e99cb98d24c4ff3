/*
 * A dialog that edits the database's letterhead list in a tree whose rows hold every field as
 * text, with hidden columns for the logo, the signature, the print-signature flag and the default
 * flag. Selecting a row copies its fields into the edit panel. Add and Edit enable that panel and
 * lock the list. OK copies the panel back into a row, and writeList rebuilds
 * ErgoDatabase->headings from all rows and saves them. Default also writes the institution
 * settings from the panel. FormShow reloads everything from the database each time the dialog is
 * shown, and newHeading tells OK whether to append a row or overwrite the current one.
 */
#include "reports/forms/TFormInstitutionDataConfig.h"

#include "platform/config/IConfiguration.h"
#include "platform/qt/FileFolders.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TDialogRunner.h"
#include "platform/qt/TMessageService.h"
#include "study/TErgoDatabase.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Columns of a row: the name, then department, two data lines, logo, sign,
// print-signature flag and default flag.
enum { cName, cDepartment, cData0, cData1, cLogo, cSign, cPrintSign, cDefault, cColumns };
// The designed width of the four visible text columns; retranslate may widen them to fit their
// headings.
constexpr int kColumnWidth = 200;

}  // namespace

TFormInstitutionDataConfig::TFormInstitutionDataConfig(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FormInstitutionDataConfig"));
    // Names the widget and returns it, so one expression creates, names and places it in the grid.
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    auto* layout = new QVBoxLayout(this);
    pnList = named(new QWidget(this), "pnList");
    auto* list = new QGridLayout(pnList);
    // The list's bold heading spans the four grid columns that the four row buttons occupy below
    // it.
    labels[0] = new QLabel(pnList);
    QFont bold = labels[0]->font();
    bold.setBold(true);
    labels[0]->setFont(bold);
    list->addWidget(labels[0], 0, 0, 1, 4);
    lvHeadings = named(new QTreeWidget(pnList), "lvHeadings");
    lvHeadings->setColumnCount(cColumns);
    lvHeadings->setRootIsDecorated(false);
    lvHeadings->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvHeadings->setSelectionMode(QAbstractItemView::SingleSelection);
    lvHeadings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Only the name, department and two data columns are visible.
    for (int c = 0; c < cLogo; ++c) lvHeadings->setColumnWidth(c, kColumnWidth);
    // The hidden columns still carry the logo, signature, print-signature and default values that
    // selectItem, updateRowStyles and writeList read.
    for (int c = cLogo; c < cColumns; ++c) lvHeadings->setColumnHidden(c, true);
    list->addWidget(lvHeadings, 1, 0, 1, 4);
    list->addWidget(btAdd = named(new QPushButton(pnList), "btAdd"), 2, 0);
    list->addWidget(btEdit = named(new QPushButton(pnList), "btEdit"), 2, 1);
    list->addWidget(btDel = named(new QPushButton(pnList), "btDel"), 2, 2);
    list->addWidget(btDefault = named(new QPushButton(pnList), "btDefault"), 2, 3);
    layout->addWidget(pnList, 1);

    pnEdit = named(new QWidget(this), "pnEdit");
    auto* edit = new QGridLayout(pnEdit);
    // Labels 1 to 7 belong to the edit panel; label 0 was already created in the list panel.
    for (int i = 1; i < 8; ++i) labels[i] = new QLabel(pnEdit);
    edit->addWidget(labels[1], 0, 0, 1, 3);
    edit->addWidget(editInstitutionName = named(new QLineEdit(pnEdit), "editInstitutionName"), 1, 0, 1, 3);
    edit->addWidget(labels[2], 2, 0, 1, 3);
    edit->addWidget(editDepartment = named(new QLineEdit(pnEdit), "editDepartment"), 3, 0, 1, 3);
    edit->addWidget(labels[3], 4, 0, 1, 3);
    edit->addWidget(memoData = named(new QPlainTextEdit(pnEdit), "memoData"), 5, 0, 1, 3);
    memoData->setFixedHeight(48);
    edit->addWidget(labels[4], 6, 0);
    edit->addWidget(labels[6], 6, 1);
    edit->addWidget(editLogo = named(new QLineEdit(pnEdit), "editLogo"), 7, 0);
    edit->addWidget(Button1 = named(new QPushButton(QStringLiteral("..."), pnEdit), "Button1"), 7, 1);
    // The preview spans grid rows 6 to 8 in column 2, beside its caption, path field and browse
    // button.
    edit->addWidget(imgLogo = named(new QLabel(pnEdit), "imgLogo"), 6, 2, 3, 1);
    edit->addWidget(labels[5], 9, 0);
    edit->addWidget(labels[7], 9, 1);
    edit->addWidget(editSign = named(new QLineEdit(pnEdit), "editSign"), 10, 0);
    edit->addWidget(Button2 = named(new QPushButton(QStringLiteral("..."), pnEdit), "Button2"), 10, 1);
    edit->addWidget(imgSign = named(new QLabel(pnEdit), "imgSign"), 9, 2, 3, 1);
    edit->addWidget(cbSign = named(new QCheckBox(pnEdit), "cbSign"), 12, 0);
    // The picture paths change only through the browse buttons, which check that the file exists.
    editLogo->setReadOnly(true);
    editSign->setReadOnly(true);
    imgLogo->setFixedSize(100, 100);
    imgSign->setFixedSize(125, 40);
    for (QLabel* preview : {imgLogo, imgSign}) {
        preview->setAlignment(Qt::AlignCenter);
        preview->setFrameShape(QFrame::Box);
        // Each picture is stretched to the preview's fixed size (100×100 for the logo, 125×40 for
        // the signature), whatever the file's own size.
        preview->setScaledContents(true);
    }
    Button1->setFixedWidth(32);
    Button2->setFixedWidth(32);
    auto* editButtons = new QHBoxLayout;
    editButtons->addStretch();
    editButtons->addWidget(btOK = named(new QPushButton(pnEdit), "btOK"));
    editButtons->addWidget(btCancel = named(new QPushButton(pnEdit), "btCancel"));
    edit->addLayout(editButtons, 13, 0, 1, 3);
    layout->addWidget(pnEdit);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btClose = named(new QPushButton(this), "btClose"));
    layout->addLayout(bottom);

    connect(btAdd, &QPushButton::clicked, this, &TFormInstitutionDataConfig::btAddClick);
    connect(btEdit, &QPushButton::clicked, this, &TFormInstitutionDataConfig::btEditClick);
    connect(btDel, &QPushButton::clicked, this, &TFormInstitutionDataConfig::btDelClick);
    connect(btDefault, &QPushButton::clicked, this, &TFormInstitutionDataConfig::btDefaultClick);
    connect(btOK, &QPushButton::clicked, this, &TFormInstitutionDataConfig::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, &TFormInstitutionDataConfig::btCancelClick);
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button1, &QPushButton::clicked, this, &TFormInstitutionDataConfig::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFormInstitutionDataConfig::Button2Click);
    // A change of selection refills the panel from the newly selected row and enables or disables
    // the row buttons to match.
    connect(lvHeadings, &QTreeWidget::itemSelectionChanged, this, [this] {
        selectItem();
        updateButtons();
    });
    resize(438, 491);
    retranslate();
    // The dialog starts with the edit panel disabled and the list active.
    setEditMode(false);
}

void TFormInstitutionDataConfig::retranslate()
{
    setWindowTitle(qtr("Datos institucionales"));
    labels[0]->setText(qtr("Datos del membrete del informe"));
    lvHeadings->setHeaderLabels({qtr("Nombre de la institución"), qtr("Departamento / servicio / responsable"),
                                 qtr("Datos adicionales (línea 1)"), qtr("Datos adicionales (Línea 2)"), QStringLiteral("Logo"),
                                 QStringLiteral("Sign"), QStringLiteral("default"), QString()});
    // A column is as wide as its heading in the language shown, never
    // narrower than its designed width.
    for (int c = 0; c < cLogo; ++c) lvHeadings->setColumnWidth(c, std::max(kColumnWidth, lvHeadings->header()->sectionSizeHint(c)));
    btAdd->setText(qtr("Agregar"));
    btEdit->setText(qtr("Editar"));
    btDel->setText(qtr("Eliminar"));
    btDefault->setText(qtr("Predeterminado"));
    labels[1]->setText(qtr("Nombre de la institución"));
    labels[2]->setText(qtr("Departamento / servicio / responsable"));
    labels[3]->setText(qtr("Datos adicionales (dirección, teléfono, etc) - hasta 2 líneas"));
    labels[4]->setText(qtr("Logo de la institución - archivo de imagen"));
    labels[5]->setText(qtr("Rúbrica del informe - archivo de imagen"));
    labels[6]->setText(qtr("100 x 100 ppp"));
    labels[7]->setText(qtr("250 x 80 ppp"));
    cbSign->setText(qtr("Imprimir rúbrica"));
    btOK->setText(qtr("Aceptar"));
    btCancel->setText(qtr("Cancelar"));
    btClose->setText(qtr("Cerrar"));
}

// FormShow runs before the base class shows the dialog, so every showing starts from the stored
// letterheads and discards any unsaved panel text.
void TFormInstitutionDataConfig::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TFormInstitutionDataConfig::FormShow()
{
    lvHeadings->clear();
    if (ErgoDatabase) {
        for (const HeadingData& h : ErgoDatabase->headings) {
            auto* row = new QTreeWidgetItem(lvHeadings);
            // This array must follow the column enum's order, because each entry goes into the
            // column with the same index.
            const std::string texts[cColumns] = {h.name, h.department, h.data0, h.data1, h.logo, h.sign, h.printSign, h.selected};
            for (int c = 0; c < cColumns; ++c) row->setText(c, toQ(texts[c]));
        }
    }
    updateRowStyles();
    // Making the first row current selects it, and the selection handler then copies that row's
    // fields into the panel.
    if (lvHeadings->topLevelItemCount() > 0) lvHeadings->setCurrentItem(lvHeadings->topLevelItem(0));
    // The previews are reloaded from whatever paths the panel holds now.
    loadPreview(imgLogo, editLogo->text());
    loadPreview(imgSign, editSign->text());
    setEditMode(false);
}

// The panel's inputs and the list are never enabled together; labels are skipped so they do not
// grey out. Focus moves to whichever side is active.
void TFormInstitutionDataConfig::setEditMode(bool on)
{
    editMode = on;
    for (QWidget* child : pnEdit->findChildren<QWidget*>())
        if (!qobject_cast<QLabel*>(child)) child->setEnabled(on);
    pnList->setEnabled(!on);
    if (on) editInstitutionName->setFocus();
    else lvHeadings->setFocus();
    updateButtons();
}

void TFormInstitutionDataConfig::updateButtons()
{
    // A current row that is not selected does not count, so the row buttons stay disabled until a
    // row is actually selected.
    const bool selected = lvHeadings->currentItem() && lvHeadings->currentItem()->isSelected();
    btEdit->setEnabled(selected);
    btDel->setEnabled(selected);
    btDefault->setEnabled(selected);
}

void TFormInstitutionDataConfig::loadPreview(QLabel* preview, const QString& file)
{
    QPixmap picture;
    // An empty or missing path yields a null pixmap, which clears the preview instead of leaving
    // the previous picture.
    if (!file.isEmpty() && QFileInfo::exists(file)) picture.load(file);
    preview->setPixmap(picture);
}

void TFormInstitutionDataConfig::selectItem()
{
    QTreeWidgetItem* row = lvHeadings->currentItem();
    // Without a selected row the panel keeps its present texts.
    if (!row || !row->isSelected()) return;
    editInstitutionName->setText(row->text(cName));
    editDepartment->setText(row->text(cDepartment));
    // The two data lines are joined with a newline; fillRow splits them again.
    memoData->setPlainText(row->text(cData0) + QLatin1Char('\n') + row->text(cData1));
    editLogo->setText(row->text(cLogo));
    editSign->setText(row->text(cSign));
    // The flag is stored as "1" or "0"; any other text leaves the box unchecked.
    cbSign->setChecked(row->text(cPrintSign) == QLatin1String("1"));
    loadPreview(imgLogo, editLogo->text());
    loadPreview(imgSign, editSign->text());
}

void TFormInstitutionDataConfig::updateRowStyles()
{
    for (int i = 0; i < lvHeadings->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = lvHeadings->topLevelItem(i);
        QFont font = lvHeadings->font();
        // The default row is the one whose flag reads "true", and it is shown in bold.
        font.setBold(row->text(cDefault) == QLatin1String("true"));
        for (int c = 0; c < cColumns; ++c) row->setFont(c, font);
    }
}

// Clears the panel and sets newHeading, so that OK appends a new row instead of overwriting the
// current one.
void TFormInstitutionDataConfig::btAddClick()
{
    editInstitutionName->clear();
    editDepartment->clear();
    memoData->clear();
    editLogo->clear();
    editSign->clear();
    cbSign->setChecked(false);
    loadPreview(imgLogo, {});
    loadPreview(imgSign, {});
    setEditMode(true);
    newHeading = true;
}

void TFormInstitutionDataConfig::btEditClick()
{
    // OK will overwrite the current row with the panel's fields.
    if (!lvHeadings->currentItem()) return;
    setEditMode(true);
    newHeading = false;
}

void TFormInstitutionDataConfig::fillRow(QTreeWidgetItem* row)
{
    // Only the first two lines are kept, and a missing line becomes empty. For example,
    // "Street\nPhone\nFax" stores "Street" and "Phone" and drops "Fax".
    const QStringList lines = memoData->toPlainText().split(QLatin1Char('\n'));
    row->setText(cName, editInstitutionName->text());
    row->setText(cDepartment, editDepartment->text());
    row->setText(cData0, lines.value(0));
    row->setText(cData1, lines.value(1));
    row->setText(cLogo, editLogo->text());
    row->setText(cSign, editSign->text());
    row->setText(cPrintSign, cbSign->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void TFormInstitutionDataConfig::btOKClick()
{
    // A new row is appended as not default and becomes the current row.
    if (newHeading) {
        auto* row = new QTreeWidgetItem(lvHeadings);
        fillRow(row);
        row->setText(cDefault, QStringLiteral("false"));
        lvHeadings->setCurrentItem(row);
    } else if (QTreeWidgetItem* row = lvHeadings->currentItem()) {
        fillRow(row);
    }
    // Clearing newHeading before saving means that, if the save fails and the panel stays open, a
    // second OK overwrites the row just appended instead of adding another.
    newHeading = false;
    // On a failed save the dialog stays in edit mode with the typed values.
    if (!writeList()) return;
    updateRowStyles();
    setEditMode(false);
}

// Restores the panel from the selected row, discarding unsaved typing.
void TFormInstitutionDataConfig::btCancelClick()
{
    newHeading = false;
    selectItem();
    // With no current row, the panel is cleared by reusing btAddClick, and the newHeading flag
    // that call sets is undone.
    if (!lvHeadings->currentItem()) {
        btAddClick();
        newHeading = false;
    }
    setEditMode(false);
}

void TFormInstitutionDataConfig::btDelClick()
{
    QTreeWidgetItem* row = lvHeadings->currentItem();
    if (!row || !row->isSelected()) return;
    // Only a Yes answer deletes; deleting the item removes it from the tree before the list is
    // saved.
    if (messages::ask(this, qtr("Desea eliminar este rótulo?"), messages::mbYes | messages::mbNo, qtr("Atención")) != messages::mbYes)
        return;
    delete row;
    writeList();
    updateButtons();
}

void TFormInstitutionDataConfig::btDefaultClick()
{
    QTreeWidgetItem* selected = lvHeadings->currentItem();
    if (!selected || !selected->isSelected()) return;
    // Every row is reset first, so exactly one row ends up flagged "true".
    for (int i = 0; i < lvHeadings->topLevelItemCount(); ++i) lvHeadings->topLevelItem(i)->setText(cDefault, QStringLiteral("false"));
    selected->setText(cDefault, QStringLiteral("true"));
    updateRowStyles();
    // The panel holds the selected row's fields, because selection copies them there and the list,
    // with this button, is disabled while editing. If the settings write is refused, the list is
    // not saved.
    if (ErgoDatabase) {
        const QStringList lines = memoData->toPlainText().split(QLatin1Char('\n'));
        // One write of the settings file: the letterhead in use is never
        // half the old one and half the new.
        if (!messages::carryOut(this, [this, &lines] {
                ErgoDatabase->setConfigs({{"institution/name", fromQ(editInstitutionName->text())},
                                          {"institution/department", fromQ(editDepartment->text())},
                                          {"institution/data[0]", fromQ(lines.value(0))},
                                          {"institution/data[1]", fromQ(lines.value(1))},
                                          {"institution/logo", fromQ(editLogo->text())},
                                          {"institution/sign", fromQ(editSign->text())},
                                          {"institution/printSign", IConfiguration::boolText(cbSign->isChecked())}});
            }))
            return;
    }
    writeList();
}

bool TFormInstitutionDataConfig::writeList()
{
    // Without a database nothing is stored, and success is reported so that OK can leave edit
    // mode.
    if (!ErgoDatabase) return true;
    // The stored list is rebuilt entirely from the tree rows, in their order.
    ErgoDatabase->headings.clear();
    for (int i = 0; i < lvHeadings->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = lvHeadings->topLevelItem(i);
        HeadingData h;
        h.name = fromQ(row->text(cName));
        h.department = fromQ(row->text(cDepartment));
        h.data0 = fromQ(row->text(cData0));
        h.data1 = fromQ(row->text(cData1));
        h.logo = fromQ(row->text(cLogo));
        h.sign = fromQ(row->text(cSign));
        h.printSign = fromQ(row->text(cPrintSign));
        h.selected = fromQ(row->text(cDefault));
        ErgoDatabase->headings.push_back(h);
    }
    // The read count taken before saving shows afterwards whether a failed save read the tables
    // again.
    const unsigned read = ErgoDatabase->tablesReadCount();
    if (messages::carryOut(this, [] { ErgoDatabase->saveHeadings(); })) return true;
    // A save refused because another program may have written the
    // letterheads meanwhile read them again: the list shows them as stored,
    // for the operator to make the change on them.
    if (ErgoDatabase->tablesReadCount() != read) {
        newHeading = false;
        FormShow();
    }
    return false;
}

void TFormInstitutionDataConfig::choosePicture(QLineEdit* edit, QLabel* preview)
{
    // A non-native Qt dialog that accepts only an existing file.
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenPictureDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(qtr("Imágenes (*.png *.jpg *.jpeg *.bmp)"));
    // Opens on the current picture when its file exists, otherwise in the folder remembered under
    // "Pictures".
    if (QFileInfo::exists(edit->text())) dialog.selectFile(edit->text());
    else dialog.setDirectory(filefolders::startFolder("Pictures"));
    // A cancelled dialog or an empty selection leaves the path and the preview unchanged.
    if (dialogs::run(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // The chosen file's location is remembered as the starting folder for the next picture.
    filefolders::remember("Pictures", dialog.selectedFiles().first());
    edit->setText(dialog.selectedFiles().first());
    loadPreview(preview, edit->text());
}

void TFormInstitutionDataConfig::Button1Click()
{
    choosePicture(editLogo, imgLogo);
}

void TFormInstitutionDataConfig::Button2Click()
{
    choosePicture(editSign, imgSign);
}
