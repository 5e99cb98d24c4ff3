#include "app/TMainForm.h"
#include "app/TStudyRoads.h"

#include "app/ApplicationIcon.h"

#include "app/ConfigDialogs.h"
#include "app/TAboutBox.h"
#include "app/TFormAuxConfig.h"
#include "app/TFormColorCodeConfig.h"
#include "app/TFormImport.h"
#include "app/TFormOpenStudy.h"
#include "app/TFormStudyOrganizer.h"
#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/i18n/Translation.h"
#include "platform/qt/QtStartup.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TDialogRunner.h"
#include "platform/qt/TMessageService.h"
#include "platform/qt/TWaitCursor.h"
#include "reports/forms/ReportForms.h"
#include "reports/forms/TFormInstitutionDataConfig.h"
#include "review/StudyDates.h"
#include "review/RecordingViews.h"
#include "review/TFormStudy.h"
#include "signal/BeatTypeLabels.h"
#include "signal/TBeatClassification.h"
#include "signal/TBeatClusterizer.h"
#include "signal/TECGWaveletTransform.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "reports/rtf/RtfTextDocument.h"
#include "review/ConclusionText.h"
#include "review/SummaryViews.h"
#include "review/TFormEventEditor.h"
#include "review/TFormSummaryEdit.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariant>

TMainForm* MainForm = nullptr;

