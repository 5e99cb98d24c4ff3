#include "app/FileChoice.h"

#include "platform/qt/TDialogRunner.h"

#include <QFileDialog>

namespace filechoice {

QFileDialog* makeDialog(QWidget* owner, const char* objectName)
{
    auto* dialog = new QFileDialog(owner);
    dialog->setObjectName(objectName);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    return dialog;
}

QString run(QFileDialog& dialog)
{
    if (dialogs::run(dialog) != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

}  // namespace filechoice
