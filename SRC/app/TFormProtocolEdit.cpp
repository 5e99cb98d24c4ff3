/*
 * Edits the stored exercise protocols one type at a time. A type combo picks the type and a
 * protocol combo picks a stored protocol, whose stages are listed for adding, inserting, editing
 * and deleting, or whose ramp settings are shown on the second page. The protocol being edited
 * lives in protocol; every user edit sets modified, and each step that would drop those edits
 * (another type, another protocol, a new protocol, accept) first goes through askToSave.
 * settingProgrammatically silences the combo handlers while the code itself changes the combos.
 * Accept builds ramp stages, checks the protocol and remembers the chosen type and name in an ini
 * file for the next construction.
 */
#include "app/TFormProtocolEdit.h"

#include "app/ProtocolRules.h"
#include "app/StudyFormulas.h"
#include "app/TFormProtocolStageEdit.h"
#include "app/TFrameRampConfig.h"
#include "engine/TErgoProtocolStage.h"
#include "platform/config/TIniFile.h"
#include "platform/qt/DialogButtons.h"
#include "platform/qt/QtNumbers.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TDialogRunner.h"
#include "platform/qt/TMessageService.h"
#include "study/TErgoDatabase.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// TIniFile::pathForRegistryKey turns this key into an ini file path; that file keeps the chosen
// type and protocol between runs.
constexpr const char* kSettingsKey = "Software\\Quorix\\Orvanta Zurizarozu";
constexpr const char* kSection = "FormProtocolEdit";

// Ordered like the type combo's entries and protocolType, 0 to 3.
const char* const kTypeNames[] = {"Cinta", "Ergómetro", "ECG", "Genérico"};
// Indexed by a stage's phase; phases outside 0 to 2 show no name.
const char* const kPhaseNames[] = {"Reposo", "Esfuerzo", "Recuperación"};

TIniFile formSettings()
{
    return TIniFile(TIniFile::pathForRegistryKey(kSettingsKey));
}

// One decimal plus the units; for example, 3.5 with "km/h" gives "3.5 km/h", with the separator
// following the desktop settings.
QString parameterText(double value, const QString& units)
{
    // With the desktop's separator, as the stage editor and every other view.
    return formatUserFixed(value, 1) + " " + units;
}

QString savePrompt(const char* head, const QString& name)
{
    // The translated question followed by the quoted name, for example head + " 'P1'?".
    return qtr(head) + QString(" '%1'?").arg(name);
}

QString invalidProtocolText()
{
    return qtr("El protocolo no es válido.\n\nLos protocolos de ergómetro o cinta deben consistir de una etapa de "
               "reposo, seguido de una o más etapas de esfuerzo, seguido de una o más etapas de recuperación.\n\nLos "
               "protocolos genéricos pueden consistir en una única etapa de reposo.");
}

}  // namespace

