#include "platform/qt/TDialogRunner.h"

#include <QDialog>

namespace dialogs {
namespace {
IDialogRunner* current = nullptr;
}  // namespace

void install(IDialogRunner* runner)
{
    current = runner;
}

int run(QDialog& dialog)
{
    return current != nullptr ? current->run(dialog) : dialog.exec();
}

}  // namespace dialogs
