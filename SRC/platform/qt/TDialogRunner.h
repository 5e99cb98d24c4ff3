#pragma once
// Every modal dialog of the interface is run through here, so a test can
// script it (fill fields, accept or reject) instead of entering a nested
// event loop that nothing would ever leave.
class QDialog;

namespace dialogs {

class IDialogRunner {
public:
    virtual ~IDialogRunner() = default;
    // Runs the dialog modally and returns its result (QDialog::Accepted...).
    virtual int run(QDialog& dialog) = 0;
};

// nullptr puts back QDialog::exec.
void install(IDialogRunner* runner);
// Runs the dialog with the focus on its first field (in tab order); the
// dialog's own show handling may move it on.
int run(QDialog& dialog);
void focusFirstField(QDialog& dialog);

}  // namespace dialogs
