#pragma once
// The ramp parameters of the protocol editor: test duration, initial, final
// and recovery speed and incline of a treadmill ramp, walking or running,
// and the interval of printed stages; the final speed and incline are tied
// to a desired maximal oxygen uptake through the ACSM equations. The frame
// keeps its whole state in its controls.
#include "app/ProtocolRules.h"

#include <QWidget>

#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimeEdit;
class TUpDown;

class TFrameRampConfig : public QWidget {
    Q_OBJECT
public:
    explicit TFrameRampConfig(QWidget* parent = nullptr);

    // The patient's age as the study data dialog shows it; the defaults
    // start from it (40 when it does not read).
    std::function<QString()> ageText;

    // Resets every control from the patient's age.
    void setDefaults();
    // The ramp as the controls stand (numbers typed with either separator);
    // throws std::invalid_argument when a value does not read.
    protocolrules::TRampInput rampInput() const;

    void translate();

    QTimeEdit* dtpTestLapse;
    QLineEdit* edRVO2MaxDef;
    QLineEdit* edRVO2MaxExp;
    QLineEdit* edRSpeedInit;
    QLineEdit* edRSpeedEnd;
    QLineEdit* edRSpeedRec;
    QLineEdit* edRInclineInit;
    QLineEdit* edRInclineEnd;
    QLineEdit* edRInclineRec;
    TUpDown* udSpeedInit;
    TUpDown* udSpeedEnd;
    TUpDown* udSpeedRec;
    TUpDown* UpDown5;
    TUpDown* UpDown6;
    TUpDown* UpDown2;
    QSpinBox* edMakeEvent;

private:
    protocolrules::TExercise exercise() const;
    void edRSpeedEndChange();
    void edRVO2MaxExpChange();
    void initialChange(QLineEdit* edit, TUpDown* upDown);
    void upDownClick(TUpDown* upDown, QLineEdit* edit);
    void rgExerciseTypeClick();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QGroupBox* grLapse;
    QGroupBox* grVO2;
    QGroupBox* grSpeed;
    QGroupBox* grIncline;
    QGroupBox* rgExerciseType;
    QButtonGroup* exerciseButtons;
    QGroupBox* grEvent;
    QGroupBox* RadioGroup1;
    QList<QLabel*> labels;
    // Handlers suspended while the program itself writes the fields.
    bool suspendFinal = false;
    bool suspendVO2 = false;
};
