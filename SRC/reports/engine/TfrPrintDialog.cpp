#include "reports/engine/TfrPrintDialog.h"

#include "platform/qt/QtText.h"
#include "platform/qt/TMessageService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The pause before the print service is asked again for what it did not
// answer: it already took its own time limit to fail.
constexpr int kAskAgainMs = 1000;

}  // namespace

TfrPrintDialog::TfrPrintDialog(QWidget* owner, int pageCount)
    : QDialog(owner), pageCount(pageCount)
{
    setObjectName("TfrPrintDialog");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        return l;
    };

    lbPrinter = label("lbPrinter");
    cbPrinter = new QComboBox(this);
    cbPrinter->setObjectName("cbPrinter");
    lbPrinterState = label("lbPrinterState");
    lbPrinterState->setWordWrap(true);
    connect(cbPrinter, &QComboBox::currentIndexChanged, this, &TfrPrintDialog::showPrinterState);
    auto* printerColumn = new QVBoxLayout;
    printerColumn->addWidget(cbPrinter);
    printerColumn->addWidget(lbPrinterState);
    form->addRow(lbPrinter, printerColumn);

    lbPages = label("lbPages");
    auto* pages = new QVBoxLayout;
    rbAllPages = new QRadioButton(this);
    rbAllPages->setObjectName("rbAllPages");
    rbAllPages->setChecked(true);
    auto* listRow = new QHBoxLayout;
    rbPageList = new QRadioButton(this);
    rbPageList->setObjectName("rbPageList");
    edPageList = new QLineEdit(this);
    edPageList->setObjectName("edPageList");
    edPageList->setPlaceholderText(QStringLiteral("1-3,5"));
    listRow->addWidget(rbPageList);
    listRow->addWidget(edPageList, 1);
    pages->addWidget(rbAllPages);
    pages->addLayout(listRow);
    auto* group = new QButtonGroup(this);
    group->addButton(rbAllPages);
    group->addButton(rbPageList);
    form->addRow(lbPages, pages);
    // Typing a list is choosing it.
    connect(edPageList, &QLineEdit::textEdited, this, [this] { rbPageList->setChecked(true); });

    lbPageSet = label("lbPageSet");
    cbPageSet = new QComboBox(this);
    cbPageSet->setObjectName("cbPageSet");
    form->addRow(lbPageSet, cbPageSet);

    lbCopies = label("lbCopies");
    auto* copiesRow = new QHBoxLayout;
    seCopies = new QSpinBox(this);
    seCopies->setObjectName("seCopies");
    seCopies->setRange(1, 99);
    cbCollate = new QCheckBox(this);
    cbCollate->setObjectName("cbCollate");
    cbCollate->setChecked(true);
    copiesRow->addWidget(seCopies);
    copiesRow->addWidget(cbCollate);
    copiesRow->addStretch(1);
    form->addRow(lbCopies, copiesRow);

    lbSides = label("lbSides");
    cbSides = new QComboBox(this);
    cbSides->setObjectName("cbSides");
    form->addRow(lbSides, cbSides);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btPrint = new QPushButton(this);
    btPrint->setObjectName("btPrint");
    btPrint->setDefault(true);
    btCancel = new QPushButton(this);
    btCancel->setObjectName("btCancel");
    buttons->addWidget(btPrint);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    connect(btPrint, &QPushButton::clicked, this, &TfrPrintDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    cbPageSet->addItems({QString(), QString(), QString()});
    cbSides->addItems({QString(), QString(), QString()});
    translate();
}

void TfrPrintDialog::translate()
{
    setWindowTitle(qtr("Imprimir"));
    lbPrinter->setText(qtr("Impresora:"));
    lbPages->setText(qtr("Páginas:"));
    rbAllPages->setText(qtr("Todas"));
    rbPageList->setText(qtr("Solo estas:"));
    lbPageSet->setText(qtr("De ellas:"));
    cbPageSet->setItemText(0, qtr("Pares e impares"));
    cbPageSet->setItemText(1, qtr("Solo las impares"));
    cbPageSet->setItemText(2, qtr("Solo las pares"));
    lbCopies->setText(qtr("Copias:"));
    cbCollate->setText(qtr("Intercalar"));
    lbSides->setText(qtr("Doble faz:"));
    cbSides->setItemText(0, qtr("No"));
    cbSides->setItemText(1, qtr("Por el borde largo"));
    cbSides->setItemText(2, qtr("Por el borde corto"));
    btPrint->setText(qtr("Imprimir"));
    btCancel->setText(qtr("Cancelar"));
    for (int i = 0; i < cbPrinter->count(); ++i) {
        const QString name = cbPrinter->itemData(i).toString();
        cbPrinter->setItemText(i, stoppedPrinters.contains(name) ? qtr("%1 (detenida)").arg(name) : name);
    }
    showPrinterState();
    btPrint->setEnabled(!waitingForList);
}

void TfrPrintDialog::showPrinterState()
{
    QString said;
    if (waitingForList) said = qtr("Pidiendo la lista de impresoras al servicio de impresión…");
    else if (listed.answer != printsystem::TAnswer::Done) said = printsystem::reasonText(listed);
    else if (!listed.defaultKnown && printer().isEmpty())
        said = qtr("Pidiendo la impresora predeterminada al servicio de impresión…");
    else if (stoppedPrinters.contains(printer()))
        said = qtr("La impresora %1 está detenida: lo que se imprima en ella esperará en su cola hasta que la pongan "
                   "en marcha.")
                   .arg(printer());
    lbPrinterState->setText(said);
    lbPrinterState->setVisible(!said.isEmpty());
    fitToContents();
}

