// zurizarozu: the workstation. Builds the main window (which opens the
// database and chooses the language), shows the splash while the dialogs are
// made, and runs the event loop until the main window closes.
#include "app/ApplicationIcon.h"
#include "app/TAboutBox.h"
#include "app/TApplication.h"
#include "app/TMainForm.h"
#include "app/TFormSplash.h"
#include "platform/qt/QtStartup.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TQtUiHandOver.h"
#include "platform/qt/TMessageService.h"
#include "reports/objects/ReportObjects.h"
#include "reports/pdf/TfrPDFExportFilter2.h"
#include "reports/rtf/RtfTextDocument.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// Qt ends the process when no display can be reached; say why first.
bool displayReachable()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return true;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!displayReachable()) {
        std::fprintf(stderr, "zurizarozu: no display found (DISPLAY and WAYLAND_DISPLAY are unset); "
                             "start it from a desktop session\n");
        return 1;
    }
    TApplication app(argc, argv);
    QApplication::setApplicationName("Orvanta Zurizarozu");
    QApplication::setApplicationVersion(TAboutBox::fileVersion);
    QApplication::setWindowIcon(applicationIcon());
    installFonts();
    // The engine's threads hand their notifications to this thread through
    // the event loop.
    TQtUiHandOver handOver;
    uihandover::install(&handOver);
    struct TUninstall {
        ~TUninstall() { uihandover::install(nullptr); }
    } uninstall;
    // Before any report template is loaded: templates and prepared pages
    // create the drawn objects by class name.
    registerReportObjects();
    // Rich text (conclusions, letterheads) draws through the one RTF reader,
    // and reports save as PDF through our filter.
    installRtfConverter();
    registerPdfExportFilter();
    try {
        TMainForm mainForm;
        TFormSplash::showSplash(2500);
        mainForm.createDialogs();
        mainForm.showMaximized();
        return QApplication::exec();
    } catch (const std::exception& e) {
        // A failure at start-up (an unreadable database folder...) is shown
        // and ends the program.
        messages::error(QString::fromUtf8(e.what()));
        return 0;
    }
}