namespace {

enum TState {
    kAlways,      // enabled
    kWithWindow,  // enabled with a study window
    kHidden,      // not shown
    kToggle,      // a view toggle
    kDisabled,    // shown, never enabled
    kRoad,        // enabled when another part gave its road
    kRoadWindow,  // the same, and only with a study window
};

struct TActionSpec {
    const char* name;
    const char* caption;
    const char* key;
    const char* hint;  // "short|long", or null
    TState state;
    const char* view;  // the view a toggle shows
    bool checked;
};

// The actions of the main window, with their captions, keys and hints.
const TActionSpec kActions[] = {
    {"FileNew", "&Nuevo estudio", "Ctrl+N", "Nuevo estudio|Inicia un nuevo estudio de zurizarozu", kAlways, nullptr, false},
    {"FileOpen", "&Abrir estudio", "Ctrl+A", "Abrir estudio|Abre un estudio existente para revisión/edición", kAlways, nullptr, false},
    {"FileClose", "&Cerrar estudio", "", "Cerrar estudio|Cierra el estudio corriente", kWithWindow, nullptr, false},
    {"FileSaveReport", "&Guardar informe", "Ctrl+G", "Guardar informe|Guarda el informe correspondiente al estudio en un archivo", kWithWindow, nullptr, false},
    {"FilePrintReport", "&Imprimir informe", "Ctrl+I", "Imprimir informe|Imprime el informe correspondiente al estudio", kWithWindow, nullptr, false},
    {"FileOrganizer", "&Organizador de estudios...", "Ctrl+O", "Organizador de estudios|Permite archivar estudios, recuperar estudios archivados y eliminar estudios del sistema", kAlways, nullptr, false},
    {"FileCopyAndLoad", "Importar desde Carpeta...", "", nullptr, kAlways, nullptr, false},
    {"FileExit", "Salir", "", "Salir|Salir de la aplicación", kAlways, nullptr, false},
    {"StudyData", "Datos del estudio", "F2", "Datos del estudio|Revisar/modificar los datos del estudio", kRoadWindow, nullptr, false},
    {"RiskFactor", "Factores de Riesgo...", "", "Factores de Riesgo|Revisar/modificar factores de riesgo", kRoadWindow, nullptr, false},
    {"StudyUpdateResults", "Actualizar resultados", "F5", "Actualizar resultados|Recalcular los resultados del estudio (requerido después de editar los latidos clasificados)", kHidden, nullptr, false},
    {"StudyReprocess", "Reprocesar", "", "Reprocesar|Procesar todo el estudio nuevamente (se perderán los cambios realizados)", kHidden, nullptr, false},
    {"ShowECG", "ECG", "F3", "ECG|Ver el electrocardiograma", kToggle, "ecg", false},
    {"ShowData", "Datos del latido", "F4", "Datos del latido|Ver información del latido seleccionado", kToggle, "data", false},
    {"ShowCompressedECG", "ECG comprimido", "", "ECG comprimido|Ver el ECG en formato comprimido (\"full disclosure\")", kToggle, "compressedEcg", false},
    {"ShowClassification", "Morfologías", "", "Morfologías|Ver los latidos agrupados según sus características", kToggle, "classification", false},
    {"ShowArrhythmia", "Arritmias", "", "Arritmias|Ver los eventos de arritmia encontrados en el estudio", kToggle, "arrhythmia", false},
    {"ShowAverages", "Latidos promediados", "", "Latidos promediados|Ver los latidos promediados de cada etapa ", kToggle, "averages", false},
    {"ShowGraphics", "Gráficos", "", "Gráficos|Ver las tendencias e histogramas de los resultados del estudio", kToggle, "graphics", false},
    {"ShowTables", "Tablas", "", "Tablas|Ver tablas de resultados del estudio", kToggle, "tables", false},
    {"ShowEvents", "Eventos", "", "Eventos|Ver los eventos ocurridos durante el estudio", kToggle, "events", false},
    {"ShowConclusion", "Conclusiones del estudio", "", "Conclusiones del estudio|Editar las conclusiones del estudio", kToggle, "conclusion", false},
    {"ShowReport", "Informe", "F9", "Informe|Ver presentación preliminar del informe", kToggle, "report", false},
    {"ActionNextView", "Vista siguiente", "F7", "Vista siguiente", kHidden, nullptr, false},
    {"ActionPreviousView", "Vista anterior", "F8", "Vista anterior", kHidden, nullptr, false},
    {"ActionShowToolbar", "Barra de herramientas", "", "Barra de herramientas|Ver/ocultar Barra de herramientas", kHidden, nullptr, true},
    {"WindowTileHorizontal1", "Distribución Horizontal", "", "Distribución Horizontal", kAlways, nullptr, false},
    {"ConfigProtocols", "Protocolos", "", "Tabla de protocolos|Modificar la tabla de protocolos", kRoad, nullptr, false},
    {"ConfigWorkingUnits", "Unidades de trabajo", "", "Unidades de trabajo|Modificar las unidades de trabajo del sistema", kAlways, nullptr, false},
    {"ConfigAnalysis", "Parámetros de análisis", "", "Parámetros de análisis|Modificar los parámetros de análisis del ECG", kHidden, nullptr, false},
    {"ConfigInstitutionData", "Datos institucionales", "", "Datos institucionales|Modificar los datos institucionales que aparecen en el informe", kRoad, nullptr, false},
    {"ConfigRecordingSource", "Dispositivo de adquisición", "", "Dispositivo de adquisición|Modificar el dispositivo de adquisición del ECG", kAlways, nullptr, false},
    {"ConfigController", "Equipo de zurizarozu", "", "Equipo de zurizarozu|Modificar el tipo de ergómetro/cinta conectado a la PC", kAlways, nullptr, false},
    {"ConfigECGGain", "Ganancia del ECG", "", "Ganancia del ECG|Modificar la ganancia por defecto de la señal de ECG", kHidden, nullptr, false},
    {"ConfigFilter", "Filtros de ECG", "", "Filtros de ECG|Modificar los filtros de adquisición y visualización del ECG", kAlways, nullptr, false},
    {"ConfigSTCalc", "Cálculo de parámetros ST", "", "Cálculo de parámetros ST|Modificar el método de cálculo de nivel y pendiente ST", kAlways, nullptr, false},
    {"ConfigColorCode", "Colores de latidos", "", "Colores de latidos|Modificar la asignación de colores a latidos según tipo", kAlways, nullptr, false},
    {"ConfigLanguage", "Lenguaje...", "", "Lenguaje|Modificar el lenguaje de la aplicación o del informe", kAlways, nullptr, false},
    {"ConfigCapture", "Pantalla de captura...", "", nullptr, kHidden, nullptr, false},
    {"ConfigAutoUpdateResults", "Actualizar resultados automáticamente", "", "Actualizar resultados automáticamente|Actualizar los resultados del estudio automáticamente al cambiar vistas o editar", kHidden, nullptr, true},
    {"HelpContents", "&Contenido", "F1", "Contenido|Contenido de la ayuda", kAlways, nullptr, false},
    {"HelpIndex", "&Indice", "", "Indice|Indice de la ayuda", kDisabled, nullptr, false},
    {"HelpAbout", "&Acerca de...", "", "Acerca de...|Información de la aplicación", kAlways, nullptr, false},
};

// The six reference lists of the "Tablas de Referencias" menu, by tag.
struct TPickList {
    const char* item;
    const char* caption;
    std::vector<std::string> TErgoDatabase::*list;
};
const TPickList kPickLists[] = {
    {"Convenios1", "Convenios...", &TErgoDatabase::plans},
    {"Responsables1", "Médicos responsables...", &TErgoDatabase::doctors},
    {"Solicitantes1", "Médicos Solicitantes...", &TErgoDatabase::refers},
    {"Indicacionesmotivo1", "Indicaciones/motivo...", &TErgoDatabase::treatment},
    {"Medicaciontratamiento1", "Medicación/tratamiento...", &TErgoDatabase::medication},
    {"Observaciones1", "Observaciones...", &TErgoDatabase::comments},
};

// A tool-bar picture: the command's initials on a coloured tile.
QIcon tileIcon(const QString& text, const QColor& colour)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(140));
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 5, 5);
    QFont font("Arial", text.size() > 2 ? 8 : 11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, text);
    return QIcon(pixmap);
}

// What the operator of a second program on the database folder is told once
// at start: which program writes it, where the folder's lock says so.
QString folderInUseText(const TFolderLock::THolder& other)
{
    if (other.program.empty() || other.host.empty() || other.pid <= 0) {
        return qtr("La base de datos está en uso por otro programa. Este programa la abre solo para consulta y no "
                   "guardará ningún cambio; para trabajar en ella, cierre el otro programa y vuelva a iniciar este.");
    }
    return qtr("La base de datos está en uso por otro programa (%1 en el equipo %2, proceso %3). Este programa la "
               "abre solo para consulta y no guardará ningún cambio; para trabajar en ella, cierre el otro programa "
               "y vuelva a iniciar este.")
        .arg(QString::fromStdString(other.program), QString::fromStdString(other.host), QString::number(other.pid));
}

