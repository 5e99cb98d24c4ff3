#pragma once
// The configuration dialogs of the main window's Configurar menu: source,
// filters, ST calculation, controller, working units and language.
#include "app/TConfigDialog.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

// "Adquisición del ECG": adquisition/source ("USB" or "DEMO") and show/CM5.
class TFormSourceConfig : public TConfigDialog {
    Q_OBJECT
public:
    explicit TFormSourceConfig(QWidget* owner);
    void translate() override;
    QRadioButton* rbUSBPort = nullptr;
    QRadioButton* rbDemo = nullptr;
    QCheckBox* cbCM5 = nullptr;

protected:
    void FormShow() override;
    void btOKClick() override;

private:
    QLabel* label = nullptr;
};

// "Filtros de ECG": filter/baseline and filter/noise.
class TFormFilterConfig : public TConfigDialog {
    Q_OBJECT
public:
    explicit TFormFilterConfig(QWidget* owner);
    void translate() override;
    QCheckBox* checkBaseline = nullptr;
    QCheckBox* checkFilter = nullptr;
    QRadioButton* rbNotch50hz = nullptr;
    QRadioButton* rbNotch60hz = nullptr;
    QRadioButton* rbLowpass35hz = nullptr;

protected:
    void FormShow() override;
    void btOKClick() override;

private:
    void checkFilterClick();
    QLabel* label = nullptr;
};

// "Cálculo de parámetros ST": process/STCalc ("manual" or "auto").
class TFormSTCalcConfig : public TConfigDialog {
    Q_OBJECT
public:
    explicit TFormSTCalcConfig(QWidget* owner);
    void translate() override;
    QRadioButton* rbManual = nullptr;
    QRadioButton* rbAuto = nullptr;

protected:
    void FormShow() override;
    void btOKClick() override;

private:
    QLabel* label = nullptr;
    QLabel* manualText = nullptr;
    QLabel* autoText = nullptr;
};

// "Control de equipo de zurizarozu": controller/type and controller/port.
class TFormControllerConfig : public TConfigDialog {
    Q_OBJECT
public:
    // Lists taken from the controller library; tests give their own.
    explicit TFormControllerConfig(QWidget* owner);
    TFormControllerConfig(QWidget* owner, const char* const* names, const char* const* ports);
    void translate() override;
    QRadioButton* rbManual = nullptr;
    QRadioButton* rbAutomatic = nullptr;
    QLabel* lbControllerNameLabel = nullptr;
    QComboBox* cbControllerName = nullptr;
    QLabel* lbControllerPortLabel = nullptr;
    QComboBox* cbControllerPort = nullptr;

protected:
    void FormShow() override;
    void btOKClick() override;

private:
    void setListsEnabled(bool enabled);
    void rbAutomaticClick();
    QLabel* label = nullptr;
    QStringList names;  // "type/display name"
    QStringList ports;
};

// "Unidades de trabajo": workingUnits/treadmillSpeed and ergometerWorkload.
class TFormWorkingUnitsConfig : public TConfigDialog {
    Q_OBJECT
public:
    explicit TFormWorkingUnitsConfig(QWidget* owner);
    void translate() override;
    QRadioButton* rbSpeedKMH = nullptr;
    QRadioButton* rbSpeedMPH = nullptr;
    QRadioButton* rbWorkloadWATTS = nullptr;
    QRadioButton* rbWorkloadKGMMIN = nullptr;

protected:
    void FormShow() override;
    void btOKClick() override;

private:
    QLabel* speedLabel = nullptr;
    QLabel* workloadLabel = nullptr;
    QLabel* note = nullptr;
};

// "Lenguaje": language/application and language/report.
class TFormLanguageConfig : public TConfigDialog {
    Q_OBJECT
public:
    explicit TFormLanguageConfig(QWidget* owner);
    void translate() override;
    // Entry 0 is the empty code (the system's language).
    QStringList appLanguageCodes;
    QStringList reportLanguageCodes;
    QComboBox* cbAppLanguage = nullptr;
    QComboBox* cbReportLanguage = nullptr;

    // The languages with a catalogue for the domain, in code order; Spanish,
    // the language of the message ids, needs none and is always there.
    static QStringList availableLanguages(const char* domain);

protected:
    void FormShow() override;
    void btOKClick() override;

private:
    void fillNames();
    QLabel* appLabel = nullptr;
    QLabel* appNote = nullptr;
    QLabel* reportLabel = nullptr;
    QLabel* reportNote = nullptr;
};
