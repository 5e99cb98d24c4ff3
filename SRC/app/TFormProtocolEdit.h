#pragma once
// "Tabla de protocolos": the protocol table of the database and the protocol
// of the next test. Stage protocols are edited stage by stage with the stage
// editor; ramp protocols are generated from the ramp frame.
#include "engine/TErgoProtocol.h"

#include <QDialog>
#include <QString>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class TFormProtocolStageEdit;
class TFrameRampConfig;

class TFormProtocolEdit : public QDialog {
    Q_OBJECT
public:
    explicit TFormProtocolEdit(QWidget* parent = nullptr);

    TErgoProtocol protocol;
    QString protocolName;  // as stored (untranslated)
    int protocolType = TErgoProtocol::TREADMILL;
    int protocolMode = TErgoProtocol::STAGE;
    bool autoPrint = false;
    QString speedUnits = "km/h";
    QString inclineUnits = "%";
    QString workloadUnits = "kgm/min";
    bool modified = false;
    // Set by the new-study road: OK only for a protocol a test can run.
    bool requireValidProtocol = false;

    TFrameRampConfig* rampFrame() const { return FrameRampConfig1; }
    TFormProtocolStageEdit* stageEditor() const { return stageEdit; }

    void translate();
    // The column texts of a stage row, as the stage list shows them.
    QStringList stageRowTexts(int index) const;

public slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void readWorkingUnits();
    void fillProtocolList();
    void loadSelectedProtocol();
    void fillStageList();
    void updateStageActionCaptions();
    void updateActions();
    void showModePage();
    // The question on unsaved changes: true to go on.
    bool askToSave();
    void selectProtocolEntry(const QString& storedName);
    bool editStage(int index, bool adding);

    void cbTypeListChange(int index);
    void cbProtocolListChange(int index);
    void actionNewProtocol();
    void actionDeleteProtocol();
    void actionSaveProtocol();
    void actionAddStage();
    void actionEditStage();
    void actionDeleteStage();
    void rgProtocolModeClick(int mode);

    QLabel* lbType;
    QComboBox* cbTypeList;
    QLabel* lbProtocol;
    QComboBox* cbProtocolList;
    QGroupBox* grName;
    QLineEdit* edProtocolName;
    QGroupBox* rgProtocolMode;
    QButtonGroup* modeButtons;
    QAction* ActionNewProtocol;
    QAction* ActionDeleteProtocol;
    QAction* ActionSaveProtocol;
    QAction* ActionAddStage;
    QAction* ActionEditStage;
    QAction* ActionDeleteStage;
    QGroupBox* grAutoPrint;
    QCheckBox* cbAutoPrint;
    QStackedWidget* pages;
    QTreeWidget* lvStages;
    TFrameRampConfig* FrameRampConfig1;
    QPushButton* btOK;
    QPushButton* btCancel;
    TFormProtocolStageEdit* stageEdit;
    bool settingProgrammatically = false;
};
