// Pictures of the application shell: the main window, a study window on the
// demo study, the splash, the about box and the dialogs of the menus.
#include "ScreenWindows.h"
#include "TScreenRegistry.h"

#include "app/ConfigDialogs.h"
#include "app/TAboutBox.h"
#include "app/TFormAuxConfig.h"
#include "app/TFormColorCodeConfig.h"
#include "app/TFormImport.h"
#include "app/TFormOpenStudy.h"
#include "app/TFormSplash.h"
#include "app/TFormStudyOrganizer.h"
#include "app/TMainForm.h"
#include "platform/config/TIniConfiguration.h"
#include "reports/engine/TfrPrintDialog.h"
#include "review/TFormStudy.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

std::unique_ptr<TMainForm> mainWindow(TScreenContext& context)
{
    return demoMainWindow(context);
}

QImage grabDialog(TScreenContext& context, QWidget& dialog)
{
    return context.grab(dialog, dialog.size());
}

// The main window with the demo study open in the tables view.
QImage studyWindow(TScreenContext& context, QSize size)
{
    auto window = mainWindow(context);
    TErgoStudy* study = ErgoDatabase->openStudy(context.demo().studyId);
    window->analyzeStudy(study);
    window->openStudyWindow(study);
    window->activeStudyWindow()->showView("tables");
    window->updateActions();
    return context.grab(*window, size);
}

template <typename Member>
void addDialog(TScreenRegistry& registry, const char* name, Member member)
{
    registry.add(name, [member](TScreenContext& context) {
        auto window = mainWindow(context);
        return grabDialog(context, *((*window).*member));
    });
}

}  // namespace