void TfrPrintDialog::fitToContents()
{
    // A wrapped note takes lines by the dialog's width, which the layout
    // does not make room for in a dialog already open: the note was cut at
    // its first and last lines.
    // A note that goes, or takes fewer lines, gives its room back, or the
    // dialog keeps an empty band where it was; a dialog the operator made
    // higher by hand stays as high.
    if (!isVisible() || layout() == nullptr) return;
    layout()->activate();
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                     : layout()->totalSizeHint().height();
    const bool sizedByHand = fittedHeight >= 0 && height() != fittedHeight;
    if (needed > height() || (needed < height() && !sizedByHand)) resize(width(), needed);
    fittedHeight = height();
}

void TfrPrintDialog::showPrinters(const printsystem::TReply& reply, const QStringList& printers,
                                  const QStringList& stopped)
{
    take(reply, printers, stopped);
    // What the print service did not answer, the list or which printer is
    // the default, is asked again while the dialog is open: a service that
    // was slow for seconds answers in the end.
    const bool listMissing = reply.answer == printsystem::TAnswer::NotAnswering;
    const bool defaultMissing = !listed.defaultKnown && printer().isEmpty();
    if (listMissing || defaultMissing) QTimer::singleShot(kAskAgainMs, this, &TfrPrintDialog::listWanted);
}

void TfrPrintDialog::take(const printsystem::TReply& reply, const QStringList& printers, const QStringList& stopped)
{
    waitingForList = false;
    // A list asked again that did not come keeps the one already shown.
    if (reply.answer != printsystem::TAnswer::Done && haveList) {
        translate();
        return;
    }
    // The printer the operator chose already stays chosen.
    const QString chosen = printer();
    listed = reply;
    stoppedPrinters = stopped;
    cbPrinter->clear();
    if (reply.answer == printsystem::TAnswer::Done) {
        // The name goes with each item: the list shows a stopped one marked.
        for (const QString& name : printers) cbPrinter->addItem(name, name);
        haveList = true;
        // No default printer: nothing is chosen for the operator.
        const QString wanted = !chosen.isEmpty() && printers.contains(chosen) ? chosen : reply.printer;
        cbPrinter->setCurrentIndex(static_cast<int>(printers.indexOf(wanted)));
    }
    translate();
}

void TfrPrintDialog::listNeverCame()
{
    if (waitingForList) take({printsystem::TAnswer::NotAnswering, {}, {}}, {}, {});
}

QString TfrPrintDialog::printer() const { return cbPrinter->currentData().toString(); }

std::vector<int> TfrPrintDialog::sheets() const
{
    const frprint::TPageSet sets[] = {frprint::TPageSet::All, frprint::TPageSet::Odd, frprint::TPageSet::Even};
    return frprint::pagesAskedFor(rbPageList->isChecked() ? edPageList->text() : QString(),
                                  sets[std::clamp(cbPageSet->currentIndex(), 0, 2)], pageCount);
}

int TfrPrintDialog::copies() const { return seCopies->value(); }

bool TfrPrintDialog::collate() const { return cbCollate->isChecked(); }

frprint::TSides TfrPrintDialog::sides() const
{
    const frprint::TSides sides[] = {frprint::TSides::One, frprint::TSides::LongEdge, frprint::TSides::ShortEdge};
    return sides[std::clamp(cbSides->currentIndex(), 0, 2)];
}

void TfrPrintDialog::accept()
{
    if (waitingForList) return;
    if (listed.answer != printsystem::TAnswer::Done) {
        messages::warn(this, printsystem::reasonText(listed));
        return;
    }
    if (cbPrinter->currentIndex() < 0) {
        // Not told which printer is the default, the operator hears why none
        // is chosen: a machine that has one is not said to have none.
        messages::warn(this, listed.defaultKnown ? qtr("Elija la impresora.")
                                                 : printsystem::reasonText({printsystem::TAnswer::NotAnswering, {}, {}}) +
                                                       QLatin1Char(' ') + qtr("Elija la impresora."));
        cbPrinter->setFocus();
        return;
    }
    if (rbPageList->isChecked() && frprint::pagesAskedFor(edPageList->text(), frprint::TPageSet::All, pageCount).empty()) {
        messages::warn(this, qtr("Escriba las páginas entre 1 y %1, por ejemplo 1-3,5.").arg(pageCount));
        edPageList->setFocus();
        return;
    }
    if (sheets().empty()) {
        messages::warn(this, qtr("No queda ninguna página para imprimir."));
        cbPageSet->setFocus();
        return;
    }
    // Pages past the report's end are never printed silently: the operator
    // may have meant another report, or mistyped.
    const QString beyond = rbPageList->isChecked() ? frprint::pagesBeyond(edPageList->text(), pageCount) : QString();
    if (!beyond.isEmpty() &&
        messages::ask(this, qtr("El informe termina en la página %1; lo pedido más allá (%2) no se imprimirá. "
                                "¿Imprimir el resto?")
                                .arg(pageCount)
                                .arg(beyond)) != messages::mbYes) {
        edPageList->setFocus();
        return;
    }
    QDialog::accept();
}