TFormProtocolEdit::TFormProtocolEdit(QWidget* parent) : QDialog(parent)
{
    setObjectName("FormProtocolEdit");
    setModal(true);
    // A single stage editor, created once and reused for every stage that is edited.
    stageEdit = new TFormProtocolStageEdit(this);

    auto* outer = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    lbType = new QLabel(this);
    cbTypeList = new QComboBox(this);
    cbTypeList->setObjectName("cbTypeList");
    // Four empty entries, which translate fills with texts from kTypeNames.
    for (int i = 0; i < 4; ++i) cbTypeList->addItem(QString());
    lbProtocol = new QLabel(this);
    cbProtocolList = new QComboBox(this);
    cbProtocolList->setObjectName("cbProtocolList");
    cbProtocolList->setMinimumWidth(220);
    top->addWidget(lbType, 0, 0);
    top->addWidget(cbTypeList, 1, 0);
    top->addWidget(lbProtocol, 0, 1);
    top->addWidget(cbProtocolList, 1, 1);

    grName = new QGroupBox(this);
    auto* nameLayout = new QHBoxLayout(grName);
    edProtocolName = new QLineEdit(grName);
    edProtocolName->setObjectName("edProtocolName");
    nameLayout->addWidget(edProtocolName);
    top->addWidget(grName, 2, 0, 1, 2);

    rgProtocolMode = new QGroupBox(this);
    rgProtocolMode->setObjectName("rgProtocolMode");
    modeButtons = new QButtonGroup(rgProtocolMode);
    auto* modeLayout = new QHBoxLayout(rgProtocolMode);
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(rgProtocolMode);
        b->setObjectName(QString("rgProtocolMode%1").arg(i));
        // Button ids 0 and 1 are used as mode values (button(protocolMode), checkedId() == 1 for
        // ramp), so they must match STAGE and RAMP.
        modeButtons->addButton(b, i);
        modeLayout->addWidget(b);
    }
    top->addWidget(rgProtocolMode, 0, 2, 2, 1);

    auto makeAction = [this](QAction*& action, const char* name) {
        action = new QAction(this);
        action->setObjectName(name);
    };
    makeAction(ActionNewProtocol, "ActionNewProtocol");
    makeAction(ActionDeleteProtocol, "ActionDeleteProtocol");
    makeAction(ActionSaveProtocol, "ActionSaveProtocol");
    makeAction(ActionAddStage, "ActionAddStage");
    makeAction(ActionEditStage, "ActionEditStage");
    makeAction(ActionDeleteStage, "ActionDeleteStage");
    auto actionButton = [this](QAction* action) {
        auto* b = new QToolButton(this);
        b->setDefaultAction(action);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumWidth(90);
        return b;
    };
    auto* protocolButtons = new QHBoxLayout;
    for (QAction* a : {ActionNewProtocol, ActionDeleteProtocol, ActionSaveProtocol})
        protocolButtons->addWidget(actionButton(a));
    top->addLayout(protocolButtons, 2, 2);

    grAutoPrint = new QGroupBox(this);
    auto* printLayout = new QHBoxLayout(grAutoPrint);
    cbAutoPrint = new QCheckBox(grAutoPrint);
    cbAutoPrint->setObjectName("cbAutoPrint");
    printLayout->addWidget(cbAutoPrint);
    top->addWidget(grAutoPrint, 3, 0, 1, 3);
    outer->addLayout(top);

    // Page 0 holds the stage list and page 1 the ramp settings; showModePage picks one by the
    // protocol's mode.
    pages = new QStackedWidget(this);
    auto* tsStages = new QWidget(pages);
    tsStages->setObjectName("tsStages");
    auto* stagesLayout = new QVBoxLayout(tsStages);
    lvStages = new QTreeWidget(tsStages);
    lvStages->setObjectName("lvStages");
    lvStages->setRootIsDecorated(false);
    lvStages->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvStages->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvStages->setContextMenuPolicy(Qt::CustomContextMenu);
    lvStages->setMinimumSize(660, 260);
    stagesLayout->addWidget(lvStages);
    auto* stageButtons = new QHBoxLayout;
    for (QAction* a : {ActionAddStage, ActionEditStage, ActionDeleteStage}) stageButtons->addWidget(actionButton(a));
    stageButtons->addStretch();
    stagesLayout->addLayout(stageButtons);
    pages->addWidget(tsStages);
    auto* tsRamp = new QWidget(pages);
    tsRamp->setObjectName("tsRamp");
    auto* rampLayout = new QVBoxLayout(tsRamp);
    FrameRampConfig1 = new TFrameRampConfig(tsRamp);
    rampLayout->addWidget(FrameRampConfig1);
    rampLayout->addStretch();
    pages->addWidget(tsRamp);
    outer->addWidget(pages);

    const TOkCancel buttons = addOkCancel(*this);
    btOK = buttons.ok;
    btCancel = buttons.cancel;
    outer->addWidget(buttons.box);

    connect(cbTypeList, &QComboBox::currentIndexChanged, this, &TFormProtocolEdit::cbTypeListChange);
    connect(cbProtocolList, &QComboBox::currentIndexChanged, this, &TFormProtocolEdit::cbProtocolListChange);
    // textEdited fires only when the operator types, not for the setText calls made when a
    // protocol is loaded, so loading leaves modified false.
    connect(edProtocolName, &QLineEdit::textEdited, this, [this] {
        modified = true;
        updateActions();
    });
    connect(modeButtons, &QButtonGroup::idClicked, this, &TFormProtocolEdit::rgProtocolModeClick);
    // Unlike toggled, clicked comes only from the operator, so setChecked during loading does not
    // mark the protocol as changed.
    connect(cbAutoPrint, &QCheckBox::clicked, this, [this](bool on) {
        autoPrint = on;
        protocol.setAutoPrint(on);
        modified = true;
        updateActions();
    });
    connect(ActionNewProtocol, &QAction::triggered, this, &TFormProtocolEdit::actionNewProtocol);
    connect(ActionDeleteProtocol, &QAction::triggered, this, &TFormProtocolEdit::actionDeleteProtocol);
    connect(ActionSaveProtocol, &QAction::triggered, this, &TFormProtocolEdit::actionSaveProtocol);
    connect(ActionAddStage, &QAction::triggered, this, &TFormProtocolEdit::actionAddStage);
    connect(ActionEditStage, &QAction::triggered, this, &TFormProtocolEdit::actionEditStage);
    connect(ActionDeleteStage, &QAction::triggered, this, &TFormProtocolEdit::actionDeleteStage);
    connect(lvStages, &QTreeWidget::itemDoubleClicked, this, [this] { actionEditStage(); });
    connect(lvStages, &QTreeWidget::itemSelectionChanged, this, [this] {
        updateStageActionCaptions();
        updateActions();
    });
    // The popup shares the three stage actions, so it shows their current captions and enabled
    // states.
    connect(lvStages, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu popupStages(this);
        popupStages.addAction(ActionAddStage);
        popupStages.addAction(ActionEditStage);
        popupStages.addAction(ActionDeleteStage);
        popupStages.exec(lvStages->viewport()->mapToGlobal(at));
    });

    translate();
    readWorkingUnits();
    const TIniFile settings = formSettings();
    // An empty or non-numeric value gives 0, and the result is clamped, so "7" opens type 3 and
    // "-2" opens type 0.
    protocolType = std::clamp(settings.readValue(kSection, "SelectedProtocolType").value_or("0").empty()
                                  ? 0
                                  : std::atoi(settings.readValue(kSection, "SelectedProtocolType").value_or("0").c_str()),
                              0, 3);
    const QString remembered = toQ(settings.readValue(kSection, "SelectedProtocolName").value_or(""));
    // Silenced so that cbTypeListChange does not fill the list here; the explicit fill below does
    // it once.
    settingProgrammatically = true;
    cbTypeList->setCurrentIndex(protocolType);
    settingProgrammatically = false;
    fillProtocolList();
    // If the remembered name is no longer stored, the first entry stays selected.
    if (!remembered.isEmpty()) selectProtocolEntry(remembered);
    updateActions();
}

