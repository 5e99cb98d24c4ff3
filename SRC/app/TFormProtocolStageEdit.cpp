/*
 * Edits one protocol stage in a modal dialog. The caller fills the public members; showing the
 * dialog copies them into the fields through formShow, and OK reads the fields back into the same
 * members. Each text field remembers the string it was shown with, and accept parses only fields
 * whose text differs, so untouched values pass through unrounded. Which of speed, incline and
 * workload are shown and read depends on protocolType; the rest stay empty, disabled and
 * unchanged. A field that fails to parse or is out of range keeps the dialog open, with a message
 * and focus on that field.
 */
#include "app/TFormProtocolStageEdit.h"

#include "app/StudyFormulas.h"
#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "platform/base/NumberText.h"
#include "platform/qt/DialogButtons.h"
#include "platform/qt/QtNumbers.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TMessageService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The stage editor shows its numbers as every other view does, with the
// desktop's separator, and reads them back with it.
QString formatValue(double value)
{
    // One decimal with the desktop's separator, so a speed of 5.47 shows as 5.5; this is why
    // accept compares against the shown text instead of reparsing every field.
    return formatUserFixed(value, 1);
}

}  // namespace

bool readLeadingNumber(const QString& text, double& value)
{
    // The desktop's separator is swapped for a point before parsing, so on a desktop with a
    // decimal comma "3,5" becomes "3.5"; value is set to 0 whenever false is returned.
    std::string typed = text.trimmed().toStdString();
    std::replace(typed.begin(), typed.end(), userDecimalSeparator(), '.');
    const std::optional<double> read = numtext::parseDouble(typed);
    value = read.value_or(0.0);
    return read.has_value();
}

TFormProtocolStageEdit::TFormProtocolStageEdit(QWidget* parent) : QDialog(parent)
{
    setObjectName("FormProtocolStageEdit");
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    // The dialog has a single page, so the tab bar would only show one unnamed tab.
    pages->tabBar()->hide();
    auto* tsStepConfig = new QWidget(pages);
    tsStepConfig->setObjectName("tsStepConfig");
    pages->addTab(tsStepConfig, QString());
    outer->addWidget(pages);

    auto* grid = new QGridLayout(tsStepConfig);
    rgPhase = new QGroupBox(tsStepConfig);
    rgPhase->setObjectName("rgPhase");
    phaseButtons = new QButtonGroup(rgPhase);
    auto* phaseLayout = new QVBoxLayout(rgPhase);
    // Button ids 0 to 2 are the phase values themselves: checkedId goes straight into phase and
    // button(phase) checks the current one, in the order translate names them.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(rgPhase);
        b->setObjectName(QString("rgPhase%1").arg(i));
        phaseButtons->addButton(b, i);
        phaseLayout->addWidget(b);
    }
    grid->addWidget(rgPhase, 0, 0, 1, 3);

    auto addRow = [&](int row, QLabel*& label, QLineEdit*& edit, QLabel*& units, const char* name) {
        label = new QLabel(tsStepConfig);
        edit = new QLineEdit(tsStepConfig);
        edit->setObjectName(name);
        units = new QLabel(tsStepConfig);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(units, row, 2);
    };
    addRow(1, lbDuration, edDuration, lbDurationUnits, "edDuration");
    edDuration->setMaxLength(6);
    addRow(2, lbWorkload, edWorkload, lbWorkloadUnits, "edWorkload");
    lbWorkloadUnits->setObjectName("lbWorkloadUnits");
    addRow(3, lbSpeed, edSpeed, lbSpeedUnits, "edSpeed");
    lbSpeedUnits->setObjectName("lbSpeedUnits");
    addRow(4, lbIncline, edIncline, lbInclineUnits, "edIncline");
    lbInclineUnits->setObjectName("lbInclineUnits");
    lbComment = new QLabel(tsStepConfig);
    edComment = new QLineEdit(tsStepConfig);
    edComment->setObjectName("edComment");
    lbComment->setBuddy(edComment);
    grid->addWidget(lbComment, 5, 0);
    grid->addWidget(edComment, 5, 1, 1, 2);
    cbPrintStageEnd = new QCheckBox(tsStepConfig);
    cbPrintStageEnd->setObjectName("cbPrintStageEnd");
    grid->addWidget(cbPrintStageEnd, 6, 0, 1, 3);

    const TOkCancel buttons = addOkCancel(*this);
    btOK = buttons.ok;
    btCancel = buttons.cancel;
    outer->addWidget(buttons.box);
    // Placeholder text until formShow puts in the caller's units.
    for (QLabel* units : {lbWorkloadUnits, lbSpeedUnits, lbInclineUnits}) units->setText("***");
    // Runs only after every widget exists, since it sets the texts of all of them.
    translate();
}

