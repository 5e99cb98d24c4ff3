#pragma once
// File and folder choices go through the dialog runner like every modal
// dialog, so tests can answer them; the Qt dialog (not the desktop's) is used
// so that a script can fill it.
#include <QString>

class QFileDialog;
class QWidget;

namespace filechoice {

// A file dialog named objectName, not yet shown. With a kind, it starts
// in the last folder chosen for that kind (see filefolders) and run()
// remembers the new choice.
QFileDialog* makeDialog(QWidget* owner, const char* objectName, const char* kind = nullptr);
// Runs it; the chosen path, or empty when cancelled.
QString run(QFileDialog& dialog);

}  // namespace filechoice