void TFormProtocolEdit::translate()
{
    setWindowTitle(qtr("Tabla de protocolos"));
    lbType->setText(qtr("Tipo"));
    lbProtocol->setText(qtr("Protocolo"));
    for (int i = 0; i < 4; ++i) cbTypeList->setItemText(i, qtr(kTypeNames[i]));
    grName->setTitle(qtr("Nombre"));
    rgProtocolMode->setTitle(qtr("Modo"));
    modeButtons->button(0)->setText(qtr("Etapas"));
    modeButtons->button(1)->setText(qtr("Rampa"));
    ActionNewProtocol->setText(qtr("Nuevo"));
    ActionDeleteProtocol->setText(qtr("Eliminar"));
    ActionSaveProtocol->setText(qtr("Guardar"));
    grAutoPrint->setTitle(qtr("Impresión automática"));
    cbAutoPrint->setToolTip(qtr("Imprime automáticamente al finalizar cada etapa"));
    btOK->setText(qtr("Aceptar"));
    btCancel->setText(qtr("Cancelar"));
    FrameRampConfig1->translate();
    stageEdit->translate();
    updateStageActionCaptions();
}

void TFormProtocolEdit::readWorkingUnits()
{
    // Without a database, the units kept from before stay in use.
    if (ErgoDatabase == nullptr) return;
    speedUnits = toQ(ErgoDatabase->getConfig("workingUnits/treadmillSpeed"));
    inclineUnits = toQ(ErgoDatabase->getConfig("workingUnits/treadmillIncline"));
    workloadUnits = toQ(ErgoDatabase->getConfig("workingUnits/ergometerWorkload"));
}