// The folder database when it is open for review only (from its start, or
// since its lock file was taken from it); null otherwise.
const TVclErgoDatabase* reviewOnlyFolder(const TErgoDatabase* db)
{
    const auto* folderDatabase = dynamic_cast<const TVclErgoDatabase*>(db);
    return folderDatabase != nullptr && !folderDatabase->writesFolder() ? folderDatabase : nullptr;
}

QString mainTitle(const TErgoDatabase* db)
{
    return reviewOnlyFolder(db) != nullptr ? "Orvanta Zurizarozu " + qtr("(solo consulta)")
                                           : QString("Orvanta Zurizarozu");
}

// The property of a study window opened for review only that holds what its
// files were on disk then.
const char* const kReviewedFiles = "reviewedFiles";

const char* const kHelpFile = "OrvantaVevavidevo.pdf";
const char* const kHelpFileEnglish = "OrvantaVevavidevo-en.pdf";

}  // namespace

// ---------------------------------------------------------------- progress

QString TClassificatorProgress::phaseText(const char* phase)
{
    const std::string p = phase ? phase : "";
    if (p == "merge") return qtr("Agrupando morfologías...");
    if (p == "classes") return qtr("Creando clases...");
    if (p == "labeling") return qtr("Etiquetando latidos...");
    return QString::fromUtf8(p.c_str());
}

void TClassificatorProgress::onProgress(TBeatClassificator*, const char* phase, double percent)
{
    progressClassification->setValue(static_cast<int>(percent));
    progressClassification->repaint();
    lbClassificationStage->setText(phaseText(phase));
    lbClassificationStage->repaint();
}

// ---------------------------------------------------------------- window

TMainForm::TMainForm(QWidget* owner, std::unique_ptr<TErgoDatabase> db) : QMainWindow(owner)
{
    setObjectName("MainForm");
    MainForm = this;
    // Closing a box or dialog while this window is hidden (a running test)
    // must not end the program: it quits from its own Exit (closeEvent).
    QApplication::setQuitOnLastWindowClosed(false);
    setWindowTitle("Orvanta Zurizarozu");
    // The study windows take it from here.
    setWindowIcon(applicationIcon());
    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName("mdiArea");
    mdiArea->setBackground(palette().color(QPalette::Dark));
    setCentralWidget(mdiArea);
    createActions();
    createMenus();
    createToolBar();
    createProgressPanel();
    statusBar()->setObjectName("StatusBar");
    if (!db) {
        // The database needs its folder; a first start makes it.
        QDir().mkpath(QString::fromStdString(TVclErgoDatabase::defaultFolder()));
        // Opening the folder lists the whole studies its index lacks and
        // those a test kept after a lost lock, and a study is whole only
        // when its class file reads, which takes the beat-type labels of
        // the start-up language: the language is chosen from the store and
        // the labels registered before the database opens, or every such
        // study would stay unlisted for the whole run.
        auto store = std::make_unique<TIniConfiguration>();
        i18n::setLanguage(startLanguage(store->getConfig("language/application"), i18n::desktopLanguage()));
        registerBeatTypeLabelsOnce();
        db = std::make_unique<TVclErgoDatabase>(TVclErgoDatabase::defaultFolder(), std::move(store));
    }
    database = std::move(db);
    ErgoDatabase = database.get();
    helpFile = helpFileFor(i18n::kMessageIdLanguage);
    FormCreate();
    // In the operator's language, before anything else asks for the folder;
    // the window's title says it for the rest of the run.
    if (const TVclErgoDatabase* folderDatabase = reviewOnlyFolder(database.get())) {
        messages::warn(this,
                       folderDatabase->inUseByAnotherProgram()
                           ? folderInUseText(folderDatabase->otherProgram())
                           : QString::fromStdString(folderDatabase->reviewOnlyText()),
                       qtr("Atención"));
    }
    // What the start took out of the lists is said once, before the lists
    // are shown without it.
    if (const auto* folderDatabase = dynamic_cast<const TVclErgoDatabase*>(database.get());
        folderDatabase != nullptr && !folderDatabase->startNotes().empty()) {
        // In the language the window has just taken.
        QStringList notes;
        for (const std::string& note : folderDatabase->startNotes()) notes << QString::fromStdString(note);
        messages::warn(this, notes.join("\n"), qtr("Atención"));
    }
    connect(mdiArea, &QMdiArea::subWindowActivated, this, [this] { updateActions(); });
    // The idle-time update of the original: checks and enabled states follow
    // the active study window, and a stale arrhythmia view is brought up to
    // date while it shows.
    idleUpdate = new QTimer(this);
    connect(idleUpdate, &QTimer::timeout, this, [this] { run([this] { updateActions(); }); });
    idleUpdate->start(250);
    updateActions();
}

TMainForm::~TMainForm()
{
    idleUpdate->stop();
    // Every study still in a window is closed before the database goes, so
    // its classes and events are written.
    for (TFormStudy* w : studyWindows()) delete w;
    if (FormEventEditor && FormEventEditor->parent() == this) FormEventEditor = nullptr;
    if (FormSummaryEdit && FormSummaryEdit->parent() == this) FormSummaryEdit = nullptr;
    delete FormImport;
    delete FormLanguageConfig;
    delete FormStudyOrganizer;
    delete FormWorkingUnitsConfig;
    delete FormControllerConfig;
    delete FormSTCalcConfig;
    delete FormFilterConfig;
    delete FormSourceConfig;
    delete AboutBox;
    delete FormOpenStudy;
    ErgoDatabase = nullptr;
    database.reset();
    if (MainForm == this) MainForm = nullptr;
}