void registerShellScreens(TScreenRegistry& registry)
{
    registry.add("main-window", [](TScreenContext& context) {
        auto window = mainWindow(context);
        return context.grab(*window);
    });
    registry.add("study-window", [](TScreenContext& context) { return studyWindow(context, QSize(1600, 1000)); });
    // The same on a laptop's 1280 x 800 screen: the whole tool bar in view.
    registry.add("study-window-1280x800", [](TScreenContext& context) { return studyWindow(context, QSize(1280, 800)); });
    registry.add("splash", [](TScreenContext& context) {
        auto window = mainWindow(context);
        TFormSplash splash;
        return context.grab(splash, splash.size());
    });
    addDialog(registry, "about", &TMainForm::AboutBox);
    addDialog(registry, "dialog-open-study", &TMainForm::FormOpenStudy);
    addDialog(registry, "dialog-organizer", &TMainForm::FormStudyOrganizer);
    registry.add("dialog-import", [](TScreenContext& context) {
        auto window = mainWindow(context);
        TFormImport& import = *window->FormImport;
        import.show();
        const QString folder = QString::fromStdString(context.demo().databaseFolder);
        import.labelImportDir->setText(folder);
        import.scanFolder(folder);
        return grabDialog(context, import);
    });
    // A folder with a recording and one whose header was cut short, at the
    // dialog's opening size: what is said of the damaged one reads whole.
    registry.add("dialog-import-damaged", [](TScreenContext& context) {
        auto window = mainWindow(context);
        const fs::path folder = fs::path(context.workFolder()) / "import-damaged";
        fs::remove_all(folder);
        fs::create_directories(folder);
        char number[16];
        std::snprintf(number, sizeof number, "%08d", context.demo().studyId);
        const fs::path recording = fs::path(context.demo().databaseFolder) / (std::string(number) + ".ecg");
        fs::copy_file(recording, folder / "prueba.ecg");
        std::string header(4096, '\0');
        std::ifstream(recording, std::ios::binary).read(header.data(), 300);
        std::ofstream(folder / "cortada.ecg", std::ios::binary).write(header.data(), std::streamsize(header.size()));
        TFormImport& import = *window->FormImport;
        import.show();
        const QString where = QString::fromStdString(folder.string());
        import.labelImportDir->setText(where);
        import.scanFolder(where);
        return grabDialog(context, import);
    });
    registry.add("dialog-picklists", [](TScreenContext& context) {
        auto window = mainWindow(context);
        std::vector<std::string> plans = ErgoDatabase->plans;
        if (plans.empty()) plans = {"OSDE 210", "Swiss Medical SMG20", "Galeno Oro", "IOMA", "PAMI"};
        TFormAuxConfig editor(window.get(), window->findChild<QAction*>("Convenios1")->text(), &plans);
        return grabDialog(context, editor);
    });
    addDialog(registry, "dialog-source", &TMainForm::FormSourceConfig);
    addDialog(registry, "dialog-filters", &TMainForm::FormFilterConfig);
    addDialog(registry, "dialog-st", &TMainForm::FormSTCalcConfig);
    addDialog(registry, "dialog-controller", &TMainForm::FormControllerConfig);
    addDialog(registry, "dialog-units", &TMainForm::FormWorkingUnitsConfig);
    addDialog(registry, "dialog-language", &TMainForm::FormLanguageConfig);
    registry.add("dialog-colours", [](TScreenContext& context) {
        auto window = mainWindow(context);
        TFormColorCodeConfig colours(window.get());
        return grabDialog(context, colours);
    });
    // The report's print dialog, its printers as the print system listed
    // them.
    registry.add("dialog-print", [](TScreenContext& context) {
        auto window = mainWindow(context);
        TfrPrintDialog print(window.get(), 5);
        print.showPrinters({printsystem::TAnswer::Done, "Consultorio", {}}, {"Consultorio", "Sala de esfuerzo"});
        print.rbPageList->setChecked(true);
        print.edPageList->setText("1-3,5");
        return grabDialog(context, print);
    });
    // The same when the default printer is stopped in the print system.
    registry.add("dialog-print-stopped", [](TScreenContext& context) {
        auto window = mainWindow(context);
        TfrPrintDialog print(window.get(), 5);
        print.showPrinters({printsystem::TAnswer::Done, "Consultorio", {}}, {"Consultorio", "Sala de esfuerzo"},
                           {"Consultorio"});
        return grabDialog(context, print);
    });
    // The printers listed while the print service has not yet said which
    // is the default one: nothing chosen, and the dialog says it asks.
    registry.add("dialog-print-asking-default", [](TScreenContext& context) {
        auto window = mainWindow(context);
        TfrPrintDialog print(window.get(), 5);
        printsystem::TReply listed;
        listed.defaultKnown = false;
        print.showPrinters(listed, {"Consultorio", "Sala de esfuerzo"});
        return grabDialog(context, print);
    });
    // The box of a print asked for with no printer chosen, drawn by the
    // program's own message service.
    registry.add("box-choose-printer", [](TScreenContext& context) {
        auto window = mainWindow(context);
        TfrPrintDialog print(window.get(), 5);
        print.showPrinters(printsystem::TReply{}, {QStringLiteral("Consultorio"), QStringLiteral("Planta 2")});
        QImage picture;
        QTimer::singleShot(0, [&] {
            for (QWidget* shown : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(shown);
                if (box == nullptr || !box->isVisible()) continue;
                picture = context.grab(*box, box->size());
                box->buttons().first()->click();
            }
        });
        print.accept();
        return picture;
    });
    // The same while the print system has not listed the printers yet, and
    // when the list never came.
    registry.add("dialog-print-asking", [](TScreenContext& context) {
        auto window = mainWindow(context);
        TfrPrintDialog print(window.get(), 5);
        return grabDialog(context, print);
    });
    registry.add("dialog-print-no-answer", [](TScreenContext& context) {
        auto window = mainWindow(context);
        TfrPrintDialog print(window.get(), 5);
        print.listNeverCame();
        return grabDialog(context, print);
    });
}

// A main window over the demo study's database, in the picture's language.
std::unique_ptr<TMainForm> demoMainWindow(TScreenContext& context)
{
    const TDemoStudy& demo = context.demo();
    auto config = std::make_unique<TIniConfiguration>(fs::path(demo.configFolder) / "DB.ini");
    config->setConfig("language/application", context.language());
    config->setConfig("adquisition/source", "DEMO");
    config->setConfig("controller/type", "simTreadmill");
    config->setConfig("controller/port", "/dev/ttyS0");
    auto db = std::make_unique<TVclErgoDatabase>(demo.databaseFolder, std::move(config));
    auto window = std::make_unique<TMainForm>(nullptr, std::move(db));
    window->createDialogs();
    return window;
}