void TFormProtocolEdit::showEvent(QShowEvent* event)
{
    translate();
    // The units are read again at every showing: the stage list, the stage
    // editor's labels and the values written back then all use the units the
    // operator configured last, never a mix of old and new.
    const QString before = speedUnits + inclineUnits + workloadUnits;
    readWorkingUnits();
    // Refilled only when a unit changed, since the rows show values converted to those units.
    if (before != speedUnits + inclineUnits + workloadUnits) fillStageList();
    cbProtocolList->setFocus();
    QDialog::showEvent(event);
}

void TFormProtocolEdit::fillProtocolList()
{
    // Clearing and refilling the combo fires cbProtocolListChange on each index change; the guard
    // stops it from asking to save or loading partway through.
    settingProgrammatically = true;
    cbProtocolList->clear();
    std::vector<std::pair<QString, QString>> names;  // shown, stored
    if (ErgoDatabase != nullptr) {
        // The shown name is the translated one, and the stored name is kept as item data.
        for (const char* n = ErgoDatabase->getFirstProtocolName(protocolType); n != nullptr;
             n = ErgoDatabase->getNextProtocolName(protocolType))
            names.emplace_back(qtr(n), toQ(n));
    }
    // Sorted by the shown name in locale order, so the list reads alphabetically in the current
    // language.
    std::sort(names.begin(), names.end(),
              [](const auto& a, const auto& b) { return a.first.localeAwareCompare(b.first) < 0; });
    for (const auto& [shown, stored] : names) cbProtocolList->addItem(shown, stored);
    settingProgrammatically = false;
    if (cbProtocolList->count() > 0) {
        cbProtocolList->setCurrentIndex(0);
        loadSelectedProtocol();
    } else {
        // With no protocol of this type, only the stage list is redrawn, from the protocol in
        // memory.
        fillStageList();
    }
}

void TFormProtocolEdit::selectProtocolEntry(const QString& storedName)
{
    const int at = cbProtocolList->findData(storedName);
    // A name that is not in the list changes nothing.
    if (at < 0) return;
    settingProgrammatically = true;
    cbProtocolList->setCurrentIndex(at);
    settingProgrammatically = false;
    loadSelectedProtocol();
}

void TFormProtocolEdit::loadSelectedProtocol()
{
    // The stored name is kept beside the shown one, so a translated list
    // still finds the protocol it shows.
    protocolName = cbProtocolList->currentData().toString();
    // With no database or an empty name, protocol keeps what it held.
    if (ErgoDatabase != nullptr && !protocolName.isEmpty())
        ErgoDatabase->getProtocol(fromQ(protocolName).c_str(), &protocol);
    edProtocolName->setText(qtr(fromQ(protocolName).c_str()));
    // Button 1 is the ramp; every other mode checks the stage button.
    modeButtons->button(protocol.getMode() == TErgoProtocol::RAMP ? 1 : 0)->setChecked(true);
    cbAutoPrint->setChecked(protocol.getAutoPrint());
    showModePage();
    if (protocol.getMode() == TErgoProtocol::RAMP) FrameRampConfig1->setDefaults();
    // A stored protocol's mode is fixed; only actionNewProtocol enables the mode choice again.
    rgProtocolMode->setEnabled(false);
    fillStageList();
    updateActions();
}

void TFormProtocolEdit::showModePage()
{
    pages->setCurrentIndex(protocol.getMode() == TErgoProtocol::RAMP ? 1 : 0);
}