std::string TMainForm::startLanguage(const std::string& stored, const std::string& desktop)
{
    if (!stored.empty()) return stored;
    if (desktop == "es" || desktop == "it" || desktop == "pt" || desktop == "en") return desktop;
    return "en";
}

QString TMainForm::helpFileFor(const std::string& language)
{
    const QString folder = QCoreApplication::applicationDirPath();
    return folder + "/" + (language == "es" ? kHelpFile : kHelpFileEnglish);
}

void TMainForm::FormCreate()
{
    applyLanguage();
    registerBeatTypeLabelsOnce();
}

void TMainForm::registerBeatTypeLabelsOnce()
{
    // The beat-type vocabulary is registered once per run, in the start-up
    // language; a run that has it already (a second main window, a tool
    // that recorded a study first, the start before the database opened)
    // keeps it.
    try {
        TBeatClassification::getBasicTypeLabel(0);
    } catch (const std::exception&) {
        registerBeatTypeLabels();
    }
}

void TMainForm::applyLanguage()
{
    i18n::setLanguage(startLanguage(ErgoDatabase->getConfig("language/application"), i18n::desktopLanguage()));
    i18n::setTextDomain(i18n::kDomainDefault);
    installToolkitLanguage(i18n::language());
    helpFile = helpFileFor(i18n::language());
    translate();
}

void TMainForm::createDialogs()
{
    // The order of the original start-up, among the dialogs this window owns.
    FormOpenStudy = new TFormOpenStudy(this);
    AboutBox = new TAboutBox(this);
    FormSourceConfig = new TFormSourceConfig(this);
    FormFilterConfig = new TFormFilterConfig(this);
    FormSTCalcConfig = new TFormSTCalcConfig(this);
    FormControllerConfig = new TFormControllerConfig(this);
    FormWorkingUnitsConfig = new TFormWorkingUnitsConfig(this);
    FormStudyOrganizer = new TFormStudyOrganizer(this);
    FormLanguageConfig = new TFormLanguageConfig(this);
    FormImport = new TFormImport(this);
    FormOpenStudy->organizer = FormStudyOrganizer;
    roads = new TStudyRoads(this);
    // The report forms, their drawn objects and the study window's report view.
    reportforms::registerReportForms();
    setCommand("ConfigInstitutionData", [this] {
        // The letterheads as stored: another program may have written them
        // while this one's lock was away.
        ErgoDatabase->readTablesAgain();
        TFormInstitutionDataConfig letterheads(this);
        dialogs::run(letterheads);
    });
    createReviewDialogs();
}

void TMainForm::createReviewDialogs()
{
    // The review's shared dialogs, and its views registered so every study
    // window builds them; the conclusion reads and writes RTF through the
    // reports' reader and writer.
    if (!FormEventEditor) FormEventEditor = new TFormEventEditor(this);
    if (!FormSummaryEdit) FormSummaryEdit = new TFormSummaryEdit(this);
    conclusiontext::install(loadRichOrPlainText, textDocumentToRtf);
    registerSummaryViews();
    registerRecordingViews();
}

void TMainForm::createActions()
{
    for (const TActionSpec& spec : kActions) {
        auto* a = new QAction(this);
        a->setObjectName(spec.name);
        if (spec.key && *spec.key) a->setShortcut(QKeySequence(spec.key));
        a->setCheckable(spec.state == kToggle || spec.checked);
        a->setChecked(spec.checked);
        a->setVisible(spec.state != kHidden);
        a->setEnabled(spec.state != kDisabled);
        actions[spec.name] = a;
        addAction(a);
    }
    auto on = [this](const char* name, std::function<void()> handler) {
        connect(actions[name], &QAction::triggered, this, [this, handler] {
            run(handler);
            updateActions();
        });
    };
    auto dialog = [](QDialog* d) {
        if (d) dialogs::run(*d);
    };
    on("FileNew", [this] { FileNewExecute(); });
    on("FileOpen", [this] { FileOpenExecute(); });
    on("FileClose", [this] { mdiArea->closeActiveSubWindow(); });
    on("FileSaveReport", [this] { FileSaveReportExecute(); });
    on("FilePrintReport", [this] { FilePrintReportExecute(); });
    on("FileOrganizer", [this, dialog] { dialog(FormStudyOrganizer); });
    on("FileCopyAndLoad", [this, dialog] { dialog(FormImport); });
    on("FileExit", [this] { close(); });
    on("WindowTileHorizontal1", [this] { tileHorizontally(); });
    on("ConfigWorkingUnits", [this, dialog] { dialog(FormWorkingUnitsConfig); });
    on("ConfigRecordingSource", [this, dialog] { dialog(FormSourceConfig); });
    on("ConfigController", [this, dialog] { dialog(FormControllerConfig); });
    on("ConfigFilter", [this, dialog] { dialog(FormFilterConfig); });
    on("ConfigSTCalc", [this, dialog] { dialog(FormSTCalcConfig); });
    on("ConfigColorCode", [] {
        // The colours as stored (see ConfigInstitutionData).
        ErgoDatabase->readTablesAgain();
        TFormColorCodeConfig colours(nullptr);
        dialogs::run(colours);
    });
    on("ConfigLanguage", [this] { ConfigLanguageExecute(); });
    on("HelpContents", [this] { HelpContentsExecute(); });
    on("HelpIndex", [this] { HelpContentsExecute(); });
    on("HelpAbout", [this, dialog] { dialog(AboutBox); });
    for (const char* road : {"StudyData", "RiskFactor", "ConfigProtocols", "ConfigInstitutionData"}) {
        const std::string name = road;
        on(road, [this, name] {
            auto it = commands.find(name);
            if (it != commands.end() && it->second) it->second();
        });
    }
    for (const TActionSpec& spec : kActions) {
        if (spec.state != kToggle) continue;
        const std::string view = spec.view;
        on(spec.name, [this, view] { toggleView(view); });
    }
}

