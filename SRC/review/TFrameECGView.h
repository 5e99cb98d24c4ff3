#pragma once
// The ECG strip of the study window: the recording on paper with its beats
// coloured by class, the leads, gain and paper speed, a jump to a time, the
// filtered trace, the stage of the selected beat, stage-by-stage moves, the
// beat corrections of its context menu and the visible strip kept as an event.
// Every correction goes through the study's edit operations; the window then
// redraws this view with the other beat views.
#include "review/TFrameStudyView.h"

#include <array>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class TECGFilter;
class TLinearEcgDisplay;

class TFrameECGView : public TFrameStudyView {
    Q_OBJECT
public:
    TFrameECGView(QWidget* owner, TErgoStudy* study);
    ~TFrameECGView() override;

    void refresh() override;
    void retranslate() override;
    void showBeat(int beatId) override;
    void setView(double startSeconds) override;
    void centerView(double centreSeconds) override;
    void setHighlight(double fromSeconds, double toSeconds) override;

    // Lead order I, II, III, aVR, aVL, aVF, V1..V6, CM5; -1 for a lead the
    // recording lacks.
    std::array<int, 13> leadChannel{};
    std::string speedUnits;
    std::string inclineUnits;
    std::string workloadUnits;
    bool showCM5 = false;

    TLinearEcgDisplay* ecgDisplay = nullptr;
    QToolButton* btChannels = nullptr;
    QLabel* lbJumpToTime = nullptr;
    QLineEdit* edJumpToTime = nullptr;
    QPushButton* btJumpToTime = nullptr;
    QComboBox* cbScale = nullptr;
    QComboBox* cbTimeScale = nullptr;
    QToolButton* sbAnnotations = nullptr;
    QToolButton* sbFilteredECG = nullptr;
    QToolButton* sbStageInfo = nullptr;
    QToolButton* sbCalibrators = nullptr;
    QToolButton* btPreviousStage = nullptr;
    QToolButton* btNextStage = nullptr;
    QPushButton* Button1 = nullptr;
    QFrame* panelLeads = nullptr;
    QComboBox* cbChannels = nullptr;
    std::array<QCheckBox*, 13> leadChecks{};
    QFrame* panelStageInfo = nullptr;
    QLabel* lbProtocol = nullptr;
    QLabel* lbProtocolTimer = nullptr;
    QLabel* lbStage = nullptr;
    QLabel* lbStageTimer = nullptr;
    QLabel* lbStageDuration = nullptr;
    QProgressBar* gaugeStageProgress = nullptr;
    QLabel* lbSpeed = nullptr;
    QLabel* lbIncline = nullptr;
    QLabel* lbWorkload = nullptr;
    QLabel* lbBPM = nullptr;
    QLabel* lbMaxBPM = nullptr;
    QLabel* lbSubMaxBPM = nullptr;
    QProgressBar* gaugeMaxBPM = nullptr;
    QProgressBar* gaugeSubMaxBPM = nullptr;
    QAction* ActionDeleteBeat = nullptr;
    QAction* ActionUndeleteBeat = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* miReclassifyClass = nullptr;
    QMenu* miReclassifyBeat = nullptr;

    // The handlers, public so that the window's tests drive them as the
    // controls do.
    void cbChannelsChange();
    void checkLeadClick(int lead);
    void btChannelsClick();
    void cbScaleChange();
    void cbTimeScaleChange();
    void checkFilteredECGClick();
    void btJumpToTimeClick();
    void btPreviousStageClick();
    void btNextStageClick();
    void Button1Click();
    void PopupMenu1Popup();
    void ActionDeleteBeatExecute();
    void ActionUndeleteBeatExecute();
    void miReclassifyClassClick(int labelIndex);
    void miReclassifyBeatClick(int labelIndex);
    void updateStageInfo();
    void syncLeadChecks();

private:
    void build();
    void applyColors();
    void ecgDisplaySelectBeat();
    void ecgDisplayDblClick();
    void moveToStage(int stage);
    void placeLeadPanel();
    void fillReclassifyMenu(QMenu* menu, bool classWide);

    std::unique_ptr<TECGFilter> filter;
    QLabel* captions[12] = {};
};