QStringList TFormProtocolEdit::stageRowTexts(int index) const
{
    const TErgoProtocolStage* stage = protocol.getStage(index);
    QStringList row;
    if (stage == nullptr) return row;
    row << QString::number(index + 1);
    int number = 0;
    // Counts the stages of the same phase up to this one, so phases rest, exercise, exercise,
    // recovery give "1º", "1º", "2º", "1º".
    for (int i = 0; i <= index; ++i) {
        if (protocol.getStage(i)->getPhase() == stage->getPhase()) ++number;
    }
    const int phase = stage->getPhase();
    row << (phase >= 0 && phase <= 2 ? QString("%1º ").arg(number) + qtr(kPhaseNames[phase]) : QString());
    row << QString::fromStdString(formulas::formatStageDuration(stage->getDuration()));
    const std::string speed = fromQ(speedUnits);
    const std::string incline = fromQ(inclineUnits);
    const std::string workload = fromQ(workloadUnits);
    // The parameter columns follow fillStageList's headers: two for a treadmill, one for an
    // ergometer, none for the other types.
    if (protocolType == TErgoProtocol::TREADMILL) {
        // getParameter is given the configured unit and returns the value in that unit.
        row << parameterText(stage->getParameter("speed", speed.c_str()), speedUnits);
        row << parameterText(stage->getParameter("incline", incline.c_str()), inclineUnits);
    } else if (protocolType == TErgoProtocol::ERGOMETER) {
        row << parameterText(stage->getParameter("workload", workload.c_str()), workloadUnits);
    }
    const QString comment = QString::fromUtf8(stage->getComment());
    // In a comment that starts with "Dosis", that word is translated and the rest kept, so "Dosis
    // 10 mg" becomes the translated word plus " 10 mg".
    row << (comment.startsWith("Dosis") ? qtr("Dosis") + comment.mid(5) : comment);
    row << (stage->getPrintStage() ? qtr("Si") : qtr("No"));
    return row;
}

void TFormProtocolEdit::fillStageList()
{
    // Painting is paused while the rows are rebuilt and resumed below.
    lvStages->setUpdatesEnabled(false);
    lvStages->clear();
    QStringList headers{qtr("Id"), qtr("Etapa"), qtr("Duración")};
    std::vector<int> widths{25, 120, 70};
    if (protocolType == TErgoProtocol::TREADMILL) {
        headers << qtr("Velocidad") << qtr("Inclinación");
        widths.insert(widths.end(), {70, 70});
    } else if (protocolType == TErgoProtocol::ERGOMETER) {
        headers << qtr("Carga de trabajo");
        widths.push_back(70);
    }
    headers << qtr("Comentario/descripción") << qtr("Imprime");
    widths.insert(widths.end(), {160, 40});
    // A treadmill list has 7 columns, an ergometer list 6 and the other types 5.
    lvStages->setColumnCount(headers.size());
    lvStages->setHeaderLabels(headers);
    // The documented widths are the least a column gets, widened only for a
    // caption that needs more: padding every column pushed the last one
    // ("Imprime") out of the list's view.
    const QFontMetrics metrics(lvStages->header()->font());
    // For example, a caption 90 pixels wide gets a column of 106 pixels instead of 70.
    for (int c = 0; c < static_cast<int>(widths.size()); ++c)
        lvStages->setColumnWidth(c, std::max(widths[c], metrics.horizontalAdvance(headers[c]) + 16));
    for (int i = 0; i < protocol.getStageCount(); ++i) new QTreeWidgetItem(lvStages, stageRowTexts(i));
    lvStages->setUpdatesEnabled(true);
    updateStageActionCaptions();
    updateActions();
}

void TFormProtocolEdit::updateStageActionCaptions()
{
    const QModelIndex current = lvStages->currentIndex();
    // Needs both a valid current index and a selection, so a current row that is not selected
    // counts as none.
    const bool selected = current.isValid() && !lvStages->selectedItems().isEmpty();
    if (selected) {
        const int n = current.row() + 1;
        // With a selection, the new stage goes in before row n, so adding reads as inserting at n.
        ActionAddStage->setText(qtr("Insertar etapa #") + QString::number(n));
        ActionEditStage->setText(qtr("Modificar etapa #") + QString::number(n));
        ActionDeleteStage->setText(qtr("Eliminar etapa #") + QString::number(n));
    } else {
        // With 4 stages and none selected, this reads "Agregar etapa #5".
        ActionAddStage->setText(qtr("Agregar etapa #") + QString::number(lvStages->topLevelItemCount() + 1));
        // Edit and delete keep their last numbered captions while nothing is selected;
        // updateActions disables them then.
        if (ActionEditStage->text().isEmpty()) ActionEditStage->setText(qtr("Modificar etapa..."));
        if (ActionDeleteStage->text().isEmpty()) ActionDeleteStage->setText(qtr("Eliminar etapa"));
    }
}

