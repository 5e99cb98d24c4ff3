#pragma once
// The "Aceptar" / "Cancelar" row of a dialog: named btOK and btCancel as the
// tests find them, OK the default, wired to the dialog's own accept() and
// reject() (which a dialog overrides to validate before it closes).
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

struct TOkCancel {
    QDialogButtonBox* box;
    QPushButton* ok;
    QPushButton* cancel;
};

inline TOkCancel addOkCancel(QDialog& dialog)
{
    TOkCancel b;
    b.box = new QDialogButtonBox(&dialog);
    b.ok = b.box->addButton(QString(), QDialogButtonBox::AcceptRole);
    b.ok->setObjectName("btOK");
    b.ok->setDefault(true);
    b.cancel = b.box->addButton(QString(), QDialogButtonBox::RejectRole);
    b.cancel->setObjectName("btCancel");
    QObject::connect(b.box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(b.box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return b;
}