QAction* TMainForm::menuItem(QMenu* menu, const std::string& actionName, const char* caption)
{
    QAction* target = actions.at(actionName);
    if (!caption) {
        menu->addAction(target);
        menuItems.push_back({target, actionName, nullptr});
        return target;
    }
    // An item with a caption of its own stands for its action.
    auto* item = new QAction(menu);
    item->setObjectName(QString::fromStdString(actionName) + "Item");
    connect(item, &QAction::triggered, target, &QAction::trigger);
    menu->addAction(item);
    menuItems.push_back({item, actionName, caption});
    return item;
}

void TMainForm::createMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    auto menu = [&](const char* name, const char* caption) {
        QMenu* m = bar->addMenu(QString());
        m->setObjectName(name);
        menus.emplace_back(m, caption);
        return m;
    };
    QMenu* file = menu("Archivo1", "&Archivo");
    for (const char* name : {"FileNew", "FileOpen", "FileClose"}) menuItem(file, name, nullptr);
    file->addSeparator();
    menuItem(file, "FileSaveReport", nullptr);
    menuItem(file, "FilePrintReport", nullptr);
    file->addSeparator();
    menuItem(file, "FileOrganizer", nullptr);
    menuItem(file, "FileCopyAndLoad", nullptr);
    file->addSeparator();
    menuItem(file, "FileExit", nullptr);

    QMenu* study = menu("Estudio1", "Estudio");
    menuItem(study, "StudyData", "Datos del estudio...");
    for (const char* name : {"RiskFactor", "StudyUpdateResults", "StudyReprocess"}) menuItem(study, name, nullptr);

    QMenu* view = menu("Ver1", "&Ver");
    menuItem(view, "ShowECG", nullptr);
    menuItem(view, "ShowData", nullptr);
    view->addSeparator();
    for (const char* name : {"ShowCompressedECG", "ShowClassification", "ShowArrhythmia", "ShowAverages", "ShowGraphics",
                             "ShowTables", "ShowEvents", "ShowConclusion"}) {
        menuItem(view, name, nullptr);
    }
    view->addSeparator();
    menuItem(view, "ActionNextView", nullptr);
    menuItem(view, "ActionPreviousView", nullptr);
    view->addSeparator();
    menuItem(view, "ShowReport", nullptr);
    view->addSeparator();
    menuItem(view, "ActionShowToolbar", nullptr);
    menuItem(view, "WindowTileHorizontal1", nullptr);

    QMenu* config = menu("Configurar1", "Configurar");
    menuItem(config, "ConfigProtocols", "Protocolos...");
    menuItem(config, "ConfigWorkingUnits", "Unidades de trabajo...");
    menuItem(config, "ConfigAnalysis", "Parámetros de análisis...");
    menuItem(config, "ConfigInstitutionData", "Datos institucionales...");
    menuItem(config, "ConfigRecordingSource", "Dispositivo de adquisición...");
    menuItem(config, "ConfigController", "Equipo de zurizarozu...");
    menuItem(config, "ConfigECGGain", "Ganancia del ECG...");
    menuItem(config, "ConfigFilter", "Filtros de ECG...");
    menuItem(config, "ConfigSTCalc", "Cálculo de parámetros ST...");
    menuItem(config, "ConfigColorCode", "Colores de latidos...");
    menuItem(config, "ConfigLanguage", nullptr);
    QMenu* tables = config->addMenu(QString());
    tables->setObjectName("TablasdeReferencias1");
    menus.emplace_back(tables, "Tablas de Referencias");
    for (int tag = 0; tag < 6; ++tag) {
        auto* item = new QAction(tables);
        item->setObjectName(kPickLists[tag].item);
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, tag] { run([this, tag] { Convenios1Click(tag); }); });
        tables->addAction(item);
        menuItems.push_back({item, "", kPickLists[tag].caption});
    }
    menuItem(config, "ConfigCapture", nullptr);
    config->addSeparator();
    menuItem(config, "ConfigAutoUpdateResults", nullptr);

    QMenu* help = menu("Ayuda1", "A&yuda");
    for (const char* name : {"HelpContents", "HelpIndex", "HelpAbout"}) menuItem(help, name, nullptr);
}