void TFormProtocolEdit::updateActions()
{
    // Saving is offered only while there are unsaved changes.
    ActionSaveProtocol->setEnabled(modified);
    const bool selected = !lvStages->selectedItems().isEmpty();
    ActionEditStage->setEnabled(selected);
    ActionDeleteStage->setEnabled(selected);
    // A ramp commands speed and incline: only a treadmill can follow it.
    modeButtons->button(1)->setEnabled(protocolType == TErgoProtocol::TREADMILL);
}

bool TFormProtocolEdit::askToSave()
{
    const int answer = messages::ask(this, savePrompt("¿Desea guardar los cambios realizados en el protocolo", protocolName),
                                     messages::mbYes | messages::mbNo | messages::mbCancel);
    // false tells the caller to keep the protocol being edited and undo the change that led to the
    // question.
    if (answer == messages::mbCancel) return false;
    if (answer == messages::mbYes) {
        actionSaveProtocol();
        // A refused or failed save leaves modified set, so the caller keeps the protocol, as it
        // does on Cancel.
        if (modified) return false;
    }
    // Answering No also returns true, and the caller then drops the edits by loading another
    // protocol.
    return true;
}

void TFormProtocolEdit::cbTypeListChange(int index)
{
    if (settingProgrammatically) return;
    if (modified) {
        if (!askToSave()) {
            settingProgrammatically = true;
            // Puts the combo back on the type still being edited, silenced so this handler does
            // not run again.
            cbTypeList->setCurrentIndex(protocolType);
            settingProgrammatically = false;
            return;
        }
        modified = false;
    }
    protocolType = index;
    // Ramp mode carries over only when ramp is checked and the new type is a treadmill; in every
    // other case new protocols start in stages.
    protocolMode = modeButtons->checkedId() == 1 && index == TErgoProtocol::TREADMILL ? TErgoProtocol::RAMP
                                                                                       : TErgoProtocol::STAGE;
    // Remembered for new protocols of the new type.
    autoPrint = cbAutoPrint->isChecked();
    fillProtocolList();
}

void TFormProtocolEdit::cbProtocolListChange(int)
{
    if (settingProgrammatically) return;
    if (modified) {
        if (!askToSave()) {
            // Puts the combo back on the protocol being edited, found by its stored name.
            selectProtocolEntry(protocolName);
            return;
        }
        modified = false;
    }
    loadSelectedProtocol();
}

void TFormProtocolEdit::actionNewProtocol()
{
    if (modified && !askToSave()) return;
    settingProgrammatically = true;
    // No entry is shown while the new protocol is unsaved, and the guard keeps the change handler
    // from loading anything.
    cbProtocolList->setCurrentIndex(-1);
    settingProgrammatically = false;
    protocolName = qtr("Protocolo nuevo");
    protocol.clearStages();
    protocol.setType(protocolType);
    // Only a treadmill may keep ramp mode.
    if (protocolType != TErgoProtocol::TREADMILL) protocolMode = TErgoProtocol::STAGE;
    protocol.setMode(protocolMode);
    protocol.setAutoPrint(autoPrint);
    protocol.setName(fromQ(protocolName).c_str());
    modeButtons->button(protocolMode)->setChecked(true);
    showModePage();
    fillStageList();
    edProtocolName->setText(protocolName);
    rgProtocolMode->setEnabled(true);
    // Marked as unsaved at once, so Guardar is enabled and leaving asks to save.
    modified = true;
    updateActions();
    edProtocolName->setFocus();
}

void TFormProtocolEdit::actionDeleteProtocol()
{
    if (messages::ask(this, savePrompt("¿Desea eliminar el protocolo", protocolName)) != messages::mbYes) return;
    // Without a database nothing is deleted, but the list is still refilled.
    if (ErgoDatabase != nullptr &&
        !messages::carryOut(this, [this] { ErgoDatabase->deleteProtocol(fromQ(protocolName).c_str()); }))
        return;
    modified = false;
    // The refill loads the first remaining protocol of the type.
    fillProtocolList();
}

