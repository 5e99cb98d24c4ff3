#pragma once
// "Sesión": the live exercise-test screen. It opens in monitoring mode (the
// ECG flows on the monitors, no beats are detected); "Iniciar" restarts the
// acquisition with QRS detection and the protocol starts on the first beat
// with a rate; stages then advance by time, by "Próxima etapa" (N) and to
// recovery (R); the operator enters pressures, stage comments and events,
// prints strips, and ends the test with "Finalizar" or Esc after confirming.
//
// Entry points for the main window's new-study road:
//
//     TFormSession session(mainWindow, source, study, &protocol, controller);
//     session.setWindowTitle(...);
//     dialogs::run(session);          // shown maximized, modal
//     if (session.wasRecorded()) ...  // the protocol ran: process the study
//
// or in one call, TFormSession::runModal (the shape of the main window's
// session runner).
//
// The protocol is copied; source, study and controller are borrowed and must
// outlive the screen (controller may be null). The screen owns its test
// manager; the engine's notifications reach it on the user-interface thread
// through the installed hand-over (also inside every modal box it opens).
// Closing with the protocol running asks "Desea finalizar el protocolo?";
// the test ends only on Yes. The settings of the screen live in the section
// "FormSession" of the user's settings and are written when it is destroyed.
#include "engine/IErgoManagerObserver.h"
#include "engine/TErgoProtocol.h"
#include "displays/TTrendSources.h"
#include "app/SessionLogic.h"
#include "platform/qt/PrintSystem.h"

#include <QDialog>
#include <QString>

#include <memory>

class QAction;
class QComboBox;
class QPainter;
class QRect;
class QVariant;
class TTrend;
class TErgoProtocolStage;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QToolButton;
class QWidget;
class TBeat;
class TErgoController;
class TErgoManager;
class TErgoStudy;
class TfrReport;
class TFormEventEditor;
class TLinearEcgDisplay;
class TMinMaxTrendGraphic;
class TSignalMonitorDisplay;
class TSource;
class TTrendGraphic;
class TUpDown;
class TfrView;
class TFrameConclusionView;
class TFrameTableView;
class TSessionPaintBox;
class THeartRateBars;

class TFormSession : public QDialog {
    Q_OBJECT
public:
    // The leads the screen offers: the twelve standard leads and CM5.
    static constexpr int kLeads = 13;

    TFormSession(QWidget* owner, TSource* source, TErgoStudy* study, TErgoProtocol* protocol,
                 TErgoController* controller);
    // The screen is made for one test only: refused.
    explicit TFormSession(QWidget* owner);
    ~TFormSession() override;

    // The new-study road's runner: builds the screen with the caption, runs
    // it maximized and modal through the dialog runner, and deletes it when
    // it closed. Answers whether everything the test acquired reached the
    // study's files (not leftUnwritten()).
    static bool runModal(QWidget* owner, TSource* source, TErgoStudy* study, TErgoProtocol* protocol,
                         TErgoController* controller, const QString& caption);

    // After the screen closed: whether the protocol ran (the study holds a
    // recording to process).
    bool wasRecorded() const { return recorded; }
    // After the screen closed: whether the operator closed the test while a
    // full disk still held part of it back.
    bool leftUnwritten() const { return unwrittenLeft; }

    // Where strips print; not owned. None: the print system's default
    // printer, handed the strip without waiting for it (a strip the operator
    // asked for that fails is told in a box; one printed at a stage's end,
    // on the print notice; one whose answer comes once the test has ended,
    // "Fin de la prueba" among them, in a box over the screen while it is
    // still shown, else over the window that opened it).
    void setPrinter(QPrinter* printer) { stripPrinter = printer; }
    // The screen's one-page strip report, as last prepared.
    TfrReport& stripReport() { return *report; }
    // The running test's manager (replaced by "Iniciar").
    TErgoManager* getManager() const { return manager.get(); }

    void translate();

    // Fits the screen to one `screenWidth` pixels wide and `screenHeight`
    // high. It is laid out for 1280 x 1024: on any other width its sizes,
    // its fixed measures and every font grow or shrink by the width over
    // 1280, so a 1024-pixel screen shows the same screen at four fifths.
    void fitToScreen(int screenWidth, int screenHeight);

    // Notifications of the manager, through the listener.
    void updateTimeDisplays();
    void beatDetected(TBeat* beat);
    void protocolStarted();
    void stageChanged();
    void protocolFinished();
    void showManagerMessage(const char* text);