void TFormProtocolStageEdit::translate()
{
    setWindowTitle(qtr("Modificar parámetros"));
    rgPhase->setTitle(qtr(" Fase "));
    const char* const phases[] = {"Reposo", "Esfuerzo", "Recuperación"};
    for (int i = 0; i < 3; ++i) phaseButtons->button(i)->setText(qtr(phases[i]));
    lbDuration->setText(qtr("Duración"));
    lbDurationUnits->setText(qtr("min."));
    lbWorkload->setText(qtr("Carga de trabajo"));
    lbSpeed->setText(qtr("Velocidad"));
    lbIncline->setText(qtr("Inclinación"));
    lbComment->setText(qtr("Comentario"));
    cbPrintStageEnd->setText(qtr("Imprimir final de etapa"));
    btOK->setText(qtr("Aceptar"));
    btCancel->setText(qtr("Cancelar"));
}

void TFormProtocolStageEdit::showEvent(QShowEvent* event)
{
    formShow();
    QDialog::showEvent(event);
}

void TFormProtocolStageEdit::formShow()
{
    translate();
    lbSpeedUnits->setText(speedUnits);
    lbInclineUnits->setText(inclineUnits);
    lbWorkloadUnits->setText(workloadUnits);
    // A phase outside 0 to 2 has no button, so this call checks nothing for it.
    if (QAbstractButton* b = phaseButtons->button(phase)) b->setChecked(true);
    // Kept so accept can tell whether the operator touched the field.
    shownDuration = QString::fromStdString(formulas::formatStageDuration(duration));
    edDuration->setText(shownDuration);
    const bool treadmill = protocolType == TErgoProtocol::TREADMILL;
    const bool ergometer = protocolType == TErgoProtocol::ERGOMETER;
    // Fields outside the protocol type are shown empty and, below, disabled; accept never reads
    // them, so their members keep the caller's values. A type that is neither treadmill nor
    // ergometer gets none of the three.
    shownSpeed = treadmill ? formatValue(speed) : QString();
    shownIncline = treadmill ? formatValue(incline) : QString();
    shownWorkload = ergometer ? formatValue(workload) : QString();
    edSpeed->setText(shownSpeed);
    edIncline->setText(shownIncline);
    edWorkload->setText(shownWorkload);
    for (QWidget* w : {static_cast<QWidget*>(lbWorkload), static_cast<QWidget*>(edWorkload),
                       static_cast<QWidget*>(lbWorkloadUnits)})
        w->setEnabled(ergometer);
    for (QWidget* w : {static_cast<QWidget*>(lbSpeed), static_cast<QWidget*>(edSpeed),
                       static_cast<QWidget*>(lbSpeedUnits), static_cast<QWidget*>(lbIncline),
                       static_cast<QWidget*>(edIncline), static_cast<QWidget*>(lbInclineUnits)})
        w->setEnabled(treadmill);
    edComment->setText(comment);
    cbPrintStageEnd->setChecked(printStage);
}

void TFormProtocolStageEdit::accept()
{
    // checkedId is -1 when no button is checked; the earlier phase is kept then.
    phase = phaseButtons->checkedId() >= 0 ? phaseButtons->checkedId() : phase;
    printStage = cbPrintStageEnd->isChecked();

    // An unchanged duration text is not reparsed, so a duration the shown format cannot hold
    // exactly survives OK.
    if (edDuration->text() != shownDuration) {
        const std::optional<int> seconds = formulas::parseStageDuration(edDuration->text().toStdString());
        if (!seconds) {
            messages::inform(this, qtr("Debe ingresar un valor válido para la duración"));
            edDuration->setFocus();
            // Returning before QDialog::accept keeps the dialog open for correction.
            return;
        }
        duration = *seconds;
    }
    // A field changed by the operator is read as the operator typed it; an
    // untouched one keeps the caller's exact value.
    // The limits are the summary editor's: a stage never holds what the
    // review of its study would refuse, nor a value ("inf", "nan", 1e308)
    // that the next start and every test on the protocol would take for
    // damage.
    auto readField = [this](QLineEdit* edit, const QString& shown, double& value, const char* message,
                            double largest) {
        if (edit->text() == shown) return true;
        double typed = 0;
        // The range is written negated so that a NaN, for which every comparison is false, is
        // refused along with negatives and values above largest; an infinity fails the upper
        // limit.
        if (!readLeadingNumber(edit->text(), typed) || !(typed >= 0 && typed <= largest)) {
            messages::inform(this, qtr(message));
            edit->setFocus();
            return false;
        }
        value = typed;
        return true;
    };
    // Only the fields of the current type are read; the order means a bad speed is reported before
    // the incline is looked at.
    if (protocolType == TErgoProtocol::TREADMILL) {
        if (!readField(edSpeed, shownSpeed, speed, "Debe ingresar un valor válido para la velocidad",
                       TErgoProtocolStage::kLargestTypedSpeed))
            return;
        if (!readField(edIncline, shownIncline, incline, "Debe ingresar un valor válido para la inclinación",
                       TErgoProtocolStage::kLargestTypedIncline))
            return;
    } else if (protocolType == TErgoProtocol::ERGOMETER) {
        if (!readField(edWorkload, shownWorkload, workload, "Debe ingresar un valor válido para la carga de trabajo",
                       TErgoProtocolStage::kLargestTypedWorkload))
            return;
    }
    // The comment is taken as typed, with no check, and is stored only once every numeric field
    // has passed.
    comment = edComment->text();
    QDialog::accept();
}