void TFormProtocolEdit::actionSaveProtocol()
{
    const QString name = edProtocolName->text().trimmed();
    if (name.isEmpty()) {
        messages::inform(this, qtr("Debe ingresar un nombre para el protocolo"));
        edProtocolName->setFocus();
        return;
    }
    // A ramp protocol is stored without these checks; its stages are built in accept.
    if (protocol.getMode() != TErgoProtocol::RAMP) {
        if (protocol.getStageCount() == 0) {
            messages::inform(this, qtr("Debe crear alguna etapa para el protocolo"));
            return;
        }
        if (!protocolrules::isProtocolValid(protocol)) {
            messages::ask(this, invalidProtocolText(), messages::mbOK);
            return;
        }
    }
    protocolName = name;
    // The protocol is stored under the edited name, which may differ from the name it was loaded
    // under.
    protocol.setName(fromQ(name).c_str());
    // A save refused or failed keeps the protocol as edited, marked unsaved.
    if (ErgoDatabase != nullptr &&
        !messages::carryOut(this, [this, &name] { ErgoDatabase->setProtocol(fromQ(name).c_str(), &protocol); }))
        return;
    modified = false;
    fillProtocolList();
    // The refill loads the first entry; selecting the saved name then loads it back from the
    // database.
    selectProtocolEntry(name);
    updateActions();
}

bool TFormProtocolEdit::editStage(int index, bool adding)
{
    // The editor is given the type and the units, so its fields and labels match this list.
    stageEdit->protocolType = protocolType;
    stageEdit->speedUnits = speedUnits;
    stageEdit->inclineUnits = inclineUnits;
    stageEdit->workloadUnits = workloadUnits;
    const std::string speed = fromQ(speedUnits);
    const std::string incline = fromQ(inclineUnits);
    const std::string workload = fromQ(workloadUnits);
    const TErgoProtocolStage* current = adding ? nullptr : protocol.getStage(index);
    // An index with no stage cancels the edit.
    if (!adding && current == nullptr) return false;
    // What the editor is given, to tell afterwards what the operator changed:
    // only that is set. A value shown in another unit does not return to the
    // stored one exactly (a speed through miles per hour), and one stored
    // past what that unit can hold is shown at the largest it holds.
    const int phase = current != nullptr ? current->getPhase() : TErgoProtocolStage::REST;
    const double duration = current != nullptr ? current->getDuration() : 60;
    const double speedGiven = current != nullptr ? current->getParameter("speed", speed.c_str()) : 0;
    const double inclineGiven = current != nullptr ? current->getParameter("incline", incline.c_str()) : 0;
    const double workloadGiven = current != nullptr ? current->getParameter("workload", workload.c_str()) : 0;
    const QString comment = current != nullptr ? QString::fromUtf8(current->getComment()) : QString();
    const bool printStage = current != nullptr && current->getPrintStage();
    stageEdit->phase = phase;
    stageEdit->duration = duration;
    stageEdit->speed = speedGiven;
    stageEdit->incline = inclineGiven;
    stageEdit->workload = workloadGiven;
    stageEdit->comment = comment;
    stageEdit->printStage = printStage;
    // A cancelled editor changes nothing and the method returns false.
    if (dialogs::run(*stageEdit) != QDialog::Accepted) return false;

    // When adding, the stage is inserted at index (before the selected row, or at the end) and
    // reset to a default stage before the edited values are set.
    TErgoProtocolStage* stage = adding ? protocol.insertStage(index) : protocol.getStage(index);
    if (adding) *stage = TErgoProtocolStage();
    if (adding || stageEdit->phase != phase) stage->setPhase(stageEdit->phase);
    if (adding || stageEdit->duration != duration) stage->setDuration(stageEdit->duration);
    auto setChanged = [&](const char* name, double value, double given, const std::string& units) {
        // The comparison with the value given is exact, so a value the operator did not touch is
        // never written back and is not rounded through the shown unit.
        if (adding || value != given) stage->setParameter(name, value, units.c_str());
    };
    if (protocolType == TErgoProtocol::TREADMILL) {
        setChanged("speed", stageEdit->speed, speedGiven, speed);
        setChanged("incline", stageEdit->incline, inclineGiven, incline);
    } else if (protocolType == TErgoProtocol::ERGOMETER) {
        setChanged("workload", stageEdit->workload, workloadGiven, workload);
    }
    if (adding || stageEdit->comment != comment) stage->setComment(fromQ(stageEdit->comment).c_str());
    // A stage prints and shows together, as the operator sets its print; one
    // stored with the two apart keeps them so until the print is changed.
    if (adding || stageEdit->printStage != printStage) {
        stage->setPrintStage(stageEdit->printStage);
        stage->setStageVisible(stageEdit->printStage);
    }
    // Redrawn so the phase numbering and the captions follow the change.
    fillStageList();
    modified = true;
    updateActions();
    return true;
}

