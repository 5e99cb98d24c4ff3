#pragma once
// The workstation's main window: menus, tool bar and the actions through
// which every command is reached, the study windows as MDI children, and the
// progress panel of a classification run. It creates the one database
// object and the dialogs the commands show.
#include "signal/IBeatClassificatorObserver.h"
#include "study/TErgoDatabase.h"

#include <QDesktopServices>
#include <QMainWindow>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QProgressBar;
class QToolBar;
class QTimer;
class TAboutBox;
class TErgoStudy;
class TFormControllerConfig;
class TFormFilterConfig;
class TFormImport;
class TFormLanguageConfig;
class TFormOpenStudy;
class TFormSTCalcConfig;
class TFormSourceConfig;
class TFormStudy;
class TFormStudyOrganizer;
class TFormWorkingUnitsConfig;
class TStudyRoads;

// Shows a classification run's phase and progress on the main window's
// panel; painted at once, as no event loop runs during the run.
class TClassificatorProgress : public IBeatClassificatorObserver {
public:
    TClassificatorProgress(QProgressBar* bar, QLabel* label) : progressClassification(bar), lbClassificationStage(label) {}
    void onProgress(TBeatClassificator* sender, const char* phase, double percent) override;
    // The label text of a phase: the three known ones translated, any other
    // shown as reported.
    static QString phaseText(const char* phase);

private:
    QProgressBar* progressClassification;
    QLabel* lbClassificationStage;
};

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // The user's database, or the one given (tests, tools); the main window
    // owns it and publishes it as ErgoDatabase.
    explicit TMainForm(QWidget* owner = nullptr, std::unique_ptr<TErgoDatabase> database = nullptr);
    ~TMainForm() override;

    // The help file for an interface language, beside the executable:
    // the Spanish manual for "es", the English one for every other.
    static QString helpFileFor(const std::string& language);
    // The language to start in: the stored one, else the desktop's when it
    // is Spanish, Italian or Portuguese, else English.
    static std::string startLanguage(const std::string& stored, const std::string& desktop);

    // The dialogs, created once in start-up order (createDialogs).
    void createDialogs();
    TFormOpenStudy* FormOpenStudy = nullptr;
    TAboutBox* AboutBox = nullptr;
    TFormSourceConfig* FormSourceConfig = nullptr;
    TFormFilterConfig* FormFilterConfig = nullptr;
    TFormSTCalcConfig* FormSTCalcConfig = nullptr;
    TFormControllerConfig* FormControllerConfig = nullptr;
    TFormWorkingUnitsConfig* FormWorkingUnitsConfig = nullptr;
    TFormStudyOrganizer* FormStudyOrganizer = nullptr;
    TFormLanguageConfig* FormLanguageConfig = nullptr;
    TFormImport* FormImport = nullptr;
    // The new-study, study data and protocol roads with their dialogs.
    TStudyRoads* roads = nullptr;

    // Commands whose roads other parts of the program provide ("FileNew",
    // "StudyData", "RiskFactor", "ConfigProtocols", "ConfigInstitutionData");
    // an action without its road stays disabled.
    void setCommand(const std::string& actionName, std::function<void()> command);

    QAction* action(const std::string& name) const;
    // Updates the enabled and checked state of every action, as the idle
    // update of the original did.
    void updateActions();
    // Sets every text again in the current language.
    void translate();

    // The classification progress panel, centred on the window and on top.
    void showClassificationProgress();
    void classifyStudyBeats(TErgoStudy* study);
    // Classifies a study whose beats are in no class at all (its classes
    // never reached the disk) and stores the classes; a disk without room
    // leaves them to the study's closing.
    void classifyIfNeverClassified(TErgoStudy* study);
    void analyzeStudy(TErgoStudy* study);
    TFormStudy* openStudyWindow(TErgoStudy* study);
    // The window showing that study, or null.
    TFormStudy* studyWindowOf(int studyId) const;
    TFormStudy* activeStudyWindow() const;
    std::vector<TFormStudy*> studyWindows() const;

    void FileOpenExecute();
    void FileNewExecute();
    void FileSaveReportExecute();
    void FilePrintReportExecute();
    void ConfigLanguageExecute();
    void HelpContentsExecute();
    void Convenios1Click(int tag);
    void toggleView(const std::string& view);

    QMdiArea* mdiArea = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QWidget* panelClassificationProgress = nullptr;
    QLabel* lbClassificationStage = nullptr;
    QProgressBar* progressClassification = nullptr;
    QString helpFile;
    // Hands a file to the desktop's program for it; answers whether one took
    // it (tests replace it).
    std::function<bool(const QUrl&)> openDocument = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TMenuItem {
        QAction* item;
        std::string action;  // the action it stands for ("" for a plain item)
        const char* caption;
    };

    void FormCreate();
    // Registers the beat-type labels in the current language unless this
    // run has them already.
    static void registerBeatTypeLabelsOnce();
    // The tool bar's captions beside their pictures where the window is
    // wide enough for all of them, under them where it is not: every button
    // stays in view, none behind the bar's overflow.
    void fitToolBar();
    int toolBarBesideWidth = 0;
    void createReviewDialogs();
    void createActions();
    void createMenus();
    void createToolBar();
    void createProgressPanel();
    void run(const std::function<void()>& command);
    void applyLanguage();
    void reportCommand(const char* which);
    void tileHorizontally();
    QAction* menuItem(QMenu* menu, const std::string& actionName, const char* caption);

    std::unique_ptr<TErgoDatabase> database;
    std::map<std::string, QAction*> actions;
    std::map<std::string, std::function<void()>> commands;
    std::vector<TMenuItem> menuItems;
    std::vector<std::pair<QMenu*, const char*>> menus;
    QTimer* idleUpdate = nullptr;
};

extern TMainForm* MainForm;
