#include "app/TApplication.h"

#include "platform/qt/TMessageService.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // The last resort for an error no slot caught: by now Qt's frames under
    // the handler were unwound without their clean-ups.
    bool handled = false;
    messages::carryOut(nullptr, [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
