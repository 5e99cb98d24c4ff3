#pragma once
// Runs the interface's modal dialogs from a script instead of exec(): each
// step fills the dialog through its named controls and returns the result
// (or calls the dialog's own accept(), so its OK checks run).
#include "platform/qt/TDialogRunner.h"
#include "support/qt/QtPrinters.h"

#include <QDialog>
#include <QStringList>

#include <deque>
#include <functional>

class TScriptedDialogs : public dialogs::IDialogRunner {
public:
    using TStep = std::function<int(QDialog&)>;

    TScriptedDialogs() { dialogs::install(this); }
    ~TScriptedDialogs() override { dialogs::install(nullptr); }
    TScriptedDialogs(const TScriptedDialogs&) = delete;
    TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

    void expect(TStep step) { steps.push_back(std::move(step)); }
    // A step that presses the dialog's OK through its own handler and
    // reports what the dialog decided.
    static int acceptThroughDialog(QDialog& dialog)
    {
        dialog.setResult(QDialog::Rejected);
        QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
        return dialog.result();
    }

    int run(QDialog& dialog) override
    {
        shownNames << dialog.objectName();
        if (steps.empty()) return QDialog::Rejected;
        TStep step = std::move(steps.front());
        steps.pop_front();
        dialog.show();
        const int result = step(dialog);
        dialog.hide();
        dialog.setResult(result);
        return result;
    }

    const QStringList& shown() const { return shownNames; }
    bool allRun() const { return steps.empty(); }

private:
    std::deque<TStep> steps;
    QStringList shownNames;
};