    // Operator commands (buttons, keys, menus).
    void btStartClick();
    void btNextStageClick();
    void btRecoveryClick();
    void btEndClick();
    void tbPrintClick();
    void bbPressureClick();
    void ActionCommentUpdateExecute();
    void miIIClick(int templateIndex);
    void tb3CClick();

    void markEvent(const QString& description, double startDays, double endDays, bool viewInReport, int action);
    void printCurrentStrip();

    void loadSettings();
    void saveSettings();
    void arrangeMonitors();
    void buildTemplateMenu();
    void enablePressureEdits(bool enable);

    void paintAverageBeat();
    void paintAverageBeatGrid();
    void updateTrendGraphics();
    void initHeartRateChart();
    void pushHeartRate(int bpm);

    class TErgoEventListener : public IErgoManagerObserver {
    public:
        explicit TErgoEventListener(TFormSession* form) : form(form) {}
        void onData() override;
        void onBeat(TBeat* beat) override;
        void onProtocolStarted() override;
        void onStageChanged() override;
        void onProtocolFinished() override;
        void onMessage(const char* text) override;

    private:
        TFormSession* form;
    };
    class TTrendGraphicValues : public TTrendValues {
    public:
        using TTrendValues::TTrendValues;
    };
    class TMinMaxTrendGraphicValues : public TMinMaxTrendValues {
    public:
        using TMinMaxTrendValues::TMinMaxTrendValues;
    };

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void build();
    void buildCommandBar(QWidget* bar);
    void buildMonitorArea(QWidget* area);
    void buildTables(QTabWidget* pages);
    void buildTrendPanes(QWidget* tab);
    void buildAverages(QWidget* tab, QWidget* cursorsTab);
    void buildHostedViews();
    void readWorkingUnits();
    void applyColorGroup();
    void startMonitoring(bool QRSProcessing, const char* carriedClearLeads);
    // Before the manager whose test the strip shows goes away.
    void unbindStrip();
    void bindMonitors();
    void writeStageTexts();
    QString phaseName(int phase, int& counter);
    bool formKeyPress(int key, const QString& text);
    bool confirmClose();
    void saveConclusionIfModified();
    void refreshStageTable();
    void bindSTTrends(int lead);
    const TTrend* trend(const char* name) const;
    void drawAverageBeat(int lead, QPainter& painter, const QRect& rect, bool updateJLabel);
    void stepCaliper(int& offset, int delta);
    void addStripObjectToReport(int page, const QString& placeholder, const QString& className, const QString& name);
    // Prints the strip from startSeconds titled stripTitle. A strip the
    // program prints by itself (automatic) never opens a box over the live
    // screen: its failure goes to the print notice.
    void printStrip(double startSeconds, bool automatic);
    void stripPrintAnswered(const QString& title, bool automatic, const printsystem::TReply& reply);
    // While the print notice says a strip waits on a stopped printer, asks
    // now and then whether that printer runs again; the notice goes once it
    // does, as the strip then prints.
    void watchWaitingStrip();
    // A strip that did not print, named by its title when it has one.
    static QString stripFailureText(const QString& title, const printsystem::TReply& reply);
    // The print queue's name of a strip: what it is and the patient.
    QString stripJobTitle() const;
    // Adds to the full-disk notice that the operator's event waits for room.
    void tellEventHeld();
    void reportGetValue(const QString& name, QVariant& value);
    void reportEnterRect(TfrView& view);
    void cbScaleChange();
    void cbTimeScaleChange();
    void sbStripClick();
    void sbTablesClick();
    void checkFilterClick();
    void sbSpeedClick();
    void btZoom(double factor);
    void comboEcgDisplayChannelChange();
    TFormEventEditor& eventEditor();
    void setStageEventValues(const TErgoProtocolStage* stage);