void TFormProtocolEdit::actionAddStage()
{
    const bool selected = !lvStages->selectedItems().isEmpty();
    // Inserts before the selected row, or appends at the end when no row is selected.
    const int at = selected ? lvStages->currentIndex().row() : protocol.getStageCount();
    editStage(at, true);
}

void TFormProtocolEdit::actionEditStage()
{
    if (lvStages->selectedItems().isEmpty()) return;
    editStage(lvStages->currentIndex().row(), false);
}

void TFormProtocolEdit::actionDeleteStage()
{
    if (lvStages->selectedItems().isEmpty()) return;
    // Removes the current row's stage; the selection check above ensures there is one.
    protocol.removeStage(lvStages->currentIndex().row());
    fillStageList();
    modified = true;
    updateActions();
}

void TFormProtocolEdit::rgProtocolModeClick(int mode)
{
    // Ramp is refused for every type but the treadmill: the stage button is checked again and
    // stages are used.
    if (mode == TErgoProtocol::RAMP && protocolType != TErgoProtocol::TREADMILL) {
        modeButtons->button(TErgoProtocol::STAGE)->setChecked(true);
        mode = TErgoProtocol::STAGE;
    }
    protocolMode = mode;
    protocol.setMode(mode);
    showModePage();
    // A newly chosen ramp starts from the ramp frame's defaults.
    if (mode == TErgoProtocol::RAMP) FrameRampConfig1->setDefaults();
}

void TFormProtocolEdit::accept()
{
    if (protocol.getMode() == TErgoProtocol::RAMP) {
        try {
            // Builds the stages from the ramp frame's settings; a setting it rejects throws
            // std::invalid_argument, whose text is shown translated while the dialog stays open.
            protocolrules::buildRampStages(protocol, FrameRampConfig1->rampInput());
        } catch (const std::invalid_argument& e) {
            messages::inform(this, qtr(e.what()));
            return;
        }
        fillStageList();
    }
    // requireValidProtocol decides whether an invalid protocol blocks accepting at all.
    if (requireValidProtocol && !protocolrules::isProtocolValid(protocol)) {
        messages::ask(this, invalidProtocolText(), messages::mbOK);
        return;
    }
    // Cancelling the save question, or a save that fails, keeps the dialog open.
    if (modified && !askToSave()) return;
    TIniFile settings = formSettings();
    // Read back by the next construction to preselect the same type and protocol.
    settings.writeValue(kSection, "SelectedProtocolType", std::to_string(protocolType));
    settings.writeValue(kSection, "SelectedProtocolName", fromQ(protocolName));
    QDialog::accept();
}

void TFormProtocolEdit::reject()
{
    // Cleared first, so leaving never asks to save and the edits are dropped.
    modified = false;
    const int at = cbProtocolList->currentIndex();
    // When an entry is selected, the stored protocol is read again over the edits.
    if (at >= 0) {
        protocolName = cbProtocolList->currentData().toString();
        if (ErgoDatabase != nullptr) ErgoDatabase->getProtocol(fromQ(protocolName).c_str(), &protocol);
        fillStageList();
    }
    // Saving is disabled again now that modified is false.
    updateActions();
    QDialog::reject();
}