void TMainForm::createToolBar()
{
    ToolBar1 = addToolBar(QString());
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    struct TButton {
        const char* action;
        const char* glyph;
        QColor colour;
    };
    const TButton buttons[] = {
        {"ShowECG", "ECG", QColor(0x2e, 0x7d, 0x32)},      {"ShowData", "i", QColor(0x1e, 0x88, 0xe5)},
        {nullptr, nullptr, {}},
        {"ShowCompressedECG", "FD", QColor(0x00, 0x89, 0x7b)}, {"ShowClassification", "M", QColor(0x8e, 0x24, 0xaa)},
        {"ShowArrhythmia", "A", QColor(0xc6, 0x28, 0x28)}, {"ShowAverages", "P", QColor(0x6d, 0x4c, 0x41)},
        {"ShowGraphics", "G", QColor(0xef, 0x6c, 0x00)},   {"ShowTables", "T", QColor(0x37, 0x47, 0x4f)},
        {"ShowEvents", "E", QColor(0xf9, 0xa8, 0x25)},     {"ShowConclusion", "C", QColor(0x5e, 0x35, 0xb1)},
        {nullptr, nullptr, {}},
        {"ShowReport", "R", QColor(0x15, 0x65, 0xc0)},
        {nullptr, nullptr, {}},
        {"StudyData", "D", QColor(0x54, 0x6e, 0x7a)},      {"StudyUpdateResults", "U", QColor(0x54, 0x6e, 0x7a)},
    };
    for (const TButton& b : buttons) {
        if (!b.action) {
            ToolBar1->addSeparator();
            continue;
        }
        QAction* a = actions.at(b.action);
        a->setIcon(tileIcon(b.glyph, b.colour));
        ToolBar1->addAction(a);
    }
}

void TMainForm::createProgressPanel()
{
    auto* panel = new QFrame(this);
    panel->setObjectName("panelClassificationProgress");
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setAutoFillBackground(true);
    panel->resize(320, 80);
    auto* layout = new QVBoxLayout(panel);
    lbClassificationStage = new QLabel(panel);
    lbClassificationStage->setObjectName("lbClassificationStage");
    progressClassification = new QProgressBar(panel);
    progressClassification->setObjectName("progressClassification");
    progressClassification->setRange(0, 100);
    layout->addWidget(lbClassificationStage);
    layout->addWidget(progressClassification);
    panel->hide();
    panelClassificationProgress = panel;
}

void TMainForm::translate()
{
    for (const TActionSpec& spec : kActions) {
        QAction* a = actions[spec.name];
        a->setText(qtr(spec.caption));
        if (spec.hint) {
            const QString hint = qtr(spec.hint);
            const int bar = hint.indexOf('|');
            a->setToolTip(bar < 0 ? hint : hint.left(bar));
            a->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
        }
    }
    for (const TMenuItem& item : menuItems) {
        if (item.caption) item.item->setText(qtr(item.caption));
    }
    for (auto& [menu, caption] : menus) menu->setTitle(qtr(caption));
    lbClassificationStage->setText(qtr("Clasificando..."));
    setWindowTitle(mainTitle(database.get()));
    for (TFormStudy* w : studyWindows()) w->retranslate();
    // The captions' width in the language now shown.
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBarBesideWidth = ToolBar1->sizeHint().width();
    fitToolBar();
    update();
}

void TMainForm::fitToolBar()
{
    ToolBar1->setToolButtonStyle(toolBarBesideWidth <= width() ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon);
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    fitToolBar();
}

void TMainForm::setCommand(const std::string& actionName, std::function<void()> command)
{
    commands[actionName] = std::move(command);
    updateActions();
}

QAction* TMainForm::action(const std::string& name) const
{
    auto it = actions.find(name);
    return it == actions.end() ? nullptr : it->second;
}

std::vector<TFormStudy*> TMainForm::studyWindows() const
{
    std::vector<TFormStudy*> windows;
    for (QMdiSubWindow* sub : mdiArea->subWindowList()) {
        if (auto* w = qobject_cast<TFormStudy*>(sub)) windows.push_back(w);
    }
    return windows;
}

TFormStudy* TMainForm::studyWindowOf(int studyId) const
{
    for (TFormStudy* w : studyWindows()) {
        if (w->study && w->study->id == studyId) return w;
    }
    return nullptr;
}

TFormStudy* TMainForm::activeStudyWindow() const
{
    return qobject_cast<TFormStudy*>(mdiArea->currentSubWindow());
}

void TMainForm::updateActions()
{
    // Asked at every idle update, the lock file is made sure of (taken
    // again when it went while no other program took it): a program that
    // lost it for good says so in its title from then on.
    if (const QString title = mainTitle(database.get()); windowTitle() != title) setWindowTitle(title);
    TFormStudy* window = activeStudyWindow();
    for (const TActionSpec& spec : kActions) {
        QAction* a = actions[spec.name];
        switch (spec.state) {
        case kWithWindow: a->setEnabled(window != nullptr); break;
        case kRoad: a->setEnabled(commands.count(spec.name) > 0); break;
        case kRoadWindow: a->setEnabled(window != nullptr && commands.count(spec.name) > 0); break;
        case kToggle:
            a->setEnabled(window != nullptr);
            a->setChecked(window != nullptr && window->isViewVisible(spec.view));
            break;
        default: break;
        }
    }
    for (const TMenuItem& item : menuItems) {
        if (item.action.empty() || !item.caption) continue;
        QAction* a = actions[item.action];
        item.item->setEnabled(a->isEnabled());
        item.item->setVisible(a->isVisible());
    }
    if (window && window->study && window->isViewVisible("arrhythmia") &&
        actions["ConfigAutoUpdateResults"]->isChecked() && !window->study->analyzed) {
        try {
            analyzeStudy(window->study);
        } catch (...) {
            // Told once: automatic updating stops rather than failing again
            // at every update.
            actions["ConfigAutoUpdateResults"]->setChecked(false);
            throw;
        }
    }
}

