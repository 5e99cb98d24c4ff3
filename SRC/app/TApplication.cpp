#include "app/TApplication.h"

#include "platform/qt/QtText.h"
#include "platform/qt/TMessageService.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        messages::error(QString::fromUtf8(e.what()));
    } catch (...) {
        messages::error(qtr("Error no especificado de la aplicación"));
    }
    return false;
}