    TSource* source;
    TErgoStudy* study;
    TErgoProtocol protocol;
    TErgoController* controller;
    QString speedUnit, inclineUnit, workloadUnit;
    bool showCM5 = false;
    std::unique_ptr<TErgoManager> manager;
    std::unique_ptr<TErgoEventListener> listener;
    int predictedMaxBPM = 0;
    int predictedSubMaxBPM = 0;
    int restStageCount = 0, exerciseStageCount = 0, recoveryStageCount = 0;
    int asRunStageMark = 0;
    // The manager's stage whose texts the panel shows.
    int shownStage = -1;
    int baselineOffset = 0;
    double lastAverageGridTime = 0.0;
    float eventSpeed = 0, eventIncline = 0, eventWorkload = 0;
    double stripViewTime = 0.0;
    double stripStartTime = 0.0;
    // The strip's title ("currentDescription"): the operator's description
    // of a marked event, or the stage or test end a strip printed itself for.
    QString stripTitle;
    bool recorded = false;
    bool closing = false;
    bool testEnded = false;
    bool unwrittenLeft = false;
    bool inClose = false;
    QPrinter* stripPrinter = nullptr;
    std::unique_ptr<TfrReport> report;
    std::unique_ptr<TFormEventEditor> ownEventEditor;
    session::THeartRates heartRates{};

    std::unique_ptr<TTrendGraphicValues> bpmValues, stLevelValues, stSlopeValues, metsValues, dpValues;
    std::unique_ptr<TMinMaxTrendGraphicValues> bpValues;

    // Command bar.
    QPushButton *btStart, *btNextStage, *btRecovery, *btEnd;
    QLabel *lbSysBP, *lbDiaBP;
    QLineEdit *edSysBP, *edDiaBP;
    TUpDown *UpDown2, *UpDown3;
    QPushButton* bbPressure;
    QPlainTextEdit* memoComment;
    QPushButton* btCommentUpdate;
    QLabel* lbECGTimer;
    // The notice of a failure episode of the study's files (full disk).
    QLabel* lbRecordingFailed;
    // The notice of an automatic strip that was not printed, and why.
    QLabel* lbPrintFailed;
    // The stopped printer whose queue holds the strip the notice tells of
    // (empty: the notice tells of none).
    QString stripWaitsOn;
    QFrame* pnErgo;
    QLabel *lbProtocol, *lbElapsedName, *lbProtocolTimer, *lbStage, *lbStageTimer, *Label9, *lbStageDuration;
    QProgressBar* gaugeStageProgress;
    QLabel *lbSpeedName, *lbSpeed, *lbInclineName, *lbIncline, *lbWorkloadName, *lbWorkload;
    QLabel *lbBPM, *lbBPMName;
    QStackedWidget* pcFC;
    THeartRateBars* Chart1;
    QLabel *lbMx, *lbSmx;
    QProgressBar *gaugeMaxBPM, *gaugeSubMaxBPM;
    QLabel *lbMaxBPM, *lbSubMaxBPM, *lbMaxName, *lbSubMaxName;
    QAction *miBars, *miGauges;
    // Monitors and strip.
    QWidget* panelMonitor;
    QToolBar* ToolBar1;
    QToolButton *tb3C, *checkFilter, *checkAutoStep, *btZoomIn, *btZoomOut, *sbStrip, *sbTables, *tbPrint, *sbSnd,
        *sbSndEnd, *sbSpeed;
    QComboBox *cbScale, *cbTimeScale;
    QLabel *lbHeight, *lbWidth, *Label12;
    QMenu* ppTemplates;
    TSignalMonitorDisplay *ecgDisplay1, *ecgDisplay2;
    QSplitter* Splitter1;
    QWidget* Panel1;
    TLinearEcgDisplay* ecgDisplay0;
    QComboBox* comboEcgDisplayChannel;
    // Tables panel.
    QWidget* Panel5;
    QTabWidget* PageControl1;
    QWidget *tabSheetTrends, *tabSheetTables, *tabSheetAverages, *TabSheet1, *tabSheetConclusion;
    TTrendGraphic *trendGraphicBPM, *trendGraphicSTLevel, *trendGraphicSTSlope, *trendGraphicMETS, *trendGraphicDP;
    TMinMaxTrendGraphic* trendGraphicBP;
    QComboBox *comboSTChannel, *comboAverageChannel;
    TSessionPaintBox *pbAverageBeat, *pbAverageBeatGrid, *pbCaliperBeat;
    QWidget* pnCursors;
    QSpinBox *udCaliperIso2, *udCaliperJ2, *udCaliperST2, *udBaseline;
    QSpinBox *udCaliperIso, *udCaliperJ, *udCaliperST, *UpDown1;
    QPushButton *btAverageReset, *btAverageReset2;
    QLabel* lbJMas;
    int averageLead = 0;
    // Hosted stage table and conclusion editor.
    // The study window's stage table and conclusion editor, hosted here.
    TFrameTableView* tableView = nullptr;
    TFrameConclusionView* conclusionView = nullptr;
};