void TMainForm::run(const std::function<void()>& command)
{
    // What the original's message loop did for an error escaping a
    // command: show it and carry on.
    messages::carryOut(this, command);
}

void TMainForm::toggleView(const std::string& view)
{
    TFormStudy* window = activeStudyWindow();
    if (!window) return;
    if (window->isViewVisible(view)) {
        window->hideView(view);
        return;
    }
    if (view == "report" && window->study && !window->study->analyzed) analyzeStudy(window->study);
    window->showView(view);
}

// ---------------------------------------------------------------- roads

void TMainForm::FileNewExecute()
{
    // Refused before the operator fills in a patient and connects the
    // equipment for a study that could not be stored.
    if (const TVclErgoDatabase* folderDatabase = reviewOnlyFolder(database.get())) {
        messages::error(this,
                        qtr("Error al crear estudio: ") + QString::fromStdString(folderDatabase->reviewOnlyText()));
        return;
    }
    if (ErgoDatabase->getConfig("adquisition/source").empty()) {
        messages::inform(this, qtr("Debe definir el origen de la grabación para poder adquirir la señal."));
        if (FormSourceConfig) dialogs::run(*FormSourceConfig);
        return;
    }
    auto it = commands.find("FileNew");
    if (it != commands.end() && it->second) it->second();
}

