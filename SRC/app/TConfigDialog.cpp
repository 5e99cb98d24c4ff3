/*
 * Builds the common frame of the configuration dialogs, with a fields layout for subclasses and an
 * Aceptar/Cancelar row below it. Subclasses fill it and then call finish. Each showing
 * retranslates and calls FormShow, Aceptar reaches btOKClick, and Cancelar rejects directly.
 */
#include "app/TConfigDialog.h"

#include "platform/qt/QtText.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TConfigDialog::TConfigDialog(QWidget* owner) : QDialog(owner)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    fields = new QVBoxLayout;
    layout->addLayout(fields, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btOK = new QPushButton(this);
    btOK->setObjectName("btOK");
    btOK->setDefault(true);
    btCancel = new QPushButton(this);
    btCancel->setObjectName("btCancel");
    btCancel->setAutoDefault(false);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TConfigDialog::finish(int width)
{
    translate();
    // With no width given, the dialog is fixed at its layout's size hint and cannot be resized.
    if (width <= 0) {
        layout()->setSizeConstraint(QLayout::SetFixedSize);
        return;
    }
    layout()->activate();
    // Word-wrapped labels report a height for a given width. At a width of 400, the height is what
    // the fields need with their text broken at 400.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->sizeHint().height();
    setMinimumSize(width, height);
    resize(width, height);
}

void TConfigDialog::translate()
{
    btOK->setText(qtr("Aceptar"));
    btCancel->setText(qtr("Cancelar"));
}

void TConfigDialog::showEvent(QShowEvent* event)
{
    // Texts are set before FormShow fills the controls, and both happen before Qt shows the
    // dialog.
    translate();
    FormShow();
    QDialog::showEvent(event);
}
