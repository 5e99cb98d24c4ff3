#include "platform/qt/TDialogRunner.h"

#include <QDialog>
#include <QFileDialog>

namespace dialogs {
namespace {
IDialogRunner* current = nullptr;
}  // namespace

void install(IDialogRunner* runner)
{
    current = runner;
}

void focusFirstField(QDialog& dialog)
{
    // The file dialog places its own focus (on the file name).
    if (qobject_cast<QFileDialog*>(&dialog) != nullptr) return;
    for (QWidget* w = dialog.nextInFocusChain(); w != &dialog; w = w->nextInFocusChain()) {
        if (!dialog.isAncestorOf(w)) continue;
        if ((w->focusPolicy() & Qt::TabFocus) == 0 || !w->isEnabled() || !w->isVisibleTo(&dialog)) continue;
        w->setFocus(Qt::TabFocusReason);
        return;
    }
}

int run(QDialog& dialog)
{
    // A dialog made once and shown again would otherwise open on the control
    // that had the focus when it last closed (often its Cancel button).
    focusFirstField(dialog);
    return current != nullptr ? current->run(dialog) : dialog.exec();
}

}  // namespace dialogs