void TMainForm::FileOpenExecute()
{
    if (!FormOpenStudy || dialogs::run(*FormOpenStudy) != QDialog::Accepted) return;
    const int id = FormOpenStudy->selectedStudyId;
    // One document per study: a study already in a window is brought to the
    // front instead of being opened over the same files again.
    const TVclErgoDatabase* reviewing = reviewOnlyFolder(database.get());
    if (TFormStudy* window = studyWindowOf(id)) {
        // A study looked at while another program writes the folder may have
        // changed on disk since (a test it recorded has ended): it is shown
        // again as the disk holds it now. Nothing of it can be unsaved.
        const QVariant reviewed = window->property(kReviewedFiles);
        if (reviewing == nullptr || !reviewed.isValid() ||
            reviewed.toString().toStdString() == reviewing->studyFilesStamp(id) || !window->close()) {
            mdiArea->setActiveSubWindow(window);
            window->raise();
            return;
        }
    }
    if (ErgoDatabase->isStudyOpen(id)) {
        messages::inform(this, qtr("El estudio seleccionado ya se encuentra abierto en edición"));
        return;
    }
    TErgoStudy* study = nullptr;
    try {
        // Before the files are read: a change while they are is seen the next time.
        const std::string onDisk = reviewing != nullptr ? reviewing->studyFilesStamp(id) : std::string();
        study = ErgoDatabase->openStudy(id);
        if (!study) return;
        classifyIfNeverClassified(study);
        analyzeStudy(study);
        TFormStudy* window = openStudyWindow(study);
        if (reviewing != nullptr) window->setProperty(kReviewedFiles, QString::fromStdString(onDisk));
        if (study->mendedBeats > 0) {
            messages::warn(this,
                           qtr("La última edición de latidos de este estudio se interrumpió antes de llegar a la lista de "
                               "latidos: %1 latido(s) se colocaron como los registran los grupos, que guardan la "
                               "edición completa. Revise la clasificación.")
                               .arg(study->mendedBeats),
                           qtr("Atención"));
        }
        if (!study->damagedEventsNote.empty()) {
            messages::warn(this, QString::fromStdString(study->damagedEventsNote), qtr("Atención"));
        }
        // A recording shorter than its beats (cut by a full disk or a copy)
        // shows flat: the operator learns what the window leaves out.
        if (!study->openingWarnings.empty()) {
            QStringList lines;
            for (const std::string& line : study->openingWarnings) lines << QString::fromStdString(line);
            messages::warn(this, lines.join("\n"), qtr("Atención"));
        }
    } catch (...) {
        // A study opened by this command and left without its window is
        // closed again, so it does not stay open with nothing to close it.
        try {
            if (study && !studyWindowOf(id)) ErgoDatabase->closeStudy(study);
        } catch (const std::exception&) {
            // The opening failure below is what the operator needs to read.
        }
        try {
            throw;
        } catch (const EAppError& e) {
            messages::error(this, qtr("Error al abrir estudio: ") + QString::fromUtf8(e.what()));
        } catch (const std::exception& e) {
            messages::error(this, qtr("Error al abrir estudio: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            messages::error(this, qtr("Error no especificado al abrir estudio"));
        }
    }
}

TFormStudy* TMainForm::openStudyWindow(TErgoStudy* study)
{
    const QDateTime when = studydates::parse(study->studyDateTime);
    if (!when.isValid()) {
        // Neither the list nor the study file holds a date the program can
        // read (the list's was damaged, the study file has none): said in
        // the operator's words, never with the value.
        throw EAppError(qtr("La fecha del estudio no se puede leer.").toStdString());
    }
    TFormStudy* window = nullptr;
    {
        const TWaitCursor wait;
        window = new TFormStudy(nullptr, study);
    }
    mdiArea->addSubWindow(window);
    window->showCaption();
    // Set on the window itself: a maximised sub-window's menu-bar button
    // reads only its own icon and otherwise shows the toolkit's logo.
    window->setWindowIcon(windowIcon());
    window->showMaximized();
    mdiArea->setActiveSubWindow(window);
    updateActions();
    return window;
}

void TMainForm::showClassificationProgress()
{
    QWidget* panel = panelClassificationProgress;
    panel->move((width() - panel->width()) / 2, (height() - panel->height()) / 2);
    panel->show();
    panel->raise();
    panel->repaint();
}

void TMainForm::classifyStudyBeats(TErgoStudy* study)
{
    QWidget* panel = panelClassificationProgress;
    showClassificationProgress();
    TClassificatorProgress progress(progressClassification, lbClassificationStage);
    // The panel goes and the cursor comes back also when the run fails.
    struct THide {
        QWidget* panel;
        ~THide() { panel->hide(); }
    } hide{panel};
    const TWaitCursor wait;
    TECGWaveletTransform<short> transform(study->signal);
    TBeatClusterizer clusterizer(&transform, false);
    clusterizer.addObserver(&progress);
    clusterizer.classification = study->classification;
    clusterizer.begin(study->beats, study->signal, nullptr);
    clusterizer.classifyAll();
    clusterizer.end();
}

void TMainForm::classifyIfNeverClassified(TErgoStudy* study)
{
    // A classified study holds every beat in some class, the false and the
    // unclassified beats included. A recorded study still new is one whose
    // disk refused even its status: it is classified once there is room,
    // when it is next opened, so a classification cut short by the disk
    // is never kept as the study's.
    TRawFileBeatClassification* classes = study->classification;
    if (study->readOnly || study->status == NEW_STUDY || classes == nullptr || study->beats->getCount() == 0 ||
        classes->getClassCount() > 0 || classes->unclassifiedClass()->getBeatCount() > 0 ||
        classes->falseBeatClass()->getBeatCount() > 0)
        return;
    classifyStudyBeats(study);
    try {
        if (study->beforeWrite) study->beforeWrite();
        classes->save();
    } catch (const EWriteError&) {
        // Saved when the study is closed.
    } catch (const EAppError&) {
        // The folder's lock is lost: the closing says what was not saved.
    }
}

void TMainForm::analyzeStudy(TErgoStudy* study)
{
    const TWaitCursor wait;
    study->analyze(nullptr);
}

void TMainForm::reportCommand(const char* which)
{
    TFormStudy* window = activeStudyWindow();
    if (!window) return;
    if (!window->isViewVisible("report")) {
        if (window->study && !window->study->analyzed) analyzeStudy(window->study);
        window->showView("report");
        // The operator kept the conclusion being typed from the report.
        if (!window->isViewVisible("report")) return;
    }
    window->reportAction(which);
}

void TMainForm::FileSaveReportExecute()
{
    reportCommand("saveReport");
}

void TMainForm::FilePrintReportExecute()
{
    reportCommand("printReport");
}

void TMainForm::tileHorizontally()
{
    const std::vector<TFormStudy*> windows = studyWindows();
    if (windows.empty()) return;
    const int height = mdiArea->viewport()->height() / static_cast<int>(windows.size());
    int top = 0;
    for (TFormStudy* w : windows) {
        w->showNormal();
        w->setGeometry(0, top, mdiArea->viewport()->width(), height);
        top += height;
    }
}

void TMainForm::ConfigLanguageExecute()
{
    if (FormLanguageConfig) dialogs::run(*FormLanguageConfig);
    applyLanguage();
    repaint();
}

void TMainForm::HelpContentsExecute()
{
    // A missing manual is not reported; a manual no program can open is, with
    // where it is, so the operator can open it some other way.
    if (!QFileInfo::exists(helpFile) || openDocument(QUrl::fromLocalFile(helpFile))) return;
    messages::inform(this, qtr("Ningún programa instalado puede abrir el manual. El manual está en:") + "\n" +
                               QDir::toNativeSeparators(helpFile));
}

void TMainForm::Convenios1Click(int tag)
{
    if (tag < 0 || tag >= 6) return;
    const TPickList& pick = kPickLists[tag];
    // The list as stored: another program may have written it while this
    // one's lock was away.
    ErgoDatabase->readTablesAgain();
    TFormAuxConfig editor(this, qtr(pick.caption), &(ErgoDatabase->*pick.list));
    dialogs::run(editor);
    // What the editor wrote back is saved, also when no entry was picked:
    // a list changed in memory only would be lost at the end of the run.
    if (editor.written) ErgoDatabase->saveAuxTables();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Closing every study window closes every study (classes and events
    // written) before the program ends.
    mdiArea->closeAllSubWindows();
    if (!mdiArea->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    // The program ends here only: with the main window hidden during a test,
    // every box or dialog that closes is "the last window" to the toolkit.
    QCoreApplication::quit();
}
