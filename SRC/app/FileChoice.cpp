/*
 * Creates non-native file dialogs and runs them through dialogs::run. A kind string stored on the
 * dialog decides where it opens and under which kind the chosen path is remembered.
 */
#include "app/FileChoice.h"

#include "platform/qt/FileFolders.h"
#include "platform/qt/TDialogRunner.h"

#include <QFileDialog>

namespace filechoice {

namespace {

constexpr const char* kKindProperty = "fileKind";

}  // namespace

QFileDialog* makeDialog(QWidget* owner, const char* objectName, const char* kind)
{
    auto* dialog = new QFileDialog(owner);
    dialog->setObjectName(objectName);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    if (kind != nullptr) {
        // The kind lives on the dialog as a property, so run() needs nothing but the dialog.
        dialog->setProperty(kKindProperty, QString::fromLatin1(kind));
        dialog->setDirectory(filefolders::startFolder(kind));
    }
    return dialog;
}

QString run(QFileDialog& dialog)
{
    if (dialogs::run(dialog) != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog with no selection returns empty, the same as a cancel.
    if (chosen.isEmpty()) return {};
    const QString kind = dialog.property(kKindProperty).toString();
    if (!kind.isEmpty()) filefolders::remember(kind.toLatin1().constData(), chosen.first());
    return chosen.first();
}

}  // namespace filechoice
